/* Loaded into the driver with LD_PRELOAD, it brings about two moments of the index copy that a
 * test cannot time from outside:
 *   SCISSEL_INDEX_MOMENT=stop-at-commit  a SIGTERM arrives just as the copy gets its final name
 *                                        ("*_idx.wmv"), after the rename succeeded;
 *   SCISSEL_INDEX_MOMENT=no-free-name    every temporary output name (".scissel-*.part") is
 *                                        taken: its exclusive create fails with EEXIST. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "tests/e2e/preload_mode.h"

/* Reads the environment on every call, so each process can choose its moment with no setup; an
   unset variable or any other value matches neither moment. */
static int MomentIs(const char* moment) {
  const char* asked = getenv("SCISSEL_INDEX_MOMENT");
  return asked && strcmp(asked, moment) == 0;
}

/* An end longer than the path never matches, because of the length check before the comparison. */
static int EndsWith(const char* path, const char* end) {
  const size_t n = strlen(path), m = strlen(end);
  return n >= m && strcmp(path + n - m, end) == 0;
}

/* Only the last path component is tested, so a folder named ".scissel-x" does not make its files
   count; the name itself must start with ".scissel-" and end with ".part". */
static int IsTemporaryOutput(const char* path) {
  const char* name = strrchr(path, '/');
  name = name ? name + 1 : path;
  return strncmp(name, ".scissel-", 9) == 0 && EndsWith(name, ".part");
}

/* Only exclusive creates are refused, so opening an existing temporary file still goes through to
   the C library. */
static int Taken(const char* path, int flags) {
  return MomentIs("no-free-name") && (flags & O_CREAT) && (flags & O_EXCL) && IsTemporaryOutput(path);
}

/* SIGTERM is raised only after the real call succeeded, so the final name already exists when the
   signal arrives; a failed call returns its result untouched. */
static int Renamed(int result, const char* to) {
  if (result == 0 && MomentIs("stop-at-commit") && EndsWith(to, "_idx.wmv")) raise(SIGTERM);
  return result;
}


/* Sets errno to EEXIST and returns -1 from the calling wrapper before the real call, so no file is
   created. */
#define REFUSE_IF_TAKEN(path, flags) \
  if (Taken(path, flags)) {          \
    errno = EEXIST;                  \
    return -1;                       \
  }

/* Each wrapper looks up the next definition with dlsym(RTLD_NEXT) on every call and passes on the
   mode read by MODE_ARGUMENT, which is 0 when the flags ask for none. */
int open(const char* path, int flags, ...) {
  MODE_ARGUMENT(flags, mode)
  REFUSE_IF_TAKEN(path, flags)
  return ((int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open"))(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  MODE_ARGUMENT(flags, mode)
  REFUSE_IF_TAKEN(path, flags)
  return ((int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open64"))(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
  MODE_ARGUMENT(flags, mode)
  REFUSE_IF_TAKEN(path, flags)
  return ((int (*)(int, const char*, int, ...))dlsym(RTLD_NEXT, "openat"))(dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
  MODE_ARGUMENT(flags, mode)
  REFUSE_IF_TAKEN(path, flags)
  return ((int (*)(int, const char*, int, ...))dlsym(RTLD_NEXT, "openat64"))(dir, path, flags, mode);
}

int rename(const char* from, const char* to) {
  return Renamed(((int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename"))(from, to), to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  return Renamed(((int (*)(int, const char*, int, const char*))dlsym(RTLD_NEXT, "renameat"))(fromDir, from, toDir, to),
                 to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  return Renamed(((int (*)(int, const char*, int, const char*, unsigned))dlsym(RTLD_NEXT, "renameat2"))(
                     fromDir, from, toDir, to, flags),
                 to);
}

/* A hard link made at the final name counts as a commit too, so a copy committed by linking rather
   than renaming also gets the signal. */
int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
  return Renamed(
      ((int (*)(int, const char*, int, const char*, int))dlsym(RTLD_NEXT, "linkat"))(fromDir, from, toDir, to, flags),
      to);
}
