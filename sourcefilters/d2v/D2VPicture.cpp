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
        if (type == 3) ConvertPicture(2, m_progressive[0] != 0, buf, pitch);
        else ConvertPicture(m_nOlder, m_progressive[2] != 0, buf, pitch);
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
    const VlcTables& t = GetVlcTables();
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
    const VlcTables& t = GetVlcTables();
    const int type = m_nPictureCodingType;
    const bool framePicture = m_nPictureStructure == 3;

    int flags = 0;
    if (type == 1) {
        if (GetBits(1)) flags = kMbIntra;
        else if (GetBits(1)) flags = kMbQuant | kMbIntra;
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
    if (framePicture && !m_nFramePredFrameDct && (flags & (kMbIntra | kMbPattern))) mb.dctType = static_cast<int>(GetBits(1));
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
        if (v < -f) v += 2 * f;
        else if (v > f - 1) v -= 2 * f;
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
    const VlcEntry e = GetVlcTables().motionCode[ShowBits(10)];
    if (e.length == 0) {
        m_nFault = kFaultMotionCode;
        return 0;
    }
    FlushBits(e.length);
    if (e.value == 0) return 0;
    return GetBits(1) ? -e.value : e.value;
}

bool CD2VDecoder::DecodeIntraBlock(int comp, int* dcPred) {
    const VlcTables& t = GetVlcTables();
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
    dcPred[cc] = std::clamp(dcPred[cc], -8192, 8192);  // damaged streams cannot run it away
    int sum = std::clamp(dcPred[cc] * (1 << (3 - m_nIntraDcPrecision)), -2048, 2047);
    block[0] = static_cast<int16_t>(sum);

    const int* matrix = (cc == 0 || m_nOpenChromaFormat == 1) ? m_intraMatrix : m_chromaIntraMatrix;
    return DecodeCoefficients(block, 1, matrix, true, sum);
}

bool CD2VDecoder::DecodeNonIntraBlock(int comp) {
    int16_t* block = m_blocks.Get() + comp * 64;
    const int* matrix = (comp < 4 || m_nOpenChromaFormat == 1) ? m_nonIntraMatrix : m_chromaNonIntraMatrix;
    return DecodeCoefficients(block, 0, matrix, false, 0);
}

// Reads run/level pairs up to end_of_block, inverse-quantises them (saturated to [-2048, 2047])
// and applies mismatch control. A run past coefficient 63 or an invalid code is a fault.
bool CD2VDecoder::DecodeCoefficients(int16_t* block, int index, const int* matrix, bool intra, int sum) {
    const VlcTables& t = GetVlcTables();
    const uint8_t* scan = ScanTable(m_nAlternateScan != 0);
    const bool tableOne = intra && m_nIntraVlcFormat;
    const DctEntry* shortTable = tableOne ? t.dctShortB15 : t.dctShortB14;
    const DctEntry* longTable = tableOne ? t.dctLongB15 : t.dctLongB14;
    for (bool first = !intra;; first = false) {
        const uint32_t window = ShowBits(16);
        DctEntry e;
        if (first && (window >> 15)) e = DctEntry{0, 1, 1};  // "1s" is run 0, level 1 at the start
        else e = window >= 1024 ? shortTable[window >> 8] : longTable[window];
        if (e.length == 0 || (first && e.run == kRunEndOfBlock)) {  // a coded block cannot be empty
            m_nFault = kFaultCoefficient;
            return false;
        }
        int run, level;
        if (e.run < kRunEndOfBlock) {
            // The sign bit follows the code: both are read at once.
            const uint32_t codeAndSign = GetBits(e.length + 1);
            run = e.run;
            level = (codeAndSign & 1) ? -e.level : e.level;
        } else {
            FlushBits(e.length);
            if (e.run == kRunEndOfBlock) break;
            run = static_cast<int>(GetBits(6));  // escape
            level = static_cast<int>(GetBits(12));
            if ((level & 2047) == 0) {  // forbidden values
                m_nFault = kFaultCoefficient;
                return false;
            }
            if (level >= 2048) level -= 4096;
        }
        index += run;
        if (index > 63) {
            m_nFault = kFaultCoefficient;
            return false;
        }
        const int j = scan[index];
        const int magnitude = std::abs(level);
        int value = intra ? (magnitude * matrix[j] * m_nQuantiserScale) >> 4
                          : ((2 * magnitude + 1) * matrix[j] * m_nQuantiserScale) >> 5;
        value = std::clamp(level < 0 ? -value : value, -2048, 2047);
        block[j] = static_cast<int16_t>(value);
        sum += value;
        ++index;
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
    // Blocks that were not coded are zero and transform to zero: only coded ones are stored.
    const int count = m_nBlockCount;
    for (int b = 0; b < count; ++b)
        if (mb.cbp & (1 << (count - 1 - b))) RunIdct(m_nIdct, m_blocks.Get() + b * 64);
    if (intra || mb.cbp) AddBlocksCoded(count, x, y, mb.dctType, !intra, mb.cbp);
}

void CD2VDecoder::AddBlocks(int count, int x, int y, int dctType, bool add) {
    AddBlocksCoded(count, x, y, dctType, add, (1 << count) - 1);
}

void CD2VDecoder::AddBlocksCoded(int count, int x, int y, int dctType, bool add, int cbp) {
    D2VPlaneStore& store = m_stores[m_nCurrentStore];
    const bool framePicture = m_nPictureStructure == 3;
    const int parity = m_nPictureStructure == 2 ? 1 : 0;
    const int W = m_nCodedWidth, CW = m_nChromaWidth;
    for (int b = 0; b < count; ++b) {
        if (!(cbp & (1 << (count - 1 - b)))) continue;
        const int16_t* block = m_blocks.Get() + b * 64;
        uint8_t* dst;
        int stride;
        if (b < 4) {
            const int bx = x + (b & 1) * 8;
            if (!framePicture) {
                const int row = y + (b >> 1) * 8;
                dst = store.plane[0].Get() + static_cast<ptrdiff_t>(2 * row + parity) * W + bx;
                stride = 2 * W;
            } else if (dctType) {
                dst = store.plane[0].Get() + static_cast<ptrdiff_t>(y + (b >> 1)) * W + bx;
                stride = 2 * W;
            } else {
                dst = store.plane[0].Get() + static_cast<ptrdiff_t>(y + (b >> 1) * 8) * W + bx;
                stride = W;
            }
        } else {
            const int comp = (m_nOpenChromaFormat == 1) ? b - 3 : ((b & 1) + 1);
            const int k = m_nOpenChromaFormat == 1 ? 0 : (b - 4) >> 1;  // upper or lower chroma block
            const int cy = m_nOpenChromaFormat == 1 ? y / 2 : y;
            const int cx = x / 2;
            uint8_t* plane = store.plane[comp].Get();
            if (!framePicture) {
                const int row = cy + k * 8;
                dst = plane + static_cast<ptrdiff_t>(2 * row + parity) * CW + cx;
                stride = 2 * CW;
            } else if (dctType && m_nOpenChromaFormat != 1) {
                dst = plane + static_cast<ptrdiff_t>(cy + k) * CW + cx;
                stride = 2 * CW;
            } else {
                dst = plane + static_cast<ptrdiff_t>(cy + k * 8) * CW + cx;
                stride = CW;
            }
        }
        AddBlock(block, dst, stride, add);
    }
}
