// Bitmaps: device-dependent and 1-bit bitmaps, DIB sections with their memory layout, reading and
// writing device-independent rows.
#include <cstring>

#include "platform/gdi/blit.h"
#include "platform/gdi/wingdi.h"

using namespace gdi;

namespace {

// Rows of device-dependent bitmap bits are padded to 16 bits; DIB rows to 32 bits.
int DdbStride(int width, int bpp) { return ((width * bpp + 15) / 16) * 2; }
// Example: 10 pixels at 1 bpp is 10 bits, which rounds up to a 4-byte DIB row but a 2-byte DDB
// row. 3 pixels at 24 bpp is 72 bits, giving a 12-byte DIB row.
int DibStride(int width, int bpp) { return ((width * bpp + 31) / 32) * 4; }

// A null bitmap maps to a null handle, so callers can pass NewBitmap's result straight through
// when allocation fails.
HBITMAP RegisterBitmap(std::shared_ptr<BitmapObject> b) {
  return b ? static_cast<HBITMAP>(Register(std::move(b))) : nullptr;
}

// Reads or writes device-dependent bits (mono: 1 bit, MSB first; colour: 32-bit B,G,R,X).
void CopyDdbBits(BitmapObject& b, uchar* bits, LONG size, bool toBitmap) {
  // A temporary canvas over the bitmap's image lets the copy apply the same mono and bottom-up row
  // rules that drawing uses.
  Canvas c;
  c.image = &b.image;
  c.bottomUp = b.bottomUp;
  c.mono = b.mono();
  const int w = b.image.width(), h = b.image.height();
  const int bpp = b.mono() ? 1 : 32;
  // Example: width 20 gives 4 bytes per row for mono and 80 bytes for colour.
  const int stride = DdbStride(w, bpp);
  for (int y = 0; y < h; ++y) {
    // Only whole rows that fit inside size are touched; a partial last row is skipped entirely.
    // With stride 4 and size 10, rows 0 and 1 are copied.
    if (static_cast<int64_t>(y + 1) * stride > size) break;
    uchar* row = bits + static_cast<size_t>(y) * stride;
    for (int x = 0; x < w; ++x) {
      if (bpp == 1) {
        // Bit 7 is the leftmost pixel of each byte, so x = 10 sits in byte 1 under mask 0x20.
        // Writing to the bitmap turns any set bit into white.
        uchar mask = uchar(0x80 >> (x & 7));
        if (toBitmap)
          c.write(x, y, (row[x >> 3] & mask) ? 0xFFFFFFu : 0u);
        else if (c.read(x, y))
          row[x >> 3] |= mask;
        else
          row[x >> 3] &= uchar(~mask);
      } else {
        // Each colour pixel is one 32-bit word. The high byte is dropped when writing into the
        // bitmap, and reading back stores whatever the canvas returns.
        uint32_t* p = reinterpret_cast<uint32_t*>(row) + x;
        if (toBitmap)
          c.write(x, y, *p & 0xFFFFFF);
        else
          *p = c.read(x, y);
      }
    }
  }
}

// A device-independent picture read from caller memory, as an ordinary top-down bitmap.
std::shared_ptr<BitmapObject> BitmapFromDib(const BITMAPINFO* info, const void* bits) {
  if (!info || !bits) return nullptr;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  // Only uncompressed, single-plane pictures with positive width are decoded. A negative height
  // marks a top-down picture.
  if (h.biCompression != BI_RGB || h.biWidth <= 0 || h.biHeight == 0 || h.biPlanes != 1) return nullptr;
  const int bpp = h.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return nullptr;
  const int w = h.biWidth, ht = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  auto b = NewBitmap(w, ht, false);
  if (!b) return nullptr;
  const int stride = DibStride(w, bpp);
  const auto* src = static_cast<const uchar*>(bits);
  const int colors = bpp <= 8 ? (h.biClrUsed ? static_cast<int>(h.biClrUsed) : 1 << bpp) : 0;
  for (int y = 0; y < ht; ++y) {
    // For a bottom-up picture (positive height), output row y reads stored row ht-1-y, so the
    // result is always top-down.
    const uchar* row = src + static_cast<size_t>(h.biHeight > 0 ? ht - 1 - y : y) * stride;
    auto* out = reinterpret_cast<uint32_t*>(b->image.scanLine(y));
    for (int x = 0; x < w; ++x) {
      uint32_t v;
      if (bpp == 32) {
        v = reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
      } else if (bpp == 24) {
        v = (uint32_t(row[x * 3 + 2]) << 16) | (row[x * 3 + 1] << 8) | row[x * 3];
      } else {
        // At 4 bpp the even pixel is in the high nibble, so byte 0xAB gives 0xA at x = 0 and 0xB
        // at x = 1. At 1 bpp the most significant bit comes first.
        int i = bpp == 8   ? row[x]
                : bpp == 4 ? (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF
                           : (row[x >> 3] >> (7 - (x & 7))) & 1;
        if (i >= colors) i = 0;
        const RGBQUAD& q = info->bmiColors[i];
        v = (uint32_t(q.rgbRed) << 16) | (q.rgbGreen << 8) | q.rgbBlue;
      }
      // Every decoded pixel is made fully opaque.
      out[x] = 0xFF000000u | v;
    }
  }
  return b;
}

}  // namespace

// Only single-plane 1 or 32 bpp bitmaps are accepted, with bits in the DDB row layout. A mono
// bitmap without bits is filled black; a colour one keeps whatever NewBitmap produced.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  if (planes != 1) return nullptr;
  bool mono = bitsPerPixel == 1;
  if (!mono && bitsPerPixel != 32) return nullptr;
  auto b = NewBitmap(width, height, mono);
  if (!b) return nullptr;
  if (bits) {
    // The byte count comes from the requested size, so the caller's buffer must hold every padded
    // row.
    const LONG size = DdbStride(width, mono ? 1 : 32) * height;
    CopyDdbBits(*b, static_cast<uchar*>(const_cast<void*>(bits)), size, true);
  } else if (mono) {
    b->image.fill(0);  // new bitmaps start black
  }
  return RegisterBitmap(b);
}

HBITMAP CreateBitmapIndirect(const BITMAP* bm) {
  if (!bm) return nullptr;
  return CreateBitmap(bm->bmWidth, bm->bmHeight, bm->bmPlanes, bm->bmBitsPixel, bm->bmBits);
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
  auto dc = LookupDC(hdc);
  if (!dc) return nullptr;
  // As on the original system: a memory context with its default 1-bit bitmap gives 1-bit
  // bitmaps, and an empty size gives a 1x1 1-bit bitmap.
  if (width < 0 || height < 0) return nullptr;
  if (width == 0 || height == 0) return RegisterBitmap(NewBitmap(1, 1, true));
  // The result is colour unless the context is a memory context whose current canvas is mono.
  bool mono = dc->type == DcObject::Type::Memory && CanvasOf(*dc).mono;
  return RegisterBitmap(NewBitmap(width, height, mono));
}

// The pixel memory is zeroed, owned by the bitmap object, and wrapped by the QImage without
// copying. The pointer returned in *bits therefore aliases the drawn pixels for as long as the
// object lives.
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset) {
  if (bits) *bits = nullptr;
  if (!info || section != nullptr || usage != DIB_RGB_COLORS) return nullptr;  // no file mappings
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || h.biCompression != BI_RGB) return nullptr;
  if (h.biBitCount != 24 && h.biBitCount != 32) return nullptr;
  const int w = h.biWidth, ht = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  if (w <= 0 || ht == 0 || w > 32767 || ht > 32767) return nullptr;
  const int stride = DibStride(w, h.biBitCount);
  auto b = std::make_shared<BitmapObject>();
  b->storage.reset(new (std::nothrow) uchar[static_cast<size_t>(stride) * ht]());
  if (!b->storage) return nullptr;
  b->image = QImage(b->storage.get(), w, ht, stride, h.biBitCount == 32 ? QImage::Format_RGB32 : QImage::Format_BGR888);
  if (b->image.isNull()) return nullptr;
  // bottomUp records that the first stored row is the bottom of the picture, which the canvas uses
  // to map rows.
  b->bottomUp = h.biHeight > 0;
  b->dib = true;
  if (bits) *bits = b->storage.get();
  return RegisterBitmap(b);
}

// With null bits this returns the full size needed. Otherwise it copies and reports min(size,
// total), even when a trailing partial row is not actually copied.
LONG GetBitmapBits(HBITMAP bitmap, LONG size, LPVOID bits) {
  auto b = LookupBitmap(bitmap);
  if (!b || size < 0) return 0;
  const LONG total = DdbStride(b->image.width(), b->mono() ? 1 : 32) * b->image.height();
  if (!bits) return total;
  CopyDdbBits(*b, static_cast<uchar*>(bits), std::min(size, total), false);
  return std::min(size, total);
}

LONG SetBitmapBits(HBITMAP bitmap, DWORD size, const void* bits) {
  auto b = LookupBitmap(bitmap);
  if (!b || !bits) return 0;
  const LONG total = DdbStride(b->image.width(), b->mono() ? 1 : 32) * b->image.height();
  const LONG n = std::min<LONG>(static_cast<LONG>(size), total);
  CopyDdbBits(*b, static_cast<uchar*>(const_cast<void*>(bits)), n, true);
  return n;
}

int GetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info, UINT usage) {
  auto b = LookupBitmap(bitmap);
  if (!b || !info || !LookupDC(hdc) || usage != DIB_RGB_COLORS) return 0;
  BITMAPINFOHEADER& h = info->bmiHeader;
  const int w = b->image.width(), ht = b->image.height();
  // A zero bit count is a format query: the header is filled in and the height returned, without
  // touching bits. For a 10x5 mono bitmap this gives biSizeImage 4*5 = 20.
  if (h.biBitCount == 0) {  // fill in the bitmap's own format
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = w;
    h.biHeight = ht;
    h.biPlanes = 1;
    h.biBitCount = b->mono() ? 1 : 32;
    h.biCompression = BI_RGB;
    h.biSizeImage = DibStride(w, h.biBitCount) * ht;
    return ht;
  }
  const int bpp = h.biBitCount;
  // The caller's width must equal the bitmap's; rows are never cropped or scaled.
  if (bpp != 1 && bpp != 24 && bpp != 32) return 0;
  if (h.biWidth != w) return 0;
  const int stride = DibStride(w, bpp);
  h.biSizeImage = stride * ht;
  if (bpp == 1) {
    // The mono palette is index 0 black, index 1 white, matching MonoPixel setting the bit for
    // light pixels.
    info->bmiColors[0] = {0, 0, 0, 0};
    info->bmiColors[1] = {255, 255, 255, 0};
  }
  if (!bits) return ht;
  const bool bottomUp = h.biHeight > 0;
  Canvas c;
  c.image = &b->image;
  c.bottomUp = b->bottomUp;
  c.mono = b->mono();
  auto* out = static_cast<uchar*>(bits);
  int copied = 0;
  // start counts stored rows from the start of the buffer. For a bottom-up request with ht 5,
  // start 1 maps to picture row 3. The loop stops at the bitmap's end, so fewer than lines rows
  // may be returned.
  for (UINT i = 0; i < lines; ++i) {
    const int memRow = static_cast<int>(start + i);
    if (memRow >= ht) break;
    const int y = bottomUp ? ht - 1 - memRow : memRow;  // picture row
    uchar* row = out + static_cast<size_t>(i) * stride;
    // Mono rows are zeroed first because only set bits are ORed in below.
    if (bpp == 1) std::memset(row, 0, stride);
    for (int x = 0; x < w; ++x) {
      uint32_t v = c.read(x, y);
      if (bpp == 32) {
        reinterpret_cast<uint32_t*>(row)[x] = v;
      } else if (bpp == 24) {
        row[x * 3] = uchar(v);
        row[x * 3 + 1] = uchar(v >> 8);
        row[x * 3 + 2] = uchar(v >> 16);
      } else if (MonoPixel(v)) {
        row[x >> 3] |= uchar(0x80 >> (x & 7));
      }
    }
    ++copied;
  }
  return copied;
}

// The DIB is decoded into a temporary top-down bitmap and passed to Transfer as a plain colour
// source.
int StretchDIBits(HDC hdc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                  int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
  auto dc = LookupDC(hdc);
  if (!dc || usage != DIB_RGB_COLORS) return 0;
  auto picture = BitmapFromDib(info, bits);
  if (!picture) return 0;
  const int ht = picture->image.height();
  // For bottom-up pictures the source origin counts from the lower-left corner.
  const int top = info->bmiHeader.biHeight > 0 ? ht - ySrc - srcHeight : ySrc;
  BlitSource src;
  src.canvas.image = &picture->image;
  QPoint d = ToDevice(*dc, xDest, yDest);
  if (!Transfer(*dc, QRect(d.x(), d.y(), destWidth, destHeight), &src, QRect(xSrc, top, srcWidth, srcHeight), rop))
    return 0;
  return srcHeight < 0 ? -srcHeight : srcHeight;
}

int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc, UINT startScan,
                      UINT scanLines, const void* bits, const BITMAPINFO* info, UINT usage) {
  if (!info) return 0;
  const LONG fullHeight = info->bmiHeader.biHeight < 0 ? -info->bmiHeader.biHeight : info->bmiHeader.biHeight;
  // The whole picture must arrive in one call, starting at scan 0.
  if (startScan != 0 || scanLines < static_cast<UINT>(fullHeight)) return 0;  // banded transfers unsupported
  int n = StretchDIBits(hdc, xDest, yDest, static_cast<int>(width), static_cast<int>(height), xSrc, ySrc,
                        static_cast<int>(width), static_cast<int>(height), bits, info, usage, SRCCOPY);
  // On success the caller's scanLines is reported, not the decoded height.
  return n ? static_cast<int>(scanLines) : 0;
}
