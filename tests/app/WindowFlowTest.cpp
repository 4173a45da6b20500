// The main dialog's flows across loads, offscreen: Start after a refused Browse, an input whose
// header claims a length no file has, and the range slider moved before anything is loaded.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/planning/MovieInfo.h"
#include "resources/resource.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/MainDialogHarness.h"

namespace {

namespace fs = std::filesystem;

class WindowFlowTest : public apptest::MainDialogTest {
 protected:
  // Browse for the input, the open-file dialog answered with `path`.
  void BrowseFor(const std::string& path) {
    bool shown = false;
    std::function<void()> answer = [&] {
      auto* picker = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!picker) {
        QTimer::singleShot(10, answer);
        return;
      }
      shown = true;
      picker->selectFile(QString::fromStdString(path));
      QMetaObject::invokeMethod(picker, "accept");
    };
    QTimer::singleShot(10, answer);
    Click(IDC_BROWSE_INPUT);
    EXPECT_TRUE(shown) << "no open-file dialog";
  }
  bool StartAndWait() {
    Click(IDC_START);
    return apptest::PumpUntil([&] { return !dlg.IsRunning(); }, 60);
  }
  // An AVI with sound, the base of the copies whose header lies about their length.
  static scissel::testmedia::FixtureSpec ShortAvi() {
    scissel::testmedia::FixtureSpec spec;
    spec.container = "avi";
    spec.seconds = 3;
    return spec;
  }
  // The file typed into the input field is loaded and split in two by Start, without a word.
  void ExpectTypedFileSplitsInTwo(const std::string& file, const std::string& out, apptest::MessageBoxScript& boxes) {
    dlg.SetDlgItemText(IDC_INPUT_FILE, file.c_str());
    ASSERT_TRUE(StartAndWait());
    EXPECT_TRUE(boxes.texts.empty()) << boxes.texts[0];
    const std::string stem = fs::path(file).stem().string();
    EXPECT_EQ(Names(out), (std::vector<std::string>{stem + "_1.mp4", stem + "_2.mp4"}));
  }
  static std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// A refused Browse empties the field and the loaded path but leaves the earlier record: Start
// then has no file named and must say so, not split the earlier input again over its clips.
TEST_F(WindowFlowTest, StartAfterARefusedBrowseSplitsNothingAndSaysTheFileIsMissing) {
  SCISSEL_FIXTURE_OR_SKIP(input, apptest::Mp4Spec(4));
  const std::string out = apptest::MakeEmptyFolder("flow-refused-browse");
  const std::string junk = apptest::MakeEmptyFolder("flow-refused-browse-input") + "/junk.avi";
  {
    std::mt19937 random(7);
    std::string bytes(64 * 1024, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    std::ofstream(junk, std::ios::binary) << bytes;
  }
  apptest::MessageBoxScript boxes;
  BrowseFor(input);
  ASSERT_NE(dlg.GetMovie(), nullptr);
  dlg.SetDlgItemText(IDC_OUTPUT_DIR, out.c_str());
  ASSERT_TRUE(StartAndWait());
  const std::string stem = fs::path(input).stem().string();
  ASSERT_EQ(Names(out), (std::vector<std::string>{stem + "_1.mp4", stem + "_2.mp4"}));
  for (const auto& name : Names(out)) fs::remove(out + "/" + name);
  ASSERT_TRUE(boxes.texts.empty()) << boxes.texts[0];

  BrowseFor(junk);
  ASSERT_EQ(boxes.texts, std::vector<std::string>{apptest::ResourceText(IDS_NO_CONTAINER_TYPE)});
  EXPECT_STREQ(Text(IDC_INPUT_FILE), "");

  Click(IDC_START);
  EXPECT_FALSE(dlg.IsRunning());
  apptest::PumpUntil([&] { return !dlg.IsRunning(); }, 20);
  ASSERT_EQ(boxes.texts.size(), 2u);
  EXPECT_EQ(boxes.texts[1], apptest::ResourceText(IDS_INPUT_FILE_MISSING));
  EXPECT_TRUE(Names(out).empty()) << Names(out)[0];
}

// An AVI whose header claims some hundred million seconds is refused when it loads, with the reason a
// split gives; the fields keep nothing of it, so the next file typed in loads and splits.
TEST_F(WindowFlowTest, AnInputClaimingYearsIsRefusedAtLoadAndTheNextFileSplits) {
  SCISSEL_FIXTURE_OR_SKIP(fixture, ShortAvi());
  SCISSEL_FIXTURE_OR_SKIP(good, apptest::Mp4Spec(4));
  const std::string damaged =
      scissel::testmedia::AviClaimingYears(fixture, apptest::MakeEmptyFolder("flow-years-input") + "/years.avi");
  const std::string out = apptest::MakeEmptyFolder("flow-years");
  apptest::MessageBoxScript boxes;
  dlg.SetDlgItemText(IDC_OUTPUT_DIR, out.c_str());
  dlg.SetDlgItemText(IDC_INPUT_FILE, damaged.c_str());
  Click(IDC_START);
  EXPECT_FALSE(dlg.IsRunning());
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0],
            "The input claims to last more than 24 days, which no file to split can: its header is probably damaged, "
            "so it cannot be split by count or by duration.");
  EXPECT_EQ(dlg.GetMovie(), nullptr);
  EXPECT_STREQ(Text(IDC_INPUT_FILE), "");
  EXPECT_STREQ(Text(IDC_STOP_TIME), "0");

  // A split-mode radio and the next Start work as if nothing had been loaded.
  boxes.texts.clear();
  ChooseMode(IDC_SPLIT_BY_COUNT);
  ExpectTypedFileSplitsInTwo(good, out, boxes);
}

// A header that claims some two weeks loads (a split may still be planned for it), but the Stop
// Time shows no more than the field accepts, so the fields keep working for the next file.
TEST_F(WindowFlowTest, AnInputLongerThanTheStopTimeHoldsLeavesTheFieldsUsable) {
  SCISSEL_FIXTURE_OR_SKIP(fixture, ShortAvi());
  SCISSEL_FIXTURE_OR_SKIP(good, apptest::Mp4Spec(4));
  // A tick length about 1/135 of the one that claims years.
  const std::string weeks = scissel::testmedia::AviClaimingYears(
      fixture, apptest::MakeEmptyFolder("flow-weeks-input") + "/weeks.avi", 0x7FFFFFFF / 135);
  const std::unique_ptr<CMovieInfo> claim(ProbeMovieInfo(weeks.c_str()));
  ASSERT_TRUE(claim);
  ASSERT_GT(claim->m_fDuration, 1000000.0f);
  ASSERT_LT(claim->m_fDuration, 2000000.0f);
  const std::string out = apptest::MakeEmptyFolder("flow-weeks");
  apptest::MessageBoxScript boxes;
  ASSERT_TRUE(dlg.SetInputFile(weeks.c_str()));
  EXPECT_STREQ(Text(IDC_STOP_TIME), "999999.99");
  ChooseMode(IDC_SPLIT_BY_DURATION);
  ChooseMode(IDC_SPLIT_BY_COUNT);
  EXPECT_TRUE(boxes.texts.empty()) << boxes.texts[0];

  dlg.SetDlgItemText(IDC_OUTPUT_DIR, out.c_str());
  ExpectTypedFileSplitsInTwo(good, out, boxes);
}

// Moved while no input is loaded, the slider springs back to the whole range and loads nothing,
// even with a path typed in (Start or a move after a load reads the typed path).
TEST_F(WindowFlowTest, TheSliderMovedWithNothingLoadedSpringsBack) {
  SCISSEL_FIXTURE_OR_SKIP(input, apptest::Mp4Spec(4));
  apptest::MessageBoxScript boxes;
  const CString info = Text(IDC_MOVIE_INFO);
  dlg.SetDlgItemText(IDC_INPUT_FILE, input.c_str());
  dlg.m_rangeSlider.SetSelection(250, 750);
  dlg.SendMessage(RANGE_CHANGED, 2, 0);
  double left = -1, right = -1;
  dlg.m_rangeSlider.GetSelection(left, right);
  EXPECT_EQ(left, 0);
  EXPECT_EQ(right, 1000);
  EXPECT_EQ(dlg.GetMovie(), nullptr);
  EXPECT_STREQ(Text(IDC_MOVIE_INFO), info);
  EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_SPLIT_BY_COUNT), BST_CHECKED);
  EXPECT_STREQ(Text(IDC_STOP_TIME), "0");
  EXPECT_TRUE(boxes.texts.empty()) << boxes.texts[0];
}

// A phone's film held upright is stored on its side with a display matrix. Split from the window,
// its clips say the same turn, so they play upright, as the command line's clips do.
TEST_F(WindowFlowTest, AFilmTurnedForDisplayGivesClipsTurnedTheSameWay) {
  scissel::testmedia::FixtureSpec spec;
  spec.container = "mov";
  spec.seconds = 4;
  spec.rotation = 90;
  SCISSEL_FIXTURE_OR_SKIP(input, spec);
  const std::string out = apptest::MakeEmptyFolder("flow-turned");
  apptest::MessageBoxScript boxes;
  dlg.SetDlgItemText(IDC_OUTPUT_DIR, out.c_str());
  dlg.SetDlgItemText(IDC_INPUT_FILE, input.c_str());
  ASSERT_TRUE(StartAndWait());
  EXPECT_TRUE(boxes.texts.empty()) << boxes.texts[0];
  const std::string stem = fs::path(input).stem().string();
  ASSERT_EQ(Names(out), (std::vector<std::string>{stem + "_1.mov", stem + "_2.mov"}));
  for (const auto& name : Names(out)) {
    const auto probe = scissel::testmedia::Probe(out + "/" + name);
    ASSERT_NE(probe.First(AVMEDIA_TYPE_VIDEO), nullptr) << name;
    EXPECT_EQ(probe.First(AVMEDIA_TYPE_VIDEO)->rotation, 90) << name;
  }
}

}  // namespace
