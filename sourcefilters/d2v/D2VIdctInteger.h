// Constants and the column pass of the integer inverse transform, shared by its scalar, SSE2 and
// AVX2 forms so that all of them compute the same lanes.
#pragma once

#include <cstdint>

#include "sourcefilters/d2v/D2VSimd.h"

namespace d2v::integer_idct {

// Row coefficients w[k] = round(2^14 * sqrt(2) * cos(k*pi/16) * cos(m*pi/16) / cos(4*pi/16)),
// one set per row pair: rows 0/4 (m = 4), 1/7 (m = 1), 2/6 (m = 2), 3/5 (m = 3).
inline constexpr int16_t kRowW[4][8] = {
    {23170, 22725, 21407, 19266, 16384, 12873, 8867, 4520},
    {32138, 31521, 29692, 26722, 22725, 17855, 12299, 6270},
    {30274, 29692, 27969, 25172, 21407, 16819, 11585, 5906},
    {27246, 26722, 25172, 22654, 19266, 15137, 10426, 5315},
};
inline constexpr int kRowSet[8] = {0, 1, 2, 3, 0, 3, 2, 1};
// Rounding added before the row shift; row 0 also carries the column pass's rounding.
inline constexpr int32_t kRowRound[8] = {65536, 3597, 2260, 1203, 0, 120, 512, 512};

inline constexpr int16_t kTan1 = 13036;     // tan(pi/16) * 2^16
inline constexpr int16_t kTan2 = 27146;     // tan(2pi/16) * 2^16
inline constexpr int16_t kTan3m1 = -21746;  // (tan(3pi/16) - 1) * 2^16
inline constexpr int16_t kCos4 = 23170;     // cos(pi/4) * 2^15

// The four multiplier vectors of one row set, in the lane order the row pass pairs its inputs:
// (x0,x4) (x2,x6) (x1,x5) (x3,x7), each pair multiplied and added into four 32-bit outputs.
struct RowVectors {
  alignas(16) int16_t c04[8], c26[8], c15[8], c37[8];
};
constexpr RowVectors MakeRowVectors(const int16_t* w) {
  const int16_t w1 = w[1], w2 = w[2], w3 = w[3], w4 = w[4], w5 = w[5], w6 = w[6], w7 = w[7];
  auto n = [](int16_t v) { return static_cast<int16_t>(-v); };
  return RowVectors{{w4, w4, w4, n(w4), w4, n(w4), w4, w4},
                    {w2, w6, w6, n(w2), n(w6), w2, n(w2), n(w6)},
                    {w1, w5, w3, n(w1), w5, w7, w7, w3},
                    {w3, w7, n(w7), n(w5), n(w1), w3, n(w5), n(w1)}};
}
inline constexpr RowVectors kRowVectors[4] = {MakeRowVectors(kRowW[0]), MakeRowVectors(kRowW[1]),
                                              MakeRowVectors(kRowW[2]), MakeRowVectors(kRowW[3])};

#if D2V_HAVE_SSE2
// The column pass over the eight row results x[0..7]; out[r] receives row r of the block.
// Always inlined, so that the rows stay in registers between the passes and the stores.
__attribute__((always_inline)) inline void ColumnPassSse2(const __m128i x[8], __m128i out[8]) {
  const __m128i tg1 = _mm_set1_epi16(kTan1), tg2 = _mm_set1_epi16(kTan2);
  const __m128i tg3 = _mm_set1_epi16(kTan3m1), cos4 = _mm_set1_epi16(kCos4);
  const __m128i tm35 = _mm_subs_epi16(_mm_adds_epi16(_mm_mulhi_epi16(x[3], tg3), x[3]), x[5]);
  const __m128i tp35 = _mm_adds_epi16(_mm_adds_epi16(_mm_mulhi_epi16(x[5], tg3), x[3]), x[5]);
  const __m128i tp17 = _mm_adds_epi16(_mm_mulhi_epi16(x[7], tg1), x[1]);
  const __m128i tm17 = _mm_subs_epi16(_mm_mulhi_epi16(x[1], tg1), x[7]);
  const __m128i b0 = _mm_adds_epi16(tp17, tp35);
  const __m128i b3 = _mm_subs_epi16(tm17, tm35);
  const __m128i t1 = _mm_subs_epi16(tp17, tp35);
  const __m128i t2 = _mm_adds_epi16(tm17, tm35);
  __m128i b1 = _mm_mulhi_epi16(_mm_adds_epi16(t1, t2), cos4);
  __m128i b2 = _mm_mulhi_epi16(_mm_subs_epi16(t1, t2), cos4);
  b1 = _mm_adds_epi16(b1, b1);
  b2 = _mm_adds_epi16(b2, b2);
  const __m128i tm26 = _mm_subs_epi16(_mm_mulhi_epi16(x[2], tg2), x[6]);
  const __m128i tp26 = _mm_adds_epi16(_mm_mulhi_epi16(x[6], tg2), x[2]);
  const __m128i tp04 = _mm_adds_epi16(x[0], x[4]);
  const __m128i tm04 = _mm_subs_epi16(x[0], x[4]);
  const __m128i a0 = _mm_adds_epi16(tp04, tp26), a3 = _mm_subs_epi16(tp04, tp26);
  const __m128i a1 = _mm_adds_epi16(tm04, tm26), a2 = _mm_subs_epi16(tm04, tm26);
  out[0] = _mm_srai_epi16(_mm_adds_epi16(a0, b0), 6);
  out[7] = _mm_srai_epi16(_mm_subs_epi16(a0, b0), 6);
  out[1] = _mm_srai_epi16(_mm_adds_epi16(a1, b1), 6);
  out[6] = _mm_srai_epi16(_mm_subs_epi16(a1, b1), 6);
  out[2] = _mm_srai_epi16(_mm_adds_epi16(a2, b2), 6);
  out[5] = _mm_srai_epi16(_mm_subs_epi16(a2, b2), 6);
  out[3] = _mm_srai_epi16(_mm_adds_epi16(a3, b3), 6);
  out[4] = _mm_srai_epi16(_mm_subs_epi16(a3, b3), 6);
}
#endif

}  // namespace d2v::integer_idct
