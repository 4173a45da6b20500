/*
 * TryVideoEncoder makes a context from the same answers the engine uses: the rate from
 * EncoderFrameRate, the format from ChooseOutputPixelFormat and the options from
 * VideoEncoderOptions. It opens the context with the log silenced and frees it again, so only
 * FFmpeg's error code leaves the call.
 */
#include "engine/encoding/VideoEncoderSetup.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace {

bool IsPlanar420(AVPixelFormat format) { return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P; }

}  // namespace

AVPixelFormat ChooseOutputPixelFormat(const AVCodec* pCodec) {
  // With no codec, or a codec that lists no formats, plain YUV420P is assumed.
  if (!pCodec || !pCodec->pix_fmts) return AV_PIX_FMT_YUV420P;
  // The motion-JPEG encoder lists the video-range 4:2:0 too, but opens on it only when told to
  // break the standard: the order of the list is the encoder's own preference.
  for (const AVPixelFormat* p = pCodec->pix_fmts; *p != AV_PIX_FMT_NONE; ++p)
    if (IsPlanar420(*p)) return *p;
  return pCodec->pix_fmts[0];
}

bool IsFullRangeFormat(AVPixelFormat format, AVPixelFormat* pPlain) {
  AVPixelFormat plain;
  switch (format) {
    case AV_PIX_FMT_YUVJ420P:
      plain = AV_PIX_FMT_YUV420P;
      break;
    case AV_PIX_FMT_YUVJ422P:
      plain = AV_PIX_FMT_YUV422P;
      break;
    case AV_PIX_FMT_YUVJ444P:
      plain = AV_PIX_FMT_YUV444P;
      break;
    case AV_PIX_FMT_YUVJ440P:
      plain = AV_PIX_FMT_YUV440P;
      break;
    case AV_PIX_FMT_YUVJ411P:
      plain = AV_PIX_FMT_YUV411P;
      break;
    default:
      return false;
  }
  if (pPlain) *pPlain = plain;
  return true;
}

AVRational EncoderFrameRate(const AVCodec* pCodec, AVRational wanted) {
  // A codec without a rate table, or a rate that is zero or negative, keeps the wanted rate; this
  // also keeps the ratio below from dividing by zero.
  if (!pCodec || !pCodec->supported_framerates || wanted.num <= 0 || wanted.den <= 0) return wanted;
  const AVRational nearest = pCodec->supported_framerates[av_find_nearest_q_idx(wanted, pCodec->supported_framerates)];
  // Example: a wanted 2996/100 (29.96) meets 30000/1001 (29.970); 29.970 / 29.96 - 1 is about
  // 0.0003, below 0.005, so the table entry is used.
  return std::fabs(av_q2d(nearest) / av_q2d(wanted) - 1.0) < 0.005 ? nearest : wanted;
}

bool EncoderCodesFields(const AVCodec* pCodec) {
  if (!pCodec) return false;
  // The encoder name must match exactly, so another encoder of the same codec answers false.
  for (const char* name : {"mpeg2video", "libx264", "mpeg4"})
    if (strcmp(pCodec->name, name) == 0) return true;
  return false;
}

AVDictionary* VideoEncoderOptions(const AVCodec* pCodec) {
  AVDictionary* options = nullptr;
  if (pCodec && strcmp(pCodec->name, "libx265") == 0) av_dict_set(&options, "x265-params", "log-level=none", 0);
  return options;
}

int TryVideoEncoder(const AVCodec* pCodec, int nWidth, int nHeight, AVRational rate) {
  if (!pCodec) return AVERROR_ENCODER_NOT_FOUND;
  AVCodecContext* c = avcodec_alloc_context3(pCodec);
  if (!c) return AVERROR(ENOMEM);
  rate = EncoderFrameRate(pCodec, rate);
  c->width = nWidth;
  c->height = nHeight;
  c->framerate = rate;
  // One tick per picture: a rate of 30000/1001 gives a time base of 1001/30000.
  c->time_base = av_inv_q(rate);
  c->pix_fmt = ChooseOutputPixelFormat(pCodec);
  c->thread_count = 1;
  // The encoder explains a refusal only in its log: it is kept quiet here, and the caller names
  // the reason instead.
  const int level = av_log_get_level();
  av_log_set_level(AV_LOG_QUIET);
  AVDictionary* options = VideoEncoderOptions(pCodec);
  const int ret = avcodec_open2(c, pCodec, &options);
  av_dict_free(&options);
  // The earlier level is restored right after the open, whether it succeeded or not.
  av_log_set_level(level);
  avcodec_free_context(&c);
  // Any non-negative result of the open is reported as 0.
  return ret < 0 ? ret : 0;
}
