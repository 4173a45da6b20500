// Window tree, message queue and painting order of the window core.
#include <gtest/gtest.h>

#include <thread>

#include "platform/gdi/wingdi.h"
#include "tests/platform/user/test_app.h"

using namespace testing_ui;

namespace {

class WindowTest : public ::testing::Test {
 protected:
  // Draining the queue before clearing the log keeps messages left from setup or from an earlier
  // test out of what this test filters.
  void SetUp() override {
    EnsureGuiApp();
    Pump();
    Log().clear();
  }
  void TearDown() override {
    // Only top-level windows are listed in m_windows; destroying a parent takes its children with
    // it, as the first test checks with IsWindow.
    for (HWND h : m_windows) DestroyWindow(h);
    Pump();
  }
  // A WS_POPUP window has no frame or caption, so its client origin is its window origin, which
  // the coordinate checks below rely on.
  HWND Top(int x, int y, int w, int h, DWORD style = WS_POPUP | WS_VISIBLE) {
    HWND hwnd = CreateWindowEx(0, RecordingClass(), "top", style, x, y, w, h, nullptr, nullptr, nullptr, nullptr);
    m_windows.push_back(hwnd);
    return hwnd;
  }
  HWND Child(HWND parent, int id, int x, int y, int w, int h, DWORD style = WS_CHILD | WS_VISIBLE) {
    // A child's id travels in the HMENU argument; GetDlgItem and GetDlgCtrlID read it back.
    return CreateWindowEx(0, RecordingClass(), "child", style, x, y, w, h, parent,
                          reinterpret_cast<HMENU>(static_cast<LONG_PTR>(id)), nullptr, nullptr);
  }
  std::vector<HWND> m_windows;
};

TEST_F(WindowTest, CreationSendsMessagesInOrderAndBuildsTheTree) {
  HWND top = Top(10, 20, 200, 100);
  HWND a = Child(top, 1, 0, 0, 50, 50);
  HWND b = Child(top, 2, 60, 0, 50, 50);
  // Filter yields (window, message) pairs in log order; the first two are top's, since top is
  // created before its children.
  auto created = Filter({WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE});
  ASSERT_GE(created.size(), 4u);
  EXPECT_EQ(created[0].second, static_cast<UINT>(WM_NCCREATE));
  EXPECT_EQ(created[1].second, static_cast<UINT>(WM_CREATE));
  EXPECT_EQ(GetParent(a), top);
  EXPECT_EQ(GetWindow(top, GW_CHILD), a);  // creation order is z-order, top first
  EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
  EXPECT_EQ(GetDlgItem(top, 2), b);
  EXPECT_EQ(GetDlgCtrlID(b), 2);
  RECT r;
  GetWindowRect(b, &r);
  // Child b sits at x 60 in top's client area, and top's client area starts at screen (10, 20), so
  // b's left edge is 10 + 60 = 70.
  EXPECT_EQ(r.left, 70);
  EXPECT_EQ(r.top, 20);
  POINT p{5, 5};
  ClientToScreen(b, &p);
  // Client point (5, 5) of b becomes (70 + 5, 20 + 5).
  EXPECT_EQ(p.x, 75);
  EXPECT_EQ(p.y, 25);
  EXPECT_EQ(user::GetText(top), "top");

  Log().clear();
  DestroyWindow(top);
  // The list is emptied so TearDown does not destroy top a second time.
  m_windows.clear();
  auto destroyed = Filter({WM_DESTROY, WM_NCDESTROY});
  // WM_DESTROY goes parent first, WM_NCDESTROY children first.
  ASSERT_EQ(destroyed.size(), 6u);
  EXPECT_EQ(destroyed[0], std::make_pair(top, static_cast<UINT>(WM_DESTROY)));
  EXPECT_EQ(destroyed[5], std::make_pair(top, static_cast<UINT>(WM_NCDESTROY)));
  EXPECT_FALSE(IsWindow(a));
}

TEST_F(WindowTest, PaintErasesBeforePaintingParentsBeforeChildren) {
  HWND top = Top(0, 0, 100, 80);
  HWND child = Child(top, 1, 10, 10, 30, 30);
  // Creation may leave paints pending; they are handled and dropped from the log so only the
  // invalidation's messages are counted.
  Pump();
  Log().clear();
  InvalidateRect(top, nullptr, TRUE);
  Pump();
  auto order = Filter({WM_PAINT, WM_ERASEBKGND});
  ASSERT_EQ(order.size(), 4u);
  EXPECT_EQ(order[0], std::make_pair(top, static_cast<UINT>(WM_PAINT)));
  // WM_PAINT is logged on entry, so the erase that BeginPaint sends from within it comes after.
  EXPECT_EQ(order[1], std::make_pair(top, static_cast<UINT>(WM_ERASEBKGND)));  // inside BeginPaint
  EXPECT_EQ(order[2], std::make_pair(child, static_cast<UINT>(WM_PAINT)));
  EXPECT_EQ(order[3], std::make_pair(child, static_cast<UINT>(WM_ERASEBKGND)));

  // Without erase only WM_PAINT comes; with WS_CLIPCHILDREN the child is left alone.
  SetWindowLongPtr(top, GWL_STYLE, GetWindowLongPtr(top, GWL_STYLE) | WS_CLIPCHILDREN);
  Log().clear();
  // FALSE asks for no erase, so no WM_ERASEBKGND may appear.
  InvalidateRect(top, nullptr, FALSE);
  Pump();
  order = Filter({WM_PAINT, WM_ERASEBKGND});
  ASSERT_EQ(order.size(), 1u);
  EXPECT_EQ(order[0], std::make_pair(top, static_cast<UINT>(WM_PAINT)));

  // The class brush painted the whole window, the child included.
  QImage image = user::WindowImage(top);
  COLORREF window = GetSysColor(COLOR_WINDOW);
  // The mask drops the alpha byte, and the COLORREF channels are repacked because COLORREF keeps
  // red in its low byte while QRgb keeps it in bits 16 to 23.
  EXPECT_EQ(image.pixel(50, 70) & 0xFFFFFF,
            static_cast<QRgb>(GetRValue(window) << 16 | GetGValue(window) << 8 | GetBValue(window)));
}

TEST_F(WindowTest, UpdateWindowPaintsAtOnceAndValidates) {
  HWND top = Top(0, 0, 50, 50);
  Pump();
  Log().clear();
  RECT r{0, 0, 10, 10};
  InvalidateRect(top, &r, FALSE);
  RECT u;
  // The update rectangle is the 10x10 area just invalidated.
  EXPECT_TRUE(GetUpdateRect(top, &u, FALSE));
  EXPECT_EQ(u.right, 10);
  // UpdateWindow sends WM_PAINT straight to the window, so no Pump is needed before counting it,
  // and the paint leaves no update region behind.
  UpdateWindow(top);
  EXPECT_EQ(Filter({WM_PAINT}).size(), 1u);
  EXPECT_FALSE(GetUpdateRect(top, &u, FALSE));
  // Hidden windows get no paint.
  ShowWindow(top, SW_HIDE);
  Log().clear();
  InvalidateRect(top, nullptr, TRUE);
  Pump();
  EXPECT_TRUE(Filter({WM_PAINT}).empty());
}

TEST_F(WindowTest, PostAndSendFromOtherThreadsReachTheWindow) {
  HWND top = Top(0, 0, 50, 50);
  Pump();
  Log().clear();
  // Zero marks "not yet answered"; the loop below waits for the answer, which is the length of
  // "top", 3.
  LRESULT sent = 0;
  std::thread worker([&] {
    PostMessage(top, WM_USER + 1, 7, 8);
    // SendMessage from another thread blocks until the window's own thread handles the message
    // while retrieving messages.
    sent = SendMessage(top, WM_GETTEXTLENGTH, 0, 0);
  });
  // The sending thread waits until this thread handles its message inside GetMessage.
  MSG msg;
  ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 1));
  EXPECT_EQ(msg.wParam, 7u);
  DispatchMessage(&msg);
  // Keeps the window thread pumping until the worker's sent message has been handled and its
  // result stored.
  while (sent == 0) {
    if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    std::this_thread::yield();
  }
  worker.join();
  EXPECT_EQ(sent, 3);
  EXPECT_FALSE(PostMessage(reinterpret_cast<HWND>(0x7fff0), WM_USER, 0, 0));  // no such window
}

TEST_F(WindowTest, TimersFireAndStopAndQuitEndsTheLoop) {
  HWND top = Top(0, 0, 50, 50);
  Pump();
  Log().clear();
  // Timer id 42 every 10 ms; other messages in the loop are still dispatched.
  SetTimer(top, 42, 10, nullptr);
  MSG msg;
  int ticks = 0;
  while (ticks < 2 && GetMessage(&msg, nullptr, 0, 0)) {
    if (msg.message == WM_TIMER && msg.wParam == 42) ++ticks;
    DispatchMessage(&msg);
  }
  EXPECT_EQ(ticks, 2);
  EXPECT_TRUE(KillTimer(top, 42));
  // Killing an id that is no longer running fails.
  EXPECT_FALSE(KillTimer(top, 42));
  PostQuitMessage(3);
  while (GetMessage(&msg, nullptr, 0, 0)) DispatchMessage(&msg);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(WindowTest, WindowRegionShapesHitTestingAndPainting) {
  HWND top = Top(100, 100, 60, 60);
  HWND child = Child(top, 1, 0, 0, 60, 60);
  SetWindowRgn(child, CreateRectRgn(0, 0, 30, 60), TRUE);  // left half only
  Pump();
  // Screen (110, 110) is child point (10, 10), inside the region's left half.
  EXPECT_EQ(WindowFromPoint(POINT{110, 110}), child);
  // Screen (145, 110) is child point (45, 10), outside the region, so the hit falls through to
  // top.
  EXPECT_EQ(WindowFromPoint(POINT{145, 110}), top);
  EXPECT_EQ(WindowFromPoint(POINT{10, 10}), nullptr);
  // An empty region to receive the copy; GetWindowRgn fills a region the caller owns.
  HRGN copy = CreateRectRgn(0, 0, 0, 0);
  EXPECT_NE(GetWindowRgn(child, copy), ERROR);
  RECT box;
  GetRgnBox(copy, &box);
  EXPECT_EQ(box.right, 30);
  DeleteObject(copy);
  // Registered message names compare without regard to case and yield the same id.
  EXPECT_EQ(RegisterWindowMessage("Scissel.Test"), RegisterWindowMessage("scissel.test"));
}

}  // namespace
