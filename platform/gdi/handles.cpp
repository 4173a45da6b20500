// The handle table, stock objects, selection into contexts, object queries and deletion.
#include <cstring>
#include <unordered_map>

#include "platform/gdi/dc.h"
#include "platform/gdi/wingdi.h"

namespace gdi {
namespace {

// Maps each handle value to the object behind it. Every read or write of `objects` and `next`
// happens under `mutex`.
struct Table {
  std::mutex mutex;
  std::unordered_map<uintptr_t, std::shared_ptr<Object>> objects;
  // The next handle value to hand out. It starts at 0x10000 and only grows, so no handle is null.
  uintptr_t next = 0x10000;
};

Table& TheTable() {
  static Table* table = new Table;  // outlives every static destructor that may still free handles
  return *table;
}

}  // namespace

std::mutex& TableMutex() { return TheTable().mutex; }

// Hands out the current counter value and then advances it by 4, so the first handles are 0x10000,
// 0x10004 and 0x10008. The table keeps its own reference to the object.
void* Register(std::shared_ptr<Object> object) {
  Table& t = TheTable();
  std::lock_guard lock(t.mutex);
  uintptr_t h = t.next;
  t.next += 4;
  t.objects.emplace(h, std::move(object));
  return reinterpret_cast<void*>(h);
}

std::shared_ptr<Object> Lookup(const void* handle) {
  // A null handle returns null without taking the lock.
  if (!handle) return nullptr;
  Table& t = TheTable();
  std::lock_guard lock(t.mutex);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
  return it == t.objects.end() ? nullptr : it->second;
}

bool Unregister(const void* handle) {
  Table& t = TheTable();
  std::shared_ptr<Object> removed;  // destroyed after the lock is released
  {
    std::lock_guard lock(t.mutex);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == t.objects.end()) return false;
    // Moving the table's reference into `removed` makes the object's destructor run after the lock
    // is released. An object that owns Held values, such as a context's state, may reach
    // Held::release, which would otherwise lock the non-recursive table mutex a second time.
    removed = std::move(it->second);
    t.objects.erase(it);
  }
  return true;
}

// Each Held adds one to the object's `selections`, each copy adds another, and release takes one
// away. So the count is the number of live Held values for the object.
Held::Held(std::shared_ptr<Object> obj, void* handle) : obj_(std::move(obj)), handle_(handle) {
  if (obj_) ++obj_->selections;
}
Held::Held(const Held& other) : obj_(other.obj_), handle_(other.handle_) {
  if (obj_) ++obj_->selections;
}
Held& Held::operator=(const Held& other) {
  if (this == &other) return *this;
  // The incoming object is counted before the current one is released. When both refer to the same
  // object, its count therefore never drops to zero in between, and its selectedInto is not
  // cleared.
  if (other.obj_) ++other.obj_->selections;
  release();
  obj_ = other.obj_;
  handle_ = other.handle_;
  return *this;
}
Held::~Held() { release(); }
void Held::release() {
  if (!obj_) return;
  // Only a bitmap reaching zero matters: it then forgets its context. The count is checked again
  // under the table lock, because another Held may have been made between the decrement and taking
  // the lock.
  if (--obj_->selections == 0 && obj_->kind == Kind::Bitmap) {
    std::lock_guard lock(TableMutex());
    if (obj_->selections == 0) static_cast<BitmapObject*>(obj_.get())->selectedInto = nullptr;
  }
  obj_.reset();
  handle_ = nullptr;
}

std::shared_ptr<BitmapObject> NewBitmap(int width, int height, bool mono) {
  // Each side must be 1 to 32767. For example, 0 x 16 or 40000 x 1 returns null, as does an image
  // Qt cannot allocate.
  if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return nullptr;
  auto b = std::make_shared<BitmapObject>();
  if (mono) {
    b->image = QImage(width, height, QImage::Format_Mono);
    if (b->image.isNull()) return nullptr;
    // Colour index 0 is black and index 1 is white, so fill(0) starts every pixel black.
    b->image.setColorTable({0xFF000000u, 0xFFFFFFFFu});
    b->image.fill(0);
  } else {
    b->image = QImage(width, height, QImage::Format_RGB32);
    if (b->image.isNull()) return nullptr;
    b->image.fill(0xFF000000u);
  }
  return b;
}

std::shared_ptr<BitmapObject> CopyBitmap(const BitmapObject& from) {
  auto b = std::make_shared<BitmapObject>();
  // A copy is an ordinary top-down bitmap in picture order.
  QImage img = from.image.copy();
  // A bottom-up DIB section is flipped vertically and 24-bit pixels are widened to RGB32. The copy
  // keeps the default flags: not a DIB, not bottom-up, selected nowhere.
  if (from.bottomUp) img = img.mirrored(false, true);
  if (img.format() == QImage::Format_BGR888) img = img.convertToFormat(QImage::Format_RGB32);
  b->image = std::move(img);
  return b->image.isNull() ? nullptr : b;
}

LOGFONTW ToWide(const LOGFONTA& a) {
  LOGFONTW w{};
  // Copies every field before the face name in one block. This relies on both structures sharing
  // the same layout up to that field.
  std::memcpy(&w, &a, offsetof(LOGFONTA, lfFaceName));
  // The narrow name need not be terminated. At most LF_FACESIZE bytes are read, then decoded as
  // UTF-8.
  std::string name(a.lfFaceName, strnlen(a.lfFaceName, LF_FACESIZE));
  QString q = QString::fromUtf8(name.c_str());
  std::wstring ws = q.toStdWString();
  // At most LF_FACESIZE - 1 characters are copied, so the zeroed last element keeps the name
  // terminated.
  for (size_t i = 0; i < ws.size() && i + 1 < LF_FACESIZE; ++i) w.lfFaceName[i] = ws[i];
  return w;
}

LOGFONTA ToNarrow(const LOGFONTW& w) {
  LOGFONTA a{};
  std::memcpy(&a, &w, offsetof(LOGFONTW, lfFaceName));
  size_t n = 0;
  while (n < LF_FACESIZE && w.lfFaceName[n]) ++n;
  QByteArray utf8 = QString::fromStdWString(std::wstring(w.lfFaceName, n)).toUtf8();
  // At most LF_FACESIZE - 1 bytes are copied, and the zero-initialised last byte terminates the
  // name even when its UTF-8 form is longer.
  std::strncpy(a.lfFaceName, utf8.constData(), LF_FACESIZE - 1);
  return a;
}

std::shared_ptr<FontObject> NewFont(const LOGFONTW& log) {
  auto f = std::make_shared<FontObject>();
  f->log = log;
  return f;
}

namespace {

LOGFONTW StockLogFont(int height, int weight, BYTE pitch, const wchar_t* face) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfCharSet = ANSI_CHARSET;
  lf.lfPitchAndFamily = pitch;
  // The face name is cut to LF_FACESIZE - 1 characters so the copy stays terminated.
  for (int i = 0; face[i] && i + 1 < LF_FACESIZE; ++i) lf.lfFaceName[i] = face[i];
  return lf;
}

struct Stock {
  // Indexed by the stock-object constants. Slots that no assignment below fills stay null.
  void* objects[18] = {};
  void* defaultBitmap = nullptr;
};

void* RegisterStock(std::shared_ptr<Object> o) {
  // Marking the object before registering it makes DeleteObject answer TRUE for these handles
  // without removing them.
  o->stock = true;
  return Register(std::move(o));
}

Stock& TheStock() {
  // Built by the first caller through a function-local static, so the stock objects and their
  // handles are made once and never freed.
  static Stock* stock = [] {
    auto* s = new Stock;
    auto brush = [](UINT style, COLORREF c) {
      auto b = std::make_shared<BrushObject>();
      b->style = style;
      b->color = c;
      return RegisterStock(b);
    };
    auto pen = [](int style, COLORREF c) {
      auto p = std::make_shared<PenObject>();
      p->style = style;
      p->color = c;
      return RegisterStock(p);
    };
    auto font = [](const LOGFONTW& lf) { return RegisterStock(NewFont(lf)); };
    s->objects[WHITE_BRUSH] = brush(BS_SOLID, RGB(255, 255, 255));
    s->objects[LTGRAY_BRUSH] = brush(BS_SOLID, RGB(192, 192, 192));
    s->objects[GRAY_BRUSH] = brush(BS_SOLID, RGB(128, 128, 128));
    s->objects[DKGRAY_BRUSH] = brush(BS_SOLID, RGB(64, 64, 64));
    s->objects[BLACK_BRUSH] = brush(BS_SOLID, RGB(0, 0, 0));
    s->objects[NULL_BRUSH] = brush(BS_NULL, 0);
    s->objects[WHITE_PEN] = pen(PS_SOLID, RGB(255, 255, 255));
    s->objects[BLACK_PEN] = pen(PS_SOLID, RGB(0, 0, 0));
    s->objects[NULL_PEN] = pen(PS_NULL, 0);
    s->objects[OEM_FIXED_FONT] = font(StockLogFont(12, FW_NORMAL, FIXED_PITCH | FF_MODERN, L"Terminal"));
    s->objects[ANSI_FIXED_FONT] = font(StockLogFont(12, FW_NORMAL, FIXED_PITCH | FF_MODERN, L"Courier"));
    s->objects[ANSI_VAR_FONT] = font(StockLogFont(12, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, L"MS Sans Serif"));
    s->objects[SYSTEM_FONT] = font(StockLogFont(16, FW_BOLD, VARIABLE_PITCH | FF_SWISS, L"System"));
    s->objects[DEVICE_DEFAULT_FONT] = font(StockLogFont(16, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, L"System"));
    s->objects[SYSTEM_FIXED_FONT] = font(StockLogFont(16, FW_NORMAL, FIXED_PITCH | FF_MODERN, L"Fixedsys"));
    s->objects[DEFAULT_GUI_FONT] = font(StockLogFont(-11, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, L"MS Shell Dlg"));
    // The default bitmap is stock, so SelectObject lets it sit in any number of memory contexts at
    // once.
    auto bm = NewBitmap(1, 1, true);
    s->defaultBitmap = RegisterStock(bm);
    return s;
  }();
  return *stock;
}

}  // namespace

HBITMAP DefaultBitmap() { return static_cast<HBITMAP>(TheStock().defaultBitmap); }

}  // namespace gdi

using namespace gdi;

HGDIOBJ GetStockObject(int index) {
  // Indices outside 0..17 return null instead of reading past the array.
  if (index < 0 || index >= 18) return nullptr;
  return TheStock().objects[index];  // DEFAULT_PALETTE and the gaps stay NULL
}

DWORD GetObjectType(HGDIOBJ h) {
  auto o = Lookup(h);
  if (!o) return 0;
  switch (o->kind) {
    case Kind::Pen:
      return OBJ_PEN;
    case Kind::Brush:
      return OBJ_BRUSH;
    case Kind::Font:
      return OBJ_FONT;
    case Kind::Bitmap:
      return OBJ_BITMAP;
    case Kind::Region:
      return OBJ_REGION;
    case Kind::DC:
      // A memory context reports OBJ_MEMDC and any other context reports OBJ_DC. Icons have no
      // type code here and give 0.
      return static_cast<DcObject*>(o.get())->type == DcObject::Type::Memory ? OBJ_MEMDC : OBJ_DC;
    case Kind::Icon:
      return 0;
  }
  return 0;
}

BOOL DeleteObject(HGDIOBJ h) {
  auto o = Lookup(h);
  if (!o) return FALSE;
  if (o->kind == Kind::DC || o->kind == Kind::Icon) return FALSE;  // DeleteDC / DestroyIcon
  if (o->stock) return TRUE;                                       // stock objects stay
  {
    std::lock_guard lock(TableMutex());
    // A handle still counted by any Held, whether in a context or in a saved state, is refused and
    // stays valid.
    if (o->selections > 0) return FALSE;  // still selected into a context
  }
  // Removing the handle does not destroy the object while some shared_ptr still holds it.
  return Unregister(h) ? TRUE : FALSE;
}

namespace {

int BitmapInfo(const BitmapObject& b, BITMAP* bm) {
  bm->bmType = 0;
  bm->bmWidth = b.image.width();
  bm->bmHeight = b.image.height();
  bm->bmPlanes = 1;
  if (b.mono()) {
    bm->bmBitsPixel = 1;
    // Mono rows are padded to whole 16-bit words: a width of 17 gives (17 + 15) / 16 * 2 = 4
    // bytes.
    bm->bmWidthBytes = ((b.image.width() + 15) / 16) * 2;
  } else if (b.image.format() == QImage::Format_BGR888) {
    bm->bmBitsPixel = 24;
    // 24-bit rows use Qt's stride, padding included. 32-bit rows are exactly four bytes per pixel.
    bm->bmWidthBytes = static_cast<LONG>(b.image.bytesPerLine());
  } else {
    bm->bmBitsPixel = 32;
    bm->bmWidthBytes = b.image.width() * 4;
  }
  // Only a DIB section exposes its pixel memory; every other bitmap reports null bits.
  bm->bmBits = b.dib ? b.storage.get() : nullptr;
  return sizeof(BITMAP);
}

int GetObjectCommon(HGDIOBJ h, int size, LPVOID out, bool wide) {
  auto o = Lookup(h);
  if (!o) return 0;
  auto fits = [&](int need) { return out == nullptr || size >= need; };
  switch (o->kind) {
    case Kind::Pen: {
      // In each case a null buffer asks for the size and receives it. A buffer smaller than the
      // structure gets 0, and nothing is written.
      if (!out) return sizeof(LOGPEN);
      if (!fits(sizeof(LOGPEN))) return 0;
      auto* p = static_cast<PenObject*>(o.get());
      // The pen width goes into the x of the width point; that point's y and the brush hatch are
      // always 0.
      LOGPEN lp{static_cast<UINT>(p->style), {p->width, 0}, p->color};
      std::memcpy(out, &lp, sizeof lp);
      return sizeof(LOGPEN);
    }
    case Kind::Brush: {
      if (!out) return sizeof(LOGBRUSH);
      if (!fits(sizeof(LOGBRUSH))) return 0;
      auto* b = static_cast<BrushObject*>(o.get());
      LOGBRUSH lb{b->style, b->color, 0};
      std::memcpy(out, &lb, sizeof lb);
      return sizeof(LOGBRUSH);
    }
    case Kind::Font: {
      auto* f = static_cast<FontObject*>(o.get());
      if (wide) {
        if (!out) return sizeof(LOGFONTW);
        if (!fits(sizeof(LOGFONTW))) return 0;
        std::memcpy(out, &f->log, sizeof(LOGFONTW));
        return sizeof(LOGFONTW);
      }
      if (!out) return sizeof(LOGFONTA);
      if (!fits(sizeof(LOGFONTA))) return 0;
      // The narrow query converts the stored wide description on every call.
      LOGFONTA a = ToNarrow(f->log);
      std::memcpy(out, &a, sizeof a);
      return sizeof(LOGFONTA);
    }
    case Kind::Bitmap: {
      auto* b = static_cast<BitmapObject*>(o.get());
      // A DIB section is described as a DIBSECTION only when the buffer can hold one. A smaller
      // buffer of at least BITMAP size gets just the BITMAP part, and the return value tells which
      // was written.
      if (!out) return b->dib ? sizeof(DIBSECTION) : sizeof(BITMAP);
      if (b->dib && size >= static_cast<int>(sizeof(DIBSECTION))) {
        DIBSECTION ds{};
        BitmapInfo(*b, &ds.dsBm);
        ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
        ds.dsBmih.biWidth = b->image.width();
        // A negative height marks rows stored top-down.
        ds.dsBmih.biHeight = b->bottomUp ? b->image.height() : -b->image.height();
        ds.dsBmih.biPlanes = 1;
        ds.dsBmih.biBitCount = ds.dsBm.bmBitsPixel;
        ds.dsBmih.biCompression = BI_RGB;
        ds.dsBmih.biSizeImage = static_cast<DWORD>(b->image.sizeInBytes());
        std::memcpy(out, &ds, sizeof ds);
        return sizeof(DIBSECTION);
      }
      if (!fits(sizeof(BITMAP))) return 0;
      BITMAP bm{};
      BitmapInfo(*b, &bm);
      std::memcpy(out, &bm, sizeof bm);
      return sizeof(BITMAP);
    }
    default:
      return 0;
  }
}

}  // namespace

int GetObjectA(HGDIOBJ h, int size, LPVOID out) { return GetObjectCommon(h, size, out, false); }
int GetObjectW(HGDIOBJ h, int size, LPVOID out) { return GetObjectCommon(h, size, out, true); }

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
  auto dc = LookupDC(hdc);
  auto o = Lookup(h);
  if (!dc || !o) return nullptr;
  DcState& st = dc->st;
  // Stores the new object in the slot and returns the handle the slot held before.
  auto swap = [&](Held& slot) -> HGDIOBJ {
    HGDIOBJ old = slot.handle();
    slot = Held(o, h);
    return old;
  };
  switch (o->kind) {
    case Kind::Pen:
      return swap(st.pen);
    case Kind::Brush:
      return swap(st.brush);
    case Kind::Font:
      return swap(st.font);
    case Kind::Bitmap: {
      // Bitmaps can be selected only into memory contexts.
      if (dc->type != DcObject::Type::Memory) return nullptr;
      auto* b = static_cast<BitmapObject*>(o.get());
      if (!b->stock) {  // the default bitmap sits in every new memory context
        std::lock_guard lock(TableMutex());
        // A non-stock bitmap already claimed by another context is refused with null. Selecting it
        // again into its own context succeeds.
        if (b->selectedInto && b->selectedInto != hdc) return nullptr;  // one context at a time
        b->selectedInto = hdc;
      }
      return swap(st.bitmap);
    }
    case Kind::Region: {
      // A region is not kept in the state. It sets the clip instead, and the returned value is the
      // region kind from SelectClipRgn cast to a pointer.
      int kind = SelectClipRgn(hdc, static_cast<HRGN>(h));
      return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(kind));
    }
    default:
      return nullptr;
  }
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  auto dc = LookupDC(hdc);
  if (!dc) return nullptr;
  // Only the four slot types are answered; OBJ_REGION and every other type give null.
  switch (type) {
    case OBJ_PEN:
      return dc->st.pen.handle();
    case OBJ_BRUSH:
      return dc->st.brush.handle();
    case OBJ_FONT:
      return dc->st.font.handle();
    case OBJ_BITMAP:
      return dc->st.bitmap.handle();
    default:
      return nullptr;
  }
}
