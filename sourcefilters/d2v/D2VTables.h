// Constant tables of MPEG-2 video: scans, matrices, quantiser scales and the variable length code
// lookups. The lookups are built once per process on first use (thread-safe).
#pragma once

#include <cstdint>

namespace d2v {

extern const uint8_t kDefaultIntraMatrix[64];
extern const uint8_t kNonLinearQuantiserScale[32];
// Zigzag (false) or alternate (true) scan: raster position of scan index i.
extern const uint8_t kZigzagScan[64], kAlternateScan[64];
inline const uint8_t* ScanTable(bool alternate) { return alternate ? kAlternateScan : kZigzagScan; }

// One lookup entry: value and code length (length 0: no such code).
struct VlcEntry {
  int16_t value;
  uint8_t length;
};

// DCT coefficient entry: run 0..31, or kRunEndOfBlock / kRunEscape / kRunInvalid (no such code,
// length 0). skip is the number of bits the entry consumes: the code and, for a coefficient, its
// sign bit. Four bytes, so that a lookup is one scaled load.
struct DctEntry {
  uint8_t run;
  uint8_t level;
  uint8_t length;
  uint8_t skip;
};
constexpr uint8_t kRunEndOfBlock = 64;
constexpr uint8_t kRunEscape = 65;
constexpr uint8_t kRunInvalid = 66;

constexpr int16_t kAddressStuffing = -1;
constexpr int16_t kAddressEscape = -2;

// Macroblock type flags.
constexpr int kMbQuant = 1, kMbForward = 2, kMbBackward = 4, kMbPattern = 8, kMbIntra = 16;

struct VlcTables {
  VlcEntry addressIncrement[2048];  // 11 bits
  VlcEntry mbTypeP[64];             // 6 bits
  VlcEntry mbTypeB[64];             // 6 bits
  VlcEntry codedBlockPattern[512];  // 9 bits
  VlcEntry motionCode[1024];        // 10 bits, magnitude only (sign follows)
  VlcEntry dcSizeLuma[512];         // 9 bits
  VlcEntry dcSizeChroma[1024];      // 10 bits
  DctEntry dctShortB14[256];        // codes whose 16-bit window is >= 1024, by top 8 bits
  DctEntry dctShortB15[256];
  DctEntry dctLongB14[1024];  // codes starting with six zeros, by the 16-bit window
  DctEntry dctLongB15[1024];
};
const VlcTables& GetVlcTables();

}  // namespace d2v
