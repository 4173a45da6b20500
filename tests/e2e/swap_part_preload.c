// Loaded into the driver with LD_PRELOAD, it plays the other user of a shared output folder at the
// worst moment, without a racing thread: each fresh temporary output file (".scissel-*.part") is
// replaced by a link to a victim file just after its exclusive create, or just before it is
// renamed to its final name.
//   SCISSEL_SWAP_VICTIM  the file the link leads to
//   SCISSEL_SWAP_LINK    "symbolic" or "hard"
//   SCISSEL_SWAP_WHEN    "create" or "rename"
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int IsTemporaryOutput(const char* path) {
  if (!path) return 0;
  const char* name = strrchr(path, '/');
  name = name ? name + 1 : path;
  const size_t n = strlen(name);
  return strncmp(name, ".scissel-", 9) == 0 && n > 14 && strcmp(name + n - 5, ".part") == 0;
}

static void SwapIfAsked(const char* path, const char* when) {
  const char* victim = getenv("SCISSEL_SWAP_VICTIM");
  const char* link_kind = getenv("SCISSEL_SWAP_LINK");
  const char* asked = getenv("SCISSEL_SWAP_WHEN");
  if (!victim || !link_kind || !asked || strcmp(asked, when) != 0 || !IsTemporaryOutput(path)) return;
  unlink(path);
  const int made = strcmp(link_kind, "hard") == 0 ? link(victim, path) : symlink(victim, path);
  if (made != 0) perror("swap_part_preload: the link could not be made");
}

typedef int (*OpenFn)(const char*, int, ...);
typedef int (*OpenAtFn)(int, const char*, int, ...);

// A path relative to another folder than the working one is not followed here.
static int AfterOpenAt(int fd, int dir, const char* path, int flags) {
  if (fd >= 0 && (dir == AT_FDCWD || path[0] == '/') && (flags & O_CREAT) && (flags & O_EXCL))
    SwapIfAsked(path, "create");
  return fd;
}

static int AfterOpen(int fd, const char* path, int flags) { return AfterOpenAt(fd, AT_FDCWD, path, flags); }

// The mode is read only when the flags say one was passed, as the C library does.
#define MODE_ARGUMENT(flags, mode)         \
  mode_t mode = 0;                         \
  if ((flags) & (O_CREAT | __O_TMPFILE)) { \
    va_list ap;                            \
    va_start(ap, flags);                   \
    mode = va_arg(ap, mode_t);             \
    va_end(ap);                            \
  }

int open(const char* path, int flags, ...) {
  MODE_ARGUMENT(flags, mode)
  return AfterOpen(((OpenFn)dlsym(RTLD_NEXT, "open"))(path, flags, mode), path, flags);
}

int open64(const char* path, int flags, ...) {
  MODE_ARGUMENT(flags, mode)
  return AfterOpen(((OpenFn)dlsym(RTLD_NEXT, "open64"))(path, flags, mode), path, flags);
}

int openat(int dir, const char* path, int flags, ...) {
  MODE_ARGUMENT(flags, mode)
  return AfterOpenAt(((OpenAtFn)dlsym(RTLD_NEXT, "openat"))(dir, path, flags, mode), dir, path, flags);
}

int openat64(int dir, const char* path, int flags, ...) {
  MODE_ARGUMENT(flags, mode)
  return AfterOpenAt(((OpenAtFn)dlsym(RTLD_NEXT, "openat64"))(dir, path, flags, mode), dir, path, flags);
}

int rename(const char* from, const char* to) {
  SwapIfAsked(from, "rename");
  return ((int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename"))(from, to);
}
