// Mouse and keyboard input: capture, mouse-leave tracking, double clicks, focus, hit-transparent
// statics and the caption drag.
#include <gtest/gtest.h>

#include <string>

#include "platform/user/commctrl.h"
#include "tests/platform/user/test_app.h"

using namespace testing_ui;

namespace {

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureGuiApp();
    top = CreateWindowEx(0, RecordingClass(CS_DBLCLKS), "top", WS_POPUP | WS_VISIBLE, 100, 100, 200, 100, nullptr,
                         nullptr, nullptr, nullptr);
    a = CreateWindowEx(0, RecordingClass(CS_DBLCLKS), "a", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, top, nullptr, nullptr,
                       nullptr);
    b = CreateWindowEx(0, RecordingClass(), "b", WS_CHILD | WS_VISIBLE, 100, 0, 50, 50, top, nullptr, nullptr, nullptr);
    Pump();
    Log().clear();
  }
  void TearDown() override {
    ReleaseCapture();
    DestroyWindow(top);
    Pump();
  }
  void Mouse(UINT m, int x, int y, DWORD time = 0) {
    user::InputMouse(m, POINT{x, y}, m == WM_LBUTTONDOWN ? MK_LBUTTON : 0, time);
    Pump();
  }
  HWND top, a, b;
};

TEST_F(InputTest, ClientCoordinatesActivationAndSetCursor) {
  Mouse(WM_LBUTTONDOWN, 110, 120, 1000);
  auto seen = Filter({WM_MOUSEACTIVATE, WM_SETCURSOR, WM_LBUTTONDOWN});
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen.back(), std::make_pair(a, static_cast<UINT>(WM_LBUTTONDOWN)));
  EXPECT_EQ(GetActiveWindow(), top);
  const Logged& down = Log().back();
  EXPECT_EQ(GET_X_LPARAM(down.lParam), 10);
  EXPECT_EQ(GET_Y_LPARAM(down.lParam), 20);
  EXPECT_TRUE(down.wParam & MK_LBUTTON);
}

TEST_F(InputTest, DoubleClicksOnlyForClassesThatAskAndWithinTimeAndDistance) {
  Mouse(WM_LBUTTONDOWN, 110, 110, 1000);
  Mouse(WM_LBUTTONUP, 110, 110, 1050);
  Mouse(WM_LBUTTONDOWN, 111, 110, 1200);
  EXPECT_EQ(Filter({WM_LBUTTONDBLCLK}).size(), 1u);
  Log().clear();
  Mouse(WM_LBUTTONDOWN, 110, 110, 5000);
  Mouse(WM_LBUTTONDOWN, 110, 110, 5600);  // too slow
  EXPECT_TRUE(Filter({WM_LBUTTONDBLCLK}).empty());
  Log().clear();
  Mouse(WM_LBUTTONDOWN, 210, 110, 9000);  // b has no CS_DBLCLKS
  Mouse(WM_LBUTTONDOWN, 210, 110, 9100);
  EXPECT_TRUE(Filter({WM_LBUTTONDBLCLK}).empty());
  EXPECT_EQ(Filter({WM_LBUTTONDOWN}).size(), 2u);
}

TEST_F(InputTest, CaptureRoutesMouseAndReportsItsLoss) {
  SetCapture(a);
  Mouse(WM_MOUSEMOVE, 210, 110);  // over b, but a holds the capture
  auto moves = Filter({WM_MOUSEMOVE});
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].first, a);
  EXPECT_EQ(GET_X_LPARAM(Log().back().lParam), 110);
  Log().clear();
  SetCapture(b);
  ReleaseCapture();
  auto changes = Filter({WM_CAPTURECHANGED});
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].first, a);
  EXPECT_EQ(changes[1].first, b);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(InputTest, MouseLeaveIsPostedOnceWhenTheMouseLeavesTheTrackedWindow) {
  Mouse(WM_MOUSEMOVE, 110, 110);
  TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, a, 0};
  TrackMouseEvent(&t);
  Mouse(WM_MOUSEMOVE, 120, 110);
  EXPECT_TRUE(Filter({WM_MOUSELEAVE}).empty());
  Mouse(WM_MOUSEMOVE, 210, 110);
  Mouse(WM_MOUSEMOVE, 220, 110);
  auto leaves = Filter({WM_MOUSELEAVE});
  ASSERT_EQ(leaves.size(), 1u);
  EXPECT_EQ(leaves[0].first, a);
  // Tracking a window the mouse is not over posts the leave at once; cancelling stops it.
  Log().clear();
  TrackMouseEvent(&t);
  Pump();
  EXPECT_EQ(Filter({WM_MOUSELEAVE}).size(), 1u);
}

TEST_F(InputTest, FocusMessagesAndKeysGoToTheFocusWindow) {
  SetFocus(a);
  Log().clear();
  SetFocus(b);
  auto focus = Filter({WM_KILLFOCUS, WM_SETFOCUS});
  ASSERT_EQ(focus.size(), 2u);
  EXPECT_EQ(focus[0], std::make_pair(a, static_cast<UINT>(WM_KILLFOCUS)));
  EXPECT_EQ(focus[1], std::make_pair(b, static_cast<UINT>(WM_SETFOCUS)));
  user::InputKey(WM_KEYDOWN, VK_SHIFT);
  user::InputKey(WM_KEYDOWN, VK_RIGHT);
  Pump();
  EXPECT_TRUE(GetKeyState(VK_SHIFT) & 0x8000);
  auto keys = Filter({WM_KEYDOWN});
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[1].first, b);
  user::InputKey(WM_KEYUP, VK_SHIFT);
  EXPECT_FALSE(GetKeyState(VK_SHIFT) & 0x8000);
  // Disabling the focus window takes the focus away.
  EnableWindow(b, FALSE);
  EXPECT_EQ(GetFocus(), nullptr);
  EnableWindow(b, TRUE);
}

// A busy window handles a click and the keys typed right after it later, in one go: the keys
// belong to the field the click gave the focus to, not to the one that had it when they were typed.
TEST_F(InputTest, KeysTypedRightAfterAClickGoToTheClickedField) {
  HWND first = CreateWindowEx(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 0, 60, 80, 20, top, nullptr, nullptr, nullptr);
  HWND second = CreateWindowEx(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 100, 60, 80, 20, top, nullptr, nullptr, nullptr);
  SetFocus(first);
  Pump();
  user::InputMouse(WM_LBUTTONDOWN, POINT{210, 170}, MK_LBUTTON, 0);  // on the second field
  user::InputMouse(WM_LBUTTONUP, POINT{210, 170}, 0, 0);
  for (char c : std::string("abc")) user::InputChar(static_cast<unsigned char>(c));
  Pump();
  char text[16] = {};
  GetWindowText(second, text, sizeof(text));
  EXPECT_STREQ(text, "abc");
  GetWindowText(first, text, sizeof(text));
  EXPECT_STREQ(text, "");
  DestroyWindow(first);
  DestroyWindow(second);
}

TEST_F(InputTest, PlainStaticsLetClicksThroughNotifyingStaticsTakeThem) {
  HWND label =
      CreateWindowEx(0, "Static", "label", WS_CHILD | WS_VISIBLE, 0, 60, 50, 20, top, nullptr, nullptr, nullptr);
  HWND link = CreateWindowEx(0, "Static", "link", WS_CHILD | WS_VISIBLE | SS_NOTIFY, 100, 60, 50, 20, top, nullptr,
                             nullptr, nullptr);
  EXPECT_EQ(WindowFromPoint(POINT{110, 165}), top);
  EXPECT_EQ(WindowFromPoint(POINT{210, 165}), link);
  Mouse(WM_LBUTTONDOWN, 110, 165);
  EXPECT_EQ(Filter({WM_LBUTTONDOWN}).back().first, top);
  DestroyWindow(label);
  DestroyWindow(link);
}

TEST_F(InputTest, CaptionDragMovesTheWindowUntilRelease) {
  // A request that arrives after the button was released moves nothing.
  Mouse(WM_LBUTTONUP, 170, 150);
  PostMessage(top, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(70, 50));
  Pump();
  EXPECT_EQ(GetCapture(), nullptr);
  // What a skinned dialog does on a click: pretend its caption was grabbed.
  Mouse(WM_LBUTTONDOWN, 170, 150);
  PostMessage(top, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(70, 50));
  Pump();
  EXPECT_EQ(GetCapture(), top);
  Mouse(WM_MOUSEMOVE, 180, 175);
  RECT r;
  GetWindowRect(top, &r);
  EXPECT_EQ(r.left, 110);
  EXPECT_EQ(r.top, 125);
  Mouse(WM_LBUTTONUP, 180, 175);
  EXPECT_EQ(GetCapture(), nullptr);
  Mouse(WM_MOUSEMOVE, 300, 300);
  GetWindowRect(top, &r);
  EXPECT_EQ(r.left, 110);
}

}  // namespace
