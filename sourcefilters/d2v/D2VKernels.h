// Pixel kernels of the decoder. Each exists as plain C++ that states the exact lane arithmetic and,
// on x86, as an SSE2 version that gives the same bytes; the dispatching entry points pick SSE2 when
// the build has it.
#pragma once

#include <cstdint>

namespace d2v {

// Stores one 8x8 block into 8-bit samples: intra (add == false) writes sat_u8(coef + 128), non-intra
// writes sat_u8(dst + coef); both work in saturating 16-bit lanes before the 8-bit saturation.
void AddBlockScalar(const int16_t* block, uint8_t* dst, int stride, bool add);
void AddBlockSse2(const int16_t* block, uint8_t* dst, int stride, bool add);
void AddBlock(const int16_t* block, uint8_t* dst, int stride, bool add);

// Half-sample prediction of a width x height area (width a multiple of 8). src points at the
// integer source position, srcNeighbour is the byte distance to the vertical neighbour, srcStep and
// dstStep the distances between successive lines. hx/hy are the half-sample flags. With average the
// result is averaged with the destination, rounded up, in one step.
void PredictBlockScalar(const uint8_t* src, int srcNeighbour, int srcStep, uint8_t* dst, int dstStep, int width,
                        int height, int hx, int hy, bool average);
void PredictBlockSse2(const uint8_t* src, int srcNeighbour, int srcStep, uint8_t* dst, int dstStep, int width,
                      int height, int hx, int hy, bool average);
void PredictBlock(const uint8_t* src, int srcNeighbour, int srcStep, uint8_t* dst, int dstStep, int width, int height,
                  int hx, int hy, bool average);

// Y' = sat_u8(sat_s16 of (offset + ((gain * Y + 64) >> 7)) in wrapping 16-bit lanes).
void AdjustLumaRowScalar(const uint8_t* src, uint8_t* dst, int count, int gain, int offset);
void AdjustLumaRowSse2(const uint8_t* src, uint8_t* dst, int count, int gain, int offset);
void AdjustLumaRow(const uint8_t* src, uint8_t* dst, int count, int gain, int offset);

// Vertical 4:2:0 -> 4:2:2 chroma upsampling of a whole plane (width columns, rows input rows to
// 2*rows output rows), progressive or field-wise.
void Upsample420To422Scalar(const uint8_t* src, uint8_t* dst, int width, int rows, bool progressive);
void Upsample420To422Sse2(const uint8_t* src, uint8_t* dst, int width, int rows, bool progressive);
void Upsample420To422(const uint8_t* src, uint8_t* dst, int width, int rows, bool progressive);

// Horizontal 4:2:2 -> 4:4:4 of one row of inCount samples (2*inCount out); the last 8 input
// samples are doubled.
void Upsample422To444Row(const uint8_t* src, uint8_t* dst, int inCount);

// One YUY2 row of pixelCount pixels (even) from luma and half-width chroma.
void PackYUY2RowScalar(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int pixelCount);
void PackYUY2RowSse2(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int pixelCount);
void PackYUY2Row(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int pixelCount);

// RGB24 coefficient set (13-bit fixed point).
struct RgbCoefficients {
  int y0, cy, cb, cr, gv, gu;
};
const RgbCoefficients& RgbCoefficientsFor(bool videoRange);
// One row of B,G,R bytes from full-width Y, U, V.
void ConvertRGB24Row(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* dst, int pixelCount,
                     const RgbCoefficients& k);

}  // namespace d2v
