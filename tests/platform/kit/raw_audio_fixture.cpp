/*
 * Encodes a generated stereo tone with FFmpeg and muxes it into a raw audio file. WriteRawAudio
 * picks an encoder, opens a 44.1 kHz stereo codec context and creates the output with one stream.
 * It then feeds frames of PaintTone samples, converted by Fill, to the encoder and writes each
 * packet the encoder returns. Finally it flushes the encoder and writes the trailer. Check turns
 * any negative FFmpeg result into an exception, so only a missing encoder yields false.
 */
#include "tests/platform/kit/raw_audio_fixture.h"

#include <stdexcept>
#include <vector>

#include "platform/kit/ffmpeg_ptr.h"
#include "tests/media/test_media.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace kit_test {
namespace {

void Check(int r, const char* what) {
  if (r < 0) throw std::runtime_error(std::string("raw audio fixture: ") + what);
}

// Converts interleaved 16-bit samples into the encoder's sample format.
void Fill(AVFrame* frame, const std::vector<int16_t>& pcm, int channels) {
  const int n = frame->nb_samples;
  for (int c = 0; c < channels; ++c) {
    for (int i = 0; i < n; ++i) {
      const int16_t s = pcm[static_cast<size_t>(i * channels + c)];
      // Planar formats write one plane per channel at index i, while packed formats interleave
      // into data[0] at i*channels+c. Float output scales by 1/32768, so -32768 becomes -1.0. S32P
      // multiplies by 65536, so 16384 becomes 1073741824.
      switch (frame->format) {
        case AV_SAMPLE_FMT_FLTP:
          reinterpret_cast<float*>(frame->extended_data[c])[i] = s / 32768.0f;
          break;
        case AV_SAMPLE_FMT_S16P:
          reinterpret_cast<int16_t*>(frame->extended_data[c])[i] = s;
          break;
        case AV_SAMPLE_FMT_S32P:
          reinterpret_cast<int32_t*>(frame->extended_data[c])[i] = s * 65536;
          break;
        case AV_SAMPLE_FMT_S16:
          reinterpret_cast<int16_t*>(frame->data[0])[i * channels + c] = s;
          break;
        case AV_SAMPLE_FMT_FLT:
          reinterpret_cast<float*>(frame->data[0])[i * channels + c] = s / 32768.0f;
          break;
        default:
          throw std::runtime_error("raw audio fixture: unexpected sample format");
      }
    }
  }
}

}  // namespace

bool WriteRawAudio(const std::string& path, const char* muxer, AVCodecID codec, double seconds) {
  // For MP3 the libmp3lame encoder is tried first. Any other codec, or a build without it, falls
  // back to the default encoder for the id.
  const AVCodec* encoder = codec == AV_CODEC_ID_MP3 ? avcodec_find_encoder_by_name("libmp3lame") : nullptr;
  if (!encoder) encoder = avcodec_find_encoder(codec);
  if (!encoder) return false;
  constexpr int kRate = 44100, kChannels = 2;
  kit::CodecContextPtr ctx(avcodec_alloc_context3(encoder));
  ctx->sample_rate = kRate;
  av_channel_layout_default(&ctx->ch_layout, kChannels);
  // The encoder's first listed sample format is used, and Fill throws unless it is one of the five
  // formats Fill handles.
  ctx->sample_fmt = encoder->sample_fmts ? encoder->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
  ctx->bit_rate = 192000;
  // A time base of one sample makes each frame's pts equal to its starting sample count.
  ctx->time_base = {1, kRate};
  Check(avcodec_open2(ctx.get(), encoder, nullptr), "open encoder");

  AVFormatContext* oc = nullptr;
  Check(avformat_alloc_output_context2(&oc, nullptr, muxer, path.c_str()), "output context");
  // The deleter closes the file before freeing the context, including when a Check throws part way
  // through.
  std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> out(oc, [](AVFormatContext* c) {
    if (c->pb) avio_closep(&c->pb);
    avformat_free_context(c);
  });
  AVStream* st = avformat_new_stream(oc, nullptr);
  Check(avcodec_parameters_from_context(st->codecpar, ctx.get()), "parameters");
  st->time_base = ctx->time_base;
  Check(avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE), "open file");
  Check(avformat_write_header(oc, nullptr), "header");

  kit::FramePtr frame(av_frame_alloc());
  kit::PacketPtr packet(av_packet_alloc());
  // When the encoder reports no fixed frame size, 1152 samples per frame are used.
  const int frameSize = ctx->frame_size > 0 ? ctx->frame_size : 1152;
  // Whole frames are sent, so the last one can run past the total. Two seconds are 88200 samples,
  // which gives 77 frames of 1152, the last ending at sample 88704.
  const auto total = static_cast<int64_t>(seconds * kRate);
  std::vector<int16_t> pcm(static_cast<size_t>(frameSize * kChannels));
  auto drain = [&] {
    while (avcodec_receive_packet(ctx.get(), packet.get()) == 0) {
      av_packet_rescale_ts(packet.get(), ctx->time_base, st->time_base);
      packet->stream_index = st->index;
      Check(av_interleaved_write_frame(oc, packet.get()), "write");
    }
  };
  for (int64_t at = 0; at < total; at += frameSize) {
    frame->nb_samples = frameSize;
    frame->format = ctx->sample_fmt;
    frame->sample_rate = kRate;
    Check(av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout), "layout");
    // A new buffer is needed each round because av_frame_unref after sending releases the previous
    // one.
    Check(av_frame_get_buffer(frame.get(), 0), "frame buffer");
    scissel::testmedia::PaintTone(pcm.data(), frameSize, kChannels, kRate, at);
    Fill(frame.get(), pcm, kChannels);
    frame->pts = at;
    Check(avcodec_send_frame(ctx.get(), frame.get()), "encode");
    av_frame_unref(frame.get());
    drain();
  }
  // Sending a null frame flushes the encoder, and the following drain writes the delayed packets
  // before the trailer.
  avcodec_send_frame(ctx.get(), nullptr);
  drain();
  Check(av_write_trailer(oc), "trailer");
  return true;
}

}  // namespace kit_test
