/*
 * Opens a media file with FFmpeg and fills a MediaReport from the stream headers. It then decodes
 * the last video stream and the last audio stream packet by packet, counting pictures, converting
 * chosen pictures to packed RGB and measuring the audio. AudioTally keeps the audio sums through
 * one converter, which is set up from the first frame it sees. ReadMedia turns those sums into RMS
 * and crossings per second once both decoders are flushed.
 */
#include "tests/engine/MediaCheck.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "tests/engine/Synthetic.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

// Roots at SCISSEL_TEST_TMP when it is set, else under /tmp. The folder is emptied and recreated,
// so each call starts with nothing left from an earlier run.
std::string TestDir(const std::string& name) {
  const char* root = std::getenv("SCISSEL_TEST_TMP");
  std::filesystem::path dir = std::filesystem::path(root ? root : "/tmp/scissel-test") / "engine" / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

// True whenever stat succeeds, so a directory at the path counts as well.
bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

namespace {

// Running sums over mono float samples taken from the first channel of each decoded audio frame.
struct AudioTally {
  SwrContext* swr = nullptr;
  int64_t samples = 0;
  double sumSquares = 0;
  int64_t crossings = 0;
  // Last sample that lay outside the ±0.1 band; it stays zero until the first such sample.
  float last = 0;
  std::vector<float> buffer;

  ~AudioTally() { swr_free(&swr); }

  void Add(const AVFrame* frame) {
    if (!swr) {
      AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
      // Only the first channel is measured.
      AVChannelLayout in;
      av_channel_layout_copy(&in, &frame->ch_layout);
      swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_FLT, frame->sample_rate, &in,
                          static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
      // One output row: input channel 0 weighs 1 and every other channel weighs 0. The matrix has
      // to be set before swr_init, which fixes the mixing.
      if (in.nb_channels > 1) {
        std::vector<double> matrix(in.nb_channels, 0.0);
        matrix[0] = 1.0;
        swr_set_matrix(swr, matrix.data(), 1);
      }
      av_channel_layout_uninit(&in);
      swr_init(swr);
    }
    // Room beyond the frame's own sample count for output the converter may still hold from
    // earlier calls.
    buffer.resize(frame->nb_samples + 256);
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(buffer.data())};
    int got = swr_convert(swr, out, static_cast<int>(buffer.size()), const_cast<const uint8_t**>(frame->extended_data),
                          frame->nb_samples);
    samples += frame->nb_samples;
    for (int i = 0; i < got; ++i) {
      float v = buffer[i];
      sumSquares += static_cast<double>(v) * v;
      // Half-wave changes with some hysteresis, so that codec noise around zero does not count.
      if ((v > 0.1f && last < 0) || (v < -0.1f && last > 0)) {
        ++crossings;
        last = v;
      } else if (last == 0 && (v > 0.1f || v < -0.1f)) {
        last = v;
      }
    }
  }
};

}  // namespace

MediaReport ReadMedia(const std::string& path, const std::vector<int>& keepFrames, bool readMarks) {
  MediaReport report;
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return report;
  if (avformat_find_stream_info(fmt, nullptr) < 0) {
    avformat_close_input(&fmt);
    return report;
  }
  report.opened = true;
  report.formatName = fmt->iformat->name;
  int videoIndex = -1, audioIndex = -1;
  AVCodecContext* decoders[2] = {nullptr, nullptr};
  // A later stream of the same kind overwrites the index and the header fields, so the last video
  // stream and the last audio stream are the ones described and decoded.
  for (unsigned i = 0; i < fmt->nb_streams; ++i) {
    AVStream* st = fmt->streams[i];
    AVCodecParameters* par = st->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
      ++report.videoStreams;
      videoIndex = static_cast<int>(i);
      report.videoCodec = par->codec_id;
      report.videoTag = par->codec_tag;
      report.width = par->width;
      report.height = par->height;
      AVRational rate = av_guess_frame_rate(fmt, st, nullptr);
      report.frameRate = rate.den ? av_q2d(rate) : 0;
      report.videoBitRate = par->bit_rate;
    } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
      ++report.audioStreams;
      audioIndex = static_cast<int>(i);
      report.audioCodec = par->codec_id;
      report.audioBitRate = par->bit_rate;
      report.sampleRate = par->sample_rate;
      report.channels = par->ch_layout.nb_channels;
    }
  }
  int indexes[2] = {videoIndex, audioIndex};
  for (int k = 0; k < 2; ++k) {
    if (indexes[k] < 0) continue;
    const AVCodec* codec = avcodec_find_decoder(fmt->streams[indexes[k]]->codecpar->codec_id);
    if (!codec) continue;
    decoders[k] = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoders[k], fmt->streams[indexes[k]]->codecpar);
    // A decoder that fails to open is freed and left null, so the packets of its stream are
    // skipped below.
    if (avcodec_open2(decoders[k], codec, nullptr) < 0) avcodec_free_context(&decoders[k]);
  }

  AudioTally audio;
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  auto takeVideo = [&](AVFrame* f) {
    // Every decoded picture is numbered from 0, whether or not it is converted.
    int index = report.frames++;
    bool keep = std::find(keepFrames.begin(), keepFrames.end(), index) != keepFrames.end();
    if (!keep && !readMarks) return;
    DecodedPicture pic;
    pic.width = f->width;
    pic.height = f->height;
    pic.rgb.resize(static_cast<size_t>(f->width) * f->height * 3);
    // Input and output have the same size, so the context only converts the pixel format to RGB24.
    SwsContext* sws = sws_getContext(f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width, f->height,
                                     AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
    uint8_t* dst[4] = {pic.rgb.data()};
    int dstStride[4] = {f->width * 3};
    sws_scale(sws, f->data, f->linesize, 0, f->height, dst, dstStride);
    sws_freeContext(sws);
    if (readMarks) report.frameMarks.push_back(ReadFrameMark(pic));
    if (keep) report.pictures.push_back(std::move(pic));
  };
  auto drain = [&](int k) {
    while (avcodec_receive_frame(decoders[k], frame) == 0) {
      if (k == 0)
        takeVideo(frame);
      else
        audio.Add(frame);
      av_frame_unref(frame);
    }
  };
  while (av_read_frame(fmt, pkt) >= 0) {
    for (int k = 0; k < 2; ++k) {
      if (decoders[k] && pkt->stream_index == indexes[k]) {
        if (avcodec_send_packet(decoders[k], pkt) >= 0) drain(k);
      }
    }
    av_packet_unref(pkt);
  }
  for (int k = 0; k < 2; ++k) {
    if (!decoders[k]) continue;
    // A null packet puts the decoder into draining, so frames it held back come out before it is
    // freed.
    avcodec_send_packet(decoders[k], nullptr);
    drain(k);
    avcodec_free_context(&decoders[k]);
  }
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avformat_close_input(&fmt);

  report.audioSamples = audio.samples;
  if (audio.samples > 0 && report.sampleRate > 0) {
    report.audioRms = std::sqrt(audio.sumSquares / static_cast<double>(audio.samples));
    // A 440 Hz tone crosses the band twice per cycle: 880 crossings over one second of samples
    // give 440.
    report.audioCrossingsPerSecond = audio.crossings / 2.0 / (static_cast<double>(audio.samples) / report.sampleRate);
  }
  return report;
}

namespace {
// FFmpeg's informational chatter would bury the test output.
struct QuietLog {
  // Built before main as a static object, so FFmpeg logs only fatal messages for the whole test
  // run.
  QuietLog() { av_log_set_level(AV_LOG_FATAL); }
} g_quietLog;
}  // namespace
