// Bitmaps, DIB sections and their memory layout, object lifetimes and surface contexts.
#include <cstring>

#include "tests/platform/gdi/gdi_test_support.h"

namespace {

// Positive h describes a bottom-up DIB and negative h a top-down one.
BITMAPINFO Header(int w, int h, int bpp) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = static_cast<WORD>(bpp);
  bi.bmiHeader.biCompression = BI_RGB;
  return bi;
}

TEST(BitmapTest, BottomUpDibSectionKeepsTheTopRowLastInMemory) {
  BITMAPINFO bi = Header(3, 2, 32);
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(dib, nullptr);
  ASSERT_NE(bits, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, dib);
  SetPixel(dc, 0, 0, RGB(0x11, 0x22, 0x33));  // top-left of the picture
  // Three 4-byte pixels make 12-byte rows, so px[3] starts memory row 1, which is picture row 0 of
  // a two-row bottom-up DIB.
  auto* px = static_cast<uint32_t*>(bits);
  EXPECT_EQ(px[3] & 0xFFFFFF, 0x112233u);            // second row in memory = top row (B,G,R bytes)
  EXPECT_EQ(static_cast<uint8_t*>(bits)[12], 0x33);  // blue first
  px[0] = 0x00ABCDEF;                                // memory row 0 = bottom-left pixel
  // y = 1 is the bottom row, matching memory row 0; with blue in the lowest byte, 0x00ABCDEF reads
  // as red AB, green CD, blue EF.
  EXPECT_EQ(GetPixel(dc, 0, 1), RGB(0xAB, 0xCD, 0xEF));
  DIBSECTION ds{};
  // GetObject chooses the structure by the size passed: a DIBSECTION carries the bits pointer and
  // the signed height, a BITMAP just the bitmap with 12-byte rows (3 * 4).
  EXPECT_EQ(GetObject(dib, sizeof ds, &ds), static_cast<int>(sizeof ds));
  EXPECT_EQ(ds.dsBm.bmBits, bits);
  EXPECT_EQ(ds.dsBmih.biHeight, 2);
  BITMAP bm{};
  EXPECT_EQ(GetObject(dib, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmWidthBytes, 12);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(dib);
}

TEST(BitmapTest, TopDown24BitRowsArePaddedToFourBytes) {
  BITMAPINFO bi = Header(3, -2, 24);
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(dib, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, dib);
  // Top-down, so picture row 1 is memory row 1, starting at 12; blue comes first, so RGB(1,2,3) is
  // stored as 3,2,1.
  SetPixel(dc, 0, 1, RGB(1, 2, 3));
  auto* b = static_cast<uint8_t*>(bits);
  EXPECT_EQ(b[12], 3);  // row 1 starts at 12 (9 bytes padded to 12)
  EXPECT_EQ(b[14], 1);
  // GetDIBits into a bottom-up 32-bit buffer flips the rows back.
  BITMAPINFO out = Header(3, 2, 32);
  uint32_t rows[6] = {};
  // The DIB is deselected before GetDIBits, which takes the context and the bitmap separately.
  SelectObject(dc, old);
  EXPECT_EQ(GetDIBits(dc, dib, 0, 2, rows, &out, DIB_RGB_COLORS), 2);
  // The pixel is in the bottom picture row, which comes first in the bottom-up output buffer.
  EXPECT_EQ(rows[0] & 0xFFFFFF, 0x010203u);
  DeleteDC(dc);
  DeleteObject(dib);
  BITMAPINFO bad = Header(4, 4, 16);
  // On failure the bits pointer is also cleared.
  EXPECT_EQ(CreateDIBSection(nullptr, &bad, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  EXPECT_EQ(bits, nullptr);
}

TEST(BitmapTest, StretchDIBitsDrawsABottomUpPicture) {
  uint32_t pixels[2] = {0x00FF0000, 0x000000FF};  // bottom row red, top row blue (1 x 2)
  BITMAPINFO bi = Header(1, 2, 32);
  TestCanvas c(2, 4);
  // A 1x2 source drawn onto 2x4 scales each axis by 2; the result counts the two scan lines
  // copied.
  EXPECT_EQ(StretchDIBits(c.dc, 0, 0, 2, 4, 0, 0, 1, 2, pixels, &bi, DIB_RGB_COLORS, SRCCOPY), 2);
  // Canvas row 0 shows the DIB's top row, which is the last one in memory.
  EXPECT_EQ(c.at(1, 0), RGB(0, 0, 255));
  EXPECT_EQ(c.at(1, 3), RGB(255, 0, 0));
}

TEST(BitmapTest, MonoBitmapsFromBitsAndCompatibleBitmaps) {
  // As bytes, row 0 is C0 00, so its first two pixels are set; row 1 is 40 00, so only pixel 1 is
  // set.
  const WORD rows[2] = {0x00C0, 0x0040};  // 16-bit padded rows, MSB first (low byte first in memory)
  HBITMAP mono = CreateBitmap(2, 2, 1, 1, rows);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, mono);
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 0, 1), RGB(0, 0, 0));
  // Colours drawn onto a 1-bit bitmap become the nearer of black and white.
  EXPECT_EQ(SetPixel(dc, 0, 1, RGB(200, 220, 180)), RGB(255, 255, 255));
  // A compatible bitmap follows the context's bitmap: here 1 bit, as on the original system.
  HBITMAP compat = CreateCompatibleBitmap(dc, 4, 4);
  BITMAP bm{};
  GetObject(compat, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  DeleteObject(compat);
  // A bitmap compatible with the screen context has 32 bits per pixel.
  compat = CreateCompatibleBitmap(TestCanvas::ScreenDC(), 4, 4);
  GetObject(compat, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 32);
  DeleteObject(compat);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(mono);
}

TEST(BitmapTest, ObjectLifetimes) {
  HBITMAP bmp = CreateBitmap(2, 2, 1, 32, nullptr);
  HDC a = CreateCompatibleDC(nullptr), b = CreateCompatibleDC(nullptr);
  HGDIOBJ oldA = SelectObject(a, bmp);
  ASSERT_NE(oldA, nullptr);
  EXPECT_EQ(SelectObject(b, bmp), nullptr);  // one context at a time
  EXPECT_FALSE(DeleteObject(bmp));           // still selected
  // The saved state keeps bmp referenced until RestoreDC brings that state back, selecting it
  // again.
  int saved = SaveDC(a);
  SelectObject(a, oldA);
  EXPECT_FALSE(DeleteObject(bmp));  // held by the saved state
  RestoreDC(a, saved);
  // This time it is truly deselected, so b can take it.
  SelectObject(a, oldA);
  EXPECT_NE(SelectObject(b, bmp), nullptr);  // free again
  // b gets a's current (default) bitmap, which releases bmp from b so it can be deleted.
  SelectObject(b, GetCurrentObject(a, OBJ_BITMAP));
  EXPECT_TRUE(DeleteObject(bmp));
  EXPECT_FALSE(DeleteObject(bmp));  // gone
  EXPECT_EQ(GetObjectType(bmp), 0u);

  HPEN pen = CreatePen(PS_SOLID, 3, RGB(1, 2, 3));
  HGDIOBJ oldPen = SelectObject(a, pen);
  EXPECT_FALSE(DeleteObject(pen));
  SelectObject(a, oldPen);
  LOGPEN lp{};
  EXPECT_EQ(GetObject(pen, sizeof lp, &lp), static_cast<int>(sizeof lp));
  EXPECT_EQ(lp.lopnWidth.x, 3);
  EXPECT_TRUE(DeleteObject(pen));
  // Deleting a stock object reports success, yet it stays valid afterwards.
  EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH)));  // stock objects stay
  EXPECT_EQ(GetObjectType(GetStockObject(BLACK_BRUSH)), OBJ_BRUSH);
  EXPECT_EQ(GetObjectType(a), OBJ_MEMDC);
  // Memory contexts report 96 dpi and 32 bits per pixel.
  EXPECT_EQ(GetDeviceCaps(a, LOGPIXELSX), 96);
  EXPECT_EQ(GetDeviceCaps(a, BITSPIXEL), 32);
  EXPECT_TRUE(DeleteDC(a));
  EXPECT_TRUE(DeleteDC(b));
  // A deleted context cannot be deleted again.
  EXPECT_FALSE(DeleteDC(a));
}

TEST(BitmapTest, SurfaceContextDrawsAtItsOriginInsideItsClip) {
  QImage store(20, 20, QImage::Format_RGB32);
  store.fill(Qt::white);
  // The context draws into store at offset (5,5), clipped to 4x4 in its own coordinates, so the
  // 10x10 fill reaches only store pixels 5..8.
  HDC dc = CreateSurfaceDC(&store, QPoint(5, 5), QRegion(0, 0, 4, 4));
  ASSERT_NE(dc, nullptr);
  RECT r{0, 0, 10, 10};
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(store.pixel(5, 5), qRgb(0, 0, 0));
  EXPECT_EQ(store.pixel(8, 8), qRgb(0, 0, 0));
  EXPECT_EQ(store.pixel(9, 9), qRgb(255, 255, 255));  // outside the system clip
  EXPECT_EQ(store.pixel(4, 4), qRgb(255, 255, 255));
  RECT box;
  GetClipBox(dc, &box);
  // The clip box is in context coordinates: 0..4, not 5..9.
  EXPECT_EQ(box.right, 4);
  // Conversions for the window layer.
  HBITMAP bmp = CreateCompatibleBitmap(dc, 3, 3);
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, bmp);
  // Source origin (-1,-1) maps mem (1,1) to store (5,5), which is black; mem (0,0) reads store
  // (4,4), outside the clip and white.
  BitBlt(mem, 0, 0, 3, 3, dc, -1, -1, SRCCOPY);
  SelectObject(mem, old);
  QImage copy = BitmapToImage(bmp);
  EXPECT_EQ(copy.pixel(0, 0), qRgb(255, 255, 255));
  EXPECT_EQ(copy.pixel(1, 1), qRgb(0, 0, 0));
  HBITMAP back = CreateBitmapFromImage(copy);
  EXPECT_EQ(BitmapToImage(back).pixel(1, 1), qRgb(0, 0, 0));
  HRGN rgn = RegionFromQRegion(QRegion(1, 2, 3, 4));
  // QRegion(1, 2, 3, 4) spans x 1..3 and y 2..5, so (3,5) lies inside.
  EXPECT_TRUE(PtInRegion(rgn, 3, 5));
  EXPECT_EQ(RegionToQRegion(rgn), QRegion(1, 2, 3, 4));
  for (HGDIOBJ o : {static_cast<HGDIOBJ>(bmp), static_cast<HGDIOBJ>(back), static_cast<HGDIOBJ>(rgn)}) DeleteObject(o);
  DeleteDC(mem);
  DeleteDC(dc);
  QImage gray(2, 2, QImage::Format_Grayscale8);
  // An 8-bit grayscale store gets no context.
  EXPECT_EQ(CreateSurfaceDC(&gray, QPoint(), QRegion()), nullptr);
}

}  // namespace

namespace {

TEST(BadInputTest, AbsurdSizesAndHandlesFailCleanly) {
  EXPECT_EQ(CreateBitmap(100000, 10, 1, 32, nullptr), nullptr);
  EXPECT_EQ(CreateBitmap(10, 10, 1, 24, nullptr), nullptr);  // only 1 and 32 bits
  EXPECT_EQ(CreateCompatibleBitmap(TestCanvas::ScreenDC(), -1, 5), nullptr);
  POINT huge[] = {{0, 0}, {1000000, 0}, {0, 1000000}};
  EXPECT_EQ(CreatePolygonRgn(huge, 3, ALTERNATE), nullptr);
  TestCanvas c(8, 8, RGB(1, 2, 3));
  TestCanvas src(4, 4, RGB(9, 9, 9));
  // Extents far beyond both bitmaps only touch what exists.
  EXPECT_TRUE(StretchBlt(c.dc, 0, 0, 2000000000, 2000000000, src.dc, 0, 0, 1000000000, 1000000000, SRCCOPY));
  // A destination starting a billion pixels left still covers the canvas, so the call succeeds.
  EXPECT_TRUE(StretchBlt(c.dc, -1000000000, 0, 2000000000, 8, src.dc, 0, 0, 4, 4, SRCCOPY));
  // 0x1234 was never issued as a handle, so every call given it fails.
  EXPECT_FALSE(BitBlt(reinterpret_cast<HDC>(0x1234), 0, 0, 1, 1, src.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(SelectObject(c.dc, reinterpret_cast<HGDIOBJ>(0x1234)), nullptr);
  // With no rectangle nothing is drawn, and 0 is returned.
  EXPECT_EQ(DrawText(c.dc, "x", 1, nullptr, 0), 0);
  EXPECT_EQ(GetObject(reinterpret_cast<HGDIOBJ>(0x1234), 0, nullptr), 0);
  // nCount claims one rectangle, but the buffer holds only the header.
  RGNDATAHEADER tiny{sizeof(RGNDATAHEADER), RDH_RECTANGLES, 1, 0, {0, 0, 1, 1}};
  EXPECT_EQ(ExtCreateRegion(nullptr, sizeof tiny, reinterpret_cast<RGNDATA*>(&tiny)), nullptr);
  EXPECT_EQ(SetMapMode(c.dc, MM_HIMETRIC), 0);  // only text mode
  EXPECT_EQ(GetMapMode(c.dc), MM_TEXT);
}

}  // namespace
