// The transparent slider: its answers to each custom-draw stage, and a background copied from the
// backdrop window at the slider's current place, or the trackbar's own without a backdrop.
#include <gtest/gtest.h>

#include "controls/TransSlider.h"
#include "tests/controls/pixels.h"
#include "tests/platform/user/test_app.h"

namespace {

COLORREF Skin(int x, int y) { return RGB(x % 256, (2 * y) % 256, 90); }

// The backdrop answers WM_ERASEBKGND by painting its picture in its own client coordinates.
class CBackdrop : public CWnd {
 protected:
  BOOL OnEraseBkgnd(CDC* pDC) {
    CRect client;
    GetClientRect(&client);
    for (int y = 0; y < client.bottom; ++y)
      for (int x = 0; x < client.right; ++x) pDC->SetPixelV(x, y, Skin(x, y));
    return TRUE;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBackdrop, CWnd)
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

class TransSliderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_ui::EnsureGuiApp();
    ASSERT_TRUE(backdrop.CreateEx(0, "Static", "main", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, CRect(50, 50, 350, 250),
                                  nullptr, 0));
    ASSERT_TRUE(
        slider.Create(WS_CHILD | WS_VISIBLE | TBS_HORZ | TBS_NOTICKS, CRect(20, 150, 260, 172), &backdrop, 1003));
    slider.SetRange(0, 500);
    testing_ui::Pump();
  }
  void TearDown() override {
    backdrop.DestroyWindow();
    testing_ui::Pump();
  }
  COLORREF At(int x, int y) {
    slider.RedrawWindow();
    testing_ui::Pump();
    return testing_ui::ClientPixel(slider.m_hWnd, x, y);
  }
  COLORREF SkinUnder(int x, int y) {
    POINT p{x, y};
    slider.ClientToScreen(&p);
    backdrop.ScreenToClient(&p);
    return Skin(p.x, p.y);
  }

  CBackdrop backdrop;
  CTransSlider slider;
};

TEST_F(TransSliderTest, AnswersEachDrawingStage) {
  struct Stage {
    DWORD stage;
    DWORD_PTR item;
    LRESULT result;
  } stages[] = {{CDDS_PREPAINT, 0, CDRF_NOTIFYITEMDRAW},
                {CDDS_POSTPAINT, 0, CDRF_DODEFAULT},
                {CDDS_PREERASE, 0, CDRF_SKIPDEFAULT},
                {CDDS_POSTERASE, 0, CDRF_SKIPDEFAULT},
                {CDDS_ITEMPREPAINT, TBCD_CHANNEL, CDRF_DODEFAULT},
                {CDDS_ITEMPREPAINT, TBCD_THUMB, CDRF_DODEFAULT},
                {CDDS_ITEMPREPAINT, TBCD_TICS, CDRF_DODEFAULT},
                {CDDS_ITEMPOSTPAINT, TBCD_THUMB, CDRF_DODEFAULT}};
  slider.SetBackdropWindow(backdrop.m_hWnd);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 240, 22);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  for (const Stage& s : stages) {
    NMCUSTOMDRAW nm{};
    nm.hdr = NMHDR{slider.m_hWnd, 1003, static_cast<UINT>(NM_CUSTOMDRAW)};
    nm.dwDrawStage = s.stage;
    nm.dwItemSpec = s.item;
    nm.hdc = dc;
    EXPECT_EQ(backdrop.SendMessage(WM_NOTIFY, 1003, reinterpret_cast<LPARAM>(&nm)), s.result) << "stage " << s.stage;
  }
  // The channel stage copied the backdrop under the slider into the context.
  EXPECT_EQ(GetPixel(dc, 3, 2), SkinUnder(3, 2));
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

TEST_F(TransSliderTest, ShowsTheBackdropUnderItselfAlsoAfterAMove) {
  slider.SetBackdropWindow(backdrop.m_hWnd);
  // A corner away from the channel and the thumb.
  EXPECT_EQ(At(200, 1), SkinUnder(200, 1));
  slider.MoveWindow(35, 40, 240, 22);
  EXPECT_EQ(At(200, 1), SkinUnder(200, 1));
  EXPECT_EQ(At(238, 20), SkinUnder(238, 20));
}

TEST_F(TransSliderTest, WithoutABackdropItDrawsAsAPlainTrackbar) {
  const COLORREF plain = At(200, 1);
  EXPECT_NE(plain, SkinUnder(200, 1));
  slider.SetBackdropWindow(backdrop.m_hWnd);
  EXPECT_EQ(At(200, 1), SkinUnder(200, 1));
  // A backdrop that no longer exists is ignored.
  CBackdrop gone;
  ASSERT_TRUE(gone.CreateEx(0, "Static", "gone", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
  slider.SetBackdropWindow(gone.m_hWnd);
  gone.DestroyWindow();
  EXPECT_EQ(At(200, 1), plain);
}

}  // namespace
