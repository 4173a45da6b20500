// The set-up shared by the kit's decoder cores: a codec context for an input type with its
// set-up bytes, and one compressed sample sent with its time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/kit/codec_types.h"
#include "platform/kit/ffmpeg_ptr.h"
#include "platform/win/types.h"

namespace kit {

// A context for the input's decoder with the common fields and the set-up bytes filled in, not
// yet opened; VFW_E_TYPE_NOT_ACCEPTED when FFmpeg has no decoder of that kind.
HRESULT MakeDecoderContext(const CodecInput& input, AVMediaType kind, CodecContextPtr* ctx, const AVCodec** codec);
// Sends one sample (start may be the no-time value). S_FALSE when the decoder refused it (a
// damaged sample) or it was empty; the stream goes on either way.
HRESULT SendSample(AVCodecContext* ctx, AVPacket* packet, const uint8_t* data, size_t size, REFERENCE_TIME start,
                   bool syncPoint);

}  // namespace kit
