// The real program on a display of its own: the menu button's Help Contents and About, F1, and a
// split followed in the progress window, driven by real clicks and keys. Screenshots go to
// build/screenshots/ for a look at what the user sees.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/app/AppTestSupport.h"
#include "tests/app/GuiSession.h"
#include "tests/media/test_media.h"

namespace {

namespace fs = std::filesystem;
using apptest::DluX;
using apptest::DluY;

void Pause(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

class GuiDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(SCISSEL_SCREENSHOT_DIR);
    if (!session.StartDisplay()) GTEST_SKIP() << session.error();
    ASSERT_TRUE(session.StartProgram(SCISSEL_PROGRAM_PATH)) << session.error();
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

  apptest::GuiSession session;
  std::string main;
  int x0 = 0, y0 = 0;
};

TEST_F(GuiDialogs, HelpAndAboutFromTheMenuAndF1) {
  // The boxes about the missing help file are looked at in the screenshots.
  Menu("h", "menu_popup.png");
  Pause(2);
  Shot("help_missing.png");
  session.Key("Return");
  Pause(1);

  At(300, 20);  // the dialog's background takes the focus
  session.Key("F1");
  Pause(2);
  Shot("help_f1.png");
  session.Key("Return");
  Pause(1);

  Menu("a", "menu_popup_about.png");
  const std::string about = session.WaitForWindow("About Cleavix", 10);
  Pause(1);
  Shot("about_box.png");
  ASSERT_FALSE(about.empty()) << "no about box";
  session.Key("Return");
  Pause(1);
  At(447, 7);  // close
  EXPECT_TRUE(session.WaitForExit(15));
}

TEST_F(GuiDialogs, TheProgressWindowFollowsASplit) {
  scissel::testmedia::FixtureSpec spec;
  spec.seconds = 12;
  spec.width = 320;
  spec.height = 240;
  SCISSEL_FIXTURE_OR_SKIP(input, spec);
  const std::string out = apptest::MakeEmptyFolder("gui-progress");
  At(289, 43);
  session.Type(input);
  At(289, 128);
  session.Type(out);
  At(100, 210);
  session.Key("End BackSpace BackSpace");
  session.Type("4");
  At(406, 233);  // Start
  const std::string base = out + "/" + fs::path(input).stem().string();
  for (int n = 1; n <= 3; ++n) {
    const std::string clip = base + "_" + std::to_string(n) + ".mp4";
    for (int i = 0; i < 250 && !fs::exists(clip); ++i) Pause(0.1);
    ASSERT_TRUE(fs::exists(clip)) << clip;
    Pause(1.2);  // one progress tick later
    Shot(("progress_after_clip_" + std::to_string(n) + ".png").c_str());
  }
  for (int i = 0; i < 250 && !fs::exists(base + "_4.mp4"); ++i) Pause(0.1);
  ASSERT_TRUE(fs::exists(base + "_4.mp4"));
  Pause(2);
  Shot("progress_done.png");
  At(447, 7);
  EXPECT_TRUE(session.WaitForExit(15));
}

}  // namespace
