// Fills, frames, lines, shapes, paths and edges: exact pixels with the right and bottom edges
// excluded and lines without their last pixel.
#include "tests/platform/gdi/gdi_test_support.h"

namespace {

// Colour shorthands for the expectations. W is also the canvas default, as the untouched pixels
// compared with W show.
constexpr COLORREF W = RGB(255, 255, 255), K = RGB(0, 0, 0), R = RGB(255, 0, 0), B = RGB(0, 0, 255);

// Pixels of a row as a string: '#' for `on`, '.' for anything else.
std::string Row(const TestCanvas& c, int y, int w, COLORREF on) {
  std::string s;
  // The comparison goes through c.at, so pixels that read back as CLR_INVALID also show as '.'.
  for (int x = 0; x < w; ++x) s += c.at(x, y) == on ? '#' : '.';
  return s;
}

TEST(ShapesTest, FillRectExcludesRightAndBottom) {
  TestCanvas c(6, 6);
  // Right 4 and bottom 3 are excluded, so columns 1..3 of rows 1..2 turn red.
  RECT r{1, 1, 4, 3};
  HBRUSH red = CreateSolidBrush(R);
  FillRect(c.dc, &r, red);
  EXPECT_EQ(Row(c, 0, 6, R), "......");
  EXPECT_EQ(Row(c, 1, 6, R), ".###..");
  EXPECT_EQ(Row(c, 2, 6, R), ".###..");
  EXPECT_EQ(Row(c, 3, 6, R), "......");
  // The system-colour form of a brush (index + 1).
  RECT one{0, 5, 1, 6};
  // Passing COLOR_BTNFACE + 1 as the brush selects that system colour, which is read back with
  // GetSysColor.
  FillRect(c.dc, &one, reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1)));
  EXPECT_EQ(c.at(0, 5), GetSysColor(COLOR_BTNFACE));
  DeleteObject(red);
}

TEST(ShapesTest, RectangleWithPenAndWithoutPen) {
  TestCanvas c(6, 5);
  HBRUSH blue = CreateSolidBrush(B);
  // The old brush is kept so both canvases can be restored before the blue brush is deleted.
  HGDIOBJ ob = SelectObject(c.dc, blue);
  Rectangle(c.dc, 0, 0, 5, 4);  // black pen frame on 0..4 x 0..3, blue inside
  EXPECT_EQ(Row(c, 0, 6, K), "#####.");
  EXPECT_EQ(Row(c, 1, 6, K), "#...#.");
  EXPECT_EQ(Row(c, 1, 6, B), ".###..");
  EXPECT_EQ(Row(c, 3, 6, K), "#####.");
  EXPECT_EQ(Row(c, 4, 6, K), "......");
  TestCanvas n(6, 5);
  SelectObject(n.dc, blue);
  SelectObject(n.dc, GetStockObject(NULL_PEN));
  Rectangle(n.dc, 0, 0, 5, 4);  // no pen: one pixel smaller to the right and bottom
  // Rows 0..2 and columns 0..3 are filled, one less each way than the 0..4 x 0..3 outline drawn
  // with the pen.
  EXPECT_EQ(Row(n, 0, 6, B), "####..");
  EXPECT_EQ(Row(n, 2, 6, B), "####..");
  EXPECT_EQ(Row(n, 3, 6, B), "......");
  SelectObject(c.dc, ob);
  SelectObject(n.dc, ob);
  DeleteObject(blue);
}

TEST(ShapesTest, LinesExcludeTheirLastPixel) {
  TestCanvas c(6, 6);
  MoveToEx(c.dc, 0, 0, nullptr);
  // Drawing from x = 0 to x = 4 sets columns 0..3.
  LineTo(c.dc, 4, 0);
  EXPECT_EQ(Row(c, 0, 6, K), "####..");
  LineTo(c.dc, 4, 3);  // continues from the current position
  // The first line left out (4,0), but it is the first pixel of the second line, which stops at y
  // = 2.
  EXPECT_EQ(c.at(4, 0), K);
  EXPECT_EQ(c.at(4, 2), K);
  EXPECT_EQ(c.at(4, 3), W);
  POINT pos;
  GetCurrentPositionEx(c.dc, &pos);
  EXPECT_EQ(pos.x, 4);
  EXPECT_EQ(pos.y, 3);
  // Diagonal.
  TestCanvas d(4, 4);
  MoveToEx(d.dc, 0, 0, nullptr);
  // The diagonal from (0,0) to (3,3) sets (0,0), (1,1) and (2,2) and leaves out the end point.
  LineTo(d.dc, 3, 3);
  EXPECT_EQ(d.at(0, 0), K);
  EXPECT_EQ(d.at(2, 2), K);
  EXPECT_EQ(d.at(3, 3), W);
}

TEST(ShapesTest, XorPenTwiceRestores) {
  TestCanvas c(5, 1, RGB(10, 200, 30));
  // With R2_XORPEN each pixel becomes background XOR pen, so a white pen inverts every channel.
  SetROP2(c.dc, R2_XORPEN);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
  HGDIOBJ old = SelectObject(c.dc, pen);
  MoveToEx(c.dc, 0, 0, nullptr);
  LineTo(c.dc, 5, 0);
  // 10, 200, 30 XOR 255 in each channel gives 245, 55, 225.
  EXPECT_EQ(c.at(2, 0), RGB(245, 55, 225));
  MoveToEx(c.dc, 0, 0, nullptr);
  // The second pass XORs with white again and restores the starting colour.
  LineTo(c.dc, 5, 0);
  EXPECT_EQ(c.at(2, 0), RGB(10, 200, 30));
  SelectObject(c.dc, old);
  DeleteObject(pen);
}

TEST(ShapesTest, PolygonFillsInsideAndOutlinesEdges) {
  TestCanvas c(8, 8);
  HBRUSH red = CreateSolidBrush(R);
  HGDIOBJ ob = SelectObject(c.dc, red);
  // Without a pen only the interior fill is drawn, so the region check below can compare the fill
  // pixel for pixel.
  SelectObject(c.dc, GetStockObject(NULL_PEN));
  POINT tri[] = {{0, 0}, {6, 0}, {0, 6}};
  Polygon(c.dc, tri, 3);
  EXPECT_EQ(c.at(0, 0), R);
  EXPECT_EQ(c.at(4, 0), R);
  EXPECT_EQ(c.at(0, 4), R);
  // (5,5) lies past the hypotenuse x + y = 6 (5 + 5 = 10), and (6,0) is the vertex on the excluded
  // edge.
  EXPECT_EQ(c.at(5, 5), W);
  EXPECT_EQ(c.at(6, 0), W);
  // A polygon region covers the same pixels as the pen-less fill.
  HRGN rgn = CreatePolygonRgn(tri, 3, ALTERNATE);
  // Every pixel of the 8x8 canvas must be red after the fill exactly where the ALTERNATE region
  // contains the point.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(PtInRegion(rgn, x, y) != 0, c.at(x, y) == R) << x << "," << y;
  DeleteObject(rgn);
  SelectObject(c.dc, ob);
  // The original pen was not saved, so the stock black pen is put back.
  SelectObject(c.dc, GetStockObject(BLACK_PEN));
  DeleteObject(red);
}

TEST(ShapesTest, PathWithBezierStrokedAndFilled) {
  TestCanvas c(20, 20);
  HBRUSH red = CreateSolidBrush(R);
  HGDIOBJ ob = SelectObject(c.dc, red);
  // The figure runs along the top, down the right side through a Bézier bulge, and back along the
  // bottom. The left side from (2,16) to (2,2) appears only when the figure is closed.
  BeginPath(c.dc);
  MoveToEx(c.dc, 2, 2, nullptr);
  LineTo(c.dc, 16, 2);
  // The curve's x peaks at its midpoint: 16/8 + 3·18/8 + 3·18/8 + 16/8 = 17.5. So column 19 stays
  // outside.
  POINT curve[] = {{18, 8}, {18, 12}, {16, 16}};
  PolyBezierTo(c.dc, curve, 3);
  LineTo(c.dc, 2, 16);
  EndPath(c.dc);
  // The outline uses the selected default pen, black as (2,2) shows, and the fill uses the red
  // brush.
  EXPECT_TRUE(StrokeAndFillPath(c.dc));
  EXPECT_EQ(c.at(2, 2), K);  // outline, including where the figure closes
  EXPECT_EQ(c.at(2, 9), K);
  EXPECT_EQ(c.at(9, 2), K);
  EXPECT_EQ(c.at(9, 9), R);   // inside
  EXPECT_EQ(c.at(19, 9), W);  // outside the curve
  EXPECT_EQ(c.at(1, 1), W);
  EXPECT_FALSE(StrokePath(c.dc));  // the path was used up
  SelectObject(c.dc, ob);
  DeleteObject(red);
}

TEST(ShapesTest, FrameRectAndDrawEdge) {
  TestCanvas c(5, 4);
  RECT r{0, 0, 4, 3};
  // Framing (0,0)-(4,3) covers columns 0 and 3 and rows 0 and 2.
  FrameRect(c.dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(Row(c, 0, 5, K), "####.");
  EXPECT_EQ(Row(c, 1, 5, K), "#..#.");
  EXPECT_EQ(Row(c, 2, 5, K), "####.");
  TestCanvas e(6, 6, RGB(1, 2, 3));
  RECT er{0, 0, 6, 6};
  // EDGE_RAISED draws two rings. The outer ring is light at top-left and darkest shadow at
  // bottom-right; the inner ring is highlight and shadow. BF_ADJUST shrinks the rectangle by both
  // rings, so the 6-wide box becomes left 2, right 4.
  DrawEdge(e.dc, &er, EDGE_RAISED, BF_RECT | BF_ADJUST);
  EXPECT_EQ(e.at(0, 0), GetSysColor(COLOR_3DLIGHT));
  EXPECT_EQ(e.at(5, 0), GetSysColor(COLOR_3DDKSHADOW));  // top-right corner belongs to the dark side
  EXPECT_EQ(e.at(0, 5), GetSysColor(COLOR_3DDKSHADOW));
  EXPECT_EQ(e.at(1, 1), GetSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(e.at(4, 4), GetSysColor(COLOR_BTNSHADOW));
  // Without BF_MIDDLE the interior keeps the canvas colour.
  EXPECT_EQ(e.at(2, 2), RGB(1, 2, 3));
  EXPECT_EQ(er.left, 2);
  EXPECT_EQ(er.right, 4);
  RECT sunk{0, 0, 6, 6};
  // A sunken edge swaps the roles: shadow on the outer top-left, darkest shadow on the inner
  // top-left, and highlight on the outer bottom-right.
  DrawEdge(e.dc, &sunk, EDGE_SUNKEN, BF_RECT);
  EXPECT_EQ(e.at(0, 0), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(e.at(1, 1), GetSysColor(COLOR_3DDKSHADOW));
  EXPECT_EQ(e.at(5, 5), GetSysColor(COLOR_BTNHIGHLIGHT));
}

TEST(ShapesTest, FocusRectIsDottedAndUndoneByDrawingAgain) {
  TestCanvas c(6, 6);
  RECT r{0, 0, 6, 6};
  // Alternate border pixels are inverted, so on white they turn black at even x.
  DrawFocusRect(c.dc, &r);
  EXPECT_EQ(Row(c, 0, 6, K), "#.#.#.");
  EXPECT_EQ(c.at(2, 2), W);
  // Drawing the same rectangle again inverts the same pixels back to white.
  DrawFocusRect(c.dc, &r);
  EXPECT_EQ(Row(c, 0, 6, W), "######");
}

TEST(ShapesTest, ViewportAndWindowOriginsMoveDrawing) {
  TestCanvas c(6, 6);
  // With the window origin at (10,10), logical (12,13) is device (2,3). c.at reads through the
  // same context, so it finds the pixel at the logical point.
  SetWindowOrgEx(c.dc, 10, 10, nullptr);
  SetPixel(c.dc, 12, 13, R);
  EXPECT_EQ(c.at(12, 13), R);
  // With the origin reset, the same device pixel is at logical (2,3).
  SetWindowOrgEx(c.dc, 0, 0, nullptr);
  EXPECT_EQ(c.at(2, 3), R);
  // The viewport offset adds (1,1), so logical (1,2) now maps to device (2,3).
  OffsetViewportOrgEx(c.dc, 1, 1, nullptr);
  EXPECT_EQ(c.at(1, 2), R);
  EXPECT_EQ(GetPixel(c.dc, 5, 5), CLR_INVALID);  // device (6,6) is outside the bitmap
}

}  // namespace

namespace {

// A 3x3 white bitmap with a black centre.
HBITMAP Dot() {
  // The bitmap takes the screen's format. A memory context is used only to paint it, and the
  // bitmap is deselected before the context is deleted, so callers can select or draw it.
  HBITMAP b = CreateCompatibleBitmap(TestCanvas::ScreenDC(), 3, 3);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, b);
  RECT all{0, 0, 3, 3};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SetPixel(dc, 1, 1, RGB(0, 0, 0));
  SelectObject(dc, old);
  DeleteDC(dc);
  return b;
}

TEST(DrawStateTest, DisabledBitmapIsEmbossedAndMonoUsesTheBrush) {
  const COLORREF bg = RGB(10, 20, 30);
  HBITMAP dot = Dot();
  TestCanvas c(5, 5, bg);
  EXPECT_TRUE(
      DrawState(c.dc, nullptr, nullptr, reinterpret_cast<LPARAM>(dot), 0, 0, 0, 0, 0, DST_BITMAP | DSS_DISABLED));
  // Disabled drawing turns the black centre into shadow on its own pixel (1,1) and highlight one
  // pixel down and right at (2,2).
  EXPECT_EQ(c.at(1, 1), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(c.at(2, 2), GetSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(c.at(0, 0), bg);  // white pixels are background: untouched
  EXPECT_EQ(c.at(2, 1), bg);
  TestCanvas m(5, 5, bg);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  // The bitmap is drawn at (1,1) with size 3x3, so its black centre (1,1) lands on canvas (2,2).
  EXPECT_TRUE(DrawState(m.dc, red, nullptr, reinterpret_cast<LPARAM>(dot), 0, 1, 1, 3, 3, DST_BITMAP | DSS_MONO));
  // The expected value is RGB(255, 0, 0): the black pixel takes the brush colour. Bitmap white is
  // not drawn, so canvas (1,1) keeps bg.
  EXPECT_EQ(m.at(2, 2), RGB(255, 255, 255) & RGB(255, 0, 0));
  EXPECT_EQ(m.at(1, 1), bg);
  // A bitmap that is still selected into another context can be drawn.
  HDC holder = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(holder, dot);
  TestCanvas n(3, 3, bg);
  // The size is given explicitly, and holder keeps dot selected until after the draw.
  EXPECT_TRUE(DrawState(n.dc, nullptr, nullptr, reinterpret_cast<LPARAM>(dot), 0, 0, 0, 3, 3, DST_BITMAP));
  EXPECT_EQ(n.at(0, 0), RGB(255, 255, 255));
  EXPECT_EQ(n.at(1, 1), RGB(0, 0, 0));
  SelectObject(holder, old);
  DeleteDC(holder);
  DeleteObject(red);
  DeleteObject(dot);
}

TEST(DrawStateTest, IconsDrawThroughTheirMask) {
  HBITMAP color = Dot();                             // white with a black centre
  HBITMAP mask = CreateBitmap(3, 3, 1, 1, nullptr);  // all 0: opaque
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, mask);
  // The mask is selected at this point, so only the mask's corner bit changes.
  SetPixel(dc, 0, 0, RGB(255, 255, 255));  // corner transparent
  SelectObject(dc, color);
  SetPixel(dc, 0, 0, RGB(0, 0, 0));  // transparent pixels are black in the image (XOR leaves the background)
  SelectObject(dc, old);
  DeleteDC(dc);
  // fIcon is TRUE and the hotspot is 0, 0, followed by the mask and colour bitmaps.
  ICONINFO ii{TRUE, 0, 0, mask, color};
  HICON icon = CreateIconIndirect(&ii);
  ASSERT_NE(icon, nullptr);
  DeleteObject(mask);  // the icon keeps its own copies
  DeleteObject(color);
  const COLORREF bg = RGB(0, 128, 0);
  TestCanvas c(3, 3, bg);
  // Where the mask is 0, the image replaces the canvas. Where it is 1, the black image pixel
  // leaves the background as it was.
  EXPECT_TRUE(DrawIcon(c.dc, 0, 0, icon));
  EXPECT_EQ(c.at(0, 0), bg);
  EXPECT_EQ(c.at(1, 0), RGB(255, 255, 255));
  EXPECT_EQ(c.at(1, 1), RGB(0, 0, 0));
  TestCanvas d(4, 4, bg);
  // In the disabled form, the icon's opaque black centre gets the shadow and the transparent
  // corner keeps bg.
  EXPECT_TRUE(
      DrawState(d.dc, nullptr, nullptr, reinterpret_cast<LPARAM>(icon), 0, 0, 0, 0, 0, DST_ICON | DSS_DISABLED));
  EXPECT_EQ(d.at(1, 1), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(d.at(0, 0), bg);
  ICONINFO back{};
  // GetIconInfo hands out bitmaps that the caller deletes, as the two calls below do.
  ASSERT_TRUE(GetIconInfo(icon, &back));
  EXPECT_NE(back.hbmMask, nullptr);
  DeleteObject(back.hbmMask);
  DeleteObject(back.hbmColor);
  EXPECT_TRUE(DestroyIcon(icon));
  // A second destroy of the same handle fails.
  EXPECT_FALSE(DestroyIcon(icon));
}

}  // namespace
