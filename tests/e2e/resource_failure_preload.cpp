// Loaded into the program with LD_PRELOAD, it takes away one thread or one piece of memory at a
// moment a test chooses, as an address-space limit does when a run needs one more:
//   SCISSEL_FAIL=thread:N  the Nth thread start (pthread_create) fails with EAGAIN;
//   SCISSEL_FAIL=new:N     the Nth allocation through operator new throws std::bad_alloc;
//   SCISSEL_FAIL=new-after-commit:N  the same, counted from the first rename of a temporary
//                          output file to its final name: as the first clip is finished;
//   SCISSEL_FAIL=new-from-open:K:N   the same, counted from the Kth open of the file that
//                          SCISSEL_FAIL_OPENED names (the input: its first open is the load, the
//                          next one the graph's build).
// "thread-after-commit:N" and "thread-from-open:K:N" count thread starts the same way;
//   SCISSEL_FAIL=aligned:N (and its -after-commit, -from-open forms) fails the Nth aligned
//                          allocation (posix_memalign, as the codec library allocates) with ENOMEM.
// Otherwise calls are counted from the moment the run creates its first temporary output file
// (".scissel-*.part"), so the failure lands inside the split, not in the loading before it. Only
// that one call fails: the program's own reporting afterwards finds memory again. When the call
// has failed, the shim says so on standard error ("resource_failure_preload: failed"), so a test
// knows its failure took effect; with SCISSEL_FAIL_TRACE set it adds where the call came from.
#include <dlfcn.h>
#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "tests/e2e/preload_mode.h"

namespace {

enum class Kind { kNone, kThread, kNew, kAligned };

// When the count begins.
enum class From { kTemporaryFile, kCommit, kOpen };

struct Plan {
  Kind kind = Kind::kNone;
  From from = From::kTemporaryFile;
  long nth = 0;
  long nthOpen = 0;  // From::kOpen: the open of SCISSEL_FAIL_OPENED that starts the count
};

// "KIND:N", "KIND-after-commit:N" or "KIND-from-open:K:N", KIND "thread", "new" or "aligned".
Plan ReadPlan() {
  Plan plan;
  const char* asked = std::getenv("SCISSEL_FAIL");
  if (!asked) return plan;
  const char* rest = nullptr;
  if (std::strncmp(asked, "thread", 6) == 0) {
    plan.kind = Kind::kThread;
    rest = asked + 6;
  } else if (std::strncmp(asked, "new", 3) == 0) {
    plan.kind = Kind::kNew;
    rest = asked + 3;
  } else if (std::strncmp(asked, "aligned", 7) == 0) {
    plan.kind = Kind::kAligned;
    rest = asked + 7;
  } else {
    return plan;
  }
  if (std::strncmp(rest, "-after-commit:", 14) == 0) {
    plan.from = From::kCommit;
    plan.nth = std::atol(rest + 14);
  } else if (std::strncmp(rest, "-from-open:", 11) == 0) {
    plan.from = From::kOpen;
    char* end = nullptr;
    plan.nthOpen = std::strtol(rest + 11, &end, 10);
    plan.nth = *end == ':' ? std::atol(end + 1) : 0;
  } else if (*rest == ':') {
    plan.nth = std::atol(rest + 1);
  } else {
    plan.kind = Kind::kNone;
  }
  return plan;
}

const Plan& ThePlan() {
  static const Plan plan = ReadPlan();
  return plan;
}

std::atomic<bool> g_armed{false};
std::atomic<long> g_calls{0};

// Whether this call of the kind is the one that fails.
bool FailsNow(Kind kind) {
  if (!g_armed.load(std::memory_order_relaxed)) return false;
  const Plan& plan = ThePlan();
  const bool fails = plan.kind == kind && g_calls.fetch_add(1) + 1 == plan.nth;
  if (fails) {
    static const char kFailed[] = "resource_failure_preload: failed\n";
    [[maybe_unused]] const ssize_t n = write(2, kFailed, sizeof kFailed - 1);
    if (std::getenv("SCISSEL_FAIL_TRACE")) {
      void* frames[40];
      backtrace_symbols_fd(frames, backtrace(frames, 40), 2);
    }
  }
  return fails;
}

bool IsTemporaryOutput(const char* path) {
  const char* name = std::strrchr(path, '/');
  name = name ? name + 1 : path;
  return std::strncmp(name, ".scissel-", 9) == 0;
}

void ArmOnTemporaryOutput(const char* path, int flags) {
  if ((flags & O_CREAT) && path && IsTemporaryOutput(path) && ThePlan().from == From::kTemporaryFile) g_armed = true;
}

std::atomic<long> g_opens{0};

void ArmOnOpen(const char* path) {
  if (ThePlan().from != From::kOpen || !path) return;
  const char* watched = std::getenv("SCISSEL_FAIL_OPENED");
  if (watched && std::strcmp(path, watched) == 0 && g_opens.fetch_add(1) + 1 == ThePlan().nthOpen) g_armed = true;
}

int ArmOnCommit(int result, const char* from, const char* to) {
  if (result == 0 && ThePlan().from == From::kCommit && IsTemporaryOutput(from) && !IsTemporaryOutput(to))
    g_armed = true;
  return result;
}

}  // namespace

extern "C" {

int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
  using Real = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "pthread_create"));
  if (FailsNow(Kind::kThread)) return EAGAIN;
  return real(thread, attr, start, arg);
}

int posix_memalign(void** memory, size_t alignment, size_t size) {
  using Real = int (*)(void**, size_t, size_t);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "posix_memalign"));
  if (FailsNow(Kind::kAligned)) {
    errno = ENOMEM;  // as the system's allocator leaves it when it finds no memory
    return ENOMEM;
  }
  return real(memory, alignment, size);
}

int open(const char* path, int flags, ...) {
  MODE_ARGUMENT(flags, mode)
  ArmOnOpen(path);
  using Real = int (*)(const char*, int, ...);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "open"));
  return real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  MODE_ARGUMENT(flags, mode)
  ArmOnOpen(path);
  using Real = int (*)(const char*, int, ...);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "open64"));
  return real(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
  MODE_ARGUMENT(flags, mode)
  ArmOnTemporaryOutput(path, flags);
  using Real = int (*)(int, const char*, int, ...);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "openat"));
  return real(dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
  MODE_ARGUMENT(flags, mode)
  ArmOnTemporaryOutput(path, flags);
  using Real = int (*)(int, const char*, int, ...);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "openat64"));
  return real(dir, path, flags, mode);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  using Real = int (*)(int, const char*, int, const char*);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "renameat"));
  return ArmOnCommit(real(fromDir, from, toDir, to), from, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  using Real = int (*)(int, const char*, int, const char*, unsigned);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "renameat2"));
  return ArmOnCommit(real(fromDir, from, toDir, to, flags), from, to);
}

}  // extern "C"

// The program's allocations through new, the plain and the array forms (the others call these).
void* operator new(std::size_t size) {
  if (FailsNow(Kind::kNew)) throw std::bad_alloc();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

void* operator new[](std::size_t size) { return ::operator new(size); }

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
