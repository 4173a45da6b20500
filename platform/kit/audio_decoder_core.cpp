/*
 * Decodes packets with FFmpeg and turns each decoded frame into interleaved signed 16-bit PCM at
 * the rate and channel count that Open was given. Send pushes one packet; Receive pulls frames one
 * at a time and converts them through a resampler, which Convert rebuilds whenever a frame's rate,
 * sample format or layout changes. Receive stamps each block with times that continue a running
 * sample count (m_next). Drain signals the end of input. Flush clears the decoder and the
 * resampler and forgets the count, so the next frame's own time starts a new one.
 */
#include "platform/kit/audio_decoder_core.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/kit/decoder_context.h"
#include "platform/win/hresult.h"
#include "platform/win/resource_failure.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace kit {
namespace {
// A frame whose own time is further than this from the running sample count restarts the count
// (a gap or a seek); closer ones keep the count, so block times do not jitter.
constexpr REFERENCE_TIME kResyncThreshold = 200000;  // 20 ms
}  // namespace

HRESULT AudioDecoderCore::Open(const CodecInput& input) {
  // Resetting first means a failed reopen leaves IsOpen false instead of keeping the old decoder.
  m_ctx.reset();
  m_swr.reset();
  const AVCodec* codec = nullptr;
  CodecContextPtr ctx;
  HRESULT hr = MakeDecoderContext(input, AVMEDIA_TYPE_AUDIO, &ctx, &codec);
  if (FAILED(hr)) return hr;
  m_frame.reset(av_frame_alloc());
  m_packet.reset(av_packet_alloc());
  if (!m_frame || !m_packet) return E_OUTOFMEMORY;
  ctx->sample_rate = input.sampleRate;
  av_channel_layout_default(&ctx->ch_layout, input.channels);
  ctx->bits_per_coded_sample = input.bitsPerSample;
  ctx->block_align = input.blockAlign;
  ctx->bit_rate = input.bitRate;
  // A decoder that could not have its memory or its threads is not one that refused the type.
  errno = 0;
  if (const int err = avcodec_open2(ctx.get(), codec, nullptr); err < 0) {
    const HRESULT hr = ResourceFailureOfFailedCall(err, errno);
    // Only a failure that ResourceFailureOfFailedCall reports as a failure is passed on; any other
    // open error counts as the type being refused.
    return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
  }
  m_ctx = std::move(ctx);
  // The output rate and channel count come from the input type, not from the decoder; Convert
  // resamples every frame to them.
  m_rate = input.sampleRate;
  m_channels = input.channels;
  m_haveNext = false;
  return S_OK;
}

HRESULT AudioDecoderCore::Send(const uint8_t* data, size_t size, REFERENCE_TIME start) {
  return SendSample(m_ctx.get(), m_packet.get(), data, size, start, false);
}

void AudioDecoderCore::Drain() {
  if (m_ctx) avcodec_send_packet(m_ctx.get(), nullptr);
}

void AudioDecoderCore::Flush() {
  if (m_ctx) avcodec_flush_buffers(m_ctx.get());
  if (m_swr) swr_init(m_swr.get());  // drops what the resampler buffered
  m_haveNext = false;
}

HRESULT AudioDecoderCore::Convert(std::vector<uint8_t>* pcm) {
  AVFrame& f = *m_frame;
  // The resampler is kept while frames keep the same input rate, format and layout, and is rebuilt
  // on the first frame that differs.
  if (!m_swr || m_swrInRate != f.sample_rate || m_swrInFormat != f.format ||
      av_channel_layout_compare(&m_swrInLayout, &f.ch_layout) != 0) {
    AVChannelLayout outLayout{};
    av_channel_layout_default(&outLayout, m_channels);
    SwrContext* swr = nullptr;
    int r = swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, m_rate, &f.ch_layout,
                                static_cast<AVSampleFormat>(f.format), f.sample_rate, 0, nullptr);
    av_channel_layout_uninit(&outLayout);
    if (r < 0 || !swr) return E_FAIL;
    m_swr.reset(swr);
    if (swr_init(swr) < 0) {
      m_swr.reset();
      return E_FAIL;
    }
    av_channel_layout_uninit(&m_swrInLayout);
    if (av_channel_layout_copy(&m_swrInLayout, &f.ch_layout) < 0) return E_OUTOFMEMORY;
    m_swrInRate = f.sample_rate;
    m_swrInFormat = f.format;
  }
  // swr_get_out_samples bounds the output, including samples the resampler still holds. The buffer
  // is sized to that bound and then shrunk to what swr_convert wrote: for stereo, 1152 frames take
  // 4608 bytes.
  const int capacity = swr_get_out_samples(m_swr.get(), f.nb_samples);
  if (capacity <= 0) {
    pcm->clear();
    return S_OK;
  }
  const size_t frameBytes = static_cast<size_t>(m_channels) * 2;
  pcm->resize(static_cast<size_t>(capacity) * frameBytes);
  uint8_t* out[1] = {pcm->data()};
  const int got = swr_convert(m_swr.get(), out, capacity, const_cast<const uint8_t**>(f.extended_data), f.nb_samples);
  if (got < 0) return E_FAIL;
  pcm->resize(static_cast<size_t>(got) * frameBytes);
  return S_OK;
}

bool AudioDecoderCore::Receive(std::vector<uint8_t>* pcm, REFERENCE_TIME* start, REFERENCE_TIME* stop) {
  if (!m_ctx) return false;
  // Bounded: each pass takes one decoded frame out of the decoder.
  for (int guard = 0; guard < 1024; ++guard) {
    av_frame_unref(m_frame.get());
    if (avcodec_receive_frame(m_ctx.get(), m_frame.get()) < 0) return false;
    // Frames with no rate, no samples or no channels are skipped without moving the running count.
    if (m_frame->sample_rate <= 0 || m_frame->nb_samples <= 0 || m_frame->ch_layout.nb_channels <= 0) continue;
    if (FAILED(Convert(pcm)) || pcm->empty()) continue;
    const size_t frameBytes = static_cast<size_t>(m_channels) * 2;
    const int64_t samples = static_cast<int64_t>(pcm->size() / frameBytes);
    // A frame without a time continues the count, or starts at 0 if there is none. With m_next at
    // 1000000, a frame stamped 1100000 (10 ms off) is placed at 1000000, while one stamped 1500000
    // restarts the count there.
    REFERENCE_TIME t = m_frame->best_effort_timestamp;
    if (t == AV_NOPTS_VALUE) {
      t = m_haveNext ? m_next : 0;
    } else if (m_haveNext && std::llabs(t - m_next) < kResyncThreshold) {
      t = m_next;
    }
    // For example, 1024 frames at 48000 Hz span 213333 units, so the next block is expected at t +
    // 213333.
    REFERENCE_TIME end = t + av_rescale(samples, 10000000, m_rate);
    m_next = end;
    m_haveNext = true;
    if (end <= 0) continue;  // wholly before the segment start
    if (t < 0) {
      // Leading frames that fall before 0 are cut: t = -100000 (10 ms) at 48000 Hz removes 480
      // frames, at most the whole block.
      const int64_t cut = std::min<int64_t>(samples, av_rescale(-t, m_rate, 10000000));
      pcm->erase(pcm->begin(), pcm->begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(cut) * frameBytes));
      if (pcm->empty()) continue;
      // The start is taken back from the end, so stop stays exact and the start lands at or just
      // above 0 after rounding.
      t = std::max<REFERENCE_TIME>(0,
                                   end - av_rescale(static_cast<int64_t>(pcm->size() / frameBytes), 10000000, m_rate));
    }
    *start = t;
    *stop = end;
    return true;
  }
  // After 1024 unusable frames it gives up for this call; the decoder may still hold frames for
  // the next call.
  return false;
}

}  // namespace kit
