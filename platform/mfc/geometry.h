// CPoint, CSize and CRect: the geometry value types of the class library over POINT, SIZE, RECT.
#pragma once

#include <algorithm>

#include "platform/win/types.h"

// Derives from SIZE, so a CSize can go wherever a SIZE or SIZE* is expected; CPoint and CRect do
// the same for POINT and RECT.
class CSize : public SIZE {
 public:
  CSize() : SIZE{0, 0} {}
  CSize(int x, int y) : SIZE{x, y} {}
  CSize(SIZE s) : SIZE(s) {}
  bool operator==(SIZE o) const { return cx == o.cx && cy == o.cy; }
  bool operator!=(SIZE o) const { return !(*this == o); }
};

class CPoint : public POINT {
 public:
  CPoint() : POINT{0, 0} {}
  CPoint(int x0, int y0) : POINT{x0, y0} {}
  CPoint(POINT p) : POINT(p) {}
  // Splits a message LPARAM into low word x and high word y. Each is sign-extended through short,
  // so positions left of or above the origin stay negative: 0x0005FFFE gives (-2, 5). Explicit, so
  // a plain integer does not silently become a point.
  explicit CPoint(LPARAM lp) : POINT{static_cast<short>(lp & 0xFFFF), static_cast<short>((lp >> 16) & 0xFFFF)} {}
  void Offset(int dx, int dy) { x += dx, y += dy; }
  bool operator==(POINT o) const { return x == o.x && y == o.y; }
  bool operator!=(POINT o) const { return !(*this == o); }
  CPoint operator+(POINT o) const { return CPoint(x + o.x, y + o.y); }
  CPoint operator-(POINT o) const { return CPoint(x - o.x, y - o.y); }
  CPoint& operator+=(POINT o) { return x += o.x, y += o.y, *this; }
  CPoint& operator-=(POINT o) { return x -= o.x, y -= o.y, *this; }
};

class CRect : public RECT {
 public:
  CRect() : RECT{0, 0, 0, 0} {}
  CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
  CRect(const RECT& r) : RECT(r) {}
  CRect(const RECT* r) : RECT(r ? *r : RECT{0, 0, 0, 0}) {}
  CRect(POINT p, SIZE s) : RECT{p.x, p.y, p.x + s.cx, p.y + s.cy} {}
  CRect(POINT topLeft, POINT bottomRight) : RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y} {}

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  CSize Size() const { return CSize(Width(), Height()); }
  // Returns a reference over left and top read as a CPoint, so assigning through it moves the
  // corner; BottomRight does the same for right and bottom.
  CPoint& TopLeft() { return *reinterpret_cast<CPoint*>(&left); }
  CPoint& BottomRight() { return *reinterpret_cast<CPoint*>(&right); }
  CPoint TopLeft() const { return CPoint(left, top); }
  CPoint BottomRight() const { return CPoint(right, bottom); }
  // Integer division truncates: (0, 0, 5, 5) centers on (2, 2).
  CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
  // Zero or negative width or height counts as empty; (5, 5, 5, 10) is empty but not null, since
  // null needs all four values zero.
  bool IsRectEmpty() const { return right <= left || bottom <= top; }
  bool IsRectNull() const { return left == 0 && right == 0 && top == 0 && bottom == 0; }
  // Right and bottom are exclusive: (0, 0, 10, 10) holds (9, 9) but not (10, 5).
  bool PtInRect(POINT p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  void SetRect(int l, int t, int r, int b) { left = l, top = t, right = r, bottom = b; }
  void SetRectEmpty() { SetRect(0, 0, 0, 0); }
  void OffsetRect(int dx, int dy) { left += dx, right += dx, top += dy, bottom += dy; }
  void OffsetRect(POINT p) { OffsetRect(p.x, p.y); }
  // Positive values push every side outward and negative ones pull it in; the Deflate forms negate
  // their arguments.
  void InflateRect(int dx, int dy) { left -= dx, top -= dy, right += dx, bottom += dy; }
  void InflateRect(int l, int t, int r, int b) { left -= l, top -= t, right += r, bottom += b; }
  void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
  void DeflateRect(int l, int t, int r, int b) { InflateRect(-l, -t, -r, -b); }
  void NormalizeRect() {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
  }
  // All four values are computed before SetRect writes, so a or b may be this rect. (0, 0, 10, 10)
  // with (5, 5, 20, 20) gives (5, 5, 10, 10); disjoint inputs leave (0, 0, 0, 0) and return false.
  bool IntersectRect(const RECT* a, const RECT* b) {
    SetRect(std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
            std::min(a->bottom, b->bottom));
    if (IsRectEmpty()) {
      SetRectEmpty();
      return false;
    }
    return true;
  }
  // Empty inputs add nothing: with one empty input the result is the other, and with two, the
  // result is b's values and the return is false.
  bool UnionRect(const RECT* a, const RECT* b) {
    CRect ra(a), rb(b);
    if (ra.IsRectEmpty()) return *this = rb, !rb.IsRectEmpty();
    if (rb.IsRectEmpty()) return *this = ra, true;
    SetRect(std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
            std::max(a->bottom, b->bottom));
    return true;
  }
  bool EqualRect(const RECT* o) const {
    return left == o->left && top == o->top && right == o->right && bottom == o->bottom;
  }
  bool operator==(const RECT& o) const { return EqualRect(&o); }
  bool operator!=(const RECT& o) const { return !EqualRect(&o); }
  // Lets a CRect be passed straight to functions that take RECT*.
  operator LPRECT() { return this; }
  operator LPCRECT() const { return this; }
};
