// How an output file reaches the disk, for every writer of the program: it is written under a
// fresh temporary name created in its own folder and renamed to its final name only when
// complete, so an unfinished file never shows under the name a user looks for, a file or link
// already standing at any name is never written through, and a failed write leaves nothing. The
// input of a run is known by device and inode, so no output ever lands on it, whatever links
// lead there.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "platform/win/file_snapshot.h"
#include "platform/win/hresult.h"
#include "platform/win/types.h"

struct FILE_IDENTITY {
  bool bValid = false;
  dev_t dev = 0;
  ino_t ino = 0;
};

// The file a path leads to (links followed); invalid when it does not exist.
FILE_IDENTITY IdentifyFile(const char* pszPath);
bool IsSameFile(const char* pszPath, const FILE_IDENTITY& id);

// Why the final name cannot take an output ("" when it can): its folder is missing, the name is
// too long for the file system, or a folder stands in its place; *pnErrno (optional) gets the
// matching system error number.
std::string CheckOutputName(const char* pszPath, int* pnErrno = nullptr);

// Why a file step failed: the system's error number (0 when the failure has none) and the reason
// in words, as the writers put it in their messages.
struct FILE_ERROR {
  int nErrno = 0;
  std::string strText;
};

// The result a writer reports for a system error number: the disk is full, access is denied, the
// folder is missing, too many files are open...; hrOther for a number without its own result.
HRESULT HResultFromErrno(int nErrno, HRESULT hrOther = E_FAIL);

// A folder that output files go to, opened once: every file is then created, checked, renamed and
// removed relative to the descriptor, never by a path that someone may have changed since.
struct OPEN_FOLDER;

// The folder a file lies in, opened now (links in its path resolved, once) and held for as long as
// the pointer lives, when the file's name in that folder leads to the very file of `file` (device
// and inode; a link at the name followed, as the file was read through it). nullptr when the
// folder cannot be opened or holds another file by now. Files made beside that file later go into
// this folder and no other: CheckedOutputFolder::Hold.
std::shared_ptr<const OPEN_FOLDER> HoldFolderOf(const std::string& strFilePath, const FILE_SNAPSHOT& file);
// The folder's path as it was opened ("." and relative paths stay as given).
const std::string& FolderPath(const OPEN_FOLDER& folder);
// Whether the folder's path still leads to the folder held.
bool FolderInPlace(const OPEN_FOLDER& folder);
// 0 when this process may make files in the folder held (pFolder) or, without one, in the folder
// at strPath; otherwise why not (EACCES, EPERM for a folder made immutable, EROFS...).
int FolderRefusesFiles(const OPEN_FOLDER* pFolder, const std::string& strPath);
// Opens strName in the folder for reading, never through a link and without waiting on a pipe:
// the descriptor, or -1 with errno.
int OpenInFolder(const OPEN_FOLDER& folder, const std::string& strName);
// Removes strName from the folder only when it is the regular file of `file` itself (device and
// inode), never whatever else someone put at that name: true when it was removed.
bool RemoveFromFolder(const OPEN_FOLDER& folder, const std::string& strName, const FILE_SNAPSHOT& file);

// Who besides its owner may read a file: its permission bits, its group and its access list.
struct FILE_ACCESS {
  bool bValid = false;
  mode_t mode = 0;
  gid_t gid = 0;
  std::string accessList;         // as the system keeps it; empty when the mode alone says it
  bool bAccessListKnown = false;  // false: the list could not be read
};
FILE_ACCESS AccessOfDescriptor(int fd);
FILE_ACCESS AccessOfFile(const char* pszPath);

// The output folder of a run, the one that was checked: opened when the run begins (links in its
// path resolved there, once) and kept open for the run. While it lives, every TemporaryOutputFile
// whose final name lies in that folder works relative to its descriptor, and refuses to create or
// commit once the folder's path no longer leads to it (moved away, or swapped for a link or another
// folder): a later clip never goes anywhere but the folder checked, and never to a folder that
// has taken its place. The writers are reached by file name through their filters' interfaces, so
// the folder is found by its path, in a list every writer of the process can reach.
class CheckedOutputFolder {
 public:
  CheckedOutputFolder() = default;
  CheckedOutputFolder(const CheckedOutputFolder&) = delete;
  CheckedOutputFolder& operator=(const CheckedOutputFolder&) = delete;
  ~CheckedOutputFolder() { Close(); }

  // Opens strPath (absolute) and makes it the folder of the files named in it; false with the
  // reason. A second Open closes the first.
  bool Open(const std::string& strPath, FILE_ERROR* pError);
  // Makes a folder held since earlier (HoldFolderOf) the folder of the files named in it, until
  // Close: they go into that folder, and none is made or committed once its path leads elsewhere.
  void Hold(std::shared_ptr<const OPEN_FOLDER> folder);
  void Close();
  bool IsOpen() const { return m_folder != nullptr; }
  // Whether the folder open is the one opened for strPath (a trailing separator aside).
  bool IsOpenAt(const std::string& strPath) const;
  // Whether the path still leads to the folder opened; the reason when it does not.
  bool StillInPlace(FILE_ERROR* pError) const;

 private:
  std::shared_ptr<const OPEN_FOLDER> m_folder;
};

// One output file on its way to its final name. Create makes an empty file of a fresh name in the
// final name's folder (never a name that already exists, never through a link) and keeps its
// descriptor, and the folder's: the run's CheckedOutputFolder when there is one, else the folder
// opened now; every later step names both files relative to it. The writer writes through Descriptor() and never opens the name again, since
// whoever can write in the folder can put a link there meanwhile. Commit renames the file to
// the final name only when the temporary name still holds the very file written. Whatever is not
// committed is removed on Discard and on destruction.
class TemporaryOutputFile {
 public:
  TemporaryOutputFile() = default;
  TemporaryOutputFile(const TemporaryOutputFile&) = delete;
  TemporaryOutputFile& operator=(const TemporaryOutputFile&) = delete;
  ~TemporaryOutputFile() { Discard(); }

  bool Create(const std::string& strFinalPath, FILE_ERROR* pError);
  bool IsCreated() const { return m_fd >= 0; }
  // For messages: the file is never to be opened by this name.
  const std::string& TemporaryPath() const { return m_strTemporary; }
  // Open for reading and writing until Commit or Discard; -1 before Create.
  int Descriptor() const { return m_fd; }
  // Flushes the file to the disk, checks that the temporary name still holds it (the same
  // file, not a link: ESTALE otherwise) and renames it. A link at the final name is replaced,
  // never followed. On failure the temporary name is removed as well.
  bool Commit(FILE_ERROR* pError);
  // Commit then never replaces a file already standing at the final name (EEXIST instead); the
  // name is taken in the same step that finds it free, so nothing can slip in between.
  void SetNoReplace(bool bNoReplace) { m_bNoReplace = bNoReplace; }
  // Create then makes the file readable by nobody the given file's access leaves out, before a
  // byte is written: no permission bit that file lacks (the process's umask narrowing it
  // further), no group bit for another group than that file's, and that file's access list in
  // place of any its folder hands down (none when that file has none; owner alone when its list
  // could not be read).
  void LimitAccess(const FILE_ACCESS& access) { m_access = access; }
  void Discard();

 private:
  std::shared_ptr<const OPEN_FOLDER> m_folder;  // the folder both names are in
  std::string m_strTemporary;                     // the whole path, for messages
  std::string m_strTemporaryName, m_strFinalName;  // within m_folder
  int m_fd = -1;
  bool m_bNoReplace = false;
  FILE_ACCESS m_access;
};
