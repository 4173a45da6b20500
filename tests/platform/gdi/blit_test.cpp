// Block transfers on pixels: raster operations, the classic transparent blit through a mask,
// mono/colour conversions, stretching and mirroring.
#include "tests/platform/gdi/gdi_test_support.h"

namespace {

TEST(BlitTest, RasterOperationsCombinePixelsBitwise) {
  // The values give each operation a distinct result; for example, SRCAND's red is 0xF0 & 0xCC =
  // 0xC0.
  const COLORREF S = RGB(0xF0, 0x0F, 0x55), D = RGB(0xCC, 0x33, 0xAA), P = RGB(0x81, 0x42, 0x24);
  const struct {
    DWORD rop;
    COLORREF expected;
  } cases[] = {
      {SRCCOPY, S},
      {SRCAND, S & D},
      {SRCPAINT, S | D},
      {SRCINVERT, S ^ D},
      {SRCERASE, S & (~D & 0xFFFFFF)},
      {NOTSRCCOPY, ~S & 0xFFFFFF},
      {MERGEPAINT, (~S | D) & 0xFFFFFF},
      {PATCOPY, P},
      {PATINVERT, P ^ D},
      {BLACKNESS, 0},
      {WHITENESS, 0xFFFFFF},
      {DSTINVERT, ~D & 0xFFFFFF},
  };
  TestCanvas src(4, 4, S);
  for (const auto& c : cases) {
    // A fresh destination per case keeps the results independent; the source is shared.
    TestCanvas dst(4, 4, D);
    HBRUSH brush = CreateSolidBrush(P);
    HGDIOBJ oldBrush = SelectObject(dst.dc, brush);
    // A 2x2 copy at (1,1) covers pixels 1..2 only.
    ASSERT_TRUE(BitBlt(dst.dc, 1, 1, 2, 2, src.dc, 0, 0, c.rop));
    SelectObject(dst.dc, oldBrush);
    DeleteObject(brush);
    EXPECT_EQ(dst.at(1, 1), c.expected) << std::hex << c.rop;
    EXPECT_EQ(dst.at(2, 2), c.expected) << std::hex << c.rop;
    EXPECT_EQ(dst.at(3, 3), D) << "right/bottom edge excluded, rop " << std::hex << c.rop;
    EXPECT_EQ(dst.at(0, 0), D);
  }
}

TEST(BlitTest, MaskThenPaintShowsImageOnlyWhereMaskIsBlack) {
  // Image: red square on white (white = transparent); mask built by a colour->mono blit keyed on white.
  TestCanvas image(6, 6, RGB(255, 255, 255));
  RECT sq{2, 2, 4, 4};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(image.dc, &sq, red);
  DeleteObject(red);

  TestCanvas mask(6, 6, RGB(0, 0, 0), /*mono=*/true);
  // In colour-to-mono copies, pixels equal to the source's background colour become 1 (white) and
  // all others 0.
  SetBkColor(image.dc, RGB(255, 255, 255));
  BitBlt(mask.dc, 0, 0, 6, 6, image.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(mask.at(0, 0), RGB(255, 255, 255));  // key colour -> 1
  EXPECT_EQ(mask.at(2, 2), RGB(0, 0, 0));        // other colours -> 0

  // Blacken the image's transparent pixels: mask (white=1) copied with SRCAND, text white, bk black.
  SetTextColor(image.dc, RGB(255, 255, 255));
  SetBkColor(image.dc, RGB(0, 0, 0));
  // The mono mask maps 0 to the text colour and 1 to the background: here 1 becomes black, which
  // clears the transparent area, and 0 becomes white, which keeps the square.
  BitBlt(image.dc, 0, 0, 6, 6, mask.dc, 0, 0, SRCAND);
  EXPECT_EQ(image.at(0, 0), RGB(0, 0, 0));
  EXPECT_EQ(image.at(3, 3), RGB(255, 0, 0));

  TestCanvas target(6, 6, RGB(0, 128, 0));
  SetTextColor(target.dc, RGB(0, 0, 0));
  SetBkColor(target.dc, RGB(255, 255, 255));
  // Now mask 1 becomes white and the AND keeps the background, while mask 0 becomes black and
  // clears the square's area. The SRCPAINT then ORs the red into that hole.
  BitBlt(target.dc, 0, 0, 6, 6, mask.dc, 0, 0, SRCAND);
  BitBlt(target.dc, 0, 0, 6, 6, image.dc, 0, 0, SRCPAINT);
  EXPECT_EQ(target.at(0, 0), RGB(0, 128, 0));  // background kept
  EXPECT_EQ(target.at(5, 5), RGB(0, 128, 0));
  EXPECT_EQ(target.at(2, 2), RGB(255, 0, 0));  // image shown
  EXPECT_EQ(target.at(3, 3), RGB(255, 0, 0));
}

TEST(BlitTest, SharedMaskInvertAndTrick) {
  // image XOR, mask AND, image XOR: white mask pixels keep the background, black ones show the image.
  TestCanvas image(2, 1, RGB(10, 20, 30));
  TestCanvas mask(2, 1, RGB(0, 0, 0), true);
  SetPixel(mask.dc, 0, 0, RGB(255, 255, 255));
  TestCanvas target(2, 1, RGB(200, 100, 50));
  SetTextColor(target.dc, 0);
  SetBkColor(target.dc, RGB(255, 255, 255));
  // Where the mask is white, (D ^ I) & white ^ I = D; where it is black, (D ^ I) & 0 ^ I = I.
  BitBlt(target.dc, 0, 0, 2, 1, image.dc, 0, 0, SRCINVERT);
  BitBlt(target.dc, 0, 0, 2, 1, mask.dc, 0, 0, SRCAND);
  BitBlt(target.dc, 0, 0, 2, 1, image.dc, 0, 0, SRCINVERT);
  EXPECT_EQ(target.at(0, 0), RGB(200, 100, 50));
  EXPECT_EQ(target.at(1, 0), RGB(10, 20, 30));
}

TEST(BlitTest, MonoSourceUsesDestinationTextAndBackgroundColours) {
  TestCanvas mono(2, 1, RGB(0, 0, 0), true);
  SetPixel(mono.dc, 1, 0, RGB(255, 255, 255));
  TestCanvas dst(2, 1);
  SetTextColor(dst.dc, RGB(1, 2, 3));
  SetBkColor(dst.dc, RGB(250, 240, 230));
  BitBlt(dst.dc, 0, 0, 2, 1, mono.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(dst.at(0, 0), RGB(1, 2, 3));
  EXPECT_EQ(dst.at(1, 0), RGB(250, 240, 230));
}

TEST(BlitTest, ColourToMonoComparesWithSourceBackground) {
  TestCanvas src(3, 1, RGB(9, 9, 9));
  SetPixel(src.dc, 1, 0, RGB(255, 0, 255));
  SetPixel(src.dc, 2, 0, RGB(255, 255, 255));
  // Only the exact background RGB(255,0,255) maps to 1.
  SetBkColor(src.dc, RGB(255, 0, 255));
  TestCanvas mono(3, 1, RGB(0, 0, 0), true);
  BitBlt(mono.dc, 0, 0, 3, 1, src.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(mono.at(0, 0), RGB(0, 0, 0));
  EXPECT_EQ(mono.at(1, 0), RGB(255, 255, 255));
  EXPECT_EQ(mono.at(2, 0), RGB(0, 0, 0));  // white is not the key: black
}

TEST(BlitTest, StretchDoublesAndMirrors) {
  TestCanvas src(2, 1);
  SetPixel(src.dc, 0, 0, RGB(255, 0, 0));
  SetPixel(src.dc, 1, 0, RGB(0, 0, 255));
  TestCanvas dst(4, 2, RGB(0, 0, 0));
  // Doubling both axes turns each source pixel into a 2x2 block.
  ASSERT_TRUE(StretchBlt(dst.dc, 0, 0, 4, 2, src.dc, 0, 0, 2, 1, SRCCOPY));
  EXPECT_EQ(dst.at(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(dst.at(1, 1), RGB(255, 0, 0));
  EXPECT_EQ(dst.at(2, 0), RGB(0, 0, 255));
  EXPECT_EQ(dst.at(3, 1), RGB(0, 0, 255));
  // A negative destination width runs leftwards from its origin pixel: mirrored into 0..1.
  TestCanvas mirror(2, 1, RGB(0, 0, 0));
  // Origin 1 with width -2 covers pixels 1 and 0, so source pixel 0 (red) lands at x = 1.
  ASSERT_TRUE(StretchBlt(mirror.dc, 1, 0, -2, 1, src.dc, 0, 0, 2, 1, SRCCOPY));
  EXPECT_EQ(mirror.at(0, 0), RGB(0, 0, 255));
  EXPECT_EQ(mirror.at(1, 0), RGB(255, 0, 0));
}

TEST(BlitTest, ShrinkInDefaultModeKeepsBlackLines) {
  // BLACKONWHITE (the default) ANDs the dropped pixels, so a one-pixel black line survives halving.
  TestCanvas src(4, 4);
  RECT line{1, 0, 2, 4};
  FillRect(src.dc, &line, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  TestCanvas dst(2, 2, RGB(128, 128, 128));
  // Halving pairs columns 0-1 and 2-3; the first pair holds the black line at x = 1, so AND gives
  // black, while the second pair is all white.
  StretchBlt(dst.dc, 0, 0, 2, 2, src.dc, 0, 0, 4, 4, SRCCOPY);
  EXPECT_EQ(dst.at(0, 0), RGB(0, 0, 0));
  EXPECT_EQ(dst.at(1, 0), RGB(255, 255, 255));
  SetStretchBltMode(dst.dc, COLORONCOLOR);
  // COLORONCOLOR keeps one pixel per pair, and here column 0 (white) wins over the black column 1.
  StretchBlt(dst.dc, 0, 0, 2, 2, src.dc, 0, 0, 4, 4, SRCCOPY);
  EXPECT_EQ(dst.at(0, 0), RGB(255, 255, 255));  // nearest pixel only
}

TEST(BlitTest, OverlappingCopyWithinOneBitmap) {
  TestCanvas c(4, 1);
  for (int x = 0; x < 4; ++x) SetPixel(c.dc, x, 0, RGB(x * 10, 0, 0));
  // Each pixel receives its left neighbour's original value, as if the whole source were read
  // before any write.
  BitBlt(c.dc, 1, 0, 3, 1, c.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(c.at(1, 0), RGB(0, 0, 0));
  EXPECT_EQ(c.at(2, 0), RGB(10, 0, 0));
  EXPECT_EQ(c.at(3, 0), RGB(20, 0, 0));
}

TEST(BlitTest, SourceOutsideItsBitmapLeavesDestination) {
  TestCanvas src(2, 2, RGB(1, 1, 1));
  TestCanvas dst(4, 4, RGB(7, 7, 7));
  // Only the 2x2 that exists in src is copied; the rest keeps 7,7,7.
  BitBlt(dst.dc, 0, 0, 4, 4, src.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(dst.at(1, 1), RGB(1, 1, 1));
  EXPECT_EQ(dst.at(2, 2), RGB(7, 7, 7));
  // A raster operation that reads the source fails with no source context, while PatBlt with
  // BLACKNESS needs none.
  EXPECT_FALSE(BitBlt(dst.dc, 0, 0, 1, 1, nullptr, 0, 0, SRCCOPY));
  EXPECT_TRUE(PatBlt(dst.dc, 0, 0, 1, 1, BLACKNESS));
  EXPECT_EQ(dst.at(0, 0), RGB(0, 0, 0));
}

}  // namespace
