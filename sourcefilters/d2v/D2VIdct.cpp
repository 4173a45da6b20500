/*
 * Implements the decoder's inverse DCT variants. The integer transform runs a 32-bit row pass and
 * then a saturating 16-bit column pass, with scalar and SSE2 forms here sharing constants and the
 * column pass with the AVX2 file. The transform-and-store entry picks AVX2 or SSE2 once per
 * process. The double-precision variants build cosine tables once, clear a nearly empty block
 * outright, and otherwise transform rows into a temporary and columns out of it before rounding
 * and clamping. RunIdct maps variant numbers onto these.
 */
#include "sourcefilters/d2v/D2VIdct.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "sourcefilters/d2v/D2VIdctInteger.h"
#include "sourcefilters/d2v/D2VKernels.h"
#include "sourcefilters/d2v/D2VSimd.h"

namespace d2v {
namespace {

using namespace integer_idct;

// Saturates to the int16 range as the packed saturating adds do; AddS and SubS use it so the
// scalar column pass matches ColumnPassSse2 lane for lane.
inline int16_t SatS16(int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }
inline int16_t AddS(int16_t a, int16_t b) { return SatS16(int32_t(a) + b); }
inline int16_t SubS(int16_t a, int16_t b) { return SatS16(int32_t(a) - b); }
// High half of the 32-bit product, as a packed high multiply gives; the shift floors, so
// MulHi(100, kTan1) = 1303600 >> 16 = 19 while MulHi(-100, kTan1) = -20.
inline int16_t MulHi(int16_t a, int16_t b) { return static_cast<int16_t>((int32_t(a) * b) >> 16); }
inline uint32_t Mul(int16_t a, int16_t b) { return static_cast<uint32_t>(int32_t(a) * int32_t(b)); }

// Row pass of one row in place: a0..a3 gather the even inputs and b0..b3 the odd ones with the
// row's multiplier set; output k is a_k + b_k and output 7 - k is a_k - b_k, each rounded by the
// row's constant, shifted right by 11 and saturated.
void RowScalar(int16_t* x, int row) {
  const int16_t* w = kRowW[kRowSet[row]];
  const int16_t w1 = w[1], w2 = w[2], w3 = w[3], w4 = w[4], w5 = w[5], w6 = w[6], w7 = w[7];
  // 32-bit sums wrap like packed multiply-add lanes.
  const uint32_t a0 = Mul(x[0], w4) + Mul(x[2], w2) + Mul(x[4], w4) + Mul(x[6], w6);
  const uint32_t a1 = Mul(x[0], w4) + Mul(x[2], w6) - Mul(x[4], w4) - Mul(x[6], w2);
  const uint32_t a2 = Mul(x[0], w4) - Mul(x[2], w6) - Mul(x[4], w4) + Mul(x[6], w2);
  const uint32_t a3 = Mul(x[0], w4) - Mul(x[2], w2) + Mul(x[4], w4) - Mul(x[6], w6);
  const uint32_t b0 = Mul(x[1], w1) + Mul(x[3], w3) + Mul(x[5], w5) + Mul(x[7], w7);
  const uint32_t b1 = Mul(x[1], w3) - Mul(x[3], w7) - Mul(x[5], w1) - Mul(x[7], w5);
  const uint32_t b2 = Mul(x[1], w5) - Mul(x[3], w1) + Mul(x[5], w7) + Mul(x[7], w3);
  const uint32_t b3 = Mul(x[1], w7) - Mul(x[3], w5) + Mul(x[5], w3) - Mul(x[7], w1);
  const uint32_t r = static_cast<uint32_t>(kRowRound[row]);
  // Reading the wrapped sum back as int32 before shifting makes negative sums shift
  // arithmetically, as the packed 32-bit shift does.
  auto out = [&](uint32_t v) { return SatS16(static_cast<int32_t>(v) >> 11); };
  x[0] = out(a0 + r + b0);
  x[1] = out(a1 + r + b1);
  x[2] = out(a2 + r + b2);
  x[3] = out(a3 + r + b3);
  x[4] = out(a3 + r - b3);
  x[5] = out(a2 + r - b2);
  x[6] = out(a1 + r - b1);
  x[7] = out(a0 + r - b0);
}

// Column pass of column c in place, every step saturating in the same order as ColumnPassSse2; all
// eight values are read first because the outputs go back into the same column.
void ColumnScalar(int16_t* blk, int c) {
  auto X = [&](int r) { return blk[r * 8 + c]; };
  const int16_t x0 = X(0), x1 = X(1), x2 = X(2), x3 = X(3), x4 = X(4), x5 = X(5), x6 = X(6), x7 = X(7);
  // tan(3pi/16) * 2^16 does not fit in int16, so kTan3m1 holds it minus 1 and adding x3 after
  // MulHi restores the full product.
  const int16_t tm35 = SubS(AddS(MulHi(x3, kTan3m1), x3), x5);
  const int16_t tp35 = AddS(AddS(MulHi(x5, kTan3m1), x3), x5);
  const int16_t tp17 = AddS(MulHi(x7, kTan1), x1);
  const int16_t tm17 = SubS(MulHi(x1, kTan1), x7);
  const int16_t b0 = AddS(tp17, tp35);
  const int16_t b3 = SubS(tm17, tm35);
  const int16_t t1 = SubS(tp17, tp35);
  const int16_t t2 = AddS(tm17, tm35);
  // kCos4 is scaled by 2^15 but MulHi drops 16 bits, so b1h and b2h are half the wanted value; b1
  // and b2 below double them.
  const int16_t b1h = MulHi(AddS(t1, t2), kCos4);
  const int16_t b2h = MulHi(SubS(t1, t2), kCos4);
  const int16_t tm26 = SubS(MulHi(x2, kTan2), x6);
  const int16_t tp26 = AddS(MulHi(x6, kTan2), x2);
  const int16_t tp04 = AddS(x0, x4);
  const int16_t tm04 = SubS(x0, x4);
  const int16_t a0 = AddS(tp04, tp26);
  const int16_t a3 = SubS(tp04, tp26);
  const int16_t a1 = AddS(tm04, tm26);
  const int16_t a2 = SubS(tm04, tm26);
  const int16_t b1 = AddS(b1h, b1h);
  const int16_t b2 = AddS(b2h, b2h);
  // Any int16 shifted right by 6 fits, so no saturation is needed; negative values round toward
  // minus infinity.
  auto put = [&](int r, int16_t v) { blk[r * 8 + c] = static_cast<int16_t>(v >> 6); };
  put(0, AddS(a0, b0));
  put(7, SubS(a0, b0));
  put(1, AddS(a1, b1));
  put(6, SubS(a1, b1));
  put(2, AddS(a2, b2));
  put(5, SubS(a2, b2));
  put(3, AddS(a3, b3));
  put(4, SubS(a3, b3));
}

// ---- tables of the double-precision variants, built once per process
struct FloatTables {
  double c[8];  // cos(k*pi/16)
  FloatTables() {
    for (int k = 0; k < 8; ++k) c[k] = std::cos(k * M_PI / 16.0);
  }
};
// A function-local static is built on the first call, which C++ makes thread-safe; later calls
// return the same tables.
const FloatTables& GetFloatTables() {
  static const FloatTables tables;
  return tables;
}

struct ReferenceTables {
  double c[8][8];
  ReferenceTables() {
    for (int k = 0; k < 8; ++k) {
      // a is the normalisation, sqrt(1/8) for k = 0 and 1/2 otherwise, so c[k][n] is the
      // orthonormal basis value of frequency k at sample n.
      const double a = k == 0 ? std::sqrt(0.125) : 0.5;
      for (int n = 0; n < 8; ++n) c[k][n] = a * std::cos((2 * n + 1) * k * M_PI / 16.0);
    }
  }
};
const ReferenceTables& GetReferenceTables() {
  static const ReferenceTables tables;
  return tables;
}

// All zero except that coefficient 63 may be 1 (mismatch control's mark): the result is zero.
bool ClearIfEmpty(int16_t* block) {
  for (int i = 0; i < 63; ++i)
    if (block[i]) return false;
  if (block[63] != 0 && block[63] != 1) return false;
  block[63] = 0;
  return true;
}

// One 8-point inverse transform with the even/odd butterflies; out[n] = sum C(k)/2 X[k] cos(...).
void Idct8Double(const double* in, int inStep, double* out, int outStep, const double* c) {
  const double X0 = in[0], X1 = in[inStep], X2 = in[2 * inStep], X3 = in[3 * inStep];
  const double X4 = in[4 * inStep], X5 = in[5 * inStep], X6 = in[6 * inStep], X7 = in[7 * inStep];
  // DC-only input: every output is X0 * cos(pi/4) / 2, so X0 = 8 gives about 2.83 in all eight.
  if (X1 == 0 && X2 == 0 && X3 == 0 && X4 == 0 && X5 == 0 && X6 == 0 && X7 == 0) {
    const double dc = X0 * c[4] * 0.5;
    for (int n = 0; n < 8; ++n) out[n * outStep] = dc;
    return;
  }
  const double t0 = (X0 + X4) * c[4], t1 = (X0 - X4) * c[4];
  const double t2 = X2 * c[6] - X6 * c[2], t3 = X2 * c[2] + X6 * c[6];
  const double a0 = t0 + t3, a3 = t0 - t3, a1 = t1 + t2, a2 = t1 - t2;
  const double b0 = X1 * c[1] + X3 * c[3] + X5 * c[5] + X7 * c[7];
  const double b1 = X1 * c[3] - X3 * c[7] - X5 * c[1] - X7 * c[5];
  const double b2 = X1 * c[5] - X3 * c[1] + X5 * c[7] + X7 * c[3];
  const double b3 = X1 * c[7] - X3 * c[5] + X5 * c[3] - X7 * c[1];
  out[0] = (a0 + b0) * 0.5;
  out[7 * outStep] = (a0 - b0) * 0.5;
  out[1 * outStep] = (a1 + b1) * 0.5;
  out[6 * outStep] = (a1 - b1) * 0.5;
  out[2 * outStep] = (a2 + b2) * 0.5;
  out[5 * outStep] = (a2 - b2) * 0.5;
  out[3 * outStep] = (a3 + b3) * 0.5;
  out[4 * outStep] = (a3 - b3) * 0.5;
}

}  // namespace

// Rows go first because the row pass's rounding constants, row 0's included, are what the column
// pass's shift by 6 relies on.
void IdctIntegerScalar(int16_t* block) {
  for (int r = 0; r < 8; ++r) RowScalar(block + r * 8, r);
  for (int c = 0; c < 8; ++c) ColumnScalar(block, c);
}

#if D2V_HAVE_SSE2
namespace {

// Every row is transformed in full: tests for empty rows cost more in mispredicted branches than
// the work they skip.
inline __m128i RowSse2(__m128i x, int r) {
  const RowVectors& v = kRowVectors[kRowSet[r]];
  // (x0,x4,x1,x5,x2,x6,x3,x7) as four 32-bit pairs
  const __m128i p = _mm_unpacklo_epi16(x, _mm_unpackhi_epi64(x, x));
  // Each shuffle broadcasts one 32-bit input pair to all four lanes, so one multiply-add against
  // the set's vectors yields that pair's four partial sums.
  const __m128i e04 = _mm_shuffle_epi32(p, 0x00), o15 = _mm_shuffle_epi32(p, 0x55);
  const __m128i e26 = _mm_shuffle_epi32(p, 0xAA), o37 = _mm_shuffle_epi32(p, 0xFF);
  auto load = [](const int16_t* c) { return _mm_load_si128(reinterpret_cast<const __m128i*>(c)); };
  __m128i a = _mm_add_epi32(_mm_madd_epi16(e04, load(v.c04)), _mm_madd_epi16(e26, load(v.c26)));
  const __m128i b = _mm_add_epi32(_mm_madd_epi16(o15, load(v.c15)), _mm_madd_epi16(o37, load(v.c37)));
  a = _mm_add_epi32(a, _mm_set1_epi32(kRowRound[r]));
  const __m128i lo = _mm_srai_epi32(_mm_add_epi32(a, b), 11);
  // Shuffle 0x1B reverses the lanes, turning a0 - b0 .. a3 - b3 into outputs 7 down to 4; the
  // saturating pack then lays out outputs 0..7 in order, saturating like SatS16.
  const __m128i hi = _mm_srai_epi32(_mm_shuffle_epi32(_mm_sub_epi32(a, b), 0x1B), 11);
  return _mm_packs_epi32(lo, hi);
}

}  // namespace
#endif

#if D2V_HAVE_SSE2
namespace {

// The whole integer transform; out[r] receives row r of the result. Always inlined, so that the
// rows stay in registers on their way to the caller's stores.
__attribute__((always_inline)) inline void IntegerTransformSse2(const int16_t* block, __m128i out[8]) {
  __m128i rows[8];
  for (int r = 0; r < 8; ++r) rows[r] = RowSse2(_mm_load_si128(reinterpret_cast<const __m128i*>(block + r * 8)), r);
  ColumnPassSse2(rows, out);
}

}  // namespace
#endif

void IdctIntegerSse2(int16_t* block) {
#if D2V_HAVE_SSE2
  __m128i out[8];
  IntegerTransformSse2(block, out);
  for (int r = 0; r < 8; ++r) _mm_store_si128(reinterpret_cast<__m128i*>(block + r * 8), out[r]);
#else
  IdctIntegerScalar(block);
#endif
}

#if D2V_HAVE_SSE2
namespace {

template <bool kAdd>
void TransformAndStoreSse2(const int16_t* block, uint8_t* dst, std::ptrdiff_t stride) {
  __m128i out[8];
  IntegerTransformSse2(block, out);
  for (int r = 0; r < 8; ++r, dst += stride) StoreBlockRow<kAdd>(dst, out[r]);
}

}  // namespace
#endif

void IdctIntegerAddSse2(const int16_t* block, uint8_t* dst, int stride, bool add) {
#if D2V_HAVE_SSE2
  if (add)
    TransformAndStoreSse2<true>(block, dst, stride);
  else
    TransformAndStoreSse2<false>(block, dst, stride);
#else
  // The block is copied so the caller's block stays unchanged while the scalar transform works in
  // place.
  alignas(64) int16_t copy[64];
  std::memcpy(copy, block, sizeof copy);
  IdctIntegerScalar(copy);
  AddBlockScalar(copy, dst, stride, add);
#endif
}

void IdctIntegerAdd(const int16_t* block, uint8_t* dst, int stride, bool add) {
  using IdctAddFn = void (*)(const int16_t*, uint8_t*, int, bool);
  // Chosen on the first call and kept in a function-local static, so later calls skip the
  // processor check.
  static const IdctAddFn chosen = HasAvx2() ? IdctIntegerAddAvx2 : IdctIntegerAddSse2;
  chosen(block, dst, stride, add);
}

void IdctMmx(int16_t* block) { IdctIntegerSse2(block); }
void IdctSseMmx(int16_t* block) { IdctIntegerSse2(block); }

void InitIdctFloat() { (void)GetFloatTables(); }
void InitIdctReference() { (void)GetReferenceTables(); }

void IdctFloat(int16_t* block) {
  if (ClearIfEmpty(block)) return;
  const double* c = GetFloatTables().c;
  // The row pass writes tmp with unit steps and the column pass reads it with a step of 8, so
  // block is untouched until the final loop.
  double tmp[64], out[64], in[64];
  for (int i = 0; i < 64; ++i) in[i] = block[i];
  for (int r = 0; r < 8; ++r) Idct8Double(in + r * 8, 1, tmp + r * 8, 1, c);
  for (int col = 0; col < 8; ++col) Idct8Double(tmp + col, 8, out + col, 8, c);
  // nearbyint follows the current rounding mode; under the default one 2.5 becomes 2, where
  // IdctReference's floor(2.5 + 0.5) gives 3.
  for (int i = 0; i < 64; ++i) block[i] = static_cast<int16_t>(std::clamp(std::nearbyint(out[i]), -256.0, 255.0));
}

void IdctReference(int16_t* block) {
  if (ClearIfEmpty(block)) return;
  const auto& c = GetReferenceTables().c;
  double t[8][8];
  for (int i = 0; i < 8; ++i)
    for (int n = 0; n < 8; ++n) {
      double s = 0;
      for (int k = 0; k < 8; ++k) s += block[i * 8 + k] * c[k][n];
      t[i][n] = s;
    }
  // Column pass: block[m][n] = sum over k of c[k][m] * t[k][n]; block is written only here, after
  // the first loop has finished reading it.
  for (int m = 0; m < 8; ++m)
    for (int n = 0; n < 8; ++n) {
      double s = 0;
      for (int k = 0; k < 8; ++k) s += c[k][m] * t[k][n];
      // floor(s + 0.5) rounds halves upward, so -2.5 becomes -2 and 2.5 becomes 3, before the
      // clamp.
      block[m * 8 + n] = static_cast<int16_t>(std::clamp(std::floor(s + 0.5), -256.0, 255.0));
    }
}

// Variants 1 and 2 run the same integer transform; 3 and 4 build their tables on first use if the
// Init functions were not called.
void RunIdct(int variant, int16_t* block) {
  switch (variant) {
    case 1:
      IdctMmx(block);
      break;
    case 2:
      IdctSseMmx(block);
      break;
    case 3:
      IdctFloat(block);
      break;
    case 4:
      IdctReference(block);
      break;
    default:
      break;  // no other variant opens (the project is refused)
  }
}

}  // namespace d2v
