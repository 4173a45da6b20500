#include "platform/win/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <vector>

#include "platform/win/access_list.h"
#include "platform/win/hresult.h"

namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void SetError(FILE_ERROR* pError, int nErrno, std::string text) {
  if (!pError) return;
  pError->nErrno = nErrno;
  pError->strText = std::move(text);
}

// A path without trailing slashes ("/" stays), the form folders are listed under.
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// A new file's group bits give its group what `access` gives only its own group: a file made in a
// folder that hands its group down goes to the group of `access`, or loses its group bits.
bool LimitGroup(int fd, const FILE_ACCESS& access) {
  struct stat st {};
  if (!access.bValid) return true;
  if (fstat(fd, &st) != 0) return false;
  if ((st.st_mode & 070) == 0 || st.st_gid == access.gid) return true;
  if (fchown(fd, static_cast<uid_t>(-1), access.gid) == 0) return true;
  return fchmod(fd, st.st_mode & 0707) == 0;
}

// The process's umask, read without changing it (umask() would, for every thread at once); 0
// where the system does not tell it.
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8)) & 0777;
  return 0;
}

// A new file gets `access`'s access list in place of the one its folder's default list handed
// down, and the mode it would have had without that default (which the system applies instead of
// the umask): `access`'s bits, narrowed by the umask. A list that could not be read leaves the
// file to its owner. With a list, the group bits are its mask, so the mode is set after it.
bool MatchAccessList(int fd, const FILE_ACCESS& access) {
  struct stat st {};
  if (!access.bValid) return true;
  if (fstat(fd, &st) != 0) return false;
  const bool inherited = HasAccessList(fd);
  mode_t mode = inherited ? access.mode & 0666 & ~CurrentUmask() : st.st_mode & 07777;
  if (!access.bAccessListKnown) mode &= 0600;
  if (!inherited && access.accessList.empty()) return mode == (st.st_mode & 07777) || fchmod(fd, mode) == 0;
  if (const int err = WriteAccessList(fd, access.bAccessListKnown ? access.accessList : std::string()); err != 0) {
    errno = err;
    return false;
  }
  return fchmod(fd, mode) == 0;
}

}  // namespace

struct OPEN_FOLDER {
  OPEN_FOLDER(int fd, std::string path, const struct stat& st) : fd(fd), path(std::move(path)), dev(st.st_dev), ino(st.st_ino) {}
  ~OPEN_FOLDER() { close(fd); }
  OPEN_FOLDER(const OPEN_FOLDER&) = delete;
  OPEN_FOLDER& operator=(const OPEN_FOLDER&) = delete;

  const int fd;
  const std::string path;  // as the files' names give it
  const dev_t dev;
  const ino_t ino;
};

namespace {

// The run folders open in the process, by path.
std::mutex g_checkedLock;
std::vector<std::shared_ptr<const OPEN_FOLDER>> g_checked;

// The folder held last for the path: a file made while one is held for a single purpose (an
// input's folder, for the copy beside it) goes into that very folder.
std::shared_ptr<const OPEN_FOLDER> CheckedFolder(const std::string& path) {
  std::lock_guard lock(g_checkedLock);
  for (auto folder = g_checked.rbegin(); folder != g_checked.rend(); ++folder)
    if ((*folder)->path == path) return *folder;
  return nullptr;
}

// Opens the folder at path without following a link at its end; nullptr with errno.
std::shared_ptr<const OPEN_FOLDER> OpenFolder(const std::string& path, const std::string& resolved) {
  const int fd = open(resolved.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    const int err = errno;
    close(fd);
    errno = err;
    return nullptr;
  }
  return std::make_shared<const OPEN_FOLDER>(fd, path, st);
}

// Opens the folder at path with links in it resolved here, once; the folder then opened is no
// link itself. nullptr with errno.
std::shared_ptr<const OPEN_FOLDER> OpenResolvedFolder(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? OpenFolder(path, resolved) : nullptr;
}

// Whether the folder's path still leads to the folder opened; otherwise ESTALE and why.
bool InPlace(const OPEN_FOLDER& folder, FILE_ERROR* pError) {
  struct stat st {};
  if (stat(folder.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == folder.dev && st.st_ino == folder.ino)
    return true;
  SetError(pError, ESTALE,
           "the output folder '" + folder.path + "' was replaced or moved away during the run, so nothing more is written there");
  return false;
}

// Whether name in folder itself (a link not followed) is the regular file `file`.
bool HoldsFile(const OPEN_FOLDER& folder, const std::string& name, const struct stat& file) {
  struct stat named {};
  return fstatat(folder.fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(named.st_mode) &&
         named.st_dev == file.st_dev && named.st_ino == file.st_ino;
}

// Renames from to to within folder: 0, or errno. With noReplace a file already at to stays and
// gives EEXIST; the name is taken in the same step that finds it free, so nothing can slip in.
int MoveIntoPlace(const OPEN_FOLDER& folder, const std::string& from, const std::string& to, bool noReplace) {
  const int dir = folder.fd;
  if (!noReplace) return renameat(dir, from.c_str(), dir, to.c_str()) == 0 ? 0 : errno;
  if (renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without that rename: a hard link takes a free name just as atomically.
  if (linkat(dir, from.c_str(), dir, to.c_str(), 0) != 0) return errno;
  unlinkat(dir, from.c_str(), 0);
  return 0;
}

}  // namespace

std::shared_ptr<const OPEN_FOLDER> HoldFolderOf(const std::string& strFilePath, const FILE_SNAPSHOT& file) {
  if (!file.bValid) return nullptr;
  std::shared_ptr<const OPEN_FOLDER> folder = OpenResolvedFolder(WithoutTrailingSlash(FolderOf(strFilePath)));
  struct stat st {};
  if (!folder || fstatat(folder->fd, NameOf(strFilePath).c_str(), &st, 0) != 0 || st.st_dev != file.dev ||
      st.st_ino != file.ino)
    return nullptr;
  return folder;
}

const std::string& FolderPath(const OPEN_FOLDER& folder) { return folder.path; }

bool FolderInPlace(const OPEN_FOLDER& folder) { return InPlace(folder, nullptr); }

int FolderRefusesFiles(const OPEN_FOLDER* pFolder, const std::string& strPath) {
  // The effective ids, as a file would be made with them.
  const int dir = pFolder ? pFolder->fd : AT_FDCWD;
  const std::string path = pFolder ? "." : strPath;
  return faccessat(dir, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

int OpenInFolder(const OPEN_FOLDER& folder, const std::string& strName) {
  return openat(folder.fd, strName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

bool RemoveFromFolder(const OPEN_FOLDER& folder, const std::string& strName, const FILE_SNAPSHOT& file) {
  struct stat st {};
  if (!file.bValid || fstatat(folder.fd, strName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
      st.st_dev != file.dev || st.st_ino != file.ino)
    return false;
  return unlinkat(folder.fd, strName.c_str(), 0) == 0;
}

namespace {

FILE_ACCESS AccessOf(const struct stat& st) {
  FILE_ACCESS access;
  access.bValid = true;
  access.mode = st.st_mode & 07777;
  access.gid = st.st_gid;
  return access;
}

}  // namespace

FILE_ACCESS AccessOfDescriptor(int fd) {
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) return FILE_ACCESS{};
  FILE_ACCESS access = AccessOf(st);
  access.bAccessListKnown = ReadAccessList(fd, &access.accessList);
  return access;
}

FILE_ACCESS AccessOfFile(const char* pszPath) {
  struct stat st {};
  if (!pszPath || stat(pszPath, &st) != 0) return FILE_ACCESS{};
  // The list is read through a descriptor; a file that cannot be opened keeps it unknown.
  const int fd = OpenRegularFile(pszPath);
  FILE_ACCESS access = fd >= 0 ? AccessOfDescriptor(fd) : AccessOf(st);
  if (fd >= 0) close(fd);
  return access.bValid ? access : AccessOf(st);
}

FILE_IDENTITY IdentifyFile(const char* pszPath) {
  FILE_IDENTITY id;
  struct stat st {};
  if (pszPath && stat(pszPath, &st) == 0) {
    id.bValid = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
  }
  return id;
}

bool IsSameFile(const char* pszPath, const FILE_IDENTITY& id) {
  if (!id.bValid) return false;
  const FILE_IDENTITY other = IdentifyFile(pszPath);
  return other.bValid && other.dev == id.dev && other.ino == id.ino;
}

std::string CheckOutputName(const char* pszPath, int* pnErrno) {
  const std::string path = pszPath ? pszPath : "";
  const std::string folder = FolderOf(path), name = NameOf(path);
  struct stat st {};
  int unused = 0;
  int& err = pnErrno ? *pnErrno : unused;
  err = 0;
  if (name.empty()) {
    err = EINVAL;
    return "the output name is empty";
  }
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    err = ENOENT;
    return "the output folder '" + folder + "' does not exist";
  }
  const long maxName = pathconf(folder.c_str(), _PC_NAME_MAX);
  if (name.size() > static_cast<size_t>(maxName > 0 ? maxName : NAME_MAX)) {
    err = ENAMETOOLONG;
    return "the output name '" + name + "' is longer than the file system allows";
  }
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    err = EISDIR;
    return "a folder named '" + path + "' is in the way";
  }
  return "";
}

HRESULT HResultFromErrno(int nErrno, HRESULT hrOther) {
  switch (nErrno) {
    case ENOSPC:
    case EDQUOT:
      return HRESULT_FROM_WIN32(ERROR_DISK_FULL);
    case EFBIG:
      return HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
    case EACCES:
    case EPERM:
      return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    case EROFS:
      return HRESULT_FROM_WIN32(ERROR_WRITE_PROTECT);
    case ENOENT:
    case ENOTDIR:
      return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    case ENAMETOOLONG:
      return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    case EISDIR:
    case EEXIST:
      return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
    case EIO:
      return HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
    case ESTALE:
      return HRESULT_FROM_WIN32(ERROR_FILE_INVALID);
    case EMFILE:
    case ENFILE:
      return HRESULT_FROM_WIN32(ERROR_TOO_MANY_OPEN_FILES);
    case EAGAIN:
      return HRESULT_FROM_WIN32(ERROR_CANNOT_MAKE);
    case ENOMEM:
      return E_OUTOFMEMORY;
    default:
      return hrOther;
  }
}

bool CheckedOutputFolder::Open(const std::string& strPath, FILE_ERROR* pError) {
  Close();
  const std::string path = WithoutTrailingSlash(strPath);
  std::shared_ptr<const OPEN_FOLDER> folder = OpenResolvedFolder(path);
  if (!folder) {
    const int err = errno;
    SetError(pError, err, "the output folder '" + path + "' cannot be opened: " + std::strerror(err));
    return false;
  }
  if (!InPlace(*folder, pError)) return false;
  std::lock_guard lock(g_checkedLock);
  g_checked.push_back(folder);
  m_folder = std::move(folder);
  return true;
}

void CheckedOutputFolder::Hold(std::shared_ptr<const OPEN_FOLDER> folder) {
  Close();
  if (!folder) return;
  std::lock_guard lock(g_checkedLock);
  g_checked.push_back(folder);
  m_folder = std::move(folder);
}

void CheckedOutputFolder::Close() {
  if (!m_folder) return;
  std::lock_guard lock(g_checkedLock);
  std::erase(g_checked, m_folder);
  m_folder.reset();
}

bool CheckedOutputFolder::IsOpenAt(const std::string& strPath) const {
  return m_folder && m_folder->path == WithoutTrailingSlash(strPath);
}

bool CheckedOutputFolder::StillInPlace(FILE_ERROR* pError) const {
  if (!m_folder) {
    SetError(pError, EBADF, "no output folder is open");
    return false;
  }
  return InPlace(*m_folder, pError);
}

bool TemporaryOutputFile::Create(const std::string& strFinalPath, FILE_ERROR* pError) {
  Discard();
  const std::string folderPath = FolderOf(strFinalPath);
  std::string finalName = NameOf(strFinalPath);
  // The run's folder as it was checked, or this folder as it stands now.
  std::shared_ptr<const OPEN_FOLDER> folder = CheckedFolder(WithoutTrailingSlash(folderPath));
  if (folder) {
    if (!InPlace(*folder, pError)) return false;
  } else {
    const int fd = open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) {
      const int err = errno;
      if (fd >= 0) close(fd);
      SetError(pError, err, std::strerror(err));
      return false;
    }
    folder = std::make_shared<const OPEN_FOLDER>(fd, folderPath, st);
  }
  std::random_device seed;
  std::mt19937 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof(name), ".scissel-%08x.part", static_cast<unsigned>(random()));
    // The names are made first: once the file exists, nothing that can fail for want of memory
    // stands between it and this object, which removes it.
    std::string temporaryName = name;
    std::string temporaryPath = (folderPath == "/" ? "" : folderPath) + "/" + name;
    // O_EXCL with O_NOFOLLOW: only a file made here and now, never one a link points to. Made with
    // no permission the file it follows lacks, it is never more open, not even for a moment.
    const mode_t mode = m_access.bValid ? (m_access.mode & 0666) : 0666;
    const int fd = openat(folder->fd, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 && (!MatchAccessList(fd, m_access) || !LimitGroup(fd, m_access))) {
      const int err = errno;
      close(fd);
      unlinkat(folder->fd, name, 0);
      SetError(pError, err, "the file '" + temporaryPath + "' could not be kept to its readers: " + std::strerror(err));
      return false;
    }
    if (fd >= 0) {
      m_fd = fd;
      m_folder = std::move(folder);
      m_strTemporaryName = std::move(temporaryName);
      m_strTemporary = std::move(temporaryPath);
      m_strFinalName = std::move(finalName);
      return true;
    }
    if (errno != EEXIST) {
      // Named with its folder: a folder nobody may write in, or on a read-only disk, is the
      // folder's fault, not the file's.
      const int err = errno;
      SetError(pError, err, "no file can be made in the folder '" + folderPath + "': " + std::strerror(err));
      return false;
    }
  }
  // Not EEXIST: no file stands at the name the caller asked for.
  SetError(pError, EAGAIN, "no temporary name was free in '" + folderPath + "'");
  return false;
}

bool TemporaryOutputFile::Commit(FILE_ERROR* pError) {
  if (m_fd < 0) {
    SetError(pError, 0, "no file was written");
    return false;
  }
  // A failure the disk reports only when the data reaches it is a failed write, not a clip.
  if (fsync(m_fd) != 0) {
    const int err = errno;
    SetError(pError, err, std::strerror(err));
    Discard();
    return false;
  }
  // A run's folder that was moved away or replaced takes no further clip.
  if (CheckedFolder(m_folder->path) == m_folder && !InPlace(*m_folder, pError)) {
    Discard();
    return false;
  }
  const std::string replaced = "its temporary file '" + m_strTemporaryName +
                               "' was replaced or removed by someone else while it was written";
  struct stat written {};
  if (fstat(m_fd, &written) != 0 || !HoldsFile(*m_folder, m_strTemporaryName, written)) {
    SetError(pError, ESTALE, replaced);
    Discard();
    return false;
  }
  if (const int err = MoveIntoPlace(*m_folder, m_strTemporaryName, m_strFinalName, m_bNoReplace); err != 0) {
    SetError(pError, err, std::strerror(err));
    Discard();
    return false;
  }
  m_strTemporaryName.clear();
  m_strTemporary.clear();
  // The name may have been swapped between the check and the rename: what the rename put at
  // the final name is then someone else's link, which must not stand there as the clip.
  const bool ours = HoldsFile(*m_folder, m_strFinalName, written);
  if (!ours) {
    unlinkat(m_folder->fd, m_strFinalName.c_str(), 0);
    SetError(pError, ESTALE, replaced);
  }
  Discard();
  return ours;
}

void TemporaryOutputFile::Discard() {
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
  // Whatever stands at the temporary name is ours or was put there in place of ours; unlink
  // removes that name only, never what a link there leads to.
  if (m_folder && !m_strTemporaryName.empty()) unlinkat(m_folder->fd, m_strTemporaryName.c_str(), 0);
  m_strTemporaryName.clear();
  m_strTemporary.clear();
  m_folder.reset();
}
