// The real program on a display of its own, driven by real mouse and key input: type the input
// and the output folder, choose the count, press Start, wait for the clips, look at the window,
// close it. Screenshots go to build/screenshots/.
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

bool WaitForFile(const std::string& path, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!fs::exists(path)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

TEST(GuiFlow, SplitIntoThreeClipsThroughTheWindow) {
  scissel::testmedia::FixtureSpec spec;
  spec.container = "mp4";
  spec.seconds = 6;
  spec.width = 320;
  spec.height = 240;
  SCISSEL_FIXTURE_OR_SKIP(input, spec);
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

}  // namespace
