// Whether the SSE2 paths of the kernels are compiled in (always on x86-64), and the SSE2 helpers
// the kernels share.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#define D2V_HAVE_SSE2 1
#else
#define D2V_HAVE_SSE2 0
#endif

#if D2V_HAVE_SSE2
#include <cstdint>

namespace d2v {

// Stores one row of eight 16-bit block values into 8-bit samples: intra values plus 128,
// non-intra values plus the sample already there, in saturating 16-bit lanes, then saturated to
// 0..255.
template <bool kAdd>
inline void StoreBlockRow(uint8_t* dst, __m128i values) {
  const __m128i base =
      kAdd ? _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst)), _mm_setzero_si128())
           : _mm_set1_epi16(128);
  const __m128i sum = _mm_adds_epi16(base, values);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(sum, sum));
}

}  // namespace d2v
#endif
