// Image lists (strips of equal-sized images with transparency) and the toolbar control that holds
// one; toolbar resources name the buttons' commands.
#pragma once

#include <vector>

#include "platform/user/winuser.h"

inline constexpr UINT ILC_MASK = 0x0001, ILC_COLOR = 0x0000, ILC_COLOR24 = 0x0018, ILC_COLOR32 = 0x0020;
inline constexpr UINT ILD_NORMAL = 0x0000, ILD_TRANSPARENT = 0x0001, ILD_MASK = 0x0010;
inline constexpr COLORREF CLR_NONE = 0xFFFFFFFF, CLR_DEFAULT = 0xFF000000;

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
int ImageList_GetImageCount(HIMAGELIST list);
BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
// Adds the images of a strip; mask pixels set (1, white) are transparent. Returns the first index.
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
// Adds the images of a strip with every pixel of the colour transparent.
int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask);
BOOL ImageList_Draw(HIMAGELIST list, int index, HDC hdc, int x, int y, UINT style);
HICON ImageList_GetIcon(HIMAGELIST list, int index, UINT flags);  // the caller destroys it

// Toolbar control.
inline constexpr const char* TOOLBARCLASSNAME = "ToolbarWindow32";
inline constexpr BYTE TBSTATE_ENABLED = 0x04, TBSTATE_HIDDEN = 0x08;
inline constexpr BYTE BTNS_BUTTON = 0x00, BTNS_SEP = 0x01, TBSTYLE_BUTTON = 0x00, TBSTYLE_SEP = 0x01;
inline constexpr DWORD TBSTYLE_TOOLTIPS = 0x0100, TBSTYLE_FLAT = 0x0800, TBSTYLE_TRANSPARENT = 0x8000;
inline constexpr UINT TB_ENABLEBUTTON = WM_USER + 1, TB_ADDBUTTONS = WM_USER + 20, TB_GETBUTTON = WM_USER + 23,
                      TB_BUTTONCOUNT = WM_USER + 24, TB_COMMANDTOINDEX = WM_USER + 25,
                      TB_BUTTONSTRUCTSIZE = WM_USER + 30, TB_SETBITMAPSIZE = WM_USER + 32,
                      TB_SETIMAGELIST = WM_USER + 48, TB_GETIMAGELIST = WM_USER + 49, TB_GETBUTTONINFO = WM_USER + 65,
                      TB_SETBUTTONINFO = WM_USER + 66;
inline constexpr DWORD TBIF_IMAGE = 0x1, TBIF_TEXT = 0x2, TBIF_STATE = 0x4, TBIF_STYLE = 0x8, TBIF_LPARAM = 0x10,
                       TBIF_COMMAND = 0x20, TBIF_SIZE = 0x40, TBIF_BYINDEX = 0x80000000;

struct TBBUTTON {
  int iBitmap;
  int idCommand;
  BYTE fsState;
  BYTE fsStyle;
  BYTE bReserved[6];
  DWORD_PTR dwData;
  INT_PTR iString;
};
using LPTBBUTTON = TBBUTTON*;

struct TBBUTTONINFO {
  UINT cbSize;
  DWORD dwMask;
  int idCommand;
  int iImage;
  BYTE fsState;
  BYTE fsStyle;
  WORD cx;
  DWORD_PTR lParam;
  LPSTR pszText;
  int cchText;
};
using LPTBBUTTONINFO = TBBUTTONINFO*;

namespace user {
// A toolbar resource: image size and the command of each button (0 for a separator); the bitmap
// resource with the same id holds the images.
struct ToolbarTemplate {
  int cx = 16;
  int cy = 15;
  std::vector<UINT> commands;
};
void RegisterToolbarResource(HINSTANCE module, UINT id, ToolbarTemplate toolbar);
const ToolbarTemplate* FindToolbarResource(HINSTANCE module, UINT id);
}  // namespace user
