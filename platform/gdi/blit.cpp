// Block transfers: BitBlt, StretchBlt and PatBlt with any three-operand raster operation, the
// mono/colour conversions, stretch modes and the DIB-to-device calls.
#include "platform/gdi/blit.h"

#include <algorithm>
#include <cmath>

#include "platform/gdi/wingdi.h"

namespace gdi {

namespace {

constexpr uint32_t kOutside = 0xFF000000u;  // marks source pixels outside the source bitmap

// Converts a source pixel to the destination's terms: a mono source shows the destination's text
// colour for 0 and background colour for 1; a colour source on a mono destination is white where
// it equals the source context's background colour and black elsewhere.
struct Converter {
  bool srcMono, dstMono;
  uint32_t fore, back, srcKey;
  uint32_t operator()(uint32_t s) const {
    if (srcMono && !dstMono) return s ? back : fore;
    if (!srcMono && dstMono) return s == srcKey ? 0xFFFFFFu : 0u;
    return s;
  }
};

// Source pixels of one row-run mapped onto destination columns for the stretch mode.
uint32_t Combine(int mode, uint32_t acc, uint32_t v, int& count, uint64_t sums[3]) {
  ++count;
  switch (mode) {
    case BLACKONWHITE:
      return count == 1 ? v : (acc & v);
    case WHITEONBLACK:
      return count == 1 ? v : (acc | v);
    case HALFTONE:
      sums[0] += (v >> 16) & 0xFF;
      sums[1] += (v >> 8) & 0xFF;
      sums[2] += v & 0xFF;
      return acc;
    default:
      return count == 1 ? v : acc;
  }
}

}  // namespace

BOOL Transfer(const DcObject& dst, QRect dstRect, const BlitSource* src, QRect srcRect, DWORD rop) {
  Canvas dc = CanvasOf(dst);
  if (dst.type == DcObject::Type::Info) return TRUE;  // nothing to draw on
  if (!dc.valid()) return FALSE;
  const uint8_t index = RopIndex(rop);
  const bool usesSource = RopUsesSource(index);
  if (usesSource && (!src || !src->canvas.valid())) return FALSE;
  if (dstRect.width() == 0 || dstRect.height() == 0) return TRUE;

  // A negative extent runs backwards from its origin pixel (x + w + 1 .. x); a negative extent on
  // one side only mirrors that axis.
  auto halfOpen = [](QRect r) {
    int x = r.x(), y = r.y(), w = r.width(), h = r.height();
    if (w < 0) {
      x += w + 1;
      w = -w;
    }
    if (h < 0) {
      y += h + 1;
      h = -h;
    }
    return QRect(x, y, w, h);
  };
  bool flipX = false, flipY = false;
  if (usesSource) {
    flipX = (dstRect.width() < 0) != (srcRect.width() < 0);
    flipY = (dstRect.height() < 0) != (srcRect.height() < 0);
    srcRect = halfOpen(srcRect);
    if (srcRect.width() == 0 || srcRect.height() == 0) return TRUE;
  }
  dstRect = halfOpen(dstRect);

  const int dw = dstRect.width(), dh = dstRect.height();
  QRegion area = QRegion(dstRect) & Visible(dst);
  if (area.isEmpty()) return TRUE;

  BrushSampler pattern(dst, dc, dst.st.brush.as<BrushObject>());
  const bool usesPattern = RopUsesPattern(index);

  // Snapshot the part of the source that exists (source and destination may be the same image).
  // Offsets along srcRect map into it; anything outside the source bitmap is not drawn.
  std::vector<uint32_t> source;
  QRect avail;
  int sw = 0, sh = 0;
  if (usesSource) {
    sw = srcRect.width();
    sh = srcRect.height();
    const Canvas& sc = src->canvas;
    Converter conv{sc.mono, dc.mono, PixelFromColor(dst.st.textColor), PixelFromColor(dst.st.bkColor),
                   PixelFromColor(src->bkColor)};
    if (dc.mono) {
      conv.fore = MonoPixel(conv.fore);
      conv.back = MonoPixel(conv.back);
    }
    avail = srcRect & sc.bounds();
    if (avail.isEmpty()) return TRUE;
    source.resize(static_cast<size_t>(avail.width()) * avail.height());
    const bool src32 = !sc.mono && sc.image->format() != QImage::Format_BGR888;
    const bool plain = !sc.mono && !dc.mono;  // colour to colour: no conversion
    for (int sy = avail.top(); sy <= avail.bottom(); ++sy) {
      uint32_t* out = &source[static_cast<size_t>(sy - avail.top()) * avail.width()];
      if (src32 && plain) {
        const uint32_t* in = reinterpret_cast<const uint32_t*>(sc.constRow(sy)) + sc.origin.x();
        for (int sx = avail.left(); sx <= avail.right(); ++sx) out[sx - avail.left()] = in[sx] & 0xFFFFFF;
        continue;
      }
      for (int sx = avail.left(); sx <= avail.right(); ++sx) out[sx - avail.left()] = conv(sc.read(sx, sy));
    }
  }
  // Source pixel at offsets (xx, yy) along srcRect, or kOutside.
  auto sourceAt = [&](int xx, int yy) -> uint32_t {
    const int sx = srcRect.left() + xx, sy = srcRect.top() + yy;
    if (sx < avail.left() || sx > avail.right() || sy < avail.top() || sy > avail.bottom()) return kOutside;
    return source[static_cast<size_t>(sy - avail.top()) * avail.width() + (sx - avail.left())];
  };

  const bool oneToOne = !usesSource || (sw == dw && sh == dh);
  const int mode = dst.st.stretchMode;
  // Source span [first, last) for destination offset i along an axis of lengths s (source), d (dest).
  auto span = [](int i, int s, int d, bool flip, int& first, int& last) {
    int j = flip ? d - 1 - i : i;
    first = static_cast<int>(static_cast<int64_t>(j) * s / d);
    last = static_cast<int>(static_cast<int64_t>(j + 1) * s / d);
    if (last <= first) last = first + 1;
  };
  const bool shrinking = usesSource && (sw > dw || sh > dh) && mode != COLORONCOLOR;
  const QRect box = area.boundingRect();  // only these destination columns are ever looked up

  if (!shrinking) {
    // One source pixel per destination pixel: columns mapped once, rows through direct pointers.
    std::vector<int> cols(usesSource ? box.width() : 0);  // index into a snapshot row, or -1
    for (int i = 0; i < static_cast<int>(cols.size()); ++i) {
      const int off = box.left() + i - dstRect.left();
      int sx0, last;
      if (oneToOne)
        sx0 = flipX ? dw - 1 - off : off;
      else
        span(off, sw, dw, flipX, sx0, last);
      const int sx = srcRect.left() + sx0;
      cols[i] = sx < avail.left() || sx > avail.right() ? -1 : sx - avail.left();
    }
    const bool dst32 = !dc.mono && dc.image->format() != QImage::Format_BGR888;
    for (const QRect& r : area) {
      for (int y = r.top(); y <= r.bottom(); ++y) {
        const uint32_t* srow = nullptr;
        if (usesSource) {
          int sy0, last;
          if (oneToOne)
            sy0 = flipY ? dh - 1 - (y - dstRect.top()) : y - dstRect.top();
          else
            span(y - dstRect.top(), sh, dh, flipY, sy0, last);
          const int sy = srcRect.top() + sy0;
          if (sy < avail.top() || sy > avail.bottom()) continue;  // outside the source bitmap
          srow = &source[static_cast<size_t>(sy - avail.top()) * avail.width()];
        }
        uint32_t* drow = dst32 ? reinterpret_cast<uint32_t*>(dc.row(y)) + dc.origin.x() : nullptr;
        for (int x = r.left(); x <= r.right(); ++x) {
          uint32_t sv = 0;
          if (srow) {
            const int c = cols[x - box.left()];
            if (c < 0) continue;
            sv = srow[c];
          }
          uint32_t p = usesPattern ? pattern.at(x, y) : 0;
          if (drow)
            drow[x] = 0xFF000000u | Rop3(index, p, sv, drow[x] & 0xFFFFFF);
          else
            dc.write(x, y, Rop3(index, p, sv, dc.read(x, y)));
        }
      }
    }
    return TRUE;
  }

  // Shrinking in the AND, OR or averaging modes: every dropped source pixel takes part.
  for (const QRect& r : area) {
    for (int y = r.top(); y <= r.bottom(); ++y) {
      int sy0, sy1;
      span(y - dstRect.top(), sh, dh, flipY, sy0, sy1);
      if (sh <= dh) sy1 = sy0 + 1;
      for (int x = r.left(); x <= r.right(); ++x) {
        int sx0, sx1;
        span(x - dstRect.left(), sw, dw, flipX, sx0, sx1);
        if (sw <= dw) sx1 = sx0 + 1;
        uint32_t sv = 0;
        int count = 0;
        uint64_t sums[3] = {0, 0, 0};
        bool outside = false;
        for (int yy = sy0; yy < sy1 && !outside; ++yy)
          for (int xx = sx0; xx < sx1; ++xx) {
            uint32_t v = sourceAt(xx, yy);
            if (v == kOutside) {
              outside = true;
              break;
            }
            sv = Combine(mode, sv, v, count, sums);
          }
        if (outside) continue;  // parts outside the source bitmap are not drawn
        if (mode == HALFTONE && count > 0)
          sv = uint32_t((sums[0] / count) << 16 | (sums[1] / count) << 8 | (sums[2] / count));
        if (dc.mono) sv = MonoPixel(sv);
        uint32_t p = usesPattern ? pattern.at(x, y) : 0;
        dc.write(x, y, Rop3(index, p, sv, dc.read(x, y)));
      }
    }
  }
  return TRUE;
}

}  // namespace gdi

using namespace gdi;

namespace {

bool SourceOf(HDC hdc, BlitSource& out, std::shared_ptr<DcObject>& keep) {
  keep = LookupDC(hdc);
  if (!keep) return false;
  out.canvas = CanvasOf(*keep);
  out.bkColor = keep->st.bkColor;
  return true;
}

}  // namespace

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop) {
  return StretchBlt(dest, x, y, width, height, src, xSrc, ySrc, width, height, rop);
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int srcWidth, int srcHeight,
                DWORD rop) {
  auto dc = LookupDC(dest);
  if (!dc) return FALSE;
  QPoint d = ToDevice(*dc, x, y);
  QRect dstRect(d.x(), d.y(), width, height);
  if (!RopUsesSource(RopIndex(rop))) return Transfer(*dc, dstRect, nullptr, QRect(), rop);
  BlitSource source;
  std::shared_ptr<DcObject> keep;
  if (!src || !SourceOf(src, source, keep)) return FALSE;
  QPoint s = ToDevice(*keep, xSrc, ySrc);
  return Transfer(*dc, dstRect, &source, QRect(s.x(), s.y(), srcWidth, srcHeight), rop);
}

BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop) {
  auto dc = LookupDC(hdc);
  if (!dc || RopUsesSource(RopIndex(rop))) return FALSE;
  QPoint d = ToDevice(*dc, x, y);
  return Transfer(*dc, QRect(d.x(), d.y(), width, height), nullptr, QRect(), rop);
}
