// Pixel kernels and inverse DCT variants: the SIMD paths give the scalar bytes, the rounding rules
// hold, and the integer and fast transforms pass the IEEE 1180 accuracy test against the reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "sourcefilters/d2v/D2VIdct.h"
#include "sourcefilters/d2v/D2VKernels.h"

using namespace d2v;

namespace {

std::vector<uint8_t> RandomBytes(size_t n, std::mt19937& rng) {
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

TEST(D2VKernels, Sse2MatchesScalarBitForBit) {
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    // Block storing, intra and non-intra, with extreme coefficients among random ones.
    alignas(64) int16_t block[64];
    for (auto& c : block) {
      const int pick = rng() % 8;
      c = static_cast<int16_t>(pick == 0 ? 32767 : pick == 1 ? -32768 : static_cast<int>(rng() % 1024) - 512);
    }
    for (bool add : {false, true}) {
      std::vector<uint8_t> a = RandomBytes(8 * 24, rng), b = a;
      AddBlockScalar(block, a.data() + 3, 24, add);
      AddBlockSse2(block, b.data() + 3, 24, add);
      ASSERT_EQ(a, b);
    }
    // Prediction in all four half-sample cases, with and without averaging.
    const std::vector<uint8_t> src = RandomBytes(40 * 40, rng);
    for (int hx = 0; hx < 2; ++hx)
      for (int hy = 0; hy < 2; ++hy)
        for (bool avg : {false, true})
          for (int width : {8, 16}) {
            std::vector<uint8_t> a = RandomBytes(40 * 20, rng), b = a;
            PredictBlockScalar(src.data() + 41, 40, 80, a.data() + 2, 40, width, 8, hx, hy, avg);
            PredictBlockSse2(src.data() + 41, 40, 80, b.data() + 2, 40, width, 8, hx, hy, avg);
            ASSERT_EQ(a, b);
          }
    // Luminance adjustment with gains and offsets that wrap the 16-bit lanes.
    const std::vector<uint8_t> luma = RandomBytes(45, rng);
    const int gain = static_cast<int>(rng() % 1200) - 100, offset = static_cast<int>(rng() % 600) - 300;
    std::vector<uint8_t> a(45), b(45);
    AdjustLumaRowScalar(luma.data(), a.data(), 45, gain, offset);
    AdjustLumaRowSse2(luma.data(), b.data(), 45, gain, offset);
    ASSERT_EQ(a, b) << gain << " " << offset;
    // Chroma upsampling, both filters.
    for (bool progressive : {false, true}) {
      const std::vector<uint8_t> in = RandomBytes(24 * 16, rng);
      std::vector<uint8_t> x(24 * 32), y(24 * 32);
      Upsample420To422Scalar(in.data(), x.data(), 24, 16, progressive);
      Upsample420To422Sse2(in.data(), y.data(), 24, 16, progressive);
      ASSERT_EQ(x, y);
    }
    // YUY2 packing, widths that are not multiples of 16.
    const int pixels = 2 + 2 * static_cast<int>(rng() % 40);
    const std::vector<uint8_t> yy = RandomBytes(pixels, rng), uu = RandomBytes(pixels / 2, rng),
                               vv = RandomBytes(pixels / 2, rng);
    std::vector<uint8_t> p(pixels * 2 + 8, 0x55), q = p;
    PackYUY2RowScalar(yy.data(), uu.data(), vv.data(), p.data(), pixels);
    PackYUY2RowSse2(yy.data(), uu.data(), vv.data(), q.data(), pixels);
    ASSERT_EQ(p, q);
    EXPECT_EQ(p[pixels * 2], 0x55);  // nothing written past the row
    // Integer inverse DCT.
    alignas(64) int16_t s[64], t[64];
    for (int i = 0; i < 64; ++i) s[i] = t[i] = static_cast<int16_t>(static_cast<int>(rng() % 4096) - 2048);
    if (round % 10 == 0)
      for (int i = 0; i < 64; ++i) s[i] = t[i] = static_cast<int16_t>((rng() & 1) ? 32767 : -32768);
    if (round % 3 == 1)  // sparse blocks with empty rows, as inter blocks mostly are
      for (int i = 0; i < 64; ++i)
        if (rng() % 8) s[i] = t[i] = 0;
    IdctIntegerScalar(s);
    IdctIntegerSse2(t);
    ASSERT_EQ(0, std::memcmp(s, t, sizeof s));
  }
}

TEST(D2VKernels, FastPathsMatchTheScalarKernels) {
  std::mt19937 rng(11);
  // The transform-and-store pass, in every form this processor can run, equals the scalar
  // transform followed by the scalar store, for blocks with empty rows, rows with only their
  // first coefficient, dense rows (extremes included in both) and wholly saturating blocks.
  using IdctAddFn = void (*)(const int16_t*, uint8_t*, int, bool);
  std::vector<std::pair<const char*, IdctAddFn>> forms = {{"chosen", IdctIntegerAdd}, {"sse2", IdctIntegerAddSse2}};
  if (HasAvx2()) forms.push_back({"avx2", IdctIntegerAddAvx2});
  auto extreme = [&] { return (rng() & 1) ? 32767 : -32768; };
  for (int round = 0; round < 400; ++round) {
    alignas(64) int16_t block[64], copy[64];
    for (int r = 0; r < 8; ++r) {
      const int kind = static_cast<int>(rng() % 4);
      for (int c = 0; c < 8; ++c) {
        int v = 0;
        if (kind == 1 && c == 0) v = (rng() % 5 == 0) ? extreme() : static_cast<int>(rng() % 4096) - 2048;
        if (kind >= 2) v = (rng() % 16 == 0) ? extreme() : static_cast<int>(rng() % 1024) - 512;
        if (round % 25 == 0) v = extreme();
        block[r * 8 + c] = copy[r * 8 + c] = static_cast<int16_t>(v);
      }
    }
    IdctIntegerScalar(copy);
    for (bool add : {false, true}) {
      const std::vector<uint8_t> before = RandomBytes(16 * 24, rng);
      std::vector<uint8_t> want = before;
      AddBlockScalar(copy, want.data() + 5, 24, add);
      for (const auto& [name, form] : forms) {
        std::vector<uint8_t> got = before;
        form(block, got.data() + 5, 24, add);
        ASSERT_EQ(got, want) << name << " round " << round << " add " << add;
      }
    }
  }
  // Prediction where the vertical neighbour is the next line, as the decoder calls it.
  const std::vector<uint8_t> src = RandomBytes(48 * 48, rng);
  for (int hx = 0; hx < 2; ++hx)
    for (int hy = 0; hy < 2; ++hy)
      for (bool avg : {false, true})
        for (int width : {8, 16})
          for (int height : {4, 8, 16}) {
            std::vector<uint8_t> a = RandomBytes(48 * 20, rng), b = a;
            PredictBlockScalar(src.data() + 49, 96, 96, a.data() + 3, 48, width, height, hx, hy, avg);
            PredictBlockSse2(src.data() + 49, 96, 96, b.data() + 3, 48, width, height, hx, hy, avg);
            ASSERT_EQ(a, b) << hx << hy << avg << " " << width << "x" << height;
          }
}

TEST(D2VKernels, PredictionRounding) {
  auto predict = [](std::vector<uint8_t> src, int hx, int hy, bool avg, uint8_t dstValue) {
    src.resize(32 * 32, src.back());
    std::vector<uint8_t> dst(8, dstValue);
    PredictBlockScalar(src.data(), 16, 16, dst.data(), 8, 8, 1, hx, hy, avg);
    return dst[0];
  };
  std::vector<uint8_t> pair(32 * 32, 2);
  pair[0] = 1;  // neighbours 1 and 2
  EXPECT_EQ(predict(pair, 1, 0, false, 0), 2);
  std::vector<uint8_t> four(32 * 32, 1);
  four[17] = 2;  // neighbours 1, 1, 1, 2
  EXPECT_EQ(predict(four, 1, 1, false, 0), 1);
  EXPECT_EQ(predict(std::vector<uint8_t>(32 * 32, 2), 0, 0, true, 3), 3);  // 2 averaged with 3
  // One-step averaging equals averaging the rounded interpolation, for every input.
  for (int a = 0; a < 256; a += 5)
    for (int b = 0; b < 256; b += 7)
      for (int d = 0; d < 256; d += 11) {
        const int twoStep = (((a + b + 1) >> 1) + d + 1) >> 1;
        EXPECT_EQ((a + b + 2 * d + 3) >> 2, twoStep);
      }
}

TEST(D2VKernels, LuminanceAndColourConversion) {
  uint8_t in[3] = {100, 200, 16}, out[3];
  AdjustLumaRowScalar(in, out, 3, 256, 0);  // gain 256 doubles, saturating at 255
  EXPECT_EQ(out[0], 200);
  EXPECT_EQ(out[1], 255);
  AdjustLumaRowScalar(in, out, 3, 128, 0);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 3), std::vector<uint8_t>(in, in + 3));

  uint8_t y[2] = {16, 235}, u[2] = {128, 128}, v[2] = {128, 128}, rgb[6];
  ConvertRGB24Row(y, u, v, rgb, 2, RgbCoefficientsFor(true));
  EXPECT_EQ(std::vector<uint8_t>(rgb, rgb + 6), (std::vector<uint8_t>{0, 0, 0, 255, 255, 255}));
}

TEST(D2VKernels, FieldwiseChromaFollowsTheFilterRowByRow) {
  // Eight input rows 10, 30, ..., 150: top field the even rows, bottom field the odd ones.
  // The first group's second row and the last row take one neighbour from the other field.
  const int rows = 8, width = 16;
  std::vector<uint8_t> in(rows * width);
  for (int r = 0; r < rows; ++r) std::fill_n(&in[r * width], width, static_cast<uint8_t>(10 + 20 * r));
  const int want[16] = {10, 23, 25, 35, 45, 55, 65, 75, 85, 95, 105, 115, 125, 135, 130, 148};
  for (auto* upsample : {&Upsample420To422Scalar, &Upsample420To422}) {
    std::vector<uint8_t> out(2 * rows * width);
    upsample(in.data(), out.data(), width, rows, false);
    for (int r = 0; r < 2 * rows; ++r)
      for (int x = 0; x < width; ++x) ASSERT_EQ(out[r * width + x], want[r]) << "row " << r;
  }
}

// ---- inverse DCT

// The IEEE 1180 pseudo-random generator (an unsigned state: the sequence wraps, never overflows).
struct Ieee1180Random {
  uint64_t state = 1;
  long Next(long low, long high) {
    state = state * 1103515245u + 12345u;
    const long i = static_cast<long>(state & 0x7ffffffe);
    double x = static_cast<double>(i) / 0x7fffffff;
    x *= (low + high + 1);
    return static_cast<long>(x) - low;
  }
};

TEST(D2VIdct, IntegerAndFloatPassIeee1180AgainstReference) {
  double c[8][8];
  for (int k = 0; k < 8; ++k)
    for (int n = 0; n < 8; ++n) c[k][n] = (k ? 0.5 : std::sqrt(0.125)) * std::cos((2 * n + 1) * k * M_PI / 16);
  const long ranges[3][2] = {{256, 255}, {5, 5}, {300, 300}};
  for (int variant : {1, 2, 3}) {
    for (const auto& range : ranges) {
      for (int sign : {1, -1}) {
        Ieee1180Random rng;
        double err[64] = {}, sq[64] = {};
        int peak = 0;
        const int blocks = 10000;
        for (int it = 0; it < blocks; ++it) {
          double spatial[64];
          for (double& s : spatial) s = static_cast<double>(rng.Next(range[0], range[1]) * sign);
          alignas(64) int16_t a[64], b[64];
          for (int u = 0; u < 8; ++u)
            for (int v = 0; v < 8; ++v) {
              double s = 0;
              for (int x = 0; x < 8; ++x)
                for (int y = 0; y < 8; ++y) s += c[u][x] * c[v][y] * spatial[x * 8 + y];
              a[u * 8 + v] = b[u * 8 + v] = static_cast<int16_t>(std::clamp(std::floor(s + 0.5), -2048.0, 2047.0));
            }
          RunIdct(variant, a);
          IdctReference(b);
          for (int i = 0; i < 64; ++i) {
            const int e = std::clamp<int>(a[i], -256, 255) - b[i];
            peak = std::max(peak, std::abs(e));
            err[i] += e;
            sq[i] += e * e;
          }
        }
        double overallSq = 0, overallErr = 0;
        for (int i = 0; i < 64; ++i) {
          EXPECT_LE(sq[i] / blocks, 0.06) << variant;
          EXPECT_LE(std::fabs(err[i]) / blocks, 0.015) << variant;
          overallSq += sq[i];
          overallErr += err[i];
        }
        EXPECT_LE(peak, 1) << variant;
        EXPECT_LE(overallSq / (64.0 * blocks), 0.02) << variant;
        EXPECT_LE(std::fabs(overallErr) / (64.0 * blocks), 0.0015) << variant;
      }
    }
  }
}

TEST(D2VIdct, EdgeCases) {
  for (int variant = 1; variant <= 4; ++variant) {
    alignas(64) int16_t b[64] = {};
    b[0] = 8;
    RunIdct(variant, b);
    for (int16_t v : b) ASSERT_EQ(v, 1) << variant;
    // All zero in gives all zero out (a coefficient 63 of 1 is the mismatch mark for 3 and 4).
    alignas(64) int16_t z[64] = {};
    if (variant >= 3) z[63] = 1;
    RunIdct(variant, z);
    for (int16_t v : z) ASSERT_EQ(v, 0) << variant;
  }
  alignas(64) int16_t big[64] = {}, bigInt[64] = {};
  big[0] = bigInt[0] = 2047 * 8;
  RunIdct(4, big);
  RunIdct(1, bigInt);
  EXPECT_EQ(big[0], 255);     // the double-precision variants clamp
  EXPECT_GT(bigInt[0], 255);  // the integer ones only saturate at 16 bits
  alignas(64) int16_t raw[64] = {};
  raw[5] = 77;
  RunIdct(0, raw);  // any other number leaves the block as it is
  EXPECT_EQ(raw[5], 77);
}

TEST(D2VIdct, TablesAreSharedSafelyBetweenThreads) {
  // Two decoders may start and run at once: the tables are built once, then only read.
  std::vector<std::thread> threads;
  std::vector<int> results(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t, &results] {
      InitIdctFloat();
      InitIdctReference();
      alignas(64) int16_t b[64] = {};
      b[0] = 64;
      b[1] = 30;
      RunIdct(3 + (t & 1), b);
      results[t] = b[0];
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(results[0], results[2]);
  EXPECT_EQ(results[1], results[3]);
}

}  // namespace
