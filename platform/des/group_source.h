// The front end of one timeline group: a source filter with one output pin that plays the group's
// sources in timeline order in the group's media type. Video comes out at the group's frame rate,
// one picture per slot, audio in blocks of a tenth of a second; both are stamped from 0 and fill
// the time between sources (and up to the end of the timeline) with black or silence. Each slot
// shows the picture on screen a little inside it, and a slot less than half of which lies in the
// timeline is not shown. A source that ends before its span ends the group's output there
// (EC_TIMELINE_SOURCE_ENDED): the sound goes on as silence only while the file goes on. The last
// picture is not held past its time, but by a source that starts after it while the file's
// sound goes on (sound that outlasts the pictures): that one shows it for the sound.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/des/clip_readers.h"
#include "platform/dshow/seeking.h"
#include "platform/dshow/source.h"

DEFINE_GUID_STR(CLSID_TimelineGroupSource, "{A3C5E1F2-6B7D-4E08-9F1A-2B3C4D5E6F70}");

namespace des {

// One source on the group's timeline: timeline span [start, stop) shows media span
// [mediaStart, mediaStop) of the file, stretched to fit.
struct GroupSegment {
  std::wstring path;
  FILE_SNAPSHOT file;  // what path must still lead to when it is opened (invalid: anything)
  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = 0;
  REFERENCE_TIME mediaStart = 0;
  REFERENCE_TIME mediaStop = 0;
  double defaultFps = 0;
};

struct GroupPlan {
  CMediaType mt;                       // the group's type (RGB video or 16-bit PCM)
  double fps = 0;                      // video groups: output frames per second
  REFERENCE_TIME duration = 0;         // the timeline's length
  std::vector<GroupSegment> segments;  // in timeline order, not overlapping
};

// Checks that every source of the plan can be read in the group's kind (opens and closes each
// file once); the failure of the first that cannot.
HRESULT CheckGroupSources(const GroupPlan& plan);

class CGroupStream;

class CGroupSource : public CSource {
 public:
  CGroupSource(GroupPlan plan, HRESULT* phr);
  CBasePin* OutputPin() { return GetPin(0); }
};

class CGroupStream : public CSourceStream, public CSourceSeeking {
 public:
  CGroupStream(CGroupSource* filter, const GroupPlan& plan, HRESULT* phr);

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT GetMediaType(CMediaType* pmt) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) override;
  HRESULT FillBuffer(IMediaSample* pSample) override;
  HRESULT OnThreadStartPlay() override;
  HRESULT OnThreadDestroy() override;
  // A stream that failed gets no end: the writer would take what it had for the whole clip and
  // give it its name. The failure has gone to the graph as EC_ERRORABORT.
  HRESULT DeliverEndOfStream() override;

 protected:
  HRESULT ChangeStart() override;
  HRESULT ChangeStop() override;
  HRESULT ChangeRate() override;

 private:
  bool IsVideo() const { return m_plan.mt.majortype == MEDIATYPE_Video; }
  // The segment covering timeline time t, or -1 for a gap.
  int SegmentAt(REFERENCE_TIME t) const;
  REFERENCE_TIME FrameTime(int64_t frame) const;
  REFERENCE_TIME SampleTime(int64_t sample) const;
  int64_t SampleAt(REFERENCE_TIME t) const;
  HRESULT FillVideo(IMediaSample* pSample, BYTE* data, LONG size);
  HRESULT FillAudio(IMediaSample* pSample, BYTE* data, LONG size);
  // Makes the reader of segment n current, positioned at timeline time t.
  HRESULT UseSegment(int n, REFERENCE_TIME t);
  // The source ran out before its span: the graph is told, and the stream ends.
  HRESULT SourceEnded(REFERENCE_TIME deliveredStop);
  REFERENCE_TIME SlotSampleTime(const GroupSegment& s, REFERENCE_TIME t, REFERENCE_TIME slot) const;
  HRESULT PicturesEnded(const GroupSegment& s, REFERENCE_TIME sample, BYTE* data, LONG size);

  GroupPlan m_plan;
  int m_bytesPerSample = 0;  // audio: one sample frame
  int m_rate = 0;
  LONG m_bufferSize = 0;
  CCritSec m_seekLock;
  int64_t m_next = 0;        // video: frame number; audio: sample number on the timeline
  bool m_delivered = false;  // a sample went out since the play started
  std::atomic<bool> m_failed{false};  // a sample could not be made since the play started
  bool m_holding = false;    // video: the last picture is shown for the sound after it
  int64_t m_endSample = -1;  // audio: where the source ran out, once known
  REFERENCE_TIME m_segmentStart = 0;
  int m_readerSegment = -1;
  std::unique_ptr<VideoClipReader> m_video;
  std::unique_ptr<AudioClipReader> m_audio;
};

}  // namespace des
