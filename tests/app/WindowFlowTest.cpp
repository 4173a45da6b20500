// The main dialog's flows across loads, offscreen: Start after a refused Browse, an input whose
// header claims a length no file has, the range slider moved before anything is loaded, the
// values typed before Start loads the input, and Enter and Esc in the preview panel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/DlgVideoPreview.h"
#include "engine/planning/MovieInfo.h"
#include "platform/user/hooks.h"
#include "resources/resource.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/MainDialogHarness.h"

namespace {

namespace fs = std::filesystem;

class WindowFlowTest : public apptest::MainDialogTest {
 protected:
  // Browse for the input, the open-file dialog answered with `path`.
  // The path is typed into the picker's name field and accepted, again until the picker has gone:
  // an answer that leaves it with nothing selected must not leave the test waiting on it.
  void BrowseFor(const std::string& path) {
    struct Answer {
      bool shown = false;
      bool returned = false;
      std::string path;
    };
    auto state = std::make_shared<Answer>();
    state->path = path;
    auto answer = std::make_shared<std::function<void()>>();
    *answer = [state, weak = std::weak_ptr<std::function<void()>>(answer)] {
      if (state->returned) return;
      if (auto* picker = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
        state->shown = true;
        // As a user types it: the picker's own selectFile leaves the name field alone while that
        // field has the focus.
        if (auto* name = picker->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
          name->setText(QString::fromStdString(state->path));
        else
          picker->selectFile(QString::fromStdString(state->path));
        QMetaObject::invokeMethod(picker, "accept");
      }
      if (auto next = weak.lock()) QTimer::singleShot(state->shown ? 100 : 10, [next] { (*next)(); });
    };
    QTimer::singleShot(10, [answer] { (*answer)(); });
    Click(IDC_BROWSE_INPUT);
    state->returned = true;
    EXPECT_TRUE(state->shown) << "no open-file dialog";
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

// The values typed before Start loads the typed path are the ones the split uses, or refuses
// with its usual boxes where they do not fit the input; the load does not replace them. Each row
// types a path not loaded yet, the first on a fresh window.
TEST_F(WindowFlowTest, StartSplitsWithTheValuesTypedBeforeItLoadedTheInput) {
  SCISSEL_FIXTURE_OR_SKIP(fixture, apptest::Mp4Spec(6));  // 160x120, 25 pictures a second
  struct Row {
    const char* name;
    int mode;
    const char* start;
    const char* stop;
    const char* width;  // typed with Stretch when set
    const char* height;
    const char* box;  // the refusal, or nothing
    std::vector<std::string> clips;
    int first, last;  // pictures of the first clip
  };
  const Row rows[] = {
      {"selection", IDC_SPLIT_BY_SELECTION, "3", "5", nullptr, nullptr, "", {"_clip.mp4"}, 75, 124},
      {"too short", IDC_SPLIT_BY_SELECTION, "1", "2", nullptr, nullptr,
       "The selection is shorter than 2 seconds. Please select a longer range.", {}, 0, 0},
      {"past the end", IDC_SPLIT_BY_SELECTION, "7", "9", nullptr, nullptr, "The selection lies outside the input.",
       {}, 0, 0},
      {"size", IDC_SPLIT_BY_COUNT, nullptr, nullptr, "96", "72", "", {"_1.mp4", "_2.mp4"}, 0, 74},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string stem = std::string("typed-") + row.name;
    const std::string folder = apptest::MakeEmptyFolder("flow-" + stem);
    const std::string input = folder + "/" + stem + ".mp4", out = folder + "/out";
    fs::copy_file(fixture, input);
    fs::create_directory(out);
    apptest::MessageBoxScript boxes;
    dlg.SetDlgItemText(IDC_INPUT_FILE, input.c_str());
    dlg.SetDlgItemText(IDC_OUTPUT_DIR, out.c_str());
    ChooseMode(row.mode);
    if (row.start) dlg.SetDlgItemText(IDC_START_TIME, row.start);
    if (row.stop) dlg.SetDlgItemText(IDC_STOP_TIME, row.stop);
    const bool stretch = row.width != nullptr;
    dlg.CheckRadioButton(IDC_RESIZE_STRETCH, IDC_RESIZE_KEEP_RATIO, stretch ? IDC_RESIZE_STRETCH : IDC_RESIZE_NONE);
    if (stretch) {
      dlg.SetDlgItemText(IDC_WIDTH, row.width);
      dlg.SetDlgItemText(IDC_HEIGHT, row.height);
    }
    ASSERT_TRUE(StartAndWait());

    ASSERT_TRUE(dlg.GetMovie());
    EXPECT_EQ(std::string(dlg.GetMovie()->m_strFilePath.GetString()), input) << "the typed path was not loaded";
    if (row.start) EXPECT_STREQ(Text(IDC_START_TIME), row.start);
    if (row.stop) EXPECT_STREQ(Text(IDC_STOP_TIME), row.stop);
    if (stretch) EXPECT_STREQ(Text(IDC_WIDTH) + "x" + Text(IDC_HEIGHT), CString(row.width) + "x" + row.height);
    if (*row.box) {
      ASSERT_EQ(boxes.texts.size(), 1u);
      EXPECT_EQ(boxes.texts[0], row.box);
    } else {
      EXPECT_TRUE(boxes.texts.empty()) << boxes.texts[0];
    }
    std::vector<std::string> expected;
    for (const std::string& clip : row.clips) expected.push_back(stem + clip);
    ASSERT_EQ(Names(out), expected);
    if (expected.empty()) continue;
    const auto frames = scissel::testmedia::DecodeFrameIndices(out + "/" + expected[0]);
    ASSERT_FALSE(frames.empty());
    EXPECT_NEAR(frames.front(), row.first, 1);
    EXPECT_NEAR(frames.back(), row.last, 1);
    if (stretch) {
      const auto* video = scissel::testmedia::Probe(out + "/" + expected[0]).First(AVMEDIA_TYPE_VIDEO);
      ASSERT_TRUE(video);
      EXPECT_EQ(std::to_string(video->width) + "x" + std::to_string(video->height),
                std::string(row.width) + "x" + row.height);
    }
  }
}

// A field nobody touched since the last load still holds that load's value, which is no choice
// of the user's: the next input loaded by Start or by the slider brings its own there, while a
// typed size stays.
TEST_F(WindowFlowTest, FieldsTheUserLeftAloneTakeTheNextInputsValues) {
  SCISSEL_FIXTURE_OR_SKIP(shorter, apptest::Mp4Spec(4));
  SCISSEL_FIXTURE_OR_SKIP(longer, apptest::Mp4Spec(6));
  const std::string out = apptest::MakeEmptyFolder("flow-untouched");
  apptest::MessageBoxScript boxes;
  ASSERT_TRUE(dlg.SetInputFile(shorter.c_str()));  // as Browse loads it: Stop 4.00
  dlg.SetDlgItemText(IDC_OUTPUT_DIR, out.c_str());
  ChooseMode(IDC_SPLIT_BY_SELECTION);
  dlg.CheckRadioButton(IDC_RESIZE_STRETCH, IDC_RESIZE_KEEP_RATIO, IDC_RESIZE_STRETCH);
  dlg.SetDlgItemText(IDC_WIDTH, "96");
  dlg.SetDlgItemText(IDC_HEIGHT, "72");
  dlg.SetDlgItemText(IDC_INPUT_FILE, longer.c_str());
  ASSERT_TRUE(StartAndWait());
  EXPECT_TRUE(boxes.texts.empty()) << boxes.texts[0];
  EXPECT_STREQ(Text(IDC_START_TIME) + "-" + Text(IDC_STOP_TIME), "0-  6.00");
  EXPECT_STREQ(Text(IDC_WIDTH) + "x" + Text(IDC_HEIGHT), "96x72");
  const std::string clip = out + "/" + fs::path(longer).stem().string() + "_clip.mp4";
  const auto frames = scissel::testmedia::DecodeFrameIndices(clip);
  ASSERT_FALSE(frames.empty());
  EXPECT_NEAR(frames.back(), 149, 1) << "the selection stopped where the earlier input ended";
  EXPECT_EQ(scissel::testmedia::Probe(clip).First(AVMEDIA_TYPE_VIDEO)->width, 96);

  // The slider loads a typed path too: the size typed before stays, the selection is the slider's.
  dlg.SetDlgItemText(IDC_WIDTH, "64");
  dlg.SetDlgItemText(IDC_INPUT_FILE, shorter.c_str());
  dlg.m_rangeSlider.SetSelection(250, 1000);
  dlg.SendMessage(RANGE_CHANGED, 2, 0);
  ASSERT_TRUE(dlg.GetMovie());
  EXPECT_EQ(std::string(dlg.GetMovie()->m_strFilePath.GetString()), shorter);
  EXPECT_STREQ(Text(IDC_WIDTH) + "x" + Text(IDC_HEIGHT), "64x72");
  EXPECT_STREQ(Text(IDC_START_TIME), "1");
  EXPECT_TRUE(boxes.texts.empty()) << boxes.texts[0];
}

// The preview is a panel of the main window: Enter and Esc with the focus in it act as in the
// rest of the window (its default command and Cancel, which end it), and the panel never
// hides on its own.
TEST_F(WindowFlowTest, EnterAndEscInThePreviewActAsInTheWindowAndThePanelStays) {
  SCISSEL_FIXTURE_OR_SKIP(input, apptest::Mp4Spec(4));
  CDlgVideoPreview* preview = dlg.GetPreview();
  ASSERT_TRUE(preview && preview->m_hWnd);
  ASSERT_TRUE(dlg.SetInputFile(input.c_str()));
  const auto press = [](int vk) {
    user::InputKey(WM_KEYDOWN, vk);
    user::InputKey(WM_KEYUP, vk);
    // The program's own loop: each window on the way up sees the key first.
    MSG msg;
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
      if (!AfxPreTranslateMessage(&msg, nullptr)) {
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
      }
  };
  const std::pair<const char*, HWND> focusPlaces[] = {{"Play", preview->m_btnPlay.m_hWnd},
                                                      {"the position slider", preview->m_ctrlSlider.m_hWnd}};
  for (const int vk : {VK_ESCAPE, VK_RETURN}) {
    for (const auto& [name, focus] : focusPlaces) {
      SCOPED_TRACE(testing::Message() << (vk == VK_RETURN ? "Enter" : "Esc") << " on " << name);
      dlg.ShowWindow(SW_SHOW);
      ::SetFocus(focus);
      ASSERT_EQ(::GetFocus(), focus);
      press(vk);
      EXPECT_TRUE(preview->GetStyle() & WS_VISIBLE) << "the preview panel was hidden";
      // Enter on a focused push button presses that button; from anywhere else in the panel the
      // key goes to the main window, as from its other controls.
      if (vk == VK_RETURN && focus == preview->m_btnPlay.m_hWnd)
        EXPECT_TRUE(dlg.GetStyle() & WS_VISIBLE) << "Enter on the focused Play did not press Play";
      else
        EXPECT_FALSE(dlg.GetStyle() & WS_VISIBLE) << "the key did not reach the main window";
    }
  }
  EXPECT_EQ(preview->GetPath(), CString(input.c_str()));
}

}  // namespace
