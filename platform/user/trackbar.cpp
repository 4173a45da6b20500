// The trackbar ("msctls_trackbar32"): range, position, selection range, thumb dragging with
// WM_HSCROLL/WM_VSCROLL codes, keyboard steps and the custom-draw stages (pre-paint, channel,
// tics and thumb items, post-paint).
#include <algorithm>

#include "platform/user/ctlcommon.h"

namespace user {
namespace {

// Per-trackbar state. pos stays inside [min, max] through SetPos and range changes. The selection
// bounds are stored unclamped. line and page are the key and click steps. grabOffset is how far
// from the thumb centre a drag started, and dragging, paging and focus drive input handling and
// custom-draw states.
struct TrackState {
  int min = 0, max = 100, pos = 0;
  int selStart = 0, selEnd = 0;
  int line = 1, page = 20;
  bool dragging = false;
  int grabOffset = 0;
  bool paging = false;
  bool focus = false;
};
ControlStates<TrackState> g_tracks;

// kMargin is the gap at each end of the channel, and kThumbWidth is the thumb size along the
// track. The thumb centre travels along - 2 * kMargin - kThumbWidth pixels.
constexpr int kMargin = 8;
constexpr int kThumbWidth = 11;

bool Vertical(HWND hwnd) { return GetWindowLongPtr(hwnd, GWL_STYLE) & TBS_VERT; }

// Geometry along the track (a) and across it (b); vertical controls swap the axes at the end.
struct Geometry {
  RECT channel;
  RECT thumb;
};

// a runs along the track and b across it. For vertical controls a becomes y and b becomes x.
RECT Make(bool vertical, int a0, int b0, int a1, int b1) {
  return vertical ? RECT{b0, a0, b1, a1} : RECT{a0, b0, a1, b1};
}

Geometry Layout(HWND hwnd) {
  TrackState& s = g_tracks.Get(hwnd);
  RECT rc;
  GetClientRect(hwnd, &rc);
  bool v = Vertical(hwnd);
  int along = v ? rc.bottom : rc.right;
  int across = v ? rc.right : rc.bottom;
  int mid = across / 2;
  // The thumb length across the track is the client thickness minus 4, clamped to 4..21. A
  // 30-pixel-high control gets 21.
  int thumbLength = std::clamp(across - 4, 4, 21);
  int span = std::max(1, along - 2 * kMargin - kThumbWidth);
  int range = std::max(1, s.max - s.min);
  // pos maps linearly onto the centre. For a 200-pixel width and range 0..100, span = 200 - 16 -
  // 11 = 173, so pos 50 gives 8 + 5 + 50 * 173 / 100 = 99. The 64-bit product avoids overflow, and
  // range is at least 1, so min == max does not divide by zero.
  int centre = kMargin + kThumbWidth / 2 + static_cast<int>(static_cast<long long>(s.pos - s.min) * span / range);
  Geometry g;
  // The channel is 4 pixels thick, centred across the control, and runs from kMargin to along -
  // kMargin.
  g.channel = Make(v, kMargin, mid - 2, along - kMargin, mid + 2);
  // The thumb is kThumbWidth long and centred on centre. Across, it is thumbLength centred on mid;
  // height 30 gives mid 15 and a span of 5..26.
  g.thumb = Make(v, centre - kThumbWidth / 2, mid - thumbLength / 2, centre - kThumbWidth / 2 + kThumbWidth,
                 mid - thumbLength / 2 + thumbLength);
  return g;
}

// This is the inverse of Layout's centre mapping, rounded to the nearest position. In the
// 200-pixel, 0..100 example, c = 99 gives offset 86 and (8600 + 86) / 173 = 50. Half a span is
// added away from zero on either side, and the result is clamped to the range.
int PosFromCoordinate(HWND hwnd, int c) {
  TrackState& s = g_tracks.Get(hwnd);
  RECT rc;
  GetClientRect(hwnd, &rc);
  int along = Vertical(hwnd) ? rc.bottom : rc.right;
  int span = std::max(1, along - 2 * kMargin - kThumbWidth);
  int offset = c - kMargin - kThumbWidth / 2;
  long long range = s.max - s.min;
  int pos = s.min + static_cast<int>((offset * range + (offset >= 0 ? span / 2 : -span / 2)) / span);
  return std::clamp(pos, s.min, s.max);
}

// Sends WM_VSCROLL or WM_HSCROLL to the parent with the trackbar in lParam. The position goes in
// the high word only for TB_THUMBTRACK and TB_THUMBPOSITION; other codes carry 0.
void Scroll(HWND hwnd, UINT code, int pos) {
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  UINT message = Vertical(hwnd) ? WM_VSCROLL : WM_HSCROLL;
  SendMessage(parent, message, MAKEWPARAM(code, (code == TB_THUMBTRACK || code == TB_THUMBPOSITION) ? pos : 0),
              reinterpret_cast<LPARAM>(hwnd));
}

// Clamps, then repaints only when the value changes. No notification is sent here; callers decide
// which scroll code to send.
void SetPos(HWND hwnd, int pos) {
  TrackState& s = g_tracks.Get(hwnd);
  pos = std::clamp(pos, s.min, s.max);
  if (pos == s.pos) return;
  s.pos = pos;
  InvalidateRect(hwnd, nullptr, TRUE);
}

LRESULT Notify(HWND hwnd, NMCUSTOMDRAW& nm) {
  HWND parent = GetParent(hwnd);
  return parent ? SendMessage(parent, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm)) : 0;
}

// The sunken edge is drawn on a copy with BF_ADJUST, so e shrinks to the interior, which is filled
// and used for the selection.
void DrawChannel(HWND hwnd, HDC dc, const RECT& channel) {
  RECT e = channel;
  DrawEdge(dc, &e, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  FillRect(dc, &e, GetSysColorBrush(COLOR_WINDOW));
  TrackState& s = g_tracks.Get(hwnd);
  // The selection is drawn only with TBS_ENABLESELRANGE, a non-empty selection and a non-empty
  // range. Both ends are clamped and scaled across the interior, so a 25..75 selection on 0..100
  // over 100 pixels covers the middle 50.
  if ((GetWindowLongPtr(hwnd, GWL_STYLE) & TBS_ENABLESELRANGE) && s.selEnd > s.selStart && s.max > s.min) {
    bool v = Vertical(hwnd);
    int a0 = v ? e.top : e.left, a1 = v ? e.bottom : e.right;
    int span = a1 - a0;
    int x0 = a0 + static_cast<int>(static_cast<long long>(std::clamp(s.selStart, s.min, s.max) - s.min) * span /
                                   (s.max - s.min));
    int x1 = a0 + static_cast<int>(static_cast<long long>(std::clamp(s.selEnd, s.min, s.max) - s.min) * span /
                                   (s.max - s.min));
    RECT sel = v ? RECT{e.left, x0, e.right, x1} : RECT{x0, e.top, x1, e.bottom};
    FillRect(dc, &sel, GetSysColorBrush(COLOR_HIGHLIGHT));
  }
}

// Two 4-pixel tick marks are drawn near the channel ends, 2 pixels past the thumb's far edge.
// TBS_NOTICKS draws none.
void DrawTics(HWND hwnd, HDC dc, const Geometry& g) {
  DWORD style = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
  if (style & TBS_NOTICKS) return;
  RECT rc;
  GetClientRect(hwnd, &rc);
  bool v = Vertical(hwnd);
  int first = (v ? g.channel.top : g.channel.left) + kThumbWidth / 2 - 1;
  int last = (v ? g.channel.bottom : g.channel.right) - kThumbWidth / 2;
  int tickPos = v ? g.thumb.right + 2 : g.thumb.bottom + 2;
  for (int a : {first, last}) {
    RECT t = v ? RECT{tickPos, a, tickPos + 4, a + 1} : RECT{a, tickPos, a + 1, tickPos + 4};
    FillRect(dc, &t, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  }
}

void DrawThumb(HWND hwnd, HDC dc, const RECT& thumb) {
  if (GetWindowLongPtr(hwnd, GWL_STYLE) & TBS_NOTHUMB) return;
  RECT r = thumb;
  FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
}

// One NMCUSTOMDRAW is reused through every stage. The CDDS_PREPAINT reply controls the rest:
// CDRF_SKIPDEFAULT suppresses all default drawing, including items and the focus rectangle.
// CDRF_NOTIFYITEMDRAW asks for per-item notifications, and CDRF_NOTIFYPOSTPAINT asks for a final
// one.
void Paint(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (!dc) return;
  int saved = SaveDC(dc);
  TrackState& s = g_tracks.Get(hwnd);
  RECT rc;
  GetClientRect(hwnd, &rc);
  Geometry g = Layout(hwnd);
  NMCUSTOMDRAW nm{};
  nm.hdr = NMHDR{hwnd, static_cast<UINT_PTR>(GetDlgCtrlID(hwnd)), NM_CUSTOMDRAW};
  nm.hdc = dc;
  nm.rc = rc;
  nm.uItemState = (s.focus ? CDIS_FOCUS : 0) | (IsWindowEnabled(hwnd) ? 0 : CDIS_DISABLED);
  nm.dwDrawStage = CDDS_PREPAINT;
  LRESULT pre = Notify(hwnd, nm);
  if (!(pre & CDRF_SKIPDEFAULT)) {
    HBRUSH brush = RequestCtlColor(hwnd, dc, WM_CTLCOLORSTATIC);
    FillRect(dc, &rc, brush);
    // Items are drawn channel, tics, thumb, so the thumb lands on top. The tics item reports the
    // whole client rectangle.
    const std::pair<DWORD_PTR, RECT> items[] = {{TBCD_CHANNEL, g.channel}, {TBCD_TICS, rc}, {TBCD_THUMB, g.thumb}};
    for (const auto& [item, rect] : items) {
      LRESULT r = CDRF_DODEFAULT;
      if (pre & CDRF_NOTIFYITEMDRAW) {
        nm.dwDrawStage = CDDS_ITEMPREPAINT;
        nm.dwItemSpec = item;
        nm.rc = rect;
        nm.uItemState = (s.focus ? CDIS_FOCUS : 0) | (item == TBCD_THUMB && s.dragging ? CDIS_SELECTED : 0);
        r = Notify(hwnd, nm);
      }
      if (!(r & CDRF_SKIPDEFAULT)) {
        if (item == TBCD_CHANNEL)
          DrawChannel(hwnd, dc, rect);
        else if (item == TBCD_TICS)
          DrawTics(hwnd, dc, g);
        else
          DrawThumb(hwnd, dc, rect);
      }
      // Item post-paint can only be requested when item notifications were asked for, because
      // otherwise r stays CDRF_DODEFAULT.
      if (r & CDRF_NOTIFYPOSTPAINT) {
        nm.dwDrawStage = CDDS_ITEMPOSTPAINT;
        Notify(hwnd, nm);
      }
    }
    if (s.focus) {
      RECT f = rc;
      // The focus rectangle surrounds the whole client area and is part of default drawing.
      DrawFocusRect(dc, &f);
    }
  }
  if (pre & CDRF_NOTIFYPOSTPAINT) {
    nm.dwDrawStage = CDDS_POSTPAINT;
    // The item loop left dwItemSpec and rc on the last item, so they are reset to describe the
    // whole control.
    nm.dwItemSpec = 0;
    nm.rc = rc;
    Notify(hwnd, nm);
  }
  RestoreDC(dc, saved);
  EndPaint(hwnd, &ps);
}

// SetPos clamps the position before the parent is told. The parent is notified even when clamping
// left pos unchanged, for example page up at min.
void Step(HWND hwnd, UINT code, int delta) {
  TrackState& s = g_tracks.Get(hwnd);
  SetPos(hwnd, s.pos + delta);
  Scroll(hwnd, code, s.pos);
}

}  // namespace

LRESULT TrackbarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCDESTROY:
      g_tracks.Free(hwnd);
      break;
    case WM_GETDLGCODE:
      // Keeps the arrow keys for the trackbar instead of dialog navigation.
      return DLGC_WANTARROWS;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      Paint(hwnd);
      return 0;
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      g_tracks.Get(hwnd).focus = message == WM_SETFOCUS;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case TBM_GETPOS:
      return g_tracks.Get(hwnd).pos;
    case TBM_GETRANGEMIN:
      return g_tracks.Get(hwnd).min;
    case TBM_GETRANGEMAX:
      return g_tracks.Get(hwnd).max;
    case TBM_GETSELSTART:
      return g_tracks.Get(hwnd).selStart;
    case TBM_GETSELEND:
      return g_tracks.Get(hwnd).selEnd;
    case TBM_GETPAGESIZE:
      return g_tracks.Get(hwnd).page;
    case TBM_GETLINESIZE:
      return g_tracks.Get(hwnd).line;
    case TBM_SETPOS:
      // A nonzero wParam goes through SetPos and repaints. Zero stores the clamped position
      // without repainting. Neither path notifies the parent.
      if (wParam)
        SetPos(hwnd, static_cast<int>(lParam));
      else
        g_tracks.Get(hwnd).pos = std::clamp(static_cast<int>(lParam), g_tracks.Get(hwnd).min, g_tracks.Get(hwnd).max);
      return 0;
    case TBM_SETRANGE:
    case TBM_SETRANGEMIN:
    case TBM_SETRANGEMAX: {
      TrackState& s = g_tracks.Get(hwnd);
      if (message == TBM_SETRANGE) {
        // TBM_SETRANGE packs two signed 16-bit values into lParam, limiting it to -32768..32767,
        // while the MIN and MAX forms take a full int. Reversed bounds are swapped, so setting min
        // to 150 on 0..100 yields 100..150. pos is then clamped without a notification.
        s.min = static_cast<short>(LOWORD(lParam));
        s.max = static_cast<short>(HIWORD(lParam));
      } else if (message == TBM_SETRANGEMIN) {
        s.min = static_cast<int>(lParam);
      } else {
        s.max = static_cast<int>(lParam);
      }
      if (s.max < s.min) std::swap(s.min, s.max);
      s.pos = std::clamp(s.pos, s.min, s.max);
      if (wParam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case TBM_SETSEL:
      // Selection values are stored as given, neither clamped nor ordered. DrawChannel clamps them
      // and skips an empty or reversed selection.
      g_tracks.Get(hwnd).selStart = static_cast<short>(LOWORD(lParam));
      g_tracks.Get(hwnd).selEnd = static_cast<short>(HIWORD(lParam));
      if (wParam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case TBM_SETSELSTART:
    case TBM_SETSELEND:
      (message == TBM_SETSELSTART ? g_tracks.Get(hwnd).selStart : g_tracks.Get(hwnd).selEnd) = static_cast<int>(lParam);
      if (wParam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case TBM_CLEARSEL:
      g_tracks.Get(hwnd).selStart = g_tracks.Get(hwnd).selEnd = 0;
      if (wParam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case TBM_SETPAGESIZE: {
      int old = g_tracks.Get(hwnd).page;
      // Page and line sizes are stored as given; Step uses them as signed deltas.
      g_tracks.Get(hwnd).page = static_cast<int>(lParam);
      return old;
    }
    case TBM_SETLINESIZE: {
      int old = g_tracks.Get(hwnd).line;
      g_tracks.Get(hwnd).line = static_cast<int>(lParam);
      return old;
    }
    case TBM_GETTHUMBRECT:
    case TBM_GETCHANNELRECT:
      if (lParam) {
        Geometry g = Layout(hwnd);
        *reinterpret_cast<RECT*>(lParam) = message == TBM_GETTHUMBRECT ? g.thumb : g.channel;
        // The channel rectangle is reported horizontally even for a vertical trackbar.
        if (message == TBM_GETCHANNELRECT && Vertical(hwnd)) {
          // Swapping the fields transposes the vertical channel. For a 30 by 200 control, {13, 8,
          // 17, 192} becomes {8, 13, 192, 17}.
          RECT& r = *reinterpret_cast<RECT*>(lParam);
          r = RECT{r.top, r.left, r.bottom, r.right};
        }
      }
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      // SetFocus sends messages to other windows whose handlers could destroy this one, so
      // IsWindow is checked before state is touched.
      SetFocus(hwnd);
      if (!IsWindow(hwnd)) return 0;
      TrackState& s = g_tracks.Get(hwnd);
      Geometry g = Layout(hwnd);
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      bool v = Vertical(hwnd);
      int c = v ? p.y : p.x;
      // A press on the thumb starts a drag and remembers the offset from the thumb centre, so the
      // thumb does not jump under the cursor. A press elsewhere pages once toward the click; left
      // of or above the thumb gives TB_PAGEUP. Either way the mouse is captured, and double clicks
      // act the same.
      if (PtInRect(&g.thumb, p)) {
        s.dragging = true;
        s.grabOffset = c - (v ? (g.thumb.top + g.thumb.bottom) / 2 : (g.thumb.left + g.thumb.right) / 2);
        InvalidateRect(hwnd, nullptr, TRUE);
      } else {
        s.paging = true;
        int thumbCentre = v ? (g.thumb.top + g.thumb.bottom) / 2 : (g.thumb.left + g.thumb.right) / 2;
        if (c < thumbCentre)
          Step(hwnd, TB_PAGEUP, -s.page);
        else
          Step(hwnd, TB_PAGEDOWN, s.page);
      }
      SetCapture(hwnd);
      return 0;
    }
    case WM_MOUSEMOVE: {
      TrackState& s = g_tracks.Get(hwnd);
      if (!s.dragging) return 0;
      int c = Vertical(hwnd) ? GET_Y_LPARAM(lParam) : GET_X_LPARAM(lParam);
      // Subtracting grabOffset turns the cursor back into a thumb-centre coordinate. TB_THUMBTRACK
      // goes out only when the position changes, and moves are ignored while paging.
      int pos = PosFromCoordinate(hwnd, c - s.grabOffset);
      if (pos != s.pos) {
        SetPos(hwnd, pos);
        Scroll(hwnd, TB_THUMBTRACK, pos);
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      TrackState& s = g_tracks.Get(hwnd);
      if (!s.dragging && !s.paging) return 0;
      bool dragged = s.dragging;
      if (dragged) Scroll(hwnd, TB_THUMBPOSITION, s.pos);
      // The flags are not cleared here; WM_CAPTURECHANGED clears them. The parent sees
      // TB_THUMBPOSITION (drags only), then the capture release, then TB_ENDTRACK.
      ReleaseCapture();
      Scroll(hwnd, TB_ENDTRACK, 0);
      return 0;
    }
    case WM_CAPTURECHANGED: {
      TrackState& s = g_tracks.Get(hwnd);
      // This also covers capture taken by another window mid-drag. State is reset, the control
      // repaints, and the parent gets NM_RELEASEDCAPTURE but no TB_ENDTRACK.
      if (s.dragging || s.paging) {
        s.dragging = s.paging = false;
        InvalidateRect(hwnd, nullptr, TRUE);
        NMHDR nm{hwnd, static_cast<UINT_PTR>(GetDlgCtrlID(hwnd)), NM_RELEASEDCAPTURE};
        if (HWND parent = GetParent(hwnd)) SendMessage(parent, WM_NOTIFY, nm.idFrom, reinterpret_cast<LPARAM>(&nm));
      }
      return 0;
    }
    case WM_KEYDOWN: {
      TrackState& s = g_tracks.Get(hwnd);
      // Left and up decrease the position, and right and down increase it, whatever the
      // orientation. Home and End step by the distance to min or max, so they land exactly on the
      // ends; each key sends its own code through Step.
      switch (wParam) {
        case VK_LEFT:
        case VK_UP:
          Step(hwnd, TB_LINEUP, -s.line);
          break;
        case VK_RIGHT:
        case VK_DOWN:
          Step(hwnd, TB_LINEDOWN, s.line);
          break;
        case VK_PRIOR:
          Step(hwnd, TB_PAGEUP, -s.page);
          break;
        case VK_NEXT:
          Step(hwnd, TB_PAGEDOWN, s.page);
          break;
        case VK_HOME:
          Step(hwnd, TB_TOP, s.min - s.pos);
          break;
        case VK_END:
          Step(hwnd, TB_BOTTOM, s.max - s.pos);
          break;
        default:
          return 0;
      }
      return 0;
    }
    case WM_KEYUP:
      // Releasing any key that WM_KEYDOWN handles ends the sequence with TB_ENDTRACK, the keyboard
      // counterpart of WM_LBUTTONUP.
      if (wParam == VK_LEFT || wParam == VK_RIGHT || wParam == VK_UP || wParam == VK_DOWN || wParam == VK_PRIOR ||
          wParam == VK_NEXT || wParam == VK_HOME || wParam == VK_END)
        Scroll(hwnd, TB_ENDTRACK, 0);
      return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace user
