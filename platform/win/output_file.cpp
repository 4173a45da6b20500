#include "platform/win/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <random>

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

// Whether path itself (a link not followed) is the regular file `file`.
bool HoldsFile(const std::string& path, const struct stat& file) {
  struct stat named {};
  return lstat(path.c_str(), &named) == 0 && S_ISREG(named.st_mode) && named.st_dev == file.st_dev &&
         named.st_ino == file.st_ino;
}

void SetError(FILE_ERROR* pError, int nErrno, std::string text) {
  if (!pError) return;
  pError->nErrno = nErrno;
  pError->strText = std::move(text);
}

// Renames from to to: 0, or errno. With noReplace a file already at to stays and gives EEXIST; the
// name is taken in the same step that finds it free, so nothing can slip in between.
int MoveIntoPlace(const std::string& from, const std::string& to, bool noReplace) {
  if (!noReplace) return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without that rename: a hard link takes a free name just as atomically.
  if (link(from.c_str(), to.c_str()) != 0) return errno;
  unlink(from.c_str());
  return 0;
}

}  // namespace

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

HRESULT HResultFromErrno(int nErrno) {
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
    case ENOMEM:
      return E_OUTOFMEMORY;
    default:
      return E_FAIL;
  }
}

bool TemporaryOutputFile::Create(const std::string& strFinalPath, FILE_ERROR* pError) {
  Discard();
  const std::string folder = FolderOf(strFinalPath);
  std::random_device seed;
  std::mt19937 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof(suffix), "%08x", static_cast<unsigned>(random()));
    const std::string candidate = folder + "/.scissel-" + suffix + ".part";
    // O_EXCL with O_NOFOLLOW: only a file made here and now, never one a link points to.
    const int fd = open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      m_fd = fd;
      m_strTemporary = candidate;
      m_strFinal = strFinalPath;
      return true;
    }
    if (errno != EEXIST) {
      const int err = errno;
      SetError(pError, err, std::strerror(err));
      return false;
    }
  }
  SetError(pError, EEXIST, "no free temporary name");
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
  const std::string replaced = "its temporary file '" + NameOf(m_strTemporary) +
                               "' was replaced or removed by someone else while it was written";
  struct stat written {};
  if (fstat(m_fd, &written) != 0 || !HoldsFile(m_strTemporary, written)) {
    SetError(pError, ESTALE, replaced);
    Discard();
    return false;
  }
  if (const int err = MoveIntoPlace(m_strTemporary, m_strFinal, m_bNoReplace); err != 0) {
    SetError(pError, err, std::strerror(err));
    Discard();
    return false;
  }
  m_strTemporary.clear();
  // The name may have been swapped between the check and the rename: what the rename put at
  // the final name is then someone else's link, which must not stand there as the clip.
  const bool ours = HoldsFile(m_strFinal, written);
  if (!ours) {
    unlink(m_strFinal.c_str());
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
  if (!m_strTemporary.empty()) unlink(m_strTemporary.c_str());
  m_strTemporary.clear();
}
