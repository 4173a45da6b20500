// The link label (opens its target only on clicks over its text, hand cursor there) and the
// relief progress bar (shades, bar ends, narrow bars, stripes).
#include <gtest/gtest.h>

#include "controls/HyperlinkStatic.h"
#include "controls/MacProgressCtrl.h"
#include "platform/user/dialog.h"
#include "tests/controls/pixels.h"
#include "tests/platform/user/test_app.h"
#include "tests/platform/win/fake_opener.h"

using testing_ui::ClientPixel;

namespace {

constexpr UINT kLinkDialog = 820;
constexpr int kLink = 1037, kBar = 1002;

void RegisterLinkDialog() {
  user::DialogTemplate t;
  t.style = WS_POPUP | WS_VISIBLE | DS_SETFONT;
  t.cx = 200;
  t.cy = 60;
  t.items.push_back({WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 10, 10, 180, 12, kLink, "Static", "Site"});
  user::RegisterDialogResource(AfxGetInstanceHandle(), kLinkDialog, t);
}

class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_ui::EnsureGuiApp();
    RegisterLinkDialog();
    ASSERT_TRUE(dlg.Create(kLinkDialog));
    ASSERT_TRUE(link.SubclassDlgItem(kLink, &dlg));
    link.SetTarget("https://example.invalid/scissel");
    dlg.UpdateWindow();
    testing_ui::Pump();
  }
  void TearDown() override {
    dlg.DestroyWindow();
    testing_ui::Pump();
  }
  POINT Screen(int x, int y) {
    POINT p{x, y};
    link.ClientToScreen(&p);
    return p;
  }
  void Click(int x, int y) {
    user::InputMouse(WM_LBUTTONDOWN, Screen(x, y), MK_LBUTTON);
    user::InputMouse(WM_LBUTTONUP, Screen(x, y), 0);
    testing_ui::Pump();
  }
  void Move(int x, int y) {
    user::InputMouse(WM_MOUSEMOVE, Screen(x, y), 0);
    testing_ui::Pump();
  }
  CDialog dlg;
  CHyperlinkStatic link;
};

TEST_F(LinkTest, DrawsBlueUnderlinedTextAndOpensItsTargetOnlyFromTheText) {
  EXPECT_EQ(link.GetLabel(), CString("Site"));
  bool blue = false;
  for (int x = 0; x < 30 && !blue; ++x)
    for (int y = 0; y < 16 && !blue; ++y) blue = ClientPixel(link.m_hWnd, x, y) == RGB(0, 0, 255);
  EXPECT_TRUE(blue);

  FakeOpener opener;
  Click(150, 5);  // beside the text, inside the control
  Click(2, 17);   // below the text
  Click(3, 6);    // on the text
  EXPECT_EQ(opener.Arguments(), std::vector<std::string>{"https://example.invalid/scissel"});
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(opener.Runs(), 1);
}

TEST_F(LinkTest, HandCursorOverTheTextFollowsANewLabel) {
  Move(3, 6);  // the first move only asks to hear when the mouse leaves
  Move(4, 6);
  EXPECT_EQ(::GetCursor(), ::LoadCursor(nullptr, IDC_HAND));
  Move(150, 6);
  EXPECT_EQ(::GetCursor(), ::LoadCursor(nullptr, IDC_ARROW));
  link.SetLabel("A much longer link text than before");
  dlg.UpdateWindow();
  testing_ui::Pump();
  Move(150, 6);
  EXPECT_EQ(::GetCursor(), ::LoadCursor(nullptr, IDC_HAND));
}

class CTestBar : public CMacProgressCtrl {
 public:
  using CMacProgressCtrl::m_nIndOffset;
};

class ProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_ui::EnsureGuiApp();
    ASSERT_TRUE(host.CreateEx(0, "Static", "host", WS_POPUP | WS_VISIBLE, CRect(100, 100, 340, 260), nullptr, 0));
    host.UpdateWindow();  // the host paints before the bar, never over it
    testing_ui::Pump();
  }
  void TearDown() override {
    host.DestroyWindow();
    testing_ui::Pump();
  }
  void Make(DWORD style, CRect r) {
    ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE | style, r, &host, kBar));
    bar.SetBarColor(RGB(128, 197, 23));
    bar.SetRange(0, 100);
  }
  COLORREF At(int x, int y) { return ClientPixel(bar.m_hWnd, x, y); }
  void Show(int pos) {
    bar.SetPos(pos);
    bar.UpdateWindow();
    testing_ui::Pump();
  }
  CWnd host;
  CTestBar bar;
};

TEST_F(ProgressTest, ShadesOfTheProgressWindowColour) {
  CMacProgressCtrl c;
  c.SetBarColor(RGB(128, 197, 23));
  EXPECT_EQ(c.m_crColorLight, RGB(179, 248, 74));
  EXPECT_EQ(c.m_crColorLighter, RGB(230, 248, 125));
  EXPECT_EQ(c.m_crColorLightest, RGB(230, 248, 176));
  EXPECT_EQ(c.m_crColorDark, RGB(77, 146, 23));
  EXPECT_EQ(c.m_crColorDarker, RGB(26, 95, 23));
}

TEST_F(ProgressTest, HorizontalBarEndsAtThePositionWithItsShadow) {
  Make(0, CRect(10, 10, 110, 30));  // 100 x 20
  const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
  Show(0);
  for (int x : {0, 1, 2, 50, 99}) EXPECT_EQ(At(x, 10), face) << x;  // no relief, no shadow
  Show(50);
  EXPECT_EQ(At(0, 10), RGB(128, 197, 23));       // the bar colour's left edge
  EXPECT_EQ(At(20, 2), bar.m_crColorLight);      // the upper light line
  EXPECT_EQ(At(20, 19), bar.m_crColorDarker);    // the bottom line
  EXPECT_EQ(At(20, 10), bar.m_crColorLightest);  // the body
  EXPECT_EQ(At(50, 10), bar.m_crShadow);         // two-pixel shadow where it ends
  EXPECT_EQ(At(51, 10), bar.m_crLiteShadow);
  EXPECT_EQ(At(52, 10), face);
  Show(100);
  EXPECT_EQ(At(99, 10), bar.m_crColorDarker);  // the shadow falls just outside
}

// A horizontal bar keeps its relief however short it is (only vertical bars under 4 pixels are
// drawn plain): its left edge in the bar colour and its shadow right after its end.
TEST_F(ProgressTest, ShortHorizontalBarsKeepTheirReliefAndShadow) {
  Make(0, CRect(10, 10, 110, 30));
  for (int pos = 1; pos <= 4; ++pos) {
    Show(pos);
    EXPECT_EQ(At(pos, 10), bar.m_crShadow) << pos;
    EXPECT_EQ(At(pos + 1, 10), bar.m_crLiteShadow) << pos;
    EXPECT_EQ(At(pos + 2, 10), ::GetSysColor(COLOR_BTNFACE)) << pos;
  }
  // Four pixels wide: the relief's left edge in the bar colour, no dark outline.
  EXPECT_EQ(At(0, 10), RGB(128, 197, 23));
}

TEST_F(ProgressTest, ShortVerticalBarIsAPlainOutlinedRectangle) {
  Make(PBS_VERTICAL, CRect(10, 10, 30, 110));  // 20 x 100
  Show(3);                                     // three pixels high
  EXPECT_EQ(At(10, 97), bar.m_crColorDark);
  EXPECT_EQ(At(10, 98), RGB(128, 197, 23));
  EXPECT_EQ(At(10, 96), ::GetSysColor(COLOR_BTNFACE));
}

TEST_F(ProgressTest, StripesMoveOnItsOwnTimerOnly) {
  Make(0, CRect(10, 10, 110, 30));
  bar.SetIndeterminate(TRUE);
  testing_ui::Pump();
  std::vector<COLORREF> before;
  for (int x = 0; x < 40; ++x) before.push_back(At(x, 10));
  bar.SendMessage(WM_TIMER, 7);  // another timer: nothing moves
  bar.UpdateWindow();
  EXPECT_EQ(bar.m_nIndOffset, 0);
  bar.SendMessage(WM_TIMER, IDT_PROGRESS_ANIMATION);
  EXPECT_EQ(bar.m_nIndOffset, 1);
  std::vector<COLORREF> after;
  for (int x = 0; x < 40; ++x) after.push_back(At(x, 10));
  EXPECT_NE(before, after);
  // One step moves the pattern one pixel along.
  for (int x = 1; x < 39; ++x) EXPECT_EQ(after[x], before[x - 1]) << x;
  bar.SetIndeterminate(FALSE);
}

}  // namespace
