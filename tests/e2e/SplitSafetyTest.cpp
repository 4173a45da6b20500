// What a split must never do, tried through the driver split_run as a user (and an attacker)
// would: write over its input through a link, leave an unfinished clip under a final name after a
// signal or a write failure, report success with fewer clips than planned, print a name that
// fakes a line, or run a size the encoder cannot take.
#include <gtest/gtest.h>

#include <signal.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/SplitRunOutput.h"
#include "tests/media/test_media.h"

namespace fs = std::filesystem;
using scissel::testmedia::FixtureSpec;

namespace {

// Far longer than any of these runs takes, on a busy machine too.
constexpr unsigned kHangSeconds = 240;

// Runs split_run with its output on a pipe; onLine sees every line as it comes and may return a
// signal to send the driver at that point (0 for none). With signalAtOnce, SIGINT and SIGTERM are
// blocked from before the driver starts and that signal is sent at once: it waits for the
// driver's handler, as a signal in its first moments would.
// With hangSeconds, a driver still running after that long (held by an open that waits) is ended
// by SIGALRM: the test then fails instead of hanging.
template <class OnLine>
RunResult RunDriver(const std::vector<std::string>& args, OnLine onLine, long maxFileBytes = 0, int signalAtOnce = 0,
                    unsigned hangSeconds = 0) {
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
    if (hangSeconds > 0) alarm(hangSeconds);  // kept across the exec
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
  // The input's own times may hold its first picture two frames (this AVI's second picture comes
  // a frame late): the first clip shows it that long.
  const size_t from = indices[0] == indices[1] ? 2 : 1;
  for (size_t k = from; k < indices.size(); ++k) ASSERT_EQ(indices[k], indices[k - 1] + 1);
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
    // The reason is what the run says first, before any code's general text.
    EXPECT_NE(run.output.find("split_run: Could not open '" + link + "': it is the input file"), std::string::npos)
        << run.output;
    EXPECT_EQ(Bytes(input), before);
    EXPECT_EQ(Bytes(link), before);
    for (const auto& file : run.written) EXPECT_NE(file, link);
    if (!c.hard) ExpectOnlyReported(folder, input, run);
  }
}

// Another user who can write in the output folder puts a link where a clip is being made: at
// its temporary name just after the exclusive create (a writer that opened the name again would
// write through it), or just before the rename to the final name (a writer that did not check
// the name would give the link the clip's name). On the graph path, the timeline path and the
// index copy alike the linked file and the input keep their bytes, the run fails, and no link
// and no temporary file is left behind.
TEST(SplitSafety, ALinkPutAtATemporaryNameIsNeverWrittenThroughNorRenamed) {
  struct Case {
    const char* name;
    FixtureSpec spec;
    const char* link;  // "symbolic" or "hard"
    const char* when;  // "create" or "rename"
    bool inputIsVictim;
  };
  FixtureSpec unindexed = Spec("asf", 4);
  unindexed.unindexed = true;
  const Case cases[] = {
      {"graph-mp4-symlink-at-create", Spec("mp4", 4), "symbolic", "create", false},
      {"graph-avi-hardlink-to-input-at-create", Spec("avi", 4), "hard", "create", true},
      {"graph-mp4-symlink-to-input-at-rename", Spec("mp4", 4), "symbolic", "rename", true},
      {"graph-avi-hardlink-at-rename", Spec("avi", 4), "hard", "rename", false},
      {"timeline-symlink-to-input-at-create", Spec("asf", 4), "symbolic", "create", true},
      {"timeline-hardlink-at-rename", Spec("asf", 4), "hard", "rename", false},
      {"index-copy-symlink-to-input-at-create", unindexed, "symbolic", "create", true},
      {"index-copy-hardlink-at-rename", unindexed, "hard", "rename", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SCISSEL_FIXTURE_OR_SKIP(fixture, c.spec);
    const std::string folder = Folder(c.name);
    const std::string input = folder + "movie" + fs::path(fixture).extension().string();
    fs::copy_file(fixture, input);
    const std::string other = folder + "someone-elses.dat";
    std::ofstream(other, std::ios::binary) << "another user's file, which the splitter must never write";
    const std::string victim = c.inputIsVictim ? input : other;
    const std::string inputBytes = Bytes(input), otherBytes = Bytes(other);

    setenv("SCISSEL_SWAP_VICTIM", victim.c_str(), 1);
    setenv("SCISSEL_SWAP_LINK", c.link, 1);
    setenv("SCISSEL_SWAP_WHEN", c.when, 1);
    setenv("LD_PRELOAD", SWAP_PART_PRELOAD_PATH, 1);
    // A sanitizer build's driver would refuse a library loaded before its runtime.
    setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
    RunResult run = RunDriver({"--input", input, "--output", folder, "--mode", "count", "--clips", "2"});
    for (const char* name :
         {"SCISSEL_SWAP_VICTIM", "SCISSEL_SWAP_LINK", "SCISSEL_SWAP_WHEN", "LD_PRELOAD", "ASAN_OPTIONS"})
      unsetenv(name);

    EXPECT_TRUE(Bytes(input) == inputBytes) << "the input was written";
    EXPECT_TRUE(Bytes(other) == otherBytes) << "another user's file was written";
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_TRUE(run.written.empty()) << run.output;
    for (const auto& e : fs::directory_iterator(folder)) {
      const std::string path = e.path().string();
      if (path == input || path == other) continue;
      EXPECT_FALSE(fs::is_symlink(e.symlink_status())) << path;
      std::error_code ec;
      EXPECT_FALSE(fs::equivalent(path, victim, ec)) << path;
      EXPECT_EQ(e.path().filename().string().find(".part"), std::string::npos) << path;
    }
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
  // Half the input holds the first clip whole: the message names it and every other clip written.
  ASSERT_FALSE(run.written.empty()) << run.output;
  EXPECT_LT(run.written.size(), 4u);
  std::string names;
  for (const std::string& name : run.written) names += (names.empty() ? "" : ", ") + name;
  EXPECT_NE(run.output.find("split_run: only " + std::to_string(run.written.size()) +
                            " of the 4 planned clips were written (" + names +
                            "); the input ended early or is damaged\n"),
            std::string::npos)
      << run.output;
}

// The written names as the failure lists them.
std::string JoinedNames(const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
  return joined;
}

// Its owner cuts the input short while the run goes on, so that its data ends inside clip 2: on
// the graph path once clip 1 is written, on the Windows Media path while clip 2, the last, is
// read. Clip 2 is written short: the run is a failure, naming the input and each clip written,
// and clip 2 as short with what it holds; nothing unreported is left.
TEST(SplitSafety, AnInputCutShortDuringTheRunIsAFailureThatNamesTheClipsWritten) {
  struct Case {
    const char* container;
    const char* when;  // replace_file_preload's SCISSEL_REPLACE_WHEN, for the first clip's name
    int clips;
    int percent;            // what is left of the input
    const char* shortClip;  // the clip the data then ends in, written short; "": none for sure
    double seconds = 16;
  } cases[] = {
      {"avi", "commit:", 4, 85, ""},
      {"mp4", "commit:", 4, 85, ""},
      {"asf", "read:", 2, 85, ""},
      // Cut while clip 2 is read: clip 2 ends there. The graph path reads some ten seconds ahead
      // of its clips: its input is long enough to be cut past what it has read by then.
      {"asf", "read:", 2, 70, "movie_2"},
      {"avi", "read:", 2, 90, "movie_2", 40},
      {"mp4", "read:", 2, 90, "movie_2", 40},
  };
  for (const Case& c : cases) {
    const std::string name = c.container + std::string("-") + std::to_string(c.percent);
    SCOPED_TRACE(name);
    SCISSEL_FIXTURE_OR_SKIP(fixture, Spec(c.container, c.seconds));
    const std::string folder = Folder("cut-during-run-" + name);
    const std::string out = Folder("cut-during-run-out-" + name);
    const std::string ext = fs::path(fixture).extension().string();
    const std::string input = folder + "movie" + ext;
    fs::copy_file(fixture, input);

    setenv("SCISSEL_REPLACE_TARGET", input.c_str(), 1);
    setenv("SCISSEL_REPLACE_HOW", ("truncate:" + std::to_string(c.percent)).c_str(), 1);
    setenv("SCISSEL_REPLACE_WHEN", (c.when + ("movie_1" + ext)).c_str(), 1);
    // Slowed, so that the run has seen clip 1 written, and its input unchanged, well before the cut.
    setenv("LD_PRELOAD", (REPLACE_FILE_PRELOAD_PATH + std::string(":") + SLOW_ENCODE_PRELOAD_PATH).c_str(), 1);
    setenv("SCISSEL_TEST_FRAME_DELAY_MS", "5", 1);
    setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
    RunResult run =
        RunDriver({"--input", input, "--output", out, "--mode", "count", "--clips", std::to_string(c.clips)});
    for (const char* variable : {"SCISSEL_REPLACE_TARGET", "SCISSEL_REPLACE_HOW", "SCISSEL_REPLACE_WHEN", "LD_PRELOAD",
                                 "SCISSEL_TEST_FRAME_DELAY_MS", "ASAN_OPTIONS"})
      unsetenv(variable);

    ASSERT_LT(fs::file_size(input), fs::file_size(fixture)) << "the input was not cut";
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("input '" + input + "' was changed or replaced after it was loaded"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("of the " + std::to_string(c.clips) + " planned clips were written (" +
                              JoinedNames(run.written) + ")"),
              std::string::npos)
        << run.output;
    std::vector<std::string> reported = run.written;
    std::sort(reported.begin(), reported.end());
    EXPECT_EQ(FilesBesides(out, input), reported) << run.output;
    // The clip the input ended in is written short, and named with what it holds.
    if (!*c.shortClip) continue;
    const std::string shortClip = out + c.shortClip + ext;
    const std::string named = "'" + shortClip + "' is short: it holds ";
    const size_t at = run.output.find(named);
    double holds = 0, planned = 0;
    if (at == std::string::npos ||
        std::sscanf(run.output.c_str() + at + named.size(), "%lf of its %lf seconds", &holds, &planned) != 2) {
      ADD_FAILURE() << "no length for " << shortClip << ":\n" << run.output;
      continue;  // the other cases still run
    }
    EXPECT_NEAR(planned, c.seconds / c.clips, 0.1) << run.output;
    EXPECT_NEAR(holds, scissel::testmedia::Probe(shortClip).durationSeconds, 0.25) << run.output;
    EXPECT_LT(holds, planned - 1) << run.output;
  }
}

// An input whose data ends well inside its last clip, short of the length it was loaded with (a
// file cut off behind a header that still tells the whole length): every clip is written, the
// last one short, and the run says so instead of passing for a success. On the Windows Media path
// the header claims more than the file holds.
TEST(SplitSafety, AnInputEndingInsideItsLastClipIsAFailure) {
  struct Case {
    const char* container;
    double seconds;
    double claimed;  // Windows Media: the length its header is made to claim
  } cases[] = {{"matroska", 16, 0}, {"asf", 4, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.container);
    SCISSEL_FIXTURE_OR_SKIP(fixture, Spec(c.container, c.seconds));
    const std::string folder = Folder(std::string("ends-in-last-clip-") + c.container);
    const std::string input = folder + "movie" + fs::path(fixture).extension().string();
    fs::copy_file(fixture, input);
    if (c.claimed > 0)
      scissel::testmedia::ClaimAsfDuration(input, c.claimed);
    else
      fs::resize_file(input, fs::file_size(input) * 85 / 100);
    const std::string out = Folder(std::string("ends-in-last-clip-out-") + c.container);
    RunResult run = RunDriver({"--input", input, "--output", out, "--mode", "count", "--clips", "2"});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    ASSERT_EQ(run.written.size(), 2u) << run.output;
    EXPECT_NE(run.output.find("the input ended at "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("so that clip is short (clips written: " + JoinedNames(run.written) + ")"),
              std::string::npos)
        << run.output;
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

namespace {

// A Windows Media file whose header claims more than its packets hold is cut only as far as it
// goes: no clip holds a picture past the file's end, a clip that would start past it is not
// written, and the run ends there as a failure that names what it wrote.
TEST(SplitSafety, AWindowsMediaFileShorterThanItsHeaderEndsTheRunWhereItEnds) {
  SCISSEL_FIXTURE_OR_SKIP(fixture, Spec("asf", 2));
  struct Case {
    const char* name;
    double claimed;    // seconds the header says
    bool zeroPackets;  // none of its packets can be read
    std::vector<std::string> mode;
    int planned;
    bool firstClipWritten;
  } cases[] = {
      {"count", 60, false, {"--mode", "count", "--clips", "3"}, 3, true},
      {"selection-past-end", 60, false, {"--mode", "selection", "--start", "30", "--stop", "40"}, 1, false},
      {"no-packets", 8, true, {"--mode", "count", "--clips", "4"}, 4, false},
      // Twenty days in clips of 20 s: the run ends with the file instead of writing 86400 clips.
      {"twenty-days", 20 * 86400, false, {"--mode", "duration", "--seconds", "20"}, 86400, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = Folder(std::string("claims-more-") + c.name);
    const std::string input = folder + "movie.wmv";
    fs::copy_file(fixture, input);
    scissel::testmedia::ClaimAsfDuration(input, c.claimed, c.zeroPackets);
    std::vector<std::string> args{"--input", input, "--output", folder};
    args.insert(args.end(), c.mode.begin(), c.mode.end());
    RunResult run = RunDriver(args);

    EXPECT_EQ(run.exitCode, 1) << run.output;
    const std::string wrote = c.firstClipWritten ? folder + (c.planned == 1 ? "movie_clip.wmv" : "movie_1.wmv") : "";
    const std::string expected = "only " + std::to_string(c.firstClipWritten ? 1 : 0) + " of the " +
                                 std::to_string(c.planned) + " planned clips were written (" +
                                 (c.firstClipWritten ? wrote : "none") + ")";
    EXPECT_NE(run.output.find(expected), std::string::npos) << run.output;
    EXPECT_EQ(run.written, c.firstClipWritten ? std::vector<std::string>{wrote} : std::vector<std::string>{});
    EXPECT_EQ(FilesBesides(folder, input), run.written) << run.output;
    if (!c.firstClipWritten) continue;
    // The clip holds the file's two seconds, each picture shown for its own time only: at 30
    // pictures a second from 25, none more than twice.
    const auto indices = scissel::testmedia::DecodeFrameIndices(wrote);
    ASSERT_FALSE(indices.empty());
    EXPECT_EQ(indices.back(), 49);
    EXPECT_LE(std::count(indices.begin(), indices.end(), indices.back()), 2) << indices.size() << " pictures";
    EXPECT_LT(scissel::testmedia::Probe(wrote).durationSeconds, 2.5);
  }
}

// The index copy of an unindexed input goes beside it: a file the user already has under the
// copy's name is never replaced, nor written through when it is a link, and a copy's name the
// folder cannot take fails before anything is written.
TEST(SplitSafety, TheIndexCopyNeverReplacesAFileBesideTheInputAndChecksItsNameFirst) {
  FixtureSpec spec = Spec("asf", 2);
  spec.unindexed = true;
  SCISSEL_FIXTURE_OR_SKIP(fixture, spec);
  for (bool link : {false, true}) {
    SCOPED_TRACE(link ? "a link" : "a file");
    const std::string folder = Folder(link ? "index-copy-link" : "index-copy-taken");
    const std::string input = folder + "holiday.wmv";
    fs::copy_file(fixture, input);
    const std::string users = "the user's own holiday_idx.wmv";
    const std::string victim = folder + "victim.txt";
    std::ofstream(link ? victim : folder + "holiday_idx.wmv") << users;
    if (link) fs::create_symlink("victim.txt", folder + "holiday_idx.wmv");
    const std::string out = Folder(link ? "index-copy-link-out" : "index-copy-taken-out");
    RunResult run = RunDriver({"--input", input, "--output", out, "--mode", "count", "--clips", "2"});
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find("The index copy '" + folder +
                              "holiday_idx.wmv' was not written: a file of that name "
                              "already exists, and it is never replaced."),
              std::string::npos)
        << run.output;
    EXPECT_EQ(Bytes(folder + "holiday_idx.wmv"), users);
    EXPECT_EQ(fs::is_symlink(folder + "holiday_idx.wmv"), link);
    EXPECT_TRUE(fs::is_empty(out));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected{"holiday.wmv", "holiday_idx.wmv"};
    if (link) expected.push_back("victim.txt");
    EXPECT_EQ(names, expected);
  }
  {
    const std::string folder = Folder("index-copy-long-name");
    const std::string input = folder + std::string(250, 'n') + ".wmv";
    fs::copy_file(fixture, input);
    const std::string out = Folder("index-copy-long-name-out");
    RunResult run = RunDriver({"--input", input, "--output", out, "--mode", "count", "--clips", "2"});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("Could not create the Writer for file"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("The filename or extension is too long."), std::string::npos) << run.output;
    EXPECT_TRUE(FilesBesides(folder, input).empty());
    EXPECT_TRUE(fs::is_empty(out));
  }
}

}  // namespace

namespace {

// Distinct pictures a second in a clip, read from the indices its pictures paint: 25 for the
// generated inputs, 10 for the file another user puts in their place.
double PicturesPerSecond(const std::string& clip) {
  std::vector<int> indices = scissel::testmedia::DecodeFrameIndices(clip);
  std::sort(indices.begin(), indices.end());
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
  const double seconds = scissel::testmedia::Probe(clip).durationSeconds;
  return seconds > 0 ? static_cast<double>(indices.size()) / seconds : 0;
}

// Another user's Windows Media file, readable by its owner only: what must never be cut.
std::string OthersWindowsMedia(const std::string& folder) {
  FixtureSpec spec = Spec("asf", 8);
  spec.frameRate = {10, 1};
  const std::string path = folder + "others.wmv";
  fs::copy_file(scissel::testmedia::MakeFixture(spec), path);
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  return path;
}

struct ReplaceCase {
  const char* name;
  bool unindexed;     // the split reads the index copy
  bool replaceCopy;   // the copy is replaced just as it is read after its commit; else the input
  const char* how;    // replace_file_preload's SCISSEL_REPLACE_HOW
  const char* when;   // its SCISSEL_REPLACE_WHEN
  bool firstClipKept;
};

// The Windows Media path reads the input again for every clip, the index copy again after
// writing it, and the input while it copies it: whatever is put at either name meanwhile, or
// written into the input while the copy reads it, is never cut. The run ends with a message
// naming the file, and the clips written before stay whole.
TEST(SplitSafety, TheWindowsMediaPathCutsOnlyTheFilesItChecked) {
  const ReplaceCase cases[] = {
      {"copy-symbolic-link", true, true, "symbolic", "open", false},
      {"copy-hard-link", true, true, "hard", "open", false},
      {"input-renamed-over", false, false, "rename", "commit:movie_1.wmv", true},
      {"input-overwritten", false, false, "overwrite", "commit:movie_1.wmv", true},
      {"input-overwritten-while-copied", true, false, "overwrite", "created:.part", false},
      // Between two clips a pipe takes the name the next clip opens: the input's, or the copy's.
      {"input-fifo-renamed-over", false, false, "fifo", "open-after:movie_1.wmv", true},
      {"copy-fifo-renamed-over", true, true, "fifo", "open-after:movie_1.wmv", true},
  };
  for (const ReplaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureSpec spec = Spec("asf", 6);
    spec.unindexed = c.unindexed;
    SCISSEL_FIXTURE_OR_SKIP(fixture, spec);
    const std::string folder = Folder(std::string("reread-") + c.name);
    const std::string out = Folder(std::string("reread-out-") + c.name);
    const std::string input = folder + "movie.wmv";
    fs::copy_file(fixture, input);
    const std::string others = OthersWindowsMedia(Folder(std::string("reread-others-") + c.name));
    const std::string copy = folder + "movie_idx.wmv";

    setenv("SCISSEL_REPLACE_TARGET", (c.replaceCopy ? copy : input).c_str(), 1);
    setenv("SCISSEL_REPLACE_WITH", others.c_str(), 1);
    setenv("SCISSEL_REPLACE_HOW", c.how, 1);
    setenv("SCISSEL_REPLACE_WHEN", c.when, 1);
    setenv("LD_PRELOAD", REPLACE_FILE_PRELOAD_PATH, 1);
    setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
    RunResult run = RunDriver(
        {"--input", input, "--output", out, "--mode", "count", "--clips", "3"}, [](const RunResult&) { return 0; }, 0,
        0, kHangSeconds);
    for (const char* name : {"SCISSEL_REPLACE_TARGET", "SCISSEL_REPLACE_WITH", "SCISSEL_REPLACE_HOW",
                             "SCISSEL_REPLACE_WHEN", "LD_PRELOAD", "ASAN_OPTIONS"})
      unsetenv(name);

    EXPECT_EQ(run.exitCode, 1) << run.output;
    // The copy is described through the folder it was written into, so its name is first opened
    // again by the first clip, which finds the file put there.
    const std::string message = "input '" + (c.replaceCopy ? copy : input) + "' was changed or replaced";
    EXPECT_NE(run.output.find(message), std::string::npos) << run.output;
    const std::vector<std::string> kept =
        c.firstClipKept ? std::vector<std::string>{out + "movie_1.wmv"} : std::vector<std::string>{};
    EXPECT_EQ(run.written, kept) << run.output;
    EXPECT_EQ(FilesBesides(out, input), kept) << run.output;
    // The input's 25 pictures a second, never the other file's 10 (clips cut from the index copy
    // keep fewer than the input's own: 19).
    for (const std::string& clip : run.written) EXPECT_GT(PicturesPerSecond(clip), 15) << clip;
  }
}

// The same against a real second account: one that may rename entries in the folder (mode 0777,
// no sticky bit) swaps a link to the run's user's other file in at the name the run reads. Run as
// root, that account is `nobody`; the driver holds each moment until it has swapped. Whichever
// check meets the swap, no clip of the other file is written, the run fails, and its text says
// which file was changed:
//   the index copy as it is first opened by name after it was written (it is described through
//   the folder held since the load, so that open is clip 1's reader): the check of the clip;
//   the input just after clip 1 is committed: the check after each clip;
//   the input or the copy just as clip 2's reader opens it (after that check): the open refuses
//   it, and the failure says the input changed (for the input, naming the clip written), not only
//   what the system said.
TEST(SplitSafety, AnotherAccountSwappingTheFilesTheWindowsMediaPathReadsGetsNothingCut) {
  struct Case {
    const char* name;
    bool swapCopy;     // the index copy, else the input
    const char* when;  // replace_file_preload's SCISSEL_REPLACE_WHEN
    const char* says;  // the text, with %s for the file swapped
    bool firstClipKept;
  };
  const Case cases[] = {
      {"copy-at-clip-1", true, "open",
       "the input '%s' was changed or replaced after it was loaded, while clips were cut from it: 0 of the 4", false},
      {"copy-at-clip-2", true, "reopen:movie_1.wmv",
       "The input '%s' was changed or replaced after it was loaded: no further clip is cut from it.", true},
      {"input-after-clip-1", false, "commit:movie_1.wmv",
       "the input '%s' was changed or replaced after it was loaded, while clips were cut from it: 1 of the 4", true},
      // Every open of the input looks at its name first, so the swap just before clip 2's reader
      // opens it is met there, and the run names the clip written.
      {"input-at-clip-2", false, "reopen:movie_1.wmv",
       "the input '%s' was changed or replaced after it was loaded, while clips were cut from it: 1 of the 4", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureSpec spec = Spec("asf", 12);
    spec.unindexed = c.swapCopy;
    SCISSEL_FIXTURE_OR_SKIP(fixture, spec);
    char shared[] = "/tmp/scissel-race-XXXXXX";
    ASSERT_NE(mkdtemp(shared), nullptr);
    const std::string folder = std::string(shared) + "/";
    fs::permissions(folder, fs::perms::all);  // 0777, no sticky bit
    const std::string input = folder + "movie.wmv";
    fs::copy_file(fixture, input);
    const std::string out = Folder(std::string("race-out-") + c.name);
    const std::string others = OthersWindowsMedia(Folder(std::string("race-others-") + c.name));
    const std::string copy = folder + "movie_idx.wmv";
    const std::string target = c.swapCopy ? copy : input;

    // The driver marks the moment with a file beside the target and waits until it is gone.
    const pid_t racer = fork();
    if (racer == 0) {
      if (getuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                            setresuid(65534, 65534, 65534) != 0))
        _exit(3);
      const std::string moment = target + ".moment", staged = folder + "staged.wmv";
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
      struct stat st {};
      while (lstat(moment.c_str(), &st) != 0 && std::chrono::steady_clock::now() < end) usleep(200);
      const bool swapped = symlink(others.c_str(), staged.c_str()) == 0 && rename(staged.c_str(), target.c_str()) == 0;
      unlink(moment.c_str());
      _exit(swapped ? 0 : 1);
    }
    setenv("SCISSEL_REPLACE_TARGET", target.c_str(), 1);
    setenv("SCISSEL_REPLACE_WITH", others.c_str(), 1);
    setenv("SCISSEL_REPLACE_HOW", "other-account", 1);
    setenv("SCISSEL_REPLACE_WHEN", c.when, 1);
    setenv("LD_PRELOAD", REPLACE_FILE_PRELOAD_PATH, 1);
    setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
    RunResult run = RunDriver({"--input", input, "--output", out, "--mode", "count", "--clips", "4"});
    for (const char* name : {"SCISSEL_REPLACE_TARGET", "SCISSEL_REPLACE_WITH", "SCISSEL_REPLACE_HOW",
                             "SCISSEL_REPLACE_WHEN", "LD_PRELOAD", "ASAN_OPTIONS"})
      unsetenv(name);
    int status = 0;
    waitpid(racer, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other account did not swap\n" << run.output;

    EXPECT_EQ(run.exitCode, 1) << run.output;
    char says[1024];
    std::snprintf(says, sizeof says, c.says, target.c_str());
    EXPECT_NE(run.output.find(says), std::string::npos) << run.output;
    const std::vector<std::string> kept =
        c.firstClipKept ? std::vector<std::string>{out + "movie_1.wmv"} : std::vector<std::string>{};
    EXPECT_EQ(run.written, kept) << run.output;
    EXPECT_EQ(FilesBesides(out, input), kept) << run.output;
    // Whichever check meets the swap, the failure lists the clips that stay, and the run's reason
    // and the converter's own text are never run together into one sentence.
    const std::string finished = c.firstClipKept ? out + "movie_1.wmv" : std::string("none");
    EXPECT_TRUE(run.output.find("finished clips: " + finished + "\n") != std::string::npos ||
                run.output.find("written (" + finished + ")") != std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("it.Can't"), std::string::npos) << run.output;
    // The input has 25 pictures a second (its index copy some 20), the other file 10.
    for (const std::string& clip : run.written) EXPECT_GT(PicturesPerSecond(clip), 15) << clip;
    fs::remove_all(shared);
  }
}

// A Windows Media file cut off with its end and its index (the first sixth of its bytes): the
// header still tells its length, the copy holds what the file holds, and the run is short.
TEST(SplitSafety, AWindowsMediaFileCutOffWithItsIndexGivesTheClipsOfWhatItHolds) {
  SCISSEL_FIXTURE_OR_SKIP(fixture, Spec("asf", 12));
  const std::string folder = Folder("cut-off");
  const std::string input = folder + "movie.wmv";
  {
    std::string bytes = Bytes(fixture);
    std::ofstream(input, std::ios::binary) << bytes.substr(0, bytes.size() / 6);
  }
  const std::string out = Folder("cut-off-out");
  RunResult run = RunDriver({"--input", input, "--output", out, "--mode", "count", "--clips", "3"});
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_EQ(run.output.find("DirectX"), std::string::npos) << run.output;
  const std::string clip = out + "movie_1.wmv";
  EXPECT_NE(run.output.find("only 1 of the 3 planned clips were written (" + clip + ")"), std::string::npos)
      << run.output;
  ASSERT_EQ(run.written, std::vector<std::string>{clip});
  EXPECT_EQ(FilesBesides(out, input), run.written);
  // The clip holds what the file holds: its first pictures on, about two seconds.
  const auto indices = scissel::testmedia::DecodeFrameIndices(clip);
  ASSERT_FALSE(indices.empty());
  EXPECT_LE(indices.front(), 1);
  EXPECT_GT(scissel::testmedia::Probe(clip).durationSeconds, 1.0);
  EXPECT_LT(scissel::testmedia::Probe(clip).durationSeconds, 4.0);
}

// The Windows Media path's progress follows the clip in work: a bar full from the first tick
// (the sound, written far ahead of the pictures, taken for the position) is no progress. The
// encoders are slowed so that every clip lasts several of the driver's one-second ticks, on an idle
// machine as on a busy one.
TEST(SplitSafety, WindowsMediaProgressFollowsTheClipInWork) {
  FixtureSpec spec = Spec("asf", 60);
  spec.width = 640;
  spec.height = 480;
  SCISSEL_FIXTURE_OR_SKIP(fixture, spec);
  const std::string folder = Folder("wmv-progress");
  const std::string input = folder + "movie.wmv";
  fs::copy_file(fixture, input);
  const std::string out = Folder("wmv-progress-out");
  setenv("LD_PRELOAD", SLOW_ENCODE_PRELOAD_PATH, 1);
  setenv("SCISSEL_TEST_FRAME_DELAY_MS", "3", 1);
  setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
  RunResult run = RunDriver({"--input", input, "--output", out, "--mode", "count", "--clips", "2"});
  for (const char* name : {"LD_PRELOAD", "SCISSEL_TEST_FRAME_DELAY_MS", "ASAN_OPTIONS"}) unsetenv(name);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  std::vector<std::vector<int>> percentsOfClip(2);
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    int index = 0, count = 0, percent = 0;
    if (std::sscanf(line.c_str(), "Split %d of %d clips, %d%%", &index, &count, &percent) == 3 && index >= 1 &&
        index <= 2)
      percentsOfClip[index - 1].push_back(percent);
  }
  for (const auto& percents : percentsOfClip) {
    ASSERT_GE(percents.size(), 2u) << run.output;
    // The clip's first tick finds it under way, the bar rises with it, and a full bar comes, if at
    // all, only between its last picture and its end.
    EXPECT_LT(percents.front(), 100) << run.output;
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << run.output;
    EXPECT_LT(2 * std::count(percents.begin(), percents.end(), 100), static_cast<long>(percents.size()))
        << run.output;
  }
}

}  // namespace

namespace {

// About 49.7 days: the jump a writer's 32-bit millisecond clock leaves when it wraps.
constexpr uint32_t kWrappedClockMs = 4294000000u;

// A Windows Media input whose sound times jump weeks ahead, from its first second or from its
// first packet: the clip's sound is not padded with the weeks of silence the jump claims (the
// reader would ask for hundreds of gigabytes). Each run ends as any other, with its clips and exit
// 0, and leaves exactly the clips it reports: no temporary file, no clip it does not name.
TEST(SplitSafety, AWindowsMediaSoundJumpOfWeeksIsNoSilenceOfWeeks) {
  FixtureSpec unindexed = Spec("asf", 4);
  unindexed.unindexed = true;
  struct Case {
    const char* name;
    FixtureSpec spec;
    double jumpFrom;  // seconds of sound before the jump
    std::vector<std::string> mode;
    size_t clips;
  } cases[] = {
      {"selection-jump-at-1s", Spec("asf", 4), 1, {"--mode", "selection", "--start", "0", "--stop", "2"}, 1},
      {"selection-jump-at-start", Spec("asf", 4), 0, {"--mode", "selection", "--start", "0", "--stop", "2"}, 1},
      {"count-jump-at-1s", Spec("asf", 4), 1, {"--mode", "count", "--clips", "2"}, 2},
      // Read first into an indexed copy, whose progress is handed the damaged times as they are.
      {"unindexed-count-jump-at-1s", unindexed, 1, {"--mode", "count", "--clips", "2"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SCISSEL_FIXTURE_OR_SKIP(fixture, c.spec);
    const std::string folder = Folder(std::string("sound-jump-") + c.name);
    const std::string input = folder + "movie.wmv";
    fs::copy_file(fixture, input);
    scissel::testmedia::ShiftAsfAudioTimes(input, c.jumpFrom, kWrappedClockMs);
    const std::string out = Folder(std::string("sound-jump-out-") + c.name);
    std::vector<std::string> args{"--input", input, "--output", out};
    args.insert(args.end(), c.mode.begin(), c.mode.end());
    RunResult run = RunDriver(args);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.written.size(), c.clips) << run.output;
    std::vector<std::string> reported = run.written;
    std::sort(reported.begin(), reported.end());
    EXPECT_EQ(FilesBesides(out, input), reported) << run.output;
    for (const auto& clip : run.written) {
      const auto probe = scissel::testmedia::Probe(clip);
      EXPECT_EQ(probe.Count(AVMEDIA_TYPE_VIDEO), 1) << clip;
      EXPECT_EQ(probe.Count(AVMEDIA_TYPE_AUDIO), 1) << clip;
      EXPECT_NEAR(probe.durationSeconds, 2.0, 0.5) << clip;
    }
  }
}

// A short unindexed Windows Media input whose pictures end early while its sound goes on a little
// (as in a file that lost a block of its data packets): the run is short. A clip whose writer got
// sound and no picture never stands, whether the writer ends its file before the run drops the clip
// or after: the files the run leaves are exactly the clips it names, each with pictures.
TEST(SplitSafety, ACutOffWindowsMediaInputLeavesExactlyTheClipsItNames) {
  FixtureSpec spec = Spec("asf", 2);
  spec.unindexed = true;
  SCISSEL_FIXTURE_OR_SKIP(fixture, spec);
  const std::string folder = Folder("pictures-end");
  const std::string input = folder + "cut.wmv";
  fs::copy_file(fixture, input);
  scissel::testmedia::DropAsfPayloadsFrom(input, 1.2, false);
  scissel::testmedia::DropAsfPayloadsFrom(input, 1.25, true);
  const std::string out = Folder("pictures-end-out");
  RunResult run = RunDriver({"--input", input, "--output", out, "--mode", "count", "--clips", "10"});
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_NE(run.output.find("of the 10 planned clips were written"), std::string::npos) << run.output;
  std::vector<std::string> reported = run.written;
  std::sort(reported.begin(), reported.end());
  EXPECT_EQ(FilesBesides(out, input), reported) << run.output;
  for (const auto& clip : run.written)
    EXPECT_EQ(scissel::testmedia::Probe(clip).Count(AVMEDIA_TYPE_VIDEO), 1) << clip;
  for (const auto& e : fs::directory_iterator(out))
    EXPECT_FALSE(scissel::testmedia::DecodeFrames(e.path().string()).empty()) << e.path() << " holds no picture";
}

}  // namespace
