// The BUTTON class: push, default push, check boxes, radio buttons, group boxes and owner-drawn
// buttons, with mouse capture while pressed, the space key and the default-button protocol.
#include <algorithm>

#include "platform/user/ctlcommon.h"
#include "platform/user/hooks.h"

namespace user {
namespace {

// Implements the BUTTON window procedure for push, check, radio, group-box and owner-drawn
// buttons. Per-window state lives in g_buttons, looked up by handle and freed on WM_NCDESTROY,
// while the type bits of the style choose drawing and behavior on each message. A press by mouse
// or space key sets `pushed` through BM_SETSTATE, which repaints. Releasing inside, or over the
// still-pushed button for the key, calls Click, which advances auto check states through
// BM_SETCHECK and sends BN_CLICKED to the parent. Paint saves the DC, lets the painter for the
// type ask the parent for colors with RequestCtlColor, and restores the DC.
struct ButtonState {
  // One of the BST_* values; only check and radio kinds report it.
  UINT check = BST_UNCHECKED;
  // Drawn pressed; changed only through BM_SETSTATE, which repaints when it flips.
  bool pushed = false;
  bool focus = false;
  bool tracking = false;    // pressed with the mouse, capture held
  bool seeThrough = false;  // last drawn over the parent's background (a hollow brush)
  // Stored as given by WM_SETFONT and returned by WM_GETFONT; nothing here deletes it.
  HFONT font = nullptr;
};
// Looked up by button handle on almost every message and freed on WM_NCDESTROY.
ControlStates<ButtonState> g_buttons;

// Keeps only the type bits: BS_AUTORADIOBUTTON | WS_TABSTOP gives BS_AUTORADIOBUTTON.
DWORD Type(HWND hwnd) { return static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE)) & BS_TYPEMASK; }

bool IsCheckKind(DWORD t) { return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE; }
bool IsRadioKind(DWORD t) { return t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON; }

// True only for a non-null brush whose LOGBRUSH can be read in full and has style BS_NULL.
bool IsHollow(HBRUSH brush) {
  LOGBRUSH lb{};
  return brush && GetObject(brush, sizeof(lb), &lb) == sizeof(lb) && lb.lbStyle == BS_NULL;
}

void Repaint(HWND hwnd, bool now) {
  // A button drawn over its parent's background cannot erase what it drew before (its focus mark
  // would stay when the focus leaves): the parent repaints the area under it, then the button.
  HWND parent = GetParent(hwnd);
  if (parent && g_buttons.Get(hwnd).seeThrough) {
    RECT r;
    GetWindowRect(hwnd, &r);
    // Converts the screen rectangle into the parent's client coordinates.
    MapWindowPoints(nullptr, parent, reinterpret_cast<LPPOINT>(&r), 2);
    InvalidateRect(parent, &r, TRUE);
    // `now` forces the paint to happen before returning instead of waiting for WM_PAINT.
    if (now) UpdateWindow(parent);
    return;
  }
  InvalidateRect(hwnd, nullptr, TRUE);
  if (now) UpdateWindow(hwnd);
}

// An auto radio button unchecks the other auto radio buttons of its group (from the nearest
// WS_GROUP control at or above it to the next one) when it is checked.
void UncheckGroup(HWND hwnd) {
  Window* p = Find(GetParent(hwnd));
  if (!p) return;
  // Iterates over a copy, so the messages sent below cannot disturb the loop even if the parent's
  // child list changes.
  std::vector<HWND> kids = p->children;
  auto it = std::find(kids.begin(), kids.end(), hwnd);
  if (it == kids.end()) return;
  size_t first = static_cast<size_t>(it - kids.begin());
  while (first > 0 && !(GetWindowLongPtr(kids[first], GWL_STYLE) & WS_GROUP)) --first;
  for (size_t i = first; i < kids.size(); ++i) {
    // The next WS_GROUP child after the start ends the group.
    if (i > first && (GetWindowLongPtr(kids[i], GWL_STYLE) & WS_GROUP)) break;
    // Only checked auto radio buttons of the BUTTON class are unchecked; other kinds in the group
    // keep their state.
    if (kids[i] != hwnd && Find(kids[i]) && Find(kids[i])->cls->name == WC_BUTTON &&
        Type(kids[i]) == BS_AUTORADIOBUTTON && SendMessage(kids[i], BM_GETCHECK, 0, 0))
      SendMessage(kids[i], BM_SETCHECK, BST_UNCHECKED, 0);
  }
}

void Click(HWND hwnd) {
  ButtonState& s = g_buttons.Get(hwnd);
  switch (Type(hwnd)) {
    case BS_AUTOCHECKBOX:
      // Any nonzero state, including indeterminate, goes to unchecked.
      SendMessage(hwnd, BM_SETCHECK, s.check ? BST_UNCHECKED : BST_CHECKED, 0);
      break;
    case BS_AUTO3STATE:
      // Cycles unchecked, checked, indeterminate, then back to unchecked.
      SendMessage(hwnd, BM_SETCHECK, (s.check + 1) % 3, 0);
      break;
    case BS_AUTORADIOBUTTON:
      SendMessage(hwnd, BM_SETCHECK, BST_CHECKED, 0);
      UncheckGroup(hwnd);
      break;
  }
  // Sent for every type, including plain push buttons.
  NotifyParent(hwnd, BN_CLICKED);
}

void PaintPush(HWND hwnd, HDC dc, const RECT& client, const ButtonState& s, bool isDefault) {
  RequestCtlColor(hwnd, dc, WM_CTLCOLORBTN);
  RECT r = client;
  // A default or focused button gets a one-pixel black frame, and the face shrinks inside it.
  if (isDefault || s.focus) {
    FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    InflateRect(&r, -1, -1);
  }
  FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
  if (s.pushed) {
    FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
  } else {
    RECT e = r;
    DrawEdge(dc, &e, EDGE_RAISED, BF_RECT);
  }
  std::string text = GetText(hwnd);
  RECT t = r;
  // Pressed text moves one pixel right and down.
  if (s.pushed) OffsetRect(&t, 1, 1);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(IsWindowEnabled(hwnd) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  HGDIOBJ old = SelectControlFont(dc, s.font);
  DrawText(dc, text.c_str(), -1, &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  SelectObject(dc, old);
  if (s.focus) {
    RECT f = r;
    InflateRect(&f, -3, -3);
    DrawFocusRect(dc, &f);
  }
}

void PaintCheckOrRadio(HWND hwnd, HDC dc, const RECT& client, ButtonState& s, bool radio) {
  HBRUSH brush = RequestCtlColor(hwnd, dc, WM_CTLCOLORSTATIC);
  // Remembered so that later repaints of this button go through the parent.
  s.seeThrough = IsHollow(brush);
  FillRect(dc, &client, brush);
  constexpr int box = 13;
  // Centers the 13-pixel box vertically: with client height 20, top = (20-13)/2 = 3, so the box
  // spans rows 3 to 16.
  int top = client.top + (client.bottom - client.top - box) / 2;
  RECT b{client.left, top, client.left + box, top + box};
  HBRUSH face = GetSysColorBrush(s.pushed || !IsWindowEnabled(hwnd) ? COLOR_BTNFACE : COLOR_WINDOW);
  if (radio) {
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, face);
    Ellipse(dc, b.left, b.top, b.right - 1, b.bottom - 1);
    if (s.check) {
      SelectObject(dc, GetStockObject(BLACK_BRUSH));
      // The dot is inset 4 pixels from the box on each side; a box at (0,3) gives the ring
      // (0,3)-(12,15) and the dot (4,7)-(8,11).
      Ellipse(dc, b.left + 4, b.top + 4, b.right - 5, b.bottom - 5);
    }
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
  } else {
    RECT e = b;
    DrawEdge(dc, &e, EDGE_SUNKEN, BF_RECT);
    // The 2-pixel sunken edge leaves a 9x9 square for the face and the mark.
    InflateRect(&b, -2, -2);
    FillRect(dc, &b, face);
    if (s.check) {
      HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
      // Three strokes one pixel apart make the tick three pixels thick.
      for (int i = 0; i < 3; ++i) {
        MoveToEx(dc, b.left + 1, b.top + 3 + i, nullptr);
        LineTo(dc, b.left + 3, b.top + 5 + i);
        LineTo(dc, b.left + 8, b.top + i);
      }
      SelectObject(dc, oldPen);
    }
  }
  RECT t{client.left + box + 4, client.top, client.right, client.bottom};
  if (!IsWindowEnabled(hwnd)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  HGDIOBJ old = SelectControlFont(dc, s.font);
  std::string text = GetText(hwnd);
  DrawText(dc, text.c_str(), -1, &t, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  if (s.focus) {
    RECT f = t;
    // DT_CALCRECT measures the text into f without drawing. With t 20 high and text 13 high, the
    // frame spans rows 2 to 17.
    DrawText(dc, text.c_str(), -1, &f, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_CALCRECT);
    int h = f.bottom - f.top;
    f.top = t.top + (t.bottom - t.top - h) / 2 - 1;
    f.bottom = f.top + h + 2;
    f.left -= 1;
    f.right += 1;
    DrawFocusRect(dc, &f);
  }
  SelectObject(dc, old);
}

void PaintGroupBox(HWND hwnd, HDC dc, const RECT& client, const ButtonState& s) {
  HBRUSH brush = RequestCtlColor(hwnd, dc, WM_CTLCOLORSTATIC);
  HGDIOBJ old = SelectControlFont(dc, s.font);
  TEXTMETRICA tm{};
  GetTextMetrics(dc, &tm);
  RECT frame = client;
  // The frame starts half a text line down so its top line runs through the caption: tmHeight 16
  // puts it at 8.
  frame.top += tm.tmHeight / 2;
  DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
  std::string text = GetText(hwnd);
  if (!text.empty()) {
    // The caption is measured 8 pixels in, widened by 2, and filled with the control brush so the
    // frame line behind it is hidden.
    RECT t{client.left + 8, client.top, client.right - 8, client.top + tm.tmHeight};
    DrawText(dc, text.c_str(), -1, &t, DT_LEFT | DT_SINGLELINE | DT_CALCRECT);
    t.right += 2;
    FillRect(dc, &t, brush);
    OffsetRect(&t, 1, 0);
    if (!IsWindowEnabled(hwnd)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    DrawText(dc, text.c_str(), -1, &t, DT_LEFT | DT_SINGLELINE);
  }
  SelectObject(dc, old);
}

void PaintOwnerDraw(HWND hwnd, HDC dc, const RECT& client, const ButtonState& s) {
  DRAWITEMSTRUCT dis{};
  dis.CtlType = ODT_BUTTON;
  dis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
  dis.itemAction = ODA_DRAWENTIRE;
  // Each paint asks for ODA_DRAWENTIRE; the state bits come from pushed, focus and enabled.
  dis.itemState =
      (s.pushed ? ODS_SELECTED : 0) | (s.focus ? ODS_FOCUS : 0) | (IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED);
  dis.hwndItem = hwnd;
  dis.hDC = dc;
  dis.rcItem = client;
  // The returned brush is not used; only the parent's colour setup on the DC is kept.
  RequestCtlColor(hwnd, dc, WM_CTLCOLORBTN);
  // The parent does all drawing; without a parent nothing is painted.
  if (HWND parent = GetParent(hwnd)) SendMessage(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
}

void Paint(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  // Without a DC nothing is drawn and EndPaint is not called.
  if (!dc) return;
  ButtonState& s = g_buttons.Get(hwnd);
  RECT client;
  GetClientRect(hwnd, &client);
  // The painters change colors, modes, fonts and objects; RestoreDC undoes everything they left
  // selected.
  int saved = SaveDC(dc);
  switch (DWORD t = Type(hwnd)) {
    case BS_OWNERDRAW:
      PaintOwnerDraw(hwnd, dc, client, s);
      break;
    case BS_GROUPBOX:
      PaintGroupBox(hwnd, dc, client, s);
      break;
    default:
      if (IsCheckKind(t) || IsRadioKind(t))
        PaintCheckOrRadio(hwnd, dc, client, s, IsRadioKind(t));
      else
        PaintPush(hwnd, dc, client, s, t == BS_DEFPUSHBUTTON);
  }
  RestoreDC(dc, saved);
  EndPaint(hwnd, &ps);
}

bool Inside(HWND hwnd, LPARAM lParam) {
  RECT r;
  GetClientRect(hwnd, &r);
  // lParam holds client coordinates; with capture held, points outside the client area, and its
  // right and bottom edges, count as outside.
  return PtInRect(&r, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
}

}  // namespace

LRESULT ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Read once per message; BM_SETSTYLE writes the style without using this value.
  DWORD type = Type(hwnd);
  switch (message) {
    case WM_NCDESTROY:
      // The state is freed before default processing, so no later message finds it.
      g_buttons.Free(hwnd);
      return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_GETDLGCODE:
      if (type == BS_GROUPBOX) return DLGC_STATIC;
      if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      // An owner-drawn button is no candidate for the default button: making it one would replace
      // its owner-draw type with BS_DEFPUSHBUTTON when it takes the focus.
      if (type == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      if (IsRadioKind(type)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      return DLGC_BUTTON;
    case WM_NCHITTEST:
      // Clicks on a group box go to the window beneath it.
      if (type == BS_GROUPBOX) return HTTRANSPARENT;
      return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_SETFONT:
      g_buttons.Get(hwnd).font = reinterpret_cast<HFONT>(wParam);
      // lParam is the redraw flag sent by CWnd::SetFont.
      if (lParam) Repaint(hwnd, false);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(g_buttons.Get(hwnd).font);
    case WM_SETTEXT: {
      // The default procedure stores the text; the repaint then shows it.
      LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
      Repaint(hwnd, false);
      return r;
    }
    case WM_ENABLE:
      Repaint(hwnd, false);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // painting covers the whole control
    case WM_PAINT:
      Paint(hwnd);
      return 0;
    case BM_GETCHECK:
      // Push buttons, group boxes and owner-drawn buttons always report unchecked.
      return (IsCheckKind(type) || IsRadioKind(type)) ? g_buttons.Get(hwnd).check : BST_UNCHECKED;
    case BM_SETCHECK: {
      if (!IsCheckKind(type) && !IsRadioKind(type)) return 0;
      // Keeps two bits. BST_INDETERMINATE sent to a plain check box, for example, becomes
      // BST_CHECKED on the next line.
      UINT v = static_cast<UINT>(wParam) & 3;
      if (v == BST_INDETERMINATE && type != BS_3STATE && type != BS_AUTO3STATE) v = BST_CHECKED;
      ButtonState& s = g_buttons.Get(hwnd);
      // Repaints only on change, but the tab-stop update below runs every time.
      if (s.check != v) {
        s.check = v;
        Repaint(hwnd, false);
      }
      // A checked radio button becomes the tab stop of its group.
      if (IsRadioKind(type)) {
        DWORD style = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
        SetWindowLongPtr(hwnd, GWL_STYLE, v ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP));
      }
      return 0;
    }
    case BM_GETSTATE: {
      ButtonState& s = g_buttons.Get(hwnd);
      return s.check | (s.pushed ? BST_PUSHED : 0) | (s.focus ? BST_FOCUS : 0);
    }
    case BM_SETSTATE: {
      ButtonState& s = g_buttons.Get(hwnd);
      // Only a real change repaints, so repeated presses from key repeat draw nothing.
      if (s.pushed != static_cast<bool>(wParam)) {
        s.pushed = wParam != 0;
        Repaint(hwnd, true);  // synchronously, as owner-drawn buttons expect
      }
      return 0;
    }
    case BM_SETSTYLE: {
      DWORD style = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
      // Replaces only the type bits; other style bits and the check state stay.
      SetWindowLongPtr(hwnd, GWL_STYLE, (style & ~BS_TYPEMASK) | (static_cast<DWORD>(wParam) & BS_TYPEMASK));
      if (lParam) Repaint(hwnd, false);
      return 0;
    }
    case BM_CLICK:
      // A disabled button ignores BM_CLICK. Otherwise it is pressed and released at once, then
      // clicked.
      if (!IsWindowEnabled(hwnd)) return 0;
      SendMessage(hwnd, BM_SETSTATE, TRUE, 0);
      SendMessage(hwnd, BM_SETSTATE, FALSE, 0);
      Click(hwnd);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (type == BS_GROUPBOX) return 0;
      // The focus change can run other code, possibly destroying this button, hence the IsWindow
      // check.
      if (GetFocus() != hwnd) SetFocus(hwnd);
      if (!IsWindow(hwnd)) return 0;
      ButtonState& s = g_buttons.Get(hwnd);
      s.tracking = true;
      // Capture brings later moves and the release here even when the pointer leaves the button.
      SetCapture(hwnd);
      SendMessage(hwnd, BM_SETSTATE, TRUE, 0);
      // The second click presses the button as the first did; BN_DOUBLECLICKED is sent only for
      // radio, owner-drawn or BS_NOTIFY buttons.
      if (message == WM_LBUTTONDBLCLK &&
          (IsRadioKind(type) || type == BS_OWNERDRAW || (GetWindowLongPtr(hwnd, GWL_STYLE) & BS_NOTIFY)))
        NotifyParent(hwnd, BN_DOUBLECLICKED);
      return 0;
    }
    case WM_MOUSEMOVE: {
      ButtonState& s = g_buttons.Get(hwnd);
      // While tracking, the pressed look follows whether the pointer is inside.
      if (s.tracking) SendMessage(hwnd, BM_SETSTATE, Inside(hwnd, lParam), 0);
      return 0;
    }
    case WM_LBUTTONUP: {
      ButtonState& s = g_buttons.Get(hwnd);
      if (!s.tracking) return 0;
      // Measured before ReleaseCapture, whose WM_CAPTURECHANGED clears tracking and pushed before
      // Click runs.
      bool inside = Inside(hwnd, lParam);
      ReleaseCapture();  // WM_CAPTURECHANGED ends the press
      if (inside && IsWindow(hwnd)) Click(hwnd);
      return 0;
    }
    case WM_CAPTURECHANGED: {
      ButtonState& s = g_buttons.Get(hwnd);
      if (s.tracking) {
        s.tracking = false;
        SendMessage(hwnd, BM_SETSTATE, FALSE, 0);
      }
      return 0;
    }
    case WM_KEYDOWN:
      // Ignored during a mouse press, so the two ways of pressing never mix.
      if (wParam == VK_SPACE && !g_buttons.Get(hwnd).tracking) SendMessage(hwnd, BM_SETSTATE, TRUE, 0);
      return 0;
    case WM_KEYUP:
      // Clicks only if the space press is still pending, so a press cancelled by losing the focus
      // does not click.
      if (wParam == VK_SPACE && g_buttons.Get(hwnd).pushed && !g_buttons.Get(hwnd).tracking) {
        SendMessage(hwnd, BM_SETSTATE, FALSE, 0);
        Click(hwnd);
      }
      return 0;
    case WM_CHAR:
      // Swallowed so the space character goes no further.
      return 0;
    case WM_SETFOCUS:
      g_buttons.Get(hwnd).focus = true;
      Repaint(hwnd, false);
      if (GetWindowLongPtr(hwnd, GWL_STYLE) & BS_NOTIFY) NotifyParent(hwnd, BN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS: {
      ButtonState& s = g_buttons.Get(hwnd);
      s.focus = false;
      // Losing the focus cancels a keyboard press without clicking; a mouse press is left for the
      // capture handling to end.
      if (s.pushed && !s.tracking) s.pushed = false;
      Repaint(hwnd, false);
      if (GetWindowLongPtr(hwnd, GWL_STYLE) & BS_NOTIFY) NotifyParent(hwnd, BN_KILLFOCUS);
      return 0;
    }
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace user
