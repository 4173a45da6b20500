// Owning handles for the FFmpeg objects the media library uses, and error text helpers.
#pragma once

#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "tests/media/test_media.h"

namespace scissel::testmedia {

// Deleter for CodecContextPtr; avcodec_free_context takes a pointer to the pointer, so it nulls
// only this function's local copy, not the unique_ptr's.
struct CodecContextFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
// sws_freeContext takes the context itself, unlike the other free calls here that take its
// address.
struct SwsFree {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct SwrFree {
  void operator()(SwrContext* s) const { swr_free(&s); }
};
// avformat_close_input both closes the input's I/O and frees the context, so InputPtr suits
// contexts opened by avformat_open_input; output contexts in fixture_writer.cpp use their own
// OutputFree.
struct InputFree {
  void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};

using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using SwsPtr = std::unique_ptr<SwsContext, SwsFree>;
using SwrPtr = std::unique_ptr<SwrContext, SwrFree>;
using InputPtr = std::unique_ptr<AVFormatContext, InputFree>;

inline std::string AvErrorText(int err) {
  // Zero-filled buffer of FFmpeg's maximum error-text size, so the returned text stays
  // null-terminated.
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(err, text, sizeof text);
  return text;
}

// Throws MediaError("<what>: <FFmpeg's text>") when err is negative; returns err otherwise.
inline int Check(int err, const std::string& what) {
  if (err < 0) {
    throw MediaError(what + ": " + AvErrorText(err));
  }
  return err;
}

inline FramePtr NewFrame() {
  // av_frame_alloc returns null when memory runs out; turning that into MediaError spares every
  // caller a null check.
  FramePtr f(av_frame_alloc());
  if (!f) throw MediaError("out of memory allocating a frame");
  return f;
}

inline PacketPtr NewPacket() {
  PacketPtr p(av_packet_alloc());
  if (!p) throw MediaError("out of memory allocating a packet");
  return p;
}

}  // namespace scissel::testmedia
