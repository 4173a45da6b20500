// The skin button: modes from the button type, the mask's shape as the window region, the state
// images, pressing and dragging off, check boxes and radio groups.
#include <gtest/gtest.h>

#include <QPainter>

#include "controls/xSkinButton.h"
#include "platform/user/dialog.h"
#include "tests/controls/pixels.h"
#include "tests/platform/user/test_app.h"

using testing_ui::ClientPixel;

namespace {

enum : UINT { kNormal = 801, kDown, kOver, kDisabled, kMask, kWideMask };
constexpr QRgb kNormalColour = qRgb(0, 0, 200), kDownColour = qRgb(200, 0, 0), kOverColour = qRgb(0, 200, 0),
               kDisabledColour = qRgb(90, 90, 90);

void RegisterSkin() {
  static bool done = false;
  if (done) return;
  done = true;
  HINSTANCE module = AfxGetInstanceHandle();
  user::RegisterBitmapResource(module, kNormal, testing_ui::SolidImage(30, 20, kNormalColour));
  user::RegisterBitmapResource(module, kDown, testing_ui::SolidImage(30, 20, kDownColour));
  user::RegisterBitmapResource(module, kOver, testing_ui::SolidImage(30, 20, kOverColour));
  user::RegisterBitmapResource(module, kDisabled, testing_ui::SolidImage(30, 20, kDisabledColour));
  // A black shape with white (transparent) 5 x 5 corners.
  QImage mask = testing_ui::SolidImage(30, 20, qRgb(0, 0, 0));
  QPainter p(&mask);
  for (QPoint c : {QPoint(0, 0), QPoint(25, 0), QPoint(0, 15), QPoint(25, 15)})
    p.fillRect(QRect(c, QSize(5, 5)), Qt::white);
  p.end();
  user::RegisterBitmapResource(module, kMask, mask);
}

class CHost : public CWnd {
 public:
  std::vector<int> clicks;

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (HIWORD(wParam) == BN_CLICKED) clicks.push_back(LOWORD(wParam));
    return CWnd::OnCommand(wParam, lParam);
  }
};

// A plain grey window that takes hits (a static would let them through).
const char* HostClass() {
  static bool done = false;
  if (!done) {
    WNDCLASS wc{};
    wc.lpfnWndProc = ::DefWindowProc;
    wc.hbrBackground = static_cast<HBRUSH>(::GetStockObject(GRAY_BRUSH));
    wc.lpszClassName = "SkinButtonTestHost";
    done = ::RegisterClass(&wc) != 0;
  }
  return "SkinButtonTestHost";
}

class SkinButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_ui::EnsureGuiApp();
    RegisterSkin();
    ASSERT_TRUE(host.CreateEx(0, HostClass(), "host", WS_POPUP | WS_VISIBLE, CRect(100, 100, 300, 200), nullptr, 0));
    host.UpdateWindow();  // the host paints before its buttons, never over them
    testing_ui::Pump();
  }
  void TearDown() override {
    ::ReleaseCapture();
    host.DestroyWindow();
    testing_ui::Pump();
  }
  void Make(CxSkinButton& b, DWORD type, int id, CRect r) {
    ASSERT_TRUE(b.Create("", WS_CHILD | WS_VISIBLE | WS_TABSTOP | type, r, &host, id));
    b.LoadSkinBitmaps(kNormal, kDown, kOver, kDisabled, 0, kMask, 0, 0, 0);
    host.UpdateWindow();  // the host repaints where the button was, then the button itself
    testing_ui::Pump();
  }
  POINT Screen(CWnd& w, int x, int y) {
    POINT p{x, y};
    w.ClientToScreen(&p);
    return p;
  }
  void Mouse(UINT message, POINT p, WPARAM keys) {
    user::InputMouse(message, p, keys);
    testing_ui::Pump();
  }
  COLORREF Centre(CWnd& b) { return ClientPixel(b.m_hWnd, 15, 10); }
  static COLORREF Ref(QRgb c) { return RGB(qRed(c), qGreen(c), qBlue(c)); }
  CHost host;
};

TEST(SkinButtonModes, TheExactButtonTypeChoosesTheModeAndBecomesOwnerDraw) {
  testing_ui::EnsureGuiApp();
  CWnd host;
  ASSERT_TRUE(host.CreateEx(0, "Static", "host", WS_POPUP, CRect(0, 0, 100, 100), nullptr, 0));
  struct Case {
    DWORD type;
    int mode;
  };
  // Bit masks over the type would leave check boxes and radio buttons that cannot be checked
  // (2, 4, 5, 6), turn group boxes and owner-drawn buttons into check boxes (7, 0xB), and or-ing
  // owner-draw into types 4 to 7 would give 0xF, which paints no skin at all.
  const Case cases[] = {
      {BS_PUSHBUTTON, CxSkinButton::MODE_PUSH},   {BS_DEFPUSHBUTTON, CxSkinButton::MODE_PUSH},
      {BS_CHECKBOX, CxSkinButton::MODE_CHECKBOX}, {BS_AUTOCHECKBOX, CxSkinButton::MODE_CHECKBOX},
      {BS_3STATE, CxSkinButton::MODE_CHECKBOX},   {BS_AUTO3STATE, CxSkinButton::MODE_CHECKBOX},
      {BS_RADIOBUTTON, CxSkinButton::MODE_RADIO}, {BS_AUTORADIOBUTTON, CxSkinButton::MODE_RADIO},
      {BS_GROUPBOX, CxSkinButton::MODE_PUSH},     {BS_OWNERDRAW, CxSkinButton::MODE_PUSH},
      {BS_PUSHBOX, CxSkinButton::MODE_PUSH},
  };
  for (const Case& c : cases) {
    CxSkinButton b;
    ASSERT_TRUE(b.Create("", WS_CHILD | c.type, CRect(0, 0, 10, 10), &host, 5));
    EXPECT_EQ(b.GetMode(), c.mode) << "type " << c.type;
    EXPECT_EQ(b.GetStyle() & BS_TYPEMASK, static_cast<DWORD>(BS_OWNERDRAW)) << "type " << c.type;
    b.DestroyWindow();
  }
  host.DestroyWindow();
}

TEST_F(SkinButtonTest, MaskShapesTheButtonItsCornersLetClicksAndPaintingThrough) {
  COLORREF hostCorner = ClientPixel(host.m_hWnd, 11, 11);
  CxSkinButton b;
  Make(b, BS_PUSHBUTTON, 10, CRect(10, 10, 70, 50));  // any size: draw mode 0 takes the mask's
  CRect r;
  b.GetWindowRect(&r);
  EXPECT_EQ(r.Width(), 30);
  EXPECT_EQ(r.Height(), 20);
  EXPECT_EQ(Centre(b), Ref(kNormalColour));
  EXPECT_EQ(ClientPixel(b.m_hWnd, 1, 1), hostCorner);  // the corner shows the host
  EXPECT_EQ(::WindowFromPoint(Screen(b, 1, 1)), host.m_hWnd);
  EXPECT_EQ(::WindowFromPoint(Screen(b, 15, 10)), b.m_hWnd);
  Mouse(WM_LBUTTONDOWN, Screen(b, 1, 1), MK_LBUTTON);
  Mouse(WM_LBUTTONUP, Screen(b, 1, 1), 0);
  EXPECT_TRUE(host.clicks.empty());
  Mouse(WM_LBUTTONDOWN, Screen(b, 15, 10), MK_LBUTTON);
  Mouse(WM_LBUTTONUP, Screen(b, 15, 10), 0);
  EXPECT_EQ(host.clicks, std::vector<int>{10});
}

TEST_F(SkinButtonTest, ShowsNormalOverDownAndDisabledImagesAndDragsOffAndOn) {
  CxSkinButton b;
  Make(b, BS_PUSHBUTTON, 11, CRect(10, 10, 40, 30));
  Mouse(WM_MOUSEMOVE, Screen(b, 15, 10), 0);
  EXPECT_EQ(Centre(b), Ref(kOverColour));
  Mouse(WM_LBUTTONDOWN, Screen(b, 15, 10), MK_LBUTTON);
  EXPECT_EQ(Centre(b), Ref(kDownColour));
  // Off the button while held: shown released; back on: pressed again.
  Mouse(WM_MOUSEMOVE, Screen(host, 150, 80), MK_LBUTTON);
  EXPECT_EQ(Centre(b), Ref(kNormalColour));
  Mouse(WM_MOUSEMOVE, Screen(b, 15, 10), MK_LBUTTON);
  EXPECT_EQ(Centre(b), Ref(kDownColour));
  Mouse(WM_LBUTTONUP, Screen(b, 15, 10), 0);
  EXPECT_EQ(host.clicks, std::vector<int>{11});
  Mouse(WM_MOUSEMOVE, Screen(host, 150, 80), 0);
  EXPECT_EQ(Centre(b), Ref(kNormalColour));
  b.EnableWindow(FALSE);
  b.UpdateWindow();
  testing_ui::Pump();
  EXPECT_EQ(Centre(b), Ref(kDisabledColour));
  // A push button never reports itself checked.
  b.SetCheck(BST_CHECKED);
  EXPECT_EQ(b.GetCheck(), BST_UNCHECKED);
}

TEST_F(SkinButtonTest, CheckBoxTogglesOnlyOnAReleaseOverIt) {
  CxSkinButton b;
  Make(b, BS_AUTOCHECKBOX, 12, CRect(10, 10, 40, 30));
  Mouse(WM_LBUTTONDOWN, Screen(b, 15, 10), MK_LBUTTON);
  Mouse(WM_LBUTTONUP, Screen(b, 15, 10), 0);
  EXPECT_EQ(b.GetCheck(), BST_CHECKED);
  Mouse(WM_MOUSEMOVE, Screen(host, 150, 80), 0);
  EXPECT_EQ(Centre(b), Ref(kDownColour));  // checked shows the down image
  Mouse(WM_LBUTTONDOWN, Screen(b, 15, 10), MK_LBUTTON);
  Mouse(WM_MOUSEMOVE, Screen(host, 150, 80), MK_LBUTTON);
  Mouse(WM_LBUTTONUP, Screen(host, 150, 80), 0);
  EXPECT_EQ(b.GetCheck(), BST_CHECKED);
  // The space bar checks as a click does.
  b.SetFocus();
  user::InputKey(WM_KEYDOWN, VK_SPACE);
  user::InputKey(WM_KEYUP, VK_SPACE);
  testing_ui::Pump();
  EXPECT_EQ(b.GetCheck(), BST_UNCHECKED);
}

TEST_F(SkinButtonTest, CheckingARadioButtonUnchecksTheRestOfItsGroup) {
  CxSkinButton a, b, c;
  Make(a, BS_AUTORADIOBUTTON | WS_GROUP, 21, CRect(10, 10, 40, 30));
  Make(b, BS_AUTORADIOBUTTON, 22, CRect(50, 10, 80, 30));
  // A plain control in the group is told too, and the walk goes on past it.
  CButton plain;
  ASSERT_TRUE(plain.Create("plain", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 40, 60, 60), &host, 24));
  Make(c, BS_AUTORADIOBUTTON, 23, CRect(90, 10, 120, 30));
  a.SetCheck(BST_CHECKED);
  testing_ui::Pump();
  c.SetCheck(BST_CHECKED);
  testing_ui::Pump();
  EXPECT_EQ(a.GetCheck(), BST_UNCHECKED);
  Mouse(WM_LBUTTONDOWN, Screen(b, 15, 10), MK_LBUTTON);
  Mouse(WM_LBUTTONUP, Screen(b, 15, 10), 0);
  EXPECT_EQ(b.GetCheck(), BST_CHECKED);
  EXPECT_EQ(a.GetCheck(), BST_UNCHECKED);
  EXPECT_EQ(c.GetCheck(), BST_UNCHECKED);
  Mouse(WM_MOUSEMOVE, Screen(host, 150, 80), 0);
  EXPECT_EQ(Centre(a), Ref(kNormalColour));
  EXPECT_EQ(Centre(b), Ref(kDownColour));
}

TEST_F(SkinButtonTest, WithoutImagesTheFaceColourAndTheTextShow) {
  CxSkinButton b;
  ASSERT_TRUE(b.Create("Go", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 10, 70, 40), &host, 13));
  b.UpdateWindow();
  testing_ui::Pump();
  EXPECT_EQ(ClientPixel(b.m_hWnd, 2, 2), ::GetSysColor(COLOR_BTNFACE));
  bool text = false;
  for (int x = 10; x < 50 && !text; ++x)
    for (int y = 5; y < 25 && !text; ++y) text = ClientPixel(b.m_hWnd, x, y) == ::GetSysColor(COLOR_BTNTEXT);
  EXPECT_TRUE(text);
}

}  // namespace

namespace {

// A skin button that takes the focus in a dialog keeps drawing itself: the dialog manager does not
// turn it into the default push button.
TEST(SkinButtonInDialog, KeepsOwnerDrawWhenItTakesTheFocus) {
  testing_ui::EnsureGuiApp();
  user::DialogTemplate t;
  t.style = WS_POPUP | DS_SETFONT;
  t.cx = 100;
  t.cy = 60;
  t.items.push_back({WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 10, 10, 30, 14, 31, "Button", ""});
  t.items.push_back({WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 50, 10, 30, 14, IDOK, "Button", "OK"});
  user::RegisterDialogResource(AfxGetInstanceHandle(), 840, t);
  CDialog dlg;
  ASSERT_TRUE(dlg.Create(840));
  CxSkinButton b;
  ASSERT_TRUE(b.SubclassDlgItem(31, &dlg));
  dlg.GotoDlgCtrl(&b);
  testing_ui::Pump();
  EXPECT_EQ(b.GetStyle() & BS_TYPEMASK, static_cast<DWORD>(BS_OWNERDRAW));
  dlg.DestroyWindow();
}

}  // namespace
