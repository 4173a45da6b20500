// The real program on a display of its own, ended in the middle of its work as the system ends it
// (logout, kill, its terminal closed) and as the user closes it: the clip in work and an
// unfinished index copy go, whole clips stay, nothing hidden is left, and the program ends.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <sys/resource.h>

#include <algorithm>
#include <functional>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/AppTestSupport.h"
#include "tests/app/GuiSession.h"
#include "tests/media/test_media.h"

namespace {

namespace fs = std::filesystem;
using apptest::DluX;
using apptest::DluY;

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool HasUnfinishedFile(const std::string& folder) {
  for (const auto& name : Names(folder))
    if (name.find(".part") != std::string::npos) return true;
  return false;
}

template <class Done>
bool WaitUntil(Done done, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

class GuiStop : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(SCISSEL_SCREENSHOT_DIR);
    if (!session.StartDisplay()) GTEST_SKIP() << session.error();
  }
  void Shot(const std::string& name) { session.Screenshot(SCISSEL_SCREENSHOT_DIR "/" + name); }
  // The program started, the input and output typed in, Start pressed; beforeStart runs once the
  // program is up.
  void StartSplit(const std::string& input, const std::string& out, const std::string& clips,
                  const std::function<void()>& beforeStart = {}, const std::vector<std::string>& env = {}) {
    StartProgram(beforeStart, env);
    if (HasFatalFailure()) return;
    At(289, 43);
    session.Type(input);
    At(289, 128);
    session.Type(out);
    At(100, 210);
    session.Key("End BackSpace BackSpace");
    session.Type(clips);
    At(406, 233);
  }
  // The program started and its main window found; beforeStart runs once the program is up.
  void StartProgram(const std::function<void()>& beforeStart = {}, const std::vector<std::string>& env = {}) {
    ASSERT_TRUE(session.StartProgram(SCISSEL_PROGRAM_PATH, {}, env)) << session.error();
    if (beforeStart) beforeStart();
    const std::string window = session.WaitForWindow("Cleavix 7.0", 30);
    ASSERT_FALSE(window.empty()) << "the main window did not appear; " << session.DisplayState();
    ASSERT_TRUE(session.WindowOrigin(window, &x0, &y0));
  }
  // An unindexed Windows Media input, loaded with Start and Yes at the index prompt; returns once
  // the copy is being written.
  void StartIndexCopy(const std::string& folder, const scissel::testmedia::FixtureSpec& spec = Unindexed(),
                      const std::vector<std::string>& env = {}) {
    SCISSEL_FIXTURE_OR_SKIP(fixture, spec);
    fs::copy_file(fixture, folder + "/movie.wmv");
    StartSplit(folder + "/movie.wmv", folder, "3", {}, env);
    // The box is titled with the program's name.
    ASSERT_FALSE(session.WaitForTitledWindow("scissel", 60).empty()) << "no index prompt";
    ASSERT_FALSE(HasUnfinishedFile(folder)) << ::testing::PrintToString(Names(folder));
    session.Key("Return");  // Yes
    ASSERT_TRUE(WaitUntil([&] { return HasUnfinishedFile(folder); }, 60)) << "no index copy was started";
  }
  static scissel::testmedia::FixtureSpec Unindexed() {
    scissel::testmedia::FixtureSpec spec;
    spec.container = "asf";
    // Long and large enough that its copy takes many seconds, so the stop comes while it runs.
    spec.seconds = 120;
    spec.width = 640;
    spec.height = 480;
    spec.unindexed = true;
    return spec;
  }
  void At(int dluX, int dluY) { session.Click(x0 + DluX(dluX), y0 + DluY(dluY)); }
  // A box titled with the program's name appears while the program runs (up to two minutes).
  void ExpectBox() {
    std::string box;
    WaitUntil(
        [&] {
          box = session.WaitForTitledWindow("scissel", 1);
          return !box.empty() || !session.ProgramRunning();
        },
        120);
    ASSERT_FALSE(box.empty()) << "no box; program running: " << session.ProgramRunning() << ", wait status "
                              << session.exitStatus();
  }
  // Ended by `sig` itself, after its own clean-up.
  void ExpectEndedBy(int sig) {
    ASSERT_TRUE(session.WaitForExit(60)) << "the program did not end";
    const int status = session.exitStatus();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "wait status " << status;
  }

  apptest::GuiSession session;
  int x0 = 0, y0 = 0;
};

// A signal while the third clip of ten is written: the finished clips stay whole, the one in work
// goes, and the program ends.
TEST_F(GuiStop, ASignalDuringASplitKeepsTheWholeClipsAndEndsTheProgram) {
  scissel::testmedia::FixtureSpec spec;
  spec.seconds = 30;
  spec.width = 640;
  spec.height = 480;
  SCISSEL_FIXTURE_OR_SKIP(input, spec);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    const std::string out = apptest::MakeEmptyFolder("gui-stop-split-" + std::to_string(sig));
    StartSplit(input, out, "10");
    const std::string base = out + "/" + fs::path(input).stem().string();
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(base + "_2.mp4"); }, 120)) << "no second clip";
    Shot("stop_signal_" + std::to_string(sig) + "_split.png");
    ASSERT_TRUE(session.Signal(sig));
    ExpectEndedBy(sig);

    const std::vector<std::string> names = Names(out);
    ASSERT_FALSE(HasUnfinishedFile(out)) << ::testing::PrintToString(names);
    ASSERT_GE(names.size(), 2u);
    EXPECT_LT(names.size(), 10u);
    for (size_t n = 1; n <= names.size(); ++n) {
      const std::string clip = base + "_" + std::to_string(n) + ".mp4";
      ASSERT_TRUE(fs::exists(clip)) << ::testing::PrintToString(names);
      // Three seconds at 25 pictures a second.
      EXPECT_NEAR(static_cast<int>(scissel::testmedia::DecodeFrameIndices(clip).size()), 75, 1)
          << "clip " << n << " is not whole";
    }
  }
}

// A signal while a picker, a box or the system menu is up ends the program as it ends it idle:
// the modal window's loop is left at once, not waited on until the user closes the window.
TEST_F(GuiStop, ASignalEndsTheProgramWhateverModalWindowIsUp) {
  const struct {
    const char* name;
    std::function<void()> open;
  } cases[] = {
      {"open_file", [&] { At(420, 42); }},                              // the input's Browse…
      {"folder", [&] { At(420, 127); }},                                // the output folder's Browse…
      {"system_menu", [&] { session.RightClick(x0 + 200, y0 + 10); }},  // on the title strip
      {"box", [&] { At(406, 233); }},                                   // Start with nothing chosen
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartProgram();
    if (HasFatalFailure()) return;
    const std::vector<std::string> before = session.VisibleWindows();
    c.open();
    ASSERT_FALSE(session.WaitForNewWindow(before, 30).empty()) << "it did not open";
    Shot(std::string("stop_signal_under_") + c.name + ".png");
    ASSERT_TRUE(session.Signal(SIGTERM));
    const bool ended = session.WaitForExit(20);
    EXPECT_TRUE(ended) << "the program stayed up under its modal window";
    if (!ended) {  // ended by force, so that the next case starts alone on the display
      session.Signal(SIGKILL);
      ASSERT_TRUE(session.WaitForExit(20));
      continue;
    }
    const int status = session.exitStatus();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "wait status " << status;
  }
}

// A signal while the box that asks to stop the split first is up: the run stops as Cancel stops
// it (the clip in work goes, the whole ones stay) and the program ends.
TEST_F(GuiStop, ASignalUnderTheBoxOfARunStopsTheRunAndEndsTheProgram) {
  scissel::testmedia::FixtureSpec spec;
  spec.seconds = 6;
  spec.width = 320;
  spec.height = 240;
  SCISSEL_FIXTURE_OR_SKIP(input, spec);
  const std::string out = apptest::MakeEmptyFolder("gui-stop-run-box");
  // The encoders slowed, so that the box comes while the second clip is written.
  StartSplit(input, out, "3", {}, {"LD_PRELOAD=" SCISSEL_SLOW_ENCODE, "SCISSEL_TEST_FRAME_DELAY_MS=40"});
  if (HasFatalFailure()) return;
  const std::string base = out + "/" + fs::path(input).stem().string();
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(base + "_1.mp4"); }, 120)) << "no first clip";
  At(447, 7);  // close: the run must be stopped first
  ExpectBox();
  if (HasFatalFailure()) return;
  Shot("stop_signal_under_run_box.png");
  ASSERT_TRUE(session.Signal(SIGTERM));
  ExpectEndedBy(SIGTERM);

  const std::vector<std::string> names = Names(out);
  ASSERT_FALSE(HasUnfinishedFile(out)) << ::testing::PrintToString(names);
  ASSERT_FALSE(names.empty());
  EXPECT_LT(names.size(), 3u) << ::testing::PrintToString(names);
  for (size_t n = 1; n <= names.size(); ++n) {
    const std::string clip = base + "_" + std::to_string(n) + ".mp4";
    ASSERT_TRUE(fs::exists(clip)) << ::testing::PrintToString(names);
    // Two seconds at 25 pictures a second.
    EXPECT_NEAR(static_cast<int>(scissel::testmedia::DecodeFrameIndices(clip).size()), 50, 1)
        << "clip " << n << " is not whole";
  }
}

// A signal while the index copy is written: the copy stops, its file goes, the input stays.
TEST_F(GuiStop, ASignalDuringTheIndexCopyRemovesTheCopyAndEndsTheProgram) {
  const std::string folder = apptest::MakeEmptyFolder("gui-stop-index");
  StartIndexCopy(folder);
  if (HasFatalFailure() || IsSkipped()) return;
  Shot("stop_signal_index_copy.png");
  ASSERT_TRUE(session.Signal(SIGTERM));
  ExpectEndedBy(SIGTERM);
  EXPECT_EQ(Names(folder), std::vector<std::string>{"movie.wmv"});
}

// The close button while the index copy is written: the copy stops at once instead of running to
// its end, and its file goes.
TEST_F(GuiStop, ClosingDuringTheIndexCopyStopsItAndRemovesTheCopy) {
  const std::string folder = apptest::MakeEmptyFolder("gui-close-index");
  StartIndexCopy(folder);
  if (HasFatalFailure() || IsSkipped()) return;
  Shot("close_during_index_copy.png");
  At(447, 7);  // close
  ASSERT_TRUE(session.WaitForExit(60)) << "the program did not end";
  const int status = session.exitStatus();
  EXPECT_TRUE(WIFEXITED(status)) << "wait status " << status;
  EXPECT_EQ(Names(folder), std::vector<std::string>{"movie.wmv"});
}

// Cancel in the progress window while the index copy is written (its encoders slowed, so that the
// click comes while it runs): the window goes and stays away, the main window's controls work again
// while the copy goes on (Start says the copy is still being made), and once the copy is finished
// Start splits it.
TEST_F(GuiStop, CancelDuringTheIndexCopyHidesItsWindowWhileTheCopyGoesOn) {
  const std::string folder = apptest::MakeEmptyFolder("gui-cancel-index");
  scissel::testmedia::FixtureSpec spec = Unindexed();
  spec.seconds = 8;
  spec.width = 320;
  spec.height = 240;
  StartIndexCopy(folder, spec, {"LD_PRELOAD=" SCISSEL_SLOW_ENCODE, "SCISSEL_TEST_FRAME_DELAY_MS=40"});
  if (HasFatalFailure() || IsSkipped()) return;
  const std::string progress = session.WaitForWindow("Cleavix", 20);
  ASSERT_FALSE(progress.empty()) << "no progress window";
  std::this_thread::sleep_for(std::chrono::seconds(1));  // drawn, for the picture
  Shot("index_copy_progress.png");
  int px = 0, py = 0;
  ASSERT_TRUE(session.WindowOrigin(progress, &px, &py));
  session.Click(px + DluX(110), py + DluY(48));  // Cancel
  ASSERT_TRUE(session.WaitForNoWindow("Cleavix", 10)) << "the progress window stayed";
  ASSERT_TRUE(HasUnfinishedFile(folder)) << "the copy did not go on: " << ::testing::PrintToString(Names(folder));
  Shot("index_copy_cancelled.png");

  At(406, 233);  // Start
  ASSERT_FALSE(session.WaitForTitledWindow("scissel", 20).empty()) << "Start did not answer while the copy runs";
  Shot("index_copy_still_made.png");
  session.Key("Return");

  bool shownAgain = false;
  ASSERT_TRUE(WaitUntil(
      [&] {
        shownAgain = shownAgain || !session.WaitForWindow("Cleavix", 0.05).empty();
        return fs::exists(folder + "/movie_idx.wmv") && !HasUnfinishedFile(folder);
      },
      120))
      << ::testing::PrintToString(Names(folder));
  EXPECT_FALSE(shownAgain) << "the progress window came back during the copy";
  ASSERT_TRUE(session.WaitForNoWindow("Cleavix", 5));
  Shot("index_copy_finished.png");

  At(406, 233);  // Start: the copy is split
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(folder + "/movie_3.wmv"); }, 120))
      << ::testing::PrintToString(Names(folder));
  ASSERT_TRUE(session.WaitForNoWindow("Cleavix", 60)) << "the split did not end";
  EXPECT_EQ(Names(folder),
            (std::vector<std::string>{"movie.wmv", "movie_1.wmv", "movie_2.wmv", "movie_3.wmv", "movie_idx.wmv"}));
}

// Started as nohup starts it, with the hang-up ignored: the hang-up stays ignored, the split goes
// on to its last clip and the program stays; a later SIGTERM still ends it.
TEST_F(GuiStop, AHangUpIgnoredAtStartStaysIgnored) {
  scissel::testmedia::FixtureSpec spec;
  spec.seconds = 12;
  spec.width = 480;
  spec.height = 360;
  SCISSEL_FIXTURE_OR_SKIP(input, spec);
  const std::string out = apptest::MakeEmptyFolder("gui-stop-nohup");
  struct sigaction ignore {}, saved{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGHUP, &ignore, &saved);  // inherited by the program as nohup hands it on
  StartSplit(input, out, "4");
  sigaction(SIGHUP, &saved, nullptr);
  if (HasFatalFailure()) return;
  const std::string base = out + "/" + fs::path(input).stem().string();
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(base + "_1.mp4"); }, 120)) << "no first clip";
  ASSERT_TRUE(session.Signal(SIGHUP));
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(base + "_4.mp4") || !session.ProgramRunning(); }, 120));
  ASSERT_TRUE(session.ProgramRunning()) << "the hang-up ended the program, wait status " << session.exitStatus();
  ASSERT_TRUE(WaitUntil([&] { return !HasUnfinishedFile(out); }, 30));
  Shot("stop_nohup_split_done.png");
  EXPECT_EQ(Names(out).size(), 4u) << ::testing::PrintToString(Names(out));
  ASSERT_TRUE(session.Signal(SIGTERM));
  ExpectEndedBy(SIGTERM);
}

// Under a file size limit a clip's write fails: the program is not killed by SIGXFSZ, it says why
// in a box and leaves no unfinished file.
TEST_F(GuiStop, AFileSizeLimitFailsTheSplitWithABoxAndTheProgramStays) {
  scissel::testmedia::FixtureSpec spec;
  spec.seconds = 12;
  spec.width = 480;
  spec.height = 360;
  SCISSEL_FIXTURE_OR_SKIP(input, spec);
  const std::string out = apptest::MakeEmptyFolder("gui-stop-file-size");
  StartSplit(input, out, "2", [&] {
    // The limit of `ulimit -f`, on the program alone: a quarter of the input's size.
    const rlim_t bytes = fs::file_size(input) / 4;
    struct rlimit limit {
      bytes, bytes
    };
    ASSERT_EQ(prlimit(session.programPid(), RLIMIT_FSIZE, &limit, nullptr), 0);
  });
  if (HasFatalFailure()) return;
  ExpectBox();
  if (HasFatalFailure()) return;
  Shot("stop_file_size_box.png");
  EXPECT_TRUE(session.ProgramRunning());
  EXPECT_FALSE(HasUnfinishedFile(out)) << ::testing::PrintToString(Names(out));
  for (const auto& name : Names(out))
    EXPECT_GT(scissel::testmedia::DecodeFrameIndices(out + "/" + name).size(), 100u) << name << " is not whole";
  session.Key("Return");  // OK
  ASSERT_TRUE(session.WaitForNoWindow("scissel", 30));
  ASSERT_TRUE(session.Signal(SIGTERM));
  ExpectEndedBy(SIGTERM);
}

// A thread or memory that cannot be had once the first clip is begun (a shim takes it away, as an
// address-space limit does): the split fails with a box, no unfinished file stays, and the
// program goes on.
TEST_F(GuiStop, AThreadOrMemoryThatCannotBeHadFailsTheSplitWithABoxAndTheProgramStays) {
  scissel::testmedia::FixtureSpec spec;
  spec.seconds = 6;
  SCISSEL_FIXTURE_OR_SKIP(input, spec);
  for (const char* failure : {"thread:1", "new:1"}) {
    SCOPED_TRACE(failure);
    std::string out;
    // The call taken away is the first after the split begins its first clip; the preview, which
    // streams the same input as it is loaded, may make that call, and then its own playback box says
    // so while the split goes on whole. The case is tried again then (its split kept three whole
    // clips), so that the failure it checks is the split's.
    for (int attempt = 1;; ++attempt) {
      out = apptest::MakeEmptyFolder(std::string("gui-stop-resources-") + failure[0] + std::to_string(attempt));
      StartSplit(input, out, "3", {}, {std::string("LD_PRELOAD=") + RESOURCE_FAILURE_PRELOAD_PATH,
                                       std::string("SCISSEL_FAIL=") + failure});
      if (HasFatalFailure()) return;
      ExpectBox();
      if (HasFatalFailure()) return;
      WaitUntil([&] { return !HasUnfinishedFile(out); }, 60);
      if (attempt == 3 || Names(out).size() != 3) break;
      session.Key("Return");
      ASSERT_TRUE(session.WaitForNoWindow("scissel", 30));
      ASSERT_TRUE(session.Signal(SIGTERM));
      ASSERT_TRUE(session.WaitForExit(60)) << "the program did not end";
    }
    Shot(std::string("stop_resources_box_") + failure[0] + ".png");
    EXPECT_TRUE(session.ProgramRunning());
    EXPECT_TRUE(Names(out).empty()) << ::testing::PrintToString(Names(out));
    session.Key("Return");  // OK
    ASSERT_TRUE(session.WaitForNoWindow("scissel", 30));
    EXPECT_FALSE(session.WaitForWindow("Cleavix 7.0", 5).empty()) << "the main window went";
    EXPECT_TRUE(session.ProgramRunning());
    ASSERT_TRUE(session.Signal(SIGTERM));
    ASSERT_TRUE(session.WaitForExit(60)) << "the program did not end";
  }
}

}  // namespace
