// Bounds-checked access to the format blocks of media types that come from other filters: the
// bitmap header inside a video block and the codec set-up bytes that follow the fixed part.
#pragma once

#include <cstdint>
#include <span>

#include "platform/dshow/mediatype.h"

namespace kit {

// The bitmap header inside a FORMAT_VideoInfo, FORMAT_VideoInfo2, FORMAT_MPEGVideo or
// FORMAT_MPEG2Video block, or nullptr when the type has none or the block is too short.
const BITMAPINFOHEADER* BitmapHeaderOf(const AM_MEDIA_TYPE& mt);
// Average time per frame of a video block, 0 when none.
REFERENCE_TIME AvgTimePerFrameOf(const AM_MEDIA_TYPE& mt);
// The WAVEFORMATEX of a FORMAT_WaveFormatEx block, or nullptr.
const WAVEFORMATEX* WaveFormatOf(const AM_MEDIA_TYPE& mt);
// The codec set-up bytes: after the video header, the sequence header of the MPEG blocks, or the
// cbSize bytes after a WAVEFORMATEX; empty when there are none. Never reaches past the block.
std::span<const uint8_t> ExtraDataOf(const AM_MEDIA_TYPE& mt);

}  // namespace kit
