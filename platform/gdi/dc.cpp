// Device contexts: creation, saved states, attributes, coordinates and the shared painting helpers.
#include "platform/gdi/dc.h"

#include <QPainter>

#include "platform/gdi/surface.h"
#include "platform/gdi/wingdi.h"

namespace gdi {

// Every public call below starts with this lookup and fails when it yields null.
std::shared_ptr<DcObject> LookupDC(HDC hdc) { return LookupAs<DcObject>(hdc, Kind::DC); }

QRect DeviceRect(const DcObject& dc, int left, int top, int right, int bottom) {
  // Rectangles given backwards are normalised first; e.g. left 30 and right 10 become 10 and 30,
  // width 20. Only the top-left is mapped, since ToDevice is a translation and the size carries
  // over.
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  QPoint a = ToDevice(dc, left, top);
  return QRect(a.x(), a.y(), right - left, bottom - top);
}

Canvas CanvasOf(const DcObject& dc) {
  Canvas c;
  // Surface contexts draw into the external image at its origin and memory contexts into the
  // selected bitmap; information contexts get a default Canvas with no image.
  if (dc.type == DcObject::Type::Surface) {
    c.image = dc.surface;
    c.origin = dc.surfaceOrigin;
  } else if (dc.type == DcObject::Type::Memory) {
    auto* b = dc.st.bitmap.as<BitmapObject>();
    if (b && b->stock) {
      // The default 1x1 bitmap is shared by every new context: each thread draws on its own
      // black pixel instead, so that contexts without a bitmap never race on the shared one.
      thread_local QImage scratch = [] {
        QImage img(1, 1, QImage::Format_Mono);
        img.setColorTable({0xFF000000u, 0xFFFFFFFFu});
        return img;
      }();
      // Reset to index 0 (black) on every call, so what one drawing left in the scratch pixel is
      // not seen by the next.
      scratch.fill(0);
      c.image = &scratch;
      c.mono = true;
    } else if (b) {
      c.image = &b->image;
      c.bottomUp = b->bottomUp;
      c.mono = b->mono();
    }
  }
  return c;
}

QRect DeviceArea(const DcObject& dc) {
  // Information contexts have no canvas, so they report a fixed 1920x1080 screen, the same size
  // GetDeviceCaps reports.
  if (dc.type == DcObject::Type::Info) return QRect(0, 0, 1920, 1080);
  return CanvasOf(dc).bounds();
}

QRegion Visible(const DcObject& dc) {
  // An information context has nothing to draw on: its visible region is empty, so every paint
  // through it is clipped away.
  if (dc.type == DcObject::Type::Info) return QRegion();
  QRegion r(CanvasOf(dc).bounds());
  // Only surface contexts have a system clip; memory bitmaps are limited by their own bounds and
  // the selected clip.
  if (dc.type == DcObject::Type::Surface) r &= dc.systemClip;
  if (dc.st.clip) r &= *dc.st.clip;
  return r;
}

void PaintRegion(const DcObject& dc, const QRegion& pixels, COLORREF color, int rop2) {
  Canvas c = CanvasOf(dc);
  // A canvas that is not valid and the R2_NOP mix both leave the target unchanged.
  if (!c.valid() || rop2 == R2_NOP) return;
  QRegion area = pixels & Visible(dc);
  // The colour is converted once to the target's pixel form before the loops, so mono and 32-bit
  // targets share the same code below.
  uint32_t p = c.adapt(PixelFromColor(color));
  for (const QRect& r : area) {
    for (int y = r.top(); y <= r.bottom(); ++y) {
      // Copy mode ignores the existing pixel, so whole spans are filled at once; every other mix
      // must read each pixel and combine it through Rop2.
      if (rop2 == R2_COPYPEN) {
        c.fillSpan(r.left(), r.right() + 1, y, p);
        continue;
      }
      for (int x = r.left(); x <= r.right(); ++x) c.write(x, y, Rop2(rop2, p, c.read(x, y)));
    }
  }
}

BrushSampler::BrushSampler(const DcObject& dc, const Canvas& target, const BrushObject* brush) : target_(target) {
  // Null and BS_NULL brushes mark the sampler hollow and leave every colour at zero; at() then
  // returns 0, so callers check hollow() first.
  if (!brush || brush->style == BS_NULL) {
    hollow_ = true;
    return;
  }
  solid_ = target.adapt(PixelFromColor(brush->color));
  // A pattern brush without a bitmap keeps its solid colour. Text and background colours and the
  // brush origin are captured now, so later changes to the context do not affect this sampler.
  if (brush->style == BS_PATTERN && brush->pattern) {
    pattern_ = brush->pattern.get();
    // The cast only lets the pattern be wrapped in a Canvas; the sampler reads through it and
    // never writes.
    patternCanvas_.image = const_cast<QImage*>(&pattern_->image);
    patternCanvas_.mono = pattern_->mono();
    fore_ = target.adapt(PixelFromColor(dc.st.textColor));
    back_ = target.adapt(PixelFromColor(dc.st.bkColor));
    org_ = dc.st.brushOrg;
  }
}

void PaintWithBrush(const DcObject& dc, const QRegion& pixels, const BrushObject* brush, int rop2) {
  // Hollow brushes paint nothing; solid brushes and pattern brushes without a bitmap take the
  // single-colour path.
  if (!brush || brush->style == BS_NULL) return;
  if (brush->style != BS_PATTERN || !brush->pattern) {
    PaintRegion(dc, pixels, brush->color, rop2);
    return;
  }
  Canvas c = CanvasOf(dc);
  if (!c.valid() || rop2 == R2_NOP) return;
  BrushSampler sampler(dc, c, brush);
  QRegion area = pixels & Visible(dc);
  for (const QRect& r : area)
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) c.write(x, y, Rop2(rop2, sampler.at(x, y), c.read(x, y)));
}

// Each row becomes runs of consecutive pixels with non-zero alpha, each a rectangle one pixel
// high; e.g. alphas 0,255,255,0,255 at offset (10,5) give (11,5,2,1) and (14,5,1,1). Rows are read
// as 32-bit pixels.
QRegion RegionFromCoverage(const QImage& coverage, QPoint offset) {
  std::vector<QRect> rects;
  for (int y = 0; y < coverage.height(); ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(coverage.constScanLine(y));
    int x = 0;
    const int w = coverage.width();
    while (x < w) {
      while (x < w && qAlpha(row[x]) == 0) ++x;
      if (x >= w) break;
      int start = x;
      while (x < w && qAlpha(row[x]) != 0) ++x;
      rects.emplace_back(start + offset.x(), y + offset.y(), x - start, 1);
    }
  }
  QRegion r;
  // The runs come row by row, left to right, and never overlap, which is the order setRects takes
  // them in.
  if (!rects.empty()) r.setRects(rects.data(), static_cast<int>(rects.size()));
  return r;
}

QRegion RasterizePath(const QPainterPath& path, const QRect& limit) {
  // The box is grown by one pixel on each side to take in pixels at its rounded edges, then
  // limited to `limit`.
  QRect box = path.boundingRect().toAlignedRect().adjusted(-1, -1, 1, 1) & limit;
  if (box.isEmpty()) return QRegion();
  // Rendered in bands of rows so that memory stays small for tall shapes.
  constexpr int kBand = 256;
  QRegion result;
  for (int top = box.top(); top <= box.bottom(); top += kBand) {
    // The last band is shorter: a box of 600 rows starting at 0 gives bands 0-255, 256-511 and
    // 512-599 (88 rows).
    QRect band(box.left(), top, box.width(), std::min(kBand, box.bottom() + 1 - top));
    QImage cover(band.size(), QImage::Format_ARGB32_Premultiplied);
    // An image that cannot be allocated makes the whole result empty rather than partial.
    if (cover.isNull()) return QRegion();
    cover.fill(0);
    {
      QPainter p(&cover);
      // Without antialiasing each pixel is either fully covered or untouched, so any non-zero
      // alpha marks a covered pixel.
      p.setRenderHint(QPainter::Antialiasing, false);
      // Translating by the band's top-left draws the device-coordinate path onto the band image;
      // RegionFromCoverage adds the offset back.
      p.translate(-band.topLeft());
      p.fillPath(path, Qt::white);
    }
    result += RegionFromCoverage(cover, band.topLeft());
  }
  return result;
}

std::optional<QRegion> RegionOfPath(const QPainterPath& path) {
  QRect box = path.boundingRect().toAlignedRect();
  // nullopt keeps a too-large shape apart from an empty but valid region; e.g. a path 40000 pixels
  // wide gives nullopt.
  if (box.width() > 32767 || box.height() > 32767) return std::nullopt;  // beyond the coordinate space
  // The limit is the box grown by one pixel, matching RasterizePath's own margin, so nothing of
  // the path is cut off.
  return RasterizePath(path, box.adjusted(-1, -1, 1, 1));
}

std::shared_ptr<BrushObject> ResolveBrush(HBRUSH brush) {
  auto value = reinterpret_cast<uintptr_t>(brush);
  // Handle values 1 to 31 name system colours plus one; e.g. value 6 becomes the brush of system
  // colour 5. Other values are looked up as ordinary brushes.
  if (value >= 1 && value <= 31) brush = GetSysColorBrush(static_cast<int>(value - 1));
  return LookupBrush(brush);
}

std::shared_ptr<DcObject> NewDC(DcObject::Type type) {
  auto dc = std::make_shared<DcObject>();
  dc->type = type;
  // Each new context starts with the stock black pen, white brush and system font, each held so
  // that the selection is counted.
  dc->st.pen = Held(Lookup(GetStockObject(BLACK_PEN)), GetStockObject(BLACK_PEN));
  dc->st.brush = Held(Lookup(GetStockObject(WHITE_BRUSH)), GetStockObject(WHITE_BRUSH));
  dc->st.font = Held(Lookup(GetStockObject(SYSTEM_FONT)), GetStockObject(SYSTEM_FONT));
  // Only memory contexts select a bitmap; the default one makes CanvasOf use the thread's scratch
  // pixel until a real bitmap is selected.
  if (type == DcObject::Type::Memory) {
    HBITMAP def = DefaultBitmap();
    dc->st.bitmap = Held(Lookup(def), def);
  }
  return dc;
}

HDC RegisterDC(std::shared_ptr<DcObject> dc) {
  HDC h = static_cast<HDC>(Register(dc));
  // The context keeps its own handle, which RestoreDC compares and records as the owner of a
  // selected bitmap.
  dc->handle = h;
  return h;
}

}  // namespace gdi

using namespace gdi;

HDC CreateCompatibleDC(HDC hdc) {
  // A null reference context is allowed; a non-null one must be a live context, though nothing is
  // taken from it.
  if (hdc && !LookupDC(hdc)) return nullptr;
  return RegisterDC(NewDC(DcObject::Type::Memory));
}

HDC CreateSurfaceDC(QImage* target, QPoint deviceOrigin, const QRegion& clip) {
  // A null target gives an information context, which answers queries but has nothing to draw on.
  if (!target) return RegisterDC(NewDC(DcObject::Type::Info));
  // Only 32-bit formats are accepted; any other format returns null and registers nothing.
  switch (target->format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
      break;
    default:
      return nullptr;
  }
  auto dc = NewDC(DcObject::Type::Surface);
  dc->surface = target;
  dc->surfaceOrigin = deviceOrigin;
  dc->systemClip = clip;
  return RegisterDC(dc);
}

BOOL SetSurfaceClip(HDC hdc, const QRegion& clip) {
  auto dc = LookupDC(hdc);
  if (!dc || dc->type != DcObject::Type::Surface) return FALSE;
  dc->systemClip = clip;
  return TRUE;
}

BOOL DeleteDC(HDC hdc) {
  // Only a live context can be deleted; any other handle returns FALSE without touching the table.
  if (!LookupDC(hdc)) return FALSE;
  return Unregister(hdc) ? TRUE : FALSE;
}

int SaveDC(HDC hdc) {
  auto dc = LookupDC(hdc);
  if (!dc) return 0;
  // The whole state is copied, selected objects included, so each saved level holds its own
  // counted selections; the return is the new depth, e.g. 1 after the first save.
  dc->saved.push_back(dc->st);
  return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int savedDC) {
  auto dc = LookupDC(hdc);
  if (!dc) return FALSE;
  const int depth = static_cast<int>(dc->saved.size());
  // Negative values count back from the newest save: with depth 3, -1 gives level 3 and -3 gives
  // level 1; 0 or anything beyond the depth fails.
  int level = savedDC < 0 ? depth + 1 + savedDC : savedDC;
  if (level < 1 || level > depth) return FALSE;
  DcState restored = dc->saved[level - 1];
  if (dc->type == DcObject::Type::Memory) {
    // The saved bitmap must not have moved into another context meanwhile.
    auto* b = restored.bitmap.as<BitmapObject>();
    // The shared default bitmap may be selected in any number of contexts, so it is exempt from
    // the ownership check.
    if (b && b->stock) b = nullptr;
    // Holding the table mutex keeps the check of selectedInto and the claim on it together against
    // other threads.
    std::lock_guard lock(TableMutex());
    if (b && b->selectedInto && b->selectedInto != hdc) return FALSE;
    if (b) b->selectedInto = hdc;
  }
  // Restoring a level discards it and every newer save; e.g. depth 3 restored to level 2 leaves
  // depth 1.
  dc->saved.resize(level - 1);
  dc->st = restored;
  return TRUE;
}

int GetDeviceCaps(HDC hdc, int index) {
  if (!LookupDC(hdc)) return 0;
  switch (index) {
    case DRIVERVERSION:
      // The values are fixed and describe a 1920x1080, 32-bit, 96 dpi display whatever the
      // context.
      return 0x4000;
    case TECHNOLOGY:
      return DT_RASDISPLAY;
    case HORZSIZE:
      return 508;  // 1920 px at 96 dpi
    case VERTSIZE:
      return 286;
    case HORZRES:
      return 1920;
    case VERTRES:
      return 1080;
    case BITSPIXEL:
      return 32;
    case PLANES:
      return 1;
    case NUMBRUSHES:
    case NUMPENS:
    case NUMCOLORS:
      return -1;
    case NUMFONTS:
      return 0;
    case RASTERCAPS:
      return RC_BITBLT | RC_STRETCHBLT | RC_DI_BITMAP | RC_DIBTODEV;
    case LOGPIXELSX:
    case LOGPIXELSY:
      return 96;
    case SIZEPALETTE:
      return 0;
    default:
      return 0;
  }
}

// ---- Attributes ----
namespace {
// Swap stores the new value and returns the previous one, or returns `failure` with nothing
// changed for an unknown handle; the cast lets callers pass other types, such as an int mode.
template <class T, class V>
T Swap(HDC hdc, T DcState::*field, V value, T failure) {
  auto dc = LookupDC(hdc);
  if (!dc) return failure;
  T old = dc->st.*field;
  dc->st.*field = static_cast<T>(value);
  return old;
}
template <class T>
T Get(HDC hdc, T DcState::*field, T failure) {
  auto dc = LookupDC(hdc);
  return dc ? dc->st.*field : failure;
}
}  // namespace

// The top byte is masked off before storing, so e.g. 0x02FF0000 is stored as 0x00FF0000.
COLORREF SetTextColor(HDC hdc, COLORREF c) { return Swap(hdc, &DcState::textColor, c & 0xFFFFFF, CLR_INVALID); }
COLORREF GetTextColor(HDC hdc) { return Get(hdc, &DcState::textColor, CLR_INVALID); }
COLORREF SetBkColor(HDC hdc, COLORREF c) { return Swap(hdc, &DcState::bkColor, c & 0xFFFFFF, CLR_INVALID); }
COLORREF GetBkColor(HDC hdc) { return Get(hdc, &DcState::bkColor, CLR_INVALID); }
int SetBkMode(HDC hdc, int mode) {
  // An invalid mode returns 0 before the context is touched, the same value an unknown handle
  // gives.
  if (mode != TRANSPARENT && mode != OPAQUE) return 0;
  return Swap(hdc, &DcState::bkMode, mode, 0);
}
int GetBkMode(HDC hdc) { return Get(hdc, &DcState::bkMode, 0); }
int SetROP2(HDC hdc, int mode) {
  // Mix modes must lie in R2_BLACK..R2_WHITE; anything else returns 0 and keeps the current mode.
  if (mode < R2_BLACK || mode > R2_WHITE) return 0;
  return Swap(hdc, &DcState::rop2, mode, 0);
}
int GetROP2(HDC hdc) { return Get(hdc, &DcState::rop2, 0); }
int SetStretchBltMode(HDC hdc, int mode) {
  if (mode < BLACKONWHITE || mode > HALFTONE) return 0;
  return Swap(hdc, &DcState::stretchMode, mode, 0);
}
int GetStretchBltMode(HDC hdc) { return Get(hdc, &DcState::stretchMode, 0); }
int SetPolyFillMode(HDC hdc, int mode) {
  if (mode != ALTERNATE && mode != WINDING) return 0;
  return Swap(hdc, &DcState::polyFillMode, mode, 0);
}
int GetPolyFillMode(HDC hdc) { return Get(hdc, &DcState::polyFillMode, 0); }
// Alignment flags are stored as given, without checking.
UINT SetTextAlign(HDC hdc, UINT align) { return Swap(hdc, &DcState::textAlign, align, GDI_ERROR); }
UINT GetTextAlign(HDC hdc) { return Get(hdc, &DcState::textAlign, GDI_ERROR); }

BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  auto dc = LookupDC(hdc);
  if (!dc) return FALSE;
  if (old) *old = {dc->st.brushOrg.x(), dc->st.brushOrg.y()};
  dc->st.brushOrg = QPoint(x, y);
  return TRUE;
}

// ---- Coordinates ----
int SetMapMode(HDC hdc, int mode) {
  auto dc = LookupDC(hdc);
  // Non-text modes fail with 0 and leave the mode unchanged; setting MM_TEXT again returns
  // MM_TEXT.
  if (!dc || mode != MM_TEXT) return 0;  // only text mode (1 unit = 1 pixel) is supported
  int old = dc->st.mapMode;
  dc->st.mapMode = mode;
  return old;
}
int GetMapMode(HDC hdc) { return Get(hdc, &DcState::mapMode, 0); }

namespace {
BOOL SetOrigin(HDC hdc, QPoint DcState::*field, QPoint value, bool relative, LPPOINT old) {
  auto dc = LookupDC(hdc);
  if (!dc) return FALSE;
  QPoint& o = dc->st.*field;
  if (old) *old = {o.x(), o.y()};
  // Relative calls add to the current origin and absolute ones replace it; `old` receives the
  // value from before either change.
  o = relative ? o + value : value;
  return TRUE;
}
}  // namespace

BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  return SetOrigin(hdc, &DcState::viewportOrg, QPoint(x, y), false, old);
}
BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT old) {
  return SetOrigin(hdc, &DcState::viewportOrg, QPoint(dx, dy), true, old);
}
BOOL GetViewportOrgEx(HDC hdc, LPPOINT out) {
  auto dc = LookupDC(hdc);
  if (!dc || !out) return FALSE;
  *out = {dc->st.viewportOrg.x(), dc->st.viewportOrg.y()};
  return TRUE;
}
BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  return SetOrigin(hdc, &DcState::windowOrg, QPoint(x, y), false, old);
}
BOOL OffsetWindowOrgEx(HDC hdc, int dx, int dy, LPPOINT old) {
  return SetOrigin(hdc, &DcState::windowOrg, QPoint(dx, dy), true, old);
}
BOOL GetWindowOrgEx(HDC hdc, LPPOINT out) {
  auto dc = LookupDC(hdc);
  if (!dc || !out) return FALSE;
  *out = {dc->st.windowOrg.x(), dc->st.windowOrg.y()};
  return TRUE;
}
BOOL LPtoDP(HDC hdc, LPPOINT points, int count) {
  auto dc = LookupDC(hdc);
  // A null array is allowed only with no points; a count of 0 or less converts nothing and
  // succeeds.
  if (!dc || (count > 0 && !points)) return FALSE;
  for (int i = 0; i < count; ++i) {
    // The conversion is a translation: device = logical - window origin + viewport origin; e.g.
    // with window origin (10,0) and viewport origin (0,5), (20,20) becomes (10,25).
    QPoint d = ToDevice(*dc, points[i].x, points[i].y);
    points[i] = {d.x(), d.y()};
  }
  return TRUE;
}
BOOL DPtoLP(HDC hdc, LPPOINT points, int count) {
  auto dc = LookupDC(hdc);
  if (!dc || (count > 0 && !points)) return FALSE;
  for (int i = 0; i < count; ++i) {
    QPoint l = ToLogical(*dc, QPoint(points[i].x, points[i].y));
    points[i] = {l.x(), l.y()};
  }
  return TRUE;
}

BOOL GdiFlush() { return TRUE; }  // drawing is never batched
