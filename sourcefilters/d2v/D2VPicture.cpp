// Picture, slice, macroblock and block decoding.
#include <algorithm>
#include <cstring>
#include <utility>

#include "sourcefilters/d2v/D2VDecoder.h"
#include "sourcefilters/d2v/D2VIdct.h"
#include "sourcefilters/d2v/D2VKernels.h"
#include "sourcefilters/d2v/D2VPictureState.h"
#include "sourcefilters/d2v/D2VTables.h"

using namespace d2v;

namespace {

constexpr int kFaultCoefficient = 1, kFaultMbType = 2, kFaultPattern = 3, kFaultAddress = 4;
constexpr int kFaultMotionType = 5, kFaultMotionCode = 10;

int QuantiserScaleFor(int code, int nonLinear) {
  return nonLinear ? kNonLinearQuantiserScale[code & 31] : 2 * (code & 31);
}

}  // namespace

void CD2VDecoder::DecodePicture(bool output, uint8_t* buf, int pitch) {
  m_nFault = 0;  // a fault left by the previous picture must not cut this one
  const int type = m_nPictureCodingType;
  if (type < 1 || type > 3 || m_nPictureStructure == 0) return;  // nothing this decoder can decode
  const bool framePicture = m_nPictureStructure == 3;
  if (framePicture) m_bSecondField = false;
  if (type != 3) {
    m_progressive[2] = m_progressive[1];
    m_progressive[1] = m_progressive[0];
  }
  SelectFrameStores();

  // A picture of another size or chroma format than the one the buffers were made for, or with
  // motion ranges outside the standard's, is left undecoded.
  bool decodable = m_nHorizontalSize == m_nOpenHorizontal && m_nVerticalSize == m_nOpenVertical &&
                   m_nChromaFormat == m_nOpenChromaFormat;
  auto validFCode = [](int f) { return f >= 1 && f <= 9; };
  if ((type != 1 || m_nConcealmentMotionVectors) && !(validFCode(m_fCode[0][0]) && validFCode(m_fCode[0][1])))
    decodable = false;
  if (type == 3 && !(validFCode(m_fCode[1][0]) && validFCode(m_fCode[1][1]))) decodable = false;
  if (decodable) {
    // A field holds half the macroblock rows (whole rows: an odd count leaves the last one out).
    const int mbCount = m_nMbWidth * (framePicture ? m_nMbHeight : m_nMbHeight / 2);
    MacroblockState mb;
    while (DecodeSlice(mbCount, mb) >= 0) {
    }
  }
  ++m_stats.picturesDecoded;

  if (output && buf && (framePicture || m_bSecondField)) {
    if (type == 3)
      ConvertPicture(2, m_progressive[0] != 0, buf, pitch);
    else
      ConvertPicture(m_nOlder, m_progressive[2] != 0, buf, pitch);
  }
  if (!framePicture) m_bSecondField = !m_bSecondField;
}

void CD2VDecoder::SelectFrameStores() {
  if (m_nPictureCodingType == 3) {
    m_nCurrentStore = 2;
    return;
  }
  if (!m_bSecondField) std::swap(m_nNewest, m_nOlder);
  m_nCurrentStore = m_nNewest;
}

int CD2VDecoder::StartSlice(MacroblockState& mb) {
  if (!NextStartCode()) {
    m_nFault = kFaultMotionCode;
    return -1;
  }
  // A start code other than a slice ends the picture and stays unread, so that the picture
  // header it may begin is found by the next header search.
  const uint32_t code = ShowBits(32);
  if (code < 0x101 || code > 0x1AF) {
    m_nFault = kFaultMotionCode;
    return -1;
  }
  FlushBits(32);
  const int extension = m_nVerticalSize > 2800 ? static_cast<int>(GetBits(3)) : 0;
  m_nQuantiserScale = QuantiserScaleFor(static_cast<int>(GetBits(5)), m_nQScaleType);
  if (GetBits(1)) {
    GetBits(8);  // intra_slice, slice_picture_id_enable, slice_picture_id
    while (GetBits(1)) {
      GetBits(8);
      if (IsStreamEnd()) break;
    }
  }
  mb.dcPred[0] = mb.dcPred[1] = mb.dcPred[2] = 0;
  std::memset(mb.PMV, 0, sizeof mb.PMV);
  const int increment = GetAddressIncrement();
  if (increment <= 0) return 0;  // this slice is lost; the next one may follow
  mb.address = (extension * 128 + static_cast<int>(code & 0xFF) - 1) * m_nMbWidth + increment - 1;
  mb.pendingIncrement = 1;
  return 1;
}

int CD2VDecoder::DecodeSlice(int mbCount, MacroblockState& mb) {
  const int started = StartSlice(mb);
  if (started < 0) return -1;
  if (started > 0) {
    if (mb.address >= mbCount) return -1;
    for (;;) {
      if (mb.pendingIncrement == 0) {
        if (ShowBits(23) == 0 || m_nFault) break;
        const int increment = GetAddressIncrement();
        if (increment <= 0) break;
        mb.pendingIncrement = increment;
      }
      if (mb.pendingIncrement == 1) {
        if (!DecodeMacroblock(mb)) break;
      } else {
        SkipMacroblock(mb);
      }
      ReconstructMacroblock(mb.address, mb);
      ++mb.address;
      --mb.pendingIncrement;
      if (mb.address >= mbCount) return -1;
    }
  }
  m_nFault = 0;
  return 0;
}

int CD2VDecoder::GetAddressIncrement() {
  const VlcTables& t = *m_pVlc;
  int total = 0;
  for (;;) {
    const VlcEntry e = t.addressIncrement[ShowBits(11)];
    if (e.length == 0) {
      m_nFault = kFaultAddress;
      return 0;
    }
    FlushBits(e.length);
    if (e.value == kAddressStuffing) {
      if (IsStreamEnd()) break;
      continue;
    }
    if (e.value == kAddressEscape) {
      total += 33;
      // More escapes than the picture has macroblocks cannot be valid.
      if (total > m_nMbWidth * m_nMbHeight) break;
      continue;
    }
    return total + e.value;
  }
  m_nFault = kFaultAddress;
  return 0;
}

int CD2VDecoder::DecodeMacroblock(MacroblockState& mb) {
  const VlcTables& t = *m_pVlc;
  const int type = m_nPictureCodingType;
  const bool framePicture = m_nPictureStructure == 3;

  int flags = 0;
  if (type == 1) {
    if (GetBits(1))
      flags = kMbIntra;
    else if (GetBits(1))
      flags = kMbQuant | kMbIntra;
    else {
      m_nFault = kFaultMbType;
      return 0;
    }
  } else {
    const VlcEntry e = (type == 2 ? t.mbTypeP : t.mbTypeB)[ShowBits(6)];
    if (e.length == 0) {
      m_nFault = kFaultMbType;
      return 0;
    }
    FlushBits(e.length);
    flags = e.value;
  }
  mb.flags = flags;
  const bool intra = (flags & kMbIntra) != 0;
  const bool concealment = intra && m_nConcealmentMotionVectors;

  if (flags & (kMbForward | kMbBackward)) {
    mb.motionType = framePicture && m_nFramePredFrameDct ? 2 : static_cast<int>(GetBits(2));
    // Reserved motion types and dual prime outside P pictures have no prediction rule.
    if (mb.motionType == 0 || (mb.motionType == 3 && type != 2)) {
      m_nFault = kFaultMotionType;
      return 0;
    }
  } else {
    mb.motionType = concealment ? (framePicture ? 2 : 1) : 0;
  }
  mb.SetMotionLayout(framePicture);
  mb.dctType = 0;
  if (framePicture && !m_nFramePredFrameDct && (flags & (kMbIntra | kMbPattern)))
    mb.dctType = static_cast<int>(GetBits(1));
  if (flags & kMbQuant) m_nQuantiserScale = QuantiserScaleFor(static_cast<int>(GetBits(5)), m_nQScaleType);

  if ((flags & kMbForward) || concealment) {
    if (!DecodeMotionVectors(mb, 0)) return 0;
  }
  if (flags & kMbBackward) {
    if (!DecodeMotionVectors(mb, 1)) return 0;
  }
  if (concealment) FlushBits(1);  // marker bit

  int cbp = 0;
  if (flags & kMbPattern) {
    const VlcEntry e = t.codedBlockPattern[ShowBits(9)];
    if (e.length == 0) {
      m_nFault = kFaultPattern;
      return 0;
    }
    FlushBits(e.length);
    cbp = e.value;
    if (m_nOpenChromaFormat == 2) cbp = (cbp << 2) | static_cast<int>(GetBits(2));
  } else if (intra) {
    cbp = (1 << m_nBlockCount) - 1;
  }
  mb.cbp = cbp;

  ClearBlocks(m_nBlockCount);
  for (int b = 0; b < m_nBlockCount; ++b) {
    if (!(cbp & (1 << (m_nBlockCount - 1 - b)))) continue;
    if (!(intra ? DecodeIntraBlock(b, mb.dcPred) : DecodeNonIntraBlock(b))) return 0;
  }

  if (!intra) mb.dcPred[0] = mb.dcPred[1] = mb.dcPred[2] = 0;
  if (intra && !concealment) std::memset(mb.PMV, 0, sizeof mb.PMV);
  if (type == 2 && !intra && !(flags & kMbForward)) {
    // P macroblock without motion: zero vector from the same position.
    std::memset(mb.PMV[0][0], 0, sizeof mb.PMV[0][0]);
    std::memset(mb.PMV[1][0], 0, sizeof mb.PMV[1][0]);
    mb.motionType = framePicture ? 2 : 1;
    mb.SetMotionLayout(framePicture);
    if (!framePicture) mb.mvfs[0][0] = m_nPictureStructure == 2 ? 1 : 0;
  }
  return 1;
}

void CD2VDecoder::SkipMacroblock(MacroblockState& mb) {
  const bool framePicture = m_nPictureStructure == 3;
  ClearBlocks(m_nBlockCount);
  mb.cbp = 0;
  mb.dcPred[0] = mb.dcPred[1] = mb.dcPred[2] = 0;
  if (m_nPictureCodingType == 2) {
    std::memset(mb.PMV[0][0], 0, sizeof mb.PMV[0][0]);
    std::memset(mb.PMV[1][0], 0, sizeof mb.PMV[1][0]);
  }
  mb.motionType = framePicture ? 2 : 1;
  mb.SetMotionLayout(framePicture);
  if (!framePicture) {
    const int parity = m_nPictureStructure == 2 ? 1 : 0;
    mb.mvfs[0][0] = mb.mvfs[0][1] = parity;
  }
  mb.flags &= ~kMbIntra;
  mb.dctType = 0;
}

bool CD2VDecoder::DecodeMotionVectors(MacroblockState& mb, int s) {
  const int hr = m_fCode[s][0] - 1, vr = m_fCode[s][1] - 1;
  auto component = [&](int& pred, int rSize, bool halve) {
    const int code = DecodeMotionCode();
    if (m_nFault) return false;
    const int residual = (rSize && code) ? static_cast<int>(GetBits(rSize)) : 0;
    int v = halve ? (pred >> 1) : pred;
    if (code) {
      const int delta = ((std::abs(code) - 1) << rSize) + residual + 1;
      v += code > 0 ? delta : -delta;
    }
    const int f = 16 << rSize;
    if (v < -f)
      v += 2 * f;
    else if (v > f - 1)
      v -= 2 * f;
    pred = halve ? v * 2 : v;
    return true;
  };
  auto dmv = [&]() -> int {
    if (!GetBits(1)) return 0;
    return GetBits(1) ? -1 : 1;
  };
  auto vector = [&](int r) {
    if (!component(mb.PMV[r][s][0], hr, false)) return false;
    if (mb.dualPrime) mb.dmvector[0] = dmv();
    if (!component(mb.PMV[r][s][1], vr, mb.verticalScale)) return false;
    if (mb.dualPrime) mb.dmvector[1] = dmv();
    return true;
  };
  if (mb.mvCount == 1) {
    if (mb.fieldFormat && !mb.dualPrime) mb.mvfs[0][s] = mb.mvfs[1][s] = static_cast<int>(GetBits(1));
    if (!vector(0)) return false;
    mb.PMV[1][s][0] = mb.PMV[0][s][0];
    mb.PMV[1][s][1] = mb.PMV[0][s][1];
  } else {
    mb.mvfs[0][s] = static_cast<int>(GetBits(1));
    if (!vector(0)) return false;
    mb.mvfs[1][s] = static_cast<int>(GetBits(1));
    if (!vector(1)) return false;
  }
  return true;
}

int CD2VDecoder::DecodeMotionCode() {
  const VlcEntry e = m_pVlc->motionCode[ShowBits(10)];
  if (e.length == 0) {
    m_nFault = kFaultMotionCode;
    return 0;
  }
  FlushBits(e.length);
  if (e.value == 0) return 0;
  return GetBits(1) ? -e.value : e.value;
}

bool CD2VDecoder::DecodeIntraBlock(int comp, int* dcPred) {
  const VlcTables& t = *m_pVlc;
  int16_t* block = m_blocks.Get() + comp * 64;
  const int cc = comp < 4 ? 0 : (m_nOpenChromaFormat == 1 ? comp - 3 : (comp & 1) + 1);

  int size;
  if (cc == 0) {
    const VlcEntry e = t.dcSizeLuma[ShowBits(9)];
    size = e.value;
    FlushBits(e.length);
  } else {
    const VlcEntry e = t.dcSizeChroma[ShowBits(10)];
    size = e.value;
    FlushBits(e.length);
  }
  int diff = 0;
  if (size) {
    diff = static_cast<int>(GetBits(size));
    if (!(diff >> (size - 1))) diff = diff - (1 << size) + 1;
  }
  dcPred[cc] += diff;
  block[0] = static_cast<int16_t>(dcPred[cc] * (1 << (3 - m_nIntraDcPrecision)));

  const int* matrix = (cc == 0 || m_nOpenChromaFormat == 1) ? m_intraMatrix : m_chromaIntraMatrix;
  return DecodeCoefficients<true>(block, 1, matrix, block[0]);
}

bool CD2VDecoder::DecodeNonIntraBlock(int comp) {
  int16_t* block = m_blocks.Get() + comp * 64;
  const int* matrix = (comp < 4 || m_nOpenChromaFormat == 1) ? m_nonIntraMatrix : m_chromaNonIntraMatrix;
  return DecodeCoefficients<false>(block, 0, matrix, 0);
}

// Reads run/level pairs up to end_of_block and inverse-quantises them; values are kept as 16-bit
// numbers as they come, without saturation to [-2048, 2047]. Mismatch control is applied: an
// encoder reconstructs its reference pictures with it, and without it the transform's rounding
// differences add up from one predicted picture to the next. A run past coefficient 63 or an
// invalid code is a fault.
// The bit position is kept in locals for the whole block and written back at its end: this loop
// runs for every coefficient of the stream.
template <bool kIntra>
bool CD2VDecoder::DecodeCoefficients(int16_t* block, int index, const int* matrix, int sum) {
  const VlcTables& t = *m_pVlc;
  const uint8_t* scan = ScanTable(m_nAlternateScan != 0);
  const bool tableOne = kIntra && m_nIntraVlcFormat;
  const DctEntry* shortTable = tableOne ? t.dctShortB15 : t.dctShortB14;
  const DctEntry* longTable = tableOne ? t.dctLongB15 : t.dctLongB14;
  const int q = m_nQuantiserScale;

  uint32_t cur = m_uCurWord, next = m_uNextWord;
  int left = m_nBitsLeft;                                         // 1..32 bits of cur unread
  uint64_t bits = ((uint64_t(cur) << 32) | next) << (32 - left);  // unread bits, first at the top
  auto skip = [&](int n) {
    left -= n;
    bits <<= n;
    if (left <= 0) {
      cur = next;
      next = NextWord();
      left += 32;
      bits = ((uint64_t(cur) << 32) | next) << (32 - left);
    }
  };
  // Stores one coefficient, truncated to 16 bits.
  auto put = [&](int run, int magnitude, int negative) {
    index += run;
    if (index > 63) return false;
    const int j = scan[index++];
    // Intra: (|level| * m * q) >> 4; non-intra: ((2|level| + 1) * m * q) >> 5.
    const int scaled = kIntra ? (magnitude * matrix[j] * q) >> 4 : ((2 * magnitude + 1) * matrix[j] * q) >> 5;
    block[j] = static_cast<int16_t>(negative ? -scaled : scaled);
    sum += block[j];
    return true;
  };
  bool ok = true;
  // "1s" is run 0, level 1 at the start of a non-intra block (where end of block, "10", cannot
  // stand: a coded block is never empty).
  if (!kIntra && (bits >> 63)) {
    const int negative = static_cast<int>(bits >> 62) & 1;
    skip(2);
    put(0, 1, negative);
  }
  // The chain from one code to the next is the speed limit here: the table index is one shift
  // of the unread bits, and the entry holds the bits to skip.
  constexpr uint64_t kShortCodes = uint64_t(1024) << 48;  // the 16-bit window is >= 1024
  while (ok) {
    const DctEntry e = bits >= kShortCodes ? shortTable[bits >> 56] : longTable[bits >> 48];
    // For a coefficient the sign bit follows the code: both are read at once.
    const int negative = static_cast<int>(bits >> (63 - e.length)) & 1;
    skip(e.skip);
    if (e.run < kRunEndOfBlock) {
      ok = put(e.run, e.level, negative);
      continue;
    }
    if (e.run == kRunEndOfBlock) break;
    if (e.run == kRunInvalid) {
      ok = false;
      break;
    }
    const uint32_t escape = static_cast<uint32_t>(bits >> 46);  // 6-bit run, 12-bit level
    skip(18);
    const int level = static_cast<int>(escape & 4095);
    ok = level >= 2048 ? put(static_cast<int>(escape >> 12), 4096 - level, 1)
                       : put(static_cast<int>(escape >> 12), level, 0);
  }
  m_uCurWord = cur;
  m_uNextWord = next;
  m_nBitsLeft = left;
  if (!ok) {
    m_nFault = kFaultCoefficient;
    return false;
  }
  if ((sum & 1) == 0) block[63] ^= 1;  // mismatch control
  return true;
}

void CD2VDecoder::ClearBlocks(int count) { std::memset(m_blocks.Get(), 0, sizeof(int16_t) * 64 * count); }

void CD2VDecoder::ReconstructMacroblock(int address, const MacroblockState& mb) {
  const int x = 16 * (address % m_nMbWidth);
  const int y = 16 * (address / m_nMbWidth);
  const bool intra = (mb.flags & kMbIntra) != 0;
  if (!intra) FormPredictions(x, y, mb);
  // Blocks that were not coded are zero and transform to zero: only coded ones are stored. The
  // integer variants transform and store in one pass.
  const bool integer = m_nIdct == 1 || m_nIdct == 2;
  const int count = m_nBlockCount;
  for (int b = 0; b < count; ++b) {
    if (!(mb.cbp & (1 << (count - 1 - b)))) continue;
    int16_t* block = m_blocks.Get() + b * 64;
    int stride;
    uint8_t* dst = BlockTarget(b, x, y, mb.dctType, stride);
    if (integer) {
      IdctIntegerAdd(block, dst, stride, !intra);
    } else {
      RunIdct(m_nIdct, block);
      AddBlock(block, dst, stride, !intra);
    }
  }
}

// Where block b of the macroblock at (x, y) goes in the current store, and its line step.
uint8_t* CD2VDecoder::BlockTarget(int b, int x, int y, int dctType, int& stride) {
  D2VPlaneStore& store = m_stores[m_nCurrentStore];
  const bool framePicture = m_nPictureStructure == 3;
  const int parity = m_nPictureStructure == 2 ? 1 : 0;
  if (b < 4) {
    const int W = m_nCodedWidth;
    const int bx = x + (b & 1) * 8;
    uint8_t* plane = store.plane[0].Get();
    if (!framePicture) {
      stride = 2 * W;
      return plane + static_cast<ptrdiff_t>(2 * (y + (b >> 1) * 8) + parity) * W + bx;
    }
    if (dctType) {
      stride = 2 * W;
      return plane + static_cast<ptrdiff_t>(y + (b >> 1)) * W + bx;
    }
    stride = W;
    return plane + static_cast<ptrdiff_t>(y + (b >> 1) * 8) * W + bx;
  }
  const int CW = m_nChromaWidth;
  const int comp = (m_nOpenChromaFormat == 1) ? b - 3 : ((b & 1) + 1);
  const int k = m_nOpenChromaFormat == 1 ? 0 : (b - 4) >> 1;  // upper or lower chroma block
  const int cy = m_nOpenChromaFormat == 1 ? y / 2 : y;
  const int cx = x / 2;
  uint8_t* plane = store.plane[comp].Get();
  if (!framePicture) {
    stride = 2 * CW;
    return plane + static_cast<ptrdiff_t>(2 * (cy + k * 8) + parity) * CW + cx;
  }
  if (dctType && m_nOpenChromaFormat != 1) {
    stride = 2 * CW;
    return plane + static_cast<ptrdiff_t>(cy + k) * CW + cx;
  }
  stride = CW;
  return plane + static_cast<ptrdiff_t>(cy + k * 8) * CW + cx;
}
