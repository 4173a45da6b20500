// The media types of elementary streams, both ways: what a splitter offers for an FFmpeg stream
// (subtype by four-character code or format tag, format block with the codec set-up bytes), and
// which FFmpeg codec and parameters a decoder reads back from such a type.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/dshow/mediatype.h"
#include "platform/kit/ffmpeg_ptr.h"

namespace kit {

// The type an output pin offers for the stream; false when there is none (unknown kind). With
// fileAudioTags, audio keeps the wave format tag the file gives (as an AVI splitter does: AC3
// stays tag 0x2000) where that tag names the same codec.
bool MediaTypeForStream(const AVStream& stream, CMediaType* mt, bool fileAudioTags = false);

struct CodecInput {
  AVMediaType kind = AVMEDIA_TYPE_UNKNOWN;
  AVCodecID codec = AV_CODEC_ID_NONE;
  uint32_t codecTag = 0;
  std::vector<uint8_t> extradata;
  int width = 0;
  int height = 0;
  REFERENCE_TIME avgTimePerFrame = 0;
  int sampleRate = 0;
  int channels = 0;
  int bitsPerSample = 0;
  int blockAlign = 0;
  int64_t bitRate = 0;
};
// Reads a compressed type back; false when it names no codec FFmpeg can decode or its format
// block is missing, short or out of range.
bool CodecInputFromMediaType(const AM_MEDIA_TYPE& mt, CodecInput* out);

// The layer's own subtype for codecs no published code names: {id-4B49-5443-...}.
GUID KitCodecSubtype(AVCodecID id);

}  // namespace kit
