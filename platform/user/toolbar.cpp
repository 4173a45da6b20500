// The toolbar control: buttons with command ids and image indexes over an image list. Drawn as
// flat image buttons; the dialogs keep theirs hidden as an image source for menus.
#include <cstring>

#include "platform/user/ctlcommon.h"
#include "platform/user/imagelist.h"

namespace user {
namespace {

// Per-toolbar state: the buttons in insertion order, separators included, and the image list as
// set by TB_SETIMAGELIST. It also holds the bitmap size from TB_SETBITMAPSIZE, which starts at 16
// by 15.
struct ToolbarState {
  std::vector<TBBUTTON> buttons;
  HIMAGELIST images = nullptr;
  int cx = 16, cy = 15;
};
ControlStates<ToolbarState> g_toolbars;

// Linear search returning the index of the first button with this command id, or -1. Separators
// never match, even when their idCommand equals the id.
int IndexOf(ToolbarState& s, int command) {
  for (size_t i = 0; i < s.buttons.size(); ++i)
    if (s.buttons[i].idCommand == command && !(s.buttons[i].fsStyle & BTNS_SEP)) return static_cast<int>(i);
  return -1;
}

void Paint(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (!dc) return;
  ToolbarState& s = g_toolbars.Get(hwnd);
  RECT rc;
  GetClientRect(hwnd, &rc);
  FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
  // Buttons are laid out left to right from x = 4. A separator adds 8 pixels and a button adds cx
  // + 7, with its image drawn 3 pixels in and 3 pixels down. With cx 16, images land at x = 7, 30
  // and 53. Buttons with iBitmap below zero, or any button when no image list is set, leave a gap.
  int x = 4;
  for (const auto& b : s.buttons) {
    if (b.fsStyle & BTNS_SEP) {
      x += 8;
      continue;
    }
    if (s.images && b.iBitmap >= 0) ImageList_Draw(s.images, b.iBitmap, dc, x + 3, 3, ILD_TRANSPARENT);
    x += s.cx + 7;
  }
  EndPaint(hwnd, &ps);
}

}  // namespace

LRESULT ToolbarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCDESTROY:
      g_toolbars.Free(hwnd);
      break;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      Paint(hwnd);
      return 0;
    case TB_BUTTONSTRUCTSIZE:
      // The size in wParam is ignored; buttons are always read as TBBUTTON.
      return 0;
    case TB_SETBITMAPSIZE:
      // The width comes from LOWORD(lParam) and the height from HIWORD(lParam).
      g_toolbars.Get(hwnd).cx = LOWORD(lParam);
      g_toolbars.Get(hwnd).cy = HIWORD(lParam);
      return TRUE;
    case TB_ADDBUTTONS: {
      auto* b = reinterpret_cast<const TBBUTTON*>(lParam);
      if (!b) return FALSE;
      auto& buttons = g_toolbars.Get(hwnd).buttons;
      // wParam is the number of TBBUTTON entries at lParam. They are copied and appended after the
      // existing buttons. A count of zero appends nothing but still repaints.
      buttons.insert(buttons.end(), b, b + wParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case TB_BUTTONCOUNT:
      return static_cast<LRESULT>(g_toolbars.Get(hwnd).buttons.size());
    case TB_GETBUTTON: {
      auto& buttons = g_toolbars.Get(hwnd).buttons;
      // wParam is a zero-based index over all buttons, separators included. An index past the end,
      // or a null output pointer, returns FALSE.
      if (wParam >= buttons.size() || !lParam) return FALSE;
      *reinterpret_cast<TBBUTTON*>(lParam) = buttons[wParam];
      return TRUE;
    }
    case TB_COMMANDTOINDEX:
      // Returns -1 when no non-separator button has the command.
      return IndexOf(g_toolbars.Get(hwnd), static_cast<int>(wParam));
    case TB_SETIMAGELIST: {
      HIMAGELIST old = g_toolbars.Get(hwnd).images;
      g_toolbars.Get(hwnd).images = reinterpret_cast<HIMAGELIST>(lParam);
      // The previous list is returned to the caller. The toolbar is not repainted here.
      return reinterpret_cast<LRESULT>(old);
    }
    case TB_GETIMAGELIST:
      return reinterpret_cast<LRESULT>(g_toolbars.Get(hwnd).images);
    case TB_GETBUTTONINFO:
    case TB_SETBUTTONINFO: {
      auto* info = reinterpret_cast<TBBUTTONINFO*>(lParam);
      ToolbarState& s = g_toolbars.Get(hwnd);
      if (!info) return -1;
      // With TBIF_BYINDEX, wParam is a button index. Otherwise it is a command id looked up
      // through IndexOf; for example, id 1001 on the third button gives i = 2. Both paths are
      // range-checked and return -1 on failure.
      int i = (info->dwMask & TBIF_BYINDEX) ? static_cast<int>(wParam) : IndexOf(s, static_cast<int>(wParam));
      if (i < 0 || i >= static_cast<int>(s.buttons.size())) return -1;
      TBBUTTON& b = s.buttons[static_cast<size_t>(i)];
      if (message == TB_GETBUTTONINFO) {
        if (info->dwMask & TBIF_COMMAND) info->idCommand = b.idCommand;
        if (info->dwMask & TBIF_IMAGE) info->iImage = b.iBitmap;
        if (info->dwMask & TBIF_STATE) info->fsState = b.fsState;
        if (info->dwMask & TBIF_STYLE) info->fsStyle = b.fsStyle;
        if (info->dwMask & TBIF_LPARAM) info->lParam = b.dwData;
        // Button text is not stored, so a text request writes an empty string when a buffer of at
        // least one char is given. Getting returns the index.
        if ((info->dwMask & TBIF_TEXT) && info->pszText && info->cchText > 0) info->pszText[0] = 0;
        return i;
      }
      if (info->dwMask & TBIF_COMMAND) b.idCommand = info->idCommand;
      if (info->dwMask & TBIF_IMAGE) b.iBitmap = info->iImage;
      if (info->dwMask & TBIF_STATE) b.fsState = info->fsState;
      if (info->dwMask & TBIF_STYLE) b.fsStyle = info->fsStyle;
      if (info->dwMask & TBIF_LPARAM) b.dwData = info->lParam;
      // Setting returns TRUE rather than the index and repaints the whole toolbar.
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace user
