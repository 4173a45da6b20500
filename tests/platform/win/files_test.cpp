/*
 * Checks the file-attribute layer against a real temporary folder on the host. A one-byte regular
 * file, the folder, a FIFO and /dev/null must map to the expected attribute bits, and
 * IsRegularFile and IsDirectory must agree with them. Missing paths must set distinct last-error
 * codes. A second test writes a file under its UTF-8 name and finds it through the wide API.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>

#include "platform/win/files.h"
#include "platform/win/hresult.h"
#include "platform/win/lasterror.h"
#include "temp_dir.h"

TEST(Files, AttributesOfFilesDirectoriesAndSpecialFiles) {
  TempDir dir;
  std::string file = dir / "movie.avi";
  std::ofstream(file) << "x";
  std::string fifo = dir / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  // The regular file must report exactly FILE_ATTRIBUTE_NORMAL, so any extra bit fails this check;
  // the other checks test single bits only.
  EXPECT_EQ(GetFileAttributesA(file.c_str()), FILE_ATTRIBUTE_NORMAL);
  EXPECT_TRUE(GetFileAttributesA(dir.path().c_str()) & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_TRUE(GetFileAttributesA(fifo.c_str()) & FILE_ATTRIBUTE_DEVICE);
  EXPECT_TRUE(GetFileAttributesA("/dev/null") & FILE_ATTRIBUTE_DEVICE);
  EXPECT_FALSE(GetFileAttributesA("/dev/null") & FILE_ATTRIBUTE_DIRECTORY);

  EXPECT_TRUE(IsRegularFile(file.c_str()));
  EXPECT_FALSE(IsRegularFile(fifo.c_str()));
  EXPECT_FALSE(IsRegularFile("/dev/null"));
  EXPECT_FALSE(IsRegularFile(dir.path().c_str()));
  EXPECT_TRUE(IsDirectory(dir.path().c_str()));
  EXPECT_FALSE(IsDirectory(file.c_str()));

  EXPECT_EQ(GetFileAttributesA((dir / "missing").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // A regular file used as a folder in the path gives ERROR_PATH_NOT_FOUND, which tells a broken
  // parent apart from a missing final name.
  EXPECT_EQ(GetFileAttributesA((file + "/below").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(GetFileAttributesA(""), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesA(nullptr), INVALID_FILE_ATTRIBUTES);
  // The cast selects the narrow overload, since a bare nullptr would match the narrow and wide
  // forms equally.
  EXPECT_FALSE(IsRegularFile(static_cast<LPCSTR>(nullptr)));
}

TEST(Files, WideNamesAreUtf8OnDisk) {
  TempDir dir;
  std::string file = dir / "caf\xc3\xa9.mpg";
  std::ofstream(file) << "x";
  std::wstring wide = dir.path().wstring() + L"/caf\u00e9.mpg";
  EXPECT_TRUE(IsRegularFile(wide.c_str()));
  EXPECT_NE(GetFileAttributesW(wide.c_str()), INVALID_FILE_ATTRIBUTES);
}
