/*
 * Turns decoded data into 8-bit output: storing transformed blocks into planes, forming
 * motion-compensated predictions with half-sample interpolation, applying a luma gain and offset,
 * upsampling chroma vertically and horizontally, and packing rows into YUY2 or converting them to
 * RGB24. Most stages have a scalar form and an SSE2 form built on the same integer arithmetic,
 * plus a plain entry that takes the SSE2 form when it is compiled in. The SSE2 loops work in
 * groups of 8 or 16 samples and pass any remainder to the scalar code.
 */
#include "sourcefilters/d2v/D2VKernels.h"

#include <algorithm>
#include <cstddef>

#include "sourcefilters/d2v/D2VSimd.h"

namespace d2v {
namespace {

inline int SatS16(int v) { return std::clamp(v, -32768, 32767); }
inline uint8_t SatU8(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

}  // namespace

// ---------------------------------------------------------------- block storing

void AddBlockScalar(const int16_t* block, uint8_t* dst, int stride, bool add) {
  // Intra blocks (add false) are offset by 128, others added to the destination sample; the sum
  // saturates to 16 bits and then to 0..255, so an intra value of -200 gives 128 - 200 = -72 and
  // stores 0.
  for (int r = 0; r < 8; ++r) {
    uint8_t* d = dst + r * stride;
    for (int c = 0; c < 8; ++c) {
      const int base = add ? d[c] : 128;
      d[c] = SatU8(SatS16(base + block[r * 8 + c]));
    }
  }
}

#if D2V_HAVE_SSE2
namespace {

template <bool kAdd>
void AddBlockRows(const int16_t* block, uint8_t* dst, std::ptrdiff_t stride) {
  // Unaligned loads, so this path needs no alignment of block.
  for (int r = 0; r < 8; ++r, dst += stride)
    StoreBlockRow<kAdd>(dst, _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + r * 8)));
}

}  // namespace
#endif

void AddBlockSse2(const int16_t* block, uint8_t* dst, int stride, bool add) {
#if D2V_HAVE_SSE2
  if (add)
    AddBlockRows<true>(block, dst, stride);
  else
    AddBlockRows<false>(block, dst, stride);
#else
  AddBlockScalar(block, dst, stride, add);
#endif
}

void AddBlock(const int16_t* block, uint8_t* dst, int stride, bool add) {
#if D2V_HAVE_SSE2
  AddBlockSse2(block, dst, stride, add);
#else
  AddBlockScalar(block, dst, stride, add);
#endif
}

// ---------------------------------------------------------------- prediction

void PredictBlockScalar(const uint8_t* src, int srcNeighbour, int srcStep, uint8_t* dst, int dstStep, int width,
                        int height, int hx, int hy, bool average) {
  // srcStep advances between rows while srcNeighbour is the offset of the sample below, which may
  // differ from it; hx and hy select half-sample interpolation rightward and downward, reading one
  // column and one row beyond the block.
  for (int r = 0; r < height; ++r) {
    const uint8_t* s = src + r * srcStep;
    uint8_t* d = dst + r * dstStep;
    for (int c = 0; c < width; ++c) {
      const int a = s[c];
      int v;
      if (!hx && !hy) {
        // average merges with the prediction already in dst, rounding halves up.
        v = average ? (a + d[c] + 1) >> 1 : a;
      } else if (hx && hy) {
        const int sum = a + s[c + 1] + s[c + srcNeighbour] + s[c + srcNeighbour + 1];
        // The one-step formula equals rounding the mean first and then averaging with d: sum 10
        // and d 5 give (10 + 20 + 6) >> 3 = 4, as does (10 + 2) >> 2 = 3 averaged with 5.
        v = average ? (sum + 4 * d[c] + 6) >> 3 : (sum + 2) >> 2;
      } else {
        const int b = hx ? s[c + 1] : s[c + srcNeighbour];
        // Likewise for one neighbour: a = 1, b = 2, d = 4 give 14 >> 2 = 3, and (1 + 2 + 1) >> 1 =
        // 2 averaged with 4 is also 3.
        v = average ? (a + b + 2 * d[c] + 3) >> 2 : (a + b + 1) >> 1;
      }
      d[c] = static_cast<uint8_t>(v);
    }
  }
}

#if D2V_HAVE_SSE2
namespace {

// pavgb computes (a + b + 1) >> 1 exactly; averaging a rounded result with the destination the
// same way equals the one-step formulas. Only the four-neighbour mean needs 16-bit lanes.
template <int kWidth>
inline __m128i LoadRow(const uint8_t* p) {
  // Width 8 loads eight bytes into the low half and zeroes the rest.
  if constexpr (kWidth == 16)
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  else
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}
template <int kWidth>
inline void StoreRow(uint8_t* p, __m128i v) {
  // Writes exactly kWidth bytes, leaving samples beyond the block untouched.
  if constexpr (kWidth == 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  else
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
}

// Sums of horizontal neighbours of one row, low and high eight samples in 16-bit lanes.
struct PairSums {
  __m128i lo, hi;
};
template <int kWidth>
inline PairSums HorizontalSums(const uint8_t* s) {
  // For width 8 the hi sums come out zero, and the load at s + 1 picks up the ninth sample the
  // interpolation needs.
  const __m128i zero = _mm_setzero_si128();
  const __m128i a = LoadRow<kWidth>(s), b = LoadRow<kWidth>(s + 1);
  return {_mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero)),
          _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero))};
}

// One prediction kernel per width, half-sample case and averaging, the vertical neighbour being
// the next line: no decisions inside the row loop, and each line's horizontal sums serve twice.
template <int kWidth, int kHx, int kHy, bool kAverage>
void PredictLines(const uint8_t* src, std::ptrdiff_t step, uint8_t* dst, std::ptrdiff_t dstStep, int height) {
  const __m128i two = _mm_set1_epi16(2);
  // upper holds the current line's horizontal sums; each iteration computes the next line's and
  // hands them down, so height + 1 lines are read and each is summed once.
  PairSums upper{};
  if constexpr (kHx && kHy) upper = HorizontalSums<kWidth>(src);
  for (int r = 0; r < height; ++r, src += step, dst += dstStep) {
    __m128i v;
    if constexpr (kHx && kHy) {
      const PairSums lower = HorizontalSums<kWidth>(src + step);
      // The largest sum, 4 * 255 + 2 = 1022, fits in 16 bits, and after the shift every lane is at
      // most 255, so the pack never clamps.
      const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(upper.lo, lower.lo), two), 2);
      const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(upper.hi, lower.hi), two), 2);
      v = _mm_packus_epi16(lo, hi);
      upper = lower;
    } else if constexpr (kHx) {
      v = _mm_avg_epu8(LoadRow<kWidth>(src), LoadRow<kWidth>(src + 1));
    } else if constexpr (kHy) {
      v = _mm_avg_epu8(LoadRow<kWidth>(src), LoadRow<kWidth>(src + step));
    } else {
      v = LoadRow<kWidth>(src);
    }
    if constexpr (kAverage) v = _mm_avg_epu8(v, LoadRow<kWidth>(dst));
    StoreRow<kWidth>(dst, v);
  }
}

using PredictLinesFn = void (*)(const uint8_t*, std::ptrdiff_t, uint8_t*, std::ptrdiff_t, int);
// Indexed [hx][hy][average], as the lookup in PredictBlockSse2 expects.
template <int kWidth>
constexpr PredictLinesFn kPredictLines[2][2][2] = {
    {{PredictLines<kWidth, 0, 0, false>, PredictLines<kWidth, 0, 0, true>},
     {PredictLines<kWidth, 0, 1, false>, PredictLines<kWidth, 0, 1, true>}},
    {{PredictLines<kWidth, 1, 0, false>, PredictLines<kWidth, 1, 0, true>},
     {PredictLines<kWidth, 1, 1, false>, PredictLines<kWidth, 1, 1, true>}},
};

}  // namespace
#endif

void PredictBlockSse2(const uint8_t* src, int srcNeighbour, int srcStep, uint8_t* dst, int dstStep, int width,
                      int height, int hx, int hy, bool average) {
#if D2V_HAVE_SSE2
  // The fast kernels use one step for both the next row and the vertical neighbour, so they apply
  // only when srcNeighbour equals srcStep.
  if ((width == 8 || width == 16) && srcNeighbour == srcStep) {
    const PredictLinesFn fn = (width == 16 ? kPredictLines<16> : kPredictLines<8>)[hx != 0][hy != 0][average];
    fn(src, srcStep, dst, dstStep, height);
    return;
  }
  // Any other layout: one row at a time with the neighbour where the caller puts it.
  const __m128i zero = _mm_setzero_si128();
  const __m128i two = _mm_set1_epi16(2);
  auto load = [&](const uint8_t* p) {
    return width == 16 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(p))
                       : _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  };
  auto store = [&](uint8_t* p, __m128i v) {
    if (width == 16)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    else
      _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
  };
  // Widths other than 8 and 16 go to the scalar kernel, since the load and store lambdas handle
  // only those two.
  if (width != 8 && width != 16) {
    PredictBlockScalar(src, srcNeighbour, srcStep, dst, dstStep, width, height, hx, hy, average);
    return;
  }
  for (int r = 0; r < height; ++r) {
    // Offsets are formed in ptrdiff_t, so r * srcStep is not computed in int.
    const uint8_t* s = src + static_cast<std::ptrdiff_t>(r) * srcStep;
    uint8_t* d = dst + static_cast<std::ptrdiff_t>(r) * dstStep;
    __m128i v;
    if (!hx && !hy) {
      v = load(s);
    } else if (hx && hy) {
      // Unlike PredictLines, both neighbour pairs are summed afresh each row, because the lower
      // pair lies srcNeighbour away rather than on the next row.
      const __m128i a = load(s), b = load(s + 1), c = load(s + srcNeighbour), e = load(s + srcNeighbour + 1);
      const __m128i lo = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero)),
                                       _mm_add_epi16(_mm_unpacklo_epi8(c, zero), _mm_unpacklo_epi8(e, zero)));
      const __m128i hi = _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero)),
                                       _mm_add_epi16(_mm_unpackhi_epi8(c, zero), _mm_unpackhi_epi8(e, zero)));
      v = _mm_packus_epi16(_mm_srli_epi16(_mm_add_epi16(lo, two), 2), _mm_srli_epi16(_mm_add_epi16(hi, two), 2));
    } else {
      v = _mm_avg_epu8(load(s), load(hx ? s + 1 : s + srcNeighbour));
    }
    if (average) v = _mm_avg_epu8(v, load(d));
    store(d, v);
  }
#else
  PredictBlockScalar(src, srcNeighbour, srcStep, dst, dstStep, width, height, hx, hy, average);
#endif
}

void PredictBlock(const uint8_t* src, int srcNeighbour, int srcStep, uint8_t* dst, int dstStep, int width, int height,
                  int hx, int hy, bool average) {
#if D2V_HAVE_SSE2
  PredictBlockSse2(src, srcNeighbour, srcStep, dst, dstStep, width, height, hx, hy, average);
#else
  PredictBlockScalar(src, srcNeighbour, srcStep, dst, dstStep, width, height, hx, hy, average);
#endif
}

// ---------------------------------------------------------------- luminance adjustment

void AdjustLumaRowScalar(const uint8_t* src, uint8_t* dst, int count, int gain, int offset) {
  // Gain and offset are cut to 16 bits, the SSE2 lane width, and the multiply and add wrap modulo
  // 2^16 as those lanes do.
  const uint16_t g = static_cast<uint16_t>(gain), o = static_cast<uint16_t>(offset);
  for (int i = 0; i < count; ++i) {
    uint16_t t = static_cast<uint16_t>(g * src[i] + 64);  // wraps at 2^16
    t = static_cast<uint16_t>(t >> 7);                    // logical shift
    // The wrapped result is read as signed before clamping, matching the signed-saturating pack:
    // gain 256 and sample 255 give (65280 + 64) >> 7 = 510, stored as 255, while a value above
    // 32767 reads as negative and stores 0.
    const int16_t r = static_cast<int16_t>(static_cast<uint16_t>(t + o));
    dst[i] = SatU8(r);
  }
}

void AdjustLumaRowSse2(const uint8_t* src, uint8_t* dst, int count, int gain, int offset) {
#if D2V_HAVE_SSE2
  const __m128i zero = _mm_setzero_si128();
  const __m128i g = _mm_set1_epi16(static_cast<int16_t>(gain));
  const __m128i o = _mm_set1_epi16(static_cast<int16_t>(offset));
  const __m128i round = _mm_set1_epi16(64);
  int i = 0;
  // Eight samples per iteration; the scalar loop finishes the last count % 8.
  for (; i + 8 <= count; i += 8) {
    const __m128i y = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + i)), zero);
    __m128i t = _mm_add_epi16(_mm_mullo_epi16(y, g), round);
    t = _mm_add_epi16(_mm_srli_epi16(t, 7), o);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(t, t));
  }
  AdjustLumaRowScalar(src + i, dst + i, count - i, gain, offset);
#else
  AdjustLumaRowScalar(src, dst, count, gain, offset);
#endif
}

void AdjustLumaRow(const uint8_t* src, uint8_t* dst, int count, int gain, int offset) {
#if D2V_HAVE_SSE2
  AdjustLumaRowSse2(src, dst, count, gain, offset);
#else
  AdjustLumaRowScalar(src, dst, count, gain, offset);
#endif
}

// ---------------------------------------------------------------- vertical chroma upsampling

namespace {

// out = (wa * a + wb * b + round) >> shift per sample; wb may be 0 (then b is unused).
struct RowCombineScalar {
  static void Run(uint8_t* out, const uint8_t* a, int wa, const uint8_t* b, int wb, int shift, int width) {
    // shift must be at least 1. Every caller passes weights summing to 2^shift (2 + 0 with shift
    // 1, 1 + 3 with shift 2, 3 + 5 and 7 + 1 with shift 3), so results stay in 0..255 without
    // clamping.
    const int round = 1 << (shift - 1);
    for (int i = 0; i < width; ++i) out[i] = static_cast<uint8_t>((wa * a[i] + wb * b[i] + round) >> shift);
  }
};

#if D2V_HAVE_SSE2
struct RowCombineSse2 {
  static void Run(uint8_t* out, const uint8_t* a, int wa, const uint8_t* b, int wb, int shift, int width) {
    const __m128i zero = _mm_setzero_si128();
    // With those weights a 16-bit lane holds at most 8 * 255 + 4 = 2044, so the multiplies and
    // additions cannot overflow.
    const __m128i va = _mm_set1_epi16(static_cast<int16_t>(wa)), vb = _mm_set1_epi16(static_cast<int16_t>(wb));
    const __m128i round = _mm_set1_epi16(static_cast<int16_t>(1 << (shift - 1)));
    const __m128i count = _mm_cvtsi32_si128(shift);
    int i = 0;
    for (; i + 8 <= width; i += 8) {
      const __m128i x = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + i)), zero);
      const __m128i y = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + i)), zero);
      __m128i s = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(x, va), _mm_mullo_epi16(y, vb)), round);
      s = _mm_srl_epi16(s, count);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(s, s));
    }
    RowCombineScalar::Run(out + i, a + i, wa, b + i, wb, shift, width - i);
  }
};
#endif

// Field-wise and progressive vertical filters. The first and last groups of the field-wise
// filter repeat the edge row of the same field, so the two fields never mix.
template <typename Combine>
void Upsample420To422Impl(const uint8_t* src, uint8_t* dst, int width, int rows, bool progressive) {
  // Input rows are packed width bytes apart; input row k feeds output rows 2k and 2k + 1.
  auto in = [&](int k) { return src + static_cast<std::ptrdiff_t>(k) * width; };
  auto out = [&](int k) { return dst + static_cast<std::ptrdiff_t>(k) * width; };
  // With fewer than two rows there is no neighbour: each row is copied twice, as weights 2 and 0
  // with shift 1 give (2a + 1) >> 1 = a.
  if (rows < 2) {
    for (int k = 0; k < rows; ++k) {
      Combine::Run(out(2 * k), in(k), 2, in(k), 0, 1, width);
      Combine::Run(out(2 * k + 1), in(k), 2, in(k), 0, 1, width);
    }
    return;
  }
  // The field-wise filter needs an even count of at least four rows; any other count, like
  // progressive input, takes the quarter-row filter.
  if (progressive || rows < 4 || rows % 2 != 0) {
    for (int k = 0; k < rows; ++k) {
      // Each output row lies a quarter row from its input, weighted 3 against the nearer
      // neighbour's 1: previous 0 and current 100 give (0 + 300 + 2) >> 2 = 75. The first and last
      // output rows copy their edge input.
      const int prev = std::max(k - 1, 0), next = std::min(k + 1, rows - 1);
      if (k == 0)
        Combine::Run(out(0), in(0), 2, in(0), 0, 1, width);
      else
        Combine::Run(out(2 * k), in(prev), 1, in(k), 3, 2, width);
      if (k == rows - 1)
        Combine::Run(out(2 * k + 1), in(k), 2, in(k), 0, 1, width);
      else
        Combine::Run(out(2 * k + 1), in(k), 3, in(next), 1, 2, width);
    }
    return;
  }
  // Input rows alternate between fields, so each group pairs top-field row t with bottom-field row
  // b and yields four output rows, weighted in eighths: in(t - 2) = 0 and in(t) = 80 give (0 + 560
  // + 4) >> 3 = 70 for the group's first output.
  const int groups = rows / 2;
  for (int m = 0; m < groups; ++m) {
    const int t = 2 * m, b = 2 * m + 1;  // this group's top- and bottom-field rows
    const bool first = m == 0, last = m == groups - 1;
    if (first)
      Combine::Run(out(4 * m), in(t), 2, in(t), 0, 1, width);
    else
      Combine::Run(out(4 * m), in(t - 2), 1, in(t), 7, 3, width);
    // The first group's bottom-field row and the last group's last row take their outer
    // neighbour from the other field.
    if (first)
      Combine::Run(out(4 * m + 1), in(t), 3, in(b), 5, 3, width);
    else
      Combine::Run(out(4 * m + 1), in(b - 2), 3, in(b), 5, 3, width);
    if (last)
      Combine::Run(out(4 * m + 2), in(t), 2, in(t), 0, 1, width);
    else
      Combine::Run(out(4 * m + 2), in(t), 5, in(t + 2), 3, 3, width);
    if (last)
      Combine::Run(out(4 * m + 3), in(b), 7, in(t), 1, 3, width);
    else
      Combine::Run(out(4 * m + 3), in(b), 7, in(b + 2), 1, 3, width);
  }
}

}  // namespace

void Upsample420To422Scalar(const uint8_t* src, uint8_t* dst, int width, int rows, bool progressive) {
  Upsample420To422Impl<RowCombineScalar>(src, dst, width, rows, progressive);
}

void Upsample420To422Sse2(const uint8_t* src, uint8_t* dst, int width, int rows, bool progressive) {
#if D2V_HAVE_SSE2
  Upsample420To422Impl<RowCombineSse2>(src, dst, width, rows, progressive);
#else
  Upsample420To422Scalar(src, dst, width, rows, progressive);
#endif
}

void Upsample420To422(const uint8_t* src, uint8_t* dst, int width, int rows, bool progressive) {
  // Always takes the SSE2 entry, which falls back to the scalar form when SSE2 is not compiled in.
  Upsample420To422Sse2(src, dst, width, rows, progressive);
}

// ---------------------------------------------------------------- horizontal chroma upsampling

void Upsample422To444Row(const uint8_t* src, uint8_t* dst, int inCount) {
  // The last min(inCount, 8) odd outputs copy their sample instead of averaging with the right
  // neighbour, so src[k + 1] is read only below the row's end; with inCount = 20, k 0..11 average
  // and 12..19 repeat.
  const int doubled = std::min(inCount, 8);
  for (int k = 0; k < inCount; ++k) {
    dst[2 * k] = src[k];
    dst[2 * k + 1] = k >= inCount - doubled ? src[k] : static_cast<uint8_t>((src[k] + src[k + 1] + 1) >> 1);
  }
}

// ---------------------------------------------------------------- YUY2 packing

void PackYUY2RowScalar(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int pixelCount) {
  // Two pixels become four bytes, Y0 U Y1 V, sharing one chroma pair; an odd last pixel is not
  // written.
  for (int i = 0; i + 1 < pixelCount; i += 2) {
    dst[2 * i] = y[i];
    dst[2 * i + 1] = u[i / 2];
    dst[2 * i + 2] = y[i + 1];
    dst[2 * i + 3] = v[i / 2];
  }
}

void PackYUY2RowSse2(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int pixelCount) {
#if D2V_HAVE_SSE2
  int i = 0;
  // Sixteen pixels per iteration: eight U and eight V bytes interleave, then merge with the Y
  // bytes into 32 output bytes; i stays a multiple of 16, so i / 2 keeps chroma in step for the
  // scalar tail.
  for (; i + 16 <= pixelCount; i += 16) {
    const __m128i yy = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + i));
    const __m128i uu = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + i / 2));
    const __m128i vv = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + i / 2));
    const __m128i uv = _mm_unpacklo_epi8(uu, vv);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i), _mm_unpacklo_epi8(yy, uv));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * i + 16), _mm_unpackhi_epi8(yy, uv));
  }
  PackYUY2RowScalar(y + i, u + i / 2, v + i / 2, dst + 2 * i, pixelCount - i);
#else
  PackYUY2RowScalar(y, u, v, dst, pixelCount);
#endif
}

void PackYUY2Row(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int pixelCount) {
  PackYUY2RowSse2(y, u, v, dst, pixelCount);
}

// ---------------------------------------------------------------- RGB24

const RgbCoefficients& RgbCoefficientsFor(bool videoRange) {
  static const RgbCoefficients kVideo{16, 9539, 16525, 13075, -6660, -3209};
  static const RgbCoefficients kFull{0, 8192, 14516, 11485, -5850, -2819};
  // Both sets are function-local constants, so the returned reference stays valid for the life of
  // the process.
  return videoRange ? kVideo : kFull;
}

void ConvertRGB24Row(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int pixelCount,
                     const RgbCoefficients& k) {
  for (int i = 0; i < pixelCount; ++i) {
    // Adding 4096, half of 2^13, makes the shifts by 13 below round to nearest; luma is offset by
    // y0 and chroma centred on 128.
    const int yy = k.cy * (y[i] - k.y0) + 4096;
    const int uu = u[i] - 128, vv = v[i] - 128;
    // Three bytes per pixel: the first from luma and u, the second from all three, the third from
    // luma and v, each clamped to 0..255.
    dst[3 * i] = SatU8((yy + k.cb * uu) >> 13);
    dst[3 * i + 1] = SatU8((yy + k.gv * vv + k.gu * uu) >> 13);
    dst[3 * i + 2] = SatU8((yy + k.cr * vv) >> 13);
  }
}

}  // namespace d2v
