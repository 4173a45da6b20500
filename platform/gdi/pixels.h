// Internal: pixel access in device coordinates and the raster-operation arithmetic.
// Pixel values are 0x00RRGGBB; a mono pixel reads as 0 (black) or 0xFFFFFF (white).
#pragma once

#include <QImage>
#include <QRect>
#include <cstdint>

#include "platform/gdi/gdidefs.h"

namespace gdi {

inline uint32_t PixelFromColor(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
inline COLORREF ColorFromPixel(uint32_t p) { return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16); }
// The nearer of black and white, as a mono surface shows a colour.
inline uint32_t MonoPixel(uint32_t p) {
  int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
  int toBlack = r * r + g * g + b * b;
  int toWhite = (255 - r) * (255 - r) + (255 - g) * (255 - g) + (255 - b) * (255 - b);
  return toWhite < toBlack ? 0xFFFFFFu : 0u;
}

// Three-operand raster operation by its truth-table index (bits 16-23 of the code): bit
// (p << 2 | s << 1 | d) of the index is the result for pattern bit p, source bit s, destination d.
inline uint32_t Rop3(uint8_t index, uint32_t p, uint32_t s, uint32_t d) {
  switch (index) {
    case 0xCC:
      return s;
    case 0x88:
      return s & d;
    case 0xEE:
      return s | d;
    case 0x66:
      return s ^ d;
    case 0xF0:
      return p;
    case 0x00:
      return 0;
    case 0xFF:
      return 0xFFFFFF;
    default:
      break;
  }
  uint32_t r = 0;
  for (int bit = 0; bit < 8; ++bit) {
    if (!(index & (1u << bit))) continue;
    uint32_t term = (bit & 4) ? p : ~p;
    term &= (bit & 2) ? s : ~s;
    term &= (bit & 1) ? d : ~d;
    r |= term;
  }
  return r & 0xFFFFFF;
}
inline uint8_t RopIndex(DWORD rop) { return static_cast<uint8_t>((rop >> 16) & 0xFF); }
inline bool RopUsesSource(uint8_t i) { return ((i >> 2) & 0x33) != (i & 0x33); }
inline bool RopUsesPattern(uint8_t i) { return ((i >> 4) & 0x0F) != (i & 0x0F); }

// Two-operand mix (R2_*): bit (p << 1 | d) of (mode - 1) is the result.
inline uint32_t Rop2(int mode, uint32_t p, uint32_t d) {
  if (mode == R2_COPYPEN) return p;
  unsigned index = static_cast<unsigned>(mode - 1) & 0xF;
  uint32_t r = 0;
  for (int bit = 0; bit < 4; ++bit) {
    if (!(index & (1u << bit))) continue;
    uint32_t term = (bit & 2) ? p : ~p;
    term &= (bit & 1) ? d : ~d;
    r |= term;
  }
  return r & 0xFFFFFF;
}

// A drawing target: an image seen through device coordinates.
struct Canvas {
  QImage* image = nullptr;
  bool bottomUp = false;
  QPoint origin;  // device (0,0) lies at this image pixel
  bool mono = false;

  bool valid() const { return image != nullptr && !image->isNull(); }
  // The device-space rectangle the image covers.
  QRect bounds() const { return valid() ? QRect(-origin.x(), -origin.y(), image->width(), image->height()) : QRect(); }
  uchar* row(int y) const {
    int iy = y + origin.y();
    if (bottomUp) iy = image->height() - 1 - iy;
    return image->scanLine(iy);
  }
  const uchar* constRow(int y) const {
    int iy = y + origin.y();
    if (bottomUp) iy = image->height() - 1 - iy;
    return image->constScanLine(iy);
  }
  // Unchecked: (x, y) must lie inside bounds().
  uint32_t read(int x, int y) const {
    int ix = x + origin.x();
    const uchar* r = constRow(y);
    switch (image->format()) {
      case QImage::Format_Mono:
        return (r[ix >> 3] & (0x80 >> (ix & 7))) ? 0xFFFFFFu : 0u;
      case QImage::Format_BGR888:
        return (uint32_t(r[ix * 3 + 2]) << 16) | (r[ix * 3 + 1] << 8) | r[ix * 3];
      default:
        return reinterpret_cast<const uint32_t*>(r)[ix] & 0xFFFFFF;
    }
  }
  void write(int x, int y, uint32_t v) const {
    int ix = x + origin.x();
    uchar* r = row(y);
    switch (image->format()) {
      case QImage::Format_Mono:
        if (v & 1)
          r[ix >> 3] |= uchar(0x80 >> (ix & 7));
        else
          r[ix >> 3] &= uchar(~(0x80 >> (ix & 7)));
        break;
      case QImage::Format_BGR888:
        r[ix * 3] = uchar(v);
        r[ix * 3 + 1] = uchar(v >> 8);
        r[ix * 3 + 2] = uchar(v >> 16);
        break;
      default:
        reinterpret_cast<uint32_t*>(r)[ix] = 0xFF000000u | v;
        break;
    }
  }
  // Writes `v` over the span [x0, x1) of row y (v already in the target's form).
  void fillSpan(int x0, int x1, int y, uint32_t v) const {
    if (image->format() == QImage::Format_Mono || image->format() == QImage::Format_BGR888) {
      for (int x = x0; x < x1; ++x) write(x, y, v);
      return;
    }
    uint32_t* r = reinterpret_cast<uint32_t*>(row(y)) + origin.x();
    for (int x = x0; x < x1; ++x) r[x] = 0xFF000000u | v;
  }
  // A colour as this target stores it (mono targets keep black or white).
  uint32_t adapt(uint32_t p) const { return mono ? MonoPixel(p) : p; }
};

}  // namespace gdi
