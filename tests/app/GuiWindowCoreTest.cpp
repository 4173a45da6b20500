// The window around the splitter as a user meets it, on a display of its own with real mouse and
// key input, without and with a window manager: the system menu opens from Alt+Space, the title
// strip and the icon, and About comes from it; only the focused control shows a focus mark; while
// a message box is up the preview goes on playing, and after it the field that had the focus takes
// the keys. Screenshots go to build/screenshots/.
#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "tests/app/AppTestSupport.h"
#include "tests/app/GuiMainWindowTest.h"
#include "tests/media/test_media.h"

namespace {

namespace fs = std::filesystem;
using apptest::DluX;
using apptest::DluY;

void Pause(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

bool WaitForFile(const std::string& path, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!fs::exists(path)) {
    if (std::chrono::steady_clock::now() > end) return false;
    Pause(0.1);
  }
  return true;
}

// The parameter: whether a window manager (openbox) runs on the display.
class GuiWindowCore : public apptest::GuiMainWindowTest {
 protected:
  void TearDown() override {
    if (!main.empty() && session.ProgramRunning()) {
      At(447, 7);  // the close button
      EXPECT_TRUE(session.WaitForExit(15));
    }
  }
  QPoint Dlu(int x, int y) const { return QPoint(x0 + DluX(x), y0 + DluY(y)); }
  QRect DluRect(int x, int y, int cx, int cy) const {
    return QRect(Dlu(x, y), QSize(DluX(x + cx) - DluX(x), DluY(y + cy) - DluY(y)));
  }
  // The screen now, saved under a name that says whether a window manager ran.
  QImage Shot(const std::string& name) {
    const std::string path =
        std::string(SCISSEL_SCREENSHOT_DIR "/wincore_") + name + (GetParam() ? "_wm" : "_bare") + ".png";
    session.Screenshot(path);
    return QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
  }
  // About from the open system menu: the last item, chosen with the keys.
  void ChooseAboutAndClose(const std::string& way) {
    session.Key("End Return");
    const std::string about = session.WaitForWindow("About Cleavix", 10);
    Shot("sysmenu_about_" + way);
    ASSERT_FALSE(about.empty()) << "About did not open from the system menu (" << way << ")";
    session.Key("Return");
    for (int i = 0; i < 50 && !session.WaitForWindow("About Cleavix", 0.1).empty(); ++i) Pause(0.1);
  }
};

// A menu shows where its light face now covers the navy title strip and skin: most of the pixels
// of a small area there are light.
bool MenuFaceAt(const QImage& screen, QPoint p) {
  int light = 0, all = 0;
  for (int y = p.y(); y < p.y() + 12; ++y)
    for (int x = p.x(); x < p.x() + 40; ++x, ++all) {
      const QColor c = screen.pixelColor(x, y);
      light += c.red() > 180 && c.green() > 180 && c.blue() > 180;
    }
  return light * 3 > all * 2;
}

TEST_P(GuiWindowCore, TheSystemMenuOpensAndAboutComesFromIt) {
  struct Way {
    const char* name;
    std::function<void()> open;
    QPoint menuAt;  // the menu's top-left corner, relative to the window
  };
  std::vector<Way> ways = {
      {"caption_right_click", [&] { session.RightClick(x0 + 200, y0 + 10); }, {200, 10}},
      {"icon_click", [&] { session.Click(x0 + 10, y0 + 10); }, {0, 23}},
  };
  // Under a window manager Alt+Space is the manager's own key, which never reaches the program.
  if (!GetParam()) ways.insert(ways.begin(), Way{"alt_space", [&] { session.Key("alt+space"); }, {0, 23}});
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    At(300, 20);  // the window's background: the window takes the keys
    const QPoint corner = QPoint(x0, y0) + way.menuAt;
    ASSERT_FALSE(MenuFaceAt(Shot(std::string("sysmenu_before_") + way.name), corner + QPoint(30, 30)));
    way.open();
    // The menu is given time to appear on a busy machine; it is looked for, not waited for blindly.
    QImage open;
    for (int i = 0; i < 50; ++i) {
      Pause(0.2);
      open = Shot(std::string("sysmenu_open_") + way.name);
      if (MenuFaceAt(open, corner + QPoint(30, 30))) break;
    }
    EXPECT_TRUE(MenuFaceAt(open, corner + QPoint(30, 30))) << "no menu at the usual place";
    // Left of the corner, or above it when that is the window's edge, the skin still shows.
    const QPoint outside = corner + (way.menuAt.x() >= 50 ? QPoint(-45, 30) : QPoint(30, -14));
    EXPECT_FALSE(MenuFaceAt(open, outside)) << "the menu is not at the usual place";
    ChooseAboutAndClose(way.name);
  }
}

// The window is dragged by its background and follows the pointer while the button is down; a
// quick click there moves nothing, and the pointer moved after it leaves the window where it is.
TEST_P(GuiWindowCore, ADragMovesTheWindowAndAQuickClickLeavesItInPlace) {
  const QPoint grip = Dlu(300, 20);
  session.Drag(grip.x(), grip.y(), grip.x() + 60, grip.y() + 40);
  Pause(0.5);
  int x = 0, y = 0;
  ASSERT_TRUE(session.WindowOrigin(main, &x, &y));
  EXPECT_EQ(QPoint(x, y), QPoint(x0 + 60, y0 + 40)) << "the window did not follow the drag";
  x0 = x;
  y0 = y;
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    At(300, 20);  // pressed and released at once
    Pause(0.3);
    session.MouseTo(x0 + 400, y0 + 300);
    Pause(0.3);
    ASSERT_TRUE(session.WindowOrigin(main, &x, &y));
    ASSERT_EQ(QPoint(x, y), QPoint(x0, y0)) << "the window went on following the pointer after a click";
  }
}

// Click "Split every", then "Split to", then the Output Directory field: both labels look as they
// did before they had the focus.
TEST_P(GuiWindowCore, OnlyTheFocusedControlShowsAFocusMark) {
  const QRect splitTo = DluRect(24, 207, 50, 10), splitEvery = DluRect(24, 227, 60, 10);
  const QImage start = Shot("marks_start");
  At(40, 231);  // "Split every"
  Pause(0.5);
  const QImage every = Shot("marks_split_every");
  EXPECT_NE(every.copy(splitEvery), start.copy(splitEvery)) << "no mark on the focused label";
  At(36, 211);  // "Split to"
  Pause(0.5);
  const QImage to = Shot("marks_split_to");
  EXPECT_EQ(to.copy(splitEvery), start.copy(splitEvery)) << "\"Split every\" kept its mark";
  At(289, 128);  // the output folder field
  Pause(0.5);
  const QImage field = Shot("marks_output_field");
  EXPECT_EQ(field.copy(splitTo), start.copy(splitTo)) << "\"Split to\" kept its mark";
  EXPECT_EQ(field.copy(splitEvery), start.copy(splitEvery)) << "\"Split every\" kept its mark";
}

// With the preview playing, F1 in the clips field brings Help's box: behind it the preview's
// picture and clock move on. After the box the clips field has the focus again: the number typed
// reaches it and the split makes that many clips.
TEST_P(GuiWindowCore, UnderABoxThePreviewPlaysAndAfterItTheFieldTakesTheKeys) {
  scissel::testmedia::FixtureSpec spec;
  spec.seconds = 14;
  spec.width = 320;
  spec.height = 240;
  SCISSEL_FIXTURE_OR_SKIP(input, spec);
  const std::string out = apptest::MakeEmptyFolder(GetParam() ? "gui-wincore-wm" : "gui-wincore");
  const std::string base = out + "/" + fs::path(input).stem().string();
  At(289, 43);
  session.Type(input);
  At(289, 128);
  session.Type(out);
  At(406, 233);  // Start: two clips, and the input is loaded into the preview
  ASSERT_TRUE(WaitForFile(base + "_2.mp4", 60));
  Pause(2);
  for (int n = 1; n <= 2; ++n) fs::remove(base + "_" + std::to_string(n) + ".mp4");
  session.Click(x0 + 38, y0 + 271);  // the preview's Play
  Pause(1);

  At(100, 210);  // the clips field, emptied
  session.Key("End BackSpace BackSpace");
  const std::vector<std::string> before = session.VisibleWindows();
  session.Key("F1");
  const std::string box = session.WaitForNewWindow(before, 10);
  ASSERT_FALSE(box.empty()) << "Help's box did not appear";
  Pause(0.5);
  const QImage first = Shot("box_preview_1");
  Pause(2);
  const QImage second = Shot("box_preview_2");
  const QRect picture(x0 + 25, y0 + 45, 240, 180), clock(x0 + 185, y0 + 262, 80, 20);
  EXPECT_NE(first.copy(picture), second.copy(picture)) << "the preview's picture stood still under the box";
  EXPECT_NE(first.copy(clock), second.copy(clock)) << "the preview's clock stood still under the box";
  session.Key("Return");
  Pause(1);
  session.Type("3");
  Shot("box_after_typing");
  At(406, 233);  // Start
  EXPECT_TRUE(WaitForFile(base + "_3.mp4", 60)) << "the typed clip count did not reach the field";
  Shot("box_after_split");
  EXPECT_FALSE(fs::exists(base + "_4.mp4"));
}

INSTANTIATE_TEST_SUITE_P(Display, GuiWindowCore, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("WithWindowManager") : std::string("Bare");
                         });

}  // namespace
