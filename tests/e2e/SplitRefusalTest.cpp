// Runs that split_run must refuse before a clip is written, tried as a user runs it. Each refusal
// says why and leaves the output folder as it was, a file of the user's there included.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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

// Runs split_run with its output collected; a run that has not ended after maxSeconds is killed
// (and reported with exit code -1), so a hang fails the case instead of the whole suite.
RunResult RunDriver(const std::vector<std::string>& args, const std::string& cwd = "", int maxSeconds = 120) {
  RunResult result;
  // Each test of the suite is its own process, perhaps run side by side: a log of its own.
  static int runs = 0;
  const std::string log =
      FreshFolder("split-refusal", "log-" + std::to_string(getpid()) + "-" + std::to_string(++runs)) + "output.txt";
  const pid_t pid = fork();
  if (pid == 0) {
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    FILE* out = std::freopen(log.c_str(), "w", stdout);
    if (!out || dup2(fileno(stdout), 2) < 0) _exit(127);
    std::vector<char*> argv{const_cast<char*>(SPLIT_RUN_PATH)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(SPLIT_RUN_PATH, argv.data());
    _exit(127);
  }
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(maxSeconds);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      result.output = "(killed after " + std::to_string(maxSeconds) + " s)\n";
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::ifstream in(log);
  result.output = std::string(std::istreambuf_iterator<char>(in), {});
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names in a folder, sorted.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SplitRefusal, AHeaderClaimingYearsIsRefusedAndTheUsersFileUnderTheInputsNameStays) {
  FixtureSpec spec;
  spec.container = "avi";  // MPEG-4 video and MP3 sound
  spec.seconds = 3;
  SCISSEL_FIXTURE_OR_SKIP(fixture, spec);
  const std::vector<std::string> modes[] = {
      {"--mode", "count", "--clips", "2"},
      {"--mode", "duration", "--seconds", "5"},
  };
  for (const auto& mode : modes) {
    SCOPED_TRACE(mode[1]);
    const std::string folder = FreshFolder("split-refusal", "damaged-" + mode[1]);
    const std::string input = scissel::testmedia::AviClaimingYears(fixture, folder + "in.avi");
    const std::string out = folder + "out/";
    fs::create_directories(out);
    const std::string users = "a file of the user's, named like the input";
    std::ofstream(out + "in.avi", std::ios::binary) << users;

    std::vector<std::string> args{"--input", input, "--output", out};
    args.insert(args.end(), mode.begin(), mode.end());
    const RunResult run = RunDriver(args);
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find("more than 24 days"), std::string::npos) << run.output;
    EXPECT_EQ(Bytes(out + "in.avi"), users);
    EXPECT_EQ(Names(out), std::vector<std::string>{"in.avi"});
  }
}

// A clip carries one audio stream: an input with two (another language, a commentary) is refused
// before the run, with the build's audio text and then why, and no codec hint; no clip is written.
TEST(SplitRefusal, TwoAudioStreamsAreRefusedWithTheAudioTextAndWhy) {
  for (const char* container : {"mp4", "matroska"}) {
    FixtureSpec spec;
    spec.container = container;
    spec.seconds = 4;
    spec.secondAudio = true;
    SCISSEL_FIXTURE_OR_SKIP(input, spec);
    for (const char* mode : {"count", "selection"}) {
      SCOPED_TRACE(std::string(container) + " " + mode);
      const std::string out = FreshFolder("split-refusal", std::string("two-audio-") + container + "-" + mode);
      const RunResult run =
          RunDriver({"--input", input, "--output", out, "--mode", mode, "--clips", "2", "--start", "0", "--stop", "3"});
      EXPECT_EQ(run.exitCode, 2) << run.output;
      EXPECT_EQ(run.output,
                "split_run: Connect audio stream to Muxer Failed\nThe input has 2 sound streams (another language or "
                "a commentary, say), and only one can be cut.\n");
      EXPECT_TRUE(Names(out).empty()) << run.output;
    }
  }
}

// The folder "." gives clip names as short as "./a.avi", which the muxer refuses (7 characters or
// fewer); the driver hands it whole paths, so the run writes its clips there.
TEST(SplitRefusal, AShortRelativeOutputNameIsSplitUnderItsWholePath) {
  FixtureSpec spec;
  spec.container = "avi";
  spec.seconds = 3;
  SCISSEL_FIXTURE_OR_SKIP(fixture, spec);
  const std::string folder = FreshFolder("split-refusal", "short-name");
  const std::string input = folder + "a.avi";
  fs::copy_file(fixture, input);
  const std::string out = folder + "out/";
  fs::create_directories(out);
  const RunResult run = RunDriver({"--input", input, "--output", ".", "--mode", "count", "--clips", "2"}, out);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(Names(out), (std::vector<std::string>{"a_1.avi", "a_2.avi"})) << run.output;
}

}  // namespace
