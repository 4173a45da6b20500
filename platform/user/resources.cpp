// Resource modules: dialog templates, bitmaps and strings registered under a module handle.
#include <cstring>
#include <map>
#include <mutex>

#include <set>

#include <QPainter>

#include "platform/gdi/surface.h"
#include "platform/gdi/uidraw.h"
#include "platform/user/dialog.h"
#include "platform/user/imagelist.h"
#include "platform/user/menu.h"
#include "platform/user/resmodule.h"
#include "platform/win/lasterror.h"
#include "platform/win/modules.h"

namespace user {
namespace {

struct Key {
  HINSTANCE module;
  UINT id;
  bool operator<(const Key& o) const { return module != o.module ? module < o.module : id < o.id; }
};

struct Store {
  std::mutex mutex;
  std::map<Key, DialogTemplate> dialogs;
  std::map<Key, QImage> bitmaps;
  std::map<Key, std::string> strings;
  std::map<Key, QImage> icons;
  std::map<Key, HICON> loadedIcons;  // shared handles, as LoadIcon gives them
};
Store& R() {
  static Store store;
  return store;
}

// Names are integer ids or "#123"; other names have no resources here.
// A plain 32 x 32 picture for each of the system's icons: a framed window for the application,
// a coloured disc with its sign for the message icons.
QImage DrawSystemIcon(QColor fill, const char* sign) {
  QImage image(32, 32, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(fill.darker(160), 1.5));
  p.setBrush(fill);
  if (!sign) {
    p.drawRoundedRect(QRectF(3.5, 5.5, 25, 21), 2, 2);
    p.fillRect(QRectF(5, 10, 22, 15), Qt::white);
    return image;
  }
  p.drawEllipse(QRectF(2.5, 2.5, 27, 27));
  p.setPen(Qt::white);
  QFont font;
  font.setPixelSize(20);
  font.setBold(true);
  p.setFont(font);
  p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, sign);
  return image;
}

bool IdFromName(LPCSTR name, UINT* id) {
  if (!name) return false;
  if (IS_INTRESOURCE(name)) {
    *id = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name));
    return true;
  }
  if (name[0] == '#') {
    char* end = nullptr;
    unsigned long v = std::strtoul(name + 1, &end, 10);
    if (end && !*end && v <= 0xFFFF) {
      *id = static_cast<UINT>(v);
      return true;
    }
  }
  return false;
}

// Dialog templates of a table.
DialogTemplate ToDialogTemplate(const ResDialog& d) {
  DialogTemplate t;
  t.style = d.style;
  t.exStyle = d.exStyle;
  t.x = d.x;
  t.y = d.y;
  t.cx = d.cx;
  t.cy = d.cy;
  t.title = d.title ? d.title : "";
  if (d.fontName) t.fontName = d.fontName;
  t.pointSize = d.pointSize;
  for (size_t i = 0; i < d.itemCount; ++i) {
    const ResDialogItem& r = d.items[i];
    t.items.push_back(
        {r.style, r.exStyle, r.x, r.y, r.cx, r.cy, r.id, r.className ? r.className : "", r.text ? r.text : ""});
  }
  return t;
}

// A flat menu (each pop-up's children follow it one level deeper) as a tree.
std::vector<MenuTemplateItem> ToMenuTree(const ResMenuItem* items, size_t count, size_t* at, int depth) {
  std::vector<MenuTemplateItem> level;
  while (*at < count && items[*at].depth >= depth) {
    const ResMenuItem& r = items[*at];
    if (r.depth > depth) {  // children without a pop-up parent: attach to the last item
      if (level.empty()) {
        ++*at;
        continue;
      }
      level.back().popup = ToMenuTree(items, count, at, r.depth);
      continue;
    }
    level.push_back({r.text ? r.text : "", r.id, r.flags, {}});
    ++*at;
    if (*at < count && items[*at].depth > depth) level.back().popup = ToMenuTree(items, count, at, depth + 1);
  }
  return level;
}

QImage DecodePng(const ResImage& r) { return QImage::fromData(r.png, static_cast<int>(r.size), "PNG"); }

}  // namespace

QImage SystemIconImage(UINT id) {
  switch (id) {
    case 32512:
      return DrawSystemIcon(QColor(70, 110, 190), nullptr);  // IDI_APPLICATION
    case 32513:
      return DrawSystemIcon(QColor(200, 40, 40), "x");  // IDI_HAND / IDI_ERROR
    case 32514:
      return DrawSystemIcon(QColor(40, 100, 200), "?");  // IDI_QUESTION
    case 32515:
      return DrawSystemIcon(QColor(230, 170, 20), "!");  // IDI_EXCLAMATION
    case 32516:
      return DrawSystemIcon(QColor(40, 100, 200), "i");  // IDI_ASTERISK
    default:
      return {};
  }
}

void InstallResourceTable(HINSTANCE module, const ResourceTable& t) {
  if (t.version != kResourceTableVersion) return;
  for (size_t i = 0; i < t.dialogCount; ++i)
    RegisterDialogResource(module, t.dialogs[i].id, ToDialogTemplate(t.dialogs[i]));
  for (size_t i = 0; i < t.stringCount; ++i)
    RegisterStringResource(module, t.strings[i].id, t.strings[i].text ? t.strings[i].text : "");
  for (size_t i = 0; i < t.menuCount; ++i) {
    size_t at = 0;
    RegisterMenuResource(module, t.menus[i].id, ToMenuTree(t.menus[i].items, t.menus[i].itemCount, &at, 0));
  }
  for (size_t i = 0; i < t.toolbarCount; ++i) {
    const ResToolbar& r = t.toolbars[i];
    RegisterToolbarResource(module, r.id, {r.cx, r.cy, std::vector<UINT>(r.commands, r.commands + r.commandCount)});
  }
  for (size_t i = 0; i < t.bitmapCount; ++i) {
    QImage image = DecodePng(t.bitmaps[i]);
    if (!image.isNull()) RegisterBitmapResource(module, t.bitmaps[i].id, image.convertToFormat(QImage::Format_RGB32));
  }
  for (size_t i = 0; i < t.iconCount; ++i) {
    QImage image = DecodePng(t.icons[i]);
    if (!image.isNull()) RegisterIconResource(module, t.icons[i].id, image.convertToFormat(QImage::Format_ARGB32));
  }
}

void EnsureModuleResources(HINSTANCE module) {
  if (!module) return;
  static std::mutex mutex;
  static std::set<HINSTANCE> seen;  // module handles are never reused, so one look per module
  std::lock_guard lock(mutex);
  if (!seen.insert(module).second) return;
  DWORD error = GetLastError();  // a lookup must not disturb the caller's last error
  auto entry = reinterpret_cast<ResourceTableFunction>(GetProcAddress(module, kResourceTableEntry));
  SetLastError(error);
  if (!entry) return;
  if (const ResourceTable* table = entry()) InstallResourceTable(module, *table);
}

void RegisterDialogResource(HINSTANCE module, UINT id, DialogTemplate dialog) {
  std::lock_guard lock(R().mutex);
  R().dialogs[{module, id}] = std::move(dialog);
}

void RegisterBitmapResource(HINSTANCE module, UINT id, QImage image) {
  std::lock_guard lock(R().mutex);
  R().bitmaps[{module, id}] = std::move(image);
}

void RegisterStringResource(HINSTANCE module, UINT id, std::string text) {
  std::lock_guard lock(R().mutex);
  R().strings[{module, id}] = std::move(text);
}

void RegisterIconResource(HINSTANCE module, UINT id, QImage image) {
  std::lock_guard lock(R().mutex);
  R().icons[{module, id}] = std::move(image);
}

namespace {
// A module's resource of one kind by name, once the module's table is installed.
template <class T>
const T* FindIn(std::map<Key, T>& map, HINSTANCE module, LPCSTR name) {
  EnsureModuleResources(module);
  UINT id;
  if (!IdFromName(name, &id)) return nullptr;
  std::lock_guard lock(R().mutex);
  auto it = map.find({module, id});
  return it == map.end() ? nullptr : &it->second;
}
}  // namespace

const DialogTemplate* FindDialogResource(HINSTANCE module, LPCSTR name) { return FindIn(R().dialogs, module, name); }
const QImage* FindIconResource(HINSTANCE module, LPCSTR name) { return FindIn(R().icons, module, name); }
const QImage* FindBitmapResource(HINSTANCE module, LPCSTR name) { return FindIn(R().bitmaps, module, name); }

}  // namespace user

namespace {

// The system's check mark: 16 x 16, 1-bit, the mark black (0) on white (1), drawn through a
// context's text and background colours like any 1-bit bitmap.
QImage CheckMarkImage() {
  QImage image(16, 16, QImage::Format_Mono);
  image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  image.fill(1);
  // A two-pixel stroke down to the foot at (6, 11), then up to the right.
  for (int i = 0; i <= 3; ++i) {
    image.setPixel(3 + i, 8 + i, 0);
    image.setPixel(3 + i, 7 + i, 0);
  }
  for (int i = 0; i <= 6; ++i) {
    image.setPixel(7 + i, 10 - i, 0);
    image.setPixel(7 + i, 9 - i, 0);
  }
  return image;
}

HBITMAP LoadSystemBitmap(LPCSTR name) {
  if (!IS_INTRESOURCE(name)) return nullptr;
  switch (static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name))) {
    case OBM_CHECK:
      return CreateBitmapFromImage(CheckMarkImage());
    default:
      return nullptr;
  }
}

}  // namespace

HBITMAP LoadBitmap(HINSTANCE instance, LPCSTR name) {
  if (!instance) return LoadSystemBitmap(name);
  const QImage* image = user::FindBitmapResource(instance, name);
  return image ? CreateBitmapFromImage(*image) : nullptr;
}

HANDLE LoadImage(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT flags) {
  if (type != IMAGE_BITMAP && type != IMAGE_ICON) return nullptr;
  QImage image;
  if (flags & LR_LOADFROMFILE) {
    // Local files only: a name is a path, never a URL.
    if (!name || IS_INTRESOURCE(name) || std::strstr(name, "://")) return nullptr;
    image.load(QString::fromUtf8(name));
  } else if (type == IMAGE_BITMAP) {
    if (!instance) {
      HBITMAP system = LoadSystemBitmap(name);
      if (!system || (cx <= 0 && cy <= 0)) return system;
      image = BitmapToImage(system);
      DeleteObject(system);
    } else if (const QImage* found = user::FindBitmapResource(instance, name)) {
      image = *found;
    }
  } else {
    if (flags & LR_SHARED) return (cx <= 0 && cy <= 0) ? LoadIcon(instance, name) : nullptr;
    const QImage* found = instance ? user::FindIconResource(instance, name) : nullptr;
    if (found)
      image = *found;
    else if (!instance && IS_INTRESOURCE(name))
      image = user::SystemIconImage(static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name)));
  }
  if (image.isNull()) return nullptr;
  if (cx > 0 || cy > 0)
    image = image.scaled(cx > 0 ? cx : image.width(), cy > 0 ? cy : image.height(), Qt::IgnoreAspectRatio,
                         Qt::FastTransformation);
  if (type == IMAGE_ICON) return CreateIconFromImage(image);
  if (flags & LR_MONOCHROME) image = image.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
  return CreateBitmapFromImage(image);
}

int LoadString(HINSTANCE instance, UINT id, LPSTR buffer, int maxCount) {
  if (!buffer || maxCount <= 0) return 0;
  user::EnsureModuleResources(instance);
  std::lock_guard lock(user::R().mutex);
  auto it = user::R().strings.find({instance, id});
  if (it == user::R().strings.end()) {
    buffer[0] = 0;
    return 0;
  }
  int n = std::min<int>(static_cast<int>(it->second.size()), maxCount - 1);
  std::memcpy(buffer, it->second.data(), static_cast<size_t>(n));
  buffer[n] = 0;
  return n;
}

// Icons are shared: every LoadIcon of one resource gives the same handle, which lives as long as
// the program. The system's icons are drawn here once.
HICON LoadIcon(HINSTANCE instance, LPCSTR name) {
  QImage image;
  if (instance) {
    const QImage* found = user::FindIconResource(instance, name);
    if (!found) return nullptr;
    image = *found;
  } else {
    if (!IS_INTRESOURCE(name)) return nullptr;
    image = user::SystemIconImage(static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name)));
    if (image.isNull()) return nullptr;
  }
  UINT id = IS_INTRESOURCE(name) ? static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name)) : 0;
  std::lock_guard lock(user::R().mutex);
  HICON& icon = user::R().loadedIcons[{instance, id}];
  if (!icon) icon = CreateIconFromImage(image);
  return icon;
}
