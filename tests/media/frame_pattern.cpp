// Paints and reads the frame index grid described in test_media.h.
#include "tests/media/internal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace scissel::testmedia {
namespace {

// The grid has six columns and four rows, so there are 24 cells, read row by row from the top-left
// cell. Cells 0 and 23 are white markers and cells 1 and 22 are black markers. Cells 2 to 17 hold
// the index, most significant bit first. Cells 18 to 21 hold the check nibble.
constexpr int kColumns = 6;
constexpr int kRows = 4;
constexpr int kCells = kColumns * kRows;
constexpr int kIndexBits = 16;
constexpr int kCheckBits = 4;
constexpr int kFirstIndexCell = 2;
constexpr int kFirstCheckCell = kFirstIndexCell + kIndexBits;
constexpr double kGridStart = 0.1;  // the grid covers [0.1, 0.9] of each dimension
constexpr double kGridSize = 0.8;
constexpr int kMinContrast = 48;  // white markers must be this much brighter than black ones

// XORs the four nibbles of a 16-bit index together. For example, 0x1234 gives 1^2^3^4 = 4.
int CheckNibble(int index) { return (index ^ (index >> 4) ^ (index >> 8) ^ (index >> 12)) & 0xF; }

// Cell values for an index, row by row: true = white.
std::array<bool, kCells> CellsFor(int index) {
  std::array<bool, kCells> cells{};
  cells[0] = true;
  cells[1] = false;
  for (int bit = 0; bit < kIndexBits; ++bit) {
    cells[kFirstIndexCell + bit] = (index >> (kIndexBits - 1 - bit)) & 1;
  }
  const int check = CheckNibble(index);
  for (int bit = 0; bit < kCheckBits; ++bit) {
    cells[kFirstCheckCell + bit] = (check >> (kCheckBits - 1 - bit)) & 1;
  }
  // The check bits end at cell 21, so these two closing markers take the last two cells without
  // overlap.
  cells[kCells - 2] = false;
  cells[kCells - 1] = true;
  return cells;
}

// Cell edge in pixels along a dimension of `size` pixels; `edge` runs 0..count.
int CellEdge(int size, int edge, int count) {
  // Cell `edge` of `count` maps to a fraction between 0.1 and 0.9 of `size`. For size 100 and
  // count 6, edge 0 gives 10, edge 1 gives lround(23.33) = 23, and edge 6 gives 90.
  return static_cast<int>(std::lround(size * (kGridStart + kGridSize * edge / count)));
}

int BytesPerPixel(PixelLayout layout) {
  switch (layout) {
    case PixelLayout::Gray8:
      return 1;
    case PixelLayout::Bgr24:
      return 3;
    case PixelLayout::Bgrx32:
      return 4;
  }
  // This is reached only for a layout value outside the three enumerators.
  return 1;
}

uint8_t* PixelAt(uint8_t* data, int height, int stride, int bpp, bool bottomUp, int x, int y) {
  // Bottom-up pictures store the visible top row last, so y is mirrored before the stride is
  // applied.
  const int row = bottomUp ? height - 1 - y : y;
  return data + static_cast<ptrdiff_t>(row) * stride + static_cast<ptrdiff_t>(x) * bpp;
}

void CheckPicture(int width, int height, int stride, int bpp) {
  // Each row must fit inside the stride. A width of 10 in Bgr24 needs a stride of at least 30.
  if (width <= 0 || height <= 0 || stride < width * bpp) {
    throw std::invalid_argument("frame pattern: bad picture geometry");
  }
}

// Mean luma of the picture rows [y0, y1) and columns [x0, x1).
double MeanLuma(const PictureView& p, int x0, int y0, int x1, int y1) {
  const int bpp = BytesPerPixel(p.layout);
  double sum = 0;
  for (int y = y0; y < y1; ++y) {
    const int row = p.bottomUp ? p.height - 1 - y : y;
    const uint8_t* line = p.data + static_cast<ptrdiff_t>(row) * p.stride;
    for (int x = x0; x < x1; ++x) {
      const uint8_t* px = line + static_cast<ptrdiff_t>(x) * bpp;
      // With three or more bytes per pixel, byte 0 is blue and byte 2 is red. The weights 29, 150
      // and 77 add up to 256, so pure white stays at 255.
      sum += bpp == 1 ? px[0] : (29 * px[0] + 150 * px[1] + 77 * px[2]) / 256.0;
    }
  }
  // Callers must pass a non-empty rectangle, or this divides by zero.
  return sum / (static_cast<double>(x1 - x0) * (y1 - y0));
}

bool ValidView(const PictureView& p) {
  return p.data && p.width > 0 && p.height > 0 && p.stride >= p.width * BytesPerPixel(p.layout);
}

// Black bands are rows or columns whose mean luma is this dark; the pattern's own border is grey.
constexpr double kBandLuma = 40;

PixelRect FindContent(const PictureView& p) {
  PixelRect r{0, 0, p.width, p.height};
  // Rows are trimmed from the top and bottom first, using full-width means. Columns are then
  // trimmed only over the rows that remain, so black letterbox bars do not darken the column
  // means.
  while (r.height > 0 && MeanLuma(p, 0, r.y, p.width, r.y + 1) < kBandLuma) {
    ++r.y;
    --r.height;
  }
  while (r.height > 0 && MeanLuma(p, 0, r.y + r.height - 1, p.width, r.y + r.height) < kBandLuma) {
    --r.height;
  }
  if (r.height <= 0) {
    // An all-dark picture gives an empty rectangle, which the reader rejects because it is smaller
    // than the minimum size.
    return {};
  }
  while (r.width > 0 && MeanLuma(p, r.x, r.y, r.x + 1, r.y + r.height) < kBandLuma) {
    ++r.x;
    --r.width;
  }
  while (r.width > 0 && MeanLuma(p, r.x + r.width - 1, r.y, r.x + r.width, r.y + r.height) < kBandLuma) {
    --r.width;
  }
  return r;
}

}  // namespace

void PaintFrameIndexLevels(uint8_t* data, int width, int height, int stride, PixelLayout layout, bool bottomUp,
                           int index, const PatternLevels& levels) {
  if (index < 0 || index > kMaxFrameIndex) {
    throw std::invalid_argument("frame pattern: index out of range");
  }
  const int bpp = BytesPerPixel(layout);
  CheckPicture(width, height, stride, bpp);
  auto fill = [&](int x0, int y0, int x1, int y1, uint8_t value) {
    for (int y = y0; y < y1; ++y) {
      uint8_t* px = PixelAt(data, height, stride, bpp, bottomUp, x0, y);
      std::fill(px, px + static_cast<ptrdiff_t>(x1 - x0) * bpp, value);
    }
  };
  // The background is painted first and the cells are painted on top of it. Neighbouring cells
  // share edges from the same CellEdge call, so they meet without gaps.
  fill(0, 0, width, height, levels.background);
  const auto cells = CellsFor(index);
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kColumns; ++col) {
      fill(CellEdge(width, col, kColumns), CellEdge(height, row, kRows), CellEdge(width, col + 1, kColumns),
           CellEdge(height, row + 1, kRows), cells[row * kColumns + col] ? levels.white : levels.black);
    }
  }
}

void PaintFrameIndex(uint8_t* data, int width, int height, int stride, PixelLayout layout, bool bottomUp, int index) {
  PaintFrameIndexLevels(data, width, height, stride, layout, bottomUp, index, PatternLevels{});
}

int ReadFrameIndex(const PictureView& p, const PixelRect& c) {
  // Each cell must be at least 2 pixels wide and tall, so that its sampled middle half covers at
  // least one pixel.
  if (!ValidView(p) || c.x < 0 || c.y < 0 || c.width < kColumns * 2 || c.height < kRows * 2 ||
      c.x + c.width > p.width || c.y + c.height > p.height) {
    return -1;
  }
  // Mean of the middle half of each cell.
  std::array<double, kCells> mean{};
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < kColumns; ++col) {
      const double rx0 = kGridStart + kGridSize * (col + 0.25) / kColumns;
      const double rx1 = kGridStart + kGridSize * (col + 0.75) / kColumns;
      const double ry0 = kGridStart + kGridSize * (row + 0.25) / kRows;
      const double ry1 = kGridStart + kGridSize * (row + 0.75) / kRows;
      // Sampling from 25% to 75% of each cell avoids blurred or scaled edges. For a content width
      // of 600, column 0 samples x from 80 to 120.
      const int x0 = c.x + static_cast<int>(std::floor(rx0 * c.width));
      const int y0 = c.y + static_cast<int>(std::floor(ry0 * c.height));
      const int x1 = std::max(x0 + 1, c.x + static_cast<int>(std::ceil(rx1 * c.width)));
      const int y1 = std::max(y0 + 1, c.y + static_cast<int>(std::ceil(ry1 * c.height)));
      mean[row * kColumns + col] = MeanLuma(p, x0, y0, x1, y1);
    }
  }
  // The darker white marker and the brighter black marker bound the contrast, so one washed-out
  // corner still counts against it.
  const double whiteLow = std::min(mean[0], mean[kCells - 1]);
  const double blackHigh = std::max(mean[1], mean[kCells - 2]);
  if (whiteLow - blackHigh < kMinContrast) {
    return -1;
  }
  const double threshold = (whiteLow + blackHigh) / 2;
  // A cell counts only if it lies more than a fifth of the contrast from the midpoint. With
  // whiteLow 200 and blackHigh 40, the threshold is 120, and a cell must be above 152 or below 88.
  // A cell in between makes the whole read fail.
  const double margin = (whiteLow - blackHigh) / 5;
  auto bitAt = [&](int cell) {
    if (mean[cell] > threshold + margin) return 1;
    if (mean[cell] < threshold - margin) return 0;
    return -1;
  };
  int index = 0;
  for (int bit = 0; bit < kIndexBits; ++bit) {
    const int b = bitAt(kFirstIndexCell + bit);
    if (b < 0) return -1;
    index = index << 1 | b;
  }
  int check = 0;
  for (int bit = 0; bit < kCheckBits; ++bit) {
    const int b = bitAt(kFirstCheckCell + bit);
    if (b < 0) return -1;
    check = check << 1 | b;
  }
  // A mismatched check nibble rejects the read rather than returning a misread index.
  return check == CheckNibble(index) ? index : -1;
}

int ReadFrameIndex(const PictureView& picture) {
  if (!ValidView(picture)) {
    return -1;
  }
  // The whole picture is tried first, because the pattern's grey border normally fills the frame.
  const int whole = ReadFrameIndex(picture, PixelRect{0, 0, picture.width, picture.height});
  if (whole >= 0) {
    return whole;
  }
  const PixelRect content = FindContent(picture);
  // If trimming removed nothing, a second read over the same rectangle would fail again.
  if (content.width == picture.width && content.height == picture.height) {
    return -1;
  }
  return ReadFrameIndex(picture, content);
}

int ReadFrameIndex(const uint8_t* gray, int width, int height, int stride) {
  // The gray buffer is treated as top-down 8-bit luma.
  return ReadFrameIndex(PictureView{gray, width, height, stride, PixelLayout::Gray8, false});
}

const char* PatternBuildStamp() { return __DATE__ " " __TIME__; }

}  // namespace scissel::testmedia
