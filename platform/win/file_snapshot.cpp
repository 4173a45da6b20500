/*
 * Keeps a process-wide list of held inputs, each a name and its snapshot, under one mutex.
 * CheckedInputFile adds entries to the list and removes them, and the open functions look names up
 * in it. A snapshot comes from stat or fstat and is valid only for a regular file. Two snapshots
 * match only when both are valid and their device, inode, size and modification time are equal.
 * OpenRegularFile checks the name, opens without blocking, checks the descriptor's own type and
 * then clears O_NONBLOCK. OpenSnapshotFile adds a comparison of the opened descriptor with a given
 * or held snapshot.
 */
#include "platform/win/file_snapshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <vector>

// Entries are shared between the list and their CheckedInputFile, so Release finds its own entry
// by pointer and not by name.
struct CHECKED_INPUT {
  std::string path;
  FILE_SNAPSHOT loaded;
};

namespace {

// The inputs held in the process, by name.
std::mutex g_inputsLock;
std::vector<std::shared_ptr<const CHECKED_INPUT>> g_inputs;

// The snapshot a name is held to; invalid when it is no checked input's.
FILE_SNAPSHOT CheckedSnapshot(const char* pszPath) {
  if (!pszPath) return {};
  // Names are compared as exact strings, so "a" and "./a" are different inputs. When one name is
  // held twice, the earlier entry's snapshot wins.
  std::lock_guard lock(g_inputsLock);
  for (const auto& input : g_inputs)
    if (input->path == pszPath) return input->loaded;
  return {};
}

FILE_SNAPSHOT FromStat(const struct stat& st) {
  FILE_SNAPSHOT s;
  // A folder, device or pipe gives an invalid snapshot, so IsSameSnapshot never matches it.
  // bNoLink is left false here, and only a caller sets it.
  if (!S_ISREG(st.st_mode)) return s;
  s.bValid = true;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.size = st.st_size;
  s.mtime = st.st_mtim;
  return s;
}

}  // namespace

FILE_SNAPSHOT SnapshotOfDescriptor(int fd) {
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) return {};
  return FromStat(st);
}

FILE_SNAPSHOT SnapshotOfFile(const char* pszPath) {
  struct stat st {};
  if (!pszPath || stat(pszPath, &st) != 0) return {};
  return FromStat(st);
}

bool IsSameSnapshot(const FILE_SNAPSHOT& a, const FILE_SNAPSHOT& b) {
  return a.bValid && b.bValid && a.dev == b.dev && a.ino == b.ino && a.size == b.size &&
         a.mtime.tv_sec == b.mtime.tv_sec && a.mtime.tv_nsec == b.mtime.tv_nsec;
}

int OpenRegularFile(const char* pszPath, bool bNoLink) {
  if (!pszPath) {
    errno = ENOENT;
    return -1;
  }
  struct stat st {};
  if ((bNoLink ? lstat(pszPath, &st) : stat(pszPath, &st)) != 0) return -1;
  if (!S_ISREG(st.st_mode)) {
    errno = S_ISLNK(st.st_mode) ? ELOOP : EINVAL;
    return -1;
  }
  // What stands at the name may change between the look and the open: the open never waits, and
  // the descriptor itself must be a regular file.
  const int fd = open(pszPath, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (bNoLink ? O_NOFOLLOW : 0));
  if (fd < 0) return -1;
  struct stat opened {};
  // A failed fstat and a descriptor that is not a regular file both give -1, so both end as EINVAL
  // below.
  const int flags = fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) ? fcntl(fd, F_GETFL) : -1;
  // Clearing O_NONBLOCK makes later reads of the regular file behave as in a plain blocking open.
  if (flags == -1 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

int OpenSnapshotFile(const char* pszPath, const FILE_SNAPSHOT& given) {
  // A valid snapshot from the caller takes precedence over the one held for the name.
  const FILE_SNAPSHOT expected = given.bValid ? given : CheckedSnapshot(pszPath);
  // O_NOFOLLOW is asked for only when the expected snapshot demands the file itself, so a link
  // there fails with ELOOP and keeps that errno.
  const int fd = OpenRegularFile(pszPath, expected.bValid && expected.bNoLink);
  if (fd < 0) {
    // Something else than the file checked stands at its name.
    if (errno == EINVAL && expected.bValid) errno = ESTALE;
    return -1;
  }
  // The descriptor is compared, not the name, so the bytes read come from the very file that
  // matched.
  if (expected.bValid && !IsSameSnapshot(SnapshotOfDescriptor(fd), expected)) {
    close(fd);
    errno = ESTALE;
    return -1;
  }
  return fd;
}

int OpenForReading(const char* pszPath) {
  // Held names go through the snapshot comparison; any other name only has to lead to a regular
  // file.
  if (CheckedSnapshot(pszPath).bValid) return OpenSnapshotFile(pszPath, FILE_SNAPSHOT{});
  return OpenRegularFile(pszPath);
}

void CheckedInputFile::Hold(const std::string& strPath, const FILE_SNAPSHOT& loaded) {
  // Releasing first drops an earlier hold even when the new snapshot is invalid and nothing is
  // added.
  Release();
  if (!loaded.bValid) return;
  auto input = std::make_shared<const CHECKED_INPUT>(CHECKED_INPUT{strPath, loaded});
  std::lock_guard lock(g_inputsLock);
  g_inputs.push_back(input);
  m_input = std::move(input);
}

void CheckedInputFile::Release() {
  if (!m_input) return;
  std::lock_guard lock(g_inputsLock);
  // Only this object's entry is erased; another CheckedInputFile holding the same name keeps its
  // own entry.
  std::erase(g_inputs, m_input);
  m_input.reset();
}
