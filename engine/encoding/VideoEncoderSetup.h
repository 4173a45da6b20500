// What a video encoder is given besides the engine's own settings: its picture format, and the
// options that keep it quiet. The split's size check and the engine ask the same questions, so a
// size is refused up front exactly when the engine could not open the encoder.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
#include <libavutil/pixfmt.h>
#include <libavutil/rational.h>
}

// The encoder's first planar 4:2:0 format, which for the JPEG family is the full-range one, or
// its own first format when it takes no 4:2:0 at all (ProRes, HuffYUV, PNG and the like).
AVPixelFormat ChooseOutputPixelFormat(const AVCodec* pCodec);

// A full-range (JPEG) YUV format: the same planes as its video-range twin, which *pPlain receives
// (the scaler is given the twin and told the range, instead of the deprecated full-range name).
bool IsFullRangeFormat(AVPixelFormat format, AVPixelFormat* pPlain = nullptr);

// The rate the encoder is opened with for a wanted rate: MPEG-1 and MPEG-2 code only the rates of
// their table, so a rate within half a percent of an entry becomes that entry (29.96 is 29.97);
// a rate far from every entry stays, for the encoder to refuse, since snapping it would change
// the speed of the pictures against the sound.
AVRational EncoderFrameRate(const AVCodec* pCodec, AVRational wanted);

// The encoder codes a picture as two fields of different moments when told to (interlaced DCT
// and motion estimation), and states which field comes first: MPEG-2, H.264 through x264 and
// MPEG-4 part 2. Any other is given whole pictures.
bool EncoderCodesFields(const AVCodec* pCodec);

// Opens the encoder on a picture of width x height at the rate (as EncoderFrameRate gives it) in
// its output pixel format, quietly, and closes it again: 0 when it opens, else FFmpeg's error.
int TryVideoEncoder(const AVCodec* pCodec, int nWidth, int nHeight, AVRational rate);

// Options for opening the encoder (the caller frees them), or none: encoders that print their
// own log to the terminal are told not to, since a failure reaches the user as the engine's text.
AVDictionary* VideoEncoderOptions(const AVCodec* pCodec);
