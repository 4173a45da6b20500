/*
 * Keeps image lists in one process-wide registry behind a mutex, and hands out handles that are
 * counter values rather than pointers. Adding a bitmap converts it to a QImage, cuts it into tiles
 * of the list's size, and sets each pixel's alpha from a mask bitmap or a key colour. Drawing or
 * fetching an image makes a fresh icon from its tile. Toolbar templates live in the same registry,
 * keyed by module and id. Their lookup first installs the module's resource table.
 */
#include "platform/user/imagelist.h"
#include "platform/user/dialog.h"

#include <QImage>

#include <map>
#include <memory>
#include <mutex>

#include "platform/gdi/surface.h"
#include "platform/gdi/wingdi.h"
#include "platform/user/core.h"

namespace {

struct ImageList {
  int cx, cy;
  // Each tile is exactly cx by cy. The tiles are kept in order of addition, so an index stays
  // stable until the list is destroyed.
  std::vector<QImage> images;  // ARGB32: alpha 0 where transparent
};

// The mutex guards all three members together. Because handles come from `next`, which only grows,
// a destroyed list's handle is never handed out again.
struct Lists {
  std::mutex mutex;
  std::map<UINT_PTR, std::unique_ptr<ImageList>> lists;
  UINT_PTR next = 0x10;
  std::map<std::pair<HINSTANCE, UINT>, user::ToolbarTemplate> toolbars;
};
Lists& L() {
  static Lists lists;
  return lists;
}

// Returns null for handles never created or already destroyed, and every public call then reports
// failure. The lock is held only for the lookup itself.
ImageList* Find(HIMAGELIST h) {
  std::lock_guard lock(L().mutex);
  auto it = L().lists.find(reinterpret_cast<UINT_PTR>(h));
  return it == L().lists.end() ? nullptr : it->second.get();
}

// Cuts a strip into images; `transparent(x, y)` says which pixels are see-through.
template <class Transparent>
int AddStrip(ImageList* list, const QImage& strip, Transparent transparent) {
  if (strip.isNull() || list->cx <= 0) return -1;
  int first = static_cast<int>(list->images.size());
  for (int left = 0; left + list->cx <= strip.width(); left += list->cx) {
    QImage image(list->cx, list->cy, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < list->cy && y < strip.height(); ++y)
      for (int x = 0; x < list->cx; ++x) {
        QRgb c = strip.pixel(left + x, y);
        // Opaque pixels get full alpha whatever the source held, so only the mask or key colour
        // decides transparency.
        image.setPixel(x, y, transparent(left + x, y, c) ? qRgba(0, 0, 0, 0) : (c | 0xFF000000u));
      }
    list->images.push_back(image);
  }
  return static_cast<int>(list->images.size()) > first ? first : -1;
}

}  // namespace

// The flags, initial and grow arguments are ignored. Every list stores ARGB32 tiles and grows as
// needed.
HIMAGELIST ImageList_Create(int cx, int cy, UINT, int, int) {
  if (cx <= 0 || cy <= 0) return nullptr;
  std::lock_guard lock(L().mutex);
  UINT_PTR id = L().next;
  L().next += 0x10;
  // Handles step by 0x10 starting at 0x10, so a valid handle is never null.
  L().lists[id] = std::make_unique<ImageList>(ImageList{cx, cy, {}});
  return reinterpret_cast<HIMAGELIST>(id);
}

BOOL ImageList_Destroy(HIMAGELIST list) {
  std::lock_guard lock(L().mutex);
  // `erase` returns the number of entries removed, so an unknown handle yields FALSE.
  return L().lists.erase(reinterpret_cast<UINT_PTR>(list)) ? TRUE : FALSE;
}

int ImageList_GetImageCount(HIMAGELIST list) {
  ImageList* l = Find(list);
  return l ? static_cast<int>(l->images.size()) : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
  ImageList* l = Find(list);
  if (!l) return FALSE;
  if (cx) *cx = l->cx;
  if (cy) *cy = l->cy;
  return TRUE;
}

// A white mask pixel marks the image pixel as transparent. Without a mask, or where the mask is
// smaller than the strip, pixels stay opaque. Converting the mask to RGB32 lets monochrome masks
// compare as 0xFFFFFF.
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask) {
  ImageList* l = Find(list);
  if (!l) return -1;
  QImage strip = BitmapToImage(image);
  QImage m = mask ? BitmapToImage(mask).convertToFormat(QImage::Format_RGB32) : QImage();
  return AddStrip(l, strip, [&](int x, int y, QRgb) {
    return !m.isNull() && x < m.width() && y < m.height() && (m.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
  });
}

int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask) {
  ImageList* l = Find(list);
  if (!l) return -1;
  // A COLORREF stores red in its low byte, so the components are taken out and rebuilt as a QRgb.
  // Only RGB is compared, so the alpha of the strip's pixels plays no part.
  QRgb key = qRgb(GetRValue(mask), GetGValue(mask), GetBValue(mask)) & 0xFFFFFF;
  return AddStrip(l, BitmapToImage(image), [&](int, int, QRgb c) { return (c & 0xFFFFFF) == key; });
}

// The flags are ignored. Each call creates a new icon from a copy of the tile's picture.
HICON ImageList_GetIcon(HIMAGELIST list, int index, UINT) {
  ImageList* l = Find(list);
  if (!l || index < 0 || index >= static_cast<int>(l->images.size())) return nullptr;
  return CreateIconFromImage(l->images[static_cast<size_t>(index)]);
}

// A temporary icon is drawn at the list's tile size and then destroyed. ILD_MASK selects DI_MASK.
// Any other style, ILD_TRANSPARENT included, draws normally, and the tile's alpha supplies the
// transparency.
BOOL ImageList_Draw(HIMAGELIST list, int index, HDC hdc, int x, int y, UINT style) {
  HICON icon = ImageList_GetIcon(list, index, style);
  if (!icon) return FALSE;
  int cx = 0, cy = 0;
  ImageList_GetIconSize(list, &cx, &cy);
  BOOL ok = DrawIconEx(hdc, x, y, icon, cx, cy, 0, nullptr, (style & ILD_MASK) ? DI_MASK : DI_NORMAL);
  DestroyIcon(icon);
  return ok;
}

namespace user {

// Registering again under the same module and id replaces the earlier template.
void RegisterToolbarResource(HINSTANCE module, UINT id, ToolbarTemplate toolbar) {
  std::lock_guard lock(L().mutex);
  L().toolbars[{module, id}] = std::move(toolbar);
}

// The returned pointer points into the map. It stays valid until the same key is registered again,
// because std::map nodes do not move when other keys are added.
const ToolbarTemplate* FindToolbarResource(HINSTANCE module, UINT id) {
  EnsureModuleResources(module);
  std::lock_guard lock(L().mutex);
  auto it = L().toolbars.find({module, id});
  return it == L().toolbars.end() ? nullptr : &it->second;
}

}  // namespace user
