/*
 * Maps stat results onto attribute bits and type checks, turning wide paths into UTF-8 first. It
 * also makes a path absolute by joining the working folder with the path's components.
 */
#include "platform/win/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win/hresult.h"
#include "platform/win/lasterror.h"
#include "platform/win/text.h"

namespace {

// A null or empty path counts as failure without calling stat.
bool StatPath(LPCSTR path, struct stat* st) { return path && *path && ::stat(path, st) == 0; }

std::string Narrow(LPCWSTR path) { return path ? WideToUtf8String(path) : std::string(); }

}  // namespace

DWORD GetFileAttributesA(LPCSTR path) {
  struct stat st;
  if (!StatPath(path, &st)) {
    // ENOTDIR maps to path-not-found and EACCES to access-denied; any other failure reports
    // file-not-found.
    SetLastError(errno == ENOTDIR  ? ERROR_PATH_NOT_FOUND
                 : errno == EACCES ? ERROR_ACCESS_DENIED
                                   : ERROR_FILE_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD attributes = 0;
  if (S_ISDIR(st.st_mode))
    attributes = FILE_ATTRIBUTE_DIRECTORY;
  else if (!S_ISREG(st.st_mode))
    attributes = FILE_ATTRIBUTE_DEVICE;
  // The read-only bit reflects whether this process may write, so a folder it cannot write to also
  // gets READONLY.
  if (::access(path, W_OK) != 0) attributes |= FILE_ATTRIBUTE_READONLY;
  const char* slash = std::strrchr(path, '/');
  const char* name = slash ? slash + 1 : path;
  // "dir/.cache" gets HIDDEN, while "." and ".." do not.
  if (name[0] == '.' && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
    attributes |= FILE_ATTRIBUTE_HIDDEN;
  // A writable regular file whose name has no leading dot collects no bits, so it reports
  // FILE_ATTRIBUTE_NORMAL.
  return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

// The narrowed temporary lives until the call returns, so its c_str stays valid throughout.
DWORD GetFileAttributesW(LPCWSTR path) { return GetFileAttributesA(path ? Narrow(path).c_str() : nullptr); }

bool IsRegularFile(LPCSTR path) {
  struct stat st;
  return StatPath(path, &st) && S_ISREG(st.st_mode);
}
bool IsRegularFile(LPCWSTR path) { return path && IsRegularFile(Narrow(path).c_str()); }

bool IsDirectory(LPCSTR path) {
  struct stat st;
  return StatPath(path, &st) && S_ISDIR(st.st_mode);
}
bool IsDirectory(LPCWSTR path) { return path && IsDirectory(Narrow(path).c_str()); }

std::string AbsolutePath(const char* pszPath) {
  const std::string path = pszPath ? pszPath : "";
  if (path.empty() || path[0] == '/') return path;
  std::string result;
  if (char* cwd = getcwd(nullptr, 0)) {
    result = cwd;
    free(cwd);
  }
  // A folder that cannot be named (removed under the program) leaves the path as it was.
  if (result.empty() || result[0] != '/') return path;
  // With working folder "/home/u", "a//./b/" splits into "a", "", ".", "b", "", giving
  // "/home/u/a/b" and then "/home/u/a/b/" below. With working folder "/", "a" gives "/a" without a
  // doubled slash.
  size_t at = 0;
  while (at <= path.size()) {
    size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(at, end - at);
    if (!part.empty() && part != ".") result += (result.back() == '/' ? "" : "/") + part;
    at = end + 1;
  }
  // A trailing slash says "a folder": kept.
  if (path.back() == '/' && result.back() != '/') result += '/';
  return result;
}
