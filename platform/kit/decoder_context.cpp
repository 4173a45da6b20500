/*
 * Builds an FFmpeg decoder context, not yet opened, from a CodecInput, and feeds it one compressed
 * sample at a time. The caller opens the context with the returned codec. Sample times are in
 * kReferenceTimeBase, which is set as the packet time base here so the decoder reports frames in
 * the same units.
 */
#include "platform/kit/decoder_context.h"

#include <algorithm>
#include <climits>

#include "platform/kit/demux_engine.h"
#include "platform/win/hresult.h"

namespace kit {

HRESULT MakeDecoderContext(const CodecInput& input, AVMediaType kind, CodecContextPtr* ctx, const AVCodec** codec) {
  *codec = avcodec_find_decoder(input.codec);
  // An input of another kind than the caller's decoder, such as an audio type offered to a video
  // decoder, is refused the same way.
  if (!*codec || input.kind != kind) return VFW_E_TYPE_NOT_ACCEPTED;
  ctx->reset(avcodec_alloc_context3(*codec));
  if (!*ctx) return E_OUTOFMEMORY;
  AVCodecContext* c = ctx->get();
  c->codec_tag = input.codecTag;
  // Sample times are passed to the decoder unconverted, so the packet time base must be the
  // DirectShow one.
  c->pkt_timebase = kReferenceTimeBase;
  if (!input.extradata.empty()) {
    // FFmpeg needs zeroed padding after set-up bytes. If this fails, the context is already in
    // *ctx and is freed by its owner.
    c->extradata = static_cast<uint8_t*>(av_mallocz(input.extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!c->extradata) return E_OUTOFMEMORY;
    std::copy(input.extradata.begin(), input.extradata.end(), c->extradata);
    c->extradata_size = static_cast<int>(input.extradata.size());
  }
  return S_OK;
}

HRESULT SendSample(AVCodecContext* ctx, AVPacket* packet, const uint8_t* data, size_t size, REFERENCE_TIME start,
                   bool syncPoint) {
  if (!ctx || !packet) return E_UNEXPECTED;
  // Keeps size plus FFmpeg's padding within int, which av_new_packet takes.
  if (!data || size == 0 || size > static_cast<size_t>(INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE)) return S_FALSE;
  // Drops the previous sample's buffer before the packet is reused.
  av_packet_unref(packet);
  if (av_new_packet(packet, static_cast<int>(size)) < 0) return E_OUTOFMEMORY;
  std::copy(data, data + size, packet->data);
  packet->pts = start == kNoTime ? AV_NOPTS_VALUE : start;
  if (syncPoint) packet->flags |= AV_PKT_FLAG_KEY;
  return avcodec_send_packet(ctx, packet) < 0 ? S_FALSE : S_OK;
}

}  // namespace kit
