// The integer transform-and-store pass with 256-bit registers: the row pass works on two rows at a
// time (rows 0/4, 1/7, 2/6 and 3/5 share their multipliers), every row computed without branches;
// the column pass is the 128-bit one. Chosen at run time on processors that have AVX2.
#include "sourcefilters/d2v/D2VIdct.h"

#include <cstddef>

#include "sourcefilters/d2v/D2VIdctInteger.h"

#if D2V_HAVE_SSE2
#include <immintrin.h>
#endif

namespace d2v {

#if D2V_HAVE_SSE2
namespace {

using namespace integer_idct;

#define D2V_AVX2 __attribute__((target("avx2")))

inline __m128i LoadRow(const int16_t* block, int r) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(block + r * 8));
}
// Multipliers for both halves.
D2V_AVX2 inline __m256i Both(const int16_t* c) {
  return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(c)));
}

// Row pass of rows a (low half) and b (high half) of one row set.
template <int kA, int kB>
D2V_AVX2 inline __m256i RowPairAvx2(const int16_t* block) {
  static_assert(kRowSet[kA] == kRowSet[kB], "a row pair shares its multipliers");
  const RowVectors& v = kRowVectors[kRowSet[kA]];
  const __m256i x = _mm256_inserti128_si256(_mm256_castsi128_si256(LoadRow(block, kA)), LoadRow(block, kB), 1);
  // (x0,x4,x1,x5,x2,x6,x3,x7) as four 32-bit pairs in each half
  const __m256i p = _mm256_unpacklo_epi16(x, _mm256_unpackhi_epi64(x, x));
  const __m256i e04 = _mm256_shuffle_epi32(p, 0x00), o15 = _mm256_shuffle_epi32(p, 0x55);
  const __m256i e26 = _mm256_shuffle_epi32(p, 0xAA), o37 = _mm256_shuffle_epi32(p, 0xFF);
  const __m256i round = _mm256_setr_epi32(kRowRound[kA], kRowRound[kA], kRowRound[kA], kRowRound[kA], kRowRound[kB],
                                          kRowRound[kB], kRowRound[kB], kRowRound[kB]);
  __m256i a = _mm256_add_epi32(_mm256_madd_epi16(e04, Both(v.c04)), _mm256_madd_epi16(e26, Both(v.c26)));
  const __m256i b = _mm256_add_epi32(_mm256_madd_epi16(o15, Both(v.c15)), _mm256_madd_epi16(o37, Both(v.c37)));
  a = _mm256_add_epi32(a, round);
  const __m256i lo = _mm256_srai_epi32(_mm256_add_epi32(a, b), 11);
  const __m256i hi = _mm256_srai_epi32(_mm256_shuffle_epi32(_mm256_sub_epi32(a, b), 0x1B), 11);
  return _mm256_packs_epi32(lo, hi);
}

template <bool kAdd>
D2V_AVX2 void TransformAndStoreAvx2(const int16_t* block, uint8_t* dst, std::ptrdiff_t stride) {
  const __m256i r04 = RowPairAvx2<0, 4>(block), r17 = RowPairAvx2<1, 7>(block);
  const __m256i r26 = RowPairAvx2<2, 6>(block), r35 = RowPairAvx2<3, 5>(block);
  const __m128i x[8] = {_mm256_castsi256_si128(r04),      _mm256_castsi256_si128(r17),
                        _mm256_castsi256_si128(r26),      _mm256_castsi256_si128(r35),
                        _mm256_extracti128_si256(r04, 1), _mm256_extracti128_si256(r35, 1),
                        _mm256_extracti128_si256(r26, 1), _mm256_extracti128_si256(r17, 1)};
  __m128i out[8];
  ColumnPassSse2(x, out);
  for (int r = 0; r < 8; ++r, dst += stride) StoreBlockRow<kAdd>(dst, out[r]);
}

}  // namespace

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

void IdctIntegerAddAvx2(const int16_t* block, uint8_t* dst, int stride, bool add) {
  if (add)
    TransformAndStoreAvx2<true>(block, dst, stride);
  else
    TransformAndStoreAvx2<false>(block, dst, stride);
}

#else

bool HasAvx2() { return false; }
void IdctIntegerAddAvx2(const int16_t* block, uint8_t* dst, int stride, bool add) {
  IdctIntegerAdd(block, dst, stride, add);
}

#endif

}  // namespace d2v
