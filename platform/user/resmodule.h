// The table a resource module exports: dialog templates, strings, menus, toolbars, bitmaps and
// icons as plain constant data, so that a module holding only resources needs no library at all.
// A shared object exports it as the C function named by kResourceTableEntry; the user layer reads
// it the first time a resource of that module is asked for. The program's own resources use the
// same table, installed under the program's instance handle.
#pragma once

#include <cstddef>

namespace user {

inline constexpr const char* kResourceTableEntry = "ResourceModuleTable";
inline constexpr unsigned kResourceTableVersion = 1;

struct ResDialogItem {
  unsigned style;  // WS_CHILD is implied
  unsigned exStyle;
  short x, y, cx, cy;  // dialog units
  int id;
  const char* className;
  const char* text;
};

struct ResDialog {
  unsigned id;
  unsigned style;
  unsigned exStyle;
  short x, y, cx, cy;
  const char* title;
  const char* fontName;
  unsigned short pointSize;
  const ResDialogItem* items;
  size_t itemCount;
};

struct ResString {
  unsigned id;
  const char* text;
};

// A menu item; a pop-up's children follow it in the same array, one level deeper.
struct ResMenuItem {
  int depth;  // 0 for the menu bar's items
  const char* text;
  unsigned id;
  unsigned flags;  // MF_* flags; MF_POPUP opens a level
};

struct ResMenu {
  unsigned id;
  const ResMenuItem* items;
  size_t itemCount;
};

// A toolbar: image size and one command per button (0 for a separator); the bitmap with the same
// id holds the images side by side.
struct ResToolbar {
  unsigned id;
  int cx, cy;
  const unsigned* commands;
  size_t commandCount;
};

// Bitmaps and icons are PNG files (an icon's transparency is its alpha channel).
struct ResImage {
  unsigned id;
  const unsigned char* png;
  size_t size;
};

struct ResourceTable {
  unsigned version;  // kResourceTableVersion
  const ResDialog* dialogs;
  size_t dialogCount;
  const ResString* strings;
  size_t stringCount;
  const ResMenu* menus;
  size_t menuCount;
  const ResToolbar* toolbars;
  size_t toolbarCount;
  const ResImage* bitmaps;
  size_t bitmapCount;
  const ResImage* icons;
  size_t iconCount;
};

using ResourceTableFunction = const ResourceTable* (*)();

}  // namespace user
