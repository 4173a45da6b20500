// Loaded into the program with LD_PRELOAD, it takes away one thread or one piece of memory at a
// moment a test chooses, as an address-space limit does when a run needs one more:
//   SCISSEL_FAIL=thread:N  the Nth thread start (pthread_create) fails with EAGAIN;
//   SCISSEL_FAIL=new:N     the Nth allocation through operator new throws std::bad_alloc.
// Calls are counted from the moment the run creates its first temporary output file
// (".scissel-*.part"), so the failure lands inside the split, not in the loading before it. Only
// that one call fails: the program's own reporting afterwards finds memory again.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "tests/e2e/preload_mode.h"

namespace {

enum class Kind { kNone, kThread, kNew };

struct Plan {
  Kind kind = Kind::kNone;
  long nth = 0;
};

Plan ReadPlan() {
  Plan plan;
  const char* asked = std::getenv("SCISSEL_FAIL");
  if (!asked) return plan;
  if (std::strncmp(asked, "thread:", 7) == 0) {
    plan.kind = Kind::kThread;
    plan.nth = std::atol(asked + 7);
  } else if (std::strncmp(asked, "new:", 4) == 0) {
    plan.kind = Kind::kNew;
    plan.nth = std::atol(asked + 4);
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
  return plan.kind == kind && g_calls.fetch_add(1) + 1 == plan.nth;
}

void ArmOnTemporaryOutput(const char* path, int flags) {
  if (!(flags & O_CREAT) || !path) return;
  const char* name = std::strrchr(path, '/');
  name = name ? name + 1 : path;
  if (std::strncmp(name, ".scissel-", 9) == 0) g_armed = true;
}

}  // namespace

extern "C" {

int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
  using Real = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "pthread_create"));
  if (FailsNow(Kind::kThread)) return EAGAIN;
  return real(thread, attr, start, arg);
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
