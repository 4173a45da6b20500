// Decoding and probing helpers: read back what a file holds, for assertions in tests.
#include "tests/media/test_media.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
}

#include "tests/media/ffmpeg_handles.h"
#include "tests/media/internal.h"

namespace scissel::testmedia {
namespace {

// Tone blocks last 50 ms: at 44100 Hz that is round(2205.0) = 2205 sample frames per block.
constexpr double kToneBlockSeconds = 0.05;
// Three 50 ms blocks make the shortest run that DecodeAudioSeconds keeps.
constexpr double kMinRunSeconds = 0.15;

// Opens the file and reads ahead far enough to learn its streams; each failing step goes through
// Check with a message naming the path, and the context is owned by InputPtr from the moment
// opening succeeds.
InputPtr OpenInput(const std::string& path) {
  QuietFfmpegLog();
  AVFormatContext* raw = nullptr;
  Check(avformat_open_input(&raw, path.c_str(), nullptr, nullptr), "cannot open " + path);
  InputPtr input(raw);
  Check(avformat_find_stream_info(input.get(), nullptr), "cannot read the streams of " + path);
  return input;
}

// Cover art is marked by the stream's disposition flag, not by its type, so callers that want real
// video must exclude it themselves.
bool IsAttachedPicture(const AVStream* st) { return st->disposition & AV_DISPOSITION_ATTACHED_PIC; }

// The stream number of the n-th stream of `type` that is not an attached picture.
int FindStream(const AVFormatContext* input, AVMediaType type, int n, const std::string& path) {
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    const AVStream* st = input->streams[i];
    if (st->codecpar->codec_type == type && !IsAttachedPicture(st) && n-- == 0) {
      return static_cast<int>(i);
    }
  }
  throw MediaError(path + " has no such " + av_get_media_type_string(type) + " stream");
}

// A missing decoder throws MissingEncoder rather than MediaError, so fixture tests skip instead of
// failing.
CodecContextPtr OpenDecoder(const AVStream* st, const std::string& path) {
  const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
  if (!codec) {
    throw MissingEncoder(std::string("this FFmpeg build has no decoder for ") +
                         avcodec_get_name(st->codecpar->codec_id));
  }
  CodecContextPtr dec(avcodec_alloc_context3(codec));
  if (!dec) throw MediaError("out of memory allocating a decoder");
  Check(avcodec_parameters_to_context(dec.get(), st->codecpar), "decoder parameters");
  // Set before avcodec_open2 so the decoder's frame timestamps (best_effort_timestamp) are in the
  // stream's time base, which the callers convert with that same base.
  dec->pkt_timebase = st->time_base;
  Check(avcodec_open2(dec.get(), codec, nullptr), "cannot open the decoder for " + path);
  return dec;
}

// Feeds every packet of one stream to the decoder and hands each decoded frame to `onFrame`.
// Damaged packets are passed over (the decoder conceals them), other errors throw.
template <typename OnFrame>
void DecodeStream(AVFormatContext* input, int stream, AVCodecContext* dec, const std::string& path, OnFrame&& onFrame) {
  PacketPtr packet = NewPacket();
  FramePtr frame = NewFrame();
  // Pulls every frame the decoder has ready; EAGAIN means it needs another packet and EOF ends
  // draining, and unreffing after each frame lets the next receive reuse the frame.
  auto receive = [&] {
    while (true) {
      const int err = avcodec_receive_frame(dec, frame.get());
      if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return;
      Check(err, "cannot decode " + path);
      onFrame(frame.get());
      av_frame_unref(frame.get());
    }
  };
  while (true) {
    const int err = av_read_frame(input, packet.get());
    if (err == AVERROR_EOF) break;
    Check(err, "cannot read " + path);
    // Packets of other streams are only unreffed, never decoded.
    if (packet->stream_index == stream) {
      const int sent = avcodec_send_packet(dec, packet.get());
      // Invalid data is tolerated so a damaged packet does not end the decode.
      if (sent < 0 && sent != AVERROR_INVALIDDATA) Check(sent, "cannot decode " + path);
      receive();
    }
    av_packet_unref(packet.get());
  }
  // A null packet switches the decoder to draining, so the final receive returns frames it still
  // held back (such as reordered B-frames).
  Check(avcodec_send_packet(dec, nullptr), "cannot drain the decoder for " + path);
  receive();
}

// Unknown timestamps give -1; for example 90000 ticks in base 1/90000 give 1.0 s.
double Seconds(int64_t ts, AVRational base) { return ts == AV_NOPTS_VALUE ? -1 : ts * av_q2d(base); }

}  // namespace

void QuietFfmpegLog() {
  // Encoders and demuxers chatter at the default level; tests want only real errors.
  if (av_log_get_level() == AV_LOG_INFO) av_log_set_level(AV_LOG_ERROR);
}

std::vector<DecodedFrame> DecodeFrames(const std::string& path) {
  InputPtr input = OpenInput(path);
  const int stream = FindStream(input.get(), AVMEDIA_TYPE_VIDEO, 0, path);
  const AVRational base = input->streams[stream]->time_base;
  CodecContextPtr dec = OpenDecoder(input->streams[stream], path);
  SwsContext* sws = nullptr;
  SwsPtr swsOwner;
  std::vector<uint8_t> gray;
  std::vector<DecodedFrame> frames;
  DecodeStream(input.get(), stream, dec.get(), path, [&](const AVFrame* f) {
    // Point sampling at the frame's own size turns each frame into tightly packed grey rows; the
    // context is rebuilt only when the frame size or format changes.
    sws = sws_getCachedContext(sws, f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width, f->height,
                               AV_PIX_FMT_GRAY8, SWS_POINT, nullptr, nullptr, nullptr);
    // sws_getCachedContext may already have freed the old context, so ownership is released before
    // taking the returned one, which keeps the old pointer from being freed twice.
    swsOwner.release();
    swsOwner.reset(sws);
    if (!sws) throw MediaError("cannot convert the decoded pictures of " + path);
    gray.resize(static_cast<size_t>(f->width) * f->height);
    uint8_t* planes[4] = {gray.data()};
    int strides[4] = {f->width};
    sws_scale(sws, f->data, f->linesize, 0, f->height, planes, strides);
    frames.push_back(
        {ReadFrameIndex(gray.data(), f->width, f->height, f->width), Seconds(f->best_effort_timestamp, base)});
  });
  return frames;
}

std::vector<int> DecodeFrameIndices(const std::string& path) {
  std::vector<int> indices;
  // Unreadable frames stay in the list as -1, keeping positions aligned with decode order.
  for (const auto& f : DecodeFrames(path)) indices.push_back(f.index);
  return indices;
}

namespace {

// The decoded sound of one audio stream as interleaved 16-bit samples at its own rate and channel
// count, with the presentation time of its first sample.
struct DecodedPcm {
  std::vector<int16_t> pcm;
  int rate = 0;
  int channels = 0;
  // Stays -1 until a frame with a timestamp arrives; DecodePcm turns a missing start into 0.
  double start = -1;
};

DecodedPcm DecodePcm(const std::string& path, int audioStream) {
  InputPtr input = OpenInput(path);
  const int stream = FindStream(input.get(), AVMEDIA_TYPE_AUDIO, audioStream, path);
  const AVRational base = input->streams[stream]->time_base;
  CodecContextPtr dec = OpenDecoder(input->streams[stream], path);
  DecodedPcm out;
  out.rate = dec->sample_rate;
  out.channels = dec->ch_layout.nb_channels;
  const int rate = out.rate;
  const int channels = out.channels;
  if (rate <= 0 || channels <= 0) throw MediaError(path + ": audio stream without rate or channels");

  SwrContext* rawSwr = nullptr;
  // The converter changes only the sample format to interleaved 16-bit, keeping layout and rate,
  // so any later change in the stream's format cannot be handled and throws below.
  Check(swr_alloc_set_opts2(&rawSwr, &dec->ch_layout, AV_SAMPLE_FMT_S16, rate, &dec->ch_layout, dec->sample_fmt, rate,
                            0, nullptr),
        "cannot convert the audio of " + path);
  SwrPtr swr(rawSwr);
  Check(swr_init(swr.get()), "cannot convert the audio of " + path);
  std::vector<int16_t>& pcm = out.pcm;
  DecodeStream(input.get(), stream, dec.get(), path, [&](const AVFrame* f) {
    if (f->ch_layout.nb_channels != channels || f->sample_rate != rate) {
      throw MediaError(path + ": audio format changes mid-stream");
    }
    if (out.start < 0 && f->best_effort_timestamp != AV_NOPTS_VALUE) out.start = Seconds(f->best_effort_timestamp, base);
    const size_t at = pcm.size();
    // Room for every input sample is made first, then trimmed to what the converter actually
    // returned, since it may hold samples back.
    pcm.resize(at + static_cast<size_t>(f->nb_samples) * channels);
    // This array named out shadows the result struct only from here on, so the line above still
    // sets the result's start.
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(pcm.data() + at)};
    const int got =
        Check(swr_convert(swr.get(), out, f->nb_samples, const_cast<const uint8_t**>(f->extended_data), f->nb_samples),
              "cannot convert the audio of " + path);
    pcm.resize(at + static_cast<size_t>(got) * channels);
  });
  if (out.start < 0) out.start = 0;
  return out;
}

}  // namespace

std::vector<ToneRun> DecodeAudioRuns(const std::string& path, int audioStream) {
  const DecodedPcm decoded = DecodePcm(path, audioStream);
  const std::vector<int16_t>& pcm = decoded.pcm;
  const int rate = decoded.rate;
  const int channels = decoded.channels;

  // At least 16 frames per block; at 48000 Hz a block is 2400 frames, and a trailing partial block
  // is never read.
  const int block = std::max(16, static_cast<int>(std::lround(rate * kToneBlockSeconds)));
  const int64_t total = static_cast<int64_t>(pcm.size()) / channels;
  std::vector<ToneRun> runs;
  for (int64_t start = 0; start + block <= total; start += block) {
    const ToneRead read = ReadAudioTone(pcm.data() + start * channels, block, channels, rate);
    // An unreadable block does not close the current run: if the next readable block carries the
    // same tone, the run is stretched over the gap.
    if (read.second < 0) continue;
    const double begin = static_cast<double>(start) / rate;
    const double end = static_cast<double>(start + block) / rate;
    if (!runs.empty() && runs.back().second == read.second && runs.back().track == read.track) {
      // Run times count from the first decoded sample, not from the stream's start time.
      runs.back().length = end - runs.back().start;
    } else {
      runs.push_back({read.second, read.track, begin, end - begin});
    }
  }
  return runs;
}

std::vector<int> DecodeAudioSeconds(const std::string& path, int audioStream) {
  std::vector<int> seconds;
  for (const auto& run : DecodeAudioRuns(path, audioStream)) {
    // The small tolerance lets three 50 ms blocks, whose length is computed in floating point,
    // still reach 0.15 s.
    if (run.length >= kMinRunSeconds - 1e-9) seconds.push_back(run.second);
  }
  return seconds;
}

std::vector<BeepOnset> DecodeBeeps(const std::string& path) {
  const DecodedPcm decoded = DecodePcm(path, 0);
  const int rate = decoded.rate;
  const int channels = decoded.channels;
  const int64_t total = static_cast<int64_t>(decoded.pcm.size()) / channels;
  // At 44100 Hz: 13230 frames of quiet are required before a beep, and its tone is read from 4410
  // frames starting 441 frames after the onset.
  const int64_t quietBefore = std::llround(0.3 * rate);
  const int64_t readFrom = std::llround(0.01 * rate), readLength = std::llround(0.1 * rate);
  const double threshold = 0.05 * 32767;
  std::vector<BeepOnset> beeps;
  auto loud = [&](int64_t n) {
    double mix = 0;
    for (int c = 0; c < channels; ++c) mix += decoded.pcm[static_cast<size_t>(n * channels + c)];
    // Loud means the channel average reaches 5% of full scale, about 1638.
    return std::abs(mix / channels) >= threshold;
  };
  // A beep ends where 20 ms pass without a loud sample.
  const int64_t gapAfter = rate / 50;
  // Starting below -quietBefore makes the very first loud sample count as coming after quiet.
  int64_t lastLoud = -quietBefore - 1;
  for (int64_t n = 0; n < total; ++n) {
    if (!loud(n)) continue;
    const bool quietBeforeIt = n - lastLoud > quietBefore;
    lastLoud = n;
    // A beep cut at the start of the sound rises within the first milliseconds, and is short.
    if (!quietBeforeIt || n <= rate / 200 || n + readFrom + readLength > total) continue;
    int64_t end = n;
    // The beep's end is extended until 20 ms (882 frames at 44100 Hz) pass with no loud sample.
    for (int64_t m = n; m < total && m - end < gapAfter; ++m)
      if (loud(m)) end = m;
    // A beep must last at least 0.8 × 0.15 = 0.12 s to count.
    if (static_cast<double>(end - n) / rate < 0.8 * kBeepSeconds) continue;
    const int second =
        ReadAudioSecond(decoded.pcm.data() + (n + readFrom) * channels, static_cast<int>(readLength), channels, rate);
    beeps.push_back({second, decoded.start + static_cast<double>(n) / rate});
  }
  return beeps;
}

std::pair<double, double> DecodeAudioSpan(const std::string& path) {
  // Files without audio are answered from Probe, because DecodePcm would throw when it finds no
  // audio stream.
  if (Probe(path).Count(AVMEDIA_TYPE_AUDIO) == 0) return {0, 0};
  const DecodedPcm decoded = DecodePcm(path, 0);
  const double samples = static_cast<double>(decoded.pcm.size()) / decoded.channels;
  // For example, 88200 frames at 44100 Hz starting at 10 s give {10, 12}.
  return {decoded.start, decoded.start + samples / decoded.rate};
}

double DecodeFirstLoudSecond(const std::string& path) {
  const DecodedPcm decoded = DecodePcm(path, 0);
  const int64_t total = static_cast<int64_t>(decoded.pcm.size()) / decoded.channels;
  for (int64_t n = 0; n < total; ++n) {
    double mix = 0;
    for (int c = 0; c < decoded.channels; ++c) mix += decoded.pcm[static_cast<size_t>(n * decoded.channels + c)];
    // Uses the same loudness rule as DecodeBeeps, with no need for quiet before the sample.
    if (std::abs(mix / decoded.channels) >= 0.05 * 32767) return decoded.start + static_cast<double>(n) / decoded.rate;
  }
  return -1;
}

double AsfPicturesSeconds(const ProbeSummary& probe) {
  const StreamSummary* video = probe.First(AVMEDIA_TYPE_VIDEO);
  if (!video || video->durationSeconds < 0) return -1;
  // A negative start counts as 0: a duration of 3.0 s with a start of 0.5 s gives 2.5 s.
  return video->durationSeconds - std::max(0.0, video->startSeconds);
}

ProbeSummary Probe(const std::string& path) {
  InputPtr input = OpenInput(path);
  ProbeSummary summary;
  summary.container = input->iformat->name;
  summary.startSeconds = Seconds(input->start_time, AV_TIME_BASE_Q);
  summary.durationSeconds = Seconds(input->duration, AV_TIME_BASE_Q);
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    const AVStream* st = input->streams[i];
    const AVCodecParameters* par = st->codecpar;
    StreamSummary s;
    s.type = par->codec_type;
    s.codec = avcodec_get_name(par->codec_id);
    s.attachedPicture = IsAttachedPicture(st);
    s.width = par->width;
    s.height = par->height;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO && st->avg_frame_rate.den > 0) {
      s.frameRate = st->avg_frame_rate;
    }
    s.sampleRate = par->sample_rate;
    s.channels = par->ch_layout.nb_channels;
    s.startSeconds = Seconds(st->start_time, st->time_base);
    s.durationSeconds = Seconds(st->duration, st->time_base);
    if (par->codec_tag) {
      // The tag's lowest byte comes first, giving the four characters in their stored order.
      for (int shift = 0; shift < 32; shift += 8) s.codecTag += static_cast<char>((par->codec_tag >> shift) & 0xFF);
    }
    size_t matrixSize = 0;
    const uint8_t* matrix = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &matrixSize);
    if (matrix && matrixSize >= 9 * sizeof(int32_t)) {
      const double angle = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
      // av_display_rotation_get gives degrees counterclockwise; negating and wrapping yields a
      // clockwise turn in 0..359, so -90 becomes 90 and 90 becomes 270.
      if (std::isfinite(angle)) s.rotation = static_cast<int>((std::lround(-angle) % 360 + 360) % 360);
    }
    summary.streams.push_back(s);
  }
  PacketPtr packet = NewPacket();
  while (true) {
    const int err = av_read_frame(input.get(), packet.get());
    if (err == AVERROR_EOF) break;
    Check(err, "cannot read " + path);
    // Packets whose stream index has no summary entry are not counted.
    if (packet->stream_index >= 0 && static_cast<size_t>(packet->stream_index) < summary.streams.size()) {
      ++summary.streams[packet->stream_index].packets;
    }
    av_packet_unref(packet.get());
  }
  // Attached pictures come with the header, not from reading.
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    // Such a stream counts as one packet when the read loop saw none but the header carries its
    // picture.
    if (summary.streams[i].attachedPicture && summary.streams[i].packets == 0 &&
        input->streams[i]->attached_pic.size > 0) {
      summary.streams[i].packets = 1;
    }
  }
  return summary;
}

int ProbeSummary::Count(AVMediaType type) const {
  int n = 0;
  // Each bool adds 0 or 1.
  for (const auto& s : streams) n += s.type == type && !s.attachedPicture;
  return n;
}

// The pointer refers into streams and stays valid only while the summary and its vector are
// unchanged.
const StreamSummary* ProbeSummary::First(AVMediaType type) const {
  for (const auto& s : streams) {
    if (s.type == type && !s.attachedPicture) return &s;
  }
  return nullptr;
}

}  // namespace scissel::testmedia
