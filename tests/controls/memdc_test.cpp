// Off-screen contexts: the area reaches the target in one copy, pre-filled with the target's
// background colour, in the target's coordinates; printing targets are drawn directly.
#include <gtest/gtest.h>

#include "controls/MemDC.h"
#include "tests/controls/pixels.h"
#include "tests/platform/user/test_app.h"

namespace {

struct Target {
  CDC dc;
  CBitmap bitmap;
  CGdiObject* old;
  Target(int w, int h, COLORREF fill) {
    dc.CreateCompatibleDC(nullptr);
    bitmap.CreateBitmap(w, h, 1, 32, nullptr);
    old = dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, w, h, fill);
  }
  ~Target() { dc.SelectObject(old); }
  COLORREF At(int x, int y) { return dc.GetPixel(x, y); }
};

TEST(MemDC, DrawsOffScreenInTargetCoordinatesAndCopiesTheAreaOnce) {
  testing_ui::EnsureGuiApp();
  Target t(60, 40, RGB(10, 10, 10));
  t.dc.SetBkColor(RGB(200, 0, 0));
  CRect area(10, 5, 50, 30);
  {
    CMemDC mem(&t.dc, &area);
    EXPECT_NE(mem.m_hDC, t.dc.m_hDC);
    mem.FillSolidRect(20, 10, 5, 5, RGB(0, 0, 255));  // target coordinates
    // Nothing reaches the target before the copy.
    EXPECT_EQ(t.At(20, 10), RGB(10, 10, 10));
  }
  EXPECT_EQ(t.At(10, 5), RGB(200, 0, 0));  // pre-filled with the background colour
  EXPECT_EQ(t.At(49, 29), RGB(200, 0, 0));
  EXPECT_EQ(t.At(22, 12), RGB(0, 0, 255));
  EXPECT_EQ(t.At(9, 5), RGB(10, 10, 10));  // outside the area: untouched
  EXPECT_EQ(t.At(50, 29), RGB(10, 10, 10));
  EXPECT_EQ(t.At(10, 30), RGB(10, 10, 10));
}

TEST(MemDC, WithoutAreaUsesTheClipBoxAndOverAPrinterDrawsDirectly) {
  testing_ui::EnsureGuiApp();
  Target t(30, 30, RGB(0, 0, 0));
  t.dc.IntersectClipRect(5, 5, 15, 15);
  t.dc.SetBkColor(RGB(0, 100, 0));
  { CMemDC mem(&t.dc); }
  t.dc.SelectClipRgn(nullptr);  // reading outside a clip region gives no colour
  EXPECT_EQ(t.At(5, 5), RGB(0, 100, 0));
  EXPECT_EQ(t.At(15, 15), RGB(0, 0, 0));

  Target p(20, 20, RGB(0, 0, 0));
  p.dc.m_bPrinting = TRUE;
  p.dc.SetBkColor(RGB(1, 2, 3));
  CRect area(0, 0, 10, 10);
  {
    CMemDC mem(&p.dc, &area);
    EXPECT_EQ(mem.m_hDC, p.dc.m_hDC);
    EXPECT_TRUE(mem.IsPrinting());
    EXPECT_EQ(p.At(3, 3), RGB(1, 2, 3));  // the fill went straight to the target
    mem.SetPixel(4, 4, RGB(9, 9, 9));
    EXPECT_EQ(p.At(4, 4), RGB(9, 9, 9));
  }
  EXPECT_NE(p.dc.m_hDC, nullptr);  // the shared handle survives the pass-through object
  EXPECT_EQ(p.At(4, 4), RGB(9, 9, 9));
}

TEST(BufferDC, KeepsTargetCoordinatesAndCopiesOnlyTheArea) {
  testing_ui::EnsureGuiApp();
  Target t(40, 40, RGB(50, 50, 50));
  RECT area{10, 10, 30, 25};
  {
    CBufferDC buffer(t.dc.m_hDC, &area);
    buffer.FillSolidRect(0, 0, 40, 40, RGB(255, 0, 0));  // the bands above and left are clipped
    buffer.FillSolidRect(12, 12, 3, 3, RGB(0, 0, 255));
    EXPECT_EQ(t.At(12, 12), RGB(50, 50, 50));
  }
  EXPECT_EQ(t.At(10, 10), RGB(255, 0, 0));
  EXPECT_EQ(t.At(13, 13), RGB(0, 0, 255));
  EXPECT_EQ(t.At(9, 12), RGB(50, 50, 50));
  EXPECT_EQ(t.At(30, 12), RGB(50, 50, 50));
  EXPECT_EQ(t.At(12, 25), RGB(50, 50, 50));

  // An empty rectangle (or none) buffers the target's clip box.
  t.dc.IntersectClipRect(0, 0, 8, 8);
  RECT empty{0, 0, 0, 0};
  {
    CBufferDC buffer(t.dc.m_hDC, &empty);
    buffer.FillSolidRect(0, 0, 40, 40, RGB(0, 255, 0));
  }
  t.dc.SelectClipRgn(nullptr);
  EXPECT_EQ(t.At(7, 7), RGB(0, 255, 0));
  EXPECT_EQ(t.At(10, 10), RGB(255, 0, 0));
  { CBufferDC buffer(t.dc.m_hDC, nullptr); }
}

}  // namespace
