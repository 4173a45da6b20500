// The real program on a display of its own, bare or under a window manager (openbox) as the
// test's parameter says, with its main window found: where the window tests that run both ways
// start. The including test defines SCISSEL_PROGRAM_PATH and SCISSEL_SCREENSHOT_DIR.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/GuiSession.h"

namespace apptest {

class GuiMainWindowTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(SCISSEL_SCREENSHOT_DIR);
    if (!session.StartDisplay()) GTEST_SKIP() << session.error();
    if (GetParam() && !session.StartWindowManager()) GTEST_SKIP() << session.error();
    ASSERT_TRUE(session.StartProgram(SCISSEL_PROGRAM_PATH, {}, ProgramEnvironment())) << session.error();
    main = session.WaitForWindow("Cleavix 7.0", 30);
    ASSERT_FALSE(main.empty()) << "the main window did not appear";
    ASSERT_TRUE(session.WindowOrigin(main, &x0, &y0));
    Pause(1);
  }
  // What the program is started with besides the display (a test-only shim, say).
  virtual std::vector<std::string> ProgramEnvironment() const { return {}; }
  // A click at a point of the main window given in dialog units.
  void At(int dluX, int dluY) { session.Click(x0 + DluX(dluX), y0 + DluY(dluY)); }

  GuiSession session;
  std::string main;
  int x0 = 0, y0 = 0;
};

}  // namespace apptest
