// The default handling of window messages.
#include <algorithm>
#include <cstring>

#include "platform/gdi/wingdi.h"
#include "platform/user/core.h"
#include "platform/user/hooks.h"
#include "platform/user/menu.h"

namespace user {

// The default colours of WM_CTLCOLOR*: window colours for edits and lists, face colours for the rest.
LRESULT DefaultCtlColor(HDC dc, UINT message) {
  bool window = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
  int back = window ? COLOR_WINDOW : COLOR_BTNFACE;
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, GetSysColor(back));
  return reinterpret_cast<LRESULT>(GetSysColorBrush(back));
}

// A class background is either a brush or a system colour index plus one.
HBRUSH ClassBrush(HBRUSH brush) {
  auto value = reinterpret_cast<ULONG_PTR>(brush);
  if (value > 0 && value <= 64) return GetSysColorBrush(static_cast<int>(value - 1));
  return brush;
}

// A top-level window without a frame of its own that has a system menu paints its caption inside
// its client area (a skinned window's title strip). The default handling takes the band at the top
// of the client area, a caption and a frame high, as that caption, and the square at its left end
// as the window's icon, so that the system menu opens from them as from a caption.
int OwnCaptionHeight() { return GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME); }

bool PaintsOwnCaption(const Window* w) {
  return !w->parent && !(w->style & WS_CHILD) && (w->style & WS_CAPTION) != WS_CAPTION &&
         ((w->style & WS_SYSMENU) || HasSystemMenu(w->handle));
}

// Where the system menu opens when it is not opened at a click: below the window's icon.
POINT BelowIcon(HWND hwnd) {
  HWND top = GetAncestor(hwnd, GA_ROOT);
  POINT p{0, OwnCaptionHeight()};
  ClientToScreen(top, &p);
  return p;
}

}  // namespace user

using namespace user;

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(hwnd);
  if (!w) return 0;
  switch (message) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) w->text = cs->lpszName;
      return TRUE;
    }
    case WM_SETTEXT:
      w->text = lParam ? reinterpret_cast<LPCSTR>(lParam) : "";
      if (Presenter* p = CurrentPresenter(); p && !w->parent) p->Decorated(hwnd);
      return TRUE;
    case WM_SETICON: {
      HICON& slot = w->icons[wParam == ICON_BIG ? 1 : 0];
      HICON old = slot;
      slot = reinterpret_cast<HICON>(lParam);
      if (Presenter* p = CurrentPresenter(); p && !w->parent) p->Decorated(hwnd);
      return reinterpret_cast<LRESULT>(old);
    }
    case WM_GETICON:
      return reinterpret_cast<LRESULT>(w->icons[wParam == ICON_BIG ? 1 : 0]);
    case WM_GETTEXT: {
      auto* buffer = reinterpret_cast<LPSTR>(lParam);
      int max = static_cast<int>(wParam);
      if (!buffer || max <= 0) return 0;
      int n = std::min<int>(static_cast<int>(w->text.size()), max - 1);
      std::memcpy(buffer, w->text.data(), static_cast<size_t>(n));
      buffer[n] = 0;
      return n;
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(w->text.size());
    case WM_PAINT: {
      PAINTSTRUCT ps;
      if (BeginPaint(hwnd, &ps)) EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH brush = ClassBrush(w->cls->wc.hbrBackground);
      if (!brush) return 0;
      RECT rc;
      GetClientRect(hwnd, &rc);
      FillRect(reinterpret_cast<HDC>(wParam), &rc, brush);
      return 1;
    }
    case WM_NCHITTEST: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      RECT wr;
      GetWindowRect(hwnd, &wr);
      if (!PtInRect(&wr, p)) return HTNOWHERE;
      ScreenToClient(hwnd, &p);
      RECT cr;
      GetClientRect(hwnd, &cr);
      if (!PtInRect(&cr, p)) return HTBORDER;
      if (PaintsOwnCaption(w) && p.y < OwnCaptionHeight()) return p.x < OwnCaptionHeight() ? HTSYSMENU : HTCAPTION;
      return HTCLIENT;
    }
    case WM_SETCURSOR: {
      if (w->parent && SendMessage(w->parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
      if (LOWORD(lParam) == HTCLIENT && (w = Find(hwnd)) && w->cls->wc.hCursor) {
        SetCursor(w->cls->wc.hCursor);
        return FALSE;
      }
      if (LOWORD(lParam) != HTCLIENT) SetCursor(LoadCursor(nullptr, IDC_ARROW));
      return FALSE;
    }
    case WM_MOUSEACTIVATE:
      if (w->parent)
        if (LRESULT r = SendMessage(w->parent, WM_MOUSEACTIVATE, wParam, lParam)) return r;
      return MA_ACTIVATE;
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE && !(w->style & WS_MINIMIZE)) {
        HWND focus = GetFocus();
        if (focus != hwnd && !IsChild(hwnd, focus)) SetFocus(hwnd);
      }
      return 0;
    case WM_NCLBUTTONDOWN:
      if (wParam == HTCAPTION) BeginCaptionDrag(GetAncestor(hwnd, GA_ROOT));
      if (wParam == HTSYSMENU) TrackSystemMenu(hwnd, BelowIcon(hwnd), false);
      return 0;
    case WM_RBUTTONUP: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ClientToScreen(hwnd, &p);
      SendMessage(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(p.x, p.y));
      return 0;
    }
    case WM_NCRBUTTONUP:
      if (wParam == HTCAPTION || wParam == HTSYSMENU)
        SendMessage(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), lParam);
      return 0;
    case WM_CONTEXTMENU: {
      // A child passes it up; a window shows its system menu for a click on its caption.
      if (w->parent) return SendMessage(w->parent, WM_CONTEXTMENU, wParam, lParam);
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      LRESULT hit = SendMessage(hwnd, WM_NCHITTEST, 0, lParam);
      if (hit == HTCAPTION || hit == HTSYSMENU) TrackSystemMenu(hwnd, p, false);
      return 0;
    }
    case WM_SYSCHAR:
      // Alt+Space: the system menu of the top-level window.
      if (wParam == ' ') {
        if (w->style & WS_CHILD) return SendMessage(w->parent, WM_SYSCHAR, wParam, lParam);
        SendMessage(hwnd, WM_SYSCOMMAND, SC_KEYMENU, ' ');
      }
      return 0;
    case WM_SYSKEYDOWN:
      // Alt+F4: the top-level window is asked to close.
      if (wParam == VK_F4) {
        if (w->style & WS_CHILD) return SendMessage(w->parent, WM_SYSKEYDOWN, wParam, lParam);
        SendMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      return 0;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_CANCELMODE:
      if (GetCapture() == hwnd) ReleaseCapture();
      return 0;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      return DefaultCtlColor(reinterpret_cast<HDC>(wParam), message);
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case 0xF060:
          SendMessage(hwnd, WM_CLOSE, 0, 0);
          break;  // SC_CLOSE
        case 0xF020:
          ShowWindow(hwnd, SW_MINIMIZE);
          break;  // SC_MINIMIZE
        case 0xF120:
          ShowWindow(hwnd, SW_RESTORE);
          break;  // SC_RESTORE
        case SC_KEYMENU:
          if (lParam == ' ') TrackSystemMenu(hwnd, BelowIcon(hwnd), true);
          break;
        case SC_MOVE:
          KeyboardMove(hwnd);
          break;
      }
      return 0;
    case WM_SHOWWINDOW:
    case WM_GETDLGCODE:
    case WM_NOTIFY:
    case WM_GETFONT:
    case WM_QUERYDRAGICON:
      return 0;
  }
  return 0;
}
