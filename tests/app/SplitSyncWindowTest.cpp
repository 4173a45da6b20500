// The window's split job keeps every clip on its cut picture and in sync, as the driver's does: a
// Windows Media input with sync marks, split every 3 s and as a selection from the window.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/ScisselDlg.h"
#include "platform/user/hooks.h"
#include "resources/resource.h"
#include "tests/app/AppTestSupport.h"
#include "tests/e2e/ClipSync.h"
#include "tests/media/test_media.h"

namespace {

namespace fs = std::filesystem;

class SplitSyncWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    apptest::InitOnce();
    ASSERT_TRUE(dlg.Create(IDD_SCISSEL_DIALOG));
    user::PumpMessages();
  }
  void TearDown() override {
    if (dlg.m_hWnd) dlg.DestroyWindow();
  }
  void Click(int id) {
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dlg.m_hWnd, id)));
  }

  CScisselDlg dlg;
};

TEST_F(SplitSyncWindowTest, WindowsMediaClipsStartOnTheirCutPictureInSync) {
  scissel::testmedia::FixtureSpec spec;
  spec.container = "asf";
  spec.seconds = 8;
  spec.beeps = true;
  SCISSEL_FIXTURE_OR_SKIP(fixture, spec);
  const double wholeFrames = 2048.0 / 44100;  // the container keeps whole audio frames
  const double slot = 1.0 / 30;               // the profile's rate, not the input's
  struct Case {
    const char* name;
    int mode;
    std::vector<std::pair<int, const char*>> fields;
    std::vector<std::pair<const char*, double>> clips;  // file name and cut
    double stop = -1;                                    // a selection's stop
  } cases[] = {
      {"every-3-s", IDC_SPLIT_BY_DURATION, {{IDC_SECONDS, "3"}}, {{"movie_1.wmv", 0}, {"movie_2.wmv", 3}, {"movie_3.wmv", 6}}, -1},
      {"selection", IDC_SPLIT_BY_SELECTION, {{IDC_START_TIME, "2.5"}, {IDC_STOP_TIME, "5.7"}}, {{"movie_clip.wmv", 2.5}}, 5.7},
      // Both ends inside a picture's time: the clip runs from the start of the picture shown at
      // its start to the start of the one shown at its stop.
      {"selection-inside-pictures", IDC_SPLIT_BY_SELECTION, {{IDC_START_TIME, "2.55"}, {IDC_STOP_TIME, "5.75"}},
       {{"movie_clip.wmv", 2.55}}, 5.75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = apptest::MakeEmptyFolder(std::string("sync-window-in-") + c.name);
    const std::string input = folder + "/movie.wmv";
    fs::copy_file(fixture, input);
    const ClipSyncInput marks = ReadClipSyncInput(input, 0);
    ASSERT_TRUE(marks.problem.empty()) << marks.problem;
    const std::string out = apptest::MakeEmptyFolder(std::string("sync-window-out-") + c.name);
    apptest::MessageBoxScript boxes(IDYES);  // the profile's picture size is taken
    ASSERT_TRUE(dlg.SetInputFile(input.c_str()));
    dlg.SetDlgItemText(IDC_OUTPUT_DIR, out.c_str());
    dlg.CheckRadioButton(IDC_SPLIT_BY_COUNT, IDC_SPLIT_BY_SELECTION, c.mode);
    Click(c.mode);
    for (const auto& [id, text] : c.fields) dlg.SetDlgItemText(id, text);
    Click(IDC_START);
    ASSERT_TRUE(apptest::PumpUntil([&] { return !dlg.IsRunning(); }, 120));
    std::vector<std::string> clips;
    for (size_t i = 0; i < c.clips.size(); ++i) {
      const std::string clip = out + "/" + c.clips[i].first;
      ASSERT_TRUE(fs::exists(clip)) << clip << "\n" << JoinLines(boxes.texts);
      clips.push_back(clip);
      ClipPlan plan;
      plan.cut = c.clips[i].second;
      plan.end = i + 1 < c.clips.size() ? c.clips[i + 1].second : c.stop;
      plan.lastClip = i + 1 == c.clips.size() && c.stop < 0;
      plan.containerFrames = wholeFrames;
      plan.slot = slot;
      plan.edgeTolerance = 0.005;
      const std::vector<std::string> faults = ClipSyncFaults(marks, clip, plan);
      EXPECT_TRUE(faults.empty()) << clip << ":\n" << JoinLines(faults);
    }
    const std::vector<std::string> seams = ClipSeamFaults(clips, true);
    EXPECT_TRUE(seams.empty()) << JoinLines(seams);
  }
}

}  // namespace
