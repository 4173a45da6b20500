// The demo dialog in a real (offscreen) window: its screenshot is written to
// build/screenshots/demo.png, and the controls on it behave.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>

#include "platform/user/hooks.h"
#include "tests/controls/demo/DemoDlg.h"

namespace {

QApplication& App() {
  static int argc = 1;
  static char arg0[] = "demo_test";
  static char* argv[] = {arg0, nullptr};
  static QApplication app(argc, argv);
  return app;
}

TEST(ControlsDemo, OpensInAWindowAndWritesAScreenshot) {
  App();
  RegisterDemoResources();
  CDemoDlg dlg;
  ASSERT_TRUE(dlg.Create(IDD_DEMO));
  dlg.CenterWindow();
  dlg.ShowWindow(SW_SHOW);
  for (int i = 0; i < 5; ++i) user::PumpMessages();

  CString text;
  dlg.GetDlgItemText(IDC_DEMO_RANGE_TEXT, text);
  EXPECT_STREQ(text, "Start 250   Stop 750");

  QImage shot = user::Screenshot(dlg.m_hWnd);
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(shot.width(), 600);
  EXPECT_EQ(shot.height(), 390);
  // The skin shows at a corner; the display is lit green somewhere inside its panel.
  EXPECT_EQ(shot.pixel(2, 2) & 0xFFFFFF, QImage(user::WindowImage(dlg.m_hWnd)).pixel(2, 2) & 0xFFFFFF);
  bool lit = false;
  for (int x = 60; x < 300 && !lit; ++x)
    for (int y = 40; y < 100 && !lit; ++y) lit = (shot.pixel(x, y) & 0xFFFFFF) == 0x00FF00;
  EXPECT_TRUE(lit);

  QDir().mkpath(SCISSEL_SCREENSHOT_DIR);
  EXPECT_TRUE(shot.save(QString(SCISSEL_SCREENSHOT_DIR) + "/demo.png"));

  // A keyboard step moves the selection and the label follows.
  dlg.m_slider.SetFocus();
  user::InputKey(WM_KEYDOWN, VK_RIGHT);
  user::InputKey(WM_KEYUP, VK_RIGHT);
  for (int i = 0; i < 3; ++i) user::PumpMessages();
  dlg.GetDlgItemText(IDC_DEMO_RANGE_TEXT, text);
  EXPECT_STRNE(text, "Start 250   Stop 750");
  // Minimised and restored through the platform window.
  dlg.ShowWindow(SW_MINIMIZE);
  EXPECT_TRUE(dlg.IsIconic());
  dlg.ShowWindow(SW_RESTORE);
  EXPECT_FALSE(dlg.IsIconic());
  dlg.DestroyWindow();
}

}  // namespace
