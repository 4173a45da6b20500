// A run's input held to the file loaded: every open of its name for reading compares the file
// opened with the snapshot taken at the load.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/win/file_snapshot.h"
#include "tests/platform/win/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// What one descriptor reads from its start.
std::string ReadAll(int fd) {
  std::string bytes;
  char buffer[256];
  for (ssize_t n; (n = pread(fd, buffer, sizeof buffer, static_cast<off_t>(bytes.size()))) > 0;)
    bytes.append(buffer, static_cast<size_t>(n));
  close(fd);
  return bytes;
}

// While the input is held, a file put at its name after the load (a link or another file renamed
// over it, or its own bytes written over) is never opened by either way a reader opens a name;
// the held file itself is, and so is any other name. Once let go, the name opens as it stands.
TEST(CheckedInputFile, ANameHeldOpensOnlyTheFileLoaded) {
  struct Case {
    const char* name;
    std::function<void(const std::string& input, const std::string& other)> replace;
  } cases[] = {
      {"a link renamed over it",
       [](const std::string& input, const std::string& other) {
         fs::create_symlink(other, input + ".link");
         fs::rename(input + ".link", input);
       }},
      {"another file renamed over it",
       [](const std::string& input, const std::string& other) {
         fs::copy_file(other, input + ".new");
         fs::rename(input + ".new", input);
       }},
      {"written over", [](const std::string& input, const std::string&) { std::ofstream(input) << "other bytes!"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir("checked-input");
    const std::string input = dir / "movie.mp4", other = dir / "others.mp4", unrelated = dir / "unrelated.mp4";
    std::ofstream(input) << "the loaded bytes";
    std::ofstream(other) << "another user's film";
    std::ofstream(unrelated) << "not the input";
    CheckedInputFile held;
    held.Hold(input, SnapshotOfFile(input.c_str()));
    ASSERT_TRUE(held.IsHeld());
    EXPECT_EQ(ReadAll(OpenForReading(input.c_str())), "the loaded bytes");

    c.replace(input, other);
    errno = 0;
    EXPECT_EQ(OpenForReading(input.c_str()), -1);
    EXPECT_EQ(errno, ESTALE);
    errno = 0;
    EXPECT_EQ(OpenSnapshotFile(input.c_str(), FILE_SNAPSHOT{}), -1);
    EXPECT_EQ(errno, ESTALE);
    EXPECT_EQ(ReadAll(OpenForReading(unrelated.c_str())), "not the input");

    held.Release();
    const int fd = OpenForReading(input.c_str());
    ASSERT_GE(fd, 0);
    EXPECT_NE(ReadAll(fd), "the loaded bytes");
  }
}

}  // namespace
