#include "engine/encoding/VideoEncoderSetup.h"

#include <cstring>

namespace {

bool IsPlanar420(AVPixelFormat format) { return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P; }

}  // namespace

AVPixelFormat ChooseOutputPixelFormat(const AVCodec* pCodec) {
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

AVDictionary* VideoEncoderOptions(const AVCodec* pCodec) {
  AVDictionary* options = nullptr;
  if (pCodec && strcmp(pCodec->name, "libx265") == 0) av_dict_set(&options, "x265-params", "log-level=none", 0);
  return options;
}
