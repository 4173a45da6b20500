// Rectangles and edges drawn in brushes and the system colours.
#include <algorithm>

#include "platform/gdi/dc.h"
#include "platform/gdi/wingdi.h"

using namespace gdi;

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  auto dc = LookupDC(hdc);
  auto b = ResolveBrush(brush);
  if (!dc || !rect || !b) return FALSE;
  // A fill ignores the mix mode, like a pattern copy.
  PaintWithBrush(*dc, QRegion(DeviceRect(*dc, *rect)), b.get(), R2_COPYPEN);
  return TRUE;
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  auto dc = LookupDC(hdc);
  auto b = ResolveBrush(brush);
  if (!dc || !rect || !b) return FALSE;
  // An empty or inverted rectangle draws nothing but still returns TRUE.
  if (rect->right <= rect->left || rect->bottom <= rect->top) return TRUE;
  QRect r = DeviceRect(*dc, *rect);
  // The frame is the rectangle minus its one-pixel inset: a 4x3 rectangle keeps 12 - 2 = 10
  // pixels.
  PaintWithBrush(*dc, QRegion(r) - QRegion(r.adjusted(1, 1, -1, -1)), b.get(), R2_COPYPEN);
  return TRUE;
}

BOOL InvertRect(HDC hdc, const RECT* rect) {
  auto dc = LookupDC(hdc);
  if (!dc || !rect) return FALSE;
  // As Rop2 computes it, R2_NOT depends only on the destination pixel, so the colour argument
  // takes no part.
  PaintRegion(*dc, QRegion(DeviceRect(*dc, *rect)), 0, R2_NOT);
  return TRUE;
}

BOOL DrawFocusRect(HDC hdc, const RECT* rect) {
  auto dc = LookupDC(hdc);
  if (!dc || !rect) return FALSE;
  QRect r = DeviceRect(*dc, *rect);
  if (r.isEmpty()) return TRUE;
  // Every other pixel of the one-pixel frame, on a checkerboard fixed to the device, inverted.
  QRegion frame = QRegion(r) - QRegion(r.adjusted(1, 1, -1, -1));
  // For a 3x3 rectangle at the origin, the dots kept are the four corners, where x + y is even.
  // The centre pixel is not part of the frame.
  std::vector<QRect> dots;
  for (const QRect& f : frame)
    for (int y = f.top(); y <= f.bottom(); ++y)
      for (int x = f.left(); x <= f.right(); ++x)
        if (((x + y) & 1) == 0) dots.emplace_back(x, y, 1, 1);
  // QRegion::setRects expects its rectangles sorted by y, then by x.
  std::sort(dots.begin(), dots.end(),
            [](const QRect& a, const QRect& b) { return a.y() != b.y() ? a.y() < b.y() : a.x() < b.x(); });
  QRegion pattern;
  if (!dots.empty()) pattern.setRects(dots.data(), static_cast<int>(dots.size()));
  PaintRegion(*dc, pattern, 0, R2_NOT);
  return TRUE;
}

namespace {

// One ring of an edge: top and left in one colour, bottom and right in another; the bottom-left
// and top-right corners belong to the second colour.
void Ring(const DcObject& dc, const QRect& r, COLORREF topLeft, COLORREF bottomRight, UINT sides) {
  const int l = r.left(), t = r.top(), rr = r.left() + r.width(), b = r.top() + r.height();
  // Top and left stop one pixel short, so the top-right and bottom-left corners go to the second
  // colour. For a 4x3 ring, the top covers x 0 to 2, and the right covers y 0 to 2 at x 3.
  if (sides & BF_TOP) PaintRegion(dc, QRegion(l, t, rr - l - 1, 1), topLeft, R2_COPYPEN);
  if (sides & BF_LEFT) PaintRegion(dc, QRegion(l, t, 1, b - t - 1), topLeft, R2_COPYPEN);
  if (sides & BF_BOTTOM) PaintRegion(dc, QRegion(l, b - 1, rr - l, 1), bottomRight, R2_COPYPEN);
  if (sides & BF_RIGHT) PaintRegion(dc, QRegion(rr - 1, t, 1, b - t), bottomRight, R2_COPYPEN);
}

}  // namespace

BOOL DrawEdge(HDC hdc, LPRECT rect, UINT edge, UINT flags) {
  auto dc = LookupDC(hdc);
  if (!dc || !rect) return FALSE;
  if (flags & BF_DIAGONAL) return FALSE;  // diagonal edges are not supported
  QRect r = DeviceRect(*dc, *rect);
  const UINT sides = flags & BF_RECT;
  COLORREF outerTL = 0, outerBR = 0, innerTL = 0, innerBR = 0;
  const bool outer = edge & BDR_OUTER, inner = edge & BDR_INNER;
  // Mono and flat styles take precedence over the raised and sunken bits. If a ring has both its
  // raised and sunken bits set, the sunken colours, assigned later, win.
  if (flags & BF_MONO) {
    outerTL = outerBR = GetSysColor(COLOR_WINDOWFRAME);
    innerTL = innerBR = GetSysColor(COLOR_WINDOW);
  } else if (flags & BF_FLAT) {
    outerTL = outerBR = GetSysColor(COLOR_BTNSHADOW);
    innerTL = innerBR = GetSysColor(COLOR_BTNFACE);
  } else {
    if (edge & BDR_RAISEDOUTER) outerTL = GetSysColor(COLOR_3DLIGHT), outerBR = GetSysColor(COLOR_3DDKSHADOW);
    if (edge & BDR_SUNKENOUTER) outerTL = GetSysColor(COLOR_BTNSHADOW), outerBR = GetSysColor(COLOR_BTNHIGHLIGHT);
    if (edge & BDR_RAISEDINNER) innerTL = GetSysColor(COLOR_BTNHIGHLIGHT), innerBR = GetSysColor(COLOR_BTNSHADOW);
    if (edge & BDR_SUNKENINNER) innerTL = GetSysColor(COLOR_3DDKSHADOW), innerBR = GetSysColor(COLOR_3DLIGHT);
  }
  auto shrink = [&](QRect q) {
    // Only the sides that were drawn move inward, each by one pixel.
    return q.adjusted(sides & BF_LEFT ? 1 : 0, sides & BF_TOP ? 1 : 0, sides & BF_RIGHT ? -1 : 0,
                      sides & BF_BOTTOM ? -1 : 0);
  };
  // Each ring is drawn only while the rectangle is still non-empty, the outer ring before the
  // inner one.
  if (outer && r.width() > 0 && r.height() > 0) {
    Ring(*dc, r, outerTL, outerBR, sides);
    r = shrink(r);
  }
  if (inner && r.width() > 0 && r.height() > 0) {
    Ring(*dc, r, innerTL, innerBR, sides);
    r = shrink(r);
  }
  if ((flags & BF_MIDDLE) && r.width() > 0 && r.height() > 0)
    PaintRegion(*dc, QRegion(r), GetSysColor(flags & BF_MONO ? COLOR_WINDOW : COLOR_BTNFACE), R2_COPYPEN);
  // The remaining interior is written back in logical coordinates: its top-left is mapped back
  // from device space and its device size is added unchanged.
  if (flags & BF_ADJUST) {
    QPoint tl = ToLogical(*dc, r.topLeft());
    *rect = {tl.x(), tl.y(), tl.x() + r.width(), tl.y() + r.height()};
  }
  return TRUE;
}
