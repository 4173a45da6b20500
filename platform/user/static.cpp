// The STATIC class: text (left, centred, right, with or without word wrap), rectangles and frames,
// owner-drawn statics; hit-transparent unless SS_NOTIFY.
#include "platform/user/ctlcommon.h"
#include "platform/user/hooks.h"

namespace user {
namespace {

// Per-window state kept in g_statics: the font stored by WM_SETFONT and the handle stored by
// STM_SETIMAGE or STM_SETICON. It is freed on WM_NCDESTROY.
struct StaticState {
  HFONT font = nullptr;
  HANDLE image = nullptr;
};
ControlStates<StaticState> g_statics;

void Paint(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (!dc) return;
  // SaveDC and RestoreDC undo the grey text colour and any DC changes the parent makes while
  // answering WM_CTLCOLORSTATIC or WM_DRAWITEM.
  int saved = SaveDC(dc);
  RECT client;
  GetClientRect(hwnd, &client);
  DWORD style = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
  // SS_TYPEMASK isolates the type field. Flag bits outside it, such as SS_NOPREFIX, SS_CENTERIMAGE
  // and SS_NOTIFY, are tested separately below.
  DWORD kind = style & SS_TYPEMASK;
  switch (kind) {
    case SS_OWNERDRAW: {
      // Owner-drawn statics leave all drawing to the parent. It gets the control id, the whole
      // client rect, ODA_DRAWENTIRE, and ODS_DISABLED when the window is disabled.
      DRAWITEMSTRUCT dis{ODT_STATIC,
                         static_cast<UINT>(GetDlgCtrlID(hwnd)),
                         0,
                         ODA_DRAWENTIRE,
                         IsWindowEnabled(hwnd) ? 0u : ODS_DISABLED,
                         hwnd,
                         dc,
                         client,
                         0};
      if (HWND parent = GetParent(hwnd)) SendMessage(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
      break;
    }
    case SS_BLACKRECT:
      FillRect(dc, &client, GetSysColorBrush(COLOR_3DDKSHADOW));
      break;
    case SS_GRAYRECT:
      FillRect(dc, &client, GetSysColorBrush(COLOR_BTNSHADOW));
      break;
    case SS_WHITERECT:
      FillRect(dc, &client, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
      break;
    case SS_BLACKFRAME:
      FrameRect(dc, &client, GetSysColorBrush(COLOR_3DDKSHADOW));
      break;
    case SS_ETCHEDFRAME:
      DrawEdge(dc, &client, EDGE_ETCHED, BF_RECT);
      break;
    case SS_ICON:
    case SS_BITMAP:
      // Icon and bitmap statics still send WM_CTLCOLORSTATIC so the parent can prepare the DC. The
      // returned brush is not used for filling here.
      RequestCtlColor(hwnd, dc, WM_CTLCOLORSTATIC);
      break;
    default: {
      HBRUSH brush = RequestCtlColor(hwnd, dc, WM_CTLCOLORSTATIC);
      FillRect(dc, &client, brush);
      // Types with no case of their own fall to the final else and draw one left-aligned line. For
      // example, SS_CENTER gives DT_EXPANDTABS | DT_CENTER | DT_WORDBREAK.
      UINT format = DT_EXPANDTABS;
      if (kind == SS_CENTER)
        format |= DT_CENTER | DT_WORDBREAK;
      else if (kind == SS_RIGHT)
        format |= DT_RIGHT | DT_WORDBREAK;
      else if (kind == SS_LEFT)
        format |= DT_LEFT | DT_WORDBREAK;
      else
        format |= DT_LEFT | DT_SINGLELINE;
      if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
      // SS_CENTERIMAGE turns wrapping off and centres a single line vertically. For example,
      // SS_CENTER | SS_CENTERIMAGE draws one line centred both ways.
      if (style & SS_CENTERIMAGE) format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
      // This runs after the parent's WM_CTLCOLORSTATIC reply, so the grey replaces any text colour
      // the parent chose.
      if (!IsWindowEnabled(hwnd)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
      HGDIOBJ old = SelectControlFont(dc, g_statics.Get(hwnd).font);
      std::string text = GetText(hwnd);
      DrawText(dc, text.c_str(), -1, &client, format);
      SelectObject(dc, old);
    }
  }
  RestoreDC(dc, saved);
  EndPaint(hwnd, &ps);
}

// A static whose parent makes it transparent (a hollow brush for WM_CTLCOLORSTATIC) never erases
// its old text itself: the parent repaints the area first, then the static draws the new text.
void RepaintWithParentBackground(HWND hwnd) {
  // A static with no parent, or without WS_CHILD, just invalidates itself. A child maps its screen
  // rectangle (two corner points) into parent coordinates. The parent then redraws that area with
  // erase and RDW_ALLCHILDREN, which repaints the static after its background.
  HWND parent = GetParent(hwnd);
  if (!parent || !(GetWindowLongPtr(hwnd, GWL_STYLE) & WS_CHILD)) {
    InvalidateRect(hwnd, nullptr, TRUE);
    return;
  }
  RECT r;
  GetWindowRect(hwnd, &r);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  RedrawWindow(parent, &r, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

}  // namespace

LRESULT StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCDESTROY:
      g_statics.Free(hwnd);
      break;
    case WM_NCHITTEST:
      // Without SS_NOTIFY the control reports HTTRANSPARENT, so mouse input goes to the window
      // beneath it. That is why the click notifications below only arise with SS_NOTIFY.
      if (!(GetWindowLongPtr(hwnd, GWL_STYLE) & SS_NOTIFY)) return HTTRANSPARENT;
      break;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_SETFONT:
      // Only the handle is stored. A nonzero lParam asks for an immediate repaint.
      g_statics.Get(hwnd).font = reinterpret_cast<HFONT>(wParam);
      if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(g_statics.Get(hwnd).font);
    case WM_SETTEXT: {
      // The default procedure stores the text first, so the repaint reads the new text.
      LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
      RepaintWithParentBackground(hwnd);
      return r;
    }
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case STM_SETIMAGE:
    case STM_SETICON: {
      HANDLE old = g_statics.Get(hwnd).image;
      // STM_SETICON carries the handle in wParam and STM_SETIMAGE carries it in lParam. Both write
      // the same field and return the previous handle.
      g_statics.Get(hwnd).image = reinterpret_cast<HANDLE>(message == STM_SETICON ? wParam : lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETIMAGE:
    case STM_GETICON:
      return reinterpret_cast<LRESULT>(g_statics.Get(hwnd).image);
    case WM_ERASEBKGND:
      // Claiming the erase without doing it avoids a double fill. Paint fills the background
      // itself for text statics.
      return 1;
    case WM_PAINT:
      Paint(hwnd);
      return 0;
    case WM_LBUTTONDOWN:
      if (GetWindowLongPtr(hwnd, GWL_STYLE) & SS_NOTIFY) NotifyParent(hwnd, STN_CLICKED);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (GetWindowLongPtr(hwnd, GWL_STYLE) & SS_NOTIFY) NotifyParent(hwnd, STN_DBLCLK);
      return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace user
