// What a video encoder is given besides the engine's own settings: its picture format, and the
// options that keep it quiet. The split's size check and the engine ask the same questions, so a
// size is refused up front exactly when the engine could not open the encoder.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
#include <libavutil/pixfmt.h>
}

// The encoder's first planar 4:2:0 format, which for the JPEG family is the full-range one, or
// its own first format when it takes no 4:2:0 at all (ProRes, HuffYUV, PNG and the like).
AVPixelFormat ChooseOutputPixelFormat(const AVCodec* pCodec);

// A full-range (JPEG) YUV format: the same planes as its video-range twin, which *pPlain receives
// (the scaler is given the twin and told the range, instead of the deprecated full-range name).
bool IsFullRangeFormat(AVPixelFormat format, AVPixelFormat* pPlain = nullptr);

// Options for opening the encoder (the caller frees them), or none: encoders that print their
// own log to the terminal are told not to, since a failure reaches the user as the engine's text.
AVDictionary* VideoEncoderOptions(const AVCodec* pCodec);
