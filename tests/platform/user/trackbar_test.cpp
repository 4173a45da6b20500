// The trackbar's custom-draw stages and its scroll notifications.
#include <gtest/gtest.h>

#include "platform/gdi/wingdi.h"
#include "platform/user/commctrl.h"
#include "tests/platform/user/test_app.h"

namespace {

// g_stages holds each custom-draw stage with its item, in arrival order. g_preResult is the answer
// to CDDS_PREPAINT, and g_skipItem names the item the host paints red itself instead of the
// trackbar.
std::vector<std::pair<DWORD, DWORD_PTR>> g_stages;
std::vector<UINT> g_scrolls;
LRESULT g_preResult = CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
DWORD_PTR g_skipItem = 0;

LRESULT CALLBACK HostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY) {
    auto* nm = reinterpret_cast<NMCUSTOMDRAW*>(lParam);
    if (nm->hdr.code != NM_CUSTOMDRAW) return 0;
    g_stages.emplace_back(nm->dwDrawStage, nm->dwItemSpec);
    // Without CDRF_NOTIFYITEMDRAW in this answer, no item stages would arrive and the checks on
    // stages 1 to 3 would fail.
    if (nm->dwDrawStage == CDDS_PREPAINT) return g_preResult;
    if (nm->dwDrawStage == CDDS_ITEMPREPAINT && nm->dwItemSpec == g_skipItem) {
      HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
      FillRect(nm->hdc, &nm->rc, red);
      DeleteObject(red);
      return CDRF_SKIPDEFAULT;
    }
    return CDRF_DODEFAULT;
  }
  if (message == WM_HSCROLL) g_scrolls.push_back(LOWORD(wParam));
  return DefWindowProc(hwnd, message, wParam, lParam);
}

TEST(Trackbar, CustomDrawStagesComeInOrderAndItemsCanBeSkipped) {
  testing_ui::EnsureGuiApp();
  static bool registered = [] {
    WNDCLASS wc{};
    wc.lpfnWndProc = HostProc;
    wc.lpszClassName = "TrackHost";
    return RegisterClass(&wc) != 0;
  }();
  (void)registered;
  HWND host =
      CreateWindowEx(0, "TrackHost", "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 60, nullptr, nullptr, nullptr, nullptr);
  HWND track = CreateWindowEx(0, TRACKBAR_CLASS, "", WS_CHILD | WS_VISIBLE | TBS_NOTICKS, 10, 10, 150, 30, host,
                              reinterpret_cast<HMENU>(1003), nullptr, nullptr);
  SendMessage(track, TBM_SETRANGEMAX, TRUE, 500);
  g_stages.clear();
  // Only the channel is skipped; the tics and the thumb still get the default drawing.
  g_skipItem = TBCD_CHANNEL;
  UpdateWindow(host);
  ASSERT_GE(g_stages.size(), 5u);
  EXPECT_EQ(g_stages.front().first, CDDS_PREPAINT);
  EXPECT_EQ(g_stages[1], std::make_pair(CDDS_ITEMPREPAINT, TBCD_CHANNEL));
  // The tics stage is asserted even though the style is TBS_NOTICKS.
  EXPECT_EQ(g_stages[2], std::make_pair(CDDS_ITEMPREPAINT, TBCD_TICS));
  EXPECT_EQ(g_stages[3], std::make_pair(CDDS_ITEMPREPAINT, TBCD_THUMB));
  EXPECT_EQ(g_stages.back().first, CDDS_POSTPAINT);
  RECT channel;
  SendMessage(track, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
  QImage image = user::WindowImage(host);
  // The sample point lies 3 pixels inside the channel's right end and 1 below its top, offset by
  // the trackbar's 10,10 place in the host; red there shows the default channel drawing was
  // skipped.
  EXPECT_EQ(image.pixel(10 + channel.right - 3, 10 + channel.top + 1) & 0xFFFFFF, 0xFF0000u);  // the host drew it

  // Keys step the position and report to the parent.
  SetFocus(track);
  g_scrolls.clear();
  // From position 0 with a maximum of 500, one Right press steps the position to 1. The press
  // reports TB_LINEDOWN and the release reports TB_ENDTRACK.
  user::InputKey(WM_KEYDOWN, VK_RIGHT);
  user::InputKey(WM_KEYUP, VK_RIGHT);
  testing_ui::Pump();
  EXPECT_EQ(SendMessage(track, TBM_GETPOS, 0, 0), 1);
  EXPECT_EQ(g_scrolls, (std::vector<UINT>{TB_LINEDOWN, TB_ENDTRACK}));
  DestroyWindow(host);
}

}  // namespace
