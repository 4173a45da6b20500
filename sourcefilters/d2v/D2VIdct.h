// Inverse DCT variants of the decoder. Each takes a 64-byte aligned block of 64 signed 16-bit
// values in raster order and transforms it in place.
#pragma once

#include <cstdint>

namespace d2v {

// Integer row-column transform in the style of the well-known fast and precise 8x8 IDCT for packed
// multiply-add units: 32-bit row pass (>> 11, saturated to 16 bits), 16-bit column pass with
// high-half multiplies and saturating additions (>> 6). No clamping.
void IdctIntegerScalar(int16_t* block);
void IdctIntegerSse2(int16_t* block);

// The integer transform of a block followed by storing it into 8-bit samples as AddBlock does
// (intra: + 128, non-intra: + dst), in one pass; the block itself is left as it is. IdctIntegerAdd
// uses the AVX2 form where the processor has it, the SSE2 form otherwise; all give the same bytes.
void IdctIntegerAdd(const int16_t* block, uint8_t* dst, int stride, bool add);
void IdctIntegerAddSse2(const int16_t* block, uint8_t* dst, int stride, bool add);
void IdctIntegerAddAvx2(const int16_t* block, uint8_t* dst, int stride, bool add);  // only where HasAvx2()
bool HasAvx2();

// Variant 1 and variant 2: the integer transform (both give the same results for every input).
void IdctMmx(int16_t* block);
void IdctSseMmx(int16_t* block);

// Variant 3: fast separable double-precision transform, rounded to nearest and clamped to
// [-256, 255].
void IdctFloat(int16_t* block);
// Variant 4: the double-precision separable matrix reference, floor(x + 0.5), clamped.
void IdctReference(int16_t* block);

// Build the process-wide tables of variants 3 and 4 (safe to call from any thread, any number of
// times; the tables are built once).
void InitIdctFloat();
void InitIdctReference();

// Transform a block with the numbered variant (1..4); any other number leaves it as it is.
void RunIdct(int variant, int16_t* block);

}  // namespace d2v
