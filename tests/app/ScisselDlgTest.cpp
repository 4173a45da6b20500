// The main dialog offscreen: defaults, loading and refusals, Start through a whole split, the
// selection from the range slider, Cancel, and the checks that keep a run from being lost.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "app/DlgVideoPreview.h"
#include "engine/running/IndexCopy.h"
#include "app/ScanDlg.h"
#include "app/ScisselDlg.h"
#include "resources/resource.h"
#include "platform/user/hooks.h"
#include "tests/app/AppTestSupport.h"
#include "tests/media/test_media.h"

namespace {

namespace fs = std::filesystem;
using scissel::testmedia::DecodeFrameIndices;
using scissel::testmedia::FixtureSpec;

// A text of the companion library, as the dialog shows it.
std::string ResourceText(UINT id) {
  char text[512] = {};
  ::LoadString(AfxGetResourceHandle(), id, text, sizeof(text));
  return text;
}

FixtureSpec Mp4(double seconds) {
  FixtureSpec spec;
  spec.container = "mp4";
  spec.seconds = seconds;
  return spec;
}

class ScisselDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    apptest::InitOnce();
    ASSERT_TRUE(dlg.Create(IDD_SCISSEL_DIALOG));
    user::PumpMessages();
  }
  void TearDown() override {
    if (dlg.m_hWnd) dlg.DestroyWindow();
  }

  CString Text(int id) {
    CString text;
    dlg.GetDlgItemText(id, text);
    return text;
  }
  bool Enabled(int id) { return ::IsWindowEnabled(::GetDlgItem(dlg.m_hWnd, id)); }
  void Click(int id) {
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dlg.m_hWnd, id)));
  }
  void ChooseMode(int radio) {
    dlg.CheckRadioButton(IDC_SPLIT_BY_COUNT, IDC_SPLIT_BY_SELECTION, radio);
    Click(radio);
  }
  // Starts a split and waits until the dialog is idle again.
  bool StartAndWait(double seconds = 60) {
    Click(IDC_START);
    return apptest::PumpUntil([&] { return !dlg.IsRunning(); }, seconds);
  }
  bool ProgressVisible() {
    return dlg.GetProgressWindow() && dlg.GetProgressWindow()->m_hWnd && dlg.GetProgressWindow()->IsWindowVisible();
  }

  CScisselDlg dlg;
};

TEST_F(ScisselDlgTest, StartsWithTheDefaults) {
  EXPECT_STREQ(Text(IDC_WIDTH), "240");
  EXPECT_STREQ(Text(IDC_HEIGHT), "320");
  EXPECT_STREQ(Text(IDC_CLIPS), "2");
  EXPECT_STREQ(Text(IDC_SECONDS), "5");
  EXPECT_STREQ(Text(IDC_START_TIME), "0");
  EXPECT_STREQ(Text(IDC_STOP_TIME), "0");
  EXPECT_STREQ(Text(IDC_MOVIE_INFO), "No Source Video Select Yet");
  EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_SPLIT_BY_COUNT), BST_CHECKED);
  EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_RESIZE_NONE), BST_CHECKED);
  EXPECT_TRUE(Enabled(IDC_CLIPS));
  EXPECT_FALSE(Enabled(IDC_SECONDS));
  EXPECT_FALSE(Enabled(IDC_START_TIME));
  EXPECT_FALSE(Enabled(IDC_STOP_TIME));
  CString title;
  dlg.GetWindowText(title);
  EXPECT_STREQ(title, "Cleavix 7.0");
  EXPECT_FALSE(ProgressVisible());

  ChooseMode(IDC_SPLIT_BY_DURATION);
  EXPECT_TRUE(Enabled(IDC_SECONDS));
  EXPECT_FALSE(Enabled(IDC_CLIPS));
}

TEST_F(ScisselDlgTest, LoadsAnInputAndRefusesWhatItCannotSplit) {
  SCISSEL_FIXTURE_OR_SKIP(good, Mp4(4));
  FixtureSpec silent = Mp4(2);
  silent.noAudio = true;
  SCISSEL_FIXTURE_OR_SKIP(noAudio, silent);
  const std::string folder = apptest::MakeEmptyFolder("refusals");
  const std::string garbage = folder + "/garbage.mp4";
  FILE* f = std::fopen(garbage.c_str(), "wb");
  std::fputs("this is no video at all", f);
  std::fclose(f);
  const std::string fifo = folder + "/pipe.mp4", device = folder + "/device.mp4";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::symlink("/dev/null", device.c_str()), 0);
  // What is no regular file is never probed (it would block), and the box says what it is first.
  const auto notRegular = [](const std::string& path, const char* kind) {
    return "The input '" + path + "' is not a regular file but " + kind + ".\n" + ResourceText(IDS_INPUT_FILE_MISSING);
  };

  apptest::MessageBoxScript boxes;
  ASSERT_TRUE(dlg.SetInputFile(good.c_str()));
  EXPECT_TRUE(boxes.texts.empty());
  ASSERT_NE(dlg.GetMovie(), nullptr);
  EXPECT_STREQ(Text(IDC_INPUT_FILE), good.c_str());
  EXPECT_STREQ(Text(IDC_MOVIE_INFO), dlg.GetMovie()->GetDescription());
  EXPECT_STREQ(Text(IDC_WIDTH), "160");
  EXPECT_STREQ(Text(IDC_HEIGHT), "120");
  EXPECT_STREQ(Text(IDC_STOP_TIME), "  4.00");

  struct Case {
    std::string path;
    std::string message;
  } cases[] = {
      {folder + "/missing.mp4", ResourceText(IDS_INPUT_FILE_MISSING)},
      {folder, "Invalid source video, it's a directory"},
      {fifo, notRegular(fifo, "a named pipe (FIFO)")},
      {device, notRegular(device, "a character device")},
      {garbage, ResourceText(IDS_NO_CONTAINER_TYPE)},
      {noAudio, ResourceText(IDS_NEEDS_VIDEO_AND_AUDIO)},
  };
  for (const Case& c : cases) {
    boxes.texts.clear();
    EXPECT_FALSE(dlg.SetInputFile(c.path.c_str())) << c.path;
    ASSERT_EQ(boxes.texts.size(), 1u) << c.path;
    EXPECT_EQ(boxes.texts[0], c.message) << c.path;
    // The loaded input stays loaded.
    ASSERT_NE(dlg.GetMovie(), nullptr);
    EXPECT_EQ(std::string(dlg.GetMovie()->m_strFilePath), good);
  }
}

TEST_F(ScisselDlgTest, StartSplitsIntoClipsAndFollowsTheRun) {
  SCISSEL_FIXTURE_OR_SKIP(input, Mp4(6));
  SCISSEL_FIXTURE_OR_SKIP(earlier, Mp4(3));
  const std::string out = apptest::MakeEmptyFolder("count");
  apptest::MessageBoxScript boxes;
  // A path typed over the loaded one is loaded by Start itself before anything reads the record.
  ASSERT_TRUE(dlg.SetInputFile(earlier.c_str()));
  dlg.SetDlgItemText(IDC_INPUT_FILE, input.c_str());
  dlg.SetDlgItemText(IDC_OUTPUT_DIR, ("  " + out + "/  ").c_str());
  dlg.SetDlgItemText(IDC_CLIPS, "3");
  Click(IDC_START);
  EXPECT_TRUE(dlg.IsRunning());
  EXPECT_TRUE(ProgressVisible());
  EXPECT_FALSE(Enabled(IDC_START + 0) && Enabled(IDC_BROWSE_INPUT));
  ASSERT_TRUE(apptest::PumpUntil([&] { return !dlg.IsRunning(); }, 60));
  EXPECT_TRUE(boxes.texts.empty()) << boxes.texts[0];
  EXPECT_FALSE(ProgressVisible());
  EXPECT_TRUE(Enabled(IDC_START));
  EXPECT_TRUE(Enabled(IDC_INPUT_FILE));
  EXPECT_EQ(std::string(dlg.GetMovie()->m_strFilePath), input);
  EXPECT_STREQ(Text(IDC_MOVIE_INFO), dlg.GetMovie()->GetDescription());

  const std::string base = out + "/" + fs::path(input).stem().string();
  int next = 0;
  for (int n = 1; n <= 3; ++n) {
    const std::string clip = base + "_" + std::to_string(n) + ".mp4";
    ASSERT_TRUE(fs::exists(clip)) << clip;
    std::vector<int> frames = DecodeFrameIndices(clip);
    ASSERT_FALSE(frames.empty()) << clip;
    EXPECT_NEAR(frames.front(), next, 1) << clip;
    EXPECT_NEAR(frames.back(), 50 * n - 1, 1) << clip;
    next = frames.back() + 1;
  }
  EXPECT_FALSE(fs::exists(base + "_4.mp4"));
}

TEST_F(ScisselDlgTest, RangeSliderSelectionWritesTheSelectedFrames) {
  SCISSEL_FIXTURE_OR_SKIP(input, Mp4(8));
  const std::string out = apptest::MakeEmptyFolder("selection");
  apptest::MessageBoxScript boxes;
  ASSERT_TRUE(dlg.SetInputFile(input.c_str()));
  dlg.SetDlgItemText(IDC_OUTPUT_DIR, out.c_str());
  dlg.m_rangeSlider.SetSelection(250, 750);
  dlg.SendMessage(RANGE_CHANGED, 2, 0);
  EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_SPLIT_BY_SELECTION), BST_CHECKED);
  EXPECT_DOUBLE_EQ(dlg.m_dSelectionStart, 2.0);
  EXPECT_DOUBLE_EQ(dlg.m_dSelectionStop, 6.0);
  EXPECT_TRUE(Enabled(IDC_START_TIME));

  ASSERT_TRUE(StartAndWait());
  EXPECT_TRUE(boxes.texts.empty()) << boxes.texts[0];
  const std::string clip = out + "/" + fs::path(input).stem().string() + "_clip.mp4";
  std::vector<int> frames = DecodeFrameIndices(clip);
  ASSERT_FALSE(frames.empty());
  EXPECT_NEAR(frames.front(), 50, 1);
  EXPECT_NEAR(frames.back(), 149, 1);

  // A selection under two seconds is refused before anything starts.
  boxes.texts.clear();
  dlg.SetDlgItemText(IDC_START_TIME, "1");
  dlg.SetDlgItemText(IDC_STOP_TIME, "2.99");
  Click(IDC_START);
  EXPECT_FALSE(dlg.IsRunning());
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0], ResourceText(IDS_SELECTION_TOO_SHORT));
  EXPECT_TRUE(Enabled(IDC_START));
}

TEST_F(ScisselDlgTest, CancelStopsTheRunAndClosingWaitsForIt) {
  FixtureSpec spec = Mp4(30);
  spec.width = 640;
  spec.height = 480;
  SCISSEL_FIXTURE_OR_SKIP(input, spec);
  const std::string out = apptest::MakeEmptyFolder("cancel");
  apptest::MessageBoxScript boxes;
  ASSERT_TRUE(dlg.SetInputFile(input.c_str()));
  dlg.SetDlgItemText(IDC_OUTPUT_DIR, out.c_str());
  dlg.SetDlgItemText(IDC_CLIPS, "10");
  Click(IDC_START);
  ASSERT_TRUE(dlg.IsRunning());

  // Esc, the close button and Enter leave a running split alone.
  dlg.SendMessage(WM_COMMAND, IDCANCEL, 0);
  Click(IDC_CLOSE);
  dlg.SendMessage(WM_COMMAND, IDOK, 0);
  EXPECT_TRUE(dlg.IsRunning());
  ASSERT_EQ(boxes.texts.size(), 2u);
  EXPECT_EQ(boxes.texts[0], "Please stop splitting before exit!");
  EXPECT_TRUE(::IsWindow(dlg.m_hWnd));

  // Cancel in the progress window, once the second clip is complete (clips appear under their
  // names only when whole): it hides and asks the dialog to stop.
  const std::string base = out + "/" + fs::path(input).stem().string();
  ASSERT_TRUE(apptest::PumpUntil([&] { return fs::exists(base + "_2.mp4"); }, 120)) << "no second clip";
  dlg.GetProgressWindow()->SendMessage(WM_COMMAND, IDCANCEL, 0);
  EXPECT_FALSE(ProgressVisible());
  ASSERT_TRUE(apptest::PumpUntil([&] { return !dlg.IsRunning(); }, 30));
  EXPECT_TRUE(Enabled(IDC_START));
  // The clip in work is removed: what stays is clips 1..n, every one of them whole, and nothing
  // half-written beside them.
  int files = 0;
  for (const auto& entry : fs::directory_iterator(out)) {
    ++files;
    EXPECT_TRUE(fs::exists(base + "_" + std::to_string(files) + ".mp4")) << entry.path();
  }
  ASSERT_GE(files, 2);
  EXPECT_LT(files, 10);
  for (int n = 1; n <= files; ++n) {
    // Three seconds at 25 frames a second.
    EXPECT_NEAR(static_cast<int>(DecodeFrameIndices(base + "_" + std::to_string(n) + ".mp4").size()), 75, 1)
        << "clip " << n << " is not whole";
  }
}

// The writer's own reason follows the abort's text, and the box names the clip the failure cost:
// a disk with less room than one clip, and a first clip that cannot be opened (a folder stands at
// its name).
TEST_F(ScisselDlgTest, AFailedRunShowsTheWritersReasonAndLeavesNoClip) {
  FixtureSpec spec = Mp4(6);
  SCISSEL_FIXTURE_OR_SKIP(input, spec);
  ASSERT_TRUE(dlg.SetInputFile(input.c_str()));
  struct Case {
    const char* name;
    bool fullDisk;          // else a folder stands at the first clip's name
    const char* reason[2];  // the writer's text, in this order
  };
  const Case cases[] = {
      {"full-disk", true, {"Write ", "packet failed, code -27: File too large"}},
      {"clip-name-taken", false, {"Could not open '", "is in the way"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = apptest::MakeEmptyFolder(c.name);
    const std::string clip = out + "/" + fs::path(input).stem().string() + "_1.mp4";
    apptest::MessageBoxScript boxes;
    dlg.SetDlgItemText(IDC_OUTPUT_DIR, out.c_str());
    bool idle = false;
    if (c.fullDisk) {
      // A disk with less room than one clip: writes past the limit fail with EFBIG (this test runs
      // in a process of its own).
      struct rlimit saved {};
      ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
      ::signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit = saved;
      limit.rlim_cur = 4096;
      ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
      idle = StartAndWait();
      ::setrlimit(RLIMIT_FSIZE, &saved);
    } else {
      fs::create_directory(clip);
      idle = StartAndWait();
    }
    ASSERT_TRUE(idle);
    ASSERT_EQ(boxes.texts.size(), 1u);
    // The abort text comes first as it always reads ("No #1.  EC_ERRORABORT, hr = ..." and the
    // system's text for the result), then the writer's reason, the clip it cost, the codec hint.
    const std::string& text = boxes.texts[0];
    EXPECT_EQ(text.rfind("No #1.  EC_ERRORABORT, hr = ", 0), 0u) << text;
    const std::string hint = "\n Please insure you have installed ffdshow codecs package\n";
    ASSERT_GE(text.size(), hint.size());
    EXPECT_EQ(text.compare(text.size() - hint.size(), hint.size(), hint), 0) << text;
    const size_t systemText = text.find('\n') + 1;
    const size_t reasonLine = text.find('\n', systemText) + 1;
    EXPECT_GT(reasonLine, systemText) << text;  // the system's text has its own line
    EXPECT_EQ(text.compare(reasonLine, std::strlen(c.reason[0]), c.reason[0]), 0) << text;
    const size_t reason = text.find(c.reason[1], reasonLine);
    ASSERT_NE(reason, std::string::npos) << text;
    const std::string named = "\nThe clip '" + clip + "' was not written." + hint;
    ASSERT_GE(text.size(), named.size());
    EXPECT_EQ(text.compare(text.size() - named.size(), named.size(), named), 0) << text;
    EXPECT_LT(reason, text.size() - named.size()) << text;
    if (!c.fullDisk) fs::remove(clip);
    EXPECT_TRUE(fs::is_empty(out)) << "a file was left beside the reason";
    EXPECT_TRUE(Enabled(IDC_START));
  }
}

TEST_F(ScisselDlgTest, TheLoadedInputPlaysInThePreviewAndTheSelectionSeeksIt) {
  SCISSEL_FIXTURE_OR_SKIP(input, Mp4(8));
  CDlgVideoPreview* preview = dlg.GetPreview();
  ASSERT_NE(preview, nullptr);
  ASSERT_TRUE(preview->IsWindowVisible());
  CRect rc;
  preview->GetWindowRect(&rc);
  dlg.ScreenToClient(&rc);
  EXPECT_EQ(rc, CRect(15, 36, 275, 286));

  apptest::MessageBoxScript boxes;
  ASSERT_TRUE(dlg.SetInputFile(input.c_str()));
  ASSERT_TRUE(apptest::PumpUntil([&] { return preview->GetState() == PREVIEW_OPENED; }, 20));
  EXPECT_STREQ(preview->GetPath(), input.c_str());
  EXPECT_TRUE(preview->HasVideo());
  // Moving the right end seeks the preview to the selection's stop.
  dlg.m_rangeSlider.SetSelection(0, 500);
  dlg.SendMessage(RANGE_CHANGED, 2, 0);
  EXPECT_NEAR(preview->GetPositionMs(), 4000, 80);
  // A run disables the preview with the other controls.
  const std::string out = apptest::MakeEmptyFolder("preview-run");
  dlg.SetDlgItemText(IDC_OUTPUT_DIR, out.c_str());
  ChooseMode(IDC_SPLIT_BY_COUNT);
  Click(IDC_START);
  EXPECT_FALSE(preview->IsWindowEnabled());
  ASSERT_TRUE(apptest::PumpUntil([&] { return !dlg.IsRunning(); }, 60));
  EXPECT_TRUE(preview->IsWindowEnabled());
  EXPECT_TRUE(boxes.texts.empty());
}

TEST_F(ScisselDlgTest, StartChecksTheOutputFolderAndTheInput) {
  SCISSEL_FIXTURE_OR_SKIP(input, Mp4(3));
  const std::string out = apptest::MakeEmptyFolder("checks");
  apptest::MessageBoxScript boxes;
  const std::string missingFolder = ResourceText(IDS_OUTPUT_DIR_MISSING);
  struct Case {
    std::string folder;
    std::string input;
    std::string message;
  } cases[] = {
      {"", input, missingFolder},
      {out + "/nowhere", input, missingFolder},
      {input, input, missingFolder},  // a file is no folder
      {out, "", ResourceText(IDS_INPUT_FILE_MISSING)},
      {out, out + "/missing.mp4", ResourceText(IDS_INPUT_FILE_MISSING)},
  };
  for (const Case& c : cases) {
    boxes.texts.clear();
    dlg.SetDlgItemText(IDC_OUTPUT_DIR, c.folder.c_str());
    dlg.SetDlgItemText(IDC_INPUT_FILE, c.input.c_str());
    Click(IDC_START);
    EXPECT_FALSE(dlg.IsRunning()) << c.folder;
    ASSERT_EQ(boxes.texts.size(), 1u) << c.folder << " " << c.input;
    EXPECT_EQ(boxes.texts[0], c.message) << c.folder << " " << c.input;
    EXPECT_TRUE(Enabled(IDC_START));
  }
}

TEST_F(ScisselDlgTest, SizeFieldsAreHeldToTheirRangeOnlyWhenResizing) {
  apptest::MessageBoxScript boxes;
  dlg.SetDlgItemText(IDC_WIDTH, "3840");
  dlg.SetDlgItemText(IDC_HEIGHT, "2160");
  EXPECT_TRUE(dlg.UpdateData(TRUE));
  EXPECT_TRUE(boxes.texts.empty());
  dlg.CheckRadioButton(IDC_RESIZE_STRETCH, IDC_RESIZE_KEEP_RATIO, IDC_RESIZE_STRETCH);
  EXPECT_FALSE(dlg.UpdateData(TRUE));
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0], "Please enter an integer between 20 and 3200.");
}

// A Windows Media input of its own in a fresh folder, named movie.wmv, so that the clips and an
// index copy land beside nothing else.
std::string WindowsMediaInput(const std::string& name, const std::string& fixture) {
  const std::string folder = apptest::MakeEmptyFolder(name);
  fs::copy_file(fixture, folder + "/movie.wmv");
  return folder + "/movie.wmv";
}

FixtureSpec Wmv(double seconds, int width, int height, bool unindexed = false) {
  FixtureSpec spec;
  spec.container = "asf";
  spec.seconds = seconds;
  spec.width = width;
  spec.height = height;
  spec.unindexed = unindexed;
  return spec;
}

// The clips name_1..n of a timeline run: Windows Media files with both streams; their lengths.
std::vector<double> WindowsMediaClipLengths(const std::string& folder, int count) {
  std::vector<double> lengths;
  for (int n = 1; n <= count; ++n) {
    const std::string clip = folder + "/movie_" + std::to_string(n) + ".wmv";
    if (!fs::exists(clip)) break;
    const auto probe = scissel::testmedia::Probe(clip);
    EXPECT_EQ(probe.container, "asf") << clip;
    EXPECT_EQ(probe.Count(AVMEDIA_TYPE_VIDEO), 1) << clip;
    EXPECT_EQ(probe.Count(AVMEDIA_TYPE_AUDIO), 1) << clip;
    lengths.push_back(scissel::testmedia::AsfPicturesSeconds(probe));
  }
  return lengths;
}

double Sum(const std::vector<double>& values) {
  double total = 0;
  for (double v : values) total += v;
  return total;
}

TEST_F(ScisselDlgTest, ListsTheWindowsMediaProfilesWithTheStandardOneChosen) {
  ASSERT_EQ(dlg.m_comboProfiles.GetCount(), 7);
  const int selected = dlg.m_comboProfiles.GetCurSel();
  CString name;
  dlg.m_comboProfiles.GetLBText(selected, name);
  EXPECT_STREQ(name, "Video 8 standard (320 x 240, 30 fps, 768 Kbps)");
  // Other input keeps the list disabled; Windows Media input enables it.
  SCISSEL_FIXTURE_OR_SKIP(mp4, Mp4(2));
  apptest::MessageBoxScript boxes;
  ASSERT_TRUE(dlg.SetInputFile(mp4.c_str()));
  EXPECT_FALSE(Enabled(IDC_PROFILE_LIST));
  EXPECT_TRUE(Enabled(IDC_WIDTH));
}

// The profile decides the clips' size: a different size in the fields is asked about, No leaves
// everything as it was, Yes takes the profile's size and splits clip by clip.
TEST_F(ScisselDlgTest, SplitsWindowsMediaClipByClipAfterAskingAboutTheProfilesSize) {
  SCISSEL_FIXTURE_OR_SKIP(fixture, Wmv(6, 160, 120));
  const std::string input = WindowsMediaInput("wmv-in", fixture);
  const std::string out = apptest::MakeEmptyFolder("wmv-out");
  apptest::MessageBoxScript boxes(IDNO);
  dlg.SetDlgItemText(IDC_INPUT_FILE, input.c_str());
  dlg.SetDlgItemText(IDC_OUTPUT_DIR, out.c_str());
  dlg.SetDlgItemText(IDC_CLIPS, "3");
  Click(IDC_START);
  EXPECT_FALSE(dlg.IsRunning());
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0],
            "The video dimension of WMV is only determined by the profile, which is 320 * 240 (unchangable), \nand "
            "the clip dimension you specified is 160 * 120.\nDo you want to continue? (You should select another "
            "profile to change the dimension)");
  EXPECT_TRUE(Enabled(IDC_PROFILE_LIST));
  EXPECT_FALSE(Enabled(IDC_WIDTH));
  EXPECT_STREQ(Text(IDC_WIDTH), "160");
  EXPECT_TRUE(fs::is_empty(out));

  boxes.texts.clear();
  boxes.answer = IDYES;
  ASSERT_TRUE(StartAndWait(120));
  ASSERT_EQ(boxes.texts.size(), 1u) << boxes.texts.back();
  EXPECT_STREQ(Text(IDC_WIDTH), "320");
  EXPECT_STREQ(Text(IDC_HEIGHT), "240");
  const std::vector<double> lengths = WindowsMediaClipLengths(out, 3);
  ASSERT_EQ(lengths.size(), 3u);
  EXPECT_NEAR(Sum(lengths), 6.0, 0.5);
  EXPECT_FALSE(fs::exists(out + "/movie_4.wmv"));
  EXPECT_TRUE(Enabled(IDC_START));
}

TEST_F(ScisselDlgTest, AnUnindexedWindowsMediaInputIsIndexedFirstAndTheSplitReadsTheCopy) {
  SCISSEL_FIXTURE_OR_SKIP(fixture, Wmv(4, 320, 240, true));
  const std::string input = WindowsMediaInput("wmv-unindexed-in", fixture);
  const std::string copy = fs::path(input).parent_path().string() + "/movie_idx.wmv";
  const std::string out = apptest::MakeEmptyFolder("wmv-unindexed-out");
  apptest::MessageBoxScript boxes(IDYES);
  dlg.SetDlgItemText(IDC_INPUT_FILE, input.c_str());
  dlg.SetDlgItemText(IDC_OUTPUT_DIR, out.c_str());
  // Start loads the input and asks for the copy; the split waits for it.
  Click(IDC_START);
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0],
            "This stream file doesn't have index, we must add the index before conversion, do u want to continue, \n it "
            "may take a long time according to the length of original movie.");
  EXPECT_FALSE(dlg.IsRunning());
  EXPECT_FALSE(Enabled(IDC_START));
  EXPECT_TRUE(ProgressVisible());
  ASSERT_TRUE(apptest::PumpUntil([&] { return Enabled(IDC_START); }, 60));
  EXPECT_FALSE(ProgressVisible());
  ASSERT_EQ(boxes.texts.size(), 1u) << boxes.texts.back();
  ASSERT_TRUE(fs::exists(copy));
  EXPECT_EQ(std::string(dlg.GetMovie()->m_strFilePath), copy);
  EXPECT_NEAR(dlg.GetMovie()->m_fDuration, 4.0, 0.3);
  EXPECT_STREQ(Text(IDC_INPUT_FILE), input.c_str());

  ASSERT_TRUE(StartAndWait(120));
  EXPECT_EQ(boxes.texts.size(), 1u) << boxes.texts.back();
  // Named after the input the user chose, read from the copy.
  const std::vector<double> lengths = WindowsMediaClipLengths(out, 2);
  ASSERT_EQ(lengths.size(), 2u);
  EXPECT_NEAR(Sum(lengths), 4.0, 0.5);
}

// The selection typed before Start outlasts the index copy Start waits for: the copy describes the
// input anew, but the fields the user set keep their values, and the next Start cuts them.
TEST_F(ScisselDlgTest, TheSelectionTypedBeforeAnIndexCopyIsTheOneCutAfterIt) {
  SCISSEL_FIXTURE_OR_SKIP(fixture, Wmv(4, 320, 240, true));
  const std::string input = WindowsMediaInput("wmv-unindexed-typed-in", fixture);
  const std::string out = apptest::MakeEmptyFolder("wmv-unindexed-typed-out");
  apptest::MessageBoxScript boxes(IDYES);
  dlg.SetDlgItemText(IDC_INPUT_FILE, input.c_str());
  dlg.SetDlgItemText(IDC_OUTPUT_DIR, out.c_str());
  dlg.CheckRadioButton(IDC_SPLIT_BY_COUNT, IDC_SPLIT_BY_SELECTION, IDC_SPLIT_BY_SELECTION);
  Click(IDC_SPLIT_BY_SELECTION);
  dlg.SetDlgItemText(IDC_START_TIME, "1");
  dlg.SetDlgItemText(IDC_STOP_TIME, "3.5");
  Click(IDC_START);
  ASSERT_TRUE(apptest::PumpUntil([&] { return Enabled(IDC_START); }, 60));
  ASSERT_EQ(boxes.texts.size(), 1u) << boxes.texts.back();  // the offer to index
  EXPECT_NEAR(dlg.GetMovie()->m_fDuration, 4.0, 0.3);
  EXPECT_STREQ(Text(IDC_START_TIME) + "-" + Text(IDC_STOP_TIME), "1-3.5");

  ASSERT_TRUE(StartAndWait(120));
  EXPECT_EQ(boxes.texts.size(), 1u) << boxes.texts.back();
  const std::string clip = out + "/movie_clip.wmv";
  ASSERT_TRUE(fs::exists(clip));
  EXPECT_NEAR(scissel::testmedia::Probe(clip).durationSeconds, 2.5, 0.4);
}

// The writer closes what it has as a playable file when it is stopped; Cancel removes it, so no
// shortened clip stands under a clip's name, and only whole clips stay.
TEST_F(ScisselDlgTest, CancelOnTheTimelinePathLeavesNoShortenedClip) {
  SCISSEL_FIXTURE_OR_SKIP(fixture, Wmv(60, 320, 240));
  const std::string input = WindowsMediaInput("wmv-cancel-in", fixture);
  const std::string out = apptest::MakeEmptyFolder("wmv-cancel-out");
  apptest::MessageBoxScript boxes(IDYES);
  ASSERT_TRUE(dlg.SetInputFile(input.c_str()));
  dlg.SetDlgItemText(IDC_OUTPUT_DIR, out.c_str());
  dlg.SetDlgItemText(IDC_CLIPS, "3");
  Click(IDC_START);
  ASSERT_TRUE(dlg.IsRunning());
  // Once a clip has data written under its temporary name (a fresh hidden name beside the clips),
  // Cancel in the progress window. On a fast machine an earlier clip may be whole by then: it must
  // stay, only the clip in work goes.
  auto isTemporary = [](const fs::path& path) {
    const std::string name = path.filename().string();
    return name.starts_with(".scissel-") && name.ends_with(".part");
  };
  auto aClipHasData = [&] {
    for (const auto& entry : fs::directory_iterator(out))
      if (isTemporary(entry.path()) && entry.file_size() >= 32 * 1024) return true;
    return false;
  };
  ASSERT_TRUE(apptest::PumpUntil(aClipHasData, 60));
  dlg.GetProgressWindow()->SendMessage(WM_COMMAND, IDCANCEL, 0);
  ASSERT_TRUE(apptest::PumpUntil([&] { return !dlg.IsRunning(); }, 30));
  EXPECT_TRUE(boxes.texts.empty()) << boxes.texts[0];
  EXPECT_TRUE(Enabled(IDC_START));
  // Whatever stays is a clip that was complete before the one in work, and nothing of that one.
  int wholeClips = 0;
  for (const auto& entry : fs::directory_iterator(out)) {
    EXPECT_FALSE(isTemporary(entry.path())) << entry.path();
    ++wholeClips;
  }
  EXPECT_LT(wholeClips, 3);
  EXPECT_FALSE(fs::exists(out + "/movie_" + std::to_string(wholeClips + 1) + ".wmv"));
  const std::vector<double> lengths = WindowsMediaClipLengths(out, wholeClips);
  EXPECT_EQ(lengths.size(), static_cast<size_t>(wholeClips));
  for (double length : lengths) EXPECT_NEAR(length, 20.0, 0.5);
}

// A profile whose format cannot be read is named in an error box with the reason and what to
// install; Start goes on without it.
TEST_F(ScisselDlgTest, AProfileWhoseFormatCannotBeReadIsReported) {
  SCISSEL_FIXTURE_OR_SKIP(fixture, Wmv(4, 320, 240));
  const std::string input = WindowsMediaInput("wmv-bad-profile", fixture);
  const std::string out = apptest::MakeEmptyFolder("wmv-bad-profile-out");
  apptest::MessageBoxScript boxes;
  ASSERT_TRUE(dlg.SetInputFile(input.c_str()));
  dlg.SetDlgItemText(IDC_OUTPUT_DIR, out.c_str());
  // An entry that no profile stands behind.
  dlg.m_comboProfiles.SetCurSel(dlg.m_comboProfiles.AddString("No such profile"));
  ASSERT_TRUE(StartAndWait());
  ASSERT_FALSE(boxes.texts.empty());
  EXPECT_EQ(boxes.texts[0],
            "Can't get the format of select ASF profile:\nOne or more arguments are invalid.\n. Please insure you "
            "have "
            "DirectX 9.0 and Windows Media SDK installed!");
}

// An error box for a code with no known text shows the code itself, and what to install.
TEST_F(ScisselDlgTest, AnErrorWithoutAKnownTextShowsItsCode) {
  apptest::MessageBoxScript boxes;
  dlg.ShowError("The index copy failed", static_cast<HRESULT>(0x8004F123));
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0],
            "The index copy failed:\nUnknown Error: 0x8004f123\n. Please insure you have DirectX 9.0 and Windows Media "
            "SDK installed!");
}

// Progress shown while neither a run nor an index copy goes on has the plain splitting text.
TEST_F(ScisselDlgTest, ProgressOutsideARunSaysSplitting) {
  dlg.UpdateProgressWindow(40);
  ASSERT_TRUE(ProgressVisible());
  CString status;
  dlg.GetProgressWindow()->m_status.GetWindowText(status);
  EXPECT_STREQ(status, "Splitting....");
  EXPECT_EQ(dlg.GetProgressWindow()->m_progress.SendMessage(PBM_GETPOS), 40);
}

// A refused input hides the profile list and its label for good: later inputs, Windows Media ones
// too, only enable or disable them.
TEST_F(ScisselDlgTest, ARefusedInputHidesTheProfileListForGood) {
  SCISSEL_FIXTURE_OR_SKIP(fixture, Wmv(4, 320, 240));
  const std::string input = WindowsMediaInput("wmv-after-refusal", fixture);
  apptest::MessageBoxScript boxes;
  auto visible = [&](int id) { return (::GetWindowLong(::GetDlgItem(dlg.m_hWnd, id), GWL_STYLE) & WS_VISIBLE) != 0; };
  ASSERT_TRUE(visible(IDC_PROFILE_LIST));
  ASSERT_TRUE(visible(IDC_PROFILE_LABEL));
  EXPECT_FALSE(dlg.SetInputFile((input + ".missing").c_str()));
  EXPECT_FALSE(visible(IDC_PROFILE_LIST));
  EXPECT_FALSE(visible(IDC_PROFILE_LABEL));
  ASSERT_TRUE(dlg.SetInputFile(input.c_str()));
  EXPECT_FALSE(visible(IDC_PROFILE_LIST));
  EXPECT_FALSE(visible(IDC_PROFILE_LABEL));
  EXPECT_TRUE(Enabled(IDC_PROFILE_LIST));
  EXPECT_TRUE(Enabled(IDC_PROFILE_LABEL));
}

// A path typed over a Windows Media input and then selected in with the range slider is loaded
// whole: the fields, the profile list and the preview follow it, and the selection stays.
TEST_F(ScisselDlgTest, ASliderMoveLoadsATypedPathWhole) {
  SCISSEL_FIXTURE_OR_SKIP(wmv, Wmv(6, 320, 240));
  SCISSEL_FIXTURE_OR_SKIP(mp4, Mp4(8));
  apptest::MessageBoxScript boxes;
  ASSERT_TRUE(dlg.SetInputFile(wmv.c_str()));
  EXPECT_FALSE(Enabled(IDC_WIDTH));
  dlg.SetDlgItemText(IDC_INPUT_FILE, mp4.c_str());
  dlg.m_rangeSlider.SetSelection(250, 750);
  dlg.SendMessage(RANGE_CHANGED, 2, 0);
  EXPECT_TRUE(boxes.texts.empty());
  ASSERT_NE(dlg.GetMovie(), nullptr);
  EXPECT_EQ(std::string(dlg.GetMovie()->m_strFilePath), mp4);
  EXPECT_TRUE(Enabled(IDC_WIDTH));
  EXPECT_STREQ(Text(IDC_WIDTH), "160");
  EXPECT_FALSE(Enabled(IDC_PROFILE_LIST));
  EXPECT_STREQ(dlg.GetPreview()->GetPath(), mp4.c_str());
  double left = 0, right = 0;
  dlg.m_rangeSlider.GetSelection(left, right);
  EXPECT_EQ(left, 250);
  EXPECT_EQ(right, 750);
  EXPECT_DOUBLE_EQ(dlg.m_dSelectionStart, 2.0);
  EXPECT_DOUBLE_EQ(dlg.m_dSelectionStop, 6.0);
  EXPECT_STREQ(Text(IDC_START_TIME), "2");
}

TEST(IndexCopyPath, PutsTheMarkBeforeTheFileNamesExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/in/clip.wmv", "/in/clip_idx.wmv"},
      {"/in/movie.part1.asf", "/in/movie.part1_idx.asf"},
      {"/in/my.folder/clip", "/in/my.folder/clip_idx"},
      {"/in/.hidden", "/in/.hidden_idx"},
  };
  for (const auto& [in, out] : cases) EXPECT_STREQ(IndexCopyPath(in), out) << in;
}

}  // namespace
