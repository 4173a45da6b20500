// Menus and the modal pop-up menu loop.
#include <QString>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/user/ctlcommon.h"
#include "platform/user/hooks.h"
#include "platform/user/menu.h"
#include "platform/user/dialog.h"

namespace user {
namespace {

// One entry of a menu. type holds MFT_ bits, state holds only the MF_ state bits that FromFlags
// keeps, and a non-null submenu makes the entry a pop-up, whose id stays 0 when it is built from
// flags.
struct MenuItem {
  UINT type = MFT_STRING;
  UINT state = 0;
  UINT id = 0;
  HMENU submenu = nullptr;
  std::string text;
  ULONG_PTR data = 0;
  HBITMAP checked = nullptr, unchecked = nullptr, bitmap = nullptr;
};

struct Menu {
  std::vector<MenuItem> items;
  bool popup = true;
};

// Process-wide registry behind every handle. An HMENU is only a key into menus, not a pointer.
// next starts at 0x10 and grows by 0x10, so handles run 0x10, 0x20, 0x30 and so on. They are never
// zero and never reused.
struct MenuTable {
  std::mutex mutex;
  std::map<UINT_PTR, std::unique_ptr<Menu>> menus;
  UINT_PTR next = 0x10;
  std::map<std::pair<HINSTANCE, UINT>, std::vector<MenuTemplateItem>> resources;
  std::map<HWND, HMENU> systemMenus;
};
// Built on first use; C++ makes the initialisation of a function-local static happen once, even
// across threads.
MenuTable& M() {
  static MenuTable table;
  return table;
}

// The lock covers only the lookup. The returned Menu lives only while its entry stays in the map,
// because DestroyMenu erasing it frees the object.
Menu* FindMenu(HMENU h) {
  std::lock_guard lock(M().mutex);
  auto it = M().menus.find(reinterpret_cast<UINT_PTR>(h));
  return it == M().menus.end() ? nullptr : it->second.get();
}

// The first call returns handle 0x10 and the next returns 0x20. The counter is read and advanced
// under the same lock, so two callers never get one handle.
HMENU NewMenu(bool popup) {
  std::lock_guard lock(M().mutex);
  auto menu = std::make_unique<Menu>();
  menu->popup = popup;
  UINT_PTR id = M().next;
  M().next += 0x10;
  M().menus[id] = std::move(menu);
  return reinterpret_cast<HMENU>(id);
}

// Finds an item by command (searching pop-ups too) or by position.
MenuItem* Locate(HMENU h, UINT item, bool byPosition, Menu** owner = nullptr) {
  // By position counts only the items of h itself. By command, the search goes depth-first in item
  // order and stops at the first match. owner receives the menu that directly holds the item, so
  // callers can insert or erase in that vector.
  Menu* m = FindMenu(h);
  if (!m) return nullptr;
  if (byPosition) {
    if (item >= m->items.size()) return nullptr;
    if (owner) *owner = m;
    return &m->items[item];
  }
  for (auto& it : m->items) {
    if (!it.submenu && it.id == item) {
      if (owner) *owner = m;
      return &it;
    }
    if (it.submenu)
      if (MenuItem* found = Locate(it.submenu, item, false, owner)) return found;
  }
  // A pop-up item is also found by its menu handle used as the id.
  for (auto& it : m->items)
    if (it.submenu && reinterpret_cast<UINT_PTR>(it.submenu) == item) {
      // This match is tried only after the whole command search fails, so a command id equal to a
      // handle value wins over it.
      if (owner) *owner = m;
      return &it;
    }
  return nullptr;
}

// The first flag found decides the type: separator, then owner-draw, then bitmap, then string. For
// owner-draw the text pointer becomes item data, and for bitmap it becomes the handle. For
// example, MF_POPUP | MF_GRAYED gives submenu = idOrPopup, state = MF_GRAYED and id 0.
MenuItem FromFlags(UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
  MenuItem item;
  if (flags & MF_SEPARATOR)
    item.type = MFT_SEPARATOR;
  else if (flags & MF_OWNERDRAW) {
    item.type = MFT_OWNERDRAW;
    item.data = reinterpret_cast<ULONG_PTR>(text);
  } else if (flags & MF_BITMAP) {
    item.type = MFT_BITMAP;
    item.bitmap = reinterpret_cast<HBITMAP>(const_cast<char*>(text));
  } else if (text) {
    item.text = text;
  }
  item.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_DEFAULT);
  if (flags & MF_POPUP)
    item.submenu = reinterpret_cast<HMENU>(idOrPopup);
  else
    item.id = static_cast<UINT>(idOrPopup);
  return item;
}

// Builds depth-first: each child pop-up is built fully before it is appended to its parent.
// MF_SEPARATOR is stripped from pop-up entries so FromFlags does not turn them into separators.
// DestroyMenu on the result frees the whole tree.
HMENU Build(const std::vector<MenuTemplateItem>& items, bool popup) {
  HMENU h = popup ? CreatePopupMenu() : CreateMenu();
  for (const auto& t : items) {
    if (!t.popup.empty() || (t.flags & MF_POPUP))
      AppendMenu(h, (t.flags | MF_POPUP) & ~MF_SEPARATOR, reinterpret_cast<UINT_PTR>(Build(t.popup, true)),
                 t.text.c_str());
    else
      AppendMenu(h, t.flags, t.id, t.text.c_str());
  }
  return h;
}

// ---- the pop-up menu loop ----

struct Loop {
  // State of the single modal menu session. hot is an item index, or -1 for none. rects parallel
  // the items in popup client coordinates and are filled by Layout. chosen is a command id, where
  // 0 means nothing chosen, and done ends the loop.
  HMENU menu;
  HWND owner;
  UINT flags;
  bool system = false;  // the window's system menu: commands go out as WM_SYSCOMMAND
  HWND popup = nullptr;
  int hot = -1;
  std::vector<RECT> rects;
  std::vector<int> textWidths;
  bool done = false;
  UINT chosen = 0;
  HFONT font = nullptr;
};
// Points at the Loop on TrackMenu's stack while a session runs, and is null otherwise. The helpers
// below that read it rely on a session being active.
Loop* g_loop = nullptr;

// Only separators are skipped by keyboard movement; disabled items can still be highlighted.
bool Selectable(const MenuItem& it) { return !(it.type & MFT_SEPARATOR); }
bool Enabled(const MenuItem& it) { return !(it.state & (MF_GRAYED | MF_DISABLED)); }

// Out-of-range, separator, disabled and pop-up items are refused and leave done false. The Enter
// handling relies on this to beep.
void Choose(int index) {
  Menu* m = FindMenu(g_loop->menu);
  if (!m || index < 0 || index >= static_cast<int>(m->items.size())) return;
  const MenuItem& it = m->items[static_cast<size_t>(index)];
  if (!Selectable(it) || !Enabled(it) || it.submenu) return;
  g_loop->chosen = it.id;
  g_loop->done = true;
}

// An index of -1 clears the highlight but sends no WM_MENUSELECT. When it is sent, the low word
// carries the id, the high word carries the state with MF_HILITE, and lParam carries the menu
// handle.
void SetHot(int index) {
  if (g_loop->hot == index) return;
  g_loop->hot = index;
  if (g_loop->popup) {
    InvalidateRect(g_loop->popup, nullptr, TRUE);
    UpdateWindow(g_loop->popup);  // the highlight follows at once, as on the original system
  }
  Menu* m = FindMenu(g_loop->menu);
  if (m && index >= 0 && !(g_loop->flags & TPM_NONOTIFY))
    SendMessage(
        g_loop->owner, WM_MENUSELECT,
        MAKEWPARAM(m->items[static_cast<size_t>(index)].id, m->items[static_cast<size_t>(index)].state | MF_HILITE),
        reinterpret_cast<LPARAM>(g_loop->menu));
}

// Wraps around and tries at most n items, so a menu made only of separators leaves hot unchanged.
// From -1, going down reaches (−1+1+n)%n = 0 and going up starts at n−1. With n = 4 and hot = 3, a
// step down gives 0.
void MoveHot(int direction) {
  Menu* m = FindMenu(g_loop->menu);
  if (!m || m->items.empty()) return;
  int n = static_cast<int>(m->items.size());
  int i = g_loop->hot;
  for (int k = 0; k < n; ++k) {
    i = (i < 0 && direction < 0) ? n - 1 : (i + direction + n) % n;
    if (Selectable(m->items[static_cast<size_t>(i)])) {
      SetHot(i);
      return;
    }
  }
}

// Returns the uppercased character after the first single '&', where "&&" stands for a literal
// ampersand. "Mi&nimize" gives 'N' and "A&&B &Save" gives 'S'. A trailing '&' or no '&' at all
// gives a null QChar.
QChar Mnemonic(const std::string& text) {
  QString s = QString::fromUtf8(text.c_str());
  for (int i = 0; i + 1 < s.size(); ++i) {
    if (s[i] != '&') continue;
    if (s[i + 1] == '&') {
      ++i;
      continue;
    }
    return s[i + 1].toUpper();
  }
  return QChar();
}

// Only items whose type is exactly MFT_STRING take part. A single match is highlighted and chosen,
// and Choose may still refuse it. Several matches cycle to the first one after hot, wrapping to
// the first overall; upper_bound works because matches are ascending, and hot = -1 picks the
// first. With no match the owner is asked through WM_MENUCHAR.
void OnChar(unsigned c) {
  Menu* m = FindMenu(g_loop->menu);
  if (!m) return;
  QChar key = QChar(static_cast<char16_t>(c)).toUpper();
  std::vector<int> matches;
  for (size_t i = 0; i < m->items.size(); ++i)
    if (m->items[i].type == MFT_STRING && Mnemonic(m->items[i].text) == key) matches.push_back(static_cast<int>(i));
  if (matches.size() == 1) {
    SetHot(matches[0]);
    Choose(matches[0]);
    return;
  }
  if (matches.size() > 1) {
    auto next = std::upper_bound(matches.begin(), matches.end(), g_loop->hot);
    SetHot(next == matches.end() ? matches.front() : *next);
    return;
  }
  LRESULT r = SendMessage(g_loop->owner, WM_MENUCHAR, MAKEWPARAM(c, MF_POPUP), reinterpret_cast<LPARAM>(g_loop->menu));
  // The high word of the owner's reply selects the action, and the low word is taken as an item
  // index.
  switch (HIWORD(r)) {
    case MNC_EXECUTE:
      SetHot(LOWORD(r));
      Choose(LOWORD(r));
      break;
    case MNC_SELECT:
      SetHot(LOWORD(r));
      break;
    case MNC_CLOSE:
      g_loop->done = true;
      break;
    default:
      MessageBeep(0);
  }
}

// Returns the first row whose rect contains the point, in popup client coordinates. The border
// returns -1.
int ItemAt(POINT client) {
  for (size_t i = 0; i < g_loop->rects.size(); ++i)
    if (PtInRect(&g_loop->rects[i], client)) return static_cast<int>(i);
  return -1;
}

// Pixel sizes: the frame around the item column, the check column (reserved on both sides of text
// items) and the gap beside text.
constexpr int kBorder = 3, kCheckWidth = 16, kTextMargin = 8;

// Sizes every item: owner-drawn ones by WM_MEASUREITEM, the others from their text.
SIZE Layout(Loop& loop) {
  // The menu is not checked for null here; TrackMenu verified the handle before calling.
  Menu* m = FindMenu(loop.menu);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectControlFont(dc, loop.font);
  TEXTMETRICA tm{};
  GetTextMetrics(dc, &tm);
  // Row height is the font height plus 6, with a floor of 17. A tmHeight of 13 gives 19, and 8
  // gives 17.
  int textHeight = std::max<int>(tm.tmHeight + 6, 17);
  std::vector<SIZE> sizes;
  int width = 0;
  for (auto& it : m->items) {
    SIZE s{0, 0};
    // Owner-drawn separators are measured and drawn by the owner like any owner-drawn item.
    if (it.type & MFT_OWNERDRAW) {
      // Fields in order: CtlType, CtlID, itemID, itemWidth, itemHeight, itemData. The owner fills
      // in the width and height, and a check column is added to the width.
      MEASUREITEMSTRUCT mis{ODT_MENU, 0, it.id, 0, 0, it.data};
      SendMessage(loop.owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
      s = SIZE{static_cast<LONG>(mis.itemWidth) + kCheckWidth, static_cast<LONG>(mis.itemHeight)};
    } else if (it.type & MFT_SEPARATOR) {
      // Separators are 8 pixels tall and width 0, so they never widen the menu.
      s = SIZE{0, 8};
    } else {
      RECT r{0, 0, 0, 0};
      std::string label = it.text, shortcut;
      // Text after the first tab becomes a separate shortcut column.
      size_t tab = label.find('\t');
      if (tab != std::string::npos) {
        shortcut = label.substr(tab + 1);
        label.resize(tab);
      }
      DrawText(dc, label.c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE);
      int w = r.right;
      if (!shortcut.empty()) {
        RECT sr{0, 0, 0, 0};
        DrawText(dc, shortcut.c_str(), -1, &sr, DT_CALCRECT | DT_SINGLELINE);
        w += 2 * kTextMargin + sr.right;
      }
      // For example, a label 60 wide with a shortcut 40 wide gives w = 60+16+40 = 116, and the row
      // is 116+16+32 = 164.
      s = SIZE{w + 2 * kTextMargin + 2 * kCheckWidth, textHeight};
    }
    // Every row takes the widest item's width.
    width = std::max<int>(width, s.cx);
    sizes.push_back(s);
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  loop.rects.clear();
  // Rows stack from the top border. Rows of 19, 8 and 19 give rects at y 3–22, 22–30 and 30–49 and
  // a total height of 52. A width of 164 gives 170.
  int y = kBorder;
  for (auto& s : sizes) {
    loop.rects.push_back(RECT{kBorder, y, kBorder + width, y + s.cy});
    y += s.cy;
  }
  return SIZE{width + 2 * kBorder, y + kBorder};
}

void PaintItem(HDC dc, const MenuItem& it, const RECT& r, bool hot) {
  // A plain separator gets an etched line through the middle of its row and no fill of its own;
  // PaintPopup already filled the background.
  if (it.type == MFT_SEPARATOR) {
    RECT line{r.left + 1, (r.top + r.bottom) / 2 - 1, r.right - 1, (r.top + r.bottom) / 2 + 1};
    DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
    return;
  }
  FillRect(dc, &r, GetSysColorBrush(hot ? COLOR_HIGHLIGHT : COLOR_MENU));
  bool enabled = Enabled(it);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(!enabled ? COLOR_GRAYTEXT : hot ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
  // The check mark is a small 7×3 filled bar near the left edge, drawn in the text colour.
  if (it.state & MF_CHECKED) {
    RECT c{r.left + 4, r.top + (r.bottom - r.top) / 2 - 1, r.left + 4 + 7, r.top + (r.bottom - r.top) / 2 + 2};
    FillRect(dc, &c, GetSysColorBrush(hot ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
  }
  std::string label = it.text, shortcut;
  size_t tab = label.find('\t');
  if (tab != std::string::npos) {
    shortcut = label.substr(tab + 1);
    label.resize(tab);
  }
  // The label starts after the check column and margin. The shortcut is drawn right-aligned in the
  // same rect, so it ends one margin short of the right edge.
  RECT t{r.left + kCheckWidth + kTextMargin, r.top, r.right - kTextMargin, r.bottom};
  DrawText(dc, label.c_str(), -1, &t, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  if (!shortcut.empty()) DrawText(dc, shortcut.c_str(), -1, &t, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
}

void PaintPopup(HWND popup) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(popup, &ps);
  // BeginPaint validates the window even when no items are drawn, so WM_PAINT does not repeat.
  if (!dc) return;
  RECT rc;
  GetClientRect(popup, &rc);
  FillRect(dc, &rc, GetSysColorBrush(COLOR_MENU));
  RECT edge = rc;
  DrawEdge(dc, &edge, EDGE_RAISED, BF_RECT);
  // Items are drawn only for the current session's popup; any other window of this class gets just
  // the background and frame.
  if (g_loop && g_loop->popup == popup) {
    Menu* m = FindMenu(g_loop->menu);
    HGDIOBJ oldFont = SelectControlFont(dc, g_loop->font);
    // Both counts bound the loop, since items may change after Layout measured them.
    for (size_t i = 0; m && i < m->items.size() && i < g_loop->rects.size(); ++i) {
      const MenuItem& it = m->items[i];
      bool hot = static_cast<int>(i) == g_loop->hot;
      if (it.type & MFT_OWNERDRAW) {
        // For ODT_MENU, hwndItem carries the menu handle, and each MF_ state bit is mapped to its
        // ODS_ counterpart.
        DRAWITEMSTRUCT dis{ODT_MENU,
                           0,
                           it.id,
                           ODA_DRAWENTIRE,
                           (hot ? ODS_SELECTED : 0u) | ((it.state & MF_GRAYED) ? ODS_GRAYED : 0u) |
                               ((it.state & MF_DISABLED) ? ODS_DISABLED : 0u) |
                               ((it.state & MF_CHECKED) ? ODS_CHECKED : 0u) |
                               ((it.state & MF_DEFAULT) ? ODS_DEFAULT : 0u),
                           reinterpret_cast<HWND>(g_loop->menu),
                           dc,
                           g_loop->rects[i],
                           it.data};
        // Saving and restoring the DC keeps fonts or colours the owner selects from leaking into
        // later items.
        int saved = SaveDC(dc);
        SendMessage(g_loop->owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
        RestoreDC(dc, saved);
      } else {
        PaintItem(dc, it, g_loop->rects[i], hot);
      }
    }
    SelectObject(dc, oldFont);
  }
  EndPaint(popup, &ps);
}

// Keyboard messages return true and are never dispatched, so unhandled keys are swallowed as well.
// All other messages go through normal dispatch.
bool HandleLoopMessage(const MSG& msg) {
  switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      switch (msg.wParam) {
        case VK_DOWN:
          MoveHot(1);
          break;
        case VK_UP:
          MoveHot(-1);
          break;
        case VK_HOME:
          // Clearing hot first makes MoveHot start from the first or the last selectable item.
          g_loop->hot = -1;
          MoveHot(1);
          break;
        case VK_END:
          g_loop->hot = -1;
          MoveHot(-1);
          break;
        case VK_RETURN:
          Choose(g_loop->hot);
          if (!g_loop->done) MessageBeep(0);
          break;
        case VK_ESCAPE:
        // Escape, Alt and Left each end the session without a choice.
        case VK_MENU:
        case VK_LEFT:
          g_loop->done = true;
          break;
      }
      return true;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      return true;
    case WM_CHAR:
    case WM_SYSCHAR:
      OnChar(static_cast<unsigned>(msg.wParam));
      return true;
  }
  return false;
}

}  // namespace

// Replaces any earlier template registered for the same module and id; LoadMenu reads from here.
void RegisterMenuResource(HINSTANCE module, UINT id, std::vector<MenuTemplateItem> menu) {
  std::lock_guard lock(M().mutex);
  M().resources[{module, id}] = std::move(menu);
}

// Null when no session is running. It is also null during teardown, because TrackMenu clears popup
// before destroying the window.
HWND ActivePopupMenuWindow() { return g_loop ? g_loop->popup : nullptr; }

LRESULT MenuPopupProc(HWND popup, UINT message, WPARAM wParam, LPARAM lParam) {
  // mine ignores popups that are not the active session's. This includes the window being
  // destroyed, whose popup field was already cleared.
  bool mine = g_loop && g_loop->popup == popup;
  switch (message) {
    case WM_MOUSEACTIVATE:
      // Clicks do not activate the popup, so the owner keeps the focus.
      return MA_NOACTIVATE;
    case WM_ERASEBKGND:
      // PaintPopup fills the whole client area, so the separate erase is skipped.
      return 1;
    case WM_PAINT:
      PaintPopup(popup);
      return 0;
    case WM_MOUSEMOVE:
      // Under capture, moves outside every row give -1 and clear the highlight.
      if (mine) SetHot(ItemAt(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}));
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
      if (!mine) return 0;
      RECT rc;
      GetClientRect(popup, &rc);
      // Capture delivers clicks outside the window with out-of-client coordinates, which ends the
      // session. Clicks inside wait for the button-up to choose.
      if (!PtInRect(&rc, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)})) g_loop->done = true;
      return 0;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
      if (!mine) return 0;
      // The right button chooses only when TPM_RIGHTBUTTON was given.
      if (message == WM_RBUTTONUP && !(g_loop->flags & TPM_RIGHTBUTTON)) return 0;
      int i = ItemAt(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      if (i >= 0) Choose(i);
      return 0;
    }
    case WM_CAPTURECHANGED:
      // lParam is the window gaining capture; losing it to any other window ends the session.
      if (mine && reinterpret_cast<HWND>(lParam) != popup) g_loop->done = true;
      return 0;
  }
  return DefWindowProc(popup, message, wParam, lParam);
}

}  // namespace user

using namespace user;

HMENU CreateMenu() { return NewMenu(false); }
HMENU CreatePopupMenu() { return NewMenu(true); }

// Submenu handles are gathered before the erase, because the erase frees the Menu that holds them.
// Each is then destroyed recursively.
BOOL DestroyMenu(HMENU h) {
  Menu* m = FindMenu(h);
  if (!m) return FALSE;
  std::vector<HMENU> subs;
  for (auto& it : m->items)
    if (it.submenu) subs.push_back(it.submenu);
  {
    std::lock_guard lock(M().mutex);
    M().menus.erase(reinterpret_cast<UINT_PTR>(h));
  }
  for (HMENU s : subs) DestroyMenu(s);
  return TRUE;
}

BOOL IsMenu(HMENU h) { return FindMenu(h) ? TRUE : FALSE; }

BOOL AppendMenu(HMENU h, UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
  Menu* m = FindMenu(h);
  if (!m) return FALSE;
  m->items.push_back(FromFlags(flags, idOrPopup, text));
  return TRUE;
}

// By position, the index is clamped: with 3 items, position 10 inserts at index 3. By command, the
// new item goes before the found one in whichever menu holds it, and an unknown command appends to
// h.
BOOL InsertMenu(HMENU h, UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
  Menu* owner = nullptr;
  if (flags & MF_BYPOSITION) {
    owner = FindMenu(h);
    if (!owner) return FALSE;
    size_t at = std::min<size_t>(position, owner->items.size());
    owner->items.insert(owner->items.begin() + static_cast<long>(at),
                        FromFlags(flags & ~MF_BYPOSITION, idOrPopup, text));
    return TRUE;
  }
  MenuItem* item = Locate(h, position, false, &owner);
  if (!item) return AppendMenu(h, flags, idOrPopup, text);
  // The index is computed before inserting, because insertion may reallocate the vector and
  // invalidate item.
  size_t at = static_cast<size_t>(item - owner->items.data());
  owner->items.insert(owner->items.begin() + static_cast<long>(at), FromFlags(flags, idOrPopup, text));
  return TRUE;
}

// The whole item is replaced. Data, bitmaps and any submenu not given in the new flags are
// dropped, and the old submenu is not destroyed.
BOOL ModifyMenu(HMENU h, UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
  MenuItem* item = Locate(h, position, flags & MF_BYPOSITION);
  if (!item) return FALSE;
  *item = FromFlags(flags & ~MF_BYPOSITION, idOrPopup, text);
  return TRUE;
}

// Detaches the item but leaves any submenu alive; DeleteMenu is the variant that destroys it.
BOOL RemoveMenu(HMENU h, UINT position, UINT flags) {
  Menu* owner = nullptr;
  MenuItem* item = Locate(h, position, flags & MF_BYPOSITION, &owner);
  if (!item) return FALSE;
  owner->items.erase(owner->items.begin() + (item - owner->items.data()));
  return TRUE;
}

BOOL DeleteMenu(HMENU h, UINT position, UINT flags) {
  Menu* owner = nullptr;
  MenuItem* item = Locate(h, position, flags & MF_BYPOSITION, &owner);
  if (!item) return FALSE;
  // The handle is copied before the erase, which invalidates item.
  HMENU sub = item->submenu;
  owner->items.erase(owner->items.begin() + (item - owner->items.data()));
  if (sub) DestroyMenu(sub);
  return TRUE;
}

BOOL InsertMenuItem(HMENU h, UINT at, BOOL byPosition, LPCMENUITEMINFO info) {
  if (!info) return FALSE;
  Menu* m = FindMenu(h);
  if (!m) return FALSE;
  MenuItem item;
  // A command that is not found leaves pos at the end, so the item is appended.
  size_t pos = m->items.size();
  if (byPosition)
    pos = std::min<size_t>(at, m->items.size());
  else if (MenuItem* before = Locate(h, at, false))
    pos = static_cast<size_t>(before - m->items.data());
  // An empty placeholder is inserted first and then filled by position through SetMenuItemInfo.
  m->items.insert(m->items.begin() + static_cast<long>(pos), item);
  return SetMenuItemInfo(h, static_cast<UINT>(pos), TRUE, info);
}

BOOL GetMenuItemInfo(HMENU h, UINT at, BOOL byPosition, LPMENUITEMINFO info) {
  MenuItem* it = Locate(h, at, byPosition);
  if (!it || !info) return FALSE;
  if (info->fMask & (MIIM_TYPE | MIIM_FTYPE)) info->fType = it->type;
  if (info->fMask & MIIM_STATE) info->fState = it->state;
  if (info->fMask & MIIM_ID) info->wID = it->id;
  if (info->fMask & MIIM_SUBMENU) info->hSubMenu = it->submenu;
  if (info->fMask & MIIM_DATA) info->dwItemData = it->data;
  if (info->fMask & MIIM_CHECKMARKS) {
    info->hbmpChecked = it->checked;
    info->hbmpUnchecked = it->unchecked;
  }
  if (info->fMask & MIIM_BITMAP) info->hbmpItem = it->bitmap;
  // Text is copied up to cch−1 characters plus a terminator, and cch is then set to the full
  // length. With "Open" and cch 3, the buffer gets "Op" and cch becomes 4.
  if ((info->fMask & (MIIM_STRING | MIIM_TYPE)) && !(it->type & (MFT_SEPARATOR | MFT_OWNERDRAW))) {
    if (info->dwTypeData && info->cch > 0) {
      size_t n = std::min<size_t>(it->text.size(), info->cch - 1);
      std::memcpy(info->dwTypeData, it->text.data(), n);
      info->dwTypeData[n] = 0;
    }
    info->cch = static_cast<UINT>(it->text.size());
  }
  return TRUE;
}

BOOL SetMenuItemInfo(HMENU h, UINT at, BOOL byPosition, LPCMENUITEMINFO info) {
  MenuItem* it = Locate(h, at, byPosition);
  if (!it || !info) return FALSE;
  if (info->fMask & (MIIM_TYPE | MIIM_FTYPE)) it->type = info->fType;
  if (info->fMask & MIIM_STATE) it->state = info->fState;
  if (info->fMask & MIIM_ID) it->id = info->wID;
  if (info->fMask & MIIM_SUBMENU) it->submenu = info->hSubMenu;
  if (info->fMask & MIIM_DATA) it->data = info->dwItemData;
  if (info->fMask & MIIM_CHECKMARKS) {
    it->checked = info->hbmpChecked;
    it->unchecked = info->hbmpUnchecked;
  }
  if (info->fMask & MIIM_BITMAP) it->bitmap = info->hbmpItem;
  // Text changes with MIIM_STRING, or with MIIM_TYPE when the new type is a plain string. A null
  // dwTypeData clears the text.
  bool stringType = (info->fMask & MIIM_STRING) ||
                    ((info->fMask & MIIM_TYPE) && (info->fType & (MFT_SEPARATOR | MFT_OWNERDRAW | MFT_BITMAP)) == 0);
  if (stringType) it->text = info->dwTypeData ? info->dwTypeData : "";
  return TRUE;
}

int GetMenuItemCount(HMENU h) {
  Menu* m = FindMenu(h);
  return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU h, int position) {
  Menu* m = FindMenu(h);
  if (!m || position < 0 || position >= static_cast<int>(m->items.size())) return static_cast<UINT>(-1);
  const MenuItem& it = m->items[static_cast<size_t>(position)];
  // Returns -1 for pop-up items as well as for bad positions.
  return it.submenu ? static_cast<UINT>(-1) : it.id;
}

HMENU GetSubMenu(HMENU h, int position) {
  Menu* m = FindMenu(h);
  if (!m || position < 0 || position >= static_cast<int>(m->items.size())) return nullptr;
  return m->items[static_cast<size_t>(position)].submenu;
}

UINT GetMenuState(HMENU h, UINT id, UINT flags) {
  MenuItem* it = Locate(h, id, flags & MF_BYPOSITION);
  if (!it) return static_cast<UINT>(-1);
  UINT state = it->state | it->type;
  // For pop-ups, MF_POPUP is added and the submenu's item count is shifted left by 8. Five items
  // give 0x500 | MF_POPUP plus the state and type bits.
  if (it->submenu) state |= MF_POPUP | (static_cast<UINT>(GetMenuItemCount(it->submenu)) << 8);
  return state;
}

int GetMenuString(HMENU h, UINT id, LPSTR buffer, int maxCount, UINT flags) {
  MenuItem* it = Locate(h, id, flags & MF_BYPOSITION);
  if (!it) return 0;
  // Without a buffer, returns the full text length. Otherwise at most maxCount−1 characters are
  // copied: "Close" with maxCount 4 gives "Clo" and returns 3.
  if (!buffer || maxCount <= 0) return static_cast<int>(it->text.size());
  int n = std::min<int>(static_cast<int>(it->text.size()), maxCount - 1);
  std::memcpy(buffer, it->text.data(), static_cast<size_t>(n));
  buffer[n] = 0;
  return n;
}

BOOL EnableMenuItem(HMENU h, UINT id, UINT enable) {
  MenuItem* it = Locate(h, id, enable & MF_BYPOSITION);
  if (!it) return -1;
  UINT old = it->state & (MF_GRAYED | MF_DISABLED);
  // MF_ENABLED carries no bits, so passing it clears both the grayed and disabled bits. The
  // previous pair of bits is returned.
  it->state = (it->state & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  return static_cast<BOOL>(old);
}

DWORD CheckMenuItem(HMENU h, UINT id, UINT check) {
  MenuItem* it = Locate(h, id, check & MF_BYPOSITION);
  if (!it) return static_cast<DWORD>(-1);
  DWORD old = it->state & MF_CHECKED;
  // Returns the previous MF_CHECKED bit, or 0 if the item was unchecked.
  it->state = (it->state & ~MF_CHECKED) | (check & MF_CHECKED);
  return old;
}

BOOL SetMenuDefaultItem(HMENU h, UINT item, UINT byPosition) {
  Menu* m = FindMenu(h);
  if (!m) return FALSE;
  // Clears the default mark on every top-level item of h first. An item of -1 then means no
  // default at all.
  for (auto& it : m->items) it.state &= ~MF_DEFAULT;
  if (item == static_cast<UINT>(-1)) return TRUE;
  MenuItem* it = Locate(h, item, byPosition);
  if (!it) return FALSE;
  it->state |= MF_DEFAULT;
  return TRUE;
}

HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
  if (!IsWindow(hwnd)) return nullptr;
  auto& menus = M().systemMenus;
  auto it = menus.find(hwnd);
  // Revert destroys the stored menu, and the next call builds a fresh one.
  if (revert) {
    if (it != menus.end()) {
      DestroyMenu(it->second);
      menus.erase(it);
    }
    return nullptr;
  }
  // A stored handle that was destroyed elsewhere is replaced by a new menu.
  if (it != menus.end() && IsMenu(it->second)) return it->second;
  HMENU m = CreatePopupMenu();
  AppendMenu(m, MF_STRING, SC_RESTORE, "&Restore");
  AppendMenu(m, MF_STRING, SC_MOVE, "&Move");
  AppendMenu(m, MF_STRING, SC_MINIMIZE, "Mi&nimize");
  AppendMenu(m, MF_SEPARATOR, 0, nullptr);
  AppendMenu(m, MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
  menus[hwnd] = m;
  return m;
}

HMENU LoadMenu(HINSTANCE instance, LPCSTR name) {
  // Only integer ids are accepted; string resource names give null.
  if (!IS_INTRESOURCE(name)) return nullptr;
  UINT id = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name));
  user::EnsureModuleResources(instance);
  std::vector<MenuTemplateItem> items;
  {
    std::lock_guard lock(M().mutex);
    auto it = M().resources.find({instance, id});
    if (it == M().resources.end()) return nullptr;
    items = it->second;
  }
  return Build(items, false);
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  // The reserved value and the rectangle are ignored.
  return TrackPopupMenuEx(menu, flags, x, y, owner, nullptr);
}

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, const TPMPARAMS*) {
  return user::TrackMenu(menu, flags, x, y, owner, false, false);
}

namespace user {

BOOL TrackMenu(HMENU menu, UINT flags, int x, int y, HWND owner, bool system, bool fromKeyboard) {
  // Only one session runs at a time: a running loop, an unknown menu or a dead owner refuses the
  // call.
  if (!FindMenu(menu) || !IsWindow(owner) || g_loop) return FALSE;
  Loop loop{menu, owner, flags, system};
  loop.font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  g_loop = &loop;
  SendMessage(owner, WM_ENTERMENULOOP, system ? FALSE : TRUE, 0);
  if (system) SendMessage(owner, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
  // The owner is notified before Layout, so items it changes while handling these messages are
  // measured as changed.
  SendMessage(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(0, system ? TRUE : FALSE));
  SIZE size = Layout(loop);
  // Opened from the keyboard, the first item is highlighted, so that Enter and the arrows act.
  if (fromKeyboard) MoveHot(1);
  // With TPM_RIGHTALIGN, x = 500 and a width of 170, the left edge becomes 330.
  if (flags & TPM_RIGHTALIGN)
    x -= size.cx;
  else if (flags & TPM_CENTERALIGN)
    x -= size.cx / 2;
  if (flags & TPM_BOTTOMALIGN)
    y -= size.cy;
  else if (flags & TPM_VCENTERALIGN)
    y -= size.cy / 2;
  loop.popup = CreateWindowEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, "#32768", "", WS_POPUP, x, y, size.cx, size.cy, owner,
                              nullptr, nullptr, nullptr);
  if (loop.popup) {
    ShowWindow(loop.popup, SW_SHOWNA);
    UpdateWindow(loop.popup);
    SetCapture(loop.popup);
    MSG msg;
    while (!loop.done && IsWindow(owner)) {
      // WM_ENTERIDLE goes out only when the queue is empty, just before GetMessage blocks.
      if (!PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE))
        SendMessage(owner, WM_ENTERIDLE, 2 /* MSGF_MENU */, reinterpret_cast<LPARAM>(loop.popup));
      if (loop.done) break;
      // WM_QUIT is posted again so the application's own loop also ends.
      if (!GetMessage(&msg, nullptr, 0, 0)) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        break;
      }
      if (!HandleLoopMessage(msg)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
      }
    }
    HWND popup = loop.popup;
    // popup is cleared before destruction, so messages raised by ReleaseCapture and DestroyWindow
    // are not treated as this session's.
    loop.popup = nullptr;
    if (GetCapture() == popup) ReleaseCapture();
    DestroyWindow(popup);
  }
  // The session is cleared before WM_EXITMENULOOP, so the owner may open another menu while
  // handling it.
  g_loop = nullptr;
  if (IsWindow(owner)) SendMessage(owner, WM_EXITMENULOOP, system ? FALSE : TRUE, 0);
  // With TPM_RETURNCMD the chosen id is returned, or 0 when nothing was picked.
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(loop.chosen);
  if (loop.chosen && !(flags & TPM_NONOTIFY))
    PostMessage(owner, system ? WM_SYSCOMMAND : WM_COMMAND, loop.chosen, system ? MAKELPARAM(x, y) : 0);
  return TRUE;
}

// Never creates a menu; it reports true only for one made by GetSystemMenu that still exists.
bool HasSystemMenu(HWND hwnd) {
  auto it = M().systemMenus.find(hwnd);
  return it != M().systemMenus.end() && IsMenu(it->second);
}

void TrackSystemMenu(HWND hwnd, POINT at, bool fromKeyboard) {
  HWND top = GetAncestor(hwnd, GA_ROOT);
  HMENU menu = GetSystemMenu(top, FALSE);
  if (!menu) return;
  // The items offer what the window's state allows, as the default handling keeps them.
  const bool minimized = GetWindowLongPtr(top, GWL_STYLE) & WS_MINIMIZE;
  // A minimized window offers Restore; otherwise it offers Move and Minimize. Close is left as it
  // is.
  EnableMenuItem(menu, SC_RESTORE, minimized ? MF_ENABLED : MF_GRAYED);
  EnableMenuItem(menu, SC_MOVE, minimized ? MF_GRAYED : MF_ENABLED);
  EnableMenuItem(menu, SC_MINIMIZE, minimized ? MF_GRAYED : MF_ENABLED);
  TrackMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, at.x, at.y, top, true, fromKeyboard);
}

}  // namespace user

// Only sets the flag. A loop blocked in GetMessage ends after the next message arrives.
BOOL EndMenu() {
  if (!g_loop) return FALSE;
  g_loop->done = true;
  return TRUE;
}
