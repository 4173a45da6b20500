// The frame index pattern must read back after the damage a video path does to pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "tests/media/test_media.h"

namespace scissel::testmedia {
namespace {

std::vector<uint8_t> GrayPicture(int width, int height, int index) {
  std::vector<uint8_t> gray(static_cast<size_t>(width) * height);
  PaintFrameIndex(gray.data(), width, height, width, PixelLayout::Gray8, false, index);
  return gray;
}

TEST(FramePattern, EveryIndexRoundTrips) {
  constexpr int w = 60, h = 40;
  std::vector<uint8_t> gray(w * h);
  for (int index = 0; index <= 0xFFFF; ++index) {
    PaintFrameIndex(gray.data(), w, h, w, PixelLayout::Gray8, false, index);
    ASSERT_EQ(ReadFrameIndex(gray.data(), w, h, w), index);
  }
}

TEST(FramePattern, RejectsIndicesOutsideItsRange) {
  std::vector<uint8_t> gray(160 * 120);
  EXPECT_THROW(PaintFrameIndex(gray.data(), 160, 120, 160, PixelLayout::Gray8, false, -1), std::invalid_argument);
  EXPECT_THROW(PaintFrameIndex(gray.data(), 160, 120, 160, PixelLayout::Gray8, false, 0x10000), std::invalid_argument);
  EXPECT_THROW(PaintFrameIndex(gray.data(), 160, 120, 100, PixelLayout::Gray8, false, 1), std::invalid_argument);
}

struct ScaleCase {
  int width, height;
  PixelLayout layout;
  bool bottomUp;
};

// Scaled (up, down, stretched) with a smooth filter and converted to packed RGB, in both row
// orders, as a renderer or the streaming runtime would deliver it.
TEST(FramePattern, SurvivesScalingStretchingAndRgb) {
  const ScaleCase cases[] = {
      {160, 120, PixelLayout::Bgr24, true},  {352, 288, PixelLayout::Bgrx32, true},
      {64, 48, PixelLayout::Bgr24, false},   {320, 100, PixelLayout::Bgrx32, false},
      {90, 160, PixelLayout::Bgr24, true},   {37, 29, PixelLayout::Gray8, false},
      {1280, 720, PixelLayout::Gray8, true},
  };
  const int index = 43210;
  const std::vector<uint8_t> source = GrayPicture(160, 120, index);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    const AVPixelFormat fmt = c.layout == PixelLayout::Gray8   ? AV_PIX_FMT_GRAY8
                              : c.layout == PixelLayout::Bgr24 ? AV_PIX_FMT_BGR24
                                                               : AV_PIX_FMT_BGRA;
    const int bpp = c.layout == PixelLayout::Gray8 ? 1 : c.layout == PixelLayout::Bgr24 ? 3 : 4;
    const int stride = (c.width * bpp + 3) & ~3;  // bitmap rows are 4-byte aligned
    std::vector<uint8_t> out(static_cast<size_t>(stride) * c.height);
    SwsContext* sws =
        sws_getContext(160, 120, AV_PIX_FMT_GRAY8, c.width, c.height, fmt, SWS_BICUBIC, nullptr, nullptr, nullptr);
    ASSERT_NE(sws, nullptr);
    const uint8_t* src[4] = {source.data()};
    const int srcStride[4] = {160};
    // Bottom-up: write the last row first by starting at the end with a negative stride.
    uint8_t* dst[4] = {c.bottomUp ? out.data() + static_cast<size_t>(stride) * (c.height - 1) : out.data()};
    const int dstStride[4] = {c.bottomUp ? -stride : stride};
    sws_scale(sws, src, srcStride, 0, 120, dst, dstStride);
    sws_freeContext(sws);
    EXPECT_EQ(ReadFrameIndex(PictureView{out.data(), c.width, c.height, stride, c.layout, c.bottomUp}), index);
    if (c.layout != PixelLayout::Gray8 && c.width > 40) {
      // Reading in the wrong row order sees the grid upside down, which fails its checks.
      EXPECT_EQ(ReadFrameIndex(PictureView{out.data(), c.width, c.height, stride, c.layout, !c.bottomUp}), -1);
    }
  }
}

TEST(FramePattern, SurvivesNoiseAndSmallShifts) {
  std::vector<uint8_t> gray = GrayPicture(176, 144, 777);
  std::mt19937 random(7);
  std::uniform_int_distribution<int> noise(-40, 40);
  for (auto& px : gray) px = static_cast<uint8_t>(std::clamp(px + noise(random), 0, 255));
  const PictureView view{gray.data(), 176, 144, 176};
  EXPECT_EQ(ReadFrameIndex(view), 777);
  // Content rectangles off by a few pixels (rounding of crops and pads) still read.
  EXPECT_EQ(ReadFrameIndex(view, PixelRect{4, 3, 172, 141}), 777);
  EXPECT_EQ(ReadFrameIndex(view, PixelRect{0, 0, 170, 138}), 777);
}

TEST(FramePattern, FindsContentInsideBlackBands) {
  // A 4:3 picture letterboxed and pillarboxed inside a black frame, as a padded resize leaves.
  constexpr int w = 320, h = 240;
  std::vector<uint8_t> canvas(static_cast<size_t>(w) * 4 * h, 0);
  const PixelRect content{40, 30, 240, 180};
  PaintFrameIndex(canvas.data() + (content.y * w + content.x) * 4, content.width, content.height, w * 4,
                  PixelLayout::Bgrx32, false, 9001);
  const PictureView view{canvas.data(), w, h, w * 4, PixelLayout::Bgrx32, false};
  EXPECT_EQ(ReadFrameIndex(view, content), 9001);
  EXPECT_EQ(ReadFrameIndex(view), 9001);
}

TEST(FramePattern, UnreadablePicturesGiveMinusOne) {
  constexpr int w = 160, h = 120;
  std::vector<uint8_t> gray(w * h);
  for (uint8_t level : {0, 128, 255}) {
    std::fill(gray.begin(), gray.end(), level);
    EXPECT_EQ(ReadFrameIndex(gray.data(), w, h, w), -1) << int{level};
  }
  std::mt19937 random(3);
  for (auto& px : gray) px = static_cast<uint8_t>(random());
  EXPECT_EQ(ReadFrameIndex(gray.data(), w, h, w), -1);

  // One data cell flipped: the check nibble no longer matches.
  gray = GrayPicture(w, h, 0x1234);
  const int x0 = w / 10 + (w * 8 / 10) * 2 / 6, y0 = h / 10;  // cell 2, the top index bit
  for (int y = y0 + 4; y < y0 + 20; ++y) std::fill_n(gray.data() + y * w + x0 + 4, 15, 255);
  EXPECT_EQ(ReadFrameIndex(gray.data(), w, h, w), -1);

  // Inverted picture: markers are wrong.
  gray = GrayPicture(w, h, 0x1234);
  for (auto& px : gray) px = static_cast<uint8_t>(255 - px);
  EXPECT_EQ(ReadFrameIndex(gray.data(), w, h, w), -1);

  EXPECT_EQ(ReadFrameIndex(nullptr, w, h, w), -1);
  EXPECT_EQ(ReadFrameIndex(gray.data(), 0, h, w), -1);
  EXPECT_EQ(ReadFrameIndex(gray.data(), w, h, w - 1), -1);
  EXPECT_EQ(ReadFrameIndex(PictureView{gray.data(), w, h, w}, PixelRect{100, 0, 100, 120}), -1);
}

}  // namespace
}  // namespace scissel::testmedia
