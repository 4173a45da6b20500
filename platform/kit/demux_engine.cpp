/*
 * Runs an FFmpeg demuxer over a ByteSource or an http(s) URL and hands out packets timed from the
 * start of the container. FFmpeg reads through DemuxIo, which keeps its own byte cursor m_position
 * over the source. Open or OpenUrl probes and opens, and Finish chooses the usable streams and
 * renumbers them. ReadPacket drains packets queued by Seek before reading new ones, holds each
 * video stream back until a key frame and marks the first packet after a seek as a discontinuity.
 * Setting m_abort makes blocking reads end with E_ABORT, and Seek clears it.
 */
#include "platform/kit/demux_engine.h"

#include <algorithm>
#include <cstring>

#include "platform/win/hresult.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace kit {
namespace {

// Size of the buffer FFmpeg fills through the read callback.
constexpr int kIoBufferSize = 32768;
// Bounds of the read loops: consecutive demuxer errors before the stream counts as ended, packets
// skipped in one read (unknown streams, frames before a key frame), packets read ahead while a
// seek looks for a key frame, and the number of times a seek steps back to find one.
constexpr int kMaxConsecutiveErrors = 32;
constexpr int kMaxSkippedPackets = 100000;
constexpr int kMaxReadAhead = 4000;
constexpr int kMaxSeekRetries = 5;
constexpr REFERENCE_TIME kOneSecond = 10000000;
constexpr REFERENCE_TIME kKeyTolerance = 10000;  // 1 ms

int ReadCallback(void* opaque, uint8_t* buffer, int size);
int64_t SeekCallback(void* opaque, int64_t offset, int whence);

}  // namespace

// The I/O callbacks live here so they can reach the engine's private state.
struct DemuxIo {
  static int Read(DemuxEngine* e, uint8_t* buffer, int size) {
    // A pending abort ends the read with the code ReadRaw turns into E_ABORT.
    if (e->m_abort) return AVERROR_EXIT;
    int64_t n = e->m_source->ReadAt(e->m_position, buffer, size);
    if (n < 0) return AVERROR(EIO);
    // Zero bytes from the source is the end for FFmpeg.
    if (n == 0) return AVERROR_EOF;
    e->m_position += n;
    return static_cast<int>(n);
  }
  static int64_t Seek(DemuxEngine* e, int64_t offset, int whence) {
    const int64_t length = e->m_source->Length();
    // AVSEEK_FORCE only asks for the seek to happen in any case, so it is masked off before
    // choosing the case.
    switch (whence & ~AVSEEK_FORCE) {
      case AVSEEK_SIZE:
        return length >= 0 ? length : AVERROR(ENOSYS);
      case SEEK_SET:
        break;
      case SEEK_CUR:
        offset += e->m_position;
        break;
      case SEEK_END:
        if (length < 0) return AVERROR(ENOSYS);
        offset += length;
        break;
      default:
        return AVERROR(EINVAL);
    }
    // Positions past the end are accepted; the next read there gets end of file.
    if (offset < 0) return AVERROR(EINVAL);
    e->m_position = offset;
    return offset;
  }
};

namespace {
int ReadCallback(void* opaque, uint8_t* buffer, int size) {
  return DemuxIo::Read(static_cast<DemuxEngine*>(opaque), buffer, size);
}
int64_t SeekCallback(void* opaque, int64_t offset, int whence) {
  return DemuxIo::Seek(static_cast<DemuxEngine*>(opaque), offset, whence);
}
}  // namespace

DemuxEngine::~DemuxEngine() {
  m_pending.clear();
  if (m_ctx) avformat_close_input(&m_ctx);  // leaves a custom I/O context alone
  if (m_io) {
    // FFmpeg may replace the I/O buffer, so the buffer freed is the current one, not the one
    // allocated in Open.
    av_freep(&m_io->buffer);
    avio_context_free(&m_io);
  }
}

// FFmpeg polls this during blocking operations; nonzero makes them fail with AVERROR_EXIT.
int DemuxEngine::Interrupt(void* opaque) { return static_cast<DemuxEngine*>(opaque)->m_abort ? 1 : 0; }

HRESULT DemuxEngine::Open(std::unique_ptr<ByteSource> source, FormatFamily family, std::unique_ptr<DemuxEngine>* out) {
  if (!source || !out) return E_POINTER;
  std::unique_ptr<DemuxEngine> e(new DemuxEngine);
  e->m_source = std::move(source);
  const int64_t length = e->m_source->Length();
  // An empty source is refused; an unknown length (-1) opens as an unseekable stream with no seek
  // callback.
  if (length == 0) return VFW_E_UNSUPPORTED_STREAM;

  e->m_ctx = avformat_alloc_context();
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
  if (!e->m_ctx || !buffer) {
    av_free(buffer);
    return E_OUTOFMEMORY;
  }
  e->m_io =
      avio_alloc_context(buffer, kIoBufferSize, 0, e.get(), ReadCallback, nullptr, length > 0 ? SeekCallback : nullptr);
  if (!e->m_io) {
    av_free(buffer);
    return E_OUTOFMEMORY;
  }
  e->m_io->seekable = length > 0 ? AVIO_SEEKABLE_NORMAL : 0;
  e->m_ctx->pb = e->m_io;
  e->m_ctx->flags |= AVFMT_FLAG_CUSTOM_IO;
  e->m_ctx->interrupt_callback = {&DemuxEngine::Interrupt, e.get()};

  const AVInputFormat* format = nullptr;
  // Probing goes by content alone (empty name), so the family check sees the detected format.
  // Early returns free the context and I/O through the destructor.
  if (av_probe_input_buffer2(e->m_io, &format, "", nullptr, 0, 0) < 0 || !format ||
      !FamilyAccepts(family, format->name)) {
    return VFW_E_UNSUPPORTED_STREAM;
  }
  if (avformat_open_input(&e->m_ctx, "", format, nullptr) < 0) {
    e->m_ctx = nullptr;  // freed by FFmpeg on failure
    return VFW_E_UNSUPPORTED_STREAM;
  }
  // Only a source of known positive length allows seeking.
  e->m_seekable = length > 0;
  HRESULT hr = e->Finish(family);
  if (FAILED(hr)) return hr;
  *out = std::move(e);
  return S_OK;
}

HRESULT DemuxEngine::OpenUrl(const std::string& url, FormatFamily family, std::unique_ptr<DemuxEngine>* out) {
  if (!out) return E_POINTER;
  // Only http and https are opened; any other scheme or a local path is refused.
  if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) return E_INVALIDARG;
  std::unique_ptr<DemuxEngine> e(new DemuxEngine);
  e->m_ctx = avformat_alloc_context();
  if (!e->m_ctx) return E_OUTOFMEMORY;
  e->m_ctx->interrupt_callback = {&DemuxEngine::Interrupt, e.get()};
  AVDictionary* options = nullptr;
  av_dict_set(&options, "rw_timeout", "10000000", 0);  // a silent server must not hang the graph
  av_dict_set(&options, "reconnect", "0", 0);
  int r = avformat_open_input(&e->m_ctx, url.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (r < 0) {
    e->m_ctx = nullptr;
    return VFW_E_NOT_FOUND;
  }
  if (!FamilyAccepts(family, e->m_ctx->iformat->name)) return VFW_E_UNSUPPORTED_STREAM;
  // Network input is not seeked, so Seek accepts only time 0.
  e->m_seekable = false;
  HRESULT hr = e->Finish(family);
  if (FAILED(hr)) return hr;
  *out = std::move(e);
  return S_OK;
}

// Largest entry in the demuxer's index of stream n; 0 when the format keeps no index.
size_t DemuxEngine::LargestIndexedPacket(int n) const {
  const AVStream* st = Stream(n);
  size_t largest = 0;
  const int entries = avformat_index_get_entries_count(st);
  for (int i = 0; i < entries; ++i) {
    if (const AVIndexEntry* entry = avformat_index_get_entry(const_cast<AVStream*>(st), i))
      largest = std::max(largest, static_cast<size_t>(entry->size));
  }
  return largest;
}

HRESULT DemuxEngine::Finish(FormatFamily) {
  // Missing stream details are tolerated if at least one stream was found; unusable streams are
  // filtered below.
  if (avformat_find_stream_info(m_ctx, nullptr) < 0 && m_ctx->nb_streams == 0) return VFW_E_UNSUPPORTED_STREAM;
  // m_engineOf maps FFmpeg index to engine index (-1 when dropped), and m_streams maps back.
  // Example: video, data, audio gives m_streams {0, 2} and m_engineOf {0, -1, 1}.
  m_engineOf.assign(m_ctx->nb_streams, -1);
  for (unsigned i = 0; i < m_ctx->nb_streams; ++i) {
    const AVStream* st = m_ctx->streams[i];
    const AVCodecParameters* par = st->codecpar;
    // Cover art is a picture attached to the file, not a stream to play.
    if (st->disposition & AV_DISPOSITION_ATTACHED_PIC) continue;
    if (par->codec_id == AV_CODEC_ID_NONE) continue;
    bool usable = false;
    switch (par->codec_type) {
      case AVMEDIA_TYPE_VIDEO:
        usable = par->width > 0 && par->height > 0 && par->width <= 16384 && par->height <= 16384;
        break;
      case AVMEDIA_TYPE_AUDIO:
        usable = par->sample_rate > 0 && par->ch_layout.nb_channels > 0 && par->ch_layout.nb_channels <= 64;
        break;
      case AVMEDIA_TYPE_SUBTITLE:
        usable = true;
        break;
      default:
        break;
    }
    if (!usable) continue;
    m_engineOf[i] = static_cast<int>(m_streams.size());
    m_streams.push_back(static_cast<int>(i));
  }
  if (m_streams.empty()) return VFW_E_UNSUPPORTED_STREAM;
  for (unsigned i = 0; i < m_ctx->nb_streams; ++i) {
    // Dropped streams are marked for discard so the demuxer need not deliver them; ReadPacket
    // still skips any that arrive.
    if (m_engineOf[i] < 0) m_ctx->streams[i]->discard = AVDISCARD_ALL;
  }
  // Video is held until its first key frame; audio and subtitles pass at once.
  m_waitKey.assign(m_streams.size(), false);
  for (size_t n = 0; n < m_streams.size(); ++n) {
    m_waitKey[n] = m_ctx->streams[m_streams[n]]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
  }

  m_containerStart =
      m_ctx->start_time != AV_NOPTS_VALUE ? av_rescale_q(m_ctx->start_time, AV_TIME_BASE_Q, kReferenceTimeBase) : 0;
  // Handed-out times are measured from the container start, so a file whose first packet is
  // stamped at the start reports it at 0.
  m_timeOrigin = m_containerStart;
  m_pictureOrigin = m_containerStart;
  // Only the first kept video stream is looked at; it moves m_pictureOrigin when it starts after
  // the container, by at most kMaxPictureDelay.
  for (int idx : m_streams) {
    const AVStream* st = m_ctx->streams[idx];
    if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
    if (st->start_time != AV_NOPTS_VALUE) {
      const REFERENCE_TIME videoStart = av_rescale_q(st->start_time, st->time_base, kReferenceTimeBase);
      if (videoStart > m_containerStart && videoStart - m_containerStart <= kMaxPictureDelay)
        m_pictureOrigin = videoStart;
    }
    break;
  }
  // Container duration first, else the longest stream duration, staying 0 if none is known.
  if (m_ctx->duration != AV_NOPTS_VALUE && m_ctx->duration > 0) {
    m_duration = av_rescale_q(m_ctx->duration, AV_TIME_BASE_Q, kReferenceTimeBase);
  } else {
    for (int idx : m_streams) {
      const AVStream* st = m_ctx->streams[idx];
      if (st->duration != AV_NOPTS_VALUE && st->duration > 0) {
        m_duration = std::max(m_duration, av_rescale_q(st->duration, st->time_base, kReferenceTimeBase));
      }
    }
  }
  return S_OK;
}

int DemuxEngine::EngineStream(int ffmpegIndex) const {
  if (ffmpegIndex < 0 || static_cast<size_t>(ffmpegIndex) >= m_engineOf.size()) return -1;
  return m_engineOf[static_cast<size_t>(ffmpegIndex)];
}

// Example: with m_timeOrigin 14000000, a time stamp converting to 20000000 is handed out as
// 6000000.
REFERENCE_TIME DemuxEngine::ToPresentationTime(int64_t ts, AVRational tb) const {
  if (ts == AV_NOPTS_VALUE || tb.num <= 0 || tb.den <= 0) return kNoTime;
  return av_rescale_q(ts, tb, kReferenceTimeBase) - m_timeOrigin;
}

HRESULT DemuxEngine::ReadRaw(PacketPtr& pkt) {
  pkt.reset(av_packet_alloc());
  if (!pkt) return E_OUTOFMEMORY;
  // Up to kMaxConsecutiveErrors failed reads in a row are retried; a success returns at once.
  for (int errors = 0; errors < kMaxConsecutiveErrors; ++errors) {
    const int r = av_read_frame(m_ctx, pkt.get());
    // Set even by a failed read, since any attempt may have moved the demuxer off the start, which
    // Seek checks.
    m_readSinceOpen = true;
    if (r >= 0) return S_OK;
    if (m_abort || r == AVERROR_EXIT) return E_ABORT;
    // End of file from the demuxer or the I/O layer ends the stream with S_FALSE.
    if (r == AVERROR_EOF || (m_ctx->pb && avio_feof(m_ctx->pb))) return S_FALSE;
  }
  return S_FALSE;  // damage the demuxer cannot get past: end the stream with what was read
}

bool DemuxEngine::ToDemuxPacket(const AVPacket& pkt, DemuxPacket* out) {
  const int es = EngineStream(pkt.stream_index);
  if (es < 0) return false;
  const AVStream* st = m_ctx->streams[pkt.stream_index];
  const bool video = st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
  int64_t ts = pkt.pts;
  if (ts == AV_NOPTS_VALUE && !video) ts = pkt.dts;  // audio and text: decode order is presentation order
  out->stream = es;
  out->syncPoint = (pkt.flags & AV_PKT_FLAG_KEY) != 0;
  out->start = ToPresentationTime(ts, st->time_base);
  // A stop time needs both a start and a positive duration.
  out->stop = (out->start != kNoTime && pkt.duration > 0)
                  ? out->start + av_rescale_q(pkt.duration, st->time_base, kReferenceTimeBase)
                  : kNoTime;
  out->discontinuity = m_discontinuity;
  // The discontinuity flag is consumed by one packet, the first after a seek.
  m_discontinuity = false;
  out->data.assign(pkt.data, pkt.data + std::max(pkt.size, 0));
  return true;
}

HRESULT DemuxEngine::ReadPacket(DemuxPacket* packet) {
  if (!packet) return E_POINTER;
  // Bounded, so a stream that never yields a key frame, or only unknown streams, ends with S_FALSE
  // instead of looping.
  for (int skipped = 0; skipped < kMaxSkippedPackets; ++skipped) {
    if (m_abort) return E_ABORT;
    PacketPtr pkt;
    // Packets read ahead by Seek come first, in their original order.
    if (!m_pending.empty()) {
      pkt = std::move(m_pending.front());
      m_pending.pop_front();
    } else {
      HRESULT hr = ReadRaw(pkt);
      if (hr != S_OK) return hr;
    }
    const int es = EngineStream(pkt->stream_index);
    if (es < 0) continue;
    if (m_waitKey[static_cast<size_t>(es)]) {
      if (!(pkt->flags & AV_PKT_FLAG_KEY)) continue;  // cannot be decoded without its reference
      m_waitKey[static_cast<size_t>(es)] = false;
    }
    if (ToDemuxPacket(*pkt, packet)) return S_OK;
  }
  return S_FALSE;
}

HRESULT DemuxEngine::Seek(REFERENCE_TIME time) {
  // Negative times clamp to the start; target is on the demuxer's clock, origin added back.
  if (time < 0) time = 0;
  m_pending.clear();
  // A seek clears any earlier abort, so reads work again afterwards.
  m_abort = false;
  const REFERENCE_TIME target = time + m_timeOrigin;
  // The first kept video stream is the one whose key frame the seek looks for.
  int video = -1;
  for (size_t n = 0; n < m_streams.size(); ++n) {
    if (m_ctx->streams[m_streams[n]]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
      video = m_streams[n];
      break;
    }
  }

  if (!m_seekable) {
    // An unseekable input accepts only the start, without moving; any other time fails.
    if (time != 0) return E_FAIL;
  } else if (time == 0 && !m_readSinceOpen) {
    // Nothing read yet: the demuxer stands at the start. A seek to time 0 would skip what is stamped
    // before it, such as a sound encoder's priming frame that its decoder needs to sound the first
    // real frame whole.
  } else if (time == 0 && IsFamily(FormatFamily::Mpeg)) {
    // Program and transport streams seek by bisection over time stamps, which can miss the first
    // key frame when another stream starts earlier: the start is the first byte.
    if (av_seek_frame(m_ctx, -1, 0, AVSEEK_FLAG_BYTE) < 0) return E_FAIL;
  } else {
    REFERENCE_TIME back = 0;
    for (int attempt = 0; attempt <= kMaxSeekRetries; ++attempt) {
      // Packets read ahead by an earlier, rejected attempt are dropped before seeking again.
      m_pending.clear();
      const REFERENCE_TIME aim = std::max(target - back, m_containerStart);
      const int64_t ts = av_rescale_q(aim, kReferenceTimeBase, AV_TIME_BASE_Q);
      // Seeks to the key frame at or before ts; if the demuxer refuses, the general seek to the
      // nearest point in any direction is tried.
      int r = av_seek_frame(m_ctx, -1, ts, AVSEEK_FLAG_BACKWARD);
      if (r < 0) r = avformat_seek_file(m_ctx, -1, INT64_MIN, ts, INT64_MAX, 0);
      if (r < 0) {
        // Formats without time seeking: restart from the first byte when asked for the start.
        if (aim > m_containerStart || avio_seek(m_ctx->pb, 0, SEEK_SET) < 0) return E_FAIL;
        avformat_flush(m_ctx);
      }
      // Without video, or when already aiming at the start, the first landing is kept.
      if (video < 0 || aim <= m_containerStart) break;
      // Demuxers that seek by bisection (program and transport streams) can land after the key
      // frame the target needs: look ahead for it and step back when it lies past the target or
      // does not come at all.
      REFERENCE_TIME keyTime = kNoTime;
      for (int n = 0; n < kMaxReadAhead; ++n) {
        PacketPtr pkt;
        if (ReadRaw(pkt) != S_OK) break;
        // Packets of every stream go into m_pending for ReadPacket to replay; the look-ahead stops
        // at the first video key frame.
        const bool key = pkt->stream_index == video && (pkt->flags & AV_PKT_FLAG_KEY);
        const int64_t pts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        const AVRational tb = m_ctx->streams[pkt->stream_index]->time_base;
        m_pending.push_back(std::move(pkt));
        if (key) {
          // keyTime is on the demuxer's clock, like target, not shifted by the origin.
          keyTime = pts != AV_NOPTS_VALUE ? av_rescale_q(pts, tb, kReferenceTimeBase) : kNoTime;
          break;
        }
      }
      if (keyTime != kNoTime && keyTime <= target + kKeyTolerance) break;
      // Each rejected landing aims further back: 0, 1, 2, 4, 8, then 16 s before the target over
      // six attempts. For a 60 s target the aims are 60, 59, 58, 56, 52 and 44 s; after the last
      // attempt the seek stays where it landed.
      back = back == 0 ? kOneSecond : back * 2;
    }
  }
  for (size_t n = 0; n < m_streams.size(); ++n) {
    // Video streams wait for a key frame again, so packets before the found key frame are skipped.
    m_waitKey[n] = m_ctx->streams[m_streams[n]]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
  }
  // The next packet handed out carries the discontinuity flag.
  m_discontinuity = true;
  return S_OK;
}

}  // namespace kit
