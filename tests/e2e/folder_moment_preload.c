/* Loaded into the driver with LD_PRELOAD, it changes the run's output folder at a moment a test
 * cannot time from outside, without a racing thread:
 *   SCISSEL_FOLDER         the output folder
 *   SCISSEL_FOLDER_AT      "create:N"     just before the Nth temporary output file (".scissel-*.part")
 *                                         is created in it, after the checks made until then
 *                          "stat:SUFFIX"  just before a name ending in SUFFIX is first looked at
 *                                         (a clip's name checked as its graph is built, after the
 *                                         run's check of the folder and before the writer's) 
 *   SCISSEL_FOLDER_CHANGE  "link:PATH"  moved away (to FOLDER.moved) and a link to PATH put in its place
 *                          "remove"     removed (it is still empty)
 *                          "no-write"   made mode 0555
 *                          "read-only"  its bind mount made read-only (the test mounted it so) */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/e2e/preload_mode.h"

static int g_creates, g_done;

static int IsTemporaryOutput(const char* path) {
  const char* name = strrchr(path, '/');
  name = name ? name + 1 : path;
  const size_t n = strlen(name);
  return strncmp(name, ".scissel-", 9) == 0 && n > 14 && strcmp(name + n - 5, ".part") == 0;
}

static int EndsWith(const char* text, const char* suffix) {
  const size_t n = strlen(text), m = strlen(suffix);
  return n >= m && strcmp(text + n - m, suffix) == 0;
}

static void Change(const char* folder, const char* change) {
  if (__atomic_exchange_n(&g_done, 1, __ATOMIC_SEQ_CST)) return;
  int done = -1;
  if (strncmp(change, "link:", 5) == 0) {
    char moved[4096];
    snprintf(moved, sizeof moved, "%s.moved", folder);
    done = rename(folder, moved) == 0 ? symlink(change + 5, folder) : -1;
  } else if (strcmp(change, "remove") == 0) {
    done = rmdir(folder);
  } else if (strcmp(change, "no-write") == 0) {
    done = chmod(folder, 0555);
  } else if (strcmp(change, "read-only") == 0) {
    done = mount(folder, folder, NULL, MS_BIND | MS_REMOUNT | MS_RDONLY, NULL);
  }
  if (done != 0) perror("folder_moment_preload: the folder could not be changed");
}

static void BeforeCreate(const char* path, int flags) {
  const char* folder = getenv("SCISSEL_FOLDER");
  const char* at = getenv("SCISSEL_FOLDER_AT");
  const char* change = getenv("SCISSEL_FOLDER_CHANGE");
  if (!folder || !at || !change || strncmp(at, "create:", 7) != 0 || !(flags & O_CREAT) || !(flags & O_EXCL) ||
      !IsTemporaryOutput(path))
    return;
  if (__atomic_add_fetch(&g_creates, 1, __ATOMIC_SEQ_CST) == atoi(at + 7)) Change(folder, change);
}

static void BeforeLookingAt(const char* path) {
  const char* folder = getenv("SCISSEL_FOLDER");
  const char* at = getenv("SCISSEL_FOLDER_AT");
  const char* change = getenv("SCISSEL_FOLDER_CHANGE");
  if (folder && at && change && strncmp(at, "stat:", 5) == 0 && EndsWith(path, at + 5)) Change(folder, change);
}

int stat(const char* path, struct stat* st) {
  BeforeLookingAt(path);
  return ((int (*)(const char*, struct stat*))dlsym(RTLD_NEXT, "stat"))(path, st);
}

int stat64(const char* path, struct stat64* st) {
  BeforeLookingAt(path);
  return ((int (*)(const char*, struct stat64*))dlsym(RTLD_NEXT, "stat64"))(path, st);
}

typedef int (*OpenFn)(const char*, int, ...);
typedef int (*OpenAtFn)(int, const char*, int, ...);

int open(const char* path, int flags, ...) {
  MODE_ARGUMENT(flags, mode)
  BeforeCreate(path, flags);
  return ((OpenFn)dlsym(RTLD_NEXT, "open"))(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  MODE_ARGUMENT(flags, mode)
  BeforeCreate(path, flags);
  return ((OpenFn)dlsym(RTLD_NEXT, "open64"))(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
  MODE_ARGUMENT(flags, mode)
  BeforeCreate(path, flags);
  return ((OpenAtFn)dlsym(RTLD_NEXT, "openat"))(dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
  MODE_ARGUMENT(flags, mode)
  BeforeCreate(path, flags);
  return ((OpenAtFn)dlsym(RTLD_NEXT, "openat64"))(dir, path, flags, mode);
}
