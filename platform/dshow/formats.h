// Format blocks carried by media types, laid out exactly as their binary forms: files (DSM, AVI)
// store them as bytes and filters read them through casts.
#pragma once

#include <cstddef>

#include "platform/win/guid.h"
#include "platform/win/types.h"

#include "platform/win/bitmapinfo.h"

// Bytes of one DIB row: rows are padded to 4 bytes.
constexpr LONG DibWidthBytes(LONG width, WORD bitCount) {
  // Bits per row are rounded up to a multiple of 32 and converted to bytes, with the product
  // widened to 64 bits first. Example: width 3 at 24 bits is 72 bits, rounded up to 96, giving 12
  // bytes.
  return static_cast<LONG>(((static_cast<LONGLONG>(width) * bitCount + 31) & ~31LL) / 8);
}
// The image size of an uncompressed DIB (height may be negative for top-down images).
constexpr DWORD DibSize(const BITMAPINFOHEADER& bih) {
  // Top-down images store a negative height, so its magnitude is used. Example: a 3 by -2 image at
  // 24 bits gives 12 * 2 = 24 bytes.
  LONGLONG h = bih.biHeight < 0 ? -static_cast<LONGLONG>(bih.biHeight) : bih.biHeight;
  return static_cast<DWORD>(DibWidthBytes(bih.biWidth, bih.biBitCount) * h);
}
// Macro forms of the two functions, each taking a BITMAPINFOHEADER.
#define DIBWIDTHBYTES(bi) DibWidthBytes((bi).biWidth, (bi).biBitCount)
#define DIBSIZE(bi) DibSize(bi)

// Source and target rectangles, rates and frame duration, then the bitmap header at offset 48, for
// 88 bytes in all.
struct VIDEOINFOHEADER {
  RECT rcSource;
  RECT rcTarget;
  DWORD dwBitRate;
  DWORD dwBitErrorRate;
  REFERENCE_TIME AvgTimePerFrame;
  BITMAPINFOHEADER bmiHeader;
};

// Colour tables and masks that may follow the bitmap header of a VIDEOINFOHEADER.
inline constexpr int iPALETTE_COLORS = 256;
inline constexpr int iMASK_COLORS = 3;
// The same leading fields as VIDEOINFOHEADER, followed at offset 88 by either a palette or the
// colour masks, which share storage.
struct VIDEOINFO {
  RECT rcSource;
  RECT rcTarget;
  DWORD dwBitRate;
  DWORD dwBitErrorRate;
  REFERENCE_TIME AvgTimePerFrame;
  BITMAPINFOHEADER bmiHeader;
  union {
    RGBQUAD bmiColors[iPALETTE_COLORS];
    DWORD dwBitMasks[iMASK_COLORS];
  };
};
// Works for VIDEOINFOHEADER and VIDEOINFO, whose bitmap headers both sit at offset 48.
#define HEADER(pVideoInfo) (&((reinterpret_cast<VIDEOINFOHEADER*>(pVideoInfo))->bmiHeader))

// Bit values tested in the dwInterlaceFlags and dwControlFlags fields of VIDEOINFOHEADER2.
inline constexpr DWORD AMINTERLACE_IsInterlaced = 0x00000001;
inline constexpr DWORD AMCONTROL_USED = 0x00000001;
inline constexpr DWORD AMCONTROL_PAD_TO_4x3 = 0x00000002;
inline constexpr DWORD AMCONTROL_PAD_TO_16x9 = 0x00000004;

// Adds interlace, copy-protection, picture-aspect and control fields to the video header, which
// moves the bitmap header to offset 72.
struct VIDEOINFOHEADER2 {
  RECT rcSource;
  RECT rcTarget;
  DWORD dwBitRate;
  DWORD dwBitErrorRate;
  REFERENCE_TIME AvgTimePerFrame;
  DWORD dwInterlaceFlags;
  DWORD dwCopyProtectFlags;
  DWORD dwPictAspectRatioX;
  DWORD dwPictAspectRatioY;
  // dwControlFlags and dwReserved1 are the same four bytes.
  union {
    DWORD dwControlFlags;
    DWORD dwReserved1;
  };
  DWORD dwReserved2;
  BITMAPINFOHEADER bmiHeader;
};

// A variable-length block: bSequenceHeader is declared with one byte but holds cbSequenceHeader
// bytes.
struct MPEG1VIDEOINFO {
  VIDEOINFOHEADER hdr;
  DWORD dwStartTimeCode;
  DWORD cbSequenceHeader;
  BYTE bSequenceHeader[1];
};
// Example: a 12-byte sequence header gives 96 + 12 = 108 bytes.
#define SIZE_MPEG1VIDEOINFO(pv) (offsetof(MPEG1VIDEOINFO, bSequenceHeader) + (pv)->cbSequenceHeader)
#define MPEG1_SEQUENCE_INFO(pv) (reinterpret_cast<const BYTE*>((pv)->bSequenceHeader))

// dwSequenceHeader is typed as DWORDs, but cbSequenceHeader counts bytes, and the size macro adds
// it as bytes.
struct MPEG2VIDEOINFO {
  VIDEOINFOHEADER2 hdr;
  DWORD dwStartTimeCode;
  DWORD cbSequenceHeader;
  DWORD dwProfile;
  DWORD dwLevel;
  DWORD dwFlags;
  DWORD dwSequenceHeader[1];
};
// Example: a 12-byte sequence header gives 132 + 12 = 144 bytes.
#define SIZE_MPEG2VIDEOINFO(pv) (offsetof(MPEG2VIDEOINFO, dwSequenceHeader) + (pv)->cbSequenceHeader)
#define MPEG2_SEQUENCE_INFO(pv) (reinterpret_cast<const BYTE*>((pv)->dwSequenceHeader))

inline constexpr WORD WAVE_FORMAT_PCM = 0x0001;
inline constexpr WORD WAVE_FORMAT_ADPCM = 0x0002;
inline constexpr WORD WAVE_FORMAT_IEEE_FLOAT = 0x0003;
inline constexpr WORD WAVE_FORMAT_DRM = 0x0009;
inline constexpr WORD WAVE_FORMAT_MPEG = 0x0050;
inline constexpr WORD WAVE_FORMAT_MPEGLAYER3 = 0x0055;
inline constexpr WORD WAVE_FORMAT_DOLBY_AC3_SPDIF = 0x0092;
inline constexpr WORD WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

#pragma pack(push, 1)
// Packed to byte alignment so the 18-byte form matches stored data; cbSize counts the extra bytes
// that follow the structure.
struct WAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;
};
using PWAVEFORMATEX = WAVEFORMATEX*;
using LPWAVEFORMATEX = WAVEFORMATEX*;

// Samples carries one of three meanings, depending on the format; dwChannelMask is built from
// SPEAKER_ bits and starts at offset 20, with SubFormat at 24.
struct WAVEFORMATEXTENSIBLE {
  WAVEFORMATEX Format;
  union {
    WORD wValidBitsPerSample;
    WORD wSamplesPerBlock;
    WORD wReserved;
  } Samples;
  DWORD dwChannelMask;
  GUID SubFormat;
};

struct MPEG1WAVEFORMAT {
  WAVEFORMATEX wfx;
  WORD fwHeadLayer;
  DWORD dwHeadBitrate;
  WORD fwHeadMode;
  WORD fwHeadModeExt;
  WORD wHeadEmphasis;
  WORD fwHeadFlags;
  DWORD dwPTSLow;
  DWORD dwPTSHigh;
};

// The 18-byte WAVEFORMATEX plus five packed fields gives 30 bytes.
struct MPEGLAYER3WAVEFORMAT {
  WAVEFORMATEX wfx;
  WORD wID;
  DWORD fdwFlags;
  WORD nBlockSize;
  WORD nFramesPerBlock;
  WORD nCodecDelay;
};
#pragma pack(pop)

// Bits of dwChannelMask; front left plus front right is 0x1 | 0x2 = 0x3.
inline constexpr DWORD SPEAKER_FRONT_LEFT = 0x1;
inline constexpr DWORD SPEAKER_FRONT_RIGHT = 0x2;
inline constexpr DWORD SPEAKER_FRONT_CENTER = 0x4;
inline constexpr DWORD SPEAKER_LOW_FREQUENCY = 0x8;
inline constexpr DWORD SPEAKER_BACK_LEFT = 0x10;
inline constexpr DWORD SPEAKER_BACK_RIGHT = 0x20;

// The binary forms are part of file formats: any change of size or offset is a bug.
static_assert(sizeof(RECT) == 16);
// Each assertion fixes a size or offset, so any change to a header or packing that moves a field
// fails the build instead of misreading stored data.
static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(offsetof(BITMAPINFOHEADER, biCompression) == 16);
static_assert(offsetof(BITMAPINFOHEADER, biClrImportant) == 36);
static_assert(sizeof(VIDEOINFOHEADER) == 88);
static_assert(offsetof(VIDEOINFOHEADER, dwBitRate) == 32);
static_assert(offsetof(VIDEOINFOHEADER, AvgTimePerFrame) == 40);
static_assert(offsetof(VIDEOINFOHEADER, bmiHeader) == 48);
static_assert(offsetof(VIDEOINFO, bmiColors) == 88);
static_assert(sizeof(VIDEOINFOHEADER2) == 112);
static_assert(offsetof(VIDEOINFOHEADER2, AvgTimePerFrame) == 40);
static_assert(offsetof(VIDEOINFOHEADER2, dwInterlaceFlags) == 48);
static_assert(offsetof(VIDEOINFOHEADER2, dwPictAspectRatioX) == 56);
static_assert(offsetof(VIDEOINFOHEADER2, dwControlFlags) == 64);
static_assert(offsetof(VIDEOINFOHEADER2, bmiHeader) == 72);
static_assert(offsetof(MPEG1VIDEOINFO, dwStartTimeCode) == 88);
static_assert(offsetof(MPEG1VIDEOINFO, bSequenceHeader) == 96);
static_assert(offsetof(MPEG2VIDEOINFO, dwStartTimeCode) == 112);
static_assert(offsetof(MPEG2VIDEOINFO, dwFlags) == 128);
static_assert(offsetof(MPEG2VIDEOINFO, dwSequenceHeader) == 132);
static_assert(sizeof(WAVEFORMATEX) == 18);
static_assert(offsetof(WAVEFORMATEX, nSamplesPerSec) == 4);
static_assert(offsetof(WAVEFORMATEX, cbSize) == 16);
static_assert(sizeof(WAVEFORMATEXTENSIBLE) == 40);
static_assert(offsetof(WAVEFORMATEXTENSIBLE, dwChannelMask) == 20);
static_assert(offsetof(WAVEFORMATEXTENSIBLE, SubFormat) == 24);
static_assert(sizeof(MPEG1WAVEFORMAT) == 40);
static_assert(sizeof(MPEGLAYER3WAVEFORMAT) == 30);
