/*
 * Checks that an output path can be written, creates an empty temporary file in the same folder,
 * and later renames it onto the final path. Files are told apart by device and inode, so two paths
 * naming one file compare equal. Each check returns an empty string on success and a readable
 * reason otherwise.
 */
#include "engine/encoding/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdio>
#include <random>

namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  // For example, "a/b.mp4" gives "a", "/b.mp4" gives "/", and "b.mp4" gives ".".
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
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
  // An invalid identity never matches, even when compared with itself.
  if (!id.bValid) return false;
  const FILE_IDENTITY other = IdentifyFile(pszPath);
  return other.bValid && other.dev == id.dev && other.ino == id.ino;
}

std::string CheckOutputName(const char* pszPath) {
  const std::string path = pszPath ? pszPath : "";
  const std::string folder = FolderOf(path), name = NameOf(path);
  struct stat st {};
  if (name.empty()) return "the output name is empty";
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return "the output folder '" + folder + "' does not exist";
  const long maxName = pathconf(folder.c_str(), _PC_NAME_MAX);
  // pathconf returns -1 when it has no limit or fails, so NAME_MAX is used in its place.
  if (name.size() > static_cast<size_t>(maxName > 0 ? maxName : NAME_MAX))
    return "the output name '" + name + "' is longer than the file system allows";
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return "a folder named '" + path + "' is in the way";
  return "";
}

std::string CreateTemporaryBeside(const char* pszFinalPath, std::string* pError) {
  const std::string folder = FolderOf(pszFinalPath ? pszFinalPath : "");
  std::random_device seed;
  std::mt19937 random(seed());
  // Names clash only on EEXIST, so only a clash leads to a new random name; any other error ends
  // the attempts at once.
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof(suffix), "%08x", static_cast<unsigned>(random()));
    const std::string candidate = folder + "/.scissel-" + suffix + ".part";
    // O_EXCL with O_NOFOLLOW: only a file made here and now, never one a link points to.
    const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      close(fd);
      return candidate;
    }
    if (errno != EEXIST) {
      if (pError) *pError = std::strerror(errno);
      return "";
    }
  }
  if (pError) *pError = "no free temporary name";
  return "";
}

std::string CommitTemporary(const std::string& strTemporary, const char* pszFinalPath) {
  if (rename(strTemporary.c_str(), pszFinalPath) == 0) return "";
  // The reason is read before unlink, which may change errno.
  const std::string reason = std::strerror(errno);
  unlink(strTemporary.c_str());
  return reason;
}
