// Access lists for tests, set with the system's own tool (setfacl, of the package acl).
#pragma once

#include <sys/xattr.h>

#include <cerrno>
#include <cstdlib>
#include <string>

// Runs `setfacl ARGS 'PATH'`: "" when it did, else why not. A file system that keeps no access
// lists says so in the text and sets *pbUnsupported; the test then has nothing to show there.
inline std::string SetFacl(const std::string& args, const std::string& path, bool* pbUnsupported) {
  *pbUnsupported = false;
  if (std::system(("setfacl " + args + " '" + path + "' 2>/dev/null").c_str()) == 0) return "";
  if (getxattr(path.c_str(), "system.posix_acl_access", nullptr, 0) < 0 && (errno == ENOTSUP || errno == EOPNOTSUPP)) {
    *pbUnsupported = true;
    return "the file system of '" + path + "' keeps no access lists";
  }
  return "setfacl " + args + " failed on '" + path + "' (is the package acl installed?)";
}

// The file's access list as the system keeps it; "" when it has none beyond its mode.
inline std::string AccessListBytes(const std::string& path) {
  char bytes[4096];
  const ssize_t size = getxattr(path.c_str(), "system.posix_acl_access", bytes, sizeof bytes);
  return size > 0 ? std::string(bytes, static_cast<size_t>(size)) : std::string();
}

#define SET_FACL_OR_SKIP(args, path)                             \
  do {                                                           \
    bool unsupported_ = false;                                   \
    const std::string why_ = SetFacl(args, path, &unsupported_); \
    if (unsupported_) GTEST_SKIP() << why_;                      \
    ASSERT_EQ(why_, "");                                         \
  } while (0)
