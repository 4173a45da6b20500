// The dialog manager: controls from a template in dialog units, tab order, default button, Enter
// and Esc, radio groups, WM_CTLCOLOR and owner-drawn buttons.
#include <gtest/gtest.h>

#include <functional>

#include "platform/gdi/wingdi.h"
#include "platform/user/commctrl.h"
#include "platform/user/dialog.h"
#include "tests/platform/user/test_app.h"

using namespace testing_ui;

namespace {

std::vector<std::pair<int, int>> g_commands;  // id, code
std::vector<HWND> g_commandDialogs;           // the dialog each command reached
std::vector<DRAWITEMSTRUCT> g_draws;
HBRUSH g_staticBrush = nullptr;

INT_PTR CALLBACK TestDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      return TRUE;
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED) {
        g_commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
        g_commandDialogs.push_back(dialog);
      }
      if (LOWORD(wParam) == IDCANCEL) EndDialog(dialog, IDCANCEL);
      return TRUE;
    case WM_DRAWITEM: {
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
      g_draws.push_back(*dis);
      HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
      FillRect(dis->hDC, &dis->rcItem, red);
      DeleteObject(red);
      return TRUE;
    }
    case WM_CTLCOLORSTATIC:
      if (g_staticBrush) {
        SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
        return reinterpret_cast<INT_PTR>(g_staticBrush);
      }
      return FALSE;
  }
  return FALSE;
}

user::DialogTemplate TestTemplate() {
  user::DialogTemplate t;
  t.style = WS_POPUP | DS_SETFONT;
  t.cx = 200;
  t.cy = 100;
  auto add = [&](const char* cls, const char* text, int id, DWORD style, short x, short y, short cx, short cy) {
    t.items.push_back({style | WS_VISIBLE, 0, x, y, cx, cy, id, cls, text});
  };
  add("Static", "Name:", -1, SS_LEFT, 4, 4, 40, 8);
  add("Edit", "abc", 100, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 50, 4, 80, 14);
  add("Button", "One", 101, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 4, 24, 60, 10);
  add("Button", "Two", 102, BS_AUTORADIOBUTTON, 4, 36, 60, 10);
  add("Button", "Draw", 103, BS_OWNERDRAW | WS_TABSTOP | WS_GROUP, 80, 24, 40, 20);
  add("Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 140, 80, 50, 14);
  add("Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 140, 60, 50, 14);
  return t;
}

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureGuiApp();
    g_commands.clear();
    g_commandDialogs.clear();
    g_draws.clear();
    g_staticBrush = nullptr;
    dialog = user::CreateDialogIndirect(nullptr, TestTemplate(), nullptr, TestDialogProc, 0);
    ASSERT_NE(dialog, nullptr);
    ShowWindow(dialog, SW_SHOW);
    Pump();
  }
  void TearDown() override {
    DestroyWindow(dialog);
    Pump();
  }
  void Key(int vk) {
    user::InputKey(WM_KEYDOWN, vk);
    user::InputKey(WM_KEYUP, vk);
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
      if (!IsDialogMessage(dialog, &msg)) DispatchMessage(&msg);
  }
  HWND dialog = nullptr;
};

TEST_F(DialogTest, ControlsArePlacedInDialogUnits) {
  HWND edit = GetDlgItem(dialog, 100);
  ASSERT_NE(edit, nullptr);
  RECT d, e;
  GetWindowRect(dialog, &d);
  GetWindowRect(edit, &e);
  EXPECT_EQ(d.right - d.left, 300);  // 200 units at 6/4
  EXPECT_EQ(d.bottom - d.top, 163);  // 100 units at 13/8
  EXPECT_EQ(e.left - d.left, 75);
  EXPECT_EQ(e.bottom - e.top, 23);
  EXPECT_EQ(user::GetText(edit), "abc");
  char cls[32];
  GetClassName(edit, cls, sizeof cls);
  EXPECT_STREQ(cls, "Edit");
  EXPECT_NE(SendMessage(edit, WM_GETFONT, 0, 0), 0);
}

TEST_F(DialogTest, TabWalksTabStopsInTemplateOrderAndMovesTheDefaultButton) {
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 100));  // WM_INITDIALOG returned TRUE
  DWORD sel = 0, end = 0;
  SendMessage(GetFocus(), EM_GETSEL, reinterpret_cast<WPARAM>(&sel), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(end, 3u);  // an edit reached by the dialog manager has its text selected
  Key(VK_TAB);
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 101));
  Key(VK_TAB);
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 103));
  Key(VK_TAB);
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDOK));
  Key(VK_TAB);
  HWND cancel = GetDlgItem(dialog, IDCANCEL);
  EXPECT_EQ(GetFocus(), cancel);
  // The focused push button is the default one now; OK lost the default look.
  EXPECT_EQ(GetWindowLongPtr(cancel, GWL_STYLE) & BS_TYPEMASK, static_cast<LONG_PTR>(BS_DEFPUSHBUTTON));
  EXPECT_EQ(GetWindowLongPtr(GetDlgItem(dialog, IDOK), GWL_STYLE) & BS_TYPEMASK, static_cast<LONG_PTR>(BS_PUSHBUTTON));
  user::InputKey(WM_KEYDOWN, VK_SHIFT);
  Key(VK_TAB);
  user::InputKey(WM_KEYUP, VK_SHIFT);
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDOK));
  Key(VK_TAB);
  Key(VK_TAB);
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 100));  // wraps round
  EXPECT_EQ(GetWindowLongPtr(GetDlgItem(dialog, IDOK), GWL_STYLE) & BS_TYPEMASK,
            static_cast<LONG_PTR>(BS_DEFPUSHBUTTON));
}

TEST_F(DialogTest, EnterPressesTheDefaultButtonAndEscCancels) {
  Key(VK_RETURN);
  ASSERT_EQ(g_commands.size(), 1u);
  EXPECT_EQ(g_commands[0], std::make_pair(IDOK, static_cast<int>(BN_CLICKED)));
  Key(VK_ESCAPE);
  ASSERT_EQ(g_commands.size(), 2u);
  EXPECT_EQ(g_commands[1].first, IDCANCEL);
  INT_PTR result = 0;
  EXPECT_TRUE(user::DialogEnded(dialog, &result));
  EXPECT_EQ(result, IDCANCEL);
}

// The push button that has the focus takes Enter, however it got the focus: a standard one or an
// owner-drawn one, reached by Tab or by a click, in the dialog or in a child dialog inside it.
// Only when no push button has the focus does Enter send the default id.
TEST_F(DialogTest, EnterPressesThePushButtonThatHasTheFocus) {
  user::DialogTemplate inner;
  inner.style = WS_CHILD | WS_VISIBLE | DS_CONTROL | DS_SETFONT;
  inner.x = 4;
  inner.y = 50;
  inner.cx = 60;
  inner.cy = 30;
  inner.items.push_back({WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 2, 2, 40, 14, 200, "Button", "Inner"});
  HWND child = user::CreateDialogIndirect(nullptr, inner, dialog, TestDialogProc, 0);
  ASSERT_NE(child, nullptr);
  const struct Case {
    const char* name;
    std::function<void()> focus;
    int id;
    HWND to;
  } cases[] = {
      {"an edit: the default id", [&] { SetFocus(GetDlgItem(dialog, 100)); }, IDOK, dialog},
      {"owner-drawn by Tab",
       [&] {
         SetFocus(GetDlgItem(dialog, 101));
         Key(VK_TAB);
       },
       103, dialog},
      {"owner-drawn by a click", [&] { SetFocus(GetDlgItem(dialog, 103)); }, 103, dialog},
      {"push button by a click", [&] { SetFocus(GetDlgItem(dialog, IDCANCEL)); }, IDCANCEL, dialog},
      {"a child dialog's button", [&] { SetFocus(GetDlgItem(child, 200)); }, 200, child},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.focus();
    g_commands.clear();
    g_commandDialogs.clear();
    Key(VK_RETURN);
    ASSERT_EQ(g_commands.size(), 1u);
    EXPECT_EQ(g_commands[0].first, c.id);
    EXPECT_EQ(g_commandDialogs[0], c.to);
  }
}

// A dialog initialised while hidden gives its first tab stop the focus when its initialisation
// returns TRUE, even after a control took the focus during it (the window became active then).
TEST_F(DialogTest, TheFirstTabStopHasTheFocusAfterAnInitialisationThatReturnsTrue) {
  static HWND s_took = nullptr;
  auto proc = [](HWND hwnd, UINT message, WPARAM, LPARAM) -> INT_PTR {
    if (message != WM_INITDIALOG) return FALSE;
    s_took = GetDlgItem(hwnd, IDCANCEL);
    SetFocus(s_took);  // e.g. a control handing the focus on when it is disabled
    return TRUE;
  };
  HWND hidden = user::CreateDialogIndirect(nullptr, TestTemplate(), nullptr, proc, 0);
  ASSERT_NE(hidden, nullptr);
  ShowWindow(hidden, SW_SHOW);
  Pump();
  EXPECT_EQ(GetFocus(), GetDlgItem(hidden, 100));
  EXPECT_NE(GetFocus(), s_took);
  DestroyWindow(hidden);
}

TEST_F(DialogTest, ArrowsMoveInsideARadioGroupAndCheckAutoRadios) {
  HWND one = GetDlgItem(dialog, 101), two = GetDlgItem(dialog, 102);
  SetFocus(one);
  SendMessage(one, BM_CLICK, 0, 0);
  EXPECT_EQ(SendMessage(one, BM_GETCHECK, 0, 0), BST_CHECKED);
  Key(VK_DOWN);
  EXPECT_EQ(GetFocus(), two);
  EXPECT_EQ(SendMessage(two, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessage(one, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  Key(VK_DOWN);  // the owner-drawn button starts a new group: wraps to the first radio
  EXPECT_EQ(GetFocus(), one);
  EXPECT_EQ(IsDlgButtonChecked(dialog, 101), BST_CHECKED);
}

TEST_F(DialogTest, OwnerDrawnButtonAsksItsParentToDrawWithItsState) {
  HWND button = GetDlgItem(dialog, 103);
  ASSERT_FALSE(g_draws.empty());
  EXPECT_EQ(g_draws.back().CtlType, static_cast<UINT>(ODT_BUTTON));
  EXPECT_EQ(g_draws.back().CtlID, 103u);
  EXPECT_EQ(g_draws.back().hwndItem, button);
  EXPECT_EQ(g_draws.back().rcItem.right, 60);
  // Pressing it redraws at once in the selected state; releasing inside clicks.
  g_draws.clear();
  RECT r;
  GetWindowRect(button, &r);
  user::InputMouse(WM_LBUTTONDOWN, POINT{r.left + 5, r.top + 5}, MK_LBUTTON);
  Pump();
  ASSERT_FALSE(g_draws.empty());
  bool sawSelected = false;
  for (auto& d : g_draws) sawSelected |= (d.itemState & ODS_SELECTED) != 0;
  EXPECT_TRUE(sawSelected);
  user::InputMouse(WM_LBUTTONUP, POINT{r.left + 5, r.top + 5}, 0);
  Pump();
  ASSERT_FALSE(g_commands.empty());
  EXPECT_EQ(g_commands.back(), std::make_pair(103, static_cast<int>(BN_CLICKED)));
  EXPECT_FALSE(g_draws.back().itemState & ODS_SELECTED);
  // The parent's drawing reached the window's pixels.
  QImage image = user::WindowImage(dialog);
  RECT d;
  GetWindowRect(dialog, &d);
  EXPECT_EQ(image.pixel(r.left - d.left + 10, r.top - d.top + 10) & 0xFFFFFF, 0xFF0000u);
}

TEST_F(DialogTest, ReleasingOutsideTheButtonDoesNotClick) {
  HWND ok = GetDlgItem(dialog, IDOK);
  RECT r;
  GetWindowRect(ok, &r);
  user::InputMouse(WM_LBUTTONDOWN, POINT{r.left + 3, r.top + 3}, MK_LBUTTON);
  Pump();
  EXPECT_EQ(SendMessage(ok, BM_GETSTATE, 0, 0) & BST_PUSHED, static_cast<LRESULT>(BST_PUSHED));
  user::InputMouse(WM_MOUSEMOVE, POINT{r.left - 30, r.top + 3}, MK_LBUTTON);
  Pump();
  EXPECT_EQ(SendMessage(ok, BM_GETSTATE, 0, 0) & BST_PUSHED, 0);
  user::InputMouse(WM_LBUTTONUP, POINT{r.left - 30, r.top + 3}, 0);
  Pump();
  EXPECT_TRUE(g_commands.empty());
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(DialogTest, StaticsPaintWithTheBrushTheParentGives) {
  g_staticBrush = CreateSolidBrush(RGB(0, 0, 255));
  InvalidateRect(dialog, nullptr, TRUE);
  Pump();
  QImage image = user::WindowImage(dialog);
  // The label at (4,4) dialog units = (6,6) pixels; its area is blue except where text is.
  int blue = 0;
  for (int x = 6; x < 66; ++x)
    if ((image.pixel(x, 7) & 0xFFFFFF) == 0x0000FFu) ++blue;
  EXPECT_GT(blue, 30);
  DeleteObject(g_staticBrush);
  g_staticBrush = nullptr;
}

}  // namespace
