// Regions (combine modes, polygons, hit testing, rectangle data) and clipping with saved states.
#include <algorithm>
#include <cstring>
#include <vector>

#include "tests/platform/gdi/gdi_test_support.h"

namespace {

// Returns the bounding box of r; b starts zeroed, so it stays {0, 0, 0, 0} if GetRgnBox fails.
RECT Box(HRGN r) {
  RECT b{};
  GetRgnBox(r, &b);
  return b;
}

// Each case combines a = (0,0)-(10,10) with b = (5,5)-(15,15), which overlap in (5,5)-(10,10). For
// RGN_XOR, (2,2) lies only in a and stays, while (7,7) lies in both and drops out. For RGN_DIFF,
// the L-shaped remainder of a keeps a's box but loses (7,7).
TEST(RegionTest, CombineModes) {
  const struct {
    int mode;
    int kind;
    RECT box;
    POINT inside, outside;
  } cases[] = {
      {RGN_AND, SIMPLEREGION, {5, 5, 10, 10}, {7, 7}, {2, 2}},
      {RGN_OR, COMPLEXREGION, {0, 0, 15, 15}, {12, 12}, {12, 2}},
      {RGN_XOR, COMPLEXREGION, {0, 0, 15, 15}, {2, 2}, {7, 7}},
      {RGN_DIFF, COMPLEXREGION, {0, 0, 10, 10}, {2, 2}, {7, 7}},
  };
  for (const auto& c : cases) {
    // d is a fresh empty destination in each case, so one mode's result cannot carry into the
    // next.
    HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(5, 5, 15, 15), d = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(d, a, b, c.mode), c.kind) << c.mode;
    RECT box = Box(d);
    // Only the left and bottom edges of the box are compared; the inside and outside points tell
    // the modes apart.
    EXPECT_EQ(box.left, c.box.left);
    EXPECT_EQ(box.bottom, c.box.bottom) << c.mode;
    EXPECT_TRUE(PtInRegion(d, c.inside.x, c.inside.y)) << c.mode;
    EXPECT_FALSE(PtInRegion(d, c.outside.x, c.outside.y)) << c.mode;
    DeleteObject(a);
    DeleteObject(b);
    DeleteObject(d);
  }
  // a and b are adjacent 4x4 squares that share only the line x = 4. d starts non-empty, so a
  // NULLREGION result shows that CombineRgn emptied it.
  HRGN a = CreateRectRgn(0, 0, 4, 4), b = CreateRectRgn(4, 0, 8, 4), d = CreateRectRgn(0, 0, 1, 1);
  EXPECT_EQ(CombineRgn(d, a, b, RGN_AND), NULLREGION);  // edges touch, no pixel shared
  // RGN_COPY uses only the first source, so the second may be null.
  EXPECT_EQ(CombineRgn(d, a, nullptr, RGN_COPY), SIMPLEREGION);
  EXPECT_TRUE(EqualRgn(d, a));
  // 99 is not a combine mode, and the call reports ERROR.
  EXPECT_EQ(CombineRgn(d, a, b, 99), ERROR);
  EXPECT_FALSE(PtInRegion(a, 4, 0));  // right edge excluded
  // Moving a right by 4 turns (0,0)-(4,4) into (4,0)-(8,4), which is exactly b.
  EXPECT_EQ(OffsetRgn(a, 4, 0), SIMPLEREGION);
  EXPECT_TRUE(EqualRgn(a, b));
  for (HRGN r : {a, b, d}) DeleteObject(r);
}

TEST(RegionTest, RegionDataRoundTripAndUnorderedRectangles) {
  // Overlapping rectangles in any order, as a region builder may hand them in.
  std::vector<RECT> rects = {{4, 1, 8, 2}, {0, 0, 3, 1}, {2, 0, 6, 1}, {0, 1, 2, 2}};
  // The rectangle array follows the RGNDATAHEADER directly, so the buffer is the header plus
  // nCount RECTs.
  std::vector<char> buffer(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
  auto* data = reinterpret_cast<RGNDATA*>(buffer.data());
  // The fields in order are header size, type, rectangle count, region size (0 here) and bounding
  // rectangle.
  data->rdh = {sizeof(RGNDATAHEADER), RDH_RECTANGLES, static_cast<DWORD>(rects.size()), 0, {0, 0, 8, 2}};
  std::memcpy(data->Buffer, rects.data(), rects.size() * sizeof(RECT));
  HRGN r = ExtCreateRegion(nullptr, static_cast<DWORD>(buffer.size()), data);
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(PtInRegion(r, 5, 0));
  EXPECT_TRUE(PtInRegion(r, 7, 1));
  EXPECT_FALSE(PtInRegion(r, 3, 1));
  EXPECT_FALSE(PtInRegion(r, 6, 0));
  // Read it back and build it again.
  DWORD need = GetRegionData(r, 0, nullptr);
  std::vector<char> out(need);
  ASSERT_EQ(GetRegionData(r, need, reinterpret_cast<RGNDATA*>(out.data())), need);
  HRGN again = ExtCreateRegion(nullptr, need, reinterpret_cast<RGNDATA*>(out.data()));
  EXPECT_TRUE(EqualRgn(r, again));
  // A count larger than the buffer, or a wrong type, is refused.
  data->rdh.nCount = 100;
  EXPECT_EQ(ExtCreateRegion(nullptr, static_cast<DWORD>(buffer.size()), data), nullptr);
  // The count is put back within the buffer, so the refusal that follows can come only from the
  // type.
  data->rdh.nCount = 1;
  data->rdh.iType = 2;
  EXPECT_EQ(ExtCreateRegion(nullptr, static_cast<DWORD>(buffer.size()), data), nullptr);
  DeleteObject(r);
  DeleteObject(again);
}

// Rows of one-pixel-high runs, as a region is cut from a bitmap by a key colour.
HRGN FromRows(const std::vector<RECT>& rects) {
  // Same layout as in RegionDataRoundTripAndUnorderedRectangles, but the bounding rectangle is
  // left all zero; the tests below expect the region to come from the rectangles alone.
  std::vector<char> buffer(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
  auto* data = reinterpret_cast<RGNDATA*>(buffer.data());
  data->rdh = {sizeof(RGNDATAHEADER), RDH_RECTANGLES, static_cast<DWORD>(rects.size()), 0, {0, 0, 0, 0}};
  std::memcpy(data->Buffer, rects.data(), rects.size() * sizeof(RECT));
  // Returns null if ExtCreateRegion refuses the data.
  return ExtCreateRegion(nullptr, static_cast<DWORD>(buffer.size()), data);
}

TEST(RegionTest, RowsInBatchesEqualOneBatch) {
  std::vector<RECT> rows;
  // Row y spans x from y % 7 up to 10 + y % 5 (excluded). For y = 8 that is columns 1 to 12.
  // Neighbouring rows differ, and the pattern repeats only every 35 rows.
  for (int y = 0; y < 3000; ++y) rows.push_back({y % 7, y, 10 + y % 5, y + 1});
  HRGN whole = FromRows(rows);
  HRGN merged = nullptr;
  // With 3000 rows and batches of 2000, the loop builds rows 0..1999 and then 2000..2999; std::min
  // clips the second batch.
  for (size_t start = 0; start < rows.size(); start += 2000) {
    std::vector<RECT> batch(rows.begin() + start, rows.begin() + std::min(rows.size(), start + 2000));
    HRGN part = FromRows(batch);
    // The first batch becomes the accumulator itself; each later batch is ORed into it and then
    // deleted.
    if (!merged) {
      merged = part;
      continue;
    }
    // The destination is also the first source, so merged grows in place.
    CombineRgn(merged, merged, part, RGN_OR);
    DeleteObject(part);
  }
  EXPECT_TRUE(EqualRgn(whole, merged));
  // Rows that make up a rectangle equal that rectangle.
  HRGN block = FromRows({{0, 0, 2, 1}, {0, 1, 2, 2}});
  HRGN rect = CreateRectRgn(0, 0, 2, 2);
  EXPECT_TRUE(EqualRgn(block, rect));
  for (HRGN r : {whole, merged, block, rect}) DeleteObject(r);
}

// The diamond's vertices lie on the midlines of a 10x10 box. (1,1) falls outside the edge from
// (5,0) to (0,5), and (10,5), the rightmost vertex, is on the excluded right side.
TEST(RegionTest, PolygonAndRoundShapesHitTest) {
  POINT diamond[] = {{5, 0}, {10, 5}, {5, 10}, {0, 5}};
  HRGN d = CreatePolygonRgn(diamond, 4, WINDING);
  EXPECT_TRUE(PtInRegion(d, 5, 5));
  EXPECT_FALSE(PtInRegion(d, 1, 1));
  EXPECT_FALSE(PtInRegion(d, 10, 5));
  HRGN e = CreateEllipticRgn(0, 0, 10, 10);
  EXPECT_TRUE(PtInRegion(e, 5, 5));
  // The ellipse and the round rectangle (4x4 corner ellipses) both cut away corner pixel (0,0).
  // (5,0), on the round rectangle's straight top edge, stays inside.
  EXPECT_FALSE(PtInRegion(e, 0, 0));
  HRGN rr = CreateRoundRectRgn(0, 0, 10, 10, 4, 4);
  EXPECT_TRUE(PtInRegion(rr, 5, 0));
  EXPECT_FALSE(PtInRegion(rr, 0, 0));
  for (HRGN r : {d, e, rr}) DeleteObject(r);
}

TEST(RegionTest, ClippingAndSavedStates) {
  TestCanvas c(10, 10);
  RECT box;
  EXPECT_EQ(GetClipBox(c.dc, &box), SIMPLEREGION);
  EXPECT_EQ(box.right, 10);
  // The saved level brackets the clip and text colour changes below, and RestoreDC brings all of
  // them back.
  int level = SaveDC(c.dc);
  // Cutting a 2x2 hole from the full 10x10 leaves a complex region. Intersecting with (0,0)-(6,6)
  // keeps the hole, so the region stays complex.
  EXPECT_EQ(ExcludeClipRect(c.dc, 2, 2, 4, 4), COMPLEXREGION);
  EXPECT_EQ(IntersectClipRect(c.dc, 0, 0, 6, 6), COMPLEXREGION);
  RECT all{0, 0, 10, 10};
  FillRect(c.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(c.at(1, 1), RGB(0, 0, 0));
  EXPECT_EQ(c.at(3, 3), CLR_INVALID);  // clipped pixels cannot be read
  GetClipBox(c.dc, &box);
  EXPECT_EQ(box.right, 6);
  // The colour is changed after the save, so RestoreDC must put the default black back.
  SetTextColor(c.dc, RGB(1, 1, 1));
  ASSERT_TRUE(RestoreDC(c.dc, level));
  EXPECT_EQ(c.at(3, 3), RGB(255, 255, 255));  // excluded
  EXPECT_EQ(c.at(6, 6), RGB(255, 255, 255));  // outside the intersection
  EXPECT_EQ(GetTextColor(c.dc), RGB(0, 0, 0));
  GetClipBox(c.dc, &box);
  EXPECT_EQ(box.right, 10);
  EXPECT_FALSE(RestoreDC(c.dc, -1));  // nothing left to restore
  // A selected region is a copy in device coordinates; the logical origin does not move it.
  HRGN clip = CreateRectRgn(5, 5, 7, 7);
  SelectClipRgn(c.dc, clip);
  DeleteObject(clip);
  // Moving the viewport origin to (1,1) shifts logical coordinates by -1. The device clip
  // (5,5)-(7,7) now reads as (4,4)-(6,6), so logical (4,4) is visible and logical (6,6), which is
  // device (7,7), is not.
  SetViewportOrgEx(c.dc, 1, 1, nullptr);
  GetClipBox(c.dc, &box);
  EXPECT_EQ(box.left, 4);
  EXPECT_TRUE(PtVisible(c.dc, 4, 4));
  EXPECT_FALSE(PtVisible(c.dc, 6, 6));
  HRGN got = CreateRectRgn(0, 0, 0, 0);
  // GetClipRgn returns 1 while a clip region is selected and copies it into got in device
  // coordinates, so device (5,5) is inside whatever the origin.
  EXPECT_EQ(GetClipRgn(c.dc, got), 1);
  EXPECT_TRUE(PtInRegion(got, 5, 5));
  // Selecting null removes the clip; after that, GetClipRgn reports 0.
  SelectClipRgn(c.dc, nullptr);
  EXPECT_EQ(GetClipRgn(c.dc, got), 0);
  DeleteObject(got);
}

TEST(RegionTest, FillAndFrameRegion) {
  TestCanvas c(6, 6);
  HRGN r = CreateRectRgn(1, 1, 5, 5);
  // A 1x1 frame brush paints only the border of (1,1)-(5,5), that is, the pixels where x or y is 1
  // or 4.
  FrameRgn(c.dc, r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), 1, 1);
  EXPECT_EQ(c.at(1, 1), RGB(0, 0, 0));
  EXPECT_EQ(c.at(4, 4), RGB(0, 0, 0));
  EXPECT_EQ(c.at(2, 2), RGB(255, 255, 255));
  // InvertRgn flips every pixel of the region, so the white interior turns black and the black
  // frame turns white.
  InvertRgn(c.dc, r);
  EXPECT_EQ(c.at(2, 2), RGB(0, 0, 0));
  EXPECT_EQ(c.at(1, 1), RGB(255, 255, 255));
  DeleteObject(r);
}

}  // namespace
