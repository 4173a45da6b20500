#include "platform/des/group_source.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/des/editing.h"
#include "platform/dshow/formats.h"

namespace des {
namespace {

constexpr int kAudioBlocksPerSecond = 10;

const BITMAPINFOHEADER& Bitmap(const CMediaType& mt) {
  return reinterpret_cast<const VIDEOINFOHEADER*>(mt.Format())->bmiHeader;
}
const WAVEFORMATEX& Wave(const CMediaType& mt) { return *reinterpret_cast<const WAVEFORMATEX*>(mt.Format()); }

// Media time shown at timeline time t of a segment: its media span stretched over its timeline span.
REFERENCE_TIME MediaTimeAt(const GroupSegment& s, REFERENCE_TIME t) {
  const REFERENCE_TIME span = s.stop - s.start;
  if (span <= 0) return s.mediaStart;
  return s.mediaStart + av_rescale(t - s.start, s.mediaStop - s.mediaStart, span);
}

// The timeline time of a segment that shows media time m.
REFERENCE_TIME TimelineTimeAt(const GroupSegment& s, REFERENCE_TIME m) {
  const REFERENCE_TIME mediaSpan = s.mediaStop - s.mediaStart;
  if (mediaSpan <= 0) return s.start;
  return s.start + av_rescale(m - s.mediaStart, s.stop - s.start, mediaSpan);
}

}  // namespace

HRESULT CheckGroupSources(const GroupPlan& plan) {
  const bool video = plan.mt.majortype == MEDIATYPE_Video;
  for (const GroupSegment& s : plan.segments) {
    HRESULT hr;
    if (video) {
      const BITMAPINFOHEADER& bih = Bitmap(plan.mt);
      VideoClipReader reader;
      hr = reader.Open(s.path, s.defaultFps, bih.biWidth, std::abs(bih.biHeight), bih.biBitCount, bih.biHeight > 0,
                       s.file);
    } else {
      AudioClipReader reader;
      hr = reader.Open(s.path, static_cast<int>(Wave(plan.mt).nSamplesPerSec), Wave(plan.mt).nChannels, s.file);
    }
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// ---- CGroupSource ----

CGroupSource::CGroupSource(GroupPlan plan, HRESULT* phr) : CSource("CGroupSource", nullptr, CLSID_TimelineGroupSource) {
  HRESULT hr = S_OK;
  // The stream registers itself with the filter, which deletes it.
  new CGroupStream(this, plan, &hr);
  if (phr) *phr = hr;
}

// ---- CGroupStream ----

CGroupStream::CGroupStream(CGroupSource* filter, const GroupPlan& plan, HRESULT* phr)
    : CSourceStream("CGroupStream", phr, filter, plan.mt.majortype == MEDIATYPE_Video ? L"Video" : L"Audio"),
      CSourceSeeking("CGroupStream", nullptr, phr, &m_seekLock),
      m_plan(plan) {
  m_rtDuration = m_plan.duration;
  m_rtStop = m_plan.duration;
  if (IsVideo()) {
    m_bufferSize = static_cast<LONG>(DibSize(Bitmap(m_plan.mt)));
  } else {
    m_rate = static_cast<int>(Wave(m_plan.mt).nSamplesPerSec);
    m_bytesPerSample = Wave(m_plan.mt).nBlockAlign;
    m_bufferSize = (m_rate / kAudioBlocksPerSecond + 1) * m_bytesPerSample;
  }
}

HRESULT CGroupStream::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IMediaSeeking) return CSourceSeeking::NonDelegatingQueryInterface(riid, ppv);
  return CSourceStream::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CGroupStream::GetMediaType(CMediaType* pmt) {
  if (!pmt) return E_POINTER;
  *pmt = m_plan.mt;
  pmt->SetTemporalCompression(FALSE);
  if (IsVideo()) {
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(pmt->Format());
    vih->AvgTimePerFrame = FrameTime(1);
    vih->bmiHeader.biSizeImage = static_cast<DWORD>(m_bufferSize);
    pmt->SetSampleSize(static_cast<ULONG>(m_bufferSize));
  } else {
    pmt->SetSampleSize(static_cast<ULONG>(m_bytesPerSample));
  }
  return S_OK;
}

HRESULT CGroupStream::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) {
  if (!pAlloc || !pRequest) return E_POINTER;
  pRequest->cBuffers = std::max<LONG>(pRequest->cBuffers, IsVideo() ? 3 : 4);
  pRequest->cbBuffer = std::max(pRequest->cbBuffer, m_bufferSize);
  if (pRequest->cbAlign <= 0) pRequest->cbAlign = 1;
  ALLOCATOR_PROPERTIES actual{};
  HRESULT hr = pAlloc->SetProperties(pRequest, &actual);
  if (FAILED(hr)) return hr;
  return actual.cbBuffer < m_bufferSize ? E_FAIL : S_OK;
}

REFERENCE_TIME CGroupStream::FrameTime(int64_t frame) const {
  return static_cast<REFERENCE_TIME>(std::llround(static_cast<double>(frame) * 1e7 / m_plan.fps));
}
REFERENCE_TIME CGroupStream::SampleTime(int64_t sample) const { return av_rescale(sample, 10000000, m_rate); }
int64_t CGroupStream::SampleAt(REFERENCE_TIME t) const { return av_rescale(t, m_rate, 10000000); }

int CGroupStream::SegmentAt(REFERENCE_TIME t) const {
  for (size_t n = 0; n < m_plan.segments.size(); ++n) {
    const GroupSegment& s = m_plan.segments[n];
    if (t >= s.start && t < s.stop) return static_cast<int>(n);
  }
  return -1;
}

HRESULT CGroupStream::UseSegment(int n, REFERENCE_TIME t) {
  if (n == m_readerSegment) return S_OK;
  m_readerSegment = -1;
  m_video.reset();
  m_audio.reset();
  const GroupSegment& s = m_plan.segments[static_cast<size_t>(n)];
  HRESULT hr;
  if (IsVideo()) {
    const BITMAPINFOHEADER& bih = Bitmap(m_plan.mt);
    m_video = std::make_unique<VideoClipReader>();
    hr = m_video->Open(s.path, s.defaultFps, bih.biWidth, std::abs(bih.biHeight), bih.biBitCount, bih.biHeight > 0,
                       s.file);
    if (SUCCEEDED(hr)) hr = m_video->Seek(MediaTimeAt(s, t));
  } else {
    m_audio = std::make_unique<AudioClipReader>();
    hr = m_audio->Open(s.path, m_rate, Wave(m_plan.mt).nChannels, s.file);
    if (SUCCEEDED(hr)) hr = m_audio->Seek(MediaTimeAt(s, t));
  }
  if (FAILED(hr)) {
    m_video.reset();
    m_audio.reset();
    return hr;
  }
  m_readerSegment = n;
  return S_OK;
}

HRESULT CGroupStream::FillBuffer(IMediaSample* pSample) {
  if (!pSample) return E_POINTER;
  CAutoLock lock(&m_seekLock);
  BYTE* data = nullptr;
  HRESULT hr = pSample->GetPointer(&data);
  const LONG size = SUCCEEDED(hr) ? pSample->GetSize() : 0;
  if (SUCCEEDED(hr) && size < (IsVideo() ? m_bufferSize : m_bytesPerSample)) hr = VFW_E_BUFFER_OVERFLOW;
  if (SUCCEEDED(hr)) hr = IsVideo() ? FillVideo(pSample, data, size) : FillAudio(pSample, data, size);
  if (FAILED(hr)) m_failed = true;
  return hr;
}

HRESULT CGroupStream::DeliverEndOfStream() { return m_failed ? S_OK : CSourceStream::DeliverEndOfStream(); }

HRESULT CGroupStream::SourceEnded(REFERENCE_TIME deliveredStop) {
  m_pFilter->NotifyEvent(EC_TIMELINE_SOURCE_ENDED, m_delivered ? deliveredStop : 0, IsVideo() ? 1 : 0);
  return S_FALSE;
}

HRESULT CGroupStream::FillVideo(IMediaSample* pSample, BYTE* data, LONG size) {
  const REFERENCE_TIME t = FrameTime(m_next);
  const REFERENCE_TIME slot = FrameTime(m_next + 1) - t;
  // A slot belongs to the timeline when at least half of it lies before the stop, so the
  // pictures end with the sound within half a slot (the first slot always does).
  if (t >= m_rtStop || (m_delivered && t + slot / 2 > m_rtStop)) return S_FALSE;
  const int n = SegmentAt(t);
  if (n < 0) {
    std::memset(data, 0, static_cast<size_t>(m_bufferSize));  // black between sources
  } else {
    const GroupSegment& s = m_plan.segments[static_cast<size_t>(n)];
    HRESULT hr = UseSegment(n, t);
    if (FAILED(hr)) return hr;
    const REFERENCE_TIME sample = SlotSampleTime(s, t, slot);
    hr = m_video->PictureAt(MediaTimeAt(s, sample), data, size);
    if (FAILED(hr)) return hr;
    if (hr == S_FALSE) {
      hr = PicturesEnded(s, sample, data, size);
      if (hr != S_OK) return hr;
    }
  }
  REFERENCE_TIME start = t - m_segmentStart;
  REFERENCE_TIME stop = FrameTime(m_next + 1) - m_segmentStart;
  pSample->SetTime(&start, &stop);
  pSample->SetSyncPoint(TRUE);
  pSample->SetActualDataLength(m_bufferSize);
  ++m_next;
  m_delivered = true;
  return S_OK;
}

// A slot shows the picture on screen a little inside it, half the shorter of a slot and a
// picture: a file's picture times are kept to a resolution (whole milliseconds), and a slot that
// starts on a picture's start would otherwise be decided by that rounding. Never past the
// source's end, where the next clip's picture starts.
REFERENCE_TIME CGroupStream::SlotSampleTime(const GroupSegment& s, REFERENCE_TIME t, REFERENCE_TIME slot) const {
  constexpr REFERENCE_TIME kEndMargin = 10001;  // a millisecond: the rounding of the file's times
  const REFERENCE_TIME frame = m_video->FrameTime() > 0 ? m_video->FrameTime() : slot;
  return std::max(t, std::min(t + std::min(slot, frame) / 2, s.stop - kEndMargin));
}

// The source's pictures ended before the slot. A source that showed none of its own yet while
// its file's sound goes on (a clip cut after the last picture of a film whose sound outlasts it)
// shows the last picture for as long as the sound lasts. When the sound goes on to the end of the
// span, only the pictures have ended and the stream ends there. Otherwise the file ended inside
// the span, where the later of its sound and its pictures ended, and the graph is told.
HRESULT CGroupStream::PicturesEnded(const GroupSegment& s, REFERENCE_TIME sample, BYTE* data, LONG size) {
  const REFERENCE_TIME soundEnd = m_video->SoundEnd();
  const bool sound = soundEnd != kit::kNoTime;
  if (sound && soundEnd > MediaTimeAt(s, sample) && (!m_delivered || m_holding)) {
    HRESULT hr = m_video->LastPicture(data, static_cast<size_t>(size));
    if (hr == S_OK) m_holding = true;
    if (hr != S_FALSE) return hr;
  }
  if (sound && m_delivered && !m_holding && soundEnd >= s.mediaStop) return S_FALSE;
  REFERENCE_TIME ended = FrameTime(m_next);
  if (sound && m_delivered) ended = std::clamp(TimelineTimeAt(s, soundEnd), ended, s.stop);
  return SourceEnded(ended - m_segmentStart);
}

HRESULT CGroupStream::FillAudio(IMediaSample* pSample, BYTE* data, LONG size) {
  const int64_t stop = SampleAt(m_rtStop);
  if (m_endSample >= 0 && m_next >= m_endSample && m_endSample < stop)
    return SourceEnded(SampleTime(m_next) - m_segmentStart);
  if (m_next >= stop) return S_FALSE;
  int64_t count = std::min<int64_t>({stop - m_next, m_rate / kAudioBlocksPerSecond, size / m_bytesPerSample});
  const int channels = Wave(m_plan.mt).nChannels;
  auto* out = reinterpret_cast<int16_t*>(data);
  int64_t pos = m_next;
  while (pos < m_next + count) {
    const int64_t blockEnd = m_next + count;
    const int n = SegmentAt(SampleTime(pos));
    int64_t take;
    if (n < 0) {
      // Silence up to the next source or the end of the block.
      take = blockEnd - pos;
      for (const GroupSegment& s : m_plan.segments)
        if (SampleAt(s.start) > pos) take = std::min(take, SampleAt(s.start) - pos);
      take = std::max<int64_t>(take, 1);
      std::memset(out, 0, static_cast<size_t>(take) * static_cast<size_t>(m_bytesPerSample));
    } else {
      const GroupSegment& s = m_plan.segments[static_cast<size_t>(n)];
      take = std::max<int64_t>(std::min(blockEnd, SampleAt(s.stop)) - pos, 1);
      HRESULT hr = UseSegment(n, SampleTime(pos));
      if (FAILED(hr)) return hr;
      int got = 0;
      hr = m_audio->Read(out, static_cast<int>(take), &got);
      if (FAILED(hr)) return hr;
      if (got < take) {
        // The sound has ended: silence while the file goes on (its pictures may last longer),
        // and there the source ends.
        const REFERENCE_TIME fileEnd = m_audio->FileEnd();
        int64_t until = fileEnd == kit::kNoTime ? pos + got : SampleAt(TimelineTimeAt(s, fileEnd));
        until = std::clamp<int64_t>(until, pos + got, pos + take);
        std::memset(out + static_cast<size_t>(got) * channels, 0,
                    static_cast<size_t>(until - pos - got) * static_cast<size_t>(m_bytesPerSample));
        if (until < pos + take) {
          m_endSample = until;
          count = until - m_next;
          break;
        }
      }
    }
    out += static_cast<size_t>(take) * channels;
    pos += take;
  }
  if (count <= 0) return SourceEnded(SampleTime(m_next) - m_segmentStart);
  REFERENCE_TIME start = SampleTime(m_next) - m_segmentStart;
  REFERENCE_TIME stopTime = SampleTime(m_next + count) - m_segmentStart;
  pSample->SetTime(&start, &stopTime);
  pSample->SetSyncPoint(TRUE);
  pSample->SetActualDataLength(static_cast<LONG>(count * m_bytesPerSample));
  m_next += count;
  m_delivered = true;
  return S_OK;
}

HRESULT CGroupStream::OnThreadStartPlay() {
  REFERENCE_TIME start, stop;
  {
    CAutoLock lock(&m_seekLock);
    start = m_rtStart;
    stop = m_rtStop;
    m_segmentStart = start;
    if (IsVideo()) {
      // The first slot that starts at or after the position.
      m_next = static_cast<int64_t>(std::ceil(static_cast<double>(start) * m_plan.fps / 1e7 - 1e-6));
    } else {
      m_next = SampleAt(start);
    }
    m_delivered = false;
    m_failed = false;
    m_holding = false;
    m_endSample = -1;
    // Readers are positioned again for the new start.
    m_readerSegment = -1;
    m_video.reset();
    m_audio.reset();
  }
  return DeliverNewSegment(start, stop, 1.0);
}

HRESULT CGroupStream::OnThreadDestroy() {
  CAutoLock lock(&m_seekLock);
  m_readerSegment = -1;
  m_video.reset();
  m_audio.reset();
  return S_OK;
}

HRESULT CGroupStream::ChangeStart() {
  {
    CAutoLock lock(&m_seekLock);
    m_rtStart = std::clamp<REFERENCE_TIME>(m_rtStart, 0, m_rtDuration);
  }
  RestartAfterSeek();
  return S_OK;
}

HRESULT CGroupStream::ChangeStop() {
  {
    CAutoLock lock(&m_seekLock);
    m_rtStop = std::clamp<REFERENCE_TIME>(m_rtStop, 0, m_rtDuration);
  }
  return S_OK;
}

HRESULT CGroupStream::ChangeRate() {
  CAutoLock lock(&m_seekLock);
  if (m_dRateSeeking != 1.0) {
    m_dRateSeeking = 1.0;  // the group plays at its own pace only
    return E_INVALIDARG;
  }
  return S_OK;
}

}  // namespace des
