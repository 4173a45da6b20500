// The one FFmpeg demultiplexer behind every kit source and splitter. Each filter class restricts it
// to its own format family, so a splitter refuses input of another format and the graph manager
// goes on to the next candidate. Times leave the engine in 100 ns units from the start of the
// presentation (the container's start time subtracted).
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/kit/byte_source.h"
#include "platform/kit/ffmpeg_ptr.h"
#include "platform/kit/format_families.h"
#include "platform/win/types.h"

namespace kit {

inline constexpr REFERENCE_TIME kNoTime = static_cast<REFERENCE_TIME>(0x8000000000000000ULL);

struct DemuxPacket {
  int stream = -1;  // engine stream number
  bool syncPoint = false;
  bool discontinuity = false;
  REFERENCE_TIME start = kNoTime;
  REFERENCE_TIME stop = kNoTime;
  std::vector<uint8_t> data;
};

class DemuxEngine {
 public:
  ~DemuxEngine();
  DemuxEngine(const DemuxEngine&) = delete;
  DemuxEngine& operator=(const DemuxEngine&) = delete;

  // Opens bytes of the family's formats: VFW_E_UNSUPPORTED_STREAM for another format or no
  // usable stream, E_POINTER for a null source.
  static HRESULT Open(std::unique_ptr<ByteSource> source, FormatFamily family, std::unique_ptr<DemuxEngine>* out);
  // Time 0 becomes the first picture: a sound encoder's delay or the reordering of the pictures
  // puts the container's start a little before it, and a cut at a time would then miss the
  // picture numbered for it. A picture stream that starts much later (a late video start) keeps
  // the container's start, so the sound before it stays. For readers that cut; a copy keeps the
  // container's times. Call before the first read or seek.
  void CountFromFirstPicture() { m_timeOrigin = m_pictureOrigin; }
  // Opens an http URL (Shoutcast family only); E_INVALIDARG for another scheme.
  static HRESULT OpenUrl(const std::string& url, FormatFamily family, std::unique_ptr<DemuxEngine>* out);

  // The streams offered (video, audio, subtitles; attached pictures and data streams left out).
  int StreamCount() const { return static_cast<int>(m_streams.size()); }
  const AVStream* Stream(int n) const { return m_ctx->streams[m_streams[static_cast<size_t>(n)]]; }
  const char* FormatName() const { return m_ctx->iformat->name; }
  bool IsFamily(FormatFamily f) const { return FamilyAccepts(f, FormatName()); }
  // Length of the presentation, 0 when unknown.
  REFERENCE_TIME Duration() const { return m_duration; }
  bool CanSeek() const { return m_seekable; }
  // The largest packet of a stream that the file's index lists; 0 when it lists none.
  size_t LargestIndexedPacket(int n) const;

  // Moves to the key frame at or before the time (from the presentation start); reading goes on
  // from there, dropping video until its next key frame.
  HRESULT Seek(REFERENCE_TIME time);
  // S_OK with a packet, S_FALSE at the end (or after damage the demuxer cannot pass), E_ABORT
  // after Abort.
  HRESULT ReadPacket(DemuxPacket* packet);
  // Makes a blocked or later read return at once (from any thread); ClearAbort re-arms.
  void Abort() { m_abort = true; }
  void ClearAbort() { m_abort = false; }

 private:
  DemuxEngine() = default;
  HRESULT Finish(FormatFamily family);
  HRESULT ReadRaw(PacketPtr& pkt);
  bool ToDemuxPacket(const AVPacket& pkt, DemuxPacket* out);
  REFERENCE_TIME ToPresentationTime(int64_t ts, AVRational tb) const;
  int EngineStream(int ffmpegIndex) const;
  static int Interrupt(void* opaque);
  friend struct DemuxIo;

  std::unique_ptr<ByteSource> m_source;
  AVFormatContext* m_ctx = nullptr;
  AVIOContext* m_io = nullptr;
  std::vector<int> m_streams;       // engine number -> FFmpeg index
  std::vector<int> m_engineOf;      // FFmpeg index -> engine number or -1
  std::vector<bool> m_waitKey;      // per engine stream: drop until a key frame
  std::deque<PacketPtr> m_pending;  // read ahead while a seek looked for a key frame
  REFERENCE_TIME m_containerStart = 0;
  REFERENCE_TIME m_timeOrigin = 0;     // the container time given as 0
  REFERENCE_TIME m_pictureOrigin = 0;  // the first picture's, when it comes a little after the start
  // The most the first picture may come after the container's start and still be its time 0.
  static constexpr REFERENCE_TIME kMaxPictureDelay = 5000000;  // 0.5 s
  REFERENCE_TIME m_duration = 0;
  int64_t m_position = 0;  // for the custom I/O
  bool m_seekable = false;
  bool m_discontinuity = true;
  bool m_readSinceOpen = false;  // a seek to the start is only needed once packets were read
  std::atomic<bool> m_abort{false};
};

}  // namespace kit
