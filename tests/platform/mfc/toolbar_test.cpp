// Toolbars from resources as image sources: button information by command, image lists with the
// light grey made transparent.
#include <gtest/gtest.h>

#include "platform/mfc/afxwin.h"
#include "platform/mfc/toolbar.h"
#include "platform/user/dialog.h"
#include "tests/platform/user/test_app.h"

namespace {

TEST(MfcToolBar, LoadsButtonsAndImagesFromResources) {
  testing_ui::EnsureGuiApp();
  // The 48x15 strip holds three 16-pixel-wide images on light grey 192,192,192. Only the second
  // image has a red line, on row 7.
  QImage strip(48, 15, QImage::Format_RGB32);
  strip.fill(qRgb(192, 192, 192));
  for (int x = 16; x < 32; ++x) strip.setPixel(x, 7, qRgb(255, 0, 0));  // image 1: a red line
  user::RegisterBitmapResource(AfxGetInstanceHandle(), 277, strip);
  // Buttons are 16x15. The commands are 271, 272, a 0 entry and 275, which makes four buttons but
  // only three images.
  user::RegisterToolbarResource(AfxGetInstanceHandle(), 277, {16, 15, {271, 272, 0, 275}});

  CWnd host;
  ASSERT_TRUE(host.CreateEx(0, "Static", "", WS_POPUP, CRect(0, 0, 100, 100), nullptr, 0));
  CToolBar bar;
  ASSERT_TRUE(bar.CreateEx(&host, TBSTYLE_FLAT, WS_CHILD | CBRS_ALIGN_TOP | CBRS_FLYBY));
  ASSERT_TRUE(bar.LoadToolBar(277));
  EXPECT_EQ(bar.GetCount(), 4);
  EXPECT_EQ(bar.GetItemID(3), 275u);

  TBBUTTONINFO info{};
  info.cbSize = sizeof info;
  info.dwMask = TBIF_IMAGE | TBIF_COMMAND;
  // The wparam is a command id, not a button index. Command 272 uses image 1, and an unknown
  // command gives -1.
  EXPECT_EQ(bar.SendMessage(TB_GETBUTTONINFO, 272, reinterpret_cast<LPARAM>(&info)), 1);
  EXPECT_EQ(info.idCommand, 272);
  EXPECT_EQ(info.iImage, 1);
  EXPECT_EQ(bar.SendMessage(TB_GETBUTTONINFO, 999, reinterpret_cast<LPARAM>(&info)), -1);
  auto images = reinterpret_cast<HIMAGELIST>(bar.SendMessage(TB_GETIMAGELIST));
  EXPECT_EQ(ImageList_GetImageCount(images), 3);

  // Drawn transparently: the grey stays out, the red line goes in.
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  CBitmap target;
  target.CreateBitmap(20, 20, 1, 32, nullptr);
  CGdiObject* old = dc.SelectObject(&target);
  dc.FillSolidRect(0, 0, 20, 20, RGB(0, 0, 255));
  EXPECT_TRUE(ImageList_Draw(images, 1, dc.m_hDC, 2, 2, ILD_TRANSPARENT));
  // Drawn at (2,2), the red row 7 lands on y 9. Pixel (5,5) falls on grey, which stays transparent
  // and leaves the blue fill.
  EXPECT_EQ(dc.GetPixel(5, 9), RGB(255, 0, 0));
  EXPECT_EQ(dc.GetPixel(5, 5), RGB(0, 0, 255));
  HICON icon = ImageList_GetIcon(images, 1, ILD_NORMAL);
  EXPECT_NE(icon, nullptr);
  DestroyIcon(icon);
  dc.SelectObject(old);
  // An unregistered toolbar id fails to load.
  EXPECT_FALSE(bar.LoadToolBar(9999));
  host.DestroyWindow();
}

}  // namespace
