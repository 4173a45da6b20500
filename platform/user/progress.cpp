// The progress bar ("msctls_progress32"): range and position, drawn as a sunken bar filled in the
// highlight colour, horizontally or (PBS_VERTICAL) from the bottom up.
#include <algorithm>

#include "platform/user/ctlcommon.h"

namespace user {
namespace {

struct ProgressState {
  // A fresh bar runs from 0 to 100 at position 0 with a step of 10.
  int low = 0, high = 100, pos = 0, step = 10;
};
ControlStates<ProgressState> g_bars;

void Paint(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (!dc) return;
  ProgressState& s = g_bars.Get(hwnd);
  RECT rc;
  GetClientRect(hwnd, &rc);
  RECT inner = rc;
  DrawEdge(dc, &inner, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  FillRect(dc, &inner, GetSysColorBrush(COLOR_BTNFACE));
  int range = s.high - s.low;
  // A range that is empty or reversed, or a position at the low end, draws no bar.
  if (range > 0 && s.pos > s.low) {
    bool vertical = GetWindowLongPtr(hwnd, GWL_STYLE) & PBS_VERTICAL;
    RECT bar = inner;
    // Using a 64-bit value keeps width times progress from overflowing with large ranges; for
    // example low 0, high 100, pos 25 over a 200-pixel inner width gives 50 pixels.
    long long done = s.pos - s.low;
    if (vertical)
      bar.top = bar.bottom - static_cast<LONG>((bar.bottom - bar.top) * done / range);
    else
      bar.right = bar.left + static_cast<LONG>((bar.right - bar.left) * done / range);
    FillRect(dc, &bar, GetSysColorBrush(COLOR_HIGHLIGHT));
  }
  EndPaint(hwnd, &ps);
}

int SetPos(HWND hwnd, int pos) {
  ProgressState& s = g_bars.Get(hwnd);
  int old = s.pos;
  // std::max keeps the upper bound no lower than the lower one, since std::clamp needs lo <= hi;
  // with a reversed range the position is pinned to low.
  s.pos = std::clamp(pos, s.low, std::max(s.low, s.high));
  // Returns the old position; the bar is repainted only when the position changed.
  if (s.pos != old) InvalidateRect(hwnd, nullptr, TRUE);
  return old;
}

}  // namespace

LRESULT ProgressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCDESTROY:
      g_bars.Free(hwnd);
      break;
    case WM_ERASEBKGND:
      // Paint fills the whole client area, so the background is left unerased.
      return 1;
    case WM_PAINT:
      Paint(hwnd);
      return 0;
    case PBM_SETRANGE:
    case PBM_SETRANGE32: {
      ProgressState& s = g_bars.Get(hwnd);
      // The old range is packed into two 16-bit words, so 32-bit bounds come back truncated.
      LRESULT old = MAKELRESULT(s.low, s.high);
      if (message == PBM_SETRANGE) {
        // PBM_SETRANGE carries unsigned 16-bit bounds in lParam, and PBM_SETRANGE32 full ints in
        // wParam and lParam.
        s.low = LOWORD(lParam);
        s.high = HIWORD(lParam);
      } else {
        s.low = static_cast<int>(wParam);
        s.high = static_cast<int>(lParam);
      }
      s.pos = std::clamp(s.pos, s.low, std::max(s.low, s.high));
      InvalidateRect(hwnd, nullptr, TRUE);
      return old;
    }
    case PBM_GETRANGE: {
      ProgressState& s = g_bars.Get(hwnd);
      if (lParam) *reinterpret_cast<PBRANGE*>(lParam) = PBRANGE{s.low, s.high};
      // A nonzero wParam asks for the low bound, zero for the high.
      return wParam ? s.low : s.high;
    }
    case PBM_SETPOS:
      return SetPos(hwnd, static_cast<int>(wParam));
    case PBM_DELTAPOS:
      return SetPos(hwnd, g_bars.Get(hwnd).pos + static_cast<int>(wParam));
    case PBM_GETPOS:
      return g_bars.Get(hwnd).pos;
    case PBM_SETSTEP: {
      int old = g_bars.Get(hwnd).step;
      g_bars.Get(hwnd).step = static_cast<int>(wParam);
      return old;
    }
    case PBM_STEPIT: {
      ProgressState& s = g_bars.Get(hwnd);
      int next = s.pos + s.step;
      // For example, low 0, high 100, pos 95 and step 10 give 105, which becomes 5. A negative
      // step never wraps and stops at low through SetPos.
      if (next > s.high) next = s.low + (next - s.high);  // wraps round, as the original does
      return SetPos(hwnd, next);
    }
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace user
