// The real program under a display of its own, driven by real keys and mouse: Enter and Esc with
// the focus in the preview panel act as in the rest of the window and the panel stays (without
// and with a window manager), and the values typed before Start loads the input are the ones the
// split uses. Screenshots go to build/screenshots/.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/AppTestSupport.h"
#include "tests/app/GuiMainWindowTest.h"
#include "tests/media/test_media.h"

namespace {

namespace fs = std::filesystem;
using apptest::DluX;
using apptest::DluY;
using apptest::Pause;
using apptest::WaitForFile;

scissel::testmedia::FixtureSpec Mp4(double seconds, int width, int height) {
  scissel::testmedia::FixtureSpec spec;
  spec.seconds = seconds;
  spec.width = width;
  spec.height = height;
  return spec;
}

class GuiKeysAndFields : public apptest::GuiMainWindowTest {
 protected:
  // Clicks into a field and replaces what it holds.
  void Retype(int dluX, int dluY, const std::string& text) {
    At(dluX, dluY);
    session.Key("End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace");
    session.Type(text);
  }
  void TypeInputAndOutput(const std::string& input, const std::string& out) {
    At(289, 43);
    session.Type(input);
    At(289, 128);
    session.Type(out);
  }
  void Start() { At(406, 233); }
  QImage Shot(const std::string& name) {
    const std::string path =
        std::string(SCISSEL_SCREENSHOT_DIR "/keys_") + name + (GetParam() ? "_wm" : "_bare") + ".png";
    session.Screenshot(path);
    return QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
  }
};

// The preview's transport strip (buttons and clock), in screen pixels of the main window.
QRect TransportStrip(int x0, int y0) { return QRect(x0 + 25, y0 + 262, 240, 20); }

// The light faces of the transport's buttons stand out from the dark frame under them; without
// the panel only that frame shows there.
int LightPixels(const QImage& screen, const QRect& area) {
  int light = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) light += qGray(screen.pixel(x, y)) > 100;
  return light;
}

// A user moves the preview's slider, then presses Enter and Esc there. Enter asks the window for its
// default command, which first checks the fields: the emptied clip count brings the window's
// own box, and the panel is still there after it. Esc closes the window, as it does from a field.
TEST_P(GuiKeysAndFields, EnterAndEscInThePreviewActAsInTheWindowAndThePanelStays) {
  SCISSEL_FIXTURE_OR_SKIP(input, Mp4(4, 320, 240));
  const std::string out = apptest::MakeEmptyFolder(GetParam() ? "gui-keys-wm" : "gui-keys");
  const std::string base = out + "/" + fs::path(input).stem().string();
  TypeInputAndOutput(input, out);
  Start();  // two clips, and the input is loaded into the preview
  ASSERT_TRUE(WaitForFile(base + "_2.mp4", 60));
  ASSERT_TRUE(session.WaitForNoWindow("Cleavix", 30)) << "the progress window stayed";
  Retype(90, 210, "");  // the clip count emptied
  // The preview's position slider: the focus is in the panel, on no push button (Enter on a
  // focused push button presses that button).
  session.Click(x0 + 140, y0 + 247);
  Pause(1);
  const QImage before = Shot("preview_focused");
  const int transport = LightPixels(before, TransportStrip(x0, y0));
  ASSERT_GT(transport, 500) << "no transport strip where the test looks for it";

  const std::vector<std::string> windows = session.VisibleWindows();
  session.Key("Return");
  const std::string box = session.WaitForNewWindow(windows, 10);
  Shot("preview_enter_box");
  ASSERT_FALSE(box.empty()) << "Enter in the preview did not reach the window's fields";
  session.Key("Return");
  for (int i = 0; i < 50 && !session.WaitForNewWindow(windows, 0.1).empty(); ++i) Pause(0.1);
  Pause(1);
  const QImage after = Shot("preview_after_enter");
  EXPECT_GT(LightPixels(after, TransportStrip(x0, y0)), transport / 2) << "the preview panel was hidden";
  EXPECT_TRUE(session.ProgramRunning());

  session.Click(x0 + 38, y0 + 271);  // back into the panel
  session.Key("Escape");
  EXPECT_TRUE(session.WaitForExit(15)) << "Esc in the preview did not close the window";
  Shot("preview_after_esc");
}

// Right after start-up, with the pointer resting on the preview (which, without a window
// manager, is where the keys go): Esc closes the window as it does anywhere else in it, and does
// not take the preview away.
TEST_P(GuiKeysAndFields, EscAtStartUpOverThePreviewClosesTheWindow) {
  session.MouseTo(x0 + 140, y0 + 150);
  Pause(0.5);
  session.Key("Escape");
  const bool ended = session.WaitForExit(15);
  if (!ended) Shot("startup_esc_over_preview");
  EXPECT_TRUE(ended) << "Esc over the preview at start-up did not close the window";
}

// A user types the input path, the output folder, chooses Split by Selection and types Start 3
// and Stop 5 before anything is loaded: Start loads the input and cuts 3 to 5 seconds, and the
// fields still show what was typed.
TEST_P(GuiKeysAndFields, StartCutsTheSelectionTypedBeforeTheInputWasLoaded) {
  SCISSEL_FIXTURE_OR_SKIP(input, Mp4(6, 160, 120));
  const std::string out = apptest::MakeEmptyFolder(GetParam() ? "gui-typed-wm" : "gui-typed");
  TypeInputAndOutput(input, out);
  At(30, 252);  // Split by Selection
  Retype(105, 269, "3");
  Retype(105, 290, "5");
  Shot("typed_selection");
  Start();
  const std::string clip = out + "/" + fs::path(input).stem().string() + "_clip.mp4";
  ASSERT_TRUE(WaitForFile(clip, 60)) << "no selection clip";
  ASSERT_TRUE(session.WaitForNoWindow("Cleavix", 30)) << "the progress window stayed";
  Pause(1);
  Shot("typed_selection_split");
  const auto frames = scissel::testmedia::DecodeFrameIndices(clip);
  ASSERT_FALSE(frames.empty());
  EXPECT_NEAR(frames.front(), 75, 1);
  EXPECT_NEAR(frames.back(), 124, 1);
  At(447, 7);  // close
  EXPECT_TRUE(session.WaitForExit(15));
}

INSTANTIATE_TEST_SUITE_P(Display, GuiKeysAndFields, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("WithWindowManager") : std::string("Bare");
                         });

}  // namespace
