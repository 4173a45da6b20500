#include "engine/planning/MovieInfo.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine/planning/CodecTables.h"
#include "engine/planning/SplitTypes.h"
#include "engine/shared/FieldOrder.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/display.h>
}

CMovieInfo::CMovieInfo()
    : m_nContainerType(0),
      m_strFormat("Unknown Format"),
      m_bHasVideo(false),
      m_nWidth(0),
      m_nHeight(0),
      m_fFrameRate(25.0f),
      m_nFrameRateNum(0),
      m_nFrameRateDen(0),
      m_fDuration(0),
      m_strVideoCodec("Unknown"),
      m_dwVideoTag(0),
      m_nVideoCodecId(0),
      m_bHasAudio(false),
      m_strAudioCodec("Unknown"),
      m_dwAudioTag(0),
      m_nAudioCodecId(0),
      m_nAudioStreams(0),
      m_nSampleRate(0),
      m_nBitsPerSample(16),
      m_nChannels(2),
      m_nVideoBitRate(0),
      m_nAudioBitRate(0),
      m_nRotation(0),
      m_nFieldOrder(FIELD_ORDER_PROGRESSIVE) {}

CString CMovieInfo::GetDescription() const {
  CString text;
  text.Format("Movie Type: %s, Duration: %.1fs\n", m_strFormat.GetString(), m_fDuration);
  text.AppendFormat("Video: %s, %d * %d , ", m_strVideoCodec.GetString(), m_nWidth, m_nHeight);
  if (m_fFrameRate >= 2.0f)
    text.AppendFormat(" %4.2ffps, %d kbps\r\n", m_fFrameRate, m_nVideoBitRate / 1000);
  else
    text.AppendFormat(" Unknown fps, %dbps\r\n", m_nVideoBitRate);
  if (m_bHasAudio)
    text.AppendFormat("Audio: %s, %s, %dHz, %dbps\n", m_strAudioCodec.GetString(), m_nChannels <= 1 ? "mono" : "stereo",
                      m_nSampleRate, m_nAudioBitRate);
  else
    text += "No Audio Stream\n";
  return text;
}

namespace {

std::vector<std::string> SplitNames(const char* names) {
  std::vector<std::string> tokens;
  std::string current;
  for (const char* p = names; *p; ++p) {
    if (*p == ',') {
      tokens.push_back(current);
      current.clear();
    } else {
      current += *p;
    }
  }
  tokens.push_back(current);
  return tokens;
}

// The extension of the file name: the text after its last '.', or empty when it has none.
// Only the last path element counts, so a dot in a folder name is not an extension.
std::string FileExtension(const std::string& path) {
  size_t slash = path.rfind('/');
  size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < nameStart) return std::string();
  return path.substr(dot + 1);
}

// FFmpeg reads the file through a descriptor the caller opened and checked, never by its name,
// which whoever can rename entries in its folder may have changed meanwhile. A pipe is read
// as a stream.
struct DescriptorInput {
  static constexpr int kBufferSize = 1 << 16;
  int fd = -1;
  bool seekable = false;
  int64_t position = 0;
  AVIOContext* io = nullptr;

  static std::unique_ptr<DescriptorInput> Make(int fd) {
    auto input = std::make_unique<DescriptorInput>();
    struct stat st {};
    if (fstat(fd, &st) != 0) return nullptr;
    input->fd = fd;
    input->seekable = S_ISREG(st.st_mode);
    input->position = input->seekable ? lseek(fd, 0, SEEK_CUR) : 0;
    if (input->position < 0) return nullptr;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    if (!buffer) return nullptr;
    input->io = avio_alloc_context(buffer, kBufferSize, 0, input.get(), &Read, nullptr,
                                   input->seekable ? &Seek : nullptr);
    if (!input->io) {
      av_free(buffer);
      return nullptr;
    }
    input->io->seekable = input->seekable ? AVIO_SEEKABLE_NORMAL : 0;
    return input;
  }

  ~DescriptorInput() {
    if (io) av_freep(&io->buffer);
    avio_context_free(&io);
  }

  static int Read(void* opaque, uint8_t* buffer, int size) {
    auto* input = static_cast<DescriptorInput*>(opaque);
    ssize_t n;
    do {
      n = input->seekable ? pread(input->fd, buffer, static_cast<size_t>(size), input->position)
                          : read(input->fd, buffer, static_cast<size_t>(size));
    } while (n < 0 && errno == EINTR);
    if (n < 0) return AVERROR(errno);
    if (n == 0) return AVERROR_EOF;
    input->position += n;
    return static_cast<int>(n);
  }

  static int64_t Seek(void* opaque, int64_t offset, int whence) {
    auto* input = static_cast<DescriptorInput*>(opaque);
    struct stat st {};
    if (fstat(input->fd, &st) != 0) return AVERROR(errno);
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) return st.st_size;
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? input->position : st.st_size;
    if ((whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) || base + offset < 0) return AVERROR(EINVAL);
    input->position = base + offset;
    return input->position;
  }
};

struct InputCloser {
  void operator()(AVFormatContext* ctx) const { avformat_close_input(&ctx); }
};

AVRational GuessFrameRate(AVFormatContext* ctx, AVStream* st) {
  // The codec time base no longer exists and counted fields for interlaced streams; FFmpeg's own
  // guess from the stream is the frame rate players show.
  AVRational rate = av_guess_frame_rate(ctx, st, nullptr);
  if (rate.num <= 0 || rate.den <= 0) rate = st->avg_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) return AVRational{0, 0};
  av_reduce(&rate.num, &rate.den, rate.num, rate.den, INT_MAX);
  return rate;
}

// The sound streams the splitter can offer: those of a known codec.
int CountAudioStreams(const AVFormatContext* ctx) {
  int count = 0;
  for (unsigned i = 0; i < ctx->nb_streams; ++i) {
    const AVCodecParameters* par = ctx->streams[i]->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_AUDIO && par->codec_id != AV_CODEC_ID_NONE) ++count;
  }
  return count;
}

int ClampBitRate(int64_t rate) {
  if (rate < 0) return 0;
  return rate > INT32_MAX ? INT32_MAX : static_cast<int>(rate);
}

// The clockwise turn of the stream's display matrix, to the nearest quarter; 0 without one.
int DisplayRotation(const AVStream* st) {
  size_t size = 0;
  const uint8_t* data = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size);
  if (!data || size < 9 * sizeof(int32_t)) return 0;
  // FFmpeg's angle turns counter-clockwise; a matrix that is no rotation gives no number.
  const double angle = av_display_rotation_get(reinterpret_cast<const int32_t*>(data));
  if (!std::isfinite(angle)) return 0;
  const long quarters = std::lround(-angle / 90.0);
  return static_cast<int>(((quarters % 4) + 4) % 4) * 90;
}

// The field order a stream states. Pictures stored as two interleaved fields are "coded" top or
// bottom first; the order they are shown in is what counts, and FFmpeg's command line writes a
// top-first picture as TB, so both top-coded orders are taken as top first.
int FieldOrder(const AVCodecParameters* par) {
  switch (par->field_order) {
    case AV_FIELD_TT:
    case AV_FIELD_TB:
      return FIELD_ORDER_TOP_FIRST;
    case AV_FIELD_BB:
    case AV_FIELD_BT:
      return FIELD_ORDER_BOTTOM_FIRST;
    default:
      return FIELD_ORDER_PROGRESSIVE;
  }
}

// The shape of the stream's pixels as the stream or its container states it; 1/1 when neither
// states one. Kept within 16 bits a side, as every writer that stores it can hold.
AVRational SampleAspect(AVFormatContext* ctx, AVStream* st) {
  const AVRational stated = av_guess_sample_aspect_ratio(ctx, st, nullptr);
  AVRational sar{1, 1};
  if (stated.num > 0 && stated.den > 0) av_reduce(&sar.num, &sar.den, stated.num, stated.den, 65535);
  if (sar.num <= 0 || sar.den <= 0) sar = AVRational{1, 1};
  return sar;
}

// Where a stream's own length says it ends, in seconds on the file's clock; -1 when it tells none.
// Matroska keeps no length per stream but a tag its writers add, the end of the stream's last
// block as "H:MM:SS.fraction".
double StreamEnd(const AVStream* st) {
  if (st->duration != AV_NOPTS_VALUE && st->duration > 0) {
    const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    return static_cast<double>(start + st->duration) * av_q2d(st->time_base);
  }
  const AVDictionaryEntry* tag = av_dict_get(st->metadata, "DURATION", nullptr, AV_DICT_MATCH_CASE);
  unsigned hours = 0, minutes = 0;
  double seconds = 0;
  char end = 0;
  if (!tag || std::sscanf(tag->value, "%u:%u:%lf%c", &hours, &minutes, &seconds, &end) != 3 || minutes >= 60 ||
      !(seconds >= 0 && seconds < 60))
    return -1;
  return hours * 3600.0 + minutes * 60.0 + seconds;
}

// The input's length: that of the streams that are cut, the picture and the sound. The
// container's length counts every stream, and a subtitle or a timecode track that runs on after
// the film would make the run plan clips of nothing and wait for pictures that never come. A cut
// stream that tells no length of its own, or a file whose container says less (a header that
// claims more than the stream holds is no reason to plan past the file), keeps the container's.
double DurationSeconds(AVFormatContext* ctx, std::initializer_list<int> cutStreams) {
  double cutEnd = -1;
  for (int index : cutStreams) {
    if (index < 0) continue;
    const double end = StreamEnd(ctx->streams[index]);
    if (end < 0) {
      cutEnd = -1;
      break;
    }
    cutEnd = std::max(cutEnd, end);
  }
  const double origin = ctx->start_time != AV_NOPTS_VALUE ? ctx->start_time / 1000000.0 : 0;
  const double cutLength = cutEnd - origin;
  if (ctx->duration != AV_NOPTS_VALUE && ctx->duration > 0) {
    const double container = ctx->duration / 1000000.0;
    return cutEnd >= 0 && cutLength > 0 && cutLength < container ? cutLength : container;
  }
  if (cutEnd >= 0 && cutLength > 0) return cutLength;
  // Some containers only know the length of their streams.
  double longest = 0;
  for (unsigned i = 0; i < ctx->nb_streams; ++i) {
    AVStream* st = ctx->streams[i];
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
      longest = std::max(longest, st->duration * av_q2d(st->time_base));
  }
  return longest;
}

}  // namespace

int ContainerTypeFromFormatName(const char* pszNames) {
  if (!pszNames) return SOURCE_TYPE_OTHER;
  std::string names(pszNames);
  if (strcasecmp(pszNames, "mpeg") == 0 || strcasecmp(pszNames, "mpg") == 0) return SOURCE_TYPE_MPEG;
  if (names.find("mp4") != std::string::npos) return SOURCE_TYPE_MP4;
  if (names.find("avi") != std::string::npos) return SOURCE_TYPE_AVI;
  if (strcasecmp(pszNames, "asf") == 0) return SOURCE_TYPE_WMASF;
  if (strcasecmp(pszNames, "flv") == 0) return SOURCE_TYPE_FLV;
  if (strcasecmp(pszNames, "swf") == 0) return SOURCE_TYPE_SWF;
  if (strcasecmp(pszNames, "mkv") == 0) return SOURCE_TYPE_MATROSKA;
  if (strcasecmp(pszNames, "ogg") == 0) return SOURCE_TYPE_OGG;
  if (strcasecmp(pszNames, "rm") == 0) return SOURCE_TYPE_REALMEDIA;
  return SOURCE_TYPE_OTHER;
}

CMovieInfo* ProbeMovieInfo(const char* pszPath, const FILE_SNAPSHOT& file) {
  if (!pszPath || !*pszPath) return nullptr;
  const int fd = OpenSnapshotFile(pszPath, file);
  if (fd < 0) return nullptr;
  CMovieInfo* pInfo = ProbeMovieInfoFrom(fd, pszPath);
  close(fd);
  return pInfo;
}

CMovieInfo* ProbeMovieInfoFrom(int fd, const char* pszPath) {
  if (fd < 0 || !pszPath || !*pszPath) return nullptr;
  std::unique_ptr<DescriptorInput> input = DescriptorInput::Make(fd);
  if (!input) return nullptr;
  AVFormatContext* raw = avformat_alloc_context();
  if (!raw) return nullptr;
  raw->pb = input->io;
  raw->flags |= AVFMT_FLAG_CUSTOM_IO;
  // The name only tells the probe the file's extension: FFmpeg opens nothing by it.
  if (avformat_open_input(&raw, pszPath, nullptr, nullptr) < 0) return nullptr;
  std::unique_ptr<AVFormatContext, InputCloser> ctx(raw);
  if (avformat_find_stream_info(ctx.get(), nullptr) < 0) return nullptr;

  auto info = std::make_unique<CMovieInfo>();
  const char* names = ctx->iformat->name;
  info->m_strFormat = names;
  info->m_strShortFormat = names;
  info->m_nContainerType = ContainerTypeFromFormatName(names);

  // The short name is later used to pick the output container, so it must name a writer FFmpeg
  // has: the extension only when it is a whole name of the list and a known output format.
  auto tokens = SplitNames(names);
  std::string path(pszPath);
  std::string ext = FileExtension(path);
  if (!ext.empty() && std::find(tokens.begin(), tokens.end(), ext) != tokens.end() &&
      av_guess_format(ext.c_str(), nullptr, nullptr))
    info->m_strShortFormat = ext.c_str();
  else if (tokens.size() > 1)
    info->m_strShortFormat = tokens[0].c_str();
  if (tokens.size() > 2) info->m_strFormat = (tokens[0] + "," + tokens[1]).c_str();

  info->m_strFilePath = pszPath;

  // Describe the main stream of each kind; cover art is a picture, not the movie.
  int videoIndex = av_find_best_stream(ctx.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (videoIndex >= 0 && (ctx->streams[videoIndex]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
    videoIndex = -1;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
      AVStream* st = ctx->streams[i];
      if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
        videoIndex = static_cast<int>(i);
        break;
      }
    }
  }
  int audioIndex = av_find_best_stream(ctx.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  info->m_fDuration = static_cast<float>(DurationSeconds(ctx.get(), {videoIndex, audioIndex}));

  if (audioIndex >= 0) {
    AVStream* st = ctx->streams[audioIndex];
    AVCodecParameters* par = st->codecpar;
    info->m_nChannels = par->ch_layout.nb_channels;
    info->m_nSampleRate = par->sample_rate;
    int bits = av_get_bits_per_sample(par->codec_id);
    if (bits <= 0) bits = par->bits_per_coded_sample;
    if (bits > 0) info->m_nBitsPerSample = bits;
    info->m_strAudioCodec = GetAudioCodecName(par->codec_id);
    info->m_dwAudioTag = par->codec_tag;
    info->m_nAudioCodecId = par->codec_id;
    info->m_bHasAudio = true;
    info->m_nAudioStreams = CountAudioStreams(ctx.get());
    info->m_nAudioBitRate = ClampBitRate(par->bit_rate);
  }
  if (videoIndex >= 0) {
    AVStream* st = ctx->streams[videoIndex];
    AVCodecParameters* par = st->codecpar;
    info->m_nWidth = par->width;
    info->m_nHeight = par->height;
    info->m_strVideoCodec = GetVideoCodecTag(par->codec_id);
    info->m_dwVideoTag = par->codec_tag;
    info->m_nVideoCodecId = par->codec_id;
    info->m_bHasVideo = true;
    const AVRational rate = GuessFrameRate(ctx.get(), st);
    if (rate.num > 0) {
      info->m_fFrameRate = static_cast<float>(av_q2d(rate));
      info->m_nFrameRateNum = rate.num;
      info->m_nFrameRateDen = rate.den;
    }
    info->m_nVideoBitRate = ClampBitRate(par->bit_rate);
    info->m_nRotation = DisplayRotation(st);
    info->m_nFieldOrder = FieldOrder(par);
    const AVRational sar = SampleAspect(ctx.get(), st);
    info->m_nSampleAspectNum = sar.num;
    info->m_nSampleAspectDen = sar.den;
  }

  if (info->m_nVideoBitRate < 1000) {
    int64_t rest = ctx->bit_rate - info->m_nAudioBitRate;
    rest -= rest % 100;
    info->m_nVideoBitRate = rest < 1000 ? 384000 : ClampBitRate(rest);
  }
  return info.release();
}
