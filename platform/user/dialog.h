// Dialog templates in memory and the resource modules that hold them. Resource code builds a
// DialogTemplate (positions and sizes in dialog units, as a resource script gives them) and
// registers it, with bitmaps and strings, under a module handle and an id.
#pragma once

#include <QImage>

#include <string>
#include <vector>

#include "platform/user/winuser.h"

namespace user {

struct DialogItemTemplate {
  DWORD style = 0;  // WS_CHILD is implied
  DWORD exStyle = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  int id = 0;
  std::string className;  // "Button", "Edit", "Static", "ComboBox", "msctls_trackbar32", a registered class...
  std::string text;
};

struct DialogTemplate {
  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT;
  DWORD exStyle = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  std::string title;
  std::string className;  // empty: the dialog class
  std::string fontName = "MS Sans Serif";
  WORD pointSize = 8;
  std::vector<DialogItemTemplate> items;
};

// Resource modules. A module handle is any value the resource code chooses; the lookups key on it.
void RegisterDialogResource(HINSTANCE module, UINT id, DialogTemplate dialog);
void RegisterBitmapResource(HINSTANCE module, UINT id, QImage image);
void RegisterStringResource(HINSTANCE module, UINT id, std::string text);
const DialogTemplate* FindDialogResource(HINSTANCE module, LPCSTR name);
const QImage* FindBitmapResource(HINSTANCE module, LPCSTR name);
void RegisterIconResource(HINSTANCE module, UINT id, QImage image);
const QImage* FindIconResource(HINSTANCE module, LPCSTR name);

// The picture of a system icon (IDI_*), null for other ids.
QImage SystemIconImage(UINT id);

// Resource tables (resmodule.h). Install copies a table's contents under a module handle; Ensure
// installs the table a loaded module exports the first time any of its resources is asked for
// (every lookup above calls it), and does nothing for modules without one.
struct ResourceTable;
void InstallResourceTable(HINSTANCE module, const ResourceTable& table);
void EnsureModuleResources(HINSTANCE module);

// Creation from an in-memory template; the *Param calls look the template up by name.
HWND CreateDialogIndirect(HINSTANCE instance, const DialogTemplate& dialog, HWND parent, DLGPROC proc, LPARAM param);
INT_PTR DialogBoxIndirect(HINSTANCE instance, const DialogTemplate& dialog, HWND parent, DLGPROC proc, LPARAM param);

// For modal loops run by a class library: whether EndDialog was called and with what result.
bool DialogEnded(HWND dialog, INT_PTR* result);

}  // namespace user
