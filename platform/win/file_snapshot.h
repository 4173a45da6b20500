// What a file was when it was checked: its device and inode, its size and its modification time.
// A file read again later by name (the input on every clip, the index copy the split reads) is
// opened and compared with the snapshot, so that a file put in its place, or the same file
// written over, is never taken for it.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <memory>
#include <string>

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

// Opens pszPath for reading (O_CLOEXEC) only when it is a regular file, a link to one unless
// bNoLink: the descriptor, or -1 with errno set (EINVAL for a pipe, a device, a folder or a
// socket; ELOOP for a link where none may stand). The name is looked at first and the open does
// not wait: a pipe or a device put at the name meanwhile (by whoever can rename entries in its
// folder) is found by the descriptor's own status and refused at once, where a plain open would
// wait for a writer that never comes.
int OpenRegularFile(const char* pszPath, bool bNoLink = false);

// Opens pszPath for reading (OpenRegularFile) when it is still the file of the snapshot: the
// descriptor, or -1 with errno set (ESTALE when another file or a changed one stands there,
// ELOOP when a link stands at a name that must hold the file itself). An invalid snapshot checks
// that the name leads to a regular file, and that it is still the checked input when the name is
// one (CheckedInputFile).
int OpenSnapshotFile(const char* pszPath, const FILE_SNAPSHOT& expected);

// Opens pszPath for reading as a source reads a file it is given by name: when the name is that
// of a checked input, only while it still holds the file loaded (-1 and ESTALE otherwise); any
// other name as it stands, when it leads to a regular file (OpenRegularFile).
int OpenForReading(const char* pszPath);

struct CHECKED_INPUT;

// The input of a run as it was when it was loaded. While it is held, every open of its name for
// reading anywhere in the process (OpenSnapshotFile, OpenForReading: the sources a graph builds by
// name, the reader of the index copy) compares the file it opened with the snapshot before a byte
// of it is read, so a file renamed or linked over the name after the load is never read in its
// place. The readers are reached by file name through their filters' interfaces, so the snapshot
// is found by its name, in a list every reader of the process can reach.
class CheckedInputFile {
 public:
  CheckedInputFile() = default;
  CheckedInputFile(const CheckedInputFile&) = delete;
  CheckedInputFile& operator=(const CheckedInputFile&) = delete;
  ~CheckedInputFile() { Release(); }

  // Holds strPath to the file of loaded (an invalid snapshot holds nothing). A second Hold lets
  // the first go.
  void Hold(const std::string& strPath, const FILE_SNAPSHOT& loaded);
  void Release();
  bool IsHeld() const { return m_input != nullptr; }

 private:
  std::shared_ptr<const CHECKED_INPUT> m_input;
};
