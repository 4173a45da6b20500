// The COMBOBOX class as a drop-down list: items with item data, the selection field and a pop-up
// list window ("ComboLBox") shown below the control while it is dropped down.
#include <algorithm>
#include <cstring>

#include "platform/user/ctlcommon.h"
#include "platform/user/hooks.h"

namespace user {
namespace {

struct Item {
  std::string text;
  ULONG_PTR data = 0;
};

struct ComboState {
  std::vector<Item> items;
  // Index of the selected item, or -1 for none; insertions and deletions shift it so it keeps
  // naming the same item.
  int current = -1;
  int listHeight = 100;  // the template height below the field
  HWND list = nullptr;   // the pop-up while dropped down
  // Set to current on drop-down; keys and the mouse move it, and an accepting CloseUp makes it the
  // selection.
  int hot = -1;          // item under the mouse in the list
  bool focus = false;
  HFONT font = nullptr;
};
ControlStates<ComboState> g_combos;
// Lets the pop-up's procedure find its combo box; CloseUp and WM_NCDESTROY erase the entry before
// destroying the pop-up, so later messages to it see no owner.
std::map<HWND, HWND> g_listOwner;  // pop-up list -> combo box

// Row height for the font, measured on a memory DC: text height plus 2, never below 8, so a text
// height of 13 gives 15 and 4 gives 8.
int ItemHeight(HFONT font) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectControlFont(dc, font);
  TEXTMETRICA tm{};
  GetTextMetrics(dc, &tm);
  SelectObject(dc, old);
  DeleteDC(dc);
  return std::max<int>(8, tm.tmHeight + 2);
}

bool Sorted(HWND hwnd) { return GetWindowLongPtr(hwnd, GWL_STYLE) & CBS_SORT; }

// An index outside the items becomes -1, so with 3 items index 5 clears the selection. The field
// always repaints, but CBN_SELCHANGE goes out only when notify is set and the index really
// changed.
void SelectItem(HWND combo, int index, bool notify) {
  ComboState& s = g_combos.Get(combo);
  if (index < -1 || index >= static_cast<int>(s.items.size())) index = -1;
  bool changed = s.current != index;
  s.current = index;
  InvalidateRect(combo, nullptr, TRUE);
  if (notify && changed) NotifyParent(combo, CBN_SELCHANGE);
}

// Does nothing unless dropped down. The list handle and its map entry are cleared before capture
// is released and the pop-up destroyed, so a WM_CAPTURECHANGED the pop-up gets meanwhile finds no
// owner and cannot start a second close.
void CloseUp(HWND combo, bool accept) {
  ComboState& s = g_combos.Get(combo);
  if (!s.list) return;
  HWND list = s.list;
  s.list = nullptr;
  g_listOwner.erase(list);
  if (GetCapture() == list) ReleaseCapture();
  DestroyWindow(list);
  InvalidateRect(combo, nullptr, TRUE);
  // CBN_SELCHANGE, sent only when the highlight differs from the selection, comes before
  // CBN_SELENDOK; CBN_CLOSEUP always comes last.
  if (accept && s.hot >= 0 && s.hot != s.current) SelectItem(combo, s.hot, true);
  NotifyParent(combo, accept ? CBN_SELENDOK : CBN_SELENDCANCEL);
  NotifyParent(combo, CBN_CLOSEUP);
}

void DropDown(HWND combo) {
  ComboState& s = g_combos.Get(combo);
  if (s.list) return;
  // No-op when already open; CBN_DROPDOWN goes out before the size is computed, so items the
  // parent adds while handling it are counted.
  NotifyParent(combo, CBN_DROPDOWN);
  RECT wr;
  GetWindowRect(combo, &wr);
  int h = ItemHeight(s.font);
  // The item count is clamped between 1 and the rows listHeight fits (at least 1): rows of 15 and
  // listHeight 100 allow 6, so 10 items give a pop-up 92 high, 2 of it frame; no items still give
  // one row.
  int rows = std::clamp(static_cast<int>(s.items.size()), 1, std::max(1, s.listHeight / h));
  s.hot = s.current;
  HWND list = CreateWindowEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, "ComboLBox", "", WS_POPUP, wr.left, wr.bottom,
                             wr.right - wr.left, rows * h + 2, combo, nullptr, nullptr, nullptr);
  if (!list) return;
  s.list = list;
  g_listOwner[list] = combo;
  // Shown without activation and given the capture, so focus stays in the combo box while every
  // click, inside the pop-up or not, reaches ComboListProc.
  ShowWindow(list, SW_SHOWNA);
  SetCapture(list);
  InvalidateRect(combo, nullptr, TRUE);
}

void PaintField(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (!dc) return;
  int saved = SaveDC(dc);
  ComboState& s = g_combos.Get(hwnd);
  RECT rc;
  GetClientRect(hwnd, &rc);
  HBRUSH brush = RequestCtlColor(hwnd, dc, WM_CTLCOLORLISTBOX);
  RECT edge = rc;
  DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  FillRect(dc, &edge, brush);
  int arrowWidth = GetSystemMetrics(SM_CXVSCROLL);
  RECT button{edge.right - arrowWidth, edge.top, edge.right, edge.bottom};
  FillRect(dc, &button, GetSysColorBrush(COLOR_BTNFACE));
  RECT be = button;
  DrawEdge(dc, &be, s.list ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  // The arrow: a small filled triangle.
  int cx = (button.left + button.right) / 2, cy = (button.top + button.bottom) / 2 - 1;
  // For a button centred at x 8 the top edge runs from x 5 to 12 and the point sits 4 pixels lower
  // at x 8.
  POINT tri[3] = {{cx - 3, cy - 1}, {cx + 4, cy - 1}, {cx, cy + 3}};
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
  if (!IsWindowEnabled(hwnd)) {
    SelectObject(dc, GetSysColorBrush(COLOR_GRAYTEXT));
    SelectObject(dc, GetStockObject(NULL_PEN));
  }
  Polygon(dc, tri, 3);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  RECT text{edge.left + 1, edge.top + 1, button.left - 1, edge.bottom - 1};
  if (s.current >= 0) {
    HGDIOBJ oldFont = SelectControlFont(dc, s.font);
    // Highlighted only while focused and closed; while dropped down the pop-up carries the
    // highlight instead.
    if (s.focus && !s.list) {
      FillRect(dc, &text, GetSysColorBrush(COLOR_HIGHLIGHT));
      SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else if (!IsWindowEnabled(hwnd)) {
      SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    }
    SetBkMode(dc, TRANSPARENT);
    RECT t = text;
    t.left += 2;
    DrawText(dc, s.items[static_cast<size_t>(s.current)].text.c_str(), -1, &t,
             DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, oldFont);
  }
  if (s.focus && !s.list) DrawFocusRect(dc, &text);
  RestoreDC(dc, saved);
  EndPaint(hwnd, &ps);
}

// Draws a 1-pixel black frame, a window-coloured inside and one row per item from the top, with
// the hot row highlighted; rows starting below the inside are skipped, and a pop-up with no owner
// entry gets only the frame.
void PaintList(HWND list) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(list, &ps);
  if (!dc) return;
  // count is checked before operator[] so an unknown pop-up does not add a null entry to the map.
  HWND combo = g_listOwner.count(list) ? g_listOwner[list] : nullptr;
  RECT rc;
  GetClientRect(list, &rc);
  FrameRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  InflateRect(&rc, -1, -1);
  FillRect(dc, &rc, GetSysColorBrush(COLOR_WINDOW));
  if (combo) {
    ComboState& s = g_combos.Get(combo);
    int h = ItemHeight(s.font);
    HGDIOBJ oldFont = SelectControlFont(dc, s.font);
    SetBkMode(dc, TRANSPARENT);
    for (size_t i = 0; i < s.items.size(); ++i) {
      RECT r{rc.left, rc.top + static_cast<LONG>(i) * h, rc.right, rc.top + static_cast<LONG>(i + 1) * h};
      if (r.top >= rc.bottom) break;
      bool hot = static_cast<int>(i) == s.hot;
      if (hot) FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
      SetTextColor(dc, GetSysColor(hot ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
      r.left += 2;
      DrawText(dc, s.items[i].text.c_str(), -1, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    SelectObject(dc, oldFont);
  }
  EndPaint(list, &ps);
}

// Returns -2 for a point outside the pop-up, -1 inside but past the last item or with no owner,
// else the row. The 1-pixel frame comes off first: rows of 15 and y 20 give (20 - 1) / 15 = item
// 1.
int ListItemAt(HWND list, LPARAM lParam) {
  HWND combo = g_listOwner.count(list) ? g_listOwner[list] : nullptr;
  if (!combo) return -1;
  RECT rc;
  GetClientRect(list, &rc);
  POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  if (!PtInRect(&rc, p)) return -2;  // outside the list
  ComboState& s = g_combos.Get(combo);
  int i = (p.y - 1) / ItemHeight(s.font);
  return i >= 0 && i < static_cast<int>(s.items.size()) ? i : -1;
}

// Null text becomes empty and data starts at zero. A negative or too large index appends. A
// selection at or after the insertion point moves down one: current 2 and insertion at 1 give 3.
// Returns the index used.
int InsertAt(HWND hwnd, int index, const char* text) {
  ComboState& s = g_combos.Get(hwnd);
  Item item{text ? text : "", 0};
  if (index < 0 || index > static_cast<int>(s.items.size())) index = static_cast<int>(s.items.size());
  s.items.insert(s.items.begin() + index, item);
  if (s.current >= index) ++s.current;
  InvalidateRect(hwnd, nullptr, TRUE);
  return index;
}

// Case-insensitive, both sides lowercased through QString; prefix or exact match. The search
// starts just after `after` and wraps: with 5 items and after 3 it tries 4, 0, 1, 2, 3; a negative
// after tries 0 to n - 1. Null text or no items give CB_ERR.
int FindString(HWND hwnd, int after, const char* text, bool exact) {
  ComboState& s = g_combos.Get(hwnd);
  if (!text) return static_cast<int>(CB_ERR);
  int n = static_cast<int>(s.items.size());
  std::string needle = QString::fromUtf8(text).toLower().toUtf8().toStdString();
  for (int k = 1; k <= n; ++k) {
    int i = (after + k + n) % n;
    if (after < 0) i = k - 1;
    std::string hay = QString::fromUtf8(s.items[static_cast<size_t>(i)].text.c_str()).toLower().toUtf8().toStdString();
    if (exact ? hay == needle : hay.compare(0, needle.size(), needle) == 0) return i;
  }
  return static_cast<int>(CB_ERR);
}

}  // namespace

LRESULT ComboProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      // The template height includes the drop-down list; the control keeps the field height.
      ComboState& s = g_combos.Get(hwnd);
      RECT wr;
      GetWindowRect(hwnd, &wr);
      // The field is one row plus 6 high; the rest of the template goes to the list, at least one
      // row. A 120-high template with rows of 15 keeps a 21-high field and a listHeight of 99.
      int field = ItemHeight(s.font) + 6;
      s.listHeight = std::max(ItemHeight(s.font), static_cast<int>(wr.bottom - wr.top) - field);
      SetWindowPos(hwnd, nullptr, 0, 0, wr.right - wr.left, field, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    // An open pop-up is destroyed without notifications; the break passes the message on to
    // DefWindowProc.
    case WM_NCDESTROY: {
      ComboState& s = g_combos.Get(hwnd);
      if (s.list) {
        g_listOwner.erase(s.list);
        DestroyWindow(s.list);
      }
      g_combos.Free(hwnd);
      break;
    }
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    // The field resizes to the new row height while listHeight keeps its creation value; a nonzero
    // lParam asks for a repaint.
    case WM_SETFONT: {
      ComboState& s = g_combos.Get(hwnd);
      s.font = reinterpret_cast<HFONT>(wParam);
      RECT wr;
      GetWindowRect(hwnd, &wr);
      SetWindowPos(hwnd, nullptr, 0, 0, wr.right - wr.left, ItemHeight(s.font) + 6,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(g_combos.Get(hwnd).font);
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      PaintField(hwnd);
      return 0;
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_SETFOCUS:
      g_combos.Get(hwnd).focus = true;
      InvalidateRect(hwnd, nullptr, TRUE);
      NotifyParent(hwnd, CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      g_combos.Get(hwnd).focus = false;
      CloseUp(hwnd, false);
      InvalidateRect(hwnd, nullptr, TRUE);
      NotifyParent(hwnd, CBN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // SetFocus runs focus notifications that may destroy this window, so it is checked again
      // before its state is used.
      SetFocus(hwnd);
      if (IsWindow(hwnd)) g_combos.Get(hwnd).list ? CloseUp(hwnd, false) : DropDown(hwnd);
      return 0;
    case WM_KEYDOWN: {
      ComboState& s = g_combos.Get(hwnd);
      int n = static_cast<int>(s.items.size());
      // F4 or Alt with Up or Down toggles the pop-up; closing it this way accepts the highlighted
      // item, like Enter.
      if (wParam == VK_F4 || ((wParam == VK_DOWN || wParam == VK_UP) && (GetKeyState(VK_MENU) & 0x8000))) {
        s.list ? CloseUp(hwnd, true) : DropDown(hwnd);
        return 0;
      }
      if (s.list && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
        CloseUp(hwnd, wParam == VK_RETURN);
        return 0;
      }
      if (n == 0) return 0;
      // While open the keys move only the highlight, with no notification; while closed they
      // change the selection with CBN_SELCHANGE. From -1, Up and Down both land on item 0. Other
      // keys are swallowed before DefWindowProc.
      int to = s.list ? s.hot : s.current;
      switch (wParam) {
        case VK_UP:
        case VK_LEFT:
          to = std::max(0, to - 1);
          break;
        case VK_DOWN:
        case VK_RIGHT:
          to = std::min(n - 1, to + 1);
          break;
        case VK_HOME:
          to = 0;
          break;
        case VK_END:
          to = n - 1;
          break;
        default:
          return 0;
      }
      if (s.list) {
        s.hot = to;
        InvalidateRect(s.list, nullptr, TRUE);
      } else {
        SelectItem(hwnd, to, true);
      }
      return 0;
    }
    case CB_ADDSTRING: {
      ComboState& s = g_combos.Get(hwnd);
      const char* text = reinterpret_cast<const char*>(lParam);
      int index = static_cast<int>(s.items.size());
      // Sorted position: before the first item not less than the new text, compared byte by byte,
      // so "b" between "a" and "c" gets index 1 and a duplicate goes before its equal.
      if (Sorted(hwnd)) {
        index = 0;
        while (index < static_cast<int>(s.items.size()) &&
               s.items[static_cast<size_t>(index)].text < (text ? text : ""))
          ++index;
      }
      return InsertAt(hwnd, index, text);
    }
    case CB_INSERTSTRING:
      return InsertAt(hwnd, static_cast<int>(static_cast<LONG>(wParam)), reinterpret_cast<const char*>(lParam));
    case CB_DELETESTRING: {
      ComboState& s = g_combos.Get(hwnd);
      int i = static_cast<int>(wParam);
      if (i < 0 || i >= static_cast<int>(s.items.size())) return CB_ERR;
      s.items.erase(s.items.begin() + i);
      // Deleting the selected item clears the selection without CBN_SELCHANGE; a selection after
      // it shifts up one. Returns the count left.
      if (s.current == i)
        s.current = -1;
      else if (s.current > i)
        --s.current;
      InvalidateRect(hwnd, nullptr, TRUE);
      return static_cast<LRESULT>(s.items.size());
    }
    case CB_RESETCONTENT:
      g_combos.Get(hwnd).items.clear();
      g_combos.Get(hwnd).current = -1;
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case CB_GETCOUNT:
      return static_cast<LRESULT>(g_combos.Get(hwnd).items.size());
    case CB_GETCURSEL:
      return g_combos.Get(hwnd).current;
    case CB_SETCURSEL: {
      // Returns the index only if it was stored: -1 or an out-of-range index clears the selection
      // and returns CB_ERR. No notification is sent.
      int i = static_cast<int>(static_cast<LONG>(wParam));
      SelectItem(hwnd, i, false);
      return g_combos.Get(hwnd).current == i ? i : CB_ERR;
    }
    case CB_GETLBTEXTLEN: {
      ComboState& s = g_combos.Get(hwnd);
      int i = static_cast<int>(wParam);
      return i >= 0 && i < static_cast<int>(s.items.size())
                 ? static_cast<LRESULT>(s.items[static_cast<size_t>(i)].text.size())
                 : CB_ERR;
    }
    case CB_GETLBTEXT: {
      ComboState& s = g_combos.Get(hwnd);
      int i = static_cast<int>(wParam);
      if (i < 0 || i >= static_cast<int>(s.items.size()) || !lParam) return CB_ERR;
      const std::string& t = s.items[static_cast<size_t>(i)].text;
      std::memcpy(reinterpret_cast<char*>(lParam), t.c_str(), t.size() + 1);
      return static_cast<LRESULT>(t.size());
    }
    case CB_GETITEMDATA: {
      ComboState& s = g_combos.Get(hwnd);
      int i = static_cast<int>(wParam);
      return i >= 0 && i < static_cast<int>(s.items.size()) ? static_cast<LRESULT>(s.items[static_cast<size_t>(i)].data)
                                                            : CB_ERR;
    }
    case CB_SETITEMDATA: {
      ComboState& s = g_combos.Get(hwnd);
      int i = static_cast<int>(wParam);
      if (i < 0 || i >= static_cast<int>(s.items.size())) return CB_ERR;
      s.items[static_cast<size_t>(i)].data = static_cast<ULONG_PTR>(lParam);
      return TRUE;
    }
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
      return FindString(hwnd, static_cast<int>(static_cast<LONG>(wParam)), reinterpret_cast<const char*>(lParam),
                        message == CB_FINDSTRINGEXACT);
    case CB_SELECTSTRING: {
      int i =
          FindString(hwnd, static_cast<int>(static_cast<LONG>(wParam)), reinterpret_cast<const char*>(lParam), false);
      if (i >= 0) SelectItem(hwnd, i, false);
      return i;
    }
    case CB_SHOWDROPDOWN:
      wParam ? DropDown(hwnd) : CloseUp(hwnd, false);
      return TRUE;
    case CB_GETDROPPEDSTATE:
      return g_combos.Get(hwnd).list != nullptr;
    case WM_GETTEXTLENGTH:
    case WM_GETTEXT: {
      ComboState& s = g_combos.Get(hwnd);
      // Copies the selection's text up to wParam - 1 bytes plus a terminator: "Medium" with wParam
      // 4 yields "Med" and returns 3. No selection gives an empty string.
      std::string t = s.current >= 0 ? s.items[static_cast<size_t>(s.current)].text : std::string();
      if (message == WM_GETTEXTLENGTH) return static_cast<LRESULT>(t.size());
      int max = static_cast<int>(wParam);
      if (!lParam || max <= 0) return 0;
      int n = std::min<int>(static_cast<int>(t.size()), max - 1);
      std::memcpy(reinterpret_cast<char*>(lParam), t.data(), static_cast<size_t>(n));
      reinterpret_cast<char*>(lParam)[n] = 0;
      return n;
    }
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

LRESULT ComboListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND combo = g_listOwner.count(list) ? g_listOwner[list] : nullptr;
  switch (message) {
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      PaintList(list);
      return 0;
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_MOUSEMOVE:
      if (combo) {
        int i = ListItemAt(list, lParam);
        if (i >= 0 && i != g_combos.Get(combo).hot) {
          g_combos.Get(combo).hot = i;
          InvalidateRect(list, nullptr, TRUE);
        }
      }
      return 0;
    case WM_LBUTTONDOWN:
      // With the pop-up holding the capture, a press anywhere outside it, the field included,
      // arrives here as -2 and cancels; presses inside wait for the release.
      if (combo && ListItemAt(list, lParam) == -2) CloseUp(combo, false);
      return 0;
    case WM_LBUTTONUP:
      if (combo) {
        int i = ListItemAt(list, lParam);
        // A release over an item accepts it; a release elsewhere leaves the pop-up open.
        if (i >= 0) {
          g_combos.Get(combo).hot = i;
          CloseUp(combo, true);
        }
      }
      return 0;
    case WM_CAPTURECHANGED:
      // Capture taken by another window cancels; the s.list check ignores a pop-up that is no
      // longer the open one.
      if (combo && reinterpret_cast<HWND>(lParam) != list && g_combos.Get(combo).list == list) CloseUp(combo, false);
      return 0;
  }
  return DefWindowProc(list, message, wParam, lParam);
}

}  // namespace user
