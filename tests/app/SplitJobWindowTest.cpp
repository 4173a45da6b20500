// The window's side of the split job: what it refuses before a run and how it ends a run that
// wrote fewer clips than planned.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/ScisselDlg.h"
#include "platform/user/hooks.h"
#include "resources/resource.h"
#include "tests/app/AppTestSupport.h"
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

}  // namespace
