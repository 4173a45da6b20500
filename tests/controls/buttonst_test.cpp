// The image button: state pictures through a shared or generated mask over a copy of the parent's
// background, the disabled picture, hover, clicks and double clicks, check boxes, the default-
// button protocol, the tooltip and where the focus goes when a button is disabled.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "controls/ButtonST.h"
#include "platform/gdi/surface.h"
#include "tests/controls/pixels.h"
#include "tests/platform/user/test_app.h"

namespace {

// The glyph colours of the active, normal and disabled pictures. The tests tell which state is
// showing by reading the glyph's centre pixel at (13, 10).
constexpr COLORREF kIn = RGB(220, 30, 30), kOut = RGB(30, 200, 30), kOff = RGB(128, 128, 128);

// The parent's background: a gradient, so a copy from the wrong place shows.
COLORREF Backdrop(int x, int y) { return RGB(x % 256, 80 + y % 100, 160); }

// A parent window that paints a gradient pixel by pixel and records the control IDs of BN_CLICKED
// notifications.
class CButtonHost : public CWnd {
 public:
  // IDs are kept in arrival order with duplicates, so a double click leaves two entries.
  std::vector<UINT> clicks;

 protected:
  // The whole client area is filled, so any pixel the button copies can be checked against
  // Backdrop at the matching host coordinate.
  BOOL OnEraseBkgnd(CDC* pDC) {
    CRect client;
    GetClientRect(&client);
    for (int y = 0; y < client.bottom; ++y)
      for (int x = 0; x < client.right; ++x) pDC->SetPixelV(x, y, Backdrop(x, y));
    return TRUE;
  }
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    // Only BN_CLICKED is recorded. Every command still goes on to CWnd::OnCommand for its normal
    // routing.
    if (HIWORD(wParam) == BN_CLICKED) clicks.push_back(LOWORD(wParam));
    return CWnd::OnCommand(wParam, lParam);
  }
  DECLARE_MESSAGE_MAP()
};

// Only erasing needs a map entry; OnCommand is a virtual override.
BEGIN_MESSAGE_MAP(CButtonHost, CWnd)
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

HBITMAP Picture(COLORREF glyph, COLORREF around = RGB(255, 255, 255)) {
  // The 27 x 20 size matches the button's client area set in Make.
  QImage image(27, 20, QImage::Format_RGB32);
  image.fill(qRgb(GetRValue(around), GetGValue(around), GetBValue(around)));
  // The glyph covers x 4..22 and y 3..16, so (13, 10) lies inside it while (1, 1) and (26, 19) lie
  // in the surrounding colour.
  QPainter(&image).fillRect(QRect(4, 3, 19, 14), QColor(GetRValue(glyph), GetGValue(glyph), GetBValue(glyph)));
  return CreateBitmapFromImage(image);
}

class ButtonSTTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_ui::EnsureGuiApp();
    // WS_CLIPCHILDREN keeps the host's pixel-by-pixel erase from painting over the buttons.
    ASSERT_TRUE(host.CreateEx(0, "Static", "host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, CRect(100, 100, 300, 160),
                              nullptr, 0));
    // The mask is black where a picture shows and white where the background shows through. It is
    // shared by every button made with Make.
    mask = Picture(RGB(0, 0, 0));
    ASSERT_TRUE(Make(button, 1001, BS_PUSHBUTTON, 20));
    testing_ui::Pump();
  }
  void TearDown() override {
    ::ReleaseCapture();
    host.DestroyWindow();
    // The shared mask is deleted only after the host, and with it every button, has been
    // destroyed.
    DeleteObject(mask);
    testing_ui::Pump();
  }
  bool Make(CButtonST& b, UINT id, DWORD type, int x) {
    if (!b.Create("", WS_CHILD | WS_VISIBLE | WS_TABSTOP | type, CRect(x, 10, x + 27, 30), &host, id)) return false;
    b.SetSharedMask(mask);
    b.SetImageHandles(Picture(kIn), RGB(255, 255, 255), Picture(kOut), RGB(255, 255, 255));
    b.SetDisabledImage(Picture(kOff));
    // With borders and the parent-background option off, the pixels come only from the picture
    // through the mask over the copied backdrop.
    b.EnableBorder(FALSE, FALSE);
    b.EnableParentBackground(FALSE);
    return true;
  }
  // The window is redrawn and messages pumped so that the pixel read shows the current state.
  COLORREF At(CWnd& w, int x, int y) {
    w.RedrawWindow();
    testing_ui::Pump();
    return testing_ui::ClientPixel(w.m_hWnd, x, y);
  }
  // Client coordinates are mapped through the screen into the host. For example, the button at
  // host (20, 10) maps (1, 1) to (21, 11), which gives RGB(21, 91, 160).
  COLORREF BackdropUnder(CWnd& w, int x, int y) {
    POINT p{x, y};
    w.ClientToScreen(&p);
    host.ScreenToClient(&p);
    return Backdrop(p.x, p.y);
  }
  void Hover(CWnd& w) {
    POINT p{13, 10};
    w.ClientToScreen(&p);
    // Flags of 0 mean no button is held; the test at 142 checks the held case.
    user::InputMouse(WM_MOUSEMOVE, p, 0);
    testing_ui::Pump();
  }

  CButtonHost host;
  CButtonST button;
  HBITMAP mask = nullptr;
};

TEST_F(ButtonSTTest, StatePicturesShowThroughTheSharedMaskOverTheParentsBackground) {
  // The corners lie outside the glyph, so the parent's background shows there.
  EXPECT_EQ(At(button, 1, 1), BackdropUnder(button, 1, 1));
  EXPECT_EQ(At(button, 26, 19), BackdropUnder(button, 26, 19));
  EXPECT_EQ(At(button, 13, 10), kOut);
  // Hovered: the active picture; leaving the button brings the normal one back.
  Hover(button);
  EXPECT_TRUE(button.IsHovered());
  EXPECT_EQ(At(button, 13, 10), kIn);
  // WM_MOUSELEAVE is sent directly instead of moving the mouse away.
  button.SendMessage(WM_MOUSELEAVE);
  EXPECT_FALSE(button.IsHovered());
  EXPECT_EQ(At(button, 13, 10), kOut);
  // Disabled: the disabled picture through the same mask.
  button.EnableWindow(FALSE);
  EXPECT_EQ(At(button, 13, 10), kOff);
  EXPECT_EQ(At(button, 1, 1), BackdropUnder(button, 1, 1));
}

TEST_F(ButtonSTTest, OnlyTheFirstPictureShowsInEveryStateWhenThereIsNoSecond) {
  // With a null second picture, the first one is used for every state.
  button.SetImageHandles(Picture(kIn), RGB(255, 255, 255), nullptr, RGB(255, 255, 255));
  EXPECT_EQ(At(button, 13, 10), kIn);
  Hover(button);
  EXPECT_EQ(At(button, 13, 10), kIn);
}

TEST_F(ButtonSTTest, AGeneratedMaskKeysOnTheTransparentColourAndBlackensIt) {
  CButtonST own;
  ASSERT_TRUE(own.Create("", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(80, 10, 107, 30), &host, 1002));
  const COLORREF key = RGB(255, 0, 255);
  HBITMAP picture = Picture(kOut, key);
  // The button gets no shared mask, so it builds its own from the magenta key.
  ASSERT_EQ(own.SetImageHandles(picture, key, nullptr, key), CButtonST::BTNST_OK);
  own.EnableParentBackground(FALSE);
  EXPECT_EQ(At(own, 13, 10), kOut);
  EXPECT_EQ(At(own, 1, 1), BackdropUnder(own, 1, 1));
  // The picture's keyed pixels were turned black so that SRCPAINT leaves the background.
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, picture);
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 13, 10), kOut);
  SelectObject(dc, old);
  DeleteDC(dc);
}

TEST_F(ButtonSTTest, NoHoverWhileTheLeftButtonIsHeldFromElsewhere) {
  POINT p{13, 10};
  button.ClientToScreen(&p);
  // MK_LBUTTON makes this a drag that began elsewhere.
  user::InputMouse(WM_MOUSEMOVE, p, MK_LBUTTON);
  testing_ui::Pump();
  EXPECT_FALSE(button.IsHovered());
}

TEST_F(ButtonSTTest, EveryClickAndEachHalfOfADoubleClickReachesTheParent) {
  POINT p{13, 10};
  button.ClientToScreen(&p);
  // A message loop as the application runs it: pre-translation first.
  auto loop = [] {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
      if (!AfxPreTranslateMessage(&msg, nullptr)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
      }
    testing_ui::Pump();
  };
  // t is raised before each use, giving times 5050, 5100, 5150 and 5200. These are 50 ms apart, so
  // the second press counts as a double click under the usual double-click time.
  DWORD t = 5000;
  for (UINT m : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}) {
    user::InputMouse(m, p, m == WM_LBUTTONDOWN ? MK_LBUTTON : 0, t += 50);
    loop();
  }
  // There is one BN_CLICKED for each press-and-release pair.
  EXPECT_EQ(host.clicks, (std::vector<UINT>{1001, 1001}));
}

TEST_F(ButtonSTTest, StylesDialogCodesAndSettingsFollowTheButtonsKind) {
  // Although it was created with BS_PUSHBUTTON, the button has switched itself to owner-drawn.
  EXPECT_EQ(button.GetStyle() & BS_TYPEMASK, static_cast<DWORD>(BS_OWNERDRAW));
  EXPECT_EQ(button.SendMessage(WM_GETDLGCODE) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON), DLGC_UNDEFPUSHBUTTON);
  // The dialog moves the default: the flag follows and the button stays owner-drawn.
  button.SendMessage(BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  EXPECT_TRUE(button.IsDefaultButton());
  EXPECT_EQ(button.GetStyle() & BS_TYPEMASK, static_cast<DWORD>(BS_OWNERDRAW));
  EXPECT_EQ(button.SendMessage(WM_GETDLGCODE) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON), DLGC_DEFPUSHBUTTON);
  button.SendMessage(BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  EXPECT_FALSE(button.IsDefaultButton());

  // 2 is rejected and 1 is accepted.
  EXPECT_EQ(button.SetPressedStyle(2), static_cast<DWORD>(CButtonST::BTNST_INVALIDPRESSEDSTYLE));
  EXPECT_EQ(button.SetPressedStyle(1), static_cast<DWORD>(CButtonST::BTNST_OK));
  // A push button has no check state.
  button.SendMessage(BM_SETCHECK, 1);
  EXPECT_EQ(button.SendMessage(BM_GETCHECK), 0);
  // One tool, whatever the number of texts set.
  button.SetToolTip("Play");
  button.SetToolTip("Play again");
  EXPECT_EQ(button.GetToolTip().GetToolCount(), 1);
}

TEST_F(ButtonSTTest, CheckBoxesByExactTypeToggleOnClickAndStillNotifyTheParent) {
  struct Case {
    DWORD type;
    bool checkBox;
  } cases[] = {{BS_CHECKBOX, true},  {BS_AUTOCHECKBOX, true}, {BS_3STATE, true},
               {BS_GROUPBOX, false}, {BS_PUSHBUTTON, false},  {BS_DEFPUSHBUTTON, false}};
  // id is incremented before each create, so the buttons get 1101 to 1106, and each check compares
  // with the current id.
  UINT id = 1100;
  for (const Case& c : cases) {
    CButtonST b;
    ASSERT_TRUE(b.Create("", WS_CHILD | WS_VISIBLE | c.type, CRect(120, 10, 147, 30), &host, ++id));
    EXPECT_EQ(b.IsCheckBox() != FALSE, c.checkBox) << "type " << c.type;
    EXPECT_EQ(b.IsDefaultButton() != FALSE, c.type == BS_DEFPUSHBUTTON);
    if (c.checkBox) {
      host.clicks.clear();
      // BM_CLICK raises the check from 0 to 1 and still sends BN_CLICKED to the host.
      b.SendMessage(BM_CLICK);
      testing_ui::Pump();
      EXPECT_EQ(b.GetCheck(), 1);
      EXPECT_EQ(host.clicks, std::vector<UINT>{id});
      // A check value of 2 leaves the state at 1, even for BS_3STATE.
      b.SendMessage(BM_SETCHECK, 2);
      EXPECT_EQ(b.SendMessage(BM_GETCHECK), 1);
    }
    // Every case uses the same rectangle, so each button is destroyed before the next one is made.
    b.DestroyWindow();
  }
}

TEST_F(ButtonSTTest, DisablingHandsTheFocusOnOnlyWhenNoOtherWindowHoldsIt) {
  CButtonST second;
  ASSERT_TRUE(Make(second, 1003, BS_PUSHBUTTON, 60));
  button.SetFocus();
  button.EnableWindow(FALSE);
  // The disabled button had the focus, and it passes it on to the other button.
  EXPECT_EQ(::GetFocus(), second.m_hWnd);
  // Disabling a button that does not hold the focus leaves it where it is.
  button.EnableWindow(TRUE);
  second.SetFocus();
  button.EnableWindow(FALSE);
  EXPECT_EQ(::GetFocus(), second.m_hWnd);
}

}  // namespace
