// Paths: figures recorded between BeginPath and EndPath, then stroked, filled or made a region.
#include "platform/gdi/dc.h"
#include "platform/gdi/region_shapes.h"
#include "platform/gdi/wingdi.h"

using namespace gdi;

namespace {

// The completed path of a context, taken out of it (a path is used up by drawing it).
std::optional<QPainterPath> TakePath(DcObject& dc) {
  // Only a path ended by EndPath can be used. The fill rule comes from the polygon fill mode at
  // the time of use. The path is then cleared, so a second StrokePath or FillPath returns FALSE.
  if (!dc.pathClosed) return std::nullopt;
  QPainterPath p = dc.path;
  p.setFillRule(dc.st.polyFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
  dc.path = QPainterPath();
  dc.pathClosed = false;
  return p;
}

// Filling closes every open figure.
QPainterPath ClosedForFill(const QPainterPath& p) {
  QPainterPath closed;
  closed.setFillRule(p.fillRule());
  // Curves are flattened into polygons. A figure with fewer than two points is dropped, and an
  // open figure gets its first point appended as the closing line.
  for (const QPolygonF& poly : p.toSubpathPolygons()) {
    if (poly.size() < 2) continue;
    QPolygonF c = poly;
    if (c.front() != c.back()) c << c.front();
    closed.addPolygon(c);
  }
  return closed;
}

}  // namespace

BOOL BeginPath(HDC hdc) {
  auto dc = LookupDC(hdc);
  if (!dc) return FALSE;
  dc->path = QPainterPath();
  // Recording starts at the current position, converted to device coordinates.
  dc->path.moveTo(ToDevice(*dc, dc->st.position.x(), dc->st.position.y()));
  dc->pathOpen = true;
  dc->pathClosed = false;
  return TRUE;
}

BOOL EndPath(HDC hdc) {
  auto dc = LookupDC(hdc);
  // EndPath needs an open path, so calling it without BeginPath returns FALSE.
  if (!dc || !dc->pathOpen) return FALSE;
  dc->pathOpen = false;
  dc->pathClosed = true;
  return TRUE;
}

BOOL AbortPath(HDC hdc) {
  auto dc = LookupDC(hdc);
  if (!dc) return FALSE;
  dc->pathOpen = dc->pathClosed = false;
  dc->path = QPainterPath();
  return TRUE;
}

BOOL CloseFigure(HDC hdc) {
  auto dc = LookupDC(hdc);
  if (!dc || !dc->pathOpen) return FALSE;
  dc->path.closeSubpath();
  return TRUE;
}

BOOL StrokePath(HDC hdc) {
  auto dc = LookupDC(hdc);
  if (!dc) return FALSE;
  auto p = TakePath(*dc);
  if (!p) return FALSE;
  // Stroking uses the figures as recorded, so open figures stay open.
  StrokeDevicePath(*dc, *p);
  return TRUE;
}

BOOL FillPath(HDC hdc) {
  auto dc = LookupDC(hdc);
  if (!dc) return FALSE;
  auto p = TakePath(*dc);
  if (!p) return FALSE;
  // Unlike FillRect, this fill uses the context's mix mode.
  PaintWithBrush(*dc, RasterizePath(ClosedForFill(*p), DeviceArea(*dc)), dc->st.brush.as<BrushObject>(), dc->st.rop2);
  return TRUE;
}

BOOL StrokeAndFillPath(HDC hdc) {
  auto dc = LookupDC(hdc);
  if (!dc) return FALSE;
  auto p = TakePath(*dc);
  if (!p) return FALSE;
  QPainterPath closed = ClosedForFill(*p);
  PaintWithBrush(*dc, RasterizePath(closed, DeviceArea(*dc)), dc->st.brush.as<BrushObject>(), dc->st.rop2);
  StrokeDevicePath(*dc, closed);  // the outline includes the closing lines
  return TRUE;
}

HRGN PathToRegion(HDC hdc) {
  auto dc = LookupDC(hdc);
  if (!dc) return nullptr;
  auto p = TakePath(*dc);
  if (!p) return nullptr;
  auto pixels = RegionOfPath(ClosedForFill(*p));
  if (!pixels) return nullptr;
  auto r = std::make_shared<RegionObject>();
  r->region = *pixels;
  // The caller owns the returned region handle.
  return static_cast<HRGN>(Register(r));
}

BOOL SelectClipPath(HDC hdc, int mode) {
  HRGN rgn = PathToRegion(hdc);
  if (!rgn) return FALSE;
  int kind = ExtSelectClipRgn(hdc, rgn, mode);
  // The temporary region is deleted once ExtSelectClipRgn has used it. The path is consumed even
  // when the result is ERROR.
  DeleteObject(rgn);
  return kind != ERROR ? TRUE : FALSE;
}
