// What a file was when it was checked: its device and inode, its size and its modification time.
// A file read again later by name (the input on every clip, the index copy the split reads) is
// opened and compared with the snapshot, so that a file put in its place, or the same file
// written over, is never taken for it.
#pragma once

#include <sys/types.h>

#include <ctime>

struct FILE_SNAPSHOT {
  bool bValid = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
  // The name must lead to the file itself, never through a link (a file the program wrote).
  bool bNoLink = false;
};

// The file open on fd; invalid when it cannot be looked at or is no regular file.
FILE_SNAPSHOT SnapshotOfDescriptor(int fd);
// The file the path leads to (links followed); invalid when it cannot be looked at.
FILE_SNAPSHOT SnapshotOfFile(const char* pszPath);
bool IsSameSnapshot(const FILE_SNAPSHOT& a, const FILE_SNAPSHOT& b);

// Opens pszPath for reading (O_CLOEXEC) when it is still the file of the snapshot: the
// descriptor, or -1 with errno set (ESTALE when another file or a changed one stands there,
// ELOOP when a link stands at a name that must hold the file itself). An invalid snapshot checks
// nothing but that the name leads to a regular file.
int OpenSnapshotFile(const char* pszPath, const FILE_SNAPSHOT& expected);
