// split_run as people reach a command-line tool: --help and --version, refusals that name the
// flag and the value that is wrong, and a terminal that shows only the program's own words.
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

namespace {

struct Printed {
  int exitCode = -1;
  std::string out;  // stdout
  std::string err;  // stderr
};

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs split_run with stdout and stderr kept apart; a run still going after two minutes is killed
// and reported with exit code -1.
Printed RunSplitRun(const std::vector<std::string>& args) {
  static int runs = 0;
  const std::string folder =
      FreshFolder("split-arguments", "log-" + std::to_string(getpid()) + "-" + std::to_string(++runs));
  const pid_t pid = fork();
  if (pid == 0) {
    if (!std::freopen((folder + "out.txt").c_str(), "w", stdout) ||
        !std::freopen((folder + "err.txt").c_str(), "w", stderr))
      _exit(127);
    std::vector<char*> argv{const_cast<char*>(SPLIT_RUN_PATH)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(SPLIT_RUN_PATH, argv.data());
    _exit(127);
  }
  Printed printed;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      printed.err = "(killed after two minutes)";
      return printed;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  printed.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  printed.out = Read(folder + "out.txt");
  printed.err = Read(folder + "err.txt");
  return printed;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(SplitRunArguments, HelpVersionAndEveryRefusalNameWhatIsWrong) {
  scissel::testmedia::FixtureSpec spec;
  spec.container = "avi";
  spec.seconds = 3;
  SCISSEL_FIXTURE_OR_SKIP(input, spec);
  const std::string out = FreshFolder("split-arguments", "refusals");
  const std::vector<std::string> base{"--input", input, "--output", out};
  auto with = [&](std::vector<std::string> more) {
    more.insert(more.begin(), base.begin(), base.end());
    return more;
  };

  struct Case {
    std::vector<std::string> args;
    int exitCode;
    bool onStdout;                      // the text is looked for on stdout, else on stderr
    std::vector<std::string> mustHave;  // each of them
    std::vector<std::string> mustLack;
  };
  // Every flag, the two defaults and what each mode does.
  const std::vector<std::string> help{
      "--input FILE", "--output DIR", "--mode",     "--clips N",  "--seconds N",  "--start S",    "--stop S",
      "--resize",     "--width W",    "--height H", "--verbose",  "--version",    "-h, --help",   "default 2",
      "default 5",    "count ",       "duration ",  "selection ", "equal length", "a clip every", "one clip from"};
  const Case cases[] = {
      {{"--help"}, 0, true, help, {}},
      {{"-h"}, 0, true, help, {}},
      // Help wins over a value that would be refused.
      {with({"--mode", "count", "--clips", "0", "--help"}), 0, true, {"default 2"}, {}},
      {{"--version"}, 0, true, {"split_run", "7.0"}, {"usage"}},
      // A range refusal names the flag, its value and its own range, and no other field's.
      {with({"--mode", "count", "--clips", "0"}), 2, false, {"--clips 0", "2 to 100"}, {"99999", "3200"}},
      {with({"--mode", "count", "--clips", "101"}), 2, false, {"--clips 101", "2 to 100"}, {"99999", "3200"}},
      {with({"--mode", "duration", "--seconds", "0"}), 2, false, {"--seconds 0", "1 to 99999"}, {"100", "3200"}},
      {with({"--mode", "selection", "--start", "-1", "--stop", "5"}),
       2,
       false,
       {"--start -1", "0 to 999999.99"},
       {"3200"}},
      {with({"--mode", "count", "--resize", "keep", "--width", "3201", "--height", "240"}),
       2,
       false,
       {"--width 3201", "20 to 3200"},
       {"99999"}},
      // The window holds a field to its range whatever the mode: so does the command line.
      {with({"--mode", "duration", "--clips", "1"}), 2, false, {"--clips 1", "2 to 100"}, {}},
      {with({"--mode", "count", "--clips", "many"}), 2, false, {"--clips", "'many'", "2 to 100"}, {}},
      {with({"--mode", "slices"}), 2, false, {"'slices'", "count, duration or selection"}, {}},
      // A stop before the start is said as such, not as a selection too short.
      {with({"--mode", "selection", "--start", "13", "--stop", "5.5"}),
       2,
       false,
       {"--stop 5.5 comes before --start 13"},
       {"at least 2 seconds long"}},
      // A size without a resize mode would be dropped without a word: refused, saying why.
      {with({"--mode", "count", "--width", "320"}), 2, false, {"--width", "--resize stretch", "--resize keep"}, {}},
      {with({"--mode", "count", "--resize", "none", "--height", "240"}), 2, false, {"--height", "--resize"}, {}},
      {with({"--mode", "count", "--bogus", "1"}), 2, false, {"unknown option --bogus", "--help"}, {}},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    const Printed run = RunSplitRun(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    const std::string& text = c.onStdout ? run.out : run.err;
    std::string missing, extra;
    for (const auto& part : c.mustHave)
      if (!Has(text, part)) missing += " '" + part + "'";
    for (const auto& part : c.mustLack)
      if (Has(text, part)) extra += " '" + part + "'";
    EXPECT_EQ(missing + extra, "") << "missing:" << missing << "; not wanted:" << extra << "; in:\n" << text;
    // Help and version go to stdout alone; a refusal is one line and a hint on stderr.
    EXPECT_EQ(c.onStdout ? run.err : run.out, "");
    EXPECT_TRUE(fs::is_empty(out)) << "a refused run wrote into the output folder";
  }
}

// FFmpeg's own log ("[mov,mp4,... @ 0x55...] moov atom not found") never reaches the terminal:
// a text file named like a video and a video with damaged pictures give the program's words
// only. --verbose shows the library's log, which proves each input makes it talk.
TEST(SplitRunArguments, FfmpegsOwnLogReachesTheTerminalOnlyWithVerbose) {
  scissel::testmedia::FixtureSpec spec;
  spec.container = "mpeg";  // a program stream: damaged packets make the decoders say so
  spec.seconds = 3;
  SCISSEL_FIXTURE_OR_SKIP(fixture, spec);
  const std::string folder = FreshFolder("split-arguments", "ffmpeg-log");
  const std::string text = folder + "notes.mp4";
  std::ofstream(text) << "Shopping list\nmilk\nbread\n";
  // The middle third of the file overwritten: the headers stay, the pictures there are garbage.
  const std::string damaged = folder + "damaged.mpg";
  fs::copy_file(fixture, damaged);
  {
    std::fstream f(damaged, std::ios::in | std::ios::out | std::ios::binary);
    const auto size = fs::file_size(damaged);
    f.seekp(static_cast<std::streamoff>(size / 3));
    for (std::uintmax_t i = 0; i < size / 3; ++i) f.put(static_cast<char>((i * 151 + 7) & 0xFF));
  }

  for (const std::string& input : {text, damaged}) {
    SCOPED_TRACE(input);
    std::vector<std::string> args{"--input", input,   "--output", FreshFolder("split-arguments", "ffmpeg-log-out"),
                                  "--mode",  "count", "--clips",  "2"};
    const Printed quiet = RunSplitRun(args);
    EXPECT_NE(quiet.exitCode, -1) << quiet.err;
    EXPECT_FALSE(Has(quiet.err, " @ 0x")) << quiet.err;
    EXPECT_FALSE(Has(quiet.out, " @ 0x")) << quiet.out;
    if (input == text) {
      EXPECT_EQ(quiet.exitCode, 2);
      EXPECT_FALSE(Has(quiet.err, "moov atom")) << quiet.err;
      EXPECT_TRUE(Has(quiet.err, "split_run: the input '")) << quiet.err;
      EXPECT_EQ(std::count(quiet.err.begin(), quiet.err.end(), '\n'), 1) << quiet.err;
    }

    args[3] = FreshFolder("split-arguments", "ffmpeg-log-verbose");
    args.push_back("--verbose");
    const Printed shown = RunSplitRun(args);
    EXPECT_TRUE(Has(shown.err, " @ 0x")) << "the input did not make FFmpeg talk:\n" << shown.err;
  }
}

}  // namespace
