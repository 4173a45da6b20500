#include "platform/kit/video_decoder_core.h"

#include <algorithm>
#include <cerrno>
#include <thread>

#include "platform/kit/decoder_context.h"
#include "platform/win/hresult.h"
#include "platform/win/resource_failure.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace kit {

HRESULT VideoDecoderCore::Open(const CodecInput& input) {
  Close();
  const AVCodec* codec = nullptr;
  CodecContextPtr ctx;
  HRESULT hr = MakeDecoderContext(input, AVMEDIA_TYPE_VIDEO, &ctx, &codec);
  if (FAILED(hr)) return hr;
  m_frame.reset(av_frame_alloc());
  m_packet.reset(av_packet_alloc());
  if (!m_frame || !m_packet) return E_OUTOFMEMORY;
  ctx->width = input.width;
  ctx->height = input.height;
  // Frame threads keep the decoder ahead of the muxer on long files; a few are enough.
  ctx->thread_count = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
  ctx->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  // A decoder that could not have its memory or its threads is not one that refused the type.
  errno = 0;
  if (const int err = avcodec_open2(ctx.get(), codec, nullptr); err < 0) {
    const HRESULT hr = ResourceFailureOfFailedCall(err, errno);
    return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
  }
  m_ctx = std::move(ctx);
  m_frameDuration = input.avgTimePerFrame > 0 ? input.avgTimePerFrame : 400000;
  m_haveNext = false;
  if (m_outWidth == 0) SetOutput(input.width, input.height, 32, static_cast<int>(DibWidthBytes(input.width, 32)));
  return S_OK;
}

void VideoDecoderCore::Close() {
  m_ctx.reset();
  m_sws.reset();
  m_frame.reset();
  m_packet.reset();
}

void VideoDecoderCore::SetOutput(int width, int height, int bitCount, int stride, bool bottomUp) {
  m_bottomUp = bottomUp;
  m_outWidth = width;
  m_outHeight = height;
  m_outBits = bitCount;
  m_outStride = stride;
  m_sws.reset();
}

HRESULT VideoDecoderCore::Send(const uint8_t* data, size_t size, REFERENCE_TIME start, bool syncPoint) {
  return SendSample(m_ctx.get(), m_packet.get(), data, size, start, syncPoint);
}

void VideoDecoderCore::Drain() {
  if (m_ctx) avcodec_send_packet(m_ctx.get(), nullptr);
}

void VideoDecoderCore::Flush() {
  if (m_ctx) avcodec_flush_buffers(m_ctx.get());
  m_haveNext = false;
}

bool VideoDecoderCore::ReceiveFrame(REFERENCE_TIME* start, REFERENCE_TIME* stop) {
  if (!m_ctx) return false;
  av_frame_unref(m_frame.get());
  if (avcodec_receive_frame(m_ctx.get(), m_frame.get()) < 0) return false;
  REFERENCE_TIME t = m_frame->best_effort_timestamp;
  if (t == AV_NOPTS_VALUE) t = m_haveNext ? m_next : 0;
  const REFERENCE_TIME duration = m_frame->pkt_duration > 0 ? m_frame->pkt_duration : m_frameDuration;
  m_next = t + duration;
  m_haveNext = true;
  *start = t;
  *stop = t + duration;
  return true;
}

HRESULT VideoDecoderCore::ConvertTo(uint8_t* dst, size_t size) {
  if (!m_ctx || !m_frame->data[0] || m_frame->width <= 0 || m_frame->height <= 0) return E_UNEXPECTED;
  if (m_outWidth <= 0 || m_outHeight <= 0 || m_outStride < DibWidthBytes(m_outWidth, static_cast<WORD>(m_outBits))) {
    return E_UNEXPECTED;
  }
  if (size < static_cast<size_t>(m_outStride) * static_cast<size_t>(m_outHeight)) return VFW_E_BUFFER_OVERFLOW;
  const AVPixelFormat dstFormat = m_outBits == 24 ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_BGR0;
  const AVPixelFormat srcFormat = static_cast<AVPixelFormat>(m_frame->format);
  // A picture of two fields whose colour is shared by pairs of lines holds its colour lines field
  // by field: it is converted one field at a time, so that no line takes its colour from the
  // other field's moment (which combs every movement).
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(srcFormat);
  const int fields =
      m_frame->interlaced_frame && desc && desc->log2_chroma_h > 0 && m_frame->height % 4 == 0 && m_outHeight % 2 == 0
          ? 2
          : 1;
  m_sws.reset(sws_getCachedContext(m_sws.release(), m_frame->width, m_frame->height / fields, srcFormat, m_outWidth,
                                   m_outHeight / fields, dstFormat, SWS_BICUBIC, nullptr, nullptr, nullptr));
  if (!m_sws) return E_FAIL;
  // Bottom-up: the last picture row is the first in memory.
  uint8_t* const top = m_bottomUp ? dst + static_cast<size_t>(m_outStride) * static_cast<size_t>(m_outHeight - 1) : dst;
  const int stride = m_bottomUp ? -m_outStride : m_outStride;
  for (int field = 0; field < fields; ++field) {
    const uint8_t* src[4] = {};
    int srcStrides[4] = {};
    for (int i = 0; i < 4 && m_frame->data[i]; ++i) {
      src[i] = m_frame->data[i] + static_cast<ptrdiff_t>(field) * m_frame->linesize[i];
      srcStrides[i] = fields * m_frame->linesize[i];
    }
    uint8_t* planes[4] = {top + static_cast<ptrdiff_t>(field) * stride, nullptr, nullptr, nullptr};
    int strides[4] = {fields * stride, 0, 0, 0};
    if (sws_scale(m_sws.get(), src, srcStrides, 0, m_frame->height / fields, planes, strides) <= 0) return E_FAIL;
  }
  return S_OK;
}

}  // namespace kit
