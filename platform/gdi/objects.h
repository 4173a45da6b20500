// Internal: the drawing objects behind the handles, and the thread-safe handle table that owns them.
#pragma once

#include <QFont>
#include <QImage>
#include <QRegion>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/gdi/gdidefs.h"

namespace gdi {

enum class Kind { Pen, Brush, Font, Bitmap, Region, Icon, DC };

struct Object {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  const Kind kind;
  bool stock = false;              // never freed
  std::atomic<int> selections{0};  // number of contexts (and saved states) holding it
};

struct PenObject : Object {
  PenObject() : Object(Kind::Pen) {}
  int style = PS_SOLID;
  int width = 1;
  COLORREF color = 0;
};

struct BitmapObject;

struct BrushObject : Object {
  BrushObject() : Object(Kind::Brush) {}
  UINT style = BS_SOLID;
  COLORREF color = 0;
  std::shared_ptr<BitmapObject> pattern;  // BS_PATTERN: a private copy
};

struct FontObject : Object {
  FontObject() : Object(Kind::Font) {}
  LOGFONTW log{};
  std::once_flag built;  // the Qt font is made at first use (it needs the GUI application)
  std::optional<QFont> qfont;
};

// Pixels: Format_RGB32, Format_BGR888 (24-bit DIB sections) or Format_Mono (colour table black, white).
struct BitmapObject : Object {
  BitmapObject() : Object(Kind::Bitmap) {}
  QImage image;
  bool bottomUp = false;             // DIB section with rows bottom-up in memory
  bool dib = false;                  // made by CreateDIBSection
  std::unique_ptr<uchar[]> storage;  // DIB section memory that `image` wraps
  HDC selectedInto = nullptr;        // a bitmap can be in one context at a time
  bool mono() const { return image.format() == QImage::Format_Mono; }
};

struct RegionObject : Object {
  RegionObject() : Object(Kind::Region) {}
  QRegion region;
};

struct IconObject : Object {
  IconObject() : Object(Kind::Icon) {}
  std::shared_ptr<BitmapObject> color;  // may be null: the mask then holds AND over XOR halves
  std::shared_ptr<BitmapObject> mask;
  bool isIcon = true;
  DWORD hotX = 0, hotY = 0;
};

// Adds an object; returns its handle value (never null).
void* Register(std::shared_ptr<Object> object);
// The object behind a handle when it exists and has the kind; else null.
std::shared_ptr<Object> Lookup(const void* handle);
template <class T>
std::shared_ptr<T> LookupAs(const void* handle, Kind kind) {
  auto o = Lookup(handle);
  if (!o || o->kind != kind) return nullptr;
  return std::static_pointer_cast<T>(o);
}
inline std::shared_ptr<PenObject> LookupPen(const void* h) { return LookupAs<PenObject>(h, Kind::Pen); }
inline std::shared_ptr<BrushObject> LookupBrush(const void* h) { return LookupAs<BrushObject>(h, Kind::Brush); }
inline std::shared_ptr<FontObject> LookupFont(const void* h) { return LookupAs<FontObject>(h, Kind::Font); }
inline std::shared_ptr<BitmapObject> LookupBitmap(const void* h) { return LookupAs<BitmapObject>(h, Kind::Bitmap); }
inline std::shared_ptr<RegionObject> LookupRegion(const void* h) { return LookupAs<RegionObject>(h, Kind::Region); }
inline std::shared_ptr<IconObject> LookupIcon(const void* h) { return LookupAs<IconObject>(h, Kind::Icon); }
// Removes a handle from the table (the object lives on while someone holds it). FALSE when unknown.
bool Unregister(const void* handle);
// The table lock, for checks that must not race with selection or deletion.
std::mutex& TableMutex();

// Object factories shared by the calls and the stock table.
std::shared_ptr<BitmapObject> NewBitmap(int width, int height, bool mono);
std::shared_ptr<BitmapObject> CopyBitmap(const BitmapObject& from);
std::shared_ptr<FontObject> NewFont(const LOGFONTW& log);
LOGFONTW ToWide(const LOGFONTA& a);
LOGFONTA ToNarrow(const LOGFONTW& w);

// Handle of the default 1x1 mono bitmap of new memory contexts.
HBITMAP DefaultBitmap();

}  // namespace gdi
