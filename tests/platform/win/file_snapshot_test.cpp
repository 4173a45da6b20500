// A run's input held to the file loaded: every open of its name for reading compares the file
// opened with the snapshot taken at the load.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

// A name that leads to no regular file is refused at once by every way a name is opened for
// reading: a pipe that nobody writes (put at a held input's name too), a device, a folder, a
// link where none may stand. A pipe opened as a file would wait for a writer for good: each open
// runs in a child that an alarm ends, so a wait fails the test instead of holding it.
TEST(OpenRegularFile, WhatIsNoRegularFileIsRefusedWithoutWaiting) {
  TempDir dir("open-regular");
  const std::string input = dir / "movie.mp4", fifo = dir / "pipe.mp4", link = dir / "link.mp4";
  std::ofstream(input) << "the loaded bytes";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink(input, link);
  CheckedInputFile held;
  held.Hold(input, SnapshotOfFile(input.c_str()));
  FILE_SNAPSHOT written = SnapshotOfFile(input.c_str());
  written.bNoLink = true;
  // The held input's name is taken by a pipe.
  const std::string heldName = dir / "held.mp4";
  std::ofstream(heldName) << "held";
  CheckedInputFile heldPipe;
  heldPipe.Hold(heldName, SnapshotOfFile(heldName.c_str()));
  ASSERT_EQ(mkfifo((dir / "held.fifo").c_str(), 0600), 0);
  fs::rename(dir / "held.fifo", heldName);

  struct Case {
    const char* name;
    std::function<int()> open;
    int nErrno;
  } cases[] = {
      {"a pipe", [&] { return OpenRegularFile(fifo.c_str()); }, EINVAL},
      {"a pipe read as a source", [&] { return OpenForReading(fifo.c_str()); }, EINVAL},
      {"a pipe checked", [&] { return OpenSnapshotFile(fifo.c_str(), FILE_SNAPSHOT{}); }, EINVAL},
      {"a pipe for a file written", [&] { return OpenSnapshotFile(fifo.c_str(), written); }, ESTALE},
      {"a pipe at a held input's name", [&] { return OpenForReading(heldName.c_str()); }, ESTALE},
      {"a device", [&] { return OpenForReading("/dev/null"); }, EINVAL},
      {"a folder", [&] { return OpenForReading(dir.path().c_str()); }, EINVAL},
      {"a link where none may stand", [&] { return OpenRegularFile(link.c_str(), true); }, ELOOP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const pid_t child = fork();
    if (child == 0) {
      alarm(30);
      errno = 0;
      const int fd = c.open();
      _exit(fd == -1 && errno == c.nErrno ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_FALSE(WIFSIGNALED(status)) << "the open waited on what stands at the name";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "refused with another reason";
  }
  // A regular file, and a link to one where links may stand, open as before.
  EXPECT_EQ(ReadAll(OpenRegularFile(link.c_str())), "the loaded bytes");
  EXPECT_EQ(ReadAll(OpenSnapshotFile(input.c_str(), FILE_SNAPSHOT{})), "the loaded bytes");
  // The descriptor given out blocks as a file's does: nothing of the open's own mode is left.
  const int fd = OpenForReading(input.c_str());
  ASSERT_GE(fd, 0);
  EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  close(fd);
}

}  // namespace
