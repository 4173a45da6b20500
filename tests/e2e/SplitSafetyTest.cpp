// What a split must never do, tried through the driver split_run as a user (and an attacker)
// would: write over its input through a link, leave an unfinished clip under a final name after a
// signal or a write failure, report success with fewer clips than planned, print a name that
// fakes a line, or run a size the encoder cannot take.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/SplitRunOutput.h"
#include "tests/media/test_media.h"

namespace fs = std::filesystem;
using scissel::testmedia::FixtureSpec;

namespace {

// Runs split_run with its output on a pipe; onLine sees every line as it comes and may return a
// signal to send the driver at that point (0 for none). With signalAtOnce, SIGINT and SIGTERM are
// blocked from before the driver starts and that signal is sent at once: it waits for the
// driver's handler, as a signal in its first moments would.
template <class OnLine>
RunResult RunDriver(const std::vector<std::string>& args, OnLine onLine, long maxFileBytes = 0, int signalAtOnce = 0) {
  RunResult result;
  int fds[2];
  if (pipe(fds) != 0) return result;
  sigset_t stops, saved;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  if (signalAtOnce) sigprocmask(SIG_BLOCK, &stops, &saved);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    close(fds[0]);
    close(fds[1]);
    // A driver that loops or grows without end on a damaged input is stopped (by SIGXCPU, or a
    // failed allocation) instead of taking the machine with it; no sound run comes near either.
    struct rlimit cpu {
      120, 120
    }, memory{4ul << 30, 4ul << 30};
    setrlimit(RLIMIT_CPU, &cpu);
    setrlimit(RLIMIT_AS, &memory);
    if (maxFileBytes > 0) {
      // A write past the limit fails with EFBIG instead of ending the process: a full disk.
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit {
        static_cast<rlim_t>(maxFileBytes), static_cast<rlim_t>(maxFileBytes)
      };
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> argv{const_cast<char*>(SPLIT_RUN_PATH)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(SPLIT_RUN_PATH, argv.data());
    _exit(127);
  }
  if (signalAtOnce) {
    sigprocmask(SIG_SETMASK, &saved, nullptr);
    kill(pid, signalAtOnce);
  }
  close(fds[1]);
  FILE* in = fdopen(fds[0], "r");
  char line[8192];
  bool signalled = signalAtOnce != 0;
  while (in && fgets(line, sizeof line, in)) {
    std::string text(line);
    result.output += text;
    if (text.rfind("wrote ", 0) == 0) {
      text = text.substr(6);
      while (!text.empty() && text.back() == '\n') text.pop_back();
      result.written.push_back(text);
    }
    if (!signalled) {
      if (int sig = onLine(result)) {
        kill(pid, sig);
        signalled = true;
      }
    }
  }
  if (in) fclose(in);
  int status = 0;
  waitpid(pid, &status, 0);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

RunResult RunDriver(const std::vector<std::string>& args, long maxFileBytes = 0) {
  return RunDriver(
      args, [](const RunResult&) { return 0; }, maxFileBytes);
}

std::string Folder(const std::string& name) { return FreshFolder("split-safety", name); }

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

FixtureSpec Spec(const char* container, double seconds) {
  FixtureSpec spec;
  spec.container = container;
  spec.seconds = seconds;
  return spec;
}

// Every regular file of the folder but the input.
std::vector<std::string> FilesBesides(const std::string& folder, const std::string& input) {
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().string() != input && !fs::is_symlink(e.path()) && e.is_regular_file())
      files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// A finished clip decodes from its first painted frame to its last without a gap.
void ExpectComplete(const std::string& path) {
  SCOPED_TRACE(path);
  const auto indices = scissel::testmedia::DecodeFrameIndices(path);
  ASSERT_GT(indices.size(), 10u);
  for (size_t k = 1; k < indices.size(); ++k) ASSERT_EQ(indices[k], indices[k - 1] + 1);
  const auto probe = scissel::testmedia::Probe(path);
  EXPECT_GT(probe.durationSeconds, 0.4);
}

// Only the files the driver reported are in the folder: nothing unfinished under a final name,
// no temporary file left behind.
void ExpectOnlyReported(const std::string& folder, const std::string& input, const RunResult& run) {
  std::vector<std::string> reported = run.written;
  std::sort(reported.begin(), reported.end());
  EXPECT_EQ(FilesBesides(folder, input), reported) << run.output;
  for (const auto& e : fs::directory_iterator(folder))
    EXPECT_EQ(e.path().filename().string().find(".part"), std::string::npos) << e.path();
  for (const auto& file : run.written) ExpectComplete(file);
}

// A run that ended early: it says why, fails, and leaves only complete clips it reported.
void ExpectCleanFailure(const RunResult& run, const char* reason, size_t planned, const std::string& folder,
                        const std::string& input) {
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_NE(run.output.find(reason), std::string::npos) << run.output;
  EXPECT_LT(run.written.size(), planned);
  ExpectOnlyReported(folder, input, run);
}

TEST(SplitSafety, NeverWritesItsInputThroughALink) {
  SCISSEL_FIXTURE_OR_SKIP(fixture, Spec("mp4", 4));
  struct Case {
    const char* name;
    std::vector<std::string> mode;
    const char* linkName;  // in the output folder, leading to the input
    bool hard;
  } cases[] = {
      {"symlink", {"--mode", "count", "--clips", "2"}, "movie_1.mp4", false},
      {"hardlink", {"--mode", "count", "--clips", "2"}, "movie_2.mp4", true},
      {"selection", {"--mode", "selection", "--start", "0", "--stop", "3"}, "movie_clip.mp4", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = Folder(c.name);
    const std::string input = folder + "movie.mp4";
    fs::copy_file(fixture, input);
    const std::string before = Bytes(input);
    const std::string link = folder + c.linkName;
    if (c.hard)
      fs::create_hard_link(input, link);
    else
      fs::create_symlink("movie.mp4", link);
    std::vector<std::string> args{"--input", input, "--output", folder};
    args.insert(args.end(), c.mode.begin(), c.mode.end());
    RunResult run = RunDriver(args);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("it is the input file"), std::string::npos) << run.output;
    EXPECT_EQ(Bytes(input), before);
    EXPECT_EQ(Bytes(link), before);
    for (const auto& file : run.written) EXPECT_NE(file, link);
    if (!c.hard) ExpectOnlyReported(folder, input, run);
  }
}

TEST(SplitSafety, AnInterruptKeepsTheFinishedClipsAndRemovesTheUnfinishedOne) {
  // Large enough that the run lasts a few seconds even on a fast machine.
  FixtureSpec spec = Spec("avi", 60);
  spec.width = 480;
  spec.height = 360;
  SCISSEL_FIXTURE_OR_SKIP(input, spec);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    const std::string folder = Folder("interrupt");
    // The signal comes as soon as the first clip is reported, while seven more are still to come.
    RunResult run = RunDriver({"--input", input, "--output", folder, "--mode", "count", "--clips", "8"},
                              [&](const RunResult& r) { return r.written.empty() ? 0 : sig; });
    ExpectCleanFailure(run, "stopped by signal", 8, folder, input);
  }
}

// Windows Media input is cut clip by clip on the timeline path; a signal there too keeps the
// finished clips and leaves no unfinished file behind, under its final name or a temporary one.
TEST(SplitSafety, AnInterruptOnTheTimelinePathKeepsOnlyFinishedClips) {
  SCISSEL_FIXTURE_OR_SKIP(fixture, Spec("asf", 24));
  const std::string folder = Folder("interrupt-wmv");
  const std::string input = folder + "movie.wmv";
  fs::copy_file(fixture, input);
  RunResult run = RunDriver({"--input", input, "--output", folder, "--mode", "count", "--clips", "6"},
                            [](const RunResult& r) { return r.written.empty() ? 0 : SIGINT; });
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_NE(run.output.find("stopped by signal"), std::string::npos) << run.output;
  EXPECT_LT(run.written.size(), 6u);
  std::vector<std::string> reported = run.written;
  std::sort(reported.begin(), reported.end());
  EXPECT_EQ(FilesBesides(folder, input), reported) << run.output;
  for (const auto& file : run.written) EXPECT_GT(scissel::testmedia::Probe(file).durationSeconds, 1.0) << file;
}

// On both paths, the graph's and the Windows Media timeline's, the message names the writer's own
// reason.
TEST(SplitSafety, AWriteFailureLeavesNoBrokenClipAndSaysWhy) {
  struct Case {
    const char* container;
    const char* reason;
  } cases[] = {{"avi", "File too large"}, {"asf", "The file size exceeds the limit allowed and cannot be saved."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.container);
    FixtureSpec spec = Spec(c.container, 12);
    spec.width = 320;
    spec.height = 240;
    SCISSEL_FIXTURE_OR_SKIP(input, spec);
    const std::string folder = Folder(std::string("full-") + c.container);
    // Less room than one clip takes, as on a nearly full disk.
    const long limit = static_cast<long>(fs::file_size(input) / 10);
    RunResult run = RunDriver({"--input", input, "--output", folder, "--mode", "count", "--clips", "4"}, limit);
    ExpectCleanFailure(run, c.reason, 4, folder, input);
  }
}

TEST(SplitSafety, FewerClipsThanPlannedIsAFailureThatNamesWhatWasWritten) {
  FixtureSpec spec = Spec("matroska", 8);
  SCISSEL_FIXTURE_OR_SKIP(fixture, spec);
  const std::string folder = Folder("cut");
  const std::string input = folder + "cut.mkv";
  fs::copy_file(fixture, input);
  fs::resize_file(input, fs::file_size(input) / 2);  // the header still tells the whole length
  RunResult run = RunDriver({"--input", input, "--output", folder, "--mode", "count", "--clips", "4"});
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_NE(run.output.find("of the 4 planned clips were written"), std::string::npos) << run.output;
  EXPECT_LT(run.written.size(), 4u);
  if (!run.written.empty()) {
    EXPECT_NE(run.output.find("were written (" + run.written[0]), std::string::npos);
  }
}

// A signal in the driver's first moments, before it has looked at anything, ends it with the
// same clean failure as later: exit code 1, the message, and nothing written.
TEST(SplitSafety, ASignalAtTheVeryStartEndsTheRunCleanly) {
  SCISSEL_FIXTURE_OR_SKIP(input, Spec("avi", 4));
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    const std::string folder = Folder("signal-at-start");
    RunResult run = RunDriver(
        {"--input", input, "--output", folder, "--mode", "count", "--clips", "2"}, [](const RunResult&) { return 0; },
        0, sig);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("stopped by signal " + std::to_string(sig)), std::string::npos) << run.output;
    EXPECT_TRUE(fs::is_empty(folder));
  }
}

// The index copy of an unindexed Windows Media input takes seconds; a signal then ends it at
// once, and the unfinished copy goes with it.
TEST(SplitSafety, ASignalDuringTheIndexCopyEndsItAndLeavesNoCopy) {
  FixtureSpec spec = Spec("asf", 30);
  spec.unindexed = true;
  SCISSEL_FIXTURE_OR_SKIP(fixture, spec);
  const std::string folder = Folder("signal-while-indexing");
  const std::string input = folder + "movie.wmv";
  fs::copy_file(fixture, input);
  RunResult run =
      RunDriver({"--input", input, "--output", folder, "--mode", "count", "--clips", "3"},
                [](const RunResult& r) { return r.output.find("indexing ") == std::string::npos ? 0 : SIGTERM; });
  ASSERT_NE(run.output.find("indexing "), std::string::npos) << "no index copy was made: " << run.output;
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_NE(run.output.find("stopped by signal 15"), std::string::npos) << run.output;
  EXPECT_TRUE(run.written.empty()) << run.output;
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().string() != input) left.push_back(e.path().string());
  EXPECT_TRUE(left.empty()) << left.front();
}

// Clips too short to hold two pictures each are refused before anything is written, on the
// Windows Media path as on the graph path.
TEST(SplitSafety, ClipsTooShortForPicturesAreRefusedOnEveryPath) {
  for (const char* container : {"asf", "avi"}) {
    SCOPED_TRACE(container);
    FixtureSpec spec = Spec(container, 2);
    SCISSEL_FIXTURE_OR_SKIP(fixture, spec);
    const std::string folder = Folder(std::string("short-clips-") + container);
    const std::string input = folder + (std::string(container) == "asf" ? "movie.wmv" : "movie.avi");
    fs::copy_file(fixture, input);
    RunResult run = RunDriver({"--input", input, "--output", folder, "--mode", "count", "--clips", "100"});
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find("too short to hold a picture"), std::string::npos) << run.output;
    EXPECT_TRUE(FilesBesides(folder, input).empty());
  }
}

TEST(SplitSafety, NamesAreEscapedSoTheyCannotFakeALine) {
  SCISSEL_FIXTURE_OR_SKIP(fixture, Spec("avi", 4));
  const std::string folder = Folder("names");
  // A backslash separates folders in the names the dialog plans, so only control characters
  // reach a file name.
  const std::string input = folder + "a\nwrote fake\t.avi";
  fs::copy_file(fixture, input);
  RunResult run = RunDriver({"--input", input, "--output", folder, "--mode", "count", "--clips", "2"});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  ASSERT_EQ(run.written.size(), 2u) << run.output;
  EXPECT_EQ(run.written[0], folder + "a\\x0awrote fake\\x09_1.avi");
  EXPECT_TRUE(fs::exists(folder + "a\nwrote fake\t_1.avi"));
  EXPECT_TRUE(fs::exists(folder + "a\nwrote fake\t_2.avi"));
}

// Refusals that name their reason, before the run or when the output cannot be made.
TEST(SplitSafety, OutputsThatCannotBeMadeAreRefusedWithTheirReason) {
  SCISSEL_FIXTURE_OR_SKIP(avi, Spec("avi", 4));
  FixtureSpec h263 = Spec("3gp", 4);
  h263.video = AV_CODEC_ID_H263;
  h263.width = 176;
  h263.height = 144;
  std::string small;
  try {
    small = scissel::testmedia::MakeFixture(h263);
  } catch (const scissel::testmedia::MissingEncoder&) {
  }
  {
    // A folder where the first clip goes; run a few times, as this once froze the driver.
    const std::string folder = Folder("folder-in-the-way");
    fs::create_directory(folder + fs::path(avi).stem().string() + "_1.avi");
    for (int i = 0; i < 5; ++i) {
      RunResult run = RunDriver({"--input", avi, "--output", folder, "--mode", "count", "--clips", "2"});
      EXPECT_EQ(run.exitCode, 1) << run.output;
      EXPECT_NE(run.output.find("is in the way"), std::string::npos) << run.output;
      EXPECT_TRUE(run.written.empty());
    }
  }
  {
    const std::string folder = Folder("long-name");
    const std::string input = folder + std::string(250, 'n') + ".avi";
    fs::copy_file(avi, input);
    RunResult run = RunDriver({"--input", input, "--output", folder, "--mode", "count", "--clips", "2"});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("longer than the file system allows"), std::string::npos) << run.output;
  }
  if (!small.empty()) {
    const std::string folder = Folder("h263-size");
    RunResult run = RunDriver({"--input", small, "--output", folder, "--mode", "count", "--clips", "2", "--resize",
                               "keep", "--width", "96", "--height", "144"});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("h263 encoder cannot make pictures of 96x144"), std::string::npos) << run.output;
    EXPECT_TRUE(fs::is_empty(folder));
  }
}

// A name whose bytes are not UTF-8 (made on a system with another encoding) is split on both
// paths, and the clips keep those bytes in their names.
TEST(SplitSafety, NamesThatAreNotUtf8KeepTheirBytes) {
  for (const char* container : {"avi", "asf"}) {
    SCOPED_TRACE(container);
    SCISSEL_FIXTURE_OR_SKIP(fixture, Spec(container, 4));
    const std::string folder = Folder(std::string("bytes-") + container);
    const std::string ext = fs::path(fixture).extension().string();
    const std::string input = folder + "clip\xff\xfe" + ext;
    fs::copy_file(fixture, input);
    RunResult run = RunDriver({"--input", input, "--output", folder, "--mode", "count", "--clips", "2"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::vector<std::string> expected{folder + "clip\xff\xfe_1" + ext, folder + "clip\xff\xfe_2" + ext};
    EXPECT_EQ(run.written, expected) << run.output;
    EXPECT_EQ(FilesBesides(folder, input), expected);
  }
}

// A Windows Media header that claims endless data packets and a length no file can have: the
// driver ends with an answer, neither looping nor growing without end, and what it wrote is all it
// reported. (Duration mode: the clip count such a length allows is a matter of the plan.)
TEST(SplitSafety, AWindowsMediaHeaderClaimingAnEndlessLengthEnds) {
  SCISSEL_FIXTURE_OR_SKIP(fixture, Spec("asf", 3));
  const std::string folder = Folder("endless-length");
  const std::string input = folder + "endless.wmv";
  fs::copy_file(fixture, input);
  {
    std::fstream file(input, std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), {});
    const std::string fileProperties("\xA1\xDC\xAB\x8C\x47\xA9\xCF\x11\x8E\xE4\x00\xC0\x0C\x20\x53\x65", 16);
    const size_t at = bytes.find(fileProperties);
    ASSERT_NE(at, std::string::npos);
    file.seekp(static_cast<std::streamoff>(at + 56));  // the data packet count, then the play duration
    file.write("\xFF\xFF\xFF\x7F\0\0\0\0\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 16);
  }
  const std::string out = Folder("endless-length-out");
  RunResult run = RunDriver({"--input", input, "--output", out, "--mode", "duration", "--seconds", "1"});
  EXPECT_TRUE(run.exitCode >= 0 && run.exitCode <= 2) << run.exitCode << "\n" << run.output;
  std::vector<std::string> reported = run.written;
  std::sort(reported.begin(), reported.end());
  EXPECT_EQ(FilesBesides(out, input), reported) << run.output;
}

}  // namespace
