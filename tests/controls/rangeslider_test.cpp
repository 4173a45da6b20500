// The range slider: clamping and its notification codes, limits, drags of the boxes and the band,
// arrow keys, capture, and the flat look of a dragged box.
#include <gtest/gtest.h>

#include "controls/RangeSlider.h"
#include "tests/controls/pixels.h"
#include "tests/platform/user/test_app.h"

namespace {

// The host records the wParam code of each RANGE_CHANGED message it receives, in order.
class CSliderHost : public CWnd {
 public:
  std::vector<int> codes;

 protected:
  LRESULT OnRangeChanged(WPARAM code, LPARAM) {
    codes.push_back(static_cast<int>(code));
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSliderHost, CWnd)
ON_REGISTERED_MESSAGE(RANGE_CHANGED, OnRangeChanged)
END_MESSAGE_MAP()

class CTestSlider : public CRangeSlider {
 public:
  using CRangeSlider::m_dx;
  using CRangeSlider::m_nArrowWidth;
  using CRangeSlider::m_RectLeft;
  using CRangeSlider::m_RectRight;
  // These read the stored ends directly, which for an inverted slider differ from what
  // GetSelection returns.
  double Left() const { return m_Left; }
  double Right() const { return m_Right; }
};

class RangeSliderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_ui::EnsureGuiApp();
    ASSERT_TRUE(host.CreateEx(0, "Static", "host", WS_POPUP | WS_VISIBLE, CRect(100, 100, 400, 160), nullptr, 0));
    // The slider's client area is 260 x 20, the size the geometry test works from.
    ASSERT_TRUE(slider.Create("MFCRangeSlider", "Range Select", WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                              CRect(10, 10, 270, 30), &host, 1026));
    slider.SetLimits(0, 1000);
    slider.SetSelection(0, 1000);
    slider.SetVisibleSpan(0, 1000);
    slider.UpdateWindow();
    // Clearing the codes after setup means each test sees only the notifications it causes.
    host.codes.clear();
  }
  void TearDown() override {
    ::ReleaseCapture();
    host.DestroyWindow();
    testing_ui::Pump();
  }
  POINT Screen(int x, int y) {
    POINT p{x, y};
    slider.ClientToScreen(&p);
    return p;
  }
  // A pump after each input lets the slider handle one message before the next arrives.
  void Drag(CPoint from, CPoint to) {
    user::InputMouse(WM_LBUTTONDOWN, Screen(from.x, from.y), MK_LBUTTON);
    testing_ui::Pump();
    user::InputMouse(WM_MOUSEMOVE, Screen(to.x, to.y), MK_LBUTTON);
    testing_ui::Pump();
    user::InputMouse(WM_LBUTTONUP, Screen(to.x, to.y), 0);
    testing_ui::Pump();
  }
  void Key(int vk) {
    user::InputKey(WM_KEYDOWN, vk);
    user::InputKey(WM_KEYUP, vk);
    testing_ui::Pump();
  }
  CSliderHost host;
  CTestSlider slider;
};

TEST_F(RangeSliderTest, ClampingSendsTheCodesInOrder) {
  // -50 clamps to 0 and 1200 to 1000; the left code 0 comes before the right code 1.
  slider.SetSelection(-50, 1200);
  double l, r;
  slider.GetSelection(l, r);
  EXPECT_EQ(l, 0);
  EXPECT_EQ(r, 1000);
  EXPECT_EQ(host.codes, (std::vector<int>{0, 1}));
  host.codes.clear();
  // Both ends clamp to 1000, and here code 1 comes before code 0.
  slider.SetSelection(1200, 1500);
  slider.GetSelection(l, r);
  EXPECT_EQ(l, 1000);
  EXPECT_EQ(r, 1000);
  EXPECT_EQ(host.codes, (std::vector<int>{1, 0}));
  host.codes.clear();
  slider.SetSelection(100, 900);
  // Reversed limits are swapped to (0, 1000); the selection inside them is kept and nothing is
  // sent.
  slider.SetLimits(1000, 0);
  double mn, mx;
  slider.GetLimits(mn, mx);
  EXPECT_EQ(mn, 0);
  EXPECT_EQ(mx, 1000);
  slider.GetSelection(l, r);
  EXPECT_EQ(l, 100);
  EXPECT_EQ(r, 900);
  EXPECT_TRUE(host.codes.empty());
}

TEST_F(RangeSliderTest, InvertedSlidersStoreNegatedValuesAndReturnThemAsGiven) {
  slider.SetInverted(TRUE);
  slider.SetLimits(0, 1000);
  slider.SetSelection(200, 300);
  // 200..300 is stored negated with its ends swapped, so the stored left stays below the stored
  // right.
  EXPECT_DOUBLE_EQ(slider.Left(), -300);
  EXPECT_DOUBLE_EQ(slider.Right(), -200);
  double l, r;
  slider.GetSelection(l, r);
  EXPECT_DOUBLE_EQ(l, 200);
  EXPECT_DOUBLE_EQ(r, 300);
}

TEST_F(RangeSliderTest, GeometryFollowsTheControlThickness) {
  // 260 x 20: boxes three quarters of the height wide, the track the rest.
  EXPECT_EQ(slider.m_nArrowWidth, 15);
  EXPECT_EQ(slider.m_dx, 230);
  EXPECT_EQ(slider.m_RectLeft, CRect(1, 1, 13, 18));
  EXPECT_EQ(slider.m_RectRight, CRect(246, 1, 258, 18));
}

TEST_F(RangeSliderTest, DraggingBoxesStopsAtTheOtherBoxAndTheBandKeepsItsWidth) {
  slider.SetSelection(200, 400);
  slider.UpdateWindow();
  host.codes.clear();
  CPoint leftCentre = slider.m_RectLeft.CenterPoint();
  // A drag 200 pixels past the right box stops the left end at the right value, 400.
  Drag(leftCentre, CPoint(leftCentre.x + 200, leftCentre.y));  // far past the right box
  EXPECT_DOUBLE_EQ(slider.Left(), 400);
  ASSERT_FALSE(host.codes.empty());
  EXPECT_EQ(host.codes.back(), 0);
  EXPECT_EQ(::GetCapture(), nullptr);

  slider.SetSelection(200, 400);
  slider.UpdateWindow();
  host.codes.clear();
  CPoint band((slider.m_RectLeft.right + slider.m_RectRight.left) / 2, 10);
  // The band keeps its width of 200, so at right 1000 the left end stops at 800.
  Drag(band, CPoint(band.x + 500, 10));
  EXPECT_DOUBLE_EQ(slider.Right(), 1000);
  EXPECT_DOUBLE_EQ(slider.Left(), 800);
  EXPECT_EQ(host.codes.back(), 2);
  slider.UpdateWindow();
  band = CPoint((slider.m_RectLeft.right + slider.m_RectRight.left) / 2, 10);
  Drag(band, CPoint(band.x - 500, 10));
  EXPECT_DOUBLE_EQ(slider.Left(), 0);
  EXPECT_DOUBLE_EQ(slider.Right(), 200);

  // The exact value of a right-box drag: right = min + (c - 3a/2) / T x range.
  slider.SetSelection(0, 1000);
  slider.UpdateWindow();
  CPoint rightCentre = slider.m_RectRight.CenterPoint();
  Drag(rightCentre, CPoint(rightCentre.x - 115, rightCentre.y));
  // The right box centre is (246 + 258) / 2 = 252; 252 - 115 - 22 = 115 and 115 / 230 x 1000 =
  // 500, where 22 is 3 x 15 / 2 truncated.
  EXPECT_NEAR(slider.Right(), (rightCentre.x - 115 - 0 - 22) / 230.0 * 1000, 1e-9);
  EXPECT_EQ(host.codes.back(), 1);
}

TEST_F(RangeSliderTest, ArrowKeysMoveTheSelectionOnThePixelGrid) {
  slider.SetFocus();
  slider.SetSelection(100, 300);
  host.codes.clear();
  Key(VK_RIGHT);
  // One pixel of the 230-pixel track, in value units.
  const double step = 1000.0 / 230;
  EXPECT_NEAR(slider.Left(), 24 * step, 1e-9);  // 100 is pixel 23 (22.5 rounded up), one more
  // 300 is pixel 300 x 230 / 1000 = 69, and one pixel more is 70.
  EXPECT_NEAR(slider.Right(), 70 * step, 1e-9);
  EXPECT_EQ(host.codes, (std::vector<int>{2}));
  // At the maximum the move is refused but still reported.
  slider.SetSelection(500, 1000);
  host.codes.clear();
  Key(VK_RIGHT);
  EXPECT_DOUBLE_EQ(slider.Right(), 1000);
  EXPECT_DOUBLE_EQ(slider.Left(), 500);
  EXPECT_EQ(host.codes, (std::vector<int>{2}));
  // With Ctrl the control ignores the arrows; other keys too.
  host.codes.clear();
  // Ctrl is held only while VK_LEFT is sent; VK_UP comes afterwards without it.
  user::InputKey(WM_KEYDOWN, VK_CONTROL);
  Key(VK_LEFT);
  user::InputKey(WM_KEYUP, VK_CONTROL);
  Key(VK_UP);
  EXPECT_DOUBLE_EQ(slider.Left(), 500);
  EXPECT_TRUE(host.codes.empty());
  // The slider asks a dialog for the arrow keys and for nothing else.
  EXPECT_EQ(slider.SendMessage(WM_GETDLGCODE), static_cast<LRESULT>(DLGC_WANTARROWS));
}

TEST_F(RangeSliderTest, TheDraggedBoxIsFlatAndCaptureLossEndsTheDrag) {
  slider.SetSelection(200, 800);
  slider.UpdateWindow();
  CRect left = slider.m_RectLeft, right = slider.m_RectRight;
  COLORREF highlight = ::GetSysColor(COLOR_BTNHIGHLIGHT);
  // Before any press, the box's left edge shows the button highlight colour.
  EXPECT_EQ(testing_ui::ClientPixel(slider.m_hWnd, left.left, left.top + 5), highlight);
  user::InputMouse(WM_LBUTTONDOWN, Screen(left.CenterPoint().x, left.CenterPoint().y), MK_LBUTTON);
  testing_ui::Pump();
  EXPECT_EQ(::GetCapture(), slider.m_hWnd);
  // Only the pressed box loses the highlight; the right box keeps it.
  EXPECT_NE(testing_ui::ClientPixel(slider.m_hWnd, left.left, left.top + 5), highlight);
  EXPECT_EQ(testing_ui::ClientPixel(slider.m_hWnd, right.left, right.top + 5), highlight);
  // Someone else takes the capture: later moves drag nothing.
  host.SetCapture();
  ::ReleaseCapture();
  double before = slider.Left();
  user::InputMouse(WM_MOUSEMOVE, Screen(left.CenterPoint().x + 40, 10), MK_LBUTTON);
  testing_ui::Pump();
  // After the capture is lost, a move with the button still held leaves the left end where it was.
  EXPECT_DOUBLE_EQ(slider.Left(), before);
}

}  // namespace
