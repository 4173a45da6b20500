// Loaded into the driver with LD_PRELOAD, it plays another user who replaces a file the run reads
// again, at the worst moment and without a racing thread:
//   SCISSEL_REPLACE_TARGET  the file replaced (the input, or the index copy)
//   SCISSEL_REPLACE_WITH    the file put in its place
//   SCISSEL_REPLACE_HOW     "symbolic" or "hard" (a link to it), "rename" (a copy of it renamed
//                           over the target), "link-renamed" (a symbolic link to it made beside
//                           the target and renamed over it), "fifo" (no file: a named pipe
//                           made beside the target and renamed over it, which nobody ever
//                           writes), "overwrite" (its bytes written into
//                           the target), "truncate:PERCENT" (no other file: the target cut in
//                           place to that share of its size, as its owner might while the run goes
//                           on), or "other-account": another process does it, and the
//                           shim only holds the moment: it creates TARGET.moment and waits (up to
//                           twenty seconds) until that process has removed it
//   SCISSEL_REPLACE_WHEN    "open" (just before the target is first opened), "thread-open" (just
//                           before a thread other than the main one first opens it), "closed"
//                           (just after the first descriptor opened on it is closed: the load has
//                           read it), "created:SUFFIX" (just after a file of a name ending in
//                           SUFFIX is created), "commit:SUFFIX" (just after a rename puts a
//                           file at a name ending in SUFFIX), "reopen:SUFFIX" (once such a
//                           rename was made and the target was opened, then looked at again by
//                           name: just before it is next opened, after the last look),
//                           "open-after:SUFFIX" (once such a rename was made, just before the
//                           target is next opened: between two clips, as the next one opens it) or
//                           "read:SUFFIX" (once such a rename was made, just before the target,
//                           already open, is read past the
//                           point it is cut at by a read that begins before, or within a
//                           twentieth of its size after, that point: a read of its data, not of
//                           an index at its end)
// It acts once per process.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#include "tests/e2e/preload_mode.h"

static int g_done;

static int EndsWith(const char* text, const char* suffix) {
  const size_t n = strlen(text), m = strlen(suffix);
  return n >= m && strcmp(text + n - m, suffix) == 0;
}

static void CopyBytes(const char* from, int to) {
  const int in = ((int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open"))(from, O_RDONLY);
  char buffer[65536];
  ssize_t n;
  while (in >= 0 && (n = read(in, buffer, sizeof buffer)) > 0)
    if (write(to, buffer, (size_t)n) != n) break;
  if (in >= 0) close(in);
}

static void Replace(void) {
  const char* target = getenv("SCISSEL_REPLACE_TARGET");
  const char* with = getenv("SCISSEL_REPLACE_WITH");
  const char* how = getenv("SCISSEL_REPLACE_HOW");
  if (g_done || !target || !how || (!with && strncmp(how, "truncate:", 9) != 0 && strcmp(how, "fifo") != 0)) return;
  // Readers on several threads may come here at once: one acts.
  if (__atomic_exchange_n(&g_done, 1, __ATOMIC_SEQ_CST)) return;
  typedef int (*OpenFn)(const char*, int, ...);
  const OpenFn real_open = (OpenFn)dlsym(RTLD_NEXT, "open");
  typedef int (*RenameFn)(const char*, const char*);
  const RenameFn real_rename = (RenameFn)dlsym(RTLD_NEXT, "rename");
  int made = 0;
  struct stat st;
  if (strncmp(how, "truncate:", 9) == 0) {
    made = stat(target, &st) == 0 ? truncate(target, st.st_size * atoi(how + 9) / 100) : -1;
  } else if (strcmp(how, "other-account") == 0) {
    char moment[4096];
    snprintf(moment, sizeof moment, "%s.moment", target);
    const int fd = real_open(moment, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) close(fd);
    const struct timespec step = {0, 10 * 1000 * 1000};
    for (int i = 0; fd >= 0 && i < 2000 && access(moment, F_OK) == 0; ++i) nanosleep(&step, NULL);
    made = fd >= 0 && access(moment, F_OK) != 0 ? 0 : -1;
  } else if (strcmp(how, "fifo") == 0) {
    char fresh[4096];
    snprintf(fresh, sizeof fresh, "%s.replacement", target);
    made = mkfifo(fresh, 0666) == 0 ? real_rename(fresh, target) : -1;
  } else if (strcmp(how, "link-renamed") == 0) {
    char fresh[4096];
    snprintf(fresh, sizeof fresh, "%s.replacement", target);
    made = symlink(with, fresh) == 0 ? real_rename(fresh, target) : -1;
  } else if (strcmp(how, "overwrite") == 0) {
    const int fd = real_open(target, O_WRONLY | O_TRUNC);
    if (fd >= 0) {
      CopyBytes(with, fd);
      close(fd);
    } else {
      made = -1;
    }
  } else if (strcmp(how, "rename") == 0) {
    char fresh[4096];
    snprintf(fresh, sizeof fresh, "%s.replacement", target);
    const int fd = real_open(fresh, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd >= 0) {
      CopyBytes(with, fd);
      close(fd);
    }
    made = fd >= 0 ? real_rename(fresh, target) : -1;
  } else {
    unlink(target);
    made = strcmp(how, "hard") == 0 ? link(with, target) : symlink(with, target);
  }
  if (made != 0) perror("replace_file_preload: the file could not be replaced");
}

static int WhenIs(const char* moment) {
  const char* when = getenv("SCISSEL_REPLACE_WHEN");
  return when && strcmp(when, moment) == 0;
}

static int IsTarget(const char* path, int flags) {
  const char* target = getenv("SCISSEL_REPLACE_TARGET");
  return target && !(flags & O_CREAT) && strcmp(path, target) == 0;
}

// "reopen:SUFFIX": 1 once the rename was made, 2 once the target was opened after it, 3 once it
// was looked at by name after that.
static int g_reopen;
static int g_openArmed;  // "open-after:SUFFIX": the rename was made

static void BeforeOpen(const char* path, int flags) {
  if (!IsTarget(path, flags)) return;
  if (WhenIs("open") || g_openArmed || (WhenIs("thread-open") && syscall(SYS_gettid) != getpid()) || g_reopen == 3)
    Replace();
  if (g_reopen == 1) g_reopen = 2;
}

static void BeforeLook(const char* path) {
  if (g_reopen == 2 && IsTarget(path, 0)) g_reopen = 3;
}

int stat(const char* path, struct stat* st) {
  BeforeLook(path);
  return ((int (*)(const char*, struct stat*))dlsym(RTLD_NEXT, "stat"))(path, st);
}

int stat64(const char* path, struct stat64* st) {
  BeforeLook(path);
  return ((int (*)(const char*, struct stat64*))dlsym(RTLD_NEXT, "stat64"))(path, st);
}

// The descriptors opened on the target, watched for "closed".
static int g_watched[64];
static int g_watchedCount;

static int AfterOpen(int fd, const char* path, int flags) {
  if (fd >= 0 && WhenIs("closed") && IsTarget(path, flags) && g_watchedCount < 64) g_watched[g_watchedCount++] = fd;
  const char* when = getenv("SCISSEL_REPLACE_WHEN");
  if (fd >= 0 && (flags & O_CREAT) && when && strncmp(when, "created:", 8) == 0 && EndsWith(path, when + 8)) Replace();
  return fd;
}

int close(int fd) {
  const int result = ((int (*)(int))dlsym(RTLD_NEXT, "close"))(fd);
  for (int i = 0; i < g_watchedCount; ++i)
    if (g_watched[i] == fd) {
      g_watchedCount = 0;
      Replace();
      break;
    }
  return result;
}

static int g_armed;  // "read:SUFFIX": the rename was made

static int AfterRename(int result, const char* to) {
  const char* when = getenv("SCISSEL_REPLACE_WHEN");
  if (result == 0 && when && strncmp(when, "commit:", 7) == 0 && EndsWith(to, when + 7)) Replace();
  if (result == 0 && when && strncmp(when, "read:", 5) == 0 && EndsWith(to, when + 5)) g_armed = 1;
  if (result == 0 && when && strncmp(when, "reopen:", 7) == 0 && EndsWith(to, when + 7) && !g_reopen) g_reopen = 1;
  if (result == 0 && when && strncmp(when, "open-after:", 11) == 0 && EndsWith(to, when + 11)) g_openArmed = 1;
  return result;
}

// A read of the target's file (through a descriptor opened before) just past where it is cut.
static void BeforeRead(int fd, off_t offset, size_t size) {
  const char* target = getenv("SCISSEL_REPLACE_TARGET");
  const char* how = getenv("SCISSEL_REPLACE_HOW");
  if (!g_armed || g_done || !target || !how || strncmp(how, "truncate:", 9) != 0) return;
  struct stat read_from, named;
  if (fstat(fd, &read_from) != 0 || stat(target, &named) != 0) return;
  const off_t cut = named.st_size * atoi(how + 9) / 100;
  if (read_from.st_dev == named.st_dev && read_from.st_ino == named.st_ino && offset + (off_t)size > cut &&
      offset < cut + named.st_size / 20)
    Replace();
}

ssize_t pread(int fd, void* buffer, size_t size, off_t offset) {
  BeforeRead(fd, offset, size);
  return ((ssize_t(*)(int, void*, size_t, off_t))dlsym(RTLD_NEXT, "pread"))(fd, buffer, size, offset);
}

ssize_t pread64(int fd, void* buffer, size_t size, off_t offset) {
  BeforeRead(fd, offset, size);
  return ((ssize_t(*)(int, void*, size_t, off_t))dlsym(RTLD_NEXT, "pread64"))(fd, buffer, size, offset);
}

typedef int (*OpenFn)(const char*, int, ...);
typedef int (*OpenAtFn)(int, const char*, int, ...);

int open(const char* path, int flags, ...) {
  MODE_ARGUMENT(flags, mode)
  BeforeOpen(path, flags);
  return AfterOpen(((OpenFn)dlsym(RTLD_NEXT, "open"))(path, flags, mode), path, flags);
}

int open64(const char* path, int flags, ...) {
  MODE_ARGUMENT(flags, mode)
  BeforeOpen(path, flags);
  return AfterOpen(((OpenFn)dlsym(RTLD_NEXT, "open64"))(path, flags, mode), path, flags);
}

int openat(int dir, const char* path, int flags, ...) {
  MODE_ARGUMENT(flags, mode)
  BeforeOpen(path, flags);
  return AfterOpen(((OpenAtFn)dlsym(RTLD_NEXT, "openat"))(dir, path, flags, mode), path, flags);
}

int openat64(int dir, const char* path, int flags, ...) {
  MODE_ARGUMENT(flags, mode)
  BeforeOpen(path, flags);
  return AfterOpen(((OpenAtFn)dlsym(RTLD_NEXT, "openat64"))(dir, path, flags, mode), path, flags);
}

int rename(const char* from, const char* to) {
  return AfterRename(((int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename"))(from, to), to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  return AfterRename(((int (*)(int, const char*, int, const char*))dlsym(RTLD_NEXT, "renameat"))(fromDir, from, toDir, to),
                     to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  typedef int (*Fn)(int, const char*, int, const char*, unsigned);
  return AfterRename(((Fn)dlsym(RTLD_NEXT, "renameat2"))(fromDir, from, toDir, to, flags), to);
}

int link(const char* from, const char* to) {
  return AfterRename(((int (*)(const char*, const char*))dlsym(RTLD_NEXT, "link"))(from, to), to);
}
