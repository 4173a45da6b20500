// Tooltips ("tooltips_class32"): tools registered by window or rectangle, mouse messages relayed by
// their owners, a tip window shown after the initial delay and hidden on the next click or when the
// mouse leaves the tool.
#include <algorithm>

#include "platform/user/ctlcommon.h"
#include "platform/user/hooks.h"

namespace user {
namespace {

// One registered tool: its TTF flags, owner window, id, and rectangle in the owner's client
// coordinates. The id holds a window handle when TTF_IDISHWND is set. The text is copied when the
// tool is added or updated.
struct Tool {
  UINT flags;
  HWND hwnd;
  UINT_PTR id;
  RECT rect;
  std::string text;
};

// current indexes tools, and -1 means no tool is under the mouse. A maxWidth at or below zero
// means single-line tips with no width limit.
struct TipState {
  std::vector<Tool> tools;
  bool active = true;
  int maxWidth = -1;
  int current = -1;  // tool under the mouse
  HFONT font = nullptr;
};
ControlStates<TipState> g_tips;
constexpr UINT_PTR kShowTimer = 1;
constexpr UINT kInitialDelay = 500;

// Tools are keyed by owner window and id. TTM_ADDTOOL with a key that already exists replaces that
// tool in place.
int FindTool(TipState& s, HWND hwnd, UINT_PTR id) {
  for (size_t i = 0; i < s.tools.size(); ++i)
    if (s.tools[i].hwnd == hwnd && s.tools[i].id == id) return static_cast<int>(i);
  return -1;
}

// Returns the first match in registration order. A TTF_IDISHWND tool matches anywhere over the
// window named by its id. Any other tool needs the same owner window and the point inside its
// rectangle.
int ToolAt(TipState& s, HWND window, POINT client) {
  for (size_t i = 0; i < s.tools.size(); ++i) {
    const Tool& t = s.tools[i];
    if (t.flags & TTF_IDISHWND) {
      if (reinterpret_cast<HWND>(t.id) == window) return static_cast<int>(i);
    } else if (t.hwnd == window && PtInRect(&t.rect, client)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

void Hide(HWND tip) {
  // The timer is killed first, so a pending show cannot reopen the tip after it has been hidden.
  KillTimer(tip, kShowTimer);
  if (IsWindowVisible(tip)) ShowWindow(tip, SW_HIDE);
}

void Show(HWND tip) {
  TipState& s = g_tips.Get(tip);
  // Nothing is shown while deactivated, without a current tool, or for empty text. Callback text
  // counts as empty, because TextOf stores it that way.
  if (s.current < 0 || !s.active) return;
  const std::string& text = s.tools[static_cast<size_t>(s.current)].text;
  if (text.empty()) return;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectControlFont(dc, s.font);
  // Text is measured in a memory DC with the same font and flags Paint uses. Without a max width,
  // the 10000-pixel bound and DT_SINGLELINE keep it on one line. The window is the text size plus
  // 8 by 4 pixels, matching Paint's insets, so 120 by 15 of text gives a 128 by 19 tip placed 20
  // pixels below the cursor.
  RECT r{0, 0, s.maxWidth > 0 ? s.maxWidth : 10000, 0};
  DrawText(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_NOPREFIX | (s.maxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE));
  SelectObject(dc, old);
  DeleteDC(dc);
  POINT cursor;
  GetCursorPos(&cursor);
  SetWindowPos(tip, HWND_TOP, cursor.x, cursor.y + 20, r.right + 8, r.bottom + 4, SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void Paint(HWND tip) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(tip, &ps);
  if (!dc) return;
  TipState& s = g_tips.Get(tip);
  RECT rc;
  GetClientRect(tip, &rc);
  FillRect(dc, &rc, GetSysColorBrush(COLOR_INFOBK));
  FrameRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  if (s.current >= 0 && s.current < static_cast<int>(s.tools.size())) {
    HGDIOBJ old = SelectControlFont(dc, s.font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
    // These insets consume exactly the padding Show added to the measured text size.
    InflateRect(&rc, -4, -2);
    DrawText(dc, s.tools[static_cast<size_t>(s.current)].text.c_str(), -1, &rc,
             DT_NOPREFIX | (s.maxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE));
    SelectObject(dc, old);
  }
  EndPaint(tip, &ps);
}

std::string TextOf(const TOOLINFO* ti) {
  // Null info, null text and LPSTR_TEXTCALLBACK all yield an empty string.
  if (!ti || !ti->lpszText || ti->lpszText == LPSTR_TEXTCALLBACK) return {};
  // A resource id loads the string from ti->hinst into a 512-byte buffer, so longer strings are
  // cut to fit.
  if (IS_INTRESOURCE(ti->lpszText)) {
    char buffer[512];
    LoadString(ti->hinst, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(ti->lpszText)), buffer, sizeof buffer);
    return buffer;
  }
  return ti->lpszText;
}

}  // namespace

LRESULT TooltipProc(HWND tip, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCDESTROY:
      g_tips.Free(tip);
      break;
    case WM_NCHITTEST:
      // HTTRANSPARENT and MA_NOACTIVATE keep the tip from taking mouse input or activation from
      // the windows under it.
      return HTTRANSPARENT;
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_SETFONT:
      g_tips.Get(tip).font = reinterpret_cast<HFONT>(wParam);
      // The tip is not repainted; the font takes effect the next time the tip is shown.
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(g_tips.Get(tip).font);
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      Paint(tip);
      return 0;
    case WM_TIMER:
      // The timer is one-shot: it is killed before Show, so it fires once per entry into a tool.
      if (wParam == kShowTimer) {
        KillTimer(tip, kShowTimer);
        Show(tip);
      }
      return 0;
    case TTM_ACTIVATE:
      g_tips.Get(tip).active = wParam != 0;
      // Deactivating hides the tip at once. Reactivating shows nothing until the mouse moves onto
      // a different tool, because current is kept.
      if (!wParam) Hide(tip);
      return 0;
    case TTM_SETMAXTIPWIDTH: {
      int old = g_tips.Get(tip).maxWidth;
      g_tips.Get(tip).maxWidth = static_cast<int>(lParam);
      // The previous width is returned. A visible tip keeps its size until it is shown again.
      return old;
    }
    case TTM_GETMAXTIPWIDTH:
      return g_tips.Get(tip).maxWidth;
    case TTM_GETTOOLCOUNT:
      return static_cast<LRESULT>(g_tips.Get(tip).tools.size());
    case TTM_ADDTOOL: {
      auto* ti = reinterpret_cast<const TOOLINFO*>(lParam);
      if (!ti) return FALSE;
      TipState& s = g_tips.Get(tip);
      Tool t{ti->uFlags, ti->hwnd, ti->uId, ti->rect, TextOf(ti)};
      int existing = FindTool(s, ti->hwnd, ti->uId);
      // Replacing a tool keeps its index, so current still refers to the same tool.
      if (existing >= 0)
        s.tools[static_cast<size_t>(existing)] = t;
      else
        s.tools.push_back(t);
      return TRUE;
    }
    case TTM_DELTOOL: {
      auto* ti = reinterpret_cast<const TOOLINFO*>(lParam);
      TipState& s = g_tips.Get(tip);
      int i = ti ? FindTool(s, ti->hwnd, ti->uId) : -1;
      if (i >= 0) {
        // After an erase, current is reset to -1 in every case. The tip is hidden only when the
        // removed tool was the current one.
        s.tools.erase(s.tools.begin() + i);
        if (s.current == i) Hide(tip);
        s.current = -1;
      }
      return 0;
    }
    case TTM_NEWTOOLRECT:
    case TTM_UPDATETIPTEXT: {
      auto* ti = reinterpret_cast<const TOOLINFO*>(lParam);
      TipState& s = g_tips.Get(tip);
      int i = ti ? FindTool(s, ti->hwnd, ti->uId) : -1;
      if (i < 0) return 0;
      if (message == TTM_NEWTOOLRECT)
        s.tools[static_cast<size_t>(i)].rect = ti->rect;
      else
        s.tools[static_cast<size_t>(i)].text = TextOf(ti);
      // Only the current tip is repainted, and only while visible. Its window size is not
      // recalculated for the new text or rectangle.
      if (s.current == i && IsWindowVisible(tip)) InvalidateRect(tip, nullptr, TRUE);
      return 0;
    }
    case TTM_POP:
      Hide(tip);
      return 0;
    case TTM_RELAYEVENT: {
      auto* msg = reinterpret_cast<const MSG*>(lParam);
      if (!msg) return 0;
      TipState& s = g_tips.Get(tip);
      if (msg->message == WM_MOUSEMOVE) {
        // The point comes from the relayed message and is in msg->hwnd client coordinates, the
        // same space as the tool rectangles.
        POINT p{GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)};
        int at = ToolAt(s, msg->hwnd, p);
        // Only a change of tool restarts the delay; moving within the same tool does nothing.
        // Entering a new tool hides any old tip and shows the new one after kInitialDelay (500
        // ms).
        if (at != s.current) {
          Hide(tip);
          s.current = at;
          if (at >= 0 && s.active) SetTimer(tip, kShowTimer, kInitialDelay, nullptr);
        }
      } else if (msg->message == WM_LBUTTONDOWN || msg->message == WM_RBUTTONDOWN || msg->message == WM_MOUSELEAVE) {
        Hide(tip);
        // A click hides the tip but keeps current, so the tip stays hidden until the mouse enters
        // another tool. Leaving clears current, so re-entering the same tool shows it again.
        if (msg->message == WM_MOUSELEAVE) s.current = -1;
      }
      return 0;
    }
  }
  return DefWindowProc(tip, message, wParam, lParam);
}

}  // namespace user
