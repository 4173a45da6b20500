// Pens, brushes, pixels, lines and filled shapes. While a path is being recorded the line and
// shape calls add figures to it instead of drawing.
#include <QPainterPathStroker>

#include "platform/gdi/dc.h"
#include "platform/gdi/region_shapes.h"
#include "platform/gdi/wingdi.h"

namespace gdi {
namespace {

// Dash lengths (on, off, ...) of the cosmetic pen styles.
std::vector<int> DashPattern(int style) {
  // The lengths are pixel counts stepped by ThinLine. PS_SOLID, PS_INSIDEFRAME and any other style
  // get no pattern and draw solid.
  switch (style) {
    case PS_DASH:
      return {18, 6};
    case PS_DOT:
      return {3, 3};
    case PS_DASHDOT:
      return {9, 6, 3, 6};
    case PS_DASHDOTDOT:
      return {9, 3, 3, 3, 3, 3};
    default:
      return {};
  }
}

// Pixel painter for thin lines: checks the visible region once per call.
struct Plotter {
  // The members are initialised in declaration order from `dc`, so `box` and `simple` depend on
  // `visible` being declared above them. `dc` is held by reference, so a Plotter must not outlive
  // its context.
  const DcObject& dc;
  Canvas canvas = CanvasOf(dc);
  QRegion visible = Visible(dc);
  QRect box = visible.boundingRect();
  bool simple = visible.rectCount() == 1;
  void plot(QPoint p, COLORREF color, int rop2) const {
    // The box test is cheap, and the full region test runs only when the visible area is more than
    // one rectangle.
    if (!canvas.valid() || !box.contains(p) || (!simple && !visible.contains(p))) return;
    // The colour is converted to the canvas pixel format, then mixed with the pixel already there
    // through the mix mode.
    uint32_t v = canvas.adapt(PixelFromColor(color));
    canvas.write(p.x(), p.y(), Rop2(rop2, v, canvas.read(p.x(), p.y())));
  }
};

// Bresenham from `a` towards `b`, `b` itself excluded; the dash pattern runs along the pixels.
void ThinLine(const DcObject& dc, const Plotter& plotter, QPoint a, QPoint b, const PenObject& pen) {
  const std::vector<int> dashes = DashPattern(pen.style);
  // `dashLeft` counts the pixels remaining in the current dash segment.
  int dashIndex = 0, dashLeft = dashes.empty() ? 0 : dashes[0];
  // `dy` is kept negative, as this error form of Bresenham needs, and `err` starts at dx + dy.
  int dx = std::abs(b.x() - a.x()), dy = -std::abs(b.y() - a.y());
  int sx = a.x() < b.x() ? 1 : -1, sy = a.y() < b.y() ? 1 : -1;
  int err = dx + dy;
  QPoint p = a;
  // The loop stops on reaching `b`, so the end pixel is never plotted and a == b draws nothing.
  while (p != b) {
    // Even pattern indices are the drawn dashes. Gaps are filled with the background colour only
    // in OPAQUE mode.
    bool on = dashes.empty() || dashIndex % 2 == 0;
    if (on)
      plotter.plot(p, pen.color, dc.st.rop2);
    else if (dc.st.bkMode == OPAQUE)
      plotter.plot(p, dc.st.bkColor, dc.st.rop2);
    // The pattern advances once per plotted step, diagonal steps included. Example: PS_DOT gives
    // three pixels on, then three off.
    if (!dashes.empty() && --dashLeft == 0) {
      dashIndex = (dashIndex + 1) % static_cast<int>(dashes.size());
      dashLeft = dashes[dashIndex];
    }
    // Both tests can pass, which makes a diagonal step. Example: a (0,0) to b (3,1) gives dx 3, dy
    // -1, err 2, and plots (0,0), (1,0) and (2,1) before stopping at (3,1).
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      p.rx() += sx;
    }
    if (e2 <= dx) {
      err += dx;
      p.ry() += sy;
    }
  }
}

const PenObject* PenOf(const DcObject& dc) { return dc.st.pen.as<PenObject>(); }
// A missing pen or a PS_NULL pen draws nothing.
bool PenVisible(const PenObject* pen) { return pen && pen->style != PS_NULL; }

// Wide pens: the stroked outline with round ends and joins, filled.
void WideStroke(const DcObject& dc, const QPainterPath& path, const PenObject& pen) {
  QPainterPathStroker stroker;
  stroker.setWidth(pen.width);
  stroker.setCapStyle(Qt::RoundCap);
  stroker.setJoinStyle(Qt::RoundJoin);
  // The half-pixel shift puts integer coordinates on pixel centres. Winding fill keeps overlapping
  // parts of the outline filled instead of cancelling them out.
  QPainterPath outline = stroker.createStroke(path.translated(0.5, 0.5));
  outline.setFillRule(Qt::WindingFill);
  // Wide strokes are solid in the pen colour, and the pen's dash style has no effect on them.
  PaintRegion(dc, RasterizePath(outline, DeviceArea(dc)), pen.color, dc.st.rop2);
}

}  // namespace

void StrokeLine(DcObject& dc, QPoint from, QPoint to) {
  const PenObject* pen = PenOf(dc);
  if (!PenVisible(pen)) return;
  // Pens wider than one pixel are outlined and filled. A width of one takes the Bresenham path.
  if (pen->width > 1) {
    QPainterPath p(from);
    p.lineTo(to);
    WideStroke(dc, p, *pen);
    return;
  }
  Plotter plotter{dc};
  ThinLine(dc, plotter, from, to, *pen);
}

void StrokeDevicePath(DcObject& dc, const QPainterPath& path) {
  const PenObject* pen = PenOf(dc);
  if (!PenVisible(pen)) return;
  if (pen->width > 1) {
    WideStroke(dc, path, *pen);
    return;
  }
  Plotter plotter{dc};
  // Curves arrive flattened into polygons. Because ThinLine skips each end pixel, a shared vertex
  // is plotted once, and the final point of each figure is not plotted.
  for (const QPolygonF& poly : path.toSubpathPolygons()) {
    for (int i = 0; i + 1 < poly.size(); ++i) {
      QPoint a = poly[i].toPoint(), b = poly[i + 1].toPoint();
      // Segments that round to a single point are skipped.
      if (a != b) ThinLine(dc, plotter, a, b, *pen);
    }
  }
}

}  // namespace gdi

using namespace gdi;

namespace {

// While recording is on, line and shape calls append to dc.path and draw nothing.
bool Recording(const DcObject& dc) { return dc.pathOpen; }

// Fill (brush) then outline (pen) of a closed device path.
void FillAndOutline(DcObject& dc, const QPainterPath& fill, const QPainterPath& outline) {
  // The fill is painted first and the outline stroked over it, so the pen covers the brush along
  // the edge.
  PaintWithBrush(dc, RasterizePath(fill, DeviceArea(dc)), dc.st.brush.as<BrushObject>(), dc.st.rop2);
  StrokeDevicePath(dc, outline);
}

QPolygonF DevicePolygon(const DcObject& dc, const POINT* points, int count) {
  QPolygonF poly;
  // Each point is mapped from logical to device coordinates.
  for (int i = 0; i < count; ++i) poly << QPointF(ToDevice(dc, points[i].x, points[i].y));
  return poly;
}

}  // namespace

// ---- Pens and brushes ----

HPEN CreatePen(int style, int width, COLORREF color) {
  // Only the style bits are kept, and styles numbered above PS_INSIDEFRAME are rejected.
  style &= PS_STYLE_MASK;
  if (style > PS_INSIDEFRAME) return nullptr;
  auto p = std::make_shared<PenObject>();
  p->style = style;
  // Widths of zero or less become 1, which selects the thin-line drawing.
  p->width = width < 1 ? 1 : width;
  // Only the low three bytes of the colour are kept.
  p->color = color & 0xFFFFFF;
  return static_cast<HPEN>(Register(p));
}

HPEN CreatePenIndirect(const LOGPEN* pen) {
  return pen ? CreatePen(static_cast<int>(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor) : nullptr;
}

HBRUSH CreateSolidBrush(COLORREF color) {
  auto b = std::make_shared<BrushObject>();
  b->color = color & 0xFFFFFF;
  return static_cast<HBRUSH>(Register(b));
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  auto src = LookupBitmap(bitmap);
  if (!src) return nullptr;
  auto b = std::make_shared<BrushObject>();
  b->style = BS_PATTERN;
  b->pattern = CopyBitmap(*src);
  // If the bitmap cannot be copied, no brush is registered and the call returns null.
  if (!b->pattern) return nullptr;
  return static_cast<HBRUSH>(Register(b));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
  if (!brush) return nullptr;
  switch (brush->lbStyle) {
    case BS_SOLID:
      return CreateSolidBrush(brush->lbColor);
    case BS_NULL:
      // A null brush returns the stock object rather than creating a new one.
      return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    case BS_PATTERN:
      // For BS_PATTERN, lbHatch carries the bitmap handle.
      return CreatePatternBrush(reinterpret_cast<HBITMAP>(brush->lbHatch));
    default:
      return nullptr;  // hatched brushes are not supported
  }
}

// ---- Pixels ----

COLORREF GetPixel(HDC hdc, int x, int y) {
  auto dc = LookupDC(hdc);
  if (!dc) return CLR_INVALID;
  QPoint d = ToDevice(*dc, x, y);
  // The point is checked after mapping to device coordinates. Points outside the visible area
  // return CLR_INVALID.
  if (!Visible(*dc).contains(d)) return CLR_INVALID;
  return ColorFromPixel(CanvasOf(*dc).read(d.x(), d.y()));
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
  auto dc = LookupDC(hdc);
  if (!dc) return CLR_INVALID;
  QPoint d = ToDevice(*dc, x, y);
  Canvas c = CanvasOf(*dc);
  if (!c.valid() || !Visible(*dc).contains(d)) return CLR_INVALID;
  c.write(d.x(), d.y(), c.adapt(PixelFromColor(color)));
  // The returned colour is read back from the canvas rather than echoed from the argument.
  return ColorFromPixel(c.read(d.x(), d.y()));
}

BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color) {
  auto dc = LookupDC(hdc);
  if (!dc) return FALSE;
  // SetPixel's result is ignored, so the call returns TRUE whenever the context exists.
  SetPixel(hdc, x, y, color);
  return TRUE;
}

// ---- Lines ----

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old) {
  auto dc = LookupDC(hdc);
  if (!dc) return FALSE;
  // The position is kept in logical coordinates, while the recorded path gets the device point.
  if (old) *old = {dc->st.position.x(), dc->st.position.y()};
  dc->st.position = QPoint(x, y);
  if (Recording(*dc)) dc->path.moveTo(ToDevice(*dc, x, y));
  return TRUE;
}

BOOL GetCurrentPositionEx(HDC hdc, LPPOINT out) {
  auto dc = LookupDC(hdc);
  if (!dc || !out) return FALSE;
  *out = {dc->st.position.x(), dc->st.position.y()};
  return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
  auto dc = LookupDC(hdc);
  if (!dc) return FALSE;
  // The start point is mapped at the time of drawing, so a mapping change made since MoveToEx
  // moves it.
  QPoint from = ToDevice(*dc, dc->st.position.x(), dc->st.position.y());
  QPoint to = ToDevice(*dc, x, y);
  if (Recording(*dc))
    dc->path.lineTo(to);
  else
    StrokeLine(*dc, from, to);
  // The position advances whether the line was drawn or recorded.
  dc->st.position = QPoint(x, y);
  return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* points, int count) {
  auto dc = LookupDC(hdc);
  if (!dc || !points || count < 2) return FALSE;
  QPolygonF poly = DevicePolygon(*dc, points, count);
  if (Recording(*dc)) {
    // A recorded polyline starts a new figure and leaves the current position alone.
    dc->path.moveTo(poly[0]);
    for (int i = 1; i < count; ++i) dc->path.lineTo(poly[i]);
    return TRUE;
  }
  // Each segment excludes its end pixel, so the last point of the polyline is not drawn.
  for (int i = 0; i + 1 < count; ++i) StrokeLine(*dc, poly[i].toPoint(), poly[i + 1].toPoint());
  return TRUE;
}

BOOL PolylineTo(HDC hdc, const POINT* points, DWORD count) {
  auto dc = LookupDC(hdc);
  if (!dc || !points) return FALSE;
  // Each point goes through LineTo, which moves the current position. A count of 0 draws nothing
  // and returns TRUE.
  for (DWORD i = 0; i < count; ++i) LineTo(hdc, points[i].x, points[i].y);
  return TRUE;
}

BOOL PolyBezierTo(HDC hdc, const POINT* points, DWORD count) {
  auto dc = LookupDC(hdc);
  // Points come in groups of three: two control points, then the end point.
  if (!dc || !points || count % 3 != 0) return FALSE;
  // The curve starts at the current position. When recording, the curve continues from the
  // recorded path's own current point.
  QPainterPath curve(ToDevice(*dc, dc->st.position.x(), dc->st.position.y()));
  for (DWORD i = 0; i < count; i += 3) {
    QPointF c1 = ToDevice(*dc, points[i].x, points[i].y), c2 = ToDevice(*dc, points[i + 1].x, points[i + 1].y);
    QPointF end = ToDevice(*dc, points[i + 2].x, points[i + 2].y);
    if (Recording(*dc)) dc->path.cubicTo(c1, c2, end);
    curve.cubicTo(c1, c2, end);
  }
  if (!Recording(*dc)) StrokeDevicePath(*dc, curve);
  // The position is set to the last end point in logical coordinates. A count of 0 leaves it
  // unchanged.
  if (count) dc->st.position = QPoint(points[count - 1].x, points[count - 1].y);
  return TRUE;
}

BOOL PolyBezier(HDC hdc, const POINT* points, DWORD count) {
  auto dc = LookupDC(hdc);
  // The count must be 1 + 3n: a start point followed by n curves.
  if (!dc || !points || count < 1 || (count - 1) % 3 != 0) return FALSE;
  QPoint saved = dc->st.position;
  if (Recording(*dc)) dc->path.moveTo(ToDevice(*dc, points[0].x, points[0].y));
  // The start point is set as the position for the moment so that PolyBezierTo begins its curve
  // there.
  dc->st.position = QPoint(points[0].x, points[0].y);
  BOOL ok = PolyBezierTo(hdc, points + 1, count - 1);
  dc->st.position = saved;  // PolyBezier leaves the current position alone
  return ok;
}

// ---- Filled shapes ----

BOOL Polygon(HDC hdc, const POINT* points, int count) {
  auto dc = LookupDC(hdc);
  // Fewer than two points fail.
  if (!dc || !points || count < 2) return FALSE;
  QPolygonF poly = DevicePolygon(*dc, points, count);
  if (Recording(*dc)) {
    dc->path.moveTo(poly[0]);
    for (int i = 1; i < count; ++i) dc->path.lineTo(poly[i]);
    dc->path.closeSubpath();
    return TRUE;
  }
  QPainterPath fill;
  // The context's polygon fill mode picks the rule. The same closed path then serves as both fill
  // and outline.
  fill.setFillRule(dc->st.polyFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
  poly << poly.front();
  fill.addPolygon(poly);
  FillAndOutline(*dc, fill, fill);
  return TRUE;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  auto dc = LookupDC(hdc);
  if (!dc) return FALSE;
  QRect r = DeviceRect(*dc, left, top, right, bottom);
  if (Recording(*dc)) {
    // The recorded rectangle is one pixel smaller, so its edges run through the outermost pixels,
    // with the right and bottom edges excluded.
    QRectF f(r.x(), r.y(), r.width() - 1, r.height() - 1);
    dc->path.addPolygon(QPolygonF(f));
    dc->path.closeSubpath();
    return TRUE;
  }
  const PenObject* pen = PenOf(*dc);
  const auto* brush = dc->st.brush.as<BrushObject>();
  if (!PenVisible(pen)) {
    // Without a pen the fill is one pixel smaller on the right and at the bottom.
    PaintWithBrush(*dc, QRegion(r.adjusted(0, 0, -1, -1)), brush, dc->st.rop2);
    return TRUE;
  }
  // With a pen, an empty rectangle draws nothing and still succeeds.
  if (r.width() < 1 || r.height() < 1) return TRUE;
  const int w = pen->width;
  if (w <= 1) {
    // The fill sits one pixel inside every edge, and the frame is the one-pixel ring around it.
    // Example: a 10 by 6 rectangle fills 8 by 4 and frames 28 pixels.
    PaintWithBrush(*dc, QRegion(r.adjusted(1, 1, -1, -1)), brush, dc->st.rop2);
    QRegion frame = QRegion(r) - QRegion(r.adjusted(1, 1, -1, -1));
    if (pen->style == PS_SOLID || pen->style == PS_INSIDEFRAME) {
      PaintRegion(*dc, frame, pen->color, dc->st.rop2);
    } else {
      QPainterPath outline;
      outline.addPolygon(QPolygonF(QRectF(r.x(), r.y(), r.width() - 1, r.height() - 1)));
      outline.closeSubpath();
      StrokeDevicePath(*dc, outline);
    }
    return TRUE;
  }
  // Wide pens: the frame lies inside the rectangle for PS_INSIDEFRAME, else centred on its edge.
  QRect outer = pen->style == PS_INSIDEFRAME ? r : r.adjusted(-(w / 2), -(w / 2), (w - 1) / 2, (w - 1) / 2);
  QRect inner = outer.adjusted(w, w, -w, -w);
  PaintWithBrush(*dc, QRegion(inner), brush, dc->st.rop2);
  // The frame is everything in `outer` that is not in `inner`.
  PaintRegion(*dc, QRegion(outer) - QRegion(inner), pen->color, dc->st.rop2);
  return TRUE;
}

namespace {

// Ellipses and rounded rectangles: the outline runs through the outermost pixels (right and
// bottom edges excluded); the fill covers the inside.
template <class Build>
BOOL RoundShape(HDC hdc, int left, int top, int right, int bottom, Build build) {
  auto dc = LookupDC(hdc);
  if (!dc) return FALSE;
  QRect r = DeviceRect(*dc, left, top, right, bottom);
  // The outline box is one pixel smaller so the outline passes through the outermost pixels, while
  // the fill uses the full rectangle.
  QPainterPath outline = build(QRectF(r.x(), r.y(), r.width() - 1, r.height() - 1));
  if (Recording(*dc)) {
    // Recording happens before the size check, so a figure is added even for an empty box.
    dc->path.addPath(outline);
    return TRUE;
  }
  if (r.width() < 1 || r.height() < 1) return TRUE;
  FillAndOutline(*dc, build(QRectF(r)), outline);
  return TRUE;
}

}  // namespace

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  return RoundShape(hdc, left, top, right, bottom, [](const QRectF& box) {
    QPainterPath p;
    p.addEllipse(box);
    return p;
  });
}

BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height) {
  return RoundShape(hdc, left, top, right, bottom, [=](const QRectF& box) {
    QPainterPath p;
    // Negative corner sizes are used as their magnitude and halved into radii.
    p.addRoundedRect(box, std::abs(width) / 2.0, std::abs(height) / 2.0);
    return p;
  });
}
