// Stops and folders that are not the usual ones, through the driver split_run as the shell starts
// it: a reader that goes away (`| head -1`), a file size limit (`ulimit -f`), `nohup`, short
// relative names, an output folder swapped for a link while a run goes on, and a second run of the
// same input stopped while a first one finishes its clips. The other account of a shared folder is
// `nobody` when the tests run as root, and the tests' own user otherwise.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/SplitRunOutput.h"
#include "tests/platform/win/access_lists.h"
#include "tests/media/test_media.h"

namespace fs = std::filesystem;
using scissel::testmedia::FixtureSpec;

namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

// Drops to the other account of a shared folder (only when running as root).
void BecomeOtherUser() {
  if (getuid() != 0) return;
  setgroups(0, nullptr);
  if (setresgid(kNoGroup, kNoGroup, kNoGroup) != 0 || setresuid(kNobody, kNobody, kNobody) != 0) _exit(126);
}

struct Child {
  pid_t pid = -1;
  FILE* out = nullptr;  // its standard output and error
};

// Starts argv with stdout and stderr on one pipe; before the exec the child runs `prepare`.
Child Start(const std::vector<std::string>& argv, const std::function<void()>& prepare = {}) {
  Child child;
  int fds[2];
  if (pipe(fds) != 0) return child;
  child.pid = fork();
  if (child.pid == 0) {
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    close(fds[0]);
    close(fds[1]);
    if (prepare) prepare();
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(fds[1]);
  child.out = fdopen(fds[0], "r");
  return child;
}

// Reads the child's lines to its end (onLine sees the result so far after each one) and waits.
RunResult Finish(Child child, const std::function<void(const RunResult&)>& onLine = {}) {
  RunResult result;
  char line[8192];
  while (child.out && fgets(line, sizeof line, child.out)) {
    std::string text(line);
    result.output += text;
    if (text.rfind("wrote ", 0) == 0) {
      text = text.substr(6);
      while (!text.empty() && text.back() == '\n') text.pop_back();
      result.written.push_back(text);
    }
    if (onLine) onLine(result);
  }
  if (child.out) fclose(child.out);
  int status = 0;
  waitpid(child.pid, &status, 0);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::vector<std::string> SplitArgs(const std::string& input, const std::string& out, int clips) {
  return {"--input", input, "--output", out, "--mode", "count", "--clips", std::to_string(clips)};
}

std::vector<std::string> Driver(const std::vector<std::string>& args) {
  std::vector<std::string> argv{SPLIT_RUN_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

FixtureSpec Spec(const char* container, double seconds, int width = 160, int height = 120) {
  FixtureSpec spec;
  spec.container = container;
  spec.seconds = seconds;
  spec.width = width;
  spec.height = height;
  return spec;
}

// Every file of the folder is a whole clip: no temporary file, each decodes without a gap.
void ExpectOnlyWholeClips(const std::string& folder, const std::string& except = "") {
  for (const auto& name : FolderNames(folder)) {
    SCOPED_TRACE(name);
    if (name == except) continue;
    EXPECT_EQ(name.find(".part"), std::string::npos);
    const auto indices = scissel::testmedia::DecodeFrameIndices(folder + "/" + name);
    ASSERT_GT(indices.size(), 10u);
    for (size_t k = 1; k < indices.size(); ++k) ASSERT_LE(indices[k], indices[k - 1] + 1);
  }
}

// A folder both accounts can write in, without the sticky bit (the shared folder of the races).
std::string SharedFolder(const std::string& name) {
  const std::string folder = FreshFolder("split-stops", name);
  chmod(folder.c_str(), 0777);
  return folder;
}

// The input, copied into a folder and readable by the other account.
std::string PlaceInput(const std::string& fixture, const std::string& folder, const std::string& name) {
  const std::string input = folder + name;
  fs::copy_file(fixture, input);
  chmod(input.c_str(), 0644);
  return input;
}

// Whether the other account can open the file for reading (as root only: otherwise the other
// account is the tests' own user, who owns it).
bool OtherAccountCanRead(const std::string& path) {
  const pid_t child = fork();
  if (child == 0) {
    BecomeOtherUser();
    const int fd = open(path.c_str(), O_RDONLY);
    _exit(fd >= 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The driver's set-up for replace_file_preload holding the moment `when` of the file `target`:
// the driver marks it with TARGET.moment and waits until another process has taken that away.
std::function<void()> HeldMoment(const std::string& target, const std::string& with, const std::string& when) {
  return [=] {
    setenv("LD_PRELOAD", REPLACE_FILE_PRELOAD_PATH, 1);
    setenv("SCISSEL_REPLACE_TARGET", target.c_str(), 1);
    setenv("SCISSEL_REPLACE_WITH", with.c_str(), 1);
    setenv("SCISSEL_REPLACE_HOW", "other-account", 1);
    setenv("SCISSEL_REPLACE_WHEN", when.c_str(), 1);
    setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
  };
}

// Waits (up to two minutes) until the driver marks the moment with the file `moment`.
void WaitForMoment(const std::string& moment) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  struct stat st {};
  while (lstat(moment.c_str(), &st) != 0 && std::chrono::steady_clock::now() < end) usleep(200);
}

// `split_run … | head -1`: the reader takes one line and goes. The run stops as an interrupt
// stops it (exit 1, a message on standard error), keeps the whole clips and leaves nothing
// unfinished; it is not killed by SIGPIPE.
TEST(SplitStops, AReaderThatGoesAwayStopsTheRunAsAnInterruptDoes) {
  for (const char* container : {"avi", "asf"}) {
    SCOPED_TRACE(container);
    SCISSEL_FIXTURE_OR_SKIP(fixture, Spec(container, 24, 480, 360));
    const std::string folder = FreshFolder("split-stops", std::string("head-") + container);
    const std::string input = PlaceInput(fixture, folder, std::string("movie.") + container);
    const std::string out = folder + "out/";
    fs::create_directory(out);
    const std::string errors = folder + "errors.txt";
    std::vector<std::string> argv{"/bin/bash", "-c", "\"$0\" \"$@\" 2>\"$ERRORS\" | head -1; exit ${PIPESTATUS[0]}",
                                  SPLIT_RUN_PATH};
    for (const auto& a : SplitArgs(input, out, 6)) argv.push_back(a);
    RunResult run = Finish(Start(argv, [&] { setenv("ERRORS", errors.c_str(), 1); }));
    const std::string stderrText = FileBytes(errors);
    EXPECT_EQ(run.exitCode, 1) << run.output << stderrText;
    EXPECT_NE(stderrText.find("stopped: the standard output was closed (Broken pipe); finished clips: "),
              std::string::npos)
        << stderrText;
    EXPECT_LT(FolderNames(out).size(), 6u) << stderrText;
    ExpectOnlyWholeClips(out);
  }
}

// `ulimit -f`: a write past the limit fails like a full disk. The clip in work goes, the message
// names it and the cause, the whole clips stay; SIGXFSZ does not kill the run.
TEST(SplitStops, AFileSizeLimitFailsTheClipInWorkAndKeepsTheWholeOnes) {
  struct Case {
    const char* container;
    const char* reason;
  } cases[] = {{"avi", "File too large"}, {"asf", "The file size exceeds the limit allowed and cannot be saved."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.container);
    SCISSEL_FIXTURE_OR_SKIP(fixture, Spec(c.container, 12, 320, 240));
    const std::string folder = FreshFolder("split-stops", std::string("ulimit-") + c.container);
    const std::string out = folder + "out/";
    fs::create_directory(out);
    // Room for about half a clip, in blocks of 1024 bytes.
    const std::string blocks = std::to_string(std::max<uintmax_t>(fs::file_size(fixture) / 8 / 1024, 16));
    std::vector<std::string> argv{"/bin/bash", "-c", "ulimit -f " + blocks + "; exec \"$0\" \"$@\"", SPLIT_RUN_PATH};
    for (const auto& a : SplitArgs(fixture, out, 4)) argv.push_back(a);
    RunResult run = Finish(Start(argv));
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find(c.reason), std::string::npos) << run.output;
    // The file that failed is named: the first clip not reported as written.
    const std::string failed = out + fs::path(fixture).stem().string() + "_" + std::to_string(run.written.size() + 1);
    EXPECT_NE(run.output.find(failed), std::string::npos) << run.output;
    // ... and numbered as it is named.
    EXPECT_NE(run.output.find("No #" + std::to_string(run.written.size() + 1) + ". "), std::string::npos) << run.output;
    EXPECT_EQ(FolderNames(out).size(), run.written.size()) << run.output;
    ExpectOnlyWholeClips(out);
  }
}

// Under nohup the hang-up is ignored from the start, and stays ignored: the run goes on to its
// last clip.
TEST(SplitStops, UnderNohupAHangUpDoesNotStopTheRun) {
  for (const char* container : {"avi", "asf"}) {
    SCOPED_TRACE(container);
    SCISSEL_FIXTURE_OR_SKIP(fixture, Spec(container, 12, 320, 240));
    const std::string out = FreshFolder("split-stops", std::string("nohup-") + container);
    std::vector<std::string> argv{"/usr/bin/nohup", SPLIT_RUN_PATH};
    for (const auto& a : SplitArgs(fixture, out, 4)) argv.push_back(a);
    Child child = Start(argv);
    bool hungUp = false;
    RunResult run = Finish(child, [&](const RunResult& r) {
      if (!hungUp && !r.written.empty()) hungUp = kill(child.pid, SIGHUP) == 0;
    });
    EXPECT_TRUE(hungUp);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.written.size(), 4u) << run.output;
    ExpectOnlyWholeClips(out);
  }
}

// A relative input and output folder, as typed in a shell: short names such as "o/a_1.mp4" are
// split like any other, and the clips are reported by their whole paths.
TEST(SplitFolders, ShortRelativeNamesAreSplit) {
  struct Case {
    const char* container;
    const char* input;
    const char* output;
  } cases[] = {{"mp4", "a.mp4", "o"}, {"mp4", "./a.mp4", "./o/"}, {"asf", "a.wmv", "o"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.input) + " " + c.output);
    SCISSEL_FIXTURE_OR_SKIP(fixture, Spec(c.container, 4));
    const std::string folder = FreshFolder("split-stops", "relative");
    fs::copy_file(fixture, folder + fs::path(c.input).filename().string());
    fs::create_directory(folder + "o");
    RunResult run = Finish(Start(Driver(SplitArgs(c.input, c.output, 2)), [&] {
      if (chdir(folder.c_str()) != 0) _exit(126);
    }));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::string stem = fs::path(c.input).stem().string(), ext = fs::path(c.input).extension().string();
    const std::vector<std::string> expected{folder + "o/" + stem + "_1" + ext, folder + "o/" + stem + "_2" + ext};
    EXPECT_EQ(run.written, expected) << run.output;
    EXPECT_EQ(FolderNames(folder + "o").size(), 2u);
    ExpectOnlyWholeClips(folder + "o");
  }
}

// Another account that can rename entries beside the output folder moves it away as soon as the
// first clip is there and puts a link to a folder of the run's user in its place: no later clip
// goes to that folder (its files keep their bytes), the moved folder holds only whole clips, and
// the run fails saying the folder was replaced.
TEST(SplitFolders, AFolderSwappedForALinkMidRunGetsNoLaterClip) {
  for (const char* container : {"asf", "mp4"}) {
    SCOPED_TRACE(container);
    SCISSEL_FIXTURE_OR_SKIP(fixture, Spec(container, 16, 320, 240));
    const std::string shared = SharedFolder(std::string("swap-folder-") + container);
    const std::string input = PlaceInput(fixture, shared, std::string("movie.") + container);
    const std::string ext = fs::path(fixture).extension().string();
    const std::string out = shared + "out", moved = shared + "out.moved";
    fs::create_directory(out);
    chmod(out.c_str(), 0777);
    // The run's user's own folder, which the other account cannot write in.
    const std::string victim = FreshFolder("split-stops-victims", container);
    chmod(victim.c_str(), 0755);
    const std::string theirs = "the user's own clip, never to be replaced";
    for (int n = 2; n <= 4; ++n) std::ofstream(victim + "movie_" + std::to_string(n) + ext) << theirs;
    const std::vector<std::string> before = FolderNames(victim);

    // The racer watches for the first clip and swaps the folder at once.
    const std::string first = out + "/movie_1" + ext;
    const pid_t racer = fork();
    if (racer == 0) {
      BecomeOtherUser();
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
      struct stat st {};
      while (lstat(first.c_str(), &st) != 0 && std::chrono::steady_clock::now() < end) usleep(200);
      if (rename(out.c_str(), moved.c_str()) != 0 || symlink(victim.c_str(), out.c_str()) != 0) _exit(1);
      _exit(0);
    }
    RunResult run = Finish(Start(Driver(SplitArgs(input, out, 4))));
    int racerStatus = 0;
    waitpid(racer, &racerStatus, 0);
    ASSERT_TRUE(WIFEXITED(racerStatus) && WEXITSTATUS(racerStatus) == 0) << "the racer could not swap the folder";

    EXPECT_EQ(FolderNames(victim), before);
    for (int n = 2; n <= 4; ++n) EXPECT_TRUE(FileBytes(victim + "movie_" + std::to_string(n) + ext) == theirs) << n;
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("the output folder '" + out + "' was replaced or moved away during the run"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.written, std::vector<std::string>{first}) << run.output;
    // The finished clip is named by the folder it was written to, not by a path into the link.
    EXPECT_NE(run.output.find("finished clips, written to the folder '" + out +
                              "' before it was moved away or removed: movie_1" + ext + "\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(FolderNames(moved), std::vector<std::string>{"movie_1" + ext});
    ExpectOnlyWholeClips(moved);
  }
}

// The output folder fails the writer at the moment it makes a clip's file, after every check the
// run made before: replaced by a link (Windows Media path: the writer's commit would be refused
// as a file no longer valid), removed, not writable by the run's account, or on a disk made
// read-only; or the system has no file descriptor left for the Windows Media readers. The failure
// says what happened, naming the folder, and not a text about something else.
TEST(SplitFolders, AFailureOfTheFolderOrOfTheSystemSaysWhatHappened) {
  struct Case {
    const char* name;
    const char* container;
    const char* at;      // folder_moment_preload's SCISSEL_FOLDER_AT; "" for no change
    const char* change;  // its SCISSEL_FOLDER_CHANGE ("link:" leads to a folder of the run's user)
    int openFiles;       // the driver's limit of open files; 0: left as it is
    const char* says;    // after the folder's name, unless the case has no folder change
    const char* never;
  } cases[] = {
      {"wmv-folder-replaced", "asf", "stat:movie_2.wmv", "link:", 0, "' was replaced or moved away during the run",
       "externally altered"},
      {"graph-folder-removed", "avi", "create:1", "remove", 0, "': No such file or directory", "arguments are invalid"},
      {"graph-folder-unwritable", "avi", "create:1", "no-write", 0, "': Permission denied", "arguments are invalid"},
      {"graph-folder-read-only", "avi", "create:1", "read-only", 0, "': Read-only file system", "arguments are invalid"},
      {"wmv-few-files", "asf", "", "", 8, "too many files are open", "was not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SCISSEL_FIXTURE_OR_SKIP(fixture, Spec(c.container, 8));
    const std::string folder = SharedFolder(std::string("folder-fails-") + c.name);
    const bool windowsMedia = std::string(c.container) == "asf";
    const std::string input = PlaceInput(fixture, folder, windowsMedia ? "movie.wmv" : "movie.avi");
    const std::string out = folder + "out";
    fs::create_directory(out);
    const std::string victim = FreshFolder("split-stops-victims", c.name);
    const bool unwritable = std::string(c.change) == "no-write";
    if (unwritable && getuid() == 0 && chown(out.c_str(), kNobody, kNoGroup) != 0) FAIL() << "chown";
    const bool readOnly = std::string(c.change) == "read-only";

    RunResult run = Finish(Start(Driver(SplitArgs(input, out, 2)), [&] {
      if (readOnly) {
        // A mount of its own that only this driver sees, which the moment then makes read-only.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(out.c_str(), out.c_str(), nullptr, MS_BIND, nullptr) != 0)
          _exit(125);
      }
      if (*c.at) {
        const std::string change = std::string(c.change) == "link:" ? "link:" + victim : c.change;
        setenv("SCISSEL_FOLDER", out.c_str(), 1);
        setenv("SCISSEL_FOLDER_AT", c.at, 1);
        setenv("SCISSEL_FOLDER_CHANGE", change.c_str(), 1);
        setenv("LD_PRELOAD", FOLDER_MOMENT_PRELOAD_PATH, 1);
        setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
      }
      if (c.openFiles > 0) {
        // As `ulimit -n` leaves a shell's command: its standard streams and nothing else open.
        close_range(3, ~0u, 0);
        struct rlimit limit {
          static_cast<rlim_t>(c.openFiles), static_cast<rlim_t>(c.openFiles)
        };
        setrlimit(RLIMIT_NOFILE, &limit);
      }
      if (unwritable) BecomeOtherUser();
    }));
    if (run.exitCode == 125) {
      std::printf("%s: no mount of its own can be made here; not tried\n", c.name);
      continue;
    }
    EXPECT_EQ(run.exitCode, 1) << run.output;
    const std::string says = *c.at ? "folder '" + out + c.says : c.says;
    EXPECT_NE(run.output.find(says), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find(c.never), std::string::npos) << run.output;
    EXPECT_TRUE(fs::is_empty(victim));
  }
}

// Two runs of one Windows Media input into one folder: the second, slowed, is stopped just after
// the first has written its first clip under the name the second is working on. The stopped run
// removes only its own unfinished file: the first run's clip stays whole.
TEST(SplitFolders, AStoppedRunNeverRemovesAnotherRunsClip) {
  SCISSEL_FIXTURE_OR_SKIP(fixture, Spec("asf", 12, 320, 240));
  const std::string shared = SharedFolder("two-runs");
  const std::string input = PlaceInput(fixture, shared, "movie.wmv");
  const std::string out = shared + "out/";
  fs::create_directory(out);
  chmod(out.c_str(), 0777);

  // The second run, the other account's, first: it begins its first clip before the first run.
  Child second = Start(Driver(SplitArgs(input, out, 3)), [] {
    setenv("LD_PRELOAD", SLOW_ENCODE_PRELOAD_PATH, 1);
    setenv("SCISSEL_TEST_FRAME_DELAY_MS", "40", 1);
    setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
    BecomeOtherUser();
  });
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto hasPart = [&] {
    for (const auto& name : FolderNames(out))
      if (name.find(".part") != std::string::npos) return true;
    return false;
  };
  while (!hasPart() && std::chrono::steady_clock::now() < end) usleep(1000);
  ASSERT_TRUE(hasPart()) << "the second run did not begin a clip";

  bool stopped = false;
  RunResult first = Finish(Start(Driver(SplitArgs(input, out, 3))), [&](const RunResult& r) {
    if (!stopped && !r.written.empty()) stopped = kill(second.pid, SIGINT) == 0;
  });
  RunResult other = Finish(second);
  EXPECT_TRUE(stopped);
  EXPECT_EQ(first.exitCode, 0) << first.output;
  EXPECT_EQ(other.exitCode, 1) << other.output;
  EXPECT_NE(other.output.find("stopped by signal 2"), std::string::npos) << other.output;
  const std::vector<std::string> expected{out + "movie_1.wmv", out + "movie_2.wmv", out + "movie_3.wmv"};
  EXPECT_EQ(first.written, expected);
  EXPECT_EQ(FolderNames(out), (std::vector<std::string>{"movie_1.wmv", "movie_2.wmv", "movie_3.wmv"}));
  for (const auto& clip : expected) EXPECT_GT(scissel::testmedia::Probe(clip).durationSeconds, 3.0) << clip;
}

// The index copy says what became of it: a stop that comes just as the copy gets its name leaves
// the whole copy, and the message says it stays; with no temporary name free, nothing stands at
// the copy's name, and the message does not claim that something does.
TEST(SplitStops, TheIndexCopySaysWhatBecameOfIt) {
  FixtureSpec spec = Spec("asf", 4);
  spec.unindexed = true;
  SCISSEL_FIXTURE_OR_SKIP(fixture, spec);
  struct Case {
    const char* moment;
    bool copyStays;
    const char* says;
  } cases[] = {
      {"stop-at-commit", true, "stopped by signal 15; finished clips: none; the index copy '"},
      {"no-free-name", false, "The directory or file cannot be created."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.moment);
    const std::string folder = FreshFolder("split-stops", std::string("index-") + c.moment);
    const std::string input = PlaceInput(fixture, folder, "movie.wmv");
    const std::string out = folder + "out/";
    fs::create_directory(out);
    RunResult run = Finish(Start(Driver(SplitArgs(input, out, 2)), [&] {
      setenv("LD_PRELOAD", INDEX_MOMENTS_PRELOAD_PATH, 1);
      setenv("SCISSEL_INDEX_MOMENT", c.moment, 1);
      setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
    }));
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("already exists"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("unfinished index copy was removed"), std::string::npos) << run.output;
    EXPECT_EQ(fs::exists(folder + "movie_idx.wmv"), c.copyStays) << run.output;
    if (c.copyStays) {
      EXPECT_NE(run.output.find("movie_idx.wmv' was complete and stays"), std::string::npos);
    }
    EXPECT_TRUE(fs::is_empty(out));
  }
}

// Another account that can rename entries in the shared folder swaps, at the worst moment before
// the first clip, the input for a link to another video of the run's user (once the load has read
// the input, on the graph path; just as the index copy opens it, for an unindexed Windows Media
// file), or the output folder for a link to a folder of the run's user (once the input is
// loaded). The driver holds each moment until the other account has done its part. The run reads
// only the file it loaded and writes only into the folder it checked: it fails naming what was
// replaced, and writes nothing anywhere, neither a clip nor an index copy.
TEST(SplitFolders, AnotherAccountSwappingTheInputOrTheFolderBeforeTheFirstClipGetsNothing) {
  struct Case {
    const char* name;
    const char* container;
    bool unindexed;
    bool swapFolder;  // else the input
    const char* when;  // replace_file_preload's SCISSEL_REPLACE_WHEN, on the input
  };
  const Case cases[] = {
      {"input-mp4-after-load", "mp4", false, false, "closed"},
      {"input-avi-after-load", "avi", false, false, "closed"},
      {"input-wmv-before-index-copy", "asf", true, false, "thread-open"},
      {"folder-wmv-after-load", "asf", true, true, "closed"},
      {"folder-mp4-after-load", "mp4", false, true, "closed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureSpec spec = Spec(c.container, 6);
    spec.unindexed = c.unindexed;
    SCISSEL_FIXTURE_OR_SKIP(fixture, spec);
    const std::string ext = fs::path(fixture).extension().string();
    const std::string shared = SharedFolder(std::string("before-first-clip-") + c.name);
    const std::string input = shared + "movie" + ext;
    fs::copy_file(fixture, input);
    chmod(input.c_str(), 0600);
    const std::string out = shared + "out", moved = shared + "out.moved";
    fs::create_directory(out);
    chmod(out.c_str(), 0777);
    // The run's user's own things, out of the other account's reach: a folder (mode 0700) with
    // clips of its own, and another video (ten pictures a second) only that user can read.
    const std::string victim = FreshFolder("split-stops-victims", std::string("before-first-clip-") + c.name);
    FixtureSpec otherSpec = spec;
    otherSpec.frameRate = {10, 1};
    const std::string others = victim + "others" + ext;
    fs::copy_file(scissel::testmedia::MakeFixture(otherSpec), others);
    chmod(others.c_str(), 0600);
    const std::string theirs = "the user's own clip, never to be replaced";
    for (int n = 1; n <= 3; ++n) std::ofstream(victim + "movie_" + std::to_string(n) + ext) << theirs;
    chmod(victim.c_str(), 0700);
    const std::vector<std::string> victimNames = FolderNames(victim);

    // The driver marks the moment with a file beside the input and waits until it is gone.
    const std::string moment = input + ".moment";
    const pid_t racer = fork();
    if (racer == 0) {
      BecomeOtherUser();
      WaitForMoment(moment);
      const std::string staged = shared + "staged";
      const bool swapped = c.swapFolder
                               ? rename(out.c_str(), moved.c_str()) == 0 && symlink(victim.c_str(), out.c_str()) == 0
                               : symlink(others.c_str(), staged.c_str()) == 0 && rename(staged.c_str(), input.c_str()) == 0;
      unlink(moment.c_str());
      _exit(swapped ? 0 : 1);
    }
    RunResult run = Finish(Start(Driver(SplitArgs(input, out, 3)), HeldMoment(input, others, c.when)));
    int racerStatus = 0;
    waitpid(racer, &racerStatus, 0);
    ASSERT_TRUE(WIFEXITED(racerStatus) && WEXITSTATUS(racerStatus) == 0) << "the other account did not swap";

    EXPECT_EQ(run.exitCode, 1) << run.output;
    const std::string says = c.swapFolder ? "the output folder '" + out + "' was replaced or moved away during the run"
                                          : "The input '" + input + "' was changed or replaced after it was loaded";
    EXPECT_NE(run.output.find(says), std::string::npos) << run.output;
    EXPECT_TRUE(run.written.empty()) << run.output;
    EXPECT_EQ(FolderNames(victim), victimNames);
    for (int n = 1; n <= 3; ++n)
      EXPECT_TRUE(FileBytes(victim + "movie_" + std::to_string(n) + ext) == theirs) << n;
    EXPECT_TRUE(fs::is_empty(c.swapFolder ? moved : out));
    // Nothing beside the input either, no temporary file, and no index copy but the input's own.
    std::vector<std::string> expected{"movie" + ext};
    if (c.swapFolder && c.unindexed) expected.push_back("movie_idx" + ext);
    expected.push_back("out");
    if (c.swapFolder) expected.push_back("out.moved");
    EXPECT_EQ(FolderNames(shared), expected);
  }
}

// The index copy of an unindexed Windows Media input is never open to more readers than the
// input: it takes the input's permission bits, which the umask narrows and never widens, so
// another account cannot read the copy of a 0600 recording in a folder it can reach. A default
// access list on the folder that names that account (by user or by group, as shared media folders
// have) gives the copy nothing: the copy has the input's own list, none when the input has none.
TEST(SplitFolders, TheIndexCopyIsReadableByNobodyWhoCannotReadTheInput) {
  FixtureSpec spec = Spec("asf", 3);
  spec.unindexed = true;
  SCISSEL_FIXTURE_OR_SKIP(fixture, spec);
  const struct Case {
    mode_t input, umask;
    const char* folderDefault;  // setfacl's default list of the input's folder, or nullptr
    const char* inputList;      // the input's own list, or nullptr
    bool otherReads;            // the copy, as root
  } cases[] = {
      {0600, 0, nullptr, nullptr, false},     {0640, 0, nullptr, nullptr, false},
      {0644, 027, nullptr, nullptr, false},   {0640, 0, "u:65534:r", nullptr, false},
      {0640, 0, "g:65534:r", nullptr, false}, {0640, 0, "u:65534:r", "u:65534:r", true},
  };
  for (const Case& c : cases) {
    char name[64];
    std::snprintf(name, sizeof name, "copy-mode-%03o-%03o-%s-%s", static_cast<unsigned>(c.input),
                  static_cast<unsigned>(c.umask), c.folderDefault ? c.folderDefault : "none",
                  c.inputList ? "listed" : "plain");
    SCOPED_TRACE(name);
    const std::string shared = SharedFolder(name);
    const std::string input = shared + "movie.wmv", copy = shared + "movie_idx.wmv", out = shared + "out";
    fs::copy_file(fixture, input);
    chmod(input.c_str(), c.input);
    if (c.inputList) SET_FACL_OR_SKIP(std::string("-m ") + c.inputList, input);
    if (c.folderDefault) SET_FACL_OR_SKIP(std::string("-d -m ") + c.folderDefault, shared);
    // Without a umask to narrow it, the copy is readable by exactly whom the input is.
    if (getuid() == 0 && c.umask == 0) {
      ASSERT_EQ(OtherAccountCanRead(input), c.otherReads);
    }
    fs::create_directory(out);
    const RunResult run = Finish(Start(Driver(SplitArgs(input, out, 2)), [&] { umask(c.umask); }));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    struct stat st {};
    ASSERT_EQ(stat(copy.c_str(), &st), 0) << run.output;
    EXPECT_EQ(st.st_mode & 07777, c.input & ~c.umask);
    EXPECT_EQ(AccessListBytes(copy), c.inputList ? AccessListBytes(input) : "");
    if (getuid() == 0) {
      EXPECT_EQ(OtherAccountCanRead(copy), c.otherReads);
    }
  }
}

// The input's folder takes no file from the account that runs the split (a folder of root's,
// mode 0755, and the other account runs it; a folder of mode 0555 when the tests do not run as
// root): the index copy fails naming the folder and saying that nothing was split, before the
// writer's own text, and nothing is written anywhere.
TEST(SplitFolders, AnIndexCopyRefusedByTheInputsFolderNamesTheFolder) {
  FixtureSpec spec = Spec("asf", 3);
  spec.unindexed = true;
  SCISSEL_FIXTURE_OR_SKIP(fixture, spec);
  const std::string videos = FreshFolder("split-stops", "index-folder-refuses");
  const std::string input = PlaceInput(fixture, videos, "movie.wmv");
  const std::string out = SharedFolder("index-folder-refuses-out");
  chmod(videos.c_str(), getuid() == 0 ? 0755 : 0555);
  const RunResult run = Finish(Start(Driver(SplitArgs(input, out, 2)), BecomeOtherUser));
  chmod(videos.c_str(), 0755);
  EXPECT_EQ(run.exitCode, 1) << run.output;
  const std::string folder = videos.substr(0, videos.size() - 1);
  const size_t says = run.output.find("The folder '" + folder +
                                      "' of the input cannot be written by this program (Permission denied): the "
                                      "index copy cannot be made beside the input, and nothing was split.");
  EXPECT_NE(says, std::string::npos) << run.output;
  EXPECT_LT(says, run.output.find("BeginWriting failed")) << run.output;
  EXPECT_EQ(FolderNames(videos), std::vector<std::string>{"movie.wmv"});
  EXPECT_TRUE(fs::is_empty(out));
}

// Another account that may rename entries in the folder above the input's (mode 0777, no sticky
// bit) swaps the input's folder, at a moment of the run, for a link to a folder of its own that
// holds a link to the input (the run would read the very input there) and a video of its own under
// the copy's name. Once the input is loaded, the copy is written into the folder it was loaded
// from or nowhere; once the copy is written, its name is read only while it leads into that
// folder. The run fails saying so; nothing is written into the other account's folder, no clip
// is cut, and the input's folder keeps only what it held (and the copy written into it).
TEST(SplitFolders, AnotherAccountSwappingTheInputsFolderGetsNoIndexCopyAndNoClip) {
  FixtureSpec spec = Spec("asf", 4);
  spec.unindexed = true;
  SCISSEL_FIXTURE_OR_SKIP(fixture, spec);
  FixtureSpec otherSpec = Spec("asf", 4);
  otherSpec.frameRate = {10, 1};
  const std::string others = scissel::testmedia::MakeFixture(otherSpec);
  const struct Case {
    const char* name;
    mode_t folderMode;  // the input's folder, the run's user's own
    const char* when;   // replace_file_preload's SCISSEL_REPLACE_WHEN, on the input
    bool copyWritten;   // the swap comes once the copy has its name; the other account's
                        // folder then holds a video of its own under the copy's name
  } cases[] = {
      {"after-load-0755", 0755, "closed", false},
      {"after-load-0711", 0711, "closed", false},
      {"after-copy", 0755, "commit:movie_idx.wmv", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string shared = SharedFolder(std::string("input-folder-") + c.name);
    const std::string videos = shared + "videos", moved = shared + "videos.moved", theirs = shared + "theirs";
    fs::create_directory(videos);
    const std::string input = videos + "/movie.wmv";
    fs::copy_file(fixture, input);
    chmod(input.c_str(), 0600);
    chmod(videos.c_str(), c.folderMode);
    // The other account's folder (mode 0755): a link to the input where the run would look for it.
    fs::create_directory(theirs);
    fs::create_symlink(moved + "/movie.wmv", theirs + "/movie.wmv");
    if (c.copyWritten) fs::copy_file(others, theirs + "/movie_idx.wmv");
    if (getuid() == 0)
      for (const std::string& name : FolderNames(theirs)) lchown((theirs + "/" + name).c_str(), kNobody, kNoGroup);
    if (getuid() == 0) chown(theirs.c_str(), kNobody, kNoGroup);
    const std::vector<std::string> theirNames = FolderNames(theirs);
    const std::string out = FreshFolder("split-stops", std::string("input-folder-out-") + c.name);

    // The driver marks the moment with a file beside the input and waits until it is gone from
    // the input's path: the other account's swap takes it away.
    const std::string moment = input + ".moment";
    const pid_t racer = fork();
    if (racer == 0) {
      BecomeOtherUser();
      WaitForMoment(moment);
      _exit(rename(videos.c_str(), moved.c_str()) == 0 && symlink(theirs.c_str(), videos.c_str()) == 0 ? 0 : 1);
    }
    const RunResult run = Finish(Start(Driver(SplitArgs(input, out, 2)), HeldMoment(input, input, c.when)));
    int racerStatus = 0;
    waitpid(racer, &racerStatus, 0);
    ASSERT_TRUE(WIFEXITED(racerStatus) && WEXITSTATUS(racerStatus) == 0) << "the other account did not swap";

    EXPECT_EQ(run.exitCode, 1) << run.output;
    const std::string says = c.copyWritten ? "The folder '" + videos + "' of the index copy '" + videos +
                                                 "/movie_idx.wmv' was moved away or replaced"
                                           : "The folder '" + videos +
                                                 "' the input was loaded from was moved away or "
                                                 "replaced after the input was loaded";
    EXPECT_NE(run.output.find(says), std::string::npos) << run.output;
    EXPECT_TRUE(run.written.empty()) << run.output;
    EXPECT_TRUE(fs::is_empty(out)) << run.output;
    EXPECT_EQ(FolderNames(theirs), theirNames);
    if (c.copyWritten) {
      EXPECT_EQ(FileBytes(theirs + "/movie_idx.wmv"), FileBytes(others));
    }
    std::vector<std::string> kept{"movie.wmv", "movie.wmv.moment"};
    if (c.copyWritten) kept.push_back("movie_idx.wmv");
    EXPECT_EQ(FolderNames(moved), kept);
  }
}

// The input changes while its index copy is made (its owner appends to it, just as the copy's
// file is created): the run fails saying so, no copy is left beside the input, and a second run
// on the input as it was splits it.
TEST(SplitFolders, AnIndexCopyOfAnInputChangedMeanwhileIsNotKept) {
  FixtureSpec spec = Spec("asf", 4);
  spec.unindexed = true;
  SCISSEL_FIXTURE_OR_SKIP(fixture, spec);
  const std::string folder = FreshFolder("split-stops", "index-input-changed");
  const std::string input = PlaceInput(fixture, folder, "movie.wmv");
  const std::string out = folder + "out/", moment = input + ".moment";
  fs::create_directory(out);
  const pid_t owner = fork();
  if (owner == 0) {
    WaitForMoment(moment);
    std::ofstream(input, std::ios::app) << "more";
    _exit(unlink(moment.c_str()) == 0 ? 0 : 1);
  }
  const RunResult changed = Finish(Start(Driver(SplitArgs(input, out, 2)), HeldMoment(input, input, "created:.part")));
  int ownerStatus = 0;
  waitpid(owner, &ownerStatus, 0);
  ASSERT_TRUE(WIFEXITED(ownerStatus) && WEXITSTATUS(ownerStatus) == 0) << "the input was not changed";
  EXPECT_EQ(changed.exitCode, 1) << changed.output;
  EXPECT_NE(changed.output.find("The input '" + input +
                                "' was changed or replaced after it was loaded, while its index copy was made: the "
                                "copy was not kept"),
            std::string::npos)
      << changed.output;
  EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"movie.wmv", "out"}));
  EXPECT_TRUE(fs::is_empty(out));

  fs::resize_file(input, fs::file_size(fixture));
  const RunResult again = Finish(Start(Driver(SplitArgs(input, out, 2))));
  EXPECT_EQ(again.exitCode, 0) << again.output;
  EXPECT_EQ(again.written, (std::vector<std::string>{out + "movie_1.wmv", out + "movie_2.wmv"}));
  EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"movie.wmv", "movie_idx.wmv", "out"}));
}

}  // namespace
