// The real program on a display of its own: the menu button's Help Contents and About, F1, and a
// split followed in the progress window, driven by real clicks and keys. Screenshots go to
// build/screenshots/ for a look at what the user sees.
#include <gtest/gtest.h>

#include <QImage>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "app/ScanDlg.h"
#include "app/ScisselDlg.h"
#include "platform/user/hooks.h"
#include "resources/resource.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/GuiSession.h"
#include "tests/media/test_media.h"

namespace {

namespace fs = std::filesystem;
using apptest::DluX;
using apptest::DluY;

void Pause(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// Two pictures alike pixel for pixel (a picture read from a file carries a colour space that
// a drawn one has not).
bool SamePixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return false;
  const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
  for (int row = 0; row < x.height(); ++row)
    for (int column = 0; column < x.width(); ++column)
      if (x.pixel(column, row) != y.pixel(column, row)) return false;
  return true;
}

// The progress window as this process draws it offscreen: the program on the display draws the
// same pixels when it shows the same text and bar, so a picture of it is read by comparison.
class ProgressPictures {
 public:
  ProgressPictures() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    apptest::InitOnce();
    if (!m_dlg.Create(IDD_SCISSEL_DIALOG)) return;
    m_scan = m_dlg.GetProgressWindow();
    if (!m_scan || !m_scan->m_hWnd) return;
    CRect window, status, bar;
    m_scan->GetWindowRect(&window);
    m_scan->m_status.GetWindowRect(&status);
    m_scan->m_progress.GetWindowRect(&bar);
    m_status = QRect(status.left - window.left, status.top - window.top, status.Width(), status.Height());
    m_bar = QRect(bar.left - window.left, bar.top - window.top, bar.Width(), bar.Height());
    m_size = QSize(window.Width(), window.Height());
  }
  ~ProgressPictures() {
    if (m_dlg.m_hWnd) m_dlg.DestroyWindow();
  }
  bool ok() const { return m_scan != nullptr; }

  // The text (one of `texts`) and the bar position the picture shows; false when it shows
  // neither exactly.
  bool Read(const QImage& shown, const std::vector<std::string>& texts, std::string* text, int* percent) {
    if (shown.size() != m_size) return false;
    const QImage status = shown.copy(m_status).convertToFormat(QImage::Format_RGB32);
    const QImage bar = shown.copy(m_bar).convertToFormat(QImage::Format_RGB32);
    text->clear();
    for (const std::string& candidate : texts) {
      if (!m_texts.count(candidate)) m_texts[candidate] = Draw(candidate, 0).copy(m_status);
      if (SamePixels(m_texts[candidate], status)) *text = candidate;
    }
    if (m_bars.empty())
      for (int p = 0; p <= 100; ++p) m_bars.push_back(Draw("", p).copy(m_bar));
    *percent = -1;
    for (int p = 0; p <= 100 && *percent < 0; ++p)
      if (SamePixels(m_bars[static_cast<size_t>(p)], bar)) *percent = p;
    return !text->empty() && *percent >= 0;
  }

 private:
  QImage Draw(const std::string& text, int percent) {
    m_scan->m_status.SetWindowText(text.c_str());
    m_scan->m_progress.SendMessage(PBM_SETPOS, static_cast<WPARAM>(percent));
    m_scan->ShowWindow(SW_SHOWNOACTIVATE);
    // The picture once painting has settled: a control's new text may reach the window's
    // picture only at the next pass of the queue.
    QImage last;
    for (int i = 0; i < 10; ++i) {
      user::PumpMessages();
      QImage now = user::WindowImage(m_scan->m_hWnd).convertToFormat(QImage::Format_RGB32);
      if (now == last) break;
      last = std::move(now);
    }
    return last;
  }

  CScisselDlg m_dlg;
  ScanDlg* m_scan = nullptr;
  QRect m_status, m_bar;
  QSize m_size;
  std::map<std::string, QImage> m_texts;
  std::vector<QImage> m_bars;
};

class GuiDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(SCISSEL_SCREENSHOT_DIR);
    if (!session.StartDisplay()) GTEST_SKIP() << session.error();
    // The program's encoders are slowed, so that a split lasts several seconds on any machine
    // and its progress window can be read on the screen.
    ASSERT_TRUE(session.StartProgram(SCISSEL_PROGRAM_PATH, {},
                                     {"LD_PRELOAD=" SCISSEL_SLOW_ENCODE, "SCISSEL_TEST_FRAME_DELAY_MS=12"}))
        << session.error();
    main = session.WaitForWindow("Cleavix 7.0", 30);
    ASSERT_FALSE(main.empty()) << "the main window did not appear";
    ASSERT_TRUE(session.WindowOrigin(main, &x0, &y0));
  }
  void At(int dluX, int dluY) { session.Click(x0 + DluX(dluX), y0 + DluY(dluY)); }
  // The menu button's popup, then the item with this mnemonic.
  void Menu(const char* mnemonic, const char* screenshot) {
    At(419, 7);
    Pause(1);
    session.Screenshot(std::string(SCISSEL_SCREENSHOT_DIR "/") + screenshot);
    session.Key(mnemonic);
  }
  void Shot(const char* name) { session.Screenshot(std::string(SCISSEL_SCREENSHOT_DIR "/") + name); }

  // A window's picture once it has settled (two pictures in a row alike), or a null image.
  QImage Settled(const std::string& window, const std::string& file) {
    QImage last;
    for (int i = 0; i < 50; ++i) {
      if (session.ScreenshotWindow(window, file)) {
        const QImage now = QImage(QString::fromStdString(file)).convertToFormat(QImage::Format_RGB32);
        if (!now.isNull() && now == last) return now;
        last = now;
      }
      Pause(0.1);
    }
    return QImage();
  }
  // An error box with this text as the program shows one, drawn by a helper on the same display.
  QImage ReferenceBox(const std::string& text) {
    if (!session.StartHelper(SCISSEL_REFERENCE_BOX, {text, "reference"})) return QImage();
    const std::string box = session.WaitForWindowOfClass(kReferenceClass, "", 15);
    const QImage picture =
        box.empty() ? QImage() : Settled(box, std::string(SCISSEL_SCREENSHOT_DIR) + "/reference_box.png");
    session.StopHelper();
    return picture;
  }
  // Waits for a window of the program besides the main one that shows exactly `expected`.
  bool WaitForBox(const QImage& expected, const char* name) {
    const std::string file = std::string(SCISSEL_SCREENSHOT_DIR "/") + name;
    for (int i = 0; i < 20; ++i) {
      const std::string box = session.WaitForWindowOfClass(kProgramClass, main, 10);
      if (!box.empty() && SamePixels(Settled(box, file), expected)) return true;
      Pause(0.5);
    }
    return false;
  }

  static constexpr const char* kProgramClass = "scissel";
  static constexpr const char* kReferenceClass = "scissel_reference_box";

  apptest::GuiSession session;
  std::string main;
  int x0 = 0, y0 = 0;
};

// Help Contents from the menu and F1 each say which help file could not be opened, in a box that
// OK closes; About opens its box.
TEST_F(GuiDialogs, HelpAndAboutFromTheMenuAndF1) {
  const fs::path folder = fs::canonical(SCISSEL_PROGRAM_PATH).parent_path();
  const fs::path program = fs::canonical(SCISSEL_PROGRAM_PATH);
  const QImage contents = ReferenceBox("The help file " + (folder / "ptmhlp.chm").string() + " could not be opened.");
  const QImage f1 =
      ReferenceBox("Cannot find the help file " + (folder / (program.stem().string() + ".chm")).string() + ".");
  ASSERT_FALSE(contents.isNull());
  ASSERT_FALSE(f1.isNull());

  Menu("h", "menu_popup.png");
  EXPECT_TRUE(WaitForBox(contents, "help_missing.png")) << "no box naming ptmhlp.chm after Help Contents";
  session.Key("Return");
  EXPECT_TRUE(session.WaitForWindowOfClassGone(kProgramClass, main, 10)) << "OK did not close the box";

  At(300, 20);  // the dialog's background takes the focus
  session.Key("F1");
  EXPECT_TRUE(WaitForBox(f1, "help_f1.png")) << "no box naming the application's help file after F1";
  session.Key("Return");
  EXPECT_TRUE(session.WaitForWindowOfClassGone(kProgramClass, main, 10)) << "OK did not close the box";

  Menu("a", "menu_popup_about.png");
  const std::string about = session.WaitForWindow("About Cleavix", 10);
  Pause(1);
  Shot("about_box.png");
  ASSERT_FALSE(about.empty()) << "no about box";
  session.Key("Return");
  EXPECT_TRUE(session.WaitForWindowOfClassGone(kProgramClass, main, 10)) << "OK did not close the about box";
  At(447, 7);  // close
  EXPECT_TRUE(session.WaitForExit(15));
}

TEST_F(GuiDialogs, TheProgressWindowFollowsASplit) {
  scissel::testmedia::FixtureSpec spec;
  spec.seconds = 12;
  spec.width = 320;
  spec.height = 240;
  SCISSEL_FIXTURE_OR_SKIP(input, spec);
  ProgressPictures pictures;
  ASSERT_TRUE(pictures.ok());

  const std::string out = apptest::MakeEmptyFolder("gui-progress");
  At(289, 43);
  session.Type(input);
  At(289, 128);
  session.Type(out);
  At(100, 210);
  session.Key("End BackSpace BackSpace");
  session.Type("4");
  At(406, 233);  // Start
  const std::string progress = session.WaitForWindow("Cleavix", 30);
  ASSERT_FALSE(progress.empty()) << "no progress window";

  // The texts the window may show during a run of four clips.
  std::vector<std::string> texts = {"Processing..."};
  for (int k = 1; k <= 4; ++k) {
    texts.push_back("Split " + std::to_string(k) + " of 4 clips");
    texts.push_back("Split " + std::to_string(k) + " clip of 4 clips");
  }
  const std::string picture = std::string(SCISSEL_SCREENSHOT_DIR) + "/progress_window.png";
  std::vector<std::pair<std::string, int>> seen;  // each new text and bar position, in order
  int unread = 0;
  const std::string base = out + "/" + fs::path(input).stem().string();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(300);
  while (!session.WaitForWindow("Cleavix", 0.05).empty() && std::chrono::steady_clock::now() < end) {
    if (!session.ScreenshotWindow(progress, picture)) continue;
    const QImage shown(QString::fromStdString(picture));
    std::string text;
    int percent = -1;
    if (shown.isNull() || !pictures.Read(shown, texts, &text, &percent)) {
      // A picture taken while the window repaints, or one the window should never show.
      if (session.WaitForWindow("Cleavix", 0.05).empty()) break;
      ASSERT_LT(++unread, 5) << "the progress window shows something else; see " << picture;
      continue;
    }
    unread = 0;
    if (seen.empty() || seen.back() != std::make_pair(text, percent)) seen.emplace_back(text, percent);
    if (seen.size() == 3) Shot("progress_running.png");
    Pause(0.2);
  }
  ASSERT_TRUE(fs::exists(base + "_4.mp4"));
  Shot("progress_done.png");

  // Texts of clips in work, one after the other, with a bar that moves forward with them.
  std::set<std::string> clipTexts;
  int lastPercent = 0;
  std::string trace;
  for (const auto& [text, percent] : seen) trace += text + " @" + std::to_string(percent) + "\n";
  for (const auto& [text, percent] : seen) {
    if (text.find(" of 4 clips") != std::string::npos && text.find(" clip of ") == std::string::npos) {
      clipTexts.insert(text);
      EXPECT_GE(percent, lastPercent) << trace;
      lastPercent = percent;
      // The bar is the position in the whole input, the text the clip that holds it: clip k
      // covers the quarter (k-1)/4..k/4, and the bar at b means a position in b-1..b percent.
      const int k = text[6] - '0';
      EXPECT_TRUE(percent > 25 * (k - 1) && percent - 1 < 25 * k) << text << " @" << percent;
    }
  }
  EXPECT_GE(clipTexts.size(), 2u) << trace;
  std::set<int> percents;
  for (const auto& step : seen) percents.insert(step.second);
  EXPECT_GE(percents.size(), 3u) << trace;
  At(447, 7);
  EXPECT_TRUE(session.WaitForExit(15));
}

// A refusal that comes from the build, after an earlier split: while its box is up the window
// goes on painting, so the progress window behind it shows the new run's "Processing..." at 0,
// not the earlier run's last text and full bar.
TEST_F(GuiDialogs, BehindARefusalFromTheBuildTheProgressWindowShowsTheNewRun) {
  scissel::testmedia::FixtureSpec goodSpec;
  goodSpec.seconds = 4;
  goodSpec.width = 320;
  goodSpec.height = 240;
  SCISSEL_FIXTURE_OR_SKIP(good, goodSpec);
  scissel::testmedia::FixtureSpec twoAudioSpec;
  twoAudioSpec.container = "matroska";
  twoAudioSpec.seconds = 4;
  twoAudioSpec.secondAudio = true;
  SCISSEL_FIXTURE_OR_SKIP(twoAudio, twoAudioSpec);
  ProgressPictures pictures;
  ASSERT_TRUE(pictures.ok());
  const std::vector<std::string> texts = {"Processing...", "Split 2 of 2 clips", "Split 2 clip of 2 clips"};

  const std::string out = apptest::MakeEmptyFolder("gui-refusal-progress");
  At(289, 43);
  session.Type(good);
  At(289, 128);
  session.Type(out);
  At(406, 233);  // Start: two clips of the good file
  const std::string base = out + "/" + fs::path(good).stem().string();
  for (int i = 0; i < 600 && !fs::exists(base + "_2.mp4"); ++i) Pause(0.1);
  ASSERT_TRUE(fs::exists(base + "_2.mp4"));
  for (int i = 0; i < 300 && !session.WaitForWindow("Cleavix", 0.05).empty(); ++i) Pause(0.1);

  At(289, 43);
  session.Key("ctrl+a");
  session.Type(twoAudio);
  At(406, 233);  // Start: the build refuses the second audio track
  const std::string progress = session.WaitForWindow("Cleavix", 30);
  ASSERT_FALSE(progress.empty()) << "no progress window";
  for (int i = 0; i < 300 && session.VisibleWindows().size() < 3; ++i) Pause(0.1);
  ASSERT_GE(session.VisibleWindows().size(), 3u) << "no refusal box over the progress window";
  // The progress window is moved from under the box: its uncovered part must be painted while the
  // box is still up.
  session.MoveWindow(progress, x0 + 20, y0 + DluY(260));
  const std::string picture = std::string(SCISSEL_SCREENSHOT_DIR) + "/progress_behind_refusal.png";
  std::string text;
  int percent = -1;
  bool read = false;
  for (int i = 0; i < 50 && !read; ++i) {
    read = session.ScreenshotWindow(progress, picture) &&
           pictures.Read(QImage(QString::fromStdString(picture)), texts, &text, &percent);
    if (!read || text != "Processing..." || percent != 0) {
      read = false;
      Pause(0.1);
    }
  }
  Shot("refusal_over_progress.png");
  EXPECT_TRUE(read) << "the progress window behind the box reads '" << text << "' at " << percent << "; see "
                    << picture;
  session.Key("Return");
  EXPECT_TRUE(session.WaitForWindowOfClassGone(kProgramClass, main, 10)) << "OK did not close the box";
  EXPECT_FALSE(fs::exists(out + "/" + fs::path(twoAudio).stem().string() + "_1.mkv"));
  At(447, 7);
  EXPECT_TRUE(session.WaitForExit(15));
}

}  // namespace
