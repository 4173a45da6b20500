// MakeFixture: encodes a spec'd file with FFmpeg's libraries into the per-run fixture folder.
#include "tests/media/test_media.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <numbers>
#include <optional>
#include <random>
#include <string_view>
#include <unistd.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
}

#include "tests/media/ffmpeg_handles.h"
#include "tests/media/internal.h"

namespace scissel::testmedia {
namespace {

namespace fs = std::filesystem;

// One row of kContainers: the muxer name, file extension and default codecs, looked up by
// FindContainer for Resolve, FixtureName and the Default*Codec functions.
struct ContainerInfo {
  std::string_view name;
  std::string_view extension;
  AVCodecID video;  // AV_CODEC_ID_H264 means: H.264 when libx264 exists, else MPEG-4 part 2
  AVCodecID audio;
  bool coverArt;  // FFmpeg's mov muxer keeps cover art only in the mp4 brand
};

// The containers MakeFixture accepts; Resolve refuses any other name.
constexpr ContainerInfo kContainers[] = {
    {"avi", ".avi", AV_CODEC_ID_MPEG4, AV_CODEC_ID_MP3, false},
    {"mp4", ".mp4", AV_CODEC_ID_H264, AV_CODEC_ID_AAC, true},
    {"mov", ".mov", AV_CODEC_ID_H264, AV_CODEC_ID_AAC, false},
    {"3gp", ".3gp", AV_CODEC_ID_H264, AV_CODEC_ID_AAC, false},
    {"mpeg", ".mpg", AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_MP2, false},
    {"mpegts", ".ts", AV_CODEC_ID_H264, AV_CODEC_ID_AAC, false},
    {"flv", ".flv", AV_CODEC_ID_FLV1, AV_CODEC_ID_MP3, false},
    {"matroska", ".mkv", AV_CODEC_ID_H264, AV_CODEC_ID_VORBIS, true},
    {"ogg", ".ogg", AV_CODEC_ID_THEORA, AV_CODEC_ID_VORBIS, false},
    {"nut", ".nut", AV_CODEC_ID_MPEG4, AV_CODEC_ID_MP2, false},
    {"asf", ".asf", AV_CODEC_ID_WMV2, AV_CODEC_ID_WMAV2, false},
};

// Linear scan by muxer name; null for unknown names, which Resolve turns into
// std::invalid_argument and the Default*Codec functions into AV_CODEC_ID_NONE.
const ContainerInfo* FindContainer(const std::string& name) {
  for (const auto& c : kContainers) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

// The encoder we want for an id: the well-known library encoder where FFmpeg has several, else
// the first software encoder, else an experimental one.
const AVCodec* FindEncoder(AVCodecID id) {
  const char* preferred = nullptr;
  switch (id) {
    case AV_CODEC_ID_H264:
      preferred = "libx264";
      break;
    case AV_CODEC_ID_MP3:
      preferred = "libmp3lame";
      break;
    case AV_CODEC_ID_VORBIS:
      preferred = "libvorbis";
      break;
    case AV_CODEC_ID_THEORA:
      preferred = "libtheora";
      break;
    default:
      break;
  }
  // The preferred library encoder is taken only when the build has it and it encodes the requested
  // id; otherwise the search below runs.
  if (preferred) {
    const AVCodec* c = avcodec_find_encoder_by_name(preferred);
    if (c && c->id == id) return c;
  }
  const AVCodec* experimental = nullptr;
  void* it = nullptr;
  // Skips decoders, encoders for other ids and hardware encoders; the first remaining
  // non-experimental encoder wins, and the first experimental one is kept as fallback. Null when
  // neither exists.
  while (const AVCodec* c = av_codec_iterate(&it)) {
    if (!av_codec_is_encoder(c) || c->id != id || (c->capabilities & AV_CODEC_CAP_HARDWARE)) {
      continue;
    }
    if (c->capabilities & AV_CODEC_CAP_EXPERIMENTAL) {
      if (!experimental) experimental = c;
      continue;
    }
    return c;
  }
  return experimental;
}

// Turns FindEncoder's null into MissingEncoder, which tests can tell apart from a bad spec.
const AVCodec* RequireEncoder(AVCodecID id) {
  const AVCodec* c = FindEncoder(id);
  if (!c) {
    throw MissingEncoder(std::string("this FFmpeg build has no encoder for ") + avcodec_get_name(id));
  }
  return c;
}

// Checks the spec and fills its defaults. The copy returned is what FixtureName and FixtureWriter
// see, so a request with default fields and one spelling out those same values share a fixture.
FixtureSpec Resolve(const FixtureSpec& in) {
  FixtureSpec s = in;
  const ContainerInfo* c = FindContainer(s.container);
  if (!c) throw std::invalid_argument("MakeFixture: unknown container \"" + s.container + "\"");
  if (s.noAudio && s.noVideo) throw std::invalid_argument("MakeFixture: no audio and no video");
  if (s.unindexed && s.container != "asf") {
    throw std::invalid_argument("MakeFixture: only asf can be written unindexed");
  }
  if (s.coverArt && !c->coverArt) {
    throw std::invalid_argument("MakeFixture: " + s.container + " holds no cover art");
  }
  // The !(x > 0) and !(x >= 0) forms also reject NaN, which x <= 0 would let through. Delays and
  // gaps must stay shorter than the film.
  if (s.width <= 0 || s.height <= 0 || s.width > 4096 || s.height > 4096 || s.frameRate.num <= 0 ||
      s.frameRate.den <= 0 || !(s.seconds > 0) || s.seconds > 600 || s.sampleRate < 1000 || s.sampleRate > 192000 ||
      s.channels < 1 || s.channels > 8 || s.gopFrames < 0 || !(s.startSeconds >= 0) || s.startSeconds > 100000 ||
      !(s.audioDelaySeconds >= 0) || s.audioDelaySeconds >= s.seconds || s.laterRate.num < 0 || s.laterRate.den <= 0 ||
      !(s.pictureGapAtEndSeconds >= 0) || s.pictureGapAtEndSeconds >= s.seconds) {
    throw std::invalid_argument("MakeFixture: size, rate, duration or offset out of range");
  }
  // Whatever codec was passed for a missing stream is dropped; an unset codec becomes the
  // container's default.
  if (s.noVideo)
    s.video = AV_CODEC_ID_NONE;
  else if (s.video == AV_CODEC_ID_NONE)
    s.video = DefaultVideoCodec(s.container);
  if (s.noAudio)
    s.audio = AV_CODEC_ID_NONE;
  else if (s.audio == AV_CODEC_ID_NONE)
    s.audio = DefaultAudioCodec(s.container);
  // Without audio no second track is expected, so the name and CheckWritten do not count one.
  if (s.noAudio) s.secondAudio = false;
  if ((s.rotation != 0 || !s.videoTag.empty()) && (s.noVideo || (s.container != "mp4" && s.container != "mov" &&
                                                                  s.container != "3gp"))) {
    throw std::invalid_argument("MakeFixture: only the video of mp4, mov and 3gp gets a rotation or a tag here");
  }
  // A rotation is one of 0, 90, 180 or 270; a tag has exactly the four characters MKTAG packs.
  if (s.rotation < 0 || s.rotation >= 360 || s.rotation % 90 != 0 || (!s.videoTag.empty() && s.videoTag.size() != 4)) {
    throw std::invalid_argument("MakeFixture: a rotation is a quarter turn, a tag four characters");
  }
  if (s.trailing != FixtureSpec::Trailing::kNone) {
    // Subtitles only in matroska, mp4 or mov; a timecode track only in mov; each with a trailing
    // length of up to 600 s.
    const bool subtitle = s.trailing == FixtureSpec::Trailing::kSubtitle &&
                          (s.container == "matroska" || s.container == "mp4" || s.container == "mov");
    const bool timecode = s.trailing == FixtureSpec::Trailing::kTimecode && s.container == "mov";
    if ((!subtitle && !timecode) || !(s.trailingSeconds > 0) || s.trailingSeconds > 600)
      throw std::invalid_argument("MakeFixture: a subtitle goes in matroska, mp4 or mov, a timecode track in mov");
  }
  // gopFrames 0 means a key frame about every second: 30000/1001 fps rounds to 30; 2/5 fps rounds
  // to 0 and is raised to 1.
  if (s.gopFrames == 0) s.gopFrames = std::max(1, static_cast<int>(std::lround(av_q2d(s.frameRate))));
  return s;
}

std::string FormatNumber(double v) {
  char text[32];
  // %g keeps names short: 2.5 prints as "2.5" and 3 as "3", so the name reads "-3s".
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// FNV-1a: stable across runs and processes, unlike std::hash.
uint64_t StableHash(std::string_view text) {
  // The FNV-1a 64-bit offset basis and prime; each byte is XORed in, then multiplied.
  uint64_t h = 14695981039346656037ull;
  for (unsigned char ch : text) {
    h ^= ch;
    h *= 1099511628211ull;
  }
  return h;
}

// A readable name from the resolved spec: each optional feature adds its suffix only when set, so
// a default spec keeps a short name.
std::string FixtureName(const FixtureSpec& s) {
  std::string name = s.container;
  name += "-" + std::string(s.noVideo ? "novideo" : avcodec_get_name(s.video));
  name += "-" + std::string(s.noAudio ? "noaudio" : avcodec_get_name(s.audio));
  if (!s.noVideo) {
    name += "-" + std::to_string(s.width) + "x" + std::to_string(s.height) + "-" + std::to_string(s.frameRate.num) +
            "_" + std::to_string(s.frameRate.den) + "fps-g" + std::to_string(s.gopFrames);
  }
  if (!s.noAudio) {
    name += "-" + std::to_string(s.sampleRate) + "hz" + std::to_string(s.channels) + "ch";
  }
  name += "-" + FormatNumber(s.seconds) + "s";
  if (s.secondAudio) name += "-2audio";
  if (s.coverArt) name += "-cover";
  if (s.unindexed) name += "-unindexed";
  if (s.startSeconds > 0) name += "-start" + FormatNumber(s.startSeconds);
  if (s.rotation != 0) name += "-turned" + std::to_string(s.rotation);
  if (!s.videoTag.empty()) name += "-tag" + s.videoTag;
  if (s.sampleAspect.num > 0)
    name += "-sar" + std::to_string(s.sampleAspect.num) + "_" + std::to_string(s.sampleAspect.den);
  if (s.beeps) name += "-beeps";
  if (s.audioDelaySeconds > 0) name += "-adelay" + FormatNumber(s.audioDelaySeconds);
  if (s.laterRate.num > 0)
    name += "-then" + std::to_string(s.laterRate.num) + "_" + std::to_string(s.laterRate.den);
  if (s.pictureGapAtEndSeconds > 0) name += "-vshort" + FormatNumber(s.pictureGapAtEndSeconds);
  if (s.trailing != FixtureSpec::Trailing::kNone)
    name += (s.trailing == FixtureSpec::Trailing::kSubtitle ? "-subtitle" : "-timecode") + std::string("+") +
            FormatNumber(s.trailingSeconds);
  // Files made by another build of the generator or of FFmpeg are not reused.
  const std::string stamp = name + GeneratorBuildStamp() + __DATE__ __TIME__ + std::to_string(avcodec_version()) +
                            std::to_string(avformat_version());
  char hash[20];
  // Only the low 32 bits of the stamp's hash are printed, as eight hex digits after a dash, so
  // another build of the test code or FFmpeg gives another name instead of reusing an old file.
  std::snprintf(hash, sizeof hash, "-%08x", static_cast<unsigned>(StableHash(stamp) & 0xFFFFFFFFu));
  return name + hash + std::string(FindContainer(s.container)->extension);
}

// The folder for this run's fixtures, made on first use.
class FixtureFolder {
 public:
  // Made on the first call; C++ static initialisation makes that one construction even across
  // threads, and the folder object lives until exit.
  static const fs::path& Get() {
    static FixtureFolder folder;
    return folder.path_;
  }

 private:
  FixtureFolder() {
    // With SCISSEL_TEST_TMP set, fixtures go to its media folder, which is shared between runs and
    // never removed here.
    const char* shared = std::getenv("SCISSEL_TEST_TMP");
    if (shared && *shared) {
      path_ = fs::path(shared) / "media";
      fs::create_directories(path_);
      return;
    }
    std::string pattern = (fs::temp_directory_path() / "scissel-media-XXXXXX").string();
    // mkdtemp replaces the X's of the pattern in place, hence the writable string.
    if (!mkdtemp(pattern.data())) {
      throw MediaError("cannot create a temporary folder for test media");
    }
    path_ = pattern;
    owned_ = true;
  }
  // Only a folder this object created is removed; a shared SCISSEL_TEST_TMP folder stays.
  ~FixtureFolder() {
    if (owned_) {
      std::error_code ignored;  // best effort at exit; nothing is left to report to
      fs::remove_all(path_, ignored);
    }
  }
  fs::path path_;
  bool owned_ = false;
};

// ---- Encoding ----------------------------------------------------------------------------

struct OutputFree {
  // Closes the file only when the muxer uses one and pb is still open; Write closes and nulls pb
  // itself on success, so this handles writes abandoned midway.
  void operator()(AVFormatContext* oc) const {
    if (oc->pb && !(oc->oformat->flags & AVFMT_NOFILE)) avio_closep(&oc->pb);
    avformat_free_context(oc);
  }
};
using OutputPtr = std::unique_ptr<AVFormatContext, OutputFree>;

// Stores a 16-bit sample in the frame's format: planar formats use the channel's own plane, packed
// ones slot index * channels + channel. U8 is offset binary, e.g. -32768 gives 0 and 0 gives 128;
// floats divide by 32768, so -32768 gives -1.0.
void WriteSample(AVFrame* frame, int channel, int index, int16_t value) {
  const auto fmt = static_cast<AVSampleFormat>(frame->format);
  const bool planar = av_sample_fmt_is_planar(fmt);
  const int channels = frame->ch_layout.nb_channels;
  uint8_t* base = frame->extended_data[planar ? channel : 0];
  const int slot = planar ? index : index * channels + channel;
  switch (av_get_packed_sample_fmt(fmt)) {
    case AV_SAMPLE_FMT_U8:
      base[slot] = static_cast<uint8_t>((value >> 8) + 128);
      break;
    case AV_SAMPLE_FMT_S16:
      reinterpret_cast<int16_t*>(base)[slot] = value;
      break;
    case AV_SAMPLE_FMT_S32:
      reinterpret_cast<int32_t*>(base)[slot] = int32_t{value} * 65536;
      break;
    case AV_SAMPLE_FMT_S64:
      reinterpret_cast<int64_t*>(base)[slot] = int64_t{value} << 48;
      break;
    case AV_SAMPLE_FMT_FLT:
      reinterpret_cast<float*>(base)[slot] = value / 32768.0f;
      break;
    case AV_SAMPLE_FMT_DBL:
      reinterpret_cast<double*>(base)[slot] = value / 32768.0;
      break;
    default:
      throw MediaError("audio encoder wants an unknown sample format");
  }
}

// Writes one fixture file: construct with a resolved spec and a path, then call Write once. It
// owns the output context, one Output per stream, and the buffers used while painting.
class FixtureWriter {
 public:
  FixtureWriter(const FixtureSpec& spec, const std::string& path) : spec_(spec), path_(path) {}

  void Write() {
    AVFormatContext* raw = nullptr;
    const std::string container = spec_.container;
    // A container the build cannot mux is reported as MissingEncoder, like a missing codec.
    if (avformat_alloc_output_context2(&raw, nullptr, container.c_str(), path_.c_str()) < 0 || !raw) {
      throw MissingEncoder("this FFmpeg build has no muxer \"" + container + "\"");
    }
    oc_.reset(raw);
    if (!spec_.noVideo) AddVideo();
    if (!spec_.noAudio) {
      AddAudio(0);
      if (spec_.secondAudio) AddAudio(1);
    }
    // The cover's stream, like every stream, must exist before the header is written; its packet
    // is written right after the header.
    std::optional<PacketPtr> cover;
    if (spec_.coverArt) cover = AddCoverArt();
    AVStream* trailing = spec_.trailing != FixtureSpec::Trailing::kNone ? AddTrailingTrack() : nullptr;
    // Muxers flagged AVFMT_NOFILE handle their own output, so no file is opened for them.
    if (!(oc_->oformat->flags & AVFMT_NOFILE)) {
      Check(avio_open(&oc_->pb, path_.c_str(), AVIO_FLAG_WRITE), "cannot create " + path_);
    }
    Check(avformat_write_header(oc_.get(), nullptr), "cannot write the " + container + " header");
    if (cover && *cover) {
      Check(av_interleaved_write_frame(oc_.get(), cover->get()), "cannot write the cover art");
    }
    if (trailing) WriteTrailingTrack(trailing);
    WriteInterleaved();
    // Drain flushes each encoder's buffered packets before the trailer, so no picture or sample is
    // lost.
    if (video_.enc) Drain(video_);
    for (auto& a : audio_) Drain(a);
    Check(av_write_trailer(oc_.get()), "cannot finish " + path_);
    // Closed here so a failing close is reported; avio_closep nulls pb, so OutputFree then only
    // frees the context.
    Check(avio_closep(&oc_->pb), "cannot close " + path_);
    oc_.reset();
  }

 private:
  // Per-stream encoding state shared by the Add*, Send* and Encode steps.
  struct Output {
    AVStream* stream = nullptr;
    CodecContextPtr enc;
    FramePtr frame;
    int64_t next = 0;  // frames (video) or sample frames (audio) sent so far
    // Frames or sample frames to send in all; WriteInterleaved stops a stream once next reaches
    // it.
    int64_t total = 0;
    int64_t offset = 0;  // start offset in the encoder time base
    // Which tone table column an audio stream paints: 0 for the first track, 1 for the second.
    int track = 0;
  };

  void SetCommonFlags(AVCodecContext* enc, const AVCodec* codec) {
    // Muxers that keep codec setup in the container header need the encoder to emit it as
    // extradata instead of in-band.
    if (oc_->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (codec->capabilities & AV_CODEC_CAP_EXPERIMENTAL) {
      enc->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    }
  }

  // Parameters are copied to the stream only after a successful open, since opening fills in
  // fields such as extradata.
  void OpenEncoder(Output& out, const AVCodec* codec, AVDictionary** options) {
    const int err = avcodec_open2(out.enc.get(), codec, options);
    if (err < 0) {
      throw MediaError(std::string("encoder ") + codec->name + " refused the fixture settings (" + spec_.container +
                       "): " + AvErrorText(err));
    }
    Check(avcodec_parameters_from_context(out.stream->codecpar, out.enc.get()), "cannot copy encoder parameters");
  }

  AVStream* NewStream() {
    AVStream* st = avformat_new_stream(oc_.get(), nullptr);
    if (!st) throw MediaError("cannot add a stream");
    return st;
  }

  CodecContextPtr NewEncoder(const AVCodec* codec) {
    CodecContextPtr enc(avcodec_alloc_context3(codec));
    if (!enc) throw MediaError("out of memory allocating an encoder");
    return enc;
  }

  // Muxers that know their codecs refuse here; the others are checked after writing.
  void CheckMuxerTakes(AVCodecID id) {
    // avformat_query_codec returns 0 only when the muxer knows it cannot store the codec; an
    // unknown answer is left to CheckWritten.
    if (avformat_query_codec(oc_->oformat, id, FF_COMPLIANCE_NORMAL) == 0) {
      throw std::invalid_argument("MakeFixture: " + spec_.container + " cannot hold " + avcodec_get_name(id));
    }
  }

  void AddVideo() {
    CheckMuxerTakes(spec_.video);
    const AVCodec* codec = RequireEncoder(spec_.video);
    video_.stream = NewStream();
    video_.enc = NewEncoder(codec);
    AVCodecContext* enc = video_.enc.get();
    enc->width = spec_.width;
    enc->height = spec_.height;
    // A rate change needs a time base both rates divide.
    enc->time_base = spec_.laterRate.num > 0
                         ? AVRational{1, spec_.frameRate.num * spec_.laterRate.num}
                         : av_inv_q(spec_.frameRate);
    enc->framerate = spec_.frameRate;
    enc->gop_size = spec_.gopFrames;
    if (spec_.sampleAspect.num > 0 && spec_.sampleAspect.den > 0) {
      enc->sample_aspect_ratio = spec_.sampleAspect;
      video_.stream->sample_aspect_ratio = spec_.sampleAspect;
    }
    // 4:2:0 in the encoder's preferred range (the JPEG family lists full range first).
    enc->pix_fmt = AV_PIX_FMT_YUV420P;
    // Picks YUV420P or YUVJ420P when the codec lists one, else the codec's first format; when that
    // is not YUV420P, a canvas and converter are set up below.
    if (codec->pix_fmts) {
      enc->pix_fmt = codec->pix_fmts[0];
      for (const AVPixelFormat* f = codec->pix_fmts; *f != AV_PIX_FMT_NONE; ++f) {
        if (*f == AV_PIX_FMT_YUV420P || *f == AV_PIX_FMT_YUVJ420P) {
          enc->pix_fmt = *f;
          break;
        }
      }
    }
    // About one bit per pixel: generous, the pattern must survive every codec.
    enc->bit_rate =
        std::max<int64_t>(200000, static_cast<int64_t>(spec_.width * spec_.height * av_q2d(spec_.frameRate)));
    // One thread per encoder.
    enc->thread_count = 1;
    SetCommonFlags(enc, codec);
    AVDictionary* options = nullptr;
    // Only libx264 takes this preset option.
    if (std::string_view(codec->name) == "libx264") av_dict_set(&options, "preset", "veryfast", 0);
    video_.stream->time_base = enc->time_base;
    video_.stream->avg_frame_rate = spec_.frameRate;
    // The dictionary is freed on both paths; avcodec_open2 leaves unused entries in it.
    try {
      OpenEncoder(video_, codec, &options);
    } catch (...) {
      av_dict_free(&options);
      throw;
    }
    av_dict_free(&options);
    if (!spec_.videoTag.empty()) {
      const std::string& t = spec_.videoTag;
      // Replaces the codec tag the muxer would choose with the spec's four characters.
      video_.stream->codecpar->codec_tag = MKTAG(t[0], t[1], t[2], t[3]);
    }
    if (spec_.rotation != 0) {
      uint8_t* matrix = av_stream_new_side_data(video_.stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t));
      if (!matrix) throw MediaError("out of memory for the display matrix");
      // The rotation is stored as a display matrix in the stream's side data for the muxer to
      // write.
      av_display_rotation_set(reinterpret_cast<int32_t*>(matrix), spec_.rotation);  // clockwise
    }

    // Pictures end before the gap: 2 s at 25 fps with a 0.4 s gap gives 40.
    video_.total = std::llround((spec_.seconds - spec_.pictureGapAtEndSeconds) * av_q2d(spec_.frameRate));
    if (spec_.laterRate.num > 0) {
      // Half the duration at each rate: 2 s at 25 then 50 fps gives 25 + 50 = 75 pictures.
      firstRateFrames_ = std::llround(spec_.seconds / 2 * av_q2d(spec_.frameRate));
      video_.total = firstRateFrames_ + std::llround(spec_.seconds / 2 * av_q2d(spec_.laterRate));
    }
    // The painted index pattern numbers frames only up to kMaxFrameIndex.
    if (video_.total > kMaxFrameIndex + 1) {
      throw std::invalid_argument("MakeFixture: more frames than the pattern can number");
    }
    // The start offset is rounded to milliseconds, then rescaled: 10 s at a 1/25 time base is 250
    // ticks.
    video_.offset = av_rescale_q(std::llround(spec_.startSeconds * 1000), AVRational{1, 1000}, enc->time_base);
    video_.frame = NewFrame();
    video_.frame->format = enc->pix_fmt;
    video_.frame->width = enc->width;
    video_.frame->height = enc->height;
    Check(av_frame_get_buffer(video_.frame.get(), 0), "cannot allocate a video frame");
    // Frames are always painted in YUV420P; other encoder formats get a YUV420P canvas that
    // swscale converts into the encoded frame.
    if (enc->pix_fmt != AV_PIX_FMT_YUV420P) {
      painted_ = NewFrame();
      painted_->format = AV_PIX_FMT_YUV420P;
      painted_->width = enc->width;
      painted_->height = enc->height;
      Check(av_frame_get_buffer(painted_.get(), 0), "cannot allocate a video frame");
      sws_.reset(sws_getContext(enc->width, enc->height, AV_PIX_FMT_YUV420P, enc->width, enc->height, enc->pix_fmt,
                                SWS_BICUBIC, nullptr, nullptr, nullptr));
      if (!sws_) throw MediaError("cannot convert to the encoder's pixel format");
    }
  }

  void AddAudio(int track) {
    CheckMuxerTakes(spec_.audio);
    const AVCodec* codec = RequireEncoder(spec_.audio);
    Output out;
    out.track = track;
    out.stream = NewStream();
    out.enc = NewEncoder(codec);
    AVCodecContext* enc = out.enc.get();
    // The encoder's first listed sample format, or S16 when it lists none; WriteSample converts
    // into whichever is chosen.
    enc->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    if (codec->supported_samplerates) {
      bool supported = false;
      // Encoders that list sample rates must list the spec's exactly; this throws MediaError
      // naming the encoder.
      for (const int* r = codec->supported_samplerates; *r; ++r) supported |= *r == spec_.sampleRate;
      if (!supported) {
        throw MediaError(std::string("encoder ") + codec->name + " does not take " + std::to_string(spec_.sampleRate) +
                         " Hz");
      }
    }
    enc->sample_rate = spec_.sampleRate;
    av_channel_layout_default(&enc->ch_layout, spec_.channels);
    // 64 kbit/s per channel, capped at two channels: mono 64000, stereo and more 128000.
    enc->bit_rate = 64000 * std::min(spec_.channels, 2);
    enc->time_base = AVRational{1, spec_.sampleRate};
    enc->thread_count = 1;
    SetCommonFlags(enc, codec);
    out.stream->time_base = enc->time_base;
    OpenEncoder(out, codec, nullptr);

    // Samples start after the delay and stop at the film's end: 2 s at 44100 Hz with 0.5 s delay
    // gives offset 22050 and 66150 samples.
    out.total = std::llround(spec_.seconds * spec_.sampleRate);
    out.offset = std::llround((spec_.startSeconds + spec_.audioDelaySeconds) * spec_.sampleRate);
    out.total -= std::llround(spec_.audioDelaySeconds * spec_.sampleRate);
    // AVI keeps no start time for its sound: it plays from the file's start, the encoder's delay in
    // front. The delay takes the place of the first samples, so each one sounds at its time and
    // the first packet is stamped at the start (stamped before it, FFmpeg's writer moves every
    // picture after the first a slot on and leaves an empty index entry).
    if (spec_.container == "avi") out.next = std::max(enc->initial_padding, 0);
    // Encoders with variable frame size take any count per frame, so they get 1024-sample frames.
    const bool variable = codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE;
    out.frame = NewFrame();
    out.frame->format = enc->sample_fmt;
    out.frame->sample_rate = enc->sample_rate;
    Check(av_channel_layout_copy(&out.frame->ch_layout, &enc->ch_layout), "channel layout");
    // Capacity of the reusable frame: 1024 for variable-size encoders or those without a
    // frame_size, else the encoder's frame_size.
    out.frame->nb_samples = (variable || enc->frame_size <= 0) ? 1024 : enc->frame_size;
    Check(av_frame_get_buffer(out.frame.get(), 0), "cannot allocate an audio frame");
    audio_.push_back(std::move(out));
  }

  // One JPEG picture (a plain gradient without an index) as an attached picture stream, or as
  // an image attachment in matroska, which its demuxer shows as an attached picture again.
  PacketPtr AddCoverArt() {
    // The cover uses its own MJPEG encoder, opened and used once here; it is not a stream encoder
    // of the Output kind.
    const AVCodec* codec = RequireEncoder(AV_CODEC_ID_MJPEG);
    CodecContextPtr enc = NewEncoder(codec);
    // Without video the cover falls back to 160x120, since there is no picture size to match.
    enc->width = spec_.noVideo ? 160 : spec_.width;
    enc->height = spec_.noVideo ? 120 : spec_.height;
    enc->pix_fmt = AV_PIX_FMT_YUVJ420P;
    enc->time_base = AVRational{1, 25};
    Check(avcodec_open2(enc.get(), codec, nullptr), "cannot open the cover art encoder");
    FramePtr picture = NewFrame();
    picture->format = enc->pix_fmt;
    picture->width = enc->width;
    picture->height = enc->height;
    Check(av_frame_get_buffer(picture.get(), 0), "cannot allocate the cover art");
    // Luma gradient (x + y) * 255 / (width + height): top left 0, bottom right of 160x120 is 278 *
    // 255 / 280 = 253.
    for (int y = 0; y < enc->height; ++y) {
      for (int x = 0; x < enc->width; ++x) {
        picture->data[0][y * picture->linesize[0] + x] =
            static_cast<uint8_t>((x + y) * 255 / (enc->width + enc->height));
      }
    }
    // Constant chroma planes, U 90 and V 170, at half size rounded up for 4:2:0.
    for (int p = 1; p < 3; ++p) {
      for (int y = 0; y < (enc->height + 1) / 2; ++y) {
        std::fill_n(picture->data[p] + y * picture->linesize[p], (enc->width + 1) / 2, p == 1 ? 90 : 170);
      }
    }
    PacketPtr packet = NewPacket();
    // One frame, then a flush, then a single receive: the one packet the JPEG encoder produces.
    Check(avcodec_send_frame(enc.get(), picture.get()), "cannot encode the cover art");
    Check(avcodec_send_frame(enc.get(), nullptr), "cannot encode the cover art");
    Check(avcodec_receive_packet(enc.get(), packet.get()), "cannot encode the cover art");

    AVStream* st = NewStream();
    // Matroska keeps the JPEG as an attachment carried in extradata, with a filename and mime
    // type, instead of a packet.
    if (spec_.container == "matroska") {
      st->codecpar->codec_type = AVMEDIA_TYPE_ATTACHMENT;
      st->codecpar->codec_id = AV_CODEC_ID_MJPEG;
      // FFmpeg requires AV_INPUT_BUFFER_PADDING_SIZE zeroed bytes after extradata; av_mallocz
      // provides them.
      st->codecpar->extradata = static_cast<uint8_t*>(av_mallocz(packet->size + AV_INPUT_BUFFER_PADDING_SIZE));
      if (!st->codecpar->extradata) throw MediaError("out of memory for the cover art");
      std::copy_n(packet->data, packet->size, st->codecpar->extradata);
      st->codecpar->extradata_size = packet->size;
      av_dict_set(&st->metadata, "filename", "cover.jpg", 0);
      av_dict_set(&st->metadata, "mimetype", "image/jpeg", 0);
      // Write checks for a null packet and writes nothing after the header.
      return nullptr;  // travels in the header
    }
    Check(avcodec_parameters_from_context(st->codecpar, enc.get()), "cover art parameters");
    // Flagged as an attached picture so Probe counts it as a cover and DecodeFrameIndices skips
    // it.
    st->disposition = AV_DISPOSITION_ATTACHED_PIC;
    st->time_base = enc->time_base;
    packet->stream_index = st->index;
    packet->pts = packet->dts = 0;
    packet->flags |= AV_PKT_FLAG_KEY;
    return packet;
  }

  // The track that outlasts the film (FixtureSpec::trailing). A timecode track is stored as a
  // copy of one would be: a data track of its own, which FFmpeg's mov writer keeps at any length.
  AVStream* AddTrailingTrack() {
    // The track's packets are written by WriteTrailingTrack before the film's.
    AVStream* st = NewStream();
    if (spec_.trailing == FixtureSpec::Trailing::kTimecode) {
      st->codecpar->codec_type = AVMEDIA_TYPE_DATA;
      st->codecpar->codec_tag = MKTAG('t', 'm', 'c', 'd');
      st->avg_frame_rate = spec_.frameRate;
      // Timecode ticks one per picture, at the film's frame rate.
      st->time_base = av_inv_q(spec_.frameRate);
    } else {
      st->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
      st->codecpar->codec_id = spec_.container == "matroska" ? AV_CODEC_ID_SUBRIP : AV_CODEC_ID_MOV_TEXT;
      st->time_base = AVRational{1, 1000};
    }
    return st;
  }

  // Its packets, queued before the film's: the interleaving writer puts them in their place.
  void WriteTrailingTrack(AVStream* st) {
    // The track ends trailingSeconds after the film: start 0, 2 s film and 3 s trailing gives 5 s.
    const double end = spec_.startSeconds + spec_.seconds + spec_.trailingSeconds;
    // Times are given in seconds, set in milliseconds, then rescaled to the stream's time base
    // before the interleaving write.
    const auto write = [&](double from, double to, const std::string& payload) {
      PacketPtr packet = NewPacket();
      Check(av_new_packet(packet.get(), static_cast<int>(payload.size())), "out of memory for a packet");
      std::copy(payload.begin(), payload.end(), packet->data);
      packet->stream_index = st->index;
      packet->pts = packet->dts = std::llround(from * 1000);
      packet->duration = std::llround((to - from) * 1000);
      packet->flags |= AV_PKT_FLAG_KEY;
      av_packet_rescale_ts(packet.get(), AVRational{1, 1000}, st->time_base);
      Check(av_interleaved_write_frame(oc_.get(), packet.get()), "cannot write the trailing track");
    };
    if (spec_.trailing == FixtureSpec::Trailing::kTimecode) {
      // One sample spanning the whole track: four zero bytes, the number of the first picture.
      write(spec_.startSeconds, end, std::string(4, '\0'));  // the first picture's number: 0
      return;
    }
    // Timed text is its length in two bytes, then the text.
    const auto line = [&](const std::string& text) {
      // SubRip carries the plain text; mov_text prefixes a big-endian 16-bit length, e.g. "first
      // line" gets bytes 0 and 10.
      if (st->codecpar->codec_id == AV_CODEC_ID_SUBRIP) return text;
      return std::string{static_cast<char>(text.size() >> 8), static_cast<char>(text.size() & 0xFF)} + text;
    };
    // Two cues: one in the film's second second and one in the last second of the trailing span,
    // past the film's end.
    write(spec_.startSeconds + 1, spec_.startSeconds + 2, line("first line"));
    write(end - 1, end, line("last line"));
  }

  // A stream still has frames to send; an Output without an encoder, such as video_ when noVideo,
  // never does.
  bool Pending(const Output& o) const { return o.enc && o.next < o.total; }

  void WriteInterleaved() {
    // Send whichever stream is furthest behind, so the muxer never buffers much.
    while (true) {
      // Video is the first candidate; an audio stream replaces the candidate only when strictly
      // earlier, so ties go to the stream already chosen.
      Output* next = Pending(video_) ? &video_ : nullptr;
      for (auto& a : audio_) {
        // Current candidate's next timestamp in its own time base; av_compare_ts below compares
        // across the two time bases.
        const int64_t at = next == &video_ ? video_.offset + VideoTime(video_.next) : next ? next->offset + next->next : 0;
        if (Pending(a) && (!next || av_compare_ts(a.offset + a.next, a.enc->time_base, at, next->enc->time_base) < 0)) {
          next = &a;
        }
      }
      // Every stream has sent its total, so interleaving is done; draining follows in Write.
      if (!next) return;
      if (next == &video_)
        SendVideoFrame();
      else
        SendAudioFrame(*next);
    }
  }

  void SendVideoFrame() {
    AVFrame* frame = video_.frame.get();
    // The encoder may still hold a reference to the last frame's buffer; make_writable copies it
    // first if so.
    Check(av_frame_make_writable(frame), "video frame");
    AVFrame* target = painted_ ? painted_.get() : frame;
    if (painted_) Check(av_frame_make_writable(target), "video frame");
    // The frame index is painted into luma; chroma is set to 128, neutral, so only luma carries
    // the pattern.
    PaintFrameIndexLevels(target->data[0], target->width, target->height, target->linesize[0], PixelLayout::Gray8,
                          false, static_cast<int>(video_.next), kLimitedRangeLevels);
    for (int p = 1; p < 3; ++p) {
      for (int y = 0; y < (target->height + 1) / 2; ++y) {
        std::fill_n(target->data[p] + y * target->linesize[p], (target->width + 1) / 2, 128);
      }
    }
    if (painted_) {
      // Converts the YUV420P canvas into the encoder's format, e.g. YUVJ420P for the JPEG family.
      sws_scale(sws_.get(), painted_->data, painted_->linesize, 0, frame->height, frame->data, frame->linesize);
    }
    // Presentation time includes the start offset and the rate-change timeline of VideoTime.
    frame->pts = video_.offset + VideoTime(video_.next);
    ++video_.next;
    Encode(video_, frame);
  }

  void SendAudioFrame(Output& a) {
    AVFrame* frame = a.frame.get();
    Check(av_frame_make_writable(frame), "audio frame");
    const int capacity = frame->nb_samples;
    // Encoders taking a short last frame get exactly the remaining samples: 88200 samples in
    // 1024-sample frames gives 86 full frames and one of 136.
    const bool smallLast =
        a.enc->codec->capabilities & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
    // Encoders that need whole frames get the tone continued past the end.
    const int count = smallLast ? static_cast<int>(std::min<int64_t>(capacity, a.total - a.next)) : capacity;
    frame->nb_samples = count;
    const int channels = spec_.channels;
    pcm_.resize(static_cast<size_t>(count) * channels);
    // Beeps are timed on the file's time, offset included; tones count from the stream's sample
    // position a.next.
    if (spec_.beeps)
      PaintBeeps(pcm_.data(), count, channels, a.offset + a.next);
    else
      PaintTone(pcm_.data(), count, channels, spec_.sampleRate, a.next, a.track);
    for (int i = 0; i < count; ++i) {
      for (int c = 0; c < channels; ++c) WriteSample(frame, c, i, pcm_[static_cast<size_t>(i) * channels + c]);
    }
    frame->pts = a.offset + a.next;
    a.next += count;
    Encode(a, frame);
    // Restores the frame's full capacity after a short last frame.
    frame->nb_samples = capacity;
  }

  // Sends one frame, or null to flush, then writes every packet the encoder has ready; EAGAIN
  // means it wants more input, EOF that a flush is complete.
  void Encode(Output& o, AVFrame* frame) {
    Check(avcodec_send_frame(o.enc.get(), frame), std::string("encoder ") + o.enc->codec->name);
    PacketPtr packet = NewPacket();
    while (true) {
      const int err = avcodec_receive_packet(o.enc.get(), packet.get());
      if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return;
      Check(err, std::string("encoder ") + o.enc->codec->name);
      // The muxer may change the stream's time base when writing the header, so packets are
      // rescaled from the encoder's.
      av_packet_rescale_ts(packet.get(), o.enc->time_base, o.stream->time_base);
      packet->stream_index = o.stream->index;
      Check(av_interleaved_write_frame(oc_.get(), packet.get()), "cannot write " + path_);
    }
  }

  void Drain(Output& o) { Encode(o, nullptr); }

  // Frame n's time in the encoder's time base.
  int64_t VideoTime(int64_t n) const {
    // Base 1/750 for 25 then 30 fps over 2 s: first 25 frames at 30 ticks each, so frame 25 is 750
    // and frame 26 is 750 + 25 = 775.
    const AVRational base = video_.enc->time_base;
    if (spec_.laterRate.num <= 0 || n <= firstRateFrames_) return av_rescale_q(n, av_inv_q(spec_.frameRate), base);
    return av_rescale_q(firstRateFrames_, av_inv_q(spec_.frameRate), base) +
           av_rescale_q(n - firstRateFrames_, av_inv_q(spec_.laterRate), base);
  }

  // Silence, and a beep at the start of every second of the file's time (sample n of the file).
  void PaintBeeps(int16_t* samples, int frames, int channels, int64_t firstFrame) {
    const int rate = spec_.sampleRate;
    // Beep length in samples; the rest of each second stays silent.
    const int64_t beep = std::llround(kBeepSeconds * rate);
    for (int i = 0; i < frames; ++i) {
      const int64_t n = firstFrame + i;
      const int64_t second = n / rate;
      const int64_t into = n - second * rate;
      double value = 0;
      // Each beep sounds at that second's track 0 tone frequency, from phase 0 at the second's
      // start.
      if (into < beep)
        value = 0.4 * 32767 * std::sin(2 * std::numbers::pi * ToneFrequency(static_cast<int>(second)) * into / rate);
      std::fill_n(samples + static_cast<ptrdiff_t>(i) * channels, channels, static_cast<int16_t>(std::lround(value)));
    }
  }

  FixtureSpec spec_;
  std::string path_;
  // Declared before the Outputs, so encoders and frames are destroyed before the output context.
  OutputPtr oc_;
  Output video_;
  std::vector<Output> audio_;
  FramePtr painted_;  // YUV 4:2:0 canvas when the encoder takes another pixel format
  SwsPtr sws_;
  std::vector<int16_t> pcm_;
  int64_t firstRateFrames_ = 0;  // pictures at the first rate when the rate changes
};

// Some muxers take streams they cannot store and drop them silently; a fixture must hold what
// its spec promises.
void CheckWritten(const FixtureSpec& spec, const std::string& path) {
  // Reads the written file back: stream counts must match the spec exactly, covers and trailing
  // tracks included.
  const ProbeSummary probe = Probe(path);
  int covers = 0;
  for (const auto& s : probe.streams) covers += s.attachedPicture;
  const int audio = spec.noAudio ? 0 : spec.secondAudio ? 2 : 1;
  // A trailing track is counted as either a subtitle or a data stream.
  const int trailing = probe.Count(AVMEDIA_TYPE_SUBTITLE) + probe.Count(AVMEDIA_TYPE_DATA);
  if (probe.Count(AVMEDIA_TYPE_VIDEO) != (spec.noVideo ? 0 : 1) || probe.Count(AVMEDIA_TYPE_AUDIO) != audio ||
      covers != (spec.coverArt ? 1 : 0) || trailing != (spec.trailing != FixtureSpec::Trailing::kNone ? 1 : 0)) {
    throw std::invalid_argument("MakeFixture: " + spec.container + " did not keep every stream (" +
                                (spec.noVideo ? "" : avcodec_get_name(spec.video)) + " " +
                                (spec.noAudio ? "" : avcodec_get_name(spec.audio)) + ")");
  }
}

// Held by MakeFixture across the existence check, the write and the publication.
std::mutex gMakeMutex;  // one writer per process; other processes are kept apart by link

}  // namespace

// An H.264 default falls back to MPEG-4 part 2 when libx264 is missing; unknown containers give
// AV_CODEC_ID_NONE.
AVCodecID DefaultVideoCodec(const std::string& container) {
  const ContainerInfo* c = FindContainer(container);
  if (!c) return AV_CODEC_ID_NONE;
  if (c->video == AV_CODEC_ID_H264 && !avcodec_find_encoder_by_name("libx264")) {
    return AV_CODEC_ID_MPEG4;
  }
  return c->video;
}

// Unknown containers give AV_CODEC_ID_NONE.
AVCodecID DefaultAudioCodec(const std::string& container) {
  const ContainerInfo* c = FindContainer(container);
  return c ? c->audio : AV_CODEC_ID_NONE;
}

// Resolves the spec, reuses the fixture if a file of its name exists, else writes a temporary
// file, strips the ASF index if asked, checks its streams and publishes it under the name.
std::string MakeFixture(const FixtureSpec& requested) {
  const FixtureSpec spec = Resolve(requested);
  QuietFfmpegLog();
  std::lock_guard lock(gMakeMutex);
  const fs::path folder = FixtureFolder::Get();
  const fs::path path = folder / FixtureName(spec);
  // The name holds the resolved spec and build stamp, so an existing file is reused as it stands.
  if (fs::exists(path)) {
    return path.string();
  }
  std::random_device entropy;
  // The process id and a random number keep concurrent writers' temporary files apart.
  const fs::path temp =
      folder / (".partial-" + std::to_string(getpid()) + "-" + std::to_string(entropy()) + FixtureName(spec));
  try {
    FixtureWriter(spec, temp.string()).Write();
    // Stripping runs before CheckWritten so the check probes the file as it will be published.
    if (spec.unindexed) StripAsfIndex(temp.string());
    CheckWritten(spec, temp.string());
    // Published by a link, never by a rename: another process may have made the same fixture
    // meanwhile, and a test that loaded that file would see it replaced under its run. The first
    // one published stays.
    std::error_code linkError;
    // A file_exists error means another process published first; its file is kept and this one
    // dropped.
    fs::create_hard_link(temp, path, linkError);
    if (linkError && linkError != std::errc::file_exists) throw fs::filesystem_error("MakeFixture", temp, path, linkError);
    // The published link keeps the contents; only the temporary name goes.
    fs::remove(temp);
  } catch (...) {
    std::error_code ignored;  // the original error is the one worth reporting
    fs::remove(temp, ignored);
    throw;
  }
  return path.string();
}

}  // namespace scissel::testmedia
