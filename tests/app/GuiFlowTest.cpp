// The real program on a display of its own, driven by real mouse and key input: type the input
// and the output folder, choose the count, press Start, wait for the clips, look at the window,
// close it. Screenshots go to build/screenshots/.
#include <gtest/gtest.h>

#include <QImage>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "tests/app/AppTestSupport.h"
#include "tests/app/GuiSession.h"
#include "tests/media/test_media.h"

namespace {

namespace fs = std::filesystem;
using apptest::DluX;
using apptest::DluY;
using apptest::WaitForFile;

scissel::testmedia::FixtureSpec Spec(const char* container, double seconds, int width, int height) {
  scissel::testmedia::FixtureSpec spec;
  spec.container = container;
  spec.seconds = seconds;
  spec.width = width;
  spec.height = height;
  return spec;
}

// The fixture as movie.wmv in a fresh folder of its own.
std::string MovieWmv(const std::string& folderName, const std::string& fixture) {
  const std::string input = apptest::MakeEmptyFolder(folderName) + "/movie.wmv";
  fs::copy_file(fixture, input);
  return input;
}

// Opens the window with the input and output typed in, or skips the test when there is no display.
#define SCISSEL_OPEN_OR_SKIP(w, input, out)       \
  do {                                            \
    std::string why;                              \
    if (!Open(&(w), input, out, &why)) {          \
      if (!why.empty()) GTEST_SKIP() << why;      \
      FAIL() << "the main window did not appear"; \
    }                                             \
  } while (0)

TEST(GuiFlow, SplitIntoThreeClipsThroughTheWindow) {
  SCISSEL_FIXTURE_OR_SKIP(input, Spec("mp4", 6, 320, 240));
  const std::string out = apptest::MakeEmptyFolder("gui-count");
  fs::create_directories(SCISSEL_SCREENSHOT_DIR);

  apptest::GuiSession session;
  if (!session.StartDisplay()) GTEST_SKIP() << session.error();
  ASSERT_TRUE(session.StartProgram(SCISSEL_PROGRAM_PATH)) << session.error();
  const std::string window = session.WaitForWindow("Cleavix 7.0", 30);
  ASSERT_FALSE(window.empty()) << "the main window did not appear";
  int x0 = 0, y0 = 0;
  ASSERT_TRUE(session.WindowOrigin(window, &x0, &y0));
  auto at = [&](int dluX, int dluY) { session.Click(x0 + DluX(dluX), y0 + DluY(dluY)); };
  session.Screenshot(SCISSEL_SCREENSHOT_DIR "/main_window_start.png");

  at(289, 43);  // input field
  session.Type(input);
  at(289, 128);  // output folder field
  session.Type(out);
  at(100, 210);  // clips field: "2" becomes "3"
  session.Key("End BackSpace BackSpace");
  session.Type("3");
  at(406, 233);  // Start

  const std::string base = out + "/" + fs::path(input).stem().string();
  ASSERT_TRUE(WaitForFile(base + "_3.mp4", 40)) << "no third clip";
  std::this_thread::sleep_for(std::chrono::seconds(2));
  session.Screenshot(SCISSEL_SCREENSHOT_DIR "/main_window_loaded.png");

  int next = 0;
  for (int n = 1; n <= 3; ++n) {
    const std::string clip = base + "_" + std::to_string(n) + ".mp4";
    const auto frames = scissel::testmedia::DecodeFrameIndices(clip);
    ASSERT_FALSE(frames.empty()) << clip;
    EXPECT_NEAR(frames.front(), next, 1) << clip;
    EXPECT_NEAR(frames.back(), 50 * n - 1, 1) << clip;
    next = frames.back() + 1;
  }
  EXPECT_FALSE(fs::exists(base + "_4.mp4"));

  at(447, 7);  // close button
  EXPECT_TRUE(session.WaitForExit(15)) << "the program did not end after Close";
}

// The main window on a display with a loaded input path typed in and the output folder set.
struct OpenWindow {
  apptest::GuiSession session;
  int x0 = 0, y0 = 0;
  void At(int dluX, int dluY) { session.Click(x0 + DluX(dluX), y0 + DluY(dluY)); }
  void SetClips(const std::string& count) {
    At(100, 210);  // the clips field's "2" is replaced
    session.Key("End BackSpace BackSpace");
    session.Type(count);
  }
  void Start() { At(406, 233); }
  void Close() { At(447, 7); }
};

bool Open(OpenWindow* w, const std::string& input, const std::string& out, std::string* why) {
  if (!w->session.StartDisplay()) {
    *why = w->session.error();
    return false;
  }
  if (!w->session.StartProgram(SCISSEL_PROGRAM_PATH)) return false;
  const std::string window = w->session.WaitForWindow("Cleavix 7.0", 30);
  if (window.empty() || !w->session.WindowOrigin(window, &w->x0, &w->y0)) return false;
  w->At(289, 43);
  w->session.Type(input);
  w->At(289, 128);
  w->session.Type(out);
  return true;
}

TEST(GuiFlow, RangeSliderSelectionWritesTheSelectedFrames) {
  SCISSEL_FIXTURE_OR_SKIP(input, Spec("mp4", 8, 320, 240));
  const std::string out = apptest::MakeEmptyFolder("gui-selection");
  OpenWindow w;
  SCISSEL_OPEN_OR_SKIP(w, input, out);
  // The slider selects in a loaded input: Start loads the typed path (and splits it in two).
  w.Start();
  const std::string base = out + "/" + fs::path(input).stem().string();
  ASSERT_TRUE(WaitForFile(base + "_2.mp4", 40)) << "no second clip";
  ASSERT_TRUE(w.session.WaitForNoWindow("Cleavix", 30)) << "the progress window stayed";

  // The slider's thumbs sit at its ends; each is dragged a quarter of the track inwards.
  const int left = w.x0 + DluX(11), top = w.y0 + DluY(177);
  const int height = DluY(12), arrow = height * 3 / 4, track = DluX(172) - 2 * arrow;
  const int y = top + height / 2;
  w.session.Drag(left + arrow / 2, y, left + arrow / 2 + track / 4, y);
  w.session.Drag(left + track + arrow + arrow / 2, y, left + track + arrow + arrow / 2 - track / 4, y);
  w.session.Screenshot(SCISSEL_SCREENSHOT_DIR "/main_window_selection.png");
  w.Start();

  const std::string clip = base + "_clip.mp4";
  ASSERT_TRUE(WaitForFile(clip, 40)) << "no selection clip";
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const auto frames = scissel::testmedia::DecodeFrameIndices(clip);
  ASSERT_FALSE(frames.empty());
  // A quarter of 8 s is frame 50; a pixel of the track is under a frame.
  EXPECT_NEAR(frames.front(), 50, 2);
  EXPECT_NEAR(frames.back(), 149, 2);
  for (size_t i = 1; i < frames.size(); ++i) ASSERT_EQ(frames[i], frames[i - 1] + 1) << "at " << i;
}

// Windows Media input is cut clip by clip on the timeline path; its size equals the standard
// profile's, so nothing is asked.
TEST(GuiFlow, SplitWindowsMediaThroughTheWindow) {
  SCISSEL_FIXTURE_OR_SKIP(fixture, Spec("asf", 6, 320, 240));
  const std::string input = MovieWmv("gui-wmv-in", fixture);
  const std::string out = apptest::MakeEmptyFolder("gui-wmv-out");
  OpenWindow w;
  SCISSEL_OPEN_OR_SKIP(w, input, out);
  w.SetClips("3");
  w.Start();

  ASSERT_TRUE(WaitForFile(out + "/movie_3.wmv", 60)) << "no third clip";
  std::this_thread::sleep_for(std::chrono::seconds(2));
  w.session.Screenshot(SCISSEL_SCREENSHOT_DIR "/main_window_wmv.png");
  double total = 0;
  for (int n = 1; n <= 3; ++n) {
    const auto probe = scissel::testmedia::Probe(out + "/movie_" + std::to_string(n) + ".wmv");
    EXPECT_EQ(probe.container, "asf");
    EXPECT_EQ(probe.Count(AVMEDIA_TYPE_VIDEO), 1);
    EXPECT_EQ(probe.Count(AVMEDIA_TYPE_AUDIO), 1);
    total += scissel::testmedia::AsfPicturesSeconds(probe);
  }
  EXPECT_NEAR(total, 6.0, 0.5);
  EXPECT_FALSE(fs::exists(out + "/movie_4.wmv"));
  w.Close();
  EXPECT_TRUE(w.session.WaitForExit(15)) << "the program did not end after Close";
}

// A Windows Media file whose header claims a minute while its packets hold two seconds: the run
// ends with the file, the one clip holds those two seconds, and a box says that only one of the
// three planned clips was written (looked at in the screenshot).
TEST(GuiFlow, AWindowsMediaFileShorterThanItsHeaderEndsWithABox) {
  SCISSEL_FIXTURE_OR_SKIP(fixture, Spec("asf", 2, 320, 240));
  const std::string input = MovieWmv("gui-wmv-claims-in", fixture);
  scissel::testmedia::ClaimAsfDuration(input, 60);
  const std::string out = apptest::MakeEmptyFolder("gui-wmv-claims-out");
  OpenWindow w;
  SCISSEL_OPEN_OR_SKIP(w, input, out);
  w.SetClips("3");
  w.Start();

  ASSERT_TRUE(WaitForFile(out + "/movie_1.wmv", 60)) << "no first clip";
  std::this_thread::sleep_for(std::chrono::seconds(3));
  w.session.Screenshot(SCISSEL_SCREENSHOT_DIR "/main_window_wmv_short_run.png");
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(out)) files.push_back(e.path().filename());
  EXPECT_EQ(files, std::vector<std::string>{"movie_1.wmv"});
  EXPECT_LT(scissel::testmedia::Probe(out + "/movie_1.wmv").durationSeconds, 2.5);
  w.session.Key("Return");  // the box
  w.Close();
  EXPECT_TRUE(w.session.WaitForExit(15)) << "the program did not end after Close";
}

TEST(GuiFlow, CancelInTheProgressWindowStopsTheSplit) {
  SCISSEL_FIXTURE_OR_SKIP(input, Spec("mp4", 30, 640, 480));
  const std::string out = apptest::MakeEmptyFolder("gui-cancel");
  OpenWindow w;
  SCISSEL_OPEN_OR_SKIP(w, input, out);
  w.SetClips("10");
  w.Start();

  const std::string progress = w.session.WaitForWindow("Cleavix", 20);
  ASSERT_FALSE(progress.empty()) << "no progress window";
  const std::string base = out + "/" + fs::path(input).stem().string();
  ASSERT_TRUE(WaitForFile(base + "_2.mp4", 40));
  w.session.Screenshot(SCISSEL_SCREENSHOT_DIR "/main_window_progress.png");
  int px = 0, py = 0;
  ASSERT_TRUE(w.session.WindowOrigin(progress, &px, &py));
  w.session.Click(px + DluX(110), py + DluY(48));  // Cancel
  // Stopped: the folder no longer changes.
  auto listing = [&] {
    std::vector<std::pair<std::string, uintmax_t>> files;
    for (const auto& entry : fs::directory_iterator(out)) files.emplace_back(entry.path().string(), entry.file_size());
    std::sort(files.begin(), files.end());
    return files;
  };
  auto before = listing();
  for (int i = 0; i < 20; ++i) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    auto now = listing();
    if (now == before) break;
    before = now;
  }
  // Every clip that was finished (the next one had begun) plays. The one cut by the stop is the
  // engine's to remove or to close cleanly.
  int finished = 0;
  for (int n = 1; fs::exists(base + "_" + std::to_string(n + 1) + ".mp4"); ++n) {
    const std::string path = base + "_" + std::to_string(n) + ".mp4";
    ++finished;
    try {
      EXPECT_FALSE(scissel::testmedia::DecodeFrameIndices(path).empty()) << path;
    } catch (const std::exception& e) {
      ADD_FAILURE() << path << " does not play: " << e.what();
    }
  }
  EXPECT_GE(finished, 1);
  EXPECT_LT(static_cast<int>(before.size()), 10) << "the split was not stopped";
  // Idle again: Close ends the program.
  w.Close();
  EXPECT_TRUE(w.session.WaitForExit(15));
}

// Points this process's stderr at a file while alive, so the programs started meanwhile inherit it.
class StderrToFile {
 public:
  explicit StderrToFile(const std::string& path) {
    std::fflush(stderr);
    saved_ = dup(2);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      dup2(fd, 2);
      close(fd);
    }
  }
  ~StderrToFile() {
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
  }
  StderrToFile(const StderrToFile&) = delete;
  StderrToFile& operator=(const StderrToFile&) = delete;

 private:
  int saved_ = -1;
};

// The terminal hears nothing of FFmpeg's own log: a text file named like a video, typed in and
// started, gets the program's box and no "[mov,mp4,... @ 0x...] moov atom not found" line.
TEST(GuiFlow, AFileFfmpegCannotReadLeavesNoLineOfItsLogOnTheTerminal) {
  const std::string folder = apptest::MakeEmptyFolder("gui-quiet-log");
  const std::string input = folder + "/notes.mp4";
  std::ofstream(input) << "Shopping list\nmilk\nbread\n";
  const std::string out = apptest::MakeEmptyFolder("gui-quiet-log-out");
  const std::string printed = folder + "/stderr.txt";
  fs::create_directories(SCISSEL_SCREENSHOT_DIR);
  OpenWindow w;
  {
    StderrToFile redirect(printed);
    SCISSEL_OPEN_OR_SKIP(w, input, out);
  }
  const auto before = w.session.VisibleWindows();
  w.Start();
  const std::string box = w.session.WaitForNewWindow(before, 30);
  ASSERT_FALSE(box.empty()) << "no box refused the text file";
  w.session.Screenshot(SCISSEL_SCREENSHOT_DIR "/main_window_text_file_refused.png");
  w.session.Key("Return");
  w.Close();
  EXPECT_TRUE(w.session.WaitForExit(15)) << "the program did not end after Close";

  std::ifstream in(printed);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(text.find(" @ 0x"), std::string::npos) << text;
  EXPECT_EQ(text.find("moov atom"), std::string::npos) << text;
  EXPECT_TRUE(fs::is_empty(out));
}

// A 16:9 DVD's 720x576 picture in the preview, as a user sees it: shown 16:9 inside the preview's
// 240x180 video area, as wide as the area and 135 pixels tall, not at its stored 5:4; and its clips
// split through the window state the same shape.
TEST(GuiFlow, ThePreviewShowsAnAnamorphicInputAtItsShape) {
  scissel::testmedia::FixtureSpec spec = Spec("mpeg", 4, 720, 576);
  spec.sampleAspect = {64, 45};
  SCISSEL_FIXTURE_OR_SKIP(input, spec);
  const std::string out = apptest::MakeEmptyFolder("gui-anamorphic-out");
  fs::create_directories(SCISSEL_SCREENSHOT_DIR);
  OpenWindow w;
  SCISSEL_OPEN_OR_SKIP(w, input, out);
  // Loaded as a user loads it: Browse…, the path typed into the picker's name field, Enter.
  const std::string main = w.session.WaitForWindow("Cleavix 7.0", 10);
  w.At(420, 42);
  ASSERT_FALSE(w.session.WaitForWindowOfClass("scissel", main, 15).empty()) << "Browse… opened no picker";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  w.session.Type(input);
  w.session.Key("Return");
  ASSERT_TRUE(w.session.WaitForWindowOfClassGone("scissel", main, 15)) << "the picker stayed open";
  // The preview (client 15, 36 of the main window) has its video area at 10, 10 to 250, 190.
  const QRect area(w.x0 + 25, w.y0 + 46, 240, 180);
  // The picture is the fixture's grey with its black and white cells; the area around it is not.
  // Its first and last rows (or columns) are those that hold at least 8 grey pixels.
  auto pictureSpan = [&](const QImage& shot, bool rowsNotColumns) {
    const int outerFrom = rowsNotColumns ? area.top() : area.left();
    const int outerTo = rowsNotColumns ? area.bottom() : area.right();
    const int innerFrom = rowsNotColumns ? area.left() : area.top();
    const int innerTo = rowsNotColumns ? area.right() : area.bottom();
    int first = -1, last = -1;
    for (int a = outerFrom; a <= outerTo; ++a) {
      int grey = 0;
      for (int b = innerFrom; b <= innerTo; ++b) {
        const QRgb p = rowsNotColumns ? shot.pixel(b, a) : shot.pixel(a, b);
        if (std::abs(qRed(p) - 128) < 24 && std::abs(qGreen(p) - 128) < 24 && std::abs(qBlue(p) - 128) < 24) ++grey;
      }
      if (grey >= 8) {
        if (first < 0) first = a;
        last = a;
      }
    }
    return std::make_pair(first, last);
  };
  const std::string path = SCISSEL_SCREENSHOT_DIR "/preview_anamorphic_16x9.png";
  std::pair<int, int> rows{-1, -1}, columns{-1, -1};
  // The preview opens the file after the input is loaded: wait until its picture is on screen.
  for (int tries = 0; tries < 60 && (rows.first < 0 || columns.first < 0); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(w.session.Screenshot(path));
    const QImage shot(QString::fromStdString(path));
    ASSERT_FALSE(shot.isNull());
    rows = pictureSpan(shot, true);
    columns = pictureSpan(shot, false);
  }
  ASSERT_GE(rows.first, 0) << "no picture in the preview; see " << path;
  EXPECT_NEAR(columns.second - columns.first + 1, 240, 2) << path;
  EXPECT_NEAR(rows.second - rows.first + 1, 135, 2) << path;
  EXPECT_NEAR(rows.first, area.top() + 22, 2) << path;

  // Split in two through the window, without resizing: both clips state the input's 64:45 pixels.
  w.Start();
  const std::string base = out + "/" + fs::path(input).stem().string();
  ASSERT_TRUE(WaitForFile(base + "_2.mpg", 60)) << "no second clip";
  for (const char* suffix : {"_1.mpg", "_2.mpg"}) {
    const std::string command =
        "ffprobe -v error -select_streams v:0 -show_entries stream=sample_aspect_ratio,"
        "display_aspect_ratio -of csv=p=0 '" +
        base + suffix + "'";
    std::string shape;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char line[256];
      while (fgets(line, sizeof line, pipe)) shape += line;
      pclose(pipe);
    }
    EXPECT_EQ(shape.rfind("64:45,16:9", 0), 0u) << shape << base + suffix;
  }
  w.Close();
  EXPECT_TRUE(w.session.WaitForExit(15)) << "the program did not end after Close";
}

}  // namespace
