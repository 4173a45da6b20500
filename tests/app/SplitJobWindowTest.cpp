// The window's side of the split job: what it refuses before a run and how it ends a run that
// wrote fewer clips than planned.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/AppMessages.h"
#include "app/ScanDlg.h"
#include "app/ScisselDlg.h"
#include "platform/user/hooks.h"
#include "resources/resource.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/SlowEncoders.h"
#include "tests/media/test_media.h"

namespace {

namespace fs = std::filesystem;
using scissel::testmedia::FixtureSpec;

FixtureSpec TwoSecondsOfWindowsMedia() {
  FixtureSpec spec;
  spec.container = "asf";
  spec.seconds = 2;
  spec.width = 320;
  spec.height = 240;
  return spec;
}

class SplitJobWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    apptest::InitOnce();
    ASSERT_TRUE(dlg.Create(IDD_SCISSEL_DIALOG));
    user::PumpMessages();
  }
  void TearDown() override {
    if (dlg.m_hWnd) dlg.DestroyWindow();
  }
  void Start() {
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_START, BN_CLICKED),
                    reinterpret_cast<LPARAM>(::GetDlgItem(dlg.m_hWnd, IDC_START)));
  }
  // One tick of the progress timer, handled at once (the queue is not pumped).
  void Tick() { dlg.SendMessage(WM_TIMER, IDT_SPLIT_PROGRESS, 0); }
  bool ProgressVisible() {
    ScanDlg* scan = dlg.GetProgressWindow();
    return scan && scan->m_hWnd && scan->IsWindowVisible();
  }
  // Splits input (a 16 s AVI) into four clips in out, the encoders slowed so that what
  // onFirstClip does once the first clip is there comes while later clips are still made, however
  // busy the machine; pumps until the run ends. False when onFirstClip never ran. The progress
  // timer is held from the start, so that its clip index stays 1 for the whole run: a number
  // taken from it instead of from the files shows on every run, not only when the timer happens
  // to lag or to run ahead.
  bool RunInFourSlowClips(const std::string& input, const std::string& out, const std::function<void()>& onFirstClip) {
    if (!dlg.SetInputFile(input.c_str())) return false;
    dlg.SetDlgItemText(IDC_OUTPUT_DIR, out.c_str());
    dlg.SetDlgItemText(IDC_CLIPS, "4");
    apptest::SlowEncoders slow(5);
    Start();
    dlg.KillTimer(IDT_SPLIT_PROGRESS);
    bool done = false;
    const bool ended = apptest::PumpUntil(
        [&] {
          if (!done && fs::exists(out + "/movie_1.avi")) {
            onFirstClip();
            done = true;
          }
          return !dlg.IsRunning();
        },
        120);
    return ended && done;
  }
  static std::vector<std::string> Files(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  CScisselDlg dlg;
};

// Clips too short to hold two pictures are refused on the Windows Media path as on the graph
// path, before anything is written.
TEST_F(SplitJobWindowTest, RefusesClipsTooShortOnTheWindowsMediaPath) {
  SCISSEL_FIXTURE_OR_SKIP(fixture, TwoSecondsOfWindowsMedia());
  const std::string folder = apptest::MakeEmptyFolder("job-wmv-short-clips");
  const std::string input = folder + "/movie.wmv";
  fs::copy_file(fixture, input);
  const std::string out = apptest::MakeEmptyFolder("job-wmv-short-clips-out");
  apptest::MessageBoxScript boxes(IDYES);
  ASSERT_TRUE(dlg.SetInputFile(input.c_str()));
  dlg.SetDlgItemText(IDC_OUTPUT_DIR, out.c_str());
  dlg.SetDlgItemText(IDC_CLIPS, "100");
  Start();
  EXPECT_FALSE(dlg.IsRunning());
  ASSERT_FALSE(boxes.texts.empty());
  EXPECT_EQ(boxes.texts.back(), SplitPlanErrorText(SPLIT_PLAN_CLIPS_TOO_SHORT));
  // A run, if one started, would end here.
  apptest::PumpUntil([&] { return !dlg.IsRunning(); }, 600);
  EXPECT_TRUE(fs::is_empty(out));
}

// An input whose header promises more than it holds: the run ends early, and the window says so
// and names the clips it wrote instead of closing the progress window without a word.
TEST_F(SplitJobWindowTest, ARunThatWritesFewerClipsThanPlannedIsReported) {
  FixtureSpec spec;
  spec.container = "matroska";
  spec.seconds = 8;
  SCISSEL_FIXTURE_OR_SKIP(fixture, spec);
  const std::string folder = apptest::MakeEmptyFolder("job-cut-input");
  const std::string input = folder + "/cut.mkv";
  fs::copy_file(fixture, input);
  fs::resize_file(input, fs::file_size(input) / 2);  // the header still tells the whole length
  const std::string out = apptest::MakeEmptyFolder("job-cut-out");
  apptest::MessageBoxScript boxes;
  ASSERT_TRUE(dlg.SetInputFile(input.c_str()));
  dlg.SetDlgItemText(IDC_OUTPUT_DIR, out.c_str());
  dlg.SetDlgItemText(IDC_CLIPS, "4");
  Start();
  ASSERT_TRUE(apptest::PumpUntil([&] { return !dlg.IsRunning(); }, 120));
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0].rfind("Only ", 0), 0u) << boxes.texts[0];
  EXPECT_NE(boxes.texts[0].find("of the 4 planned clips were written ("), std::string::npos) << boxes.texts[0];
  // Every clip it names is in the folder, and nothing else is.
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(out)) {
    ++files;
    EXPECT_NE(boxes.texts[0].find(entry.path().string()), std::string::npos) << entry.path();
  }
  EXPECT_LT(files, 4u);
}

// A subtitle whose last line ends 3 s after the film: the window's limits are the film's (the
// Stop field, the slider's right end), and a selection to the slider's end and a count are cut on
// the film, with no box.
TEST_F(SplitJobWindowTest, ASubtitleOutlastingTheFilmLeavesTheLimitsAndTheRunToTheFilm) {
  FixtureSpec spec;
  spec.container = "mp4";
  spec.seconds = 8;
  spec.trailing = FixtureSpec::Trailing::kSubtitle;
  spec.trailingSeconds = 3;
  SCISSEL_FIXTURE_OR_SKIP(input, spec);
  const std::string out = apptest::MakeEmptyFolder("job-subtitle-out");
  const std::string base = out + "/" + fs::path(input).stem().string();
  apptest::MessageBoxScript boxes;
  ASSERT_TRUE(dlg.SetInputFile(input.c_str()));
  CString text;
  dlg.GetDlgItemText(IDC_STOP_TIME, text);
  EXPECT_STREQ(text, "  8.00");
  dlg.GetDlgItemText(IDC_MOVIE_INFO, text);
  EXPECT_NE(std::string(text).find("Duration: 8.0s"), std::string::npos) << text;

  dlg.SetDlgItemText(IDC_OUTPUT_DIR, out.c_str());
  dlg.m_rangeSlider.SetSelection(500, 1000);
  dlg.SendMessage(RANGE_CHANGED, 2, 0);
  EXPECT_DOUBLE_EQ(dlg.m_dSelectionStart, 4.0);
  EXPECT_DOUBLE_EQ(dlg.m_dSelectionStop, 8.0);
  Start();
  ASSERT_TRUE(apptest::PumpUntil([&] { return !dlg.IsRunning(); }, 120));
  EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
  const std::vector<int> selected = scissel::testmedia::DecodeFrameIndices(base + "_clip.mp4");
  ASSERT_FALSE(selected.empty());
  EXPECT_EQ(selected.front(), 100);
  EXPECT_EQ(selected.back(), 199);

  dlg.CheckRadioButton(IDC_SPLIT_BY_COUNT, IDC_SPLIT_BY_SELECTION, IDC_SPLIT_BY_COUNT);
  dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SPLIT_BY_COUNT, BN_CLICKED),
                  reinterpret_cast<LPARAM>(::GetDlgItem(dlg.m_hWnd, IDC_SPLIT_BY_COUNT)));
  dlg.SetDlgItemText(IDC_CLIPS, "2");
  Start();
  ASSERT_TRUE(apptest::PumpUntil([&] { return !dlg.IsRunning(); }, 120));
  EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
  // Two even halves of the film's 200 pictures.
  for (int n = 1; n <= 2; ++n) {
    const std::vector<int> frames = scissel::testmedia::DecodeFrameIndices(base + "_" + std::to_string(n) + ".mp4");
    ASSERT_FALSE(frames.empty()) << n;
    EXPECT_EQ(frames.front(), 100 * (n - 1)) << n;
    EXPECT_EQ(frames.back(), 100 * n - 1) << n;
  }
}

// Its owner cuts the input short once the first clip is there: the run ends as a failure whose
// box names the input and every clip written, instead of a quiet success with a short last clip.
// Cut while clip 2 is made, ahead of what the run has read, the input ends inside clip 2, which is
// written short: the box names it with what it holds.
TEST_F(SplitJobWindowTest, AnInputCutShortDuringTheRunIsReportedWithTheClipsWritten) {
  struct Case {
    const char* name;
    double seconds;
    const char* clips;
    int percent;     // what is left of the input
    bool seenFirst;  // cut once the window has counted clip 1, not as soon as its file is there
  } cases[] = {
      {"first-clip-there", 16, "4", 85, false},
      // The graph path reads some ten seconds ahead: the cut lies past that.
      {"inside-clip-2", 40, "2", 90, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureSpec spec;
    spec.container = "avi";
    spec.seconds = c.seconds;
    SCISSEL_FIXTURE_OR_SKIP(fixture, spec);
    const std::string folder = apptest::MakeEmptyFolder(std::string("job-input-cut-during-run-") + c.name);
    const std::string input = folder + "/movie.avi";
    fs::copy_file(fixture, input);
    const std::string out = apptest::MakeEmptyFolder(std::string("job-input-cut-during-run-out-") + c.name);
    apptest::MessageBoxScript boxes;
    ASSERT_TRUE(dlg.SetInputFile(input.c_str()));
    dlg.SetDlgItemText(IDC_OUTPUT_DIR, out.c_str());
    dlg.SetDlgItemText(IDC_CLIPS, c.clips);
    // Slow enough that the cut comes while the later clips are still being made, however busy the
    // machine: a run that ended before the first clip was seen would leave nothing to report.
    apptest::SlowEncoders slow(5);
    Start();
    bool cut = false;
    ASSERT_TRUE(apptest::PumpUntil(
        [&] {
          if (!cut && fs::exists(out + "/movie_1.avi") && (!c.seenFirst || dlg.GetWrittenCount() >= 1)) {
            fs::resize_file(input, fs::file_size(input) * c.percent / 100);
            cut = true;
          }
          return !dlg.IsRunning();
        },
        120));
    ASSERT_TRUE(cut);
    ASSERT_EQ(boxes.texts.size(), 1u);
    const std::string& text = boxes.texts[0];
    EXPECT_EQ(text.rfind("The input '" + input + "' was changed or replaced after it was loaded", 0), 0u) << text;
    // Every clip in the folder is named, and the first one at least was written.
    EXPECT_NE(text.find(out + "/movie_1.avi"), std::string::npos) << text;
    for (const auto& entry : fs::directory_iterator(out))
      EXPECT_NE(text.find(entry.path().string()), std::string::npos) << entry.path();
    if (!c.seenFirst) continue;
    const std::string shortClip = out + "/movie_2.avi";
    const std::string named = "'" + shortClip + "' is short: it holds ";
    const size_t at = text.find(named);
    double holds = 0, planned = 0;
    ASSERT_TRUE(at != std::string::npos &&
                std::sscanf(text.c_str() + at + named.size(), "%lf of its %lf seconds", &holds, &planned) == 2)
        << text;
    EXPECT_NEAR(planned, 20, 0.1) << text;
    EXPECT_NEAR(holds, scissel::testmedia::Probe(shortClip).durationSeconds, 0.25) << text;
    EXPECT_LT(holds, planned - 1) << text;
  }
}

// A Windows Media file whose header claims more than its packets hold: the run ends where the
// file does, with no clip of a frozen picture, and the window says how many clips were written.
TEST_F(SplitJobWindowTest, AWindowsMediaFileShorterThanItsHeaderIsAShortRun) {
  SCISSEL_FIXTURE_OR_SKIP(fixture, TwoSecondsOfWindowsMedia());
  struct Case {
    const char* name;
    double claimed;
    bool zeroPackets;
    const char* clips;
    const char* written;  // the box's count and list
  } cases[] = {
      {"two-seconds-of-sixty", 60, false, "3", "Only 1 of the 3 planned clips were written (%s/movie_1.wmv)"},
      {"no-packets", 8, true, "4", "Only 0 of the 4 planned clips were written (none)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = apptest::MakeEmptyFolder(std::string("job-wmv-claims-") + c.name);
    const std::string input = folder + "/movie.wmv";
    fs::copy_file(fixture, input);
    scissel::testmedia::ClaimAsfDuration(input, c.claimed, c.zeroPackets);
    const std::string out = apptest::MakeEmptyFolder(std::string("job-wmv-claims-out-") + c.name);
    apptest::MessageBoxScript boxes(IDYES);  // the profile's picture size is taken
    ASSERT_TRUE(dlg.SetInputFile(input.c_str()));
    dlg.SetDlgItemText(IDC_OUTPUT_DIR, out.c_str());
    dlg.SetDlgItemText(IDC_CLIPS, c.clips);
    Start();
    ASSERT_TRUE(apptest::PumpUntil([&] { return !dlg.IsRunning(); }, 120));
    ASSERT_FALSE(boxes.texts.empty());
    char expected[512];
    std::snprintf(expected, sizeof expected, c.written, out.c_str());
    EXPECT_EQ(boxes.texts.back().rfind(expected, 0), 0u) << boxes.texts.back();
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(out)) files.push_back(entry.path().string());
    EXPECT_EQ(files, c.zeroPackets ? std::vector<std::string>{} : std::vector<std::string>{out + "/movie_1.wmv"});
    if (!files.empty()) EXPECT_LT(scissel::testmedia::Probe(files[0]).durationSeconds, 2.5);
  }
}

// A second audio track is refused through the window when Start builds the graph: the audio text,
// then why, and no codec hint; the window is idle again and no clip file is left.
TEST_F(SplitJobWindowTest, TwoAudioTracksAreRefusedWithTheAudioTextAndWhyAndNoClip) {
  FixtureSpec spec;
  spec.container = "matroska";
  spec.seconds = 4;
  spec.secondAudio = true;
  SCISSEL_FIXTURE_OR_SKIP(input, spec);
  const std::string out = apptest::MakeEmptyFolder("job-two-audio-out");
  apptest::MessageBoxScript boxes;
  ASSERT_TRUE(dlg.SetInputFile(input.c_str()));
  dlg.SetDlgItemText(IDC_OUTPUT_DIR, out.c_str());
  dlg.SetDlgItemText(IDC_CLIPS, "2");
  Start();
  user::PumpMessages();
  EXPECT_EQ(boxes.texts, std::vector<std::string>{"Connect audio stream to Muxer Failed\nThe input has 2 sound streams "
                                                  "(another language or a commentary, say), and only one can be cut."});
  EXPECT_FALSE(dlg.IsRunning());
  EXPECT_FALSE(ProgressVisible());
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(dlg.m_hWnd, IDC_START)));
  EXPECT_EQ(Files(out), std::vector<std::string>{});
}

// The stall rule in the window, graph path: a run that stands past the input's last second is
// stopped on the sixth standing tick, without waiting for its EC_COMPLETE; the clips it wrote stay
// and, all being there, nothing is reported.
TEST_F(SplitJobWindowTest, GraphPathRunStandingAtItsEndIsStoppedOnTheSixthStandingTick) {
  FixtureSpec spec;
  spec.seconds = 6;
  SCISSEL_FIXTURE_OR_SKIP(input, spec);
  const std::string out = apptest::MakeEmptyFolder("job-stall-graph-out");
  apptest::MessageBoxScript boxes;
  ASSERT_TRUE(dlg.SetInputFile(input.c_str()));
  dlg.SetDlgItemText(IDC_OUTPUT_DIR, out.c_str());
  dlg.SetDlgItemText(IDC_CLIPS, "3");
  Start();
  ASSERT_TRUE(dlg.IsRunning());
  // The graph's events stay in the queue: the run writes its clips and then stands at its end.
  const std::string last = out + "/" + fs::path(input).stem().string() + "_3.mp4";
  for (int i = 0; i < 1200 && !fs::exists(last); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(fs::exists(last));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Tick();  // the first look at the position: it has moved since the run began
  for (int standing = 1; standing <= 5; ++standing) {
    Tick();
    ASSERT_TRUE(dlg.IsRunning()) << "stopped on standing tick " << standing;
    EXPECT_TRUE(ProgressVisible());
  }
  Tick();
  EXPECT_FALSE(dlg.IsRunning());
  EXPECT_FALSE(ProgressVisible());
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(dlg.m_hWnd, IDC_START)));
  user::PumpMessages();  // the completion still queued finds no run
  EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
  const std::string base = fs::path(input).stem().string();
  EXPECT_EQ(Files(out), (std::vector<std::string>{base + "_1.mp4", base + "_2.mp4", base + "_3.mp4"}));
}

// The stall rule in the window, Windows Media path: the clip in work stands past the input's last
// second before its writer has finished it. The run is stopped, the unfinished clip is removed
// (not closed short as a complete-looking file) and the window says that no clip was written.
TEST_F(SplitJobWindowTest, WindowsMediaRunStandingBeforeItsClipIsDoneDropsTheClip) {
  FixtureSpec spec;
  spec.container = "asf";
  spec.seconds = 6;
  spec.width = 320;
  spec.height = 240;
  SCISSEL_FIXTURE_OR_SKIP(fixture, spec);
  const std::string folder = apptest::MakeEmptyFolder("job-stall-wmv-in");
  const std::string input = folder + "/movie.wmv";
  fs::copy_file(fixture, input);
  const std::string out = apptest::MakeEmptyFolder("job-stall-wmv-out");
  apptest::MessageBoxScript boxes(IDYES);
  ASSERT_TRUE(dlg.SetInputFile(input.c_str()));
  dlg.SetDlgItemText(IDC_OUTPUT_DIR, out.c_str());
  // One clip of the whole input: the only clip whose position can pass the input's last second.
  dlg.CheckRadioButton(IDC_SPLIT_BY_COUNT, IDC_SPLIT_BY_SELECTION, IDC_SPLIT_BY_SELECTION);
  dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SPLIT_BY_SELECTION, BN_CLICKED), 0);
  apptest::SlowEncoders slow(4);
  Start();
  ASSERT_TRUE(dlg.IsRunning());
  const size_t boxesAtStart = boxes.texts.size();
  // Ticks back to back, the queue not pumped: past the last second the writer moves only now and
  // then, so six ticks find it standing long before it has written the rest of the clip (each
  // frame is held a little before it is encoded, so that this holds on a loaded machine too).
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (dlg.IsRunning() && std::chrono::steady_clock::now() < end) Tick();
  ASSERT_FALSE(dlg.IsRunning());
  EXPECT_FALSE(ProgressVisible());
  user::PumpMessages();
  ASSERT_EQ(boxes.texts.size(), boxesAtStart + 1);
  EXPECT_EQ(boxes.texts.back(),
            "Only 0 of the 1 planned clips were written (none); the input ended early or is damaged");
  EXPECT_EQ(Files(out), std::vector<std::string>{});
  EXPECT_EQ(Files(folder), std::vector<std::string>{"movie.wmv"});
}

}  // namespace

namespace {

// Names typed relative to the program's working folder, as short as "a.mp4" and "o": the clips
// ("o/a_1.mp4" as typed) are written like any others, not refused as names too short for a file.
TEST_F(SplitJobWindowTest, ShortRelativeNamesTypedInTheFieldsAreSplit) {
  FixtureSpec spec;
  spec.container = "mp4";
  spec.seconds = 4;
  SCISSEL_FIXTURE_OR_SKIP(fixture, spec);
  const std::string folder = apptest::MakeEmptyFolder("job-relative-names");
  fs::copy_file(fixture, folder + "/a.mp4");
  fs::create_directory(folder + "/o");
  const fs::path before = fs::current_path();
  fs::current_path(folder);
  apptest::MessageBoxScript boxes;
  dlg.SetDlgItemText(IDC_INPUT_FILE, "a.mp4");
  dlg.SetDlgItemText(IDC_OUTPUT_DIR, "o");
  dlg.SetDlgItemText(IDC_CLIPS, "2");
  Start();
  const bool ended = apptest::PumpUntil([&] { return !dlg.IsRunning(); }, 120);
  fs::current_path(before);
  ASSERT_TRUE(ended);
  EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
  EXPECT_EQ(Files(folder + "/o"), (std::vector<std::string>{"a_1.mp4", "a_2.mp4"}));
}

}  // namespace

extern "C" void (*scissel_test_after_probe)(void);

namespace {

// The window opens the output folder at Start, as it checks it, before it reads the typed input:
// a folder swapped for a link to another folder once the input is read takes no clip, and
// neither does the folder the link leads to; the box names the folder.
TEST_F(SplitJobWindowTest, AFolderSwappedAfterStartChecksItGetsNoClip) {
  FixtureSpec spec;
  spec.container = "mp4";
  spec.seconds = 4;
  SCISSEL_FIXTURE_OR_SKIP(fixture, spec);
  const std::string folder = apptest::MakeEmptyFolder("job-folder-swapped-at-start");
  const std::string input = folder + "/movie.mp4", out = folder + "/out", elsewhere = folder + "/elsewhere";
  fs::copy_file(fixture, input);
  fs::create_directory(out);
  fs::create_directory(elsewhere);
  static std::string swapFrom, swapTo;
  swapFrom = out;
  swapTo = elsewhere;
  apptest::MessageBoxScript boxes;
  dlg.SetDlgItemText(IDC_INPUT_FILE, input.c_str());
  dlg.SetDlgItemText(IDC_OUTPUT_DIR, out.c_str());
  dlg.SetDlgItemText(IDC_CLIPS, "2");
  scissel_test_after_probe = [] {
    fs::rename(swapFrom, swapFrom + ".moved");
    fs::create_directory_symlink(swapTo, swapFrom);
  };
  Start();
  scissel_test_after_probe = nullptr;
  ASSERT_TRUE(apptest::PumpUntil([&] { return !dlg.IsRunning(); }, 120));
  ASSERT_TRUE(fs::is_symlink(out)) << "the input was not read";
  EXPECT_TRUE(Files(elsewhere).empty());
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_NE(boxes.texts[0].find("the output folder '" + out + "' was replaced or moved away"), std::string::npos)
      << boxes.texts[0];
  EXPECT_TRUE(Files(out + ".moved").empty());
}

// The output folder moved away, or replaced by another, while the run writes its second clip: the
// box numbers the clip that failed as the files are numbered, and names the clips already
// written by the folder they were written to, without a path that no longer leads to them.
TEST_F(SplitJobWindowTest, AFolderReplacedDuringTheRunNamesTheClipItCostAndWhereTheFinishedClipsWere) {
  FixtureSpec spec;
  spec.container = "avi";
  spec.seconds = 16;
  SCISSEL_FIXTURE_OR_SKIP(fixture, spec);
  for (const bool replaced : {true, false}) {
    SCOPED_TRACE(replaced ? "replaced" : "moved away");
    const std::string folder =
        apptest::MakeEmptyFolder(replaced ? "job-folder-replaced-during-run" : "job-folder-moved-during-run");
    const std::string input = folder + "/movie.avi", out = folder + "/out";
    fs::copy_file(fixture, input);
    fs::create_directory(out);
    apptest::MessageBoxScript boxes;
    ASSERT_TRUE(RunInFourSlowClips(input, out, [&] {
      fs::rename(out, out + ".moved");
      if (replaced) fs::create_directory(out);
    }));
    ASSERT_EQ(boxes.texts.size(), 1u);
    const std::string& text = boxes.texts[0];
    const std::vector<std::string> kept = Files(out + ".moved");
    ASSERT_FALSE(kept.empty());
    if (replaced) EXPECT_TRUE(Files(out).empty());
    EXPECT_NE(text.find("No #" + std::to_string(kept.size() + 1) + ".  EC_ERRORABORT"), std::string::npos) << text;
    EXPECT_NE(text.find("The clip '" + out + "/movie_" + std::to_string(kept.size() + 1) + ".avi' was not written"),
              std::string::npos)
        << text;
    std::string names;
    for (const std::string& name : kept) names += (names.empty() ? "" : ", ") + name;
    EXPECT_NE(text.find("Finished clips, written to the folder '" + out +
                        "' before it was moved away or removed: " + names + "\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("which stay"), std::string::npos) << text;
  }
}

}  // namespace
