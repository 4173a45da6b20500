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

#include "tests/e2e/preload_mode.h"

static int IsTemporaryOutput(const char* path) {
  if (!path) return 0;
  const char* name = strrchr(path, '/');
  name = name ? name + 1 : path;
  const size_t n = strlen(name);
  return strncmp(name, ".scissel-", 9) == 0 && n > 14 && strcmp(name + n - 5, ".part") == 0;
}

static void SwapIfAskedAt(int dir, const char* path, const char* when) {
  const char* victim = getenv("SCISSEL_SWAP_VICTIM");
  const char* link_kind = getenv("SCISSEL_SWAP_LINK");
  const char* asked = getenv("SCISSEL_SWAP_WHEN");
  if (!victim || !link_kind || !asked || strcmp(asked, when) != 0 || !IsTemporaryOutput(path)) return;
  unlinkat(dir, path, 0);
  const int made = strcmp(link_kind, "hard") == 0 ? linkat(AT_FDCWD, victim, dir, path, 0) : symlinkat(victim, dir, path);
  if (made != 0) perror("swap_part_preload: the link could not be made");
}

typedef int (*OpenFn)(const char*, int, ...);
typedef int (*OpenAtFn)(int, const char*, int, ...);

static int AfterOpenAt(int fd, int dir, const char* path, int flags) {
  if (fd >= 0 && (flags & O_CREAT) && (flags & O_EXCL)) SwapIfAskedAt(dir, path, "create");
  return fd;
}

static int AfterOpen(int fd, const char* path, int flags) { return AfterOpenAt(fd, AT_FDCWD, path, flags); }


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
  SwapIfAskedAt(AT_FDCWD, from, "rename");
  return ((int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename"))(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  SwapIfAskedAt(fromDir, from, "rename");
  return ((int (*)(int, const char*, int, const char*))dlsym(RTLD_NEXT, "renameat"))(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  SwapIfAskedAt(fromDir, from, "rename");
  return ((int (*)(int, const char*, int, const char*, unsigned))dlsym(RTLD_NEXT, "renameat2"))(fromDir, from, toDir,
                                                                                                 to, flags);
}
