// The window around the splitter as a user meets it, on a display of its own with real mouse and
// key input, without and with a window manager: the system menu opens from Alt+Space, the title
// strip and the icon, and About comes from it; only the focused control shows a focus mark; while
// a message box is up the preview goes on playing, and after it the field that had the focus takes
// the keys. Screenshots go to build/screenshots/.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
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

using apptest::Pause;
using apptest::WaitForFile;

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

  // The window a window manager is told owns `window` (WM_TRANSIENT_FOR), as a decimal id.
  std::string Owner(const std::string& window) {
    const std::string out = session.Property(window, "WM_TRANSIENT_FOR");
    const size_t at = out.find("0x");
    return at == std::string::npos ? "none" : std::to_string(std::stoul(out.substr(at), nullptr, 16));
  }
  // Whether the window's size hints fix its size (minimum = maximum = its size).
  bool FixedSize(const std::string& window) {
    const std::string out = session.Property(window, "WM_NORMAL_HINTS");
    auto size = [&](const char* label) {
      const size_t at = out.find(label);
      if (at == std::string::npos) return QSize();
      int w = 0, h = 0;
      return std::sscanf(out.c_str() + at + std::strlen(label), " %d by %d", &w, &h) == 2 ? QSize(w, h) : QSize();
    };
    const QSize minimum = size("minimum size:"), maximum = size("maximum size:");
    return minimum.isValid() && minimum == maximum;
  }
  // What the window manager lets the user do with the window.
  std::string AllowedActions(const std::string& window) {
    return session.Property(window, "_NET_WM_ALLOWED_ACTIONS");
  }
  // Whether the window asks window managers for a minimize or maximize function or button (its
  // Motif hints: flags, functions, decorations; a function bit is read only with its flag).
  bool AsksForMinimizeOrMaximize(const std::string& window) {
    const std::string out = session.Property(window, "_MOTIF_WM_HINTS");
    unsigned flags = 0, functions = 0, decorations = 0;
    const size_t at = out.find("= ");
    if (at == std::string::npos ||
        std::sscanf(out.c_str() + at + 2, "%x, %x, %x", &flags, &functions, &decorations) != 3)
      return true;  // no hints: a window manager offers everything
    const bool allFunctions = !(flags & 1) || (functions & 1);
    const bool allDecorations = !(flags & 2) || (decorations & 1);
    return allFunctions || allDecorations || (functions & 0x18) || (decorations & 0x60);
  }
  // Whether `upper` is stacked above `lower`.
  bool Above(const std::string& upper, const std::string& lower) {
    const std::vector<std::string> order = session.StackingOrder();
    const auto u = std::find(order.begin(), order.end(), upper), l = std::find(order.begin(), order.end(), lower);
    return u != order.end() && l != order.end() && u > l;
  }
  bool Visible(const std::string& window) {
    const std::vector<std::string> visible = session.VisibleWindows();
    return std::find(visible.begin(), visible.end(), window) != visible.end();
  }

  static constexpr const char* kProgramClass = "scissel";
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
  // Looked for, not waited for blindly: a busy machine moves the window late.
  int x = 0, y = 0;
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(session.WindowOrigin(main, &x, &y));
    if (QPoint(x, y) == QPoint(x0 + 60, y0 + 40)) break;
    Pause(0.2);
  }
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
  // The screen once it shows what is looked for, or after some twenty seconds (a busy machine
  // paints late).
  const auto shotOnce = [&](const std::string& name, const std::function<bool(const QImage&)>& shown) {
    QImage screen = Shot(name);
    for (int i = 0; i < 100 && !shown(screen); ++i) {
      Pause(0.2);
      screen = Shot(name);
    }
    return screen;
  };
  const auto same = [&](const QImage& screen, const QRect& area) { return screen.copy(area) == start.copy(area); };
  At(40, 231);  // "Split every"
  const QImage every = shotOnce("marks_split_every", [&](const QImage& s) { return !same(s, splitEvery); });
  EXPECT_NE(every.copy(splitEvery), start.copy(splitEvery)) << "no mark on the focused label";
  At(36, 211);  // "Split to"
  const QImage to = shotOnce("marks_split_to", [&](const QImage& s) { return same(s, splitEvery); });
  EXPECT_EQ(to.copy(splitEvery), start.copy(splitEvery)) << "\"Split every\" kept its mark";
  At(289, 128);  // the output folder field
  const QImage field =
      shotOnce("marks_output_field", [&](const QImage& s) { return same(s, splitTo) && same(s, splitEvery); });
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
  // The keys go on once the box is gone, and the window has had a moment to take the focus back.
  for (int i = 0; i < 100; ++i) {
    const std::vector<std::string> shown = session.VisibleWindows();
    if (std::find(shown.begin(), shown.end(), box) == shown.end()) break;
    Pause(0.2);
  }
  Pause(1);
  session.Type("3");
  Shot("box_after_typing");
  At(406, 233);  // Start
  EXPECT_TRUE(WaitForFile(base + "_3.mp4", 60)) << "the typed clip count did not reach the field";
  Shot("box_after_split");
  EXPECT_FALSE(fs::exists(base + "_4.mp4"));
}

// Enter presses the push button that has the focus, from the main keys and the keypad: on the
// output folder's Browse… (reached by Tab from the field) it opens the picker; on Start after its
// box it brings the box again. The program never ends on Enter.
TEST_P(GuiWindowCore, EnterPressesTheButtonThatHasTheFocus) {
  At(289, 128);  // the output folder field
  session.Key("Tab");  // its Browse…
  session.Key("Return");
  const std::string picker = session.WaitForWindowOfClass(kProgramClass, main, 10);
  Shot("enter_browse");
  ASSERT_TRUE(session.ProgramRunning()) << "Enter on Browse… ended the program";
  ASSERT_FALSE(picker.empty()) << "Enter on Browse… opened no picker";
  session.Key("Escape");
  ASSERT_TRUE(session.WaitForWindowOfClassGone(kProgramClass, main, 10)) << "Esc did not close the picker";

  At(406, 233);  // Start with nothing chosen: a box
  for (const char* enter : {"Return", "KP_Enter"}) {
    SCOPED_TRACE(enter);
    ASSERT_FALSE(session.WaitForWindowOfClass(kProgramClass, main, 10).empty()) << "no box from Start";
    session.Key("Return");  // closes the box
    ASSERT_TRUE(session.WaitForWindowOfClassGone(kProgramClass, main, 10)) << "Enter did not close the box";
    Pause(0.5);
    session.Key(enter);  // Start has the focus again
    Pause(0.5);
    ASSERT_TRUE(session.ProgramRunning()) << "Enter on Start ended the program";
  }
  ASSERT_FALSE(session.WaitForWindowOfClass(kProgramClass, main, 10).empty()) << "the keypad's Enter brought no box";
  Shot("enter_start_box");
  session.Key("Return");
  EXPECT_TRUE(session.WaitForWindowOfClassGone(kProgramClass, main, 10));
}

// At start-up the input field takes the keys before anything is clicked, wherever the pointer is;
// after a box closes the field that had the focus takes them again, with the pointer away from the
// window.
TEST_P(GuiWindowCore, TheKeyboardHasAPlaceToGoAtStartAndAfterABox) {
  const QRect field = DluRect(189, 36, 199, 14);
  session.MouseTo(1275, 1019);  // away from every window
  Pause(0.3);
  const QImage start = Shot("keys_start");
  session.Type("/tmp/in");
  Pause(0.5);
  const QImage typed = Shot("keys_typed_at_start");
  EXPECT_TRUE(typed.copy(field) != start.copy(field)) << "the keys typed at start-up reached no field";

  At(289, 43);  // the input field
  session.Key("End");
  const std::vector<std::string> before = session.VisibleWindows();
  session.Key("F1");  // Help's box
  const std::string box = session.WaitForNewWindow(before, 10);
  ASSERT_FALSE(box.empty()) << "Help's box did not appear";
  session.Key("Return");
  ASSERT_TRUE(session.WaitForWindowOfClassGone(kProgramClass, main, 10)) << "Enter did not close the box";
  session.MouseTo(1275, 1019);
  Pause(0.5);
  const QImage closed = Shot("keys_box_closed");
  session.Type("put");
  Pause(0.5);
  EXPECT_TRUE(Shot("keys_typed_after_box").copy(field) != closed.copy(field))
      << "the keys typed after the box reached no field";
}

// The main window keeps its size and offers no maximize; About and a message box name the main
// window as their owner, keep their size and offer neither minimize nor maximize.
TEST_P(GuiWindowCore, WindowsKeepTheirSizeAndOfferOnlyWhatTheirStylesHave) {
  EXPECT_TRUE(FixedSize(main)) << session.Property(main, "WM_NORMAL_HINTS");
  if (GetParam()) {
    const std::string actions = AllowedActions(main);
    EXPECT_EQ(actions.find("MAXIMIZE"), std::string::npos) << actions;
    EXPECT_EQ(actions.find("_NET_WM_ACTION_RESIZE"), std::string::npos) << actions;
    // The manager's own resize (Alt and the right button dragged) leaves the window as it is.
    int w0 = 0, h0 = 0;
    ASSERT_TRUE(session.WindowSize(main, &w0, &h0));
    const QPoint from = Dlu(440, 300);
    session.AltDrag(3, from.x(), from.y(), from.x() + 150, from.y() + 120);
    Pause(0.5);
    int w = 0, h = 0;
    ASSERT_TRUE(session.WindowSize(main, &w, &h));
    Shot("size_after_resize");
    EXPECT_EQ(QSize(w, h), QSize(w0, h0)) << "the window manager resized the window";
  }
  struct Owned {
    const char* name;
    std::function<std::string()> open;
  } owned[] = {
      {"about",
       [&] {
         session.RightClick(x0 + 200, y0 + 10);  // the system menu
         Pause(1);
         session.Key("End Return");
         return session.WaitForWindow("About Cleavix", 10);
       }},
      {"box",
       [&] {
         At(406, 233);  // Start with nothing chosen
         return session.WaitForWindowOfClass(kProgramClass, main, 10);
       }},
  };
  for (const Owned& o : owned) {
    SCOPED_TRACE(o.name);
    const std::string window = o.open();
    ASSERT_FALSE(window.empty()) << "it did not open";
    Pause(0.5);
    Shot(std::string("styles_") + o.name);
    EXPECT_EQ(Owner(window), main) << "it does not name the main window as its owner";
    EXPECT_TRUE(FixedSize(window)) << session.Property(window, "WM_NORMAL_HINTS");
    EXPECT_FALSE(AsksForMinimizeOrMaximize(window)) << session.Property(window, "_MOTIF_WM_HINTS");
    // openbox keeps its own minimize for every framed window whatever the window asks; maximize
    // and resizing it takes away.
    if (GetParam()) {
      const std::string actions = AllowedActions(window);
      EXPECT_EQ(actions.find("MAXIMIZE"), std::string::npos) << actions;
      EXPECT_EQ(actions.find("_NET_WM_ACTION_RESIZE"), std::string::npos) << actions;
    }
    session.Key("Return");
    ASSERT_TRUE(session.WaitForWindowOfClassGone(kProgramClass, main, 10)) << "Enter did not close it";
  }
}

INSTANTIATE_TEST_SUITE_P(Display, GuiWindowCore, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("WithWindowManager") : std::string("Bare");
                         });

// The same display with the program's encoders slowed, so that a split lasts long enough to click
// around the progress window.
class GuiOwnedWindows : public GuiWindowCore {
 protected:
  std::vector<std::string> ProgramEnvironment() const override {
    return {"LD_PRELOAD=" SCISSEL_SLOW_ENCODE, "SCISSEL_TEST_FRAME_DELAY_MS=40"};
  }
};

// The progress window names the main window as its owner and stays above it when the main window's
// information text and preview are clicked; under a window manager it is minimized with the main
// window and comes back with it.
TEST_P(GuiOwnedWindows, TheProgressWindowStaysAboveItsOwner) {
  scissel::testmedia::FixtureSpec spec;
  spec.seconds = 20;
  spec.width = 320;
  spec.height = 240;
  SCISSEL_FIXTURE_OR_SKIP(input, spec);
  const std::string out = apptest::MakeEmptyFolder(GetParam() ? "gui-owned-wm" : "gui-owned");
  At(289, 43);
  session.Type(input);
  At(289, 128);
  session.Type(out);
  At(406, 233);  // Start
  const std::string progress = session.WaitForWindowOfClass(kProgramClass, main, 30);
  ASSERT_FALSE(progress.empty()) << "no progress window";
  EXPECT_EQ(Owner(progress), main) << "the progress window does not name the main window as its owner";
  At(290, 80);  // the information text
  session.Click(x0 + 140, y0 + 130);  // the preview
  Pause(1);
  Shot("progress_after_clicks");
  EXPECT_TRUE(Visible(progress));
  EXPECT_TRUE(Above(progress, main)) << "the progress window went behind the main window";
  if (GetParam()) {
    At(433, 7);  // the window's own minimize button
    for (int i = 0; i < 50 && Visible(main); ++i) Pause(0.1);
    ASSERT_FALSE(Visible(main)) << "the main window was not minimized";
    Pause(0.5);
    EXPECT_FALSE(Visible(progress)) << "the progress window stayed on the screen without its owner";
    Shot("progress_minimized");
    session.Activate(main);
    for (int i = 0; i < 50 && !Visible(main); ++i) Pause(0.1);
    ASSERT_TRUE(Visible(main)) << "the main window did not come back";
    for (int i = 0; i < 50 && !Visible(progress); ++i) Pause(0.1);
    EXPECT_TRUE(Visible(progress)) << "the progress window did not come back with its owner";
    EXPECT_TRUE(Above(progress, main));
    Pause(1);
    Shot("progress_restored");
  }
  // Cancel ends the run, so that the window can close.
  int px = 0, py = 0;
  ASSERT_TRUE(session.WindowOrigin(progress, &px, &py));
  session.Click(px + 3 + DluX(110), py + 3 + DluY(48));
  EXPECT_TRUE(session.WaitForWindowOfClassGone(kProgramClass, main, 20)) << "Cancel did not end the run";
}

INSTANTIATE_TEST_SUITE_P(Display, GuiOwnedWindows, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("WithWindowManager") : std::string("Bare");
                         });

}  // namespace
