#include "platform/win/access_list.h"

#include <sys/xattr.h>

#include <cerrno>

namespace {

constexpr char kAccessList[] = "system.posix_acl_access";

// No list at all, as opposed to a list that could not be read.
bool NoList(int err) { return err == ENODATA || err == ENOTSUP || err == EOPNOTSUPP; }

}  // namespace

bool ReadAccessList(int fd, std::string* pList) {
  pList->clear();
  // The list may grow between the two calls: its size is asked again then.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const ssize_t size = fgetxattr(fd, kAccessList, nullptr, 0);
    if (size < 0) return NoList(errno);
    pList->resize(static_cast<size_t>(size));
    const ssize_t read = fgetxattr(fd, kAccessList, pList->data(), pList->size());
    if (read >= 0) {
      pList->resize(static_cast<size_t>(read));
      return true;
    }
    if (NoList(errno)) {
      pList->clear();
      return true;
    }
    if (errno != ERANGE) return false;
  }
  errno = ERANGE;
  return false;
}

bool HasAccessList(int fd) { return fgetxattr(fd, kAccessList, nullptr, 0) > 0; }

int WriteAccessList(int fd, const std::string& list) {
  if (list.empty()) return fremovexattr(fd, kAccessList) == 0 || NoList(errno) ? 0 : errno;
  return fsetxattr(fd, kAccessList, list.data(), list.size(), 0) == 0 ? 0 : errno;
}
