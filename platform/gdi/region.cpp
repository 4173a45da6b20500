// Regions: pixel sets made of rectangles, polygons and ellipses, combined, queried and painted.
#include <algorithm>
#include <cstring>

#include "platform/gdi/dc.h"
#include "platform/gdi/region_shapes.h"
#include "platform/gdi/wingdi.h"

namespace gdi {

// Most region calls return this result. An empty region gives NULLREGION, a region held as exactly
// one rectangle gives SIMPLEREGION, and any other region gives COMPLEXREGION.
int RegionKind(const QRegion& r) {
  if (r.isEmpty()) return NULLREGION;
  return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Corners may come in either order. Example: (10, 20, 4, 5) swaps to left 4, top 5, right 10,
// bottom 20, which gives a 6 by 15 rectangle whose right and bottom edges are excluded. Equal
// edges give zero width or height, so the rectangle is empty.
QRect OrderedRect(int left, int top, int right, int bottom) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  return QRect(left, top, right - left, bottom - top);
}

QPainterPath EllipsePath(const QRect& box) {
  QPainterPath p;
  p.addEllipse(QRectF(box));  // sampled at pixel centres: right and bottom edges fall outside
  return p;
}

QPainterPath RoundRectPath(const QRect& box, int ew, int eh) {
  QPainterPath p;
  // The full ellipse sizes are halved to get the corner radii. Example: ew 20 and eh 10 give radii
  // 10 and 5.
  p.addRoundedRect(QRectF(box), ew / 2.0, eh / 2.0);
  return p;
}

QPainterPath PolygonPath(const POINT* points, const INT* counts, int polygons, int fillMode) {
  QPainterPath p;
  // WINDING maps to the winding rule, and every other mode maps to even-odd.
  p.setFillRule(fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
  // The points lie in one flat array, with polygon i taking the next counts[i] of them. Example:
  // counts {3, 4} uses points 0..2 for the first polygon and 3..6 for the second.
  int base = 0;
  for (int i = 0; i < polygons; ++i) {
    QPolygonF poly;
    for (int k = 0; k < counts[i]; ++k) poly << QPointF(points[base + k].x, points[base + k].y);
    base += counts[i];
    // A polygon with fewer than two points adds no figure, but its points were still consumed
    // through `base`. Repeating the first point closes the figure.
    if (poly.size() >= 2) {
      poly << poly.front();
      p.addPolygon(poly);
    }
  }
  return p;
}

}  // namespace gdi

using namespace gdi;

namespace {

// The region is stored in a new shared RegionObject, and the handle returned by Register refers to
// it.
HRGN NewRegion(const QRegion& r) {
  auto o = std::make_shared<RegionObject>();
  o->region = r;
  return static_cast<HRGN>(Register(o));
}

// An empty optional gives a null handle instead of an empty region.
HRGN NewRegion(const std::optional<QRegion>& r) { return r ? NewRegion(*r) : nullptr; }

// True when sorted rectangles already form bands: equal tops share one bottom, do not overlap
// or touch within a band, and no band reaches into the next.
bool IsBanded(const std::vector<QRect>& rects) {
  // Only neighbouring pairs are checked, so this holds only for input sorted by top, then left.
  // Within a band, the last rectangle carries the band's bottom, and that bottom is compared with
  // the next band.
  for (size_t i = 1; i < rects.size(); ++i) {
    const QRect& a = rects[i - 1];
    const QRect& b = rects[i];
    if (a.top() == b.top()) {
      // right() is the last column inside, so right() + 1 is the exclusive edge. Rectangles that
      // touch (edge equals the next left) fail too, because bands must keep their runs apart.
      if (a.bottom() != b.bottom() || a.right() + 1 >= b.left()) return false;
    } else if (a.bottom() >= b.top()) {
      return false;
    }
  }
  return true;
}

}  // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  return NewRegion(QRegion(OrderedRect(left, top, right, bottom)));
}

// A null RECT pointer gives a null handle.
HRGN CreateRectRgnIndirect(const RECT* r) { return r ? CreateRectRgn(r->left, r->top, r->right, r->bottom) : nullptr; }

HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
  QRect box = OrderedRect(left, top, right, bottom);
  // An empty box gives an empty region without building a path.
  return box.isEmpty() ? NewRegion(QRegion()) : NewRegion(RegionOfPath(EllipsePath(box)));
}

HRGN CreateEllipticRgnIndirect(const RECT* r) {
  return r ? CreateEllipticRgn(r->left, r->top, r->right, r->bottom) : nullptr;
}

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height) {
  QRect box = OrderedRect(left, top, right, bottom);
  if (box.isEmpty()) return NewRegion(QRegion());
  // Negative corner sizes are used as their magnitude.
  return NewRegion(RegionOfPath(RoundRectPath(box, std::abs(width), std::abs(height))));
}

HRGN CreatePolyPolygonRgn(const POINT* points, const INT* counts, int polygons, int fillMode) {
  // Null arrays, zero polygons, or a fill mode other than the two known ones fail before anything
  // is read.
  if (!points || !counts || polygons <= 0 || (fillMode != ALTERNATE && fillMode != WINDING)) return nullptr;
  // Any negative count rejects the whole call before a point is read.
  for (int i = 0; i < polygons; ++i)
    if (counts[i] < 0) return nullptr;
  return NewRegion(RegionOfPath(PolygonPath(points, counts, polygons, fillMode)));
}

HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode) {
  // The single count is passed by address as a one-element counts array.
  return CreatePolyPolygonRgn(points, &count, 1, fillMode);
}

HRGN ExtCreateRegion(const XFORM* xform, DWORD size, const RGNDATA* data) {
  if (!data || size < sizeof(RGNDATAHEADER)) return nullptr;
  // Only the identity transform, or none at all, is accepted.
  if (xform && (xform->eM11 != 1 || xform->eM12 != 0 || xform->eM21 != 0 || xform->eM22 != 1 || xform->eDx != 0 ||
                xform->eDy != 0))
    return nullptr;  // transforms are not supported
  const RGNDATAHEADER& h = data->rdh;
  if (h.dwSize != sizeof(RGNDATAHEADER) || h.iType != RDH_RECTANGLES) return nullptr;
  // The product is formed in 64 bits so that a huge nCount cannot wrap around. The bytes after the
  // header must hold nCount RECTs, so nCount 3 needs 3 * sizeof(RECT) of them.
  if (static_cast<uint64_t>(h.nCount) * sizeof(RECT) > size - sizeof(RGNDATAHEADER)) return nullptr;
  std::vector<QRect> rects;
  rects.reserve(h.nCount);
  for (DWORD i = 0; i < h.nCount; ++i) {
    RECT r;
    // Each RECT is copied out of the byte buffer instead of being read through a cast pointer.
    std::memcpy(&r, data->Buffer + i * sizeof(RECT), sizeof r);
    // Empty and inverted rectangles are dropped, not normalised. Exclusive right and bottom edges
    // become a width and a height.
    if (r.right > r.left && r.bottom > r.top) rects.emplace_back(r.left, r.top, r.right - r.left, r.bottom - r.top);
  }
  // Rectangles may come in any order and overlap: unite them band by band.
  std::sort(rects.begin(), rects.end(), [](const QRect& a, const QRect& b) {
    return a.top() != b.top() ? a.top() < b.top() : a.left() < b.left();
  });
  if (IsBanded(rects)) {  // the usual case (rows of runs): taken as they are
    QRegion banded;
    // setRects takes the list as the region's rectangles directly, which is why the banded check
    // has to pass first.
    if (!rects.empty()) banded.setRects(rects.data(), static_cast<int>(rects.size()));
    return NewRegion(banded);
  }
  QRegion result;
  QRegion band;
  // Rectangles are united into a small region first. That region is merged into the result once it
  // holds more than 64 rectangles, and again after the last input.
  for (size_t i = 0; i < rects.size(); ++i) {
    band += rects[i];
    if (band.rectCount() > 64 || i + 1 == rects.size()) {
      result += band;
      band = QRegion();
    }
  }
  return NewRegion(result);
}

int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode) {
  // Only dest and src1 are needed for RGN_COPY, and src2 is looked up only for the other modes.
  auto d = LookupRegion(dest), a = LookupRegion(src1);
  if (!d || !a) return ERROR;
  if (mode == RGN_COPY) {
    d->region = a->region;
    return RegionKind(d->region);
  }
  auto b = LookupRegion(src2);
  if (!b) return ERROR;
  // The result is built in a temporary before it is stored, so dest may also be one of the
  // sources.
  QRegion r;
  switch (mode) {
    case RGN_AND:
      r = a->region & b->region;
      break;
    case RGN_OR:
      r = a->region | b->region;
      break;
    case RGN_XOR:
      r = a->region ^ b->region;
      break;
    case RGN_DIFF:
      r = a->region - b->region;
      break;
    default:
      // An unknown mode leaves dest unchanged.
      return ERROR;
  }
  d->region = r;
  return RegionKind(d->region);
}

BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom) {
  auto r = LookupRegion(rgn);
  if (!r) return FALSE;
  // The region's previous content is replaced completely.
  r->region = QRegion(OrderedRect(left, top, right, bottom));
  return TRUE;
}

int OffsetRgn(HRGN rgn, int dx, int dy) {
  auto r = LookupRegion(rgn);
  if (!r) return ERROR;
  r->region.translate(dx, dy);
  return RegionKind(r->region);
}

int GetRgnBox(HRGN rgn, LPRECT rect) {
  auto r = LookupRegion(rgn);
  if (!r || !rect) return ERROR;
  QRect b = r->region.boundingRect();
  // An empty region reports an all-zero box. Otherwise the right and bottom edges are converted to
  // exclusive coordinates as left + width.
  if (r->region.isEmpty())
    *rect = {0, 0, 0, 0};
  else
    *rect = {b.left(), b.top(), b.left() + b.width(), b.top() + b.height()};
  return RegionKind(r->region);
}

BOOL PtInRegion(HRGN rgn, int x, int y) {
  auto r = LookupRegion(rgn);
  return r && r->region.contains(QPoint(x, y)) ? TRUE : FALSE;
}

BOOL RectInRegion(HRGN rgn, const RECT* rect) {
  auto r = LookupRegion(rgn);
  if (!r || !rect) return FALSE;
  return r->region.intersects(OrderedRect(rect->left, rect->top, rect->right, rect->bottom)) ? TRUE : FALSE;
}

BOOL EqualRgn(HRGN a, HRGN b) {
  auto ra = LookupRegion(a), rb = LookupRegion(b);
  // An invalid handle yields ERROR rather than FALSE.
  if (!ra || !rb) return ERROR;
  // Compared as pixel sets: the same pixels may be held as different rectangle lists.
  return (ra->region ^ rb->region).isEmpty() ? TRUE : FALSE;
}

DWORD GetRegionData(HRGN rgn, DWORD size, LPRGNDATA data) {
  auto r = LookupRegion(rgn);
  if (!r) return 0;
  const DWORD count = static_cast<DWORD>(r->region.rectCount());
  const DWORD need = sizeof(RGNDATAHEADER) + count * sizeof(RECT);
  // With a null buffer, only the byte size needed is reported. Example: three rectangles need the
  // header plus 3 * sizeof(RECT).
  if (!data) return need;
  // A buffer that is too small gets nothing written to it, and the call returns 0.
  if (size < need) return 0;
  RGNDATAHEADER& h = data->rdh;
  h.dwSize = sizeof(RGNDATAHEADER);
  h.iType = RDH_RECTANGLES;
  h.nCount = count;
  h.nRgnSize = count * sizeof(RECT);
  QRect b = r->region.boundingRect();
  h.rcBound =
      r->region.isEmpty() ? RECT{0, 0, 0, 0} : RECT{b.left(), b.top(), b.left() + b.width(), b.top() + b.height()};
  DWORD i = 0;
  // The rectangles are written in the order the region stores them, each converted to exclusive
  // right and bottom edges.
  for (const QRect& q : r->region) {
    RECT rc{q.left(), q.top(), q.left() + q.width(), q.top() + q.height()};
    std::memcpy(data->Buffer + i++ * sizeof(RECT), &rc, sizeof rc);
  }
  return need;
}

// ---- Painting regions (region coordinates are device coordinates) ----

BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH brush) {
  auto dc = LookupDC(hdc);
  auto r = LookupRegion(rgn);
  auto b = ResolveBrush(brush);
  if (!dc || !r || !b) return FALSE;
  // The region is painted with R2_COPYPEN whatever the context's own mix mode is.
  PaintWithBrush(*dc, r->region, b.get(), R2_COPYPEN);
  return TRUE;
}

BOOL PaintRgn(HDC hdc, HRGN rgn) {
  auto dc = LookupDC(hdc);
  auto r = LookupRegion(rgn);
  if (!dc || !r) return FALSE;
  // The brush and mix mode are the ones currently selected in the context.
  PaintWithBrush(*dc, r->region, dc->st.brush.as<BrushObject>(), dc->st.rop2);
  return TRUE;
}

BOOL InvertRgn(HDC hdc, HRGN rgn) {
  auto dc = LookupDC(hdc);
  auto r = LookupRegion(rgn);
  if (!dc || !r) return FALSE;
  // R2_NOT inverts the destination, so the colour argument plays no part.
  PaintRegion(*dc, r->region, 0, R2_NOT);
  return TRUE;
}

BOOL FrameRgn(HDC hdc, HRGN rgn, HBRUSH brush, int width, int height) {
  auto dc = LookupDC(hdc);
  auto r = LookupRegion(rgn);
  auto b = ResolveBrush(brush);
  // Frame sizes below one pixel fail.
  if (!dc || !r || !b || width < 1 || height < 1) return FALSE;
  // The frame is what erosion by the brush size removes from the region.
  QRegion inner = r->region;
  // A pixel stays in `inner` only if every horizontal neighbour up to `width` away is also in the
  // region. Example: columns 0..9 with width 2 leave 2..7 in `inner`, so the frame is columns 0,
  // 1, 8 and 9.
  for (int dx = 1; dx <= width; ++dx) inner &= r->region.translated(dx, 0) & r->region.translated(-dx, 0);
  for (int dy = 1; dy <= height; ++dy) inner &= r->region.translated(0, dy) & r->region.translated(0, -dy);
  PaintWithBrush(*dc, r->region - inner, b.get(), R2_COPYPEN);
  return TRUE;
}
