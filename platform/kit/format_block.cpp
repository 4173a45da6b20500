/*
 * Gives bounds-checked views into the format blocks of media types, so no read goes past pbFormat
 * + cbFormat. BitmapHeaderOffset maps each known video format type to where its bitmap header sits
 * and where its fixed part ends. The public accessors check that the block holds that much before
 * casting, and ExtraDataOf uses the same fixed size to find the trailing codec bytes, clamped to
 * the block's end.
 */
#include "platform/kit/format_block.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace kit {
namespace {

// A null block and a block shorter than size both count as absent.
bool Has(const AM_MEDIA_TYPE& mt, size_t size) { return mt.pbFormat && mt.cbFormat >= size; }

// memcpy because the count may sit at an unaligned offset inside the block.
DWORD ReadDword(const BYTE* p) {
  DWORD v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Offset of the bitmap header within the block, or 0 when the format type has none.
size_t BitmapHeaderOffset(const AM_MEDIA_TYPE& mt, size_t* fixedSize) {
  if (mt.formattype == FORMAT_VideoInfo) {
    *fixedSize = sizeof(VIDEOINFOHEADER);
    return offsetof(VIDEOINFOHEADER, bmiHeader);
  }
  if (mt.formattype == FORMAT_VideoInfo2) {
    *fixedSize = sizeof(VIDEOINFOHEADER2);
    return offsetof(VIDEOINFOHEADER2, bmiHeader);
  }
  // MPEG1VIDEOINFO starts with a VIDEOINFOHEADER, so its bitmap header sits at the same offset;
  // its fixed part ends where the sequence header bytes begin.
  if (mt.formattype == FORMAT_MPEGVideo) {
    *fixedSize = offsetof(MPEG1VIDEOINFO, bSequenceHeader);
    return offsetof(VIDEOINFOHEADER, bmiHeader);
  }
  if (mt.formattype == FORMAT_MPEG2Video) {
    *fixedSize = offsetof(MPEG2VIDEOINFO, dwSequenceHeader);
    return offsetof(VIDEOINFOHEADER2, bmiHeader);
  }
  *fixedSize = 0;
  return 0;
}

}  // namespace

const BITMAPINFOHEADER* BitmapHeaderOf(const AM_MEDIA_TYPE& mt) {
  size_t fixed = 0;
  const size_t offset = BitmapHeaderOffset(mt, &fixed);
  // A zero fixed size means an unknown format type. The block must hold both the whole fixed part
  // and the header.
  if (fixed == 0 || !Has(mt, std::max(fixed, offset + sizeof(BITMAPINFOHEADER)))) return nullptr;
  return reinterpret_cast<const BITMAPINFOHEADER*>(mt.pbFormat + offset);
}

REFERENCE_TIME AvgTimePerFrameOf(const AM_MEDIA_TYPE& mt) {
  if (!BitmapHeaderOf(mt)) return 0;
  REFERENCE_TIME t;  // same offset in VIDEOINFOHEADER and VIDEOINFOHEADER2
  std::memcpy(&t, mt.pbFormat + offsetof(VIDEOINFOHEADER, AvgTimePerFrame), sizeof t);
  // A negative stored value is reported as 0, the same as none.
  return t > 0 ? t : 0;
}

const WAVEFORMATEX* WaveFormatOf(const AM_MEDIA_TYPE& mt) {
  if (mt.formattype != FORMAT_WaveFormatEx || !Has(mt, sizeof(WAVEFORMATEX))) return nullptr;
  return reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
}

std::span<const uint8_t> ExtraDataOf(const AM_MEDIA_TYPE& mt) {
  if (const WAVEFORMATEX* wfx = WaveFormatOf(mt)) {
    // WaveFormatOf already proved cbFormat >= sizeof(WAVEFORMATEX), so the subtraction cannot
    // wrap. For example, cbFormat 20 and cbSize 10 give 2 bytes.
    const size_t size = std::min<size_t>(wfx->cbSize, mt.cbFormat - sizeof(WAVEFORMATEX));
    return {mt.pbFormat + sizeof(WAVEFORMATEX), size};
  }
  // Passing this check means cbFormat >= fixed, which equals dataAt for both MPEG types, so
  // cbFormat - dataAt below cannot wrap.
  if (!BitmapHeaderOf(mt)) return {};
  if (mt.formattype == FORMAT_MPEGVideo || mt.formattype == FORMAT_MPEG2Video) {
    const bool mpeg2 = mt.formattype == FORMAT_MPEG2Video;
    const size_t countAt =
        mpeg2 ? offsetof(MPEG2VIDEOINFO, cbSequenceHeader) : offsetof(MPEG1VIDEOINFO, cbSequenceHeader);
    const size_t dataAt =
        mpeg2 ? offsetof(MPEG2VIDEOINFO, dwSequenceHeader) : offsetof(MPEG1VIDEOINFO, bSequenceHeader);
    // The stored count is trusted only up to what the block actually holds.
    const size_t size = std::min<size_t>(ReadDword(mt.pbFormat + countAt), mt.cbFormat - dataAt);
    return {mt.pbFormat + dataAt, size};
  }
  size_t fixed = 0;
  BitmapHeaderOffset(mt, &fixed);
  // For VideoInfo and VideoInfo2, every byte after the fixed header is set-up data, possibly none.
  return {mt.pbFormat + fixed, mt.cbFormat - fixed};
}

}  // namespace kit
