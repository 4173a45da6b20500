// Small filters for the streaming runtime's tests: a numbered-sample source, a byte-adding
// transform and a recording sink that can fail or block on demand.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/dshow/renderer.h"
#include "platform/dshow/source.h"
#include "platform/dshow/transform.h"

// Declares three test filters that chain into a streaming graph, plus a helper that creates them.
// TestStream::FillBuffer produces numbered 16-byte samples in the raw subtype.
// TestTransform::Transform turns them into the cooked subtype, and TestSink::DoRenderSample
// records them. So frame i renders with first byte i + 100 (wrapping at 256) when the transform
// sits in between, or with byte i when a raw sink is connected straight to the source. Public
// fields such as failAt, block and m_delayMs let a test inject failures, stalls and delays. The
// wait helpers on TestSink let the test thread synchronise with the streaming thread, and
// NewFilter returns each filter holding one reference.
DEFINE_GUID_STR(CLSID_TestSource, "{11111111-2222-3333-4444-000000000001}");
DEFINE_GUID_STR(CLSID_TestTransform, "{11111111-2222-3333-4444-000000000002}");
DEFINE_GUID_STR(CLSID_TestSink, "{11111111-2222-3333-4444-000000000003}");
DEFINE_GUID_STR(MEDIASUBTYPE_TestRaw, "{11111111-2222-3333-4444-0000000000AA}");
DEFINE_GUID_STR(MEDIASUBTYPE_TestCooked, "{11111111-2222-3333-4444-0000000000BB}");

inline constexpr REFERENCE_TIME kTestFrame = 400000;  // 25 frames per second

// Emits `count` samples of 16 bytes, sample i filled with the byte i, at times i * kTestFrame.
// A seek (SetPositions on the pin) restarts at the frame of the new start with a new segment.
class TestStream : public CSourceStream, public CSourceSeeking {
 public:
  TestStream(HRESULT* phr, CSource* filter, int count)
      : CSourceStream("TestStream", phr, filter, L"Out"),
        CSourceSeeking("TestStream", nullptr, phr, &m_seekLock),
        m_count(count) {
    // Duration and stop start at the full length, so with count 10 FillBuffer runs until 10 *
    // 400000 = 4000000.
    m_rtDuration = count * kTestFrame;
    m_rtStop = m_rtDuration;
  }
  ~TestStream() override {}

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    // Only IMediaSeeking goes to the seeking base; every other interface is answered by the stream
    // pin.
    if (riid == IMediaSeeking::kIID) return CSourceSeeking::NonDelegatingQueryInterface(riid, ppv);
    return CSourceStream::NonDelegatingQueryInterface(riid, ppv);
  }

  // The pin offers exactly one type, and TestTransform::CheckInputType and TestSink (raw mode) key
  // on its subtype.
  HRESULT GetMediaType(CMediaType* pmt) override {
    pmt->InitMediaType();
    pmt->SetType(&MEDIATYPE_Stream);
    pmt->SetSubtype(&MEDIASUBTYPE_TestRaw);
    pmt->SetSampleSize(16);
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* props) override {
    props->cBuffers = 2;
    props->cbBuffer = 16;
    ALLOCATOR_PROPERTIES actual{};
    // The properties actually granted are ignored; only the HRESULT of SetProperties reaches the
    // caller.
    return alloc->SetProperties(props, &actual);
  }
  HRESULT OnThreadStartPlay() override {
    CAutoLock lock(&m_seekLock);
    // This runs at each start of the streaming loop, including after Restart. A seek to 1000000
    // gives m_next = 2 (integer division by 400000) and a segment starting at 1000000.
    m_next = static_cast<int>(m_rtStart / kTestFrame);
    m_segmentStart = m_rtStart;
    return DeliverNewSegment(m_rtStart, m_rtStop, 1.0);
  }
  HRESULT FillBuffer(IMediaSample* sample) override {
    CAutoLock lock(&m_seekLock);
    REFERENCE_TIME t = m_next * kTestFrame;
    // S_FALSE ends the stream once either the sample count is used up or the frame's time reaches
    // the current stop position.
    if (m_next >= m_count || t >= m_rtStop) return S_FALSE;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    for (int i = 0; i < 16; ++i) data[i] = static_cast<BYTE>(m_next);
    sample->SetActualDataLength(16);
    // Times are relative to the segment start. After a seek to 800000, frame 2 is stamped
    // 0..400000 while its media time stays 2..3, the absolute frame index.
    REFERENCE_TIME start = t - m_segmentStart, stop = start + kTestFrame;
    sample->SetTime(&start, &stop);
    LONGLONG ms = m_next, me = m_next + 1;
    sample->SetMediaTime(&ms, &me);
    sample->SetSyncPoint(TRUE);
    ++m_next;
    // The sleep happens while m_seekLock is still held, so it also delays anything else waiting on
    // that lock.
    if (m_delayMs) std::this_thread::sleep_for(std::chrono::milliseconds(m_delayMs));
    return S_OK;
  }
  // Only a start change restarts delivery; a new stop is simply read by the next FillBuffer, and a
  // rate change has no effect.
  HRESULT ChangeStart() override { return Restart(); }
  HRESULT ChangeStop() override { return S_OK; }
  HRESULT ChangeRate() override { return S_OK; }

  // Atomic so a test thread can change it while the streaming thread reads it in FillBuffer.
  std::atomic<int> m_delayMs{0};

 private:
  // A seek while streaming: flush downstream, stop the thread, and start it again.
  HRESULT Restart() {
    // With no streaming thread there is nothing to flush; OnThreadStartPlay picks up the new start
    // on the next run.
    if (!ThreadExists()) return S_OK;
    // Flushing first releases a sink parked in Receive (TestSink::BeginFlush wakes it), so Stop
    // can wait for the streaming thread. Pause then resumes the loop, which calls
    // OnThreadStartPlay and sends the new segment.
    DeliverBeginFlush();
    Stop();
    DeliverEndFlush();
    return Pause();
  }

  // Also handed to CSourceSeeking in the constructor, so position changes and the reads in
  // OnThreadStartPlay and FillBuffer are serialised.
  CCritSec m_seekLock;
  int m_count;
  // Index of the next frame to fill; reset from m_rtStart at each start of play.
  int m_next = 0;
  REFERENCE_TIME m_segmentStart = 0;
};

class TestSource : public CSource {
 public:
  TestSource(IUnknown* outer, HRESULT* phr, int count = 10) : CSource("TestSource", outer, CLSID_TestSource) {
    // The pin takes this filter as its owner; TestSource keeps only a plain pointer, which
    // Stream() hands to tests for delays and seeking.
    m_stream = new TestStream(phr, this, count);
  }
  TestStream* Stream() { return m_stream; }

 private:
  TestStream* m_stream;
};

// Adds 100 to every byte; accepts the raw subtype and produces the cooked one.
class TestTransform : public CTransformFilter {
 public:
  TestTransform(IUnknown* outer, HRESULT* phr) : CTransformFilter("TestTransform", outer, CLSID_TestTransform) {}

  HRESULT CheckInputType(const CMediaType* mt) override {
    // Only the raw subtype is accepted, so the transform can follow TestSource but not another
    // TestTransform.
    return *mt->Subtype() == MEDIASUBTYPE_TestRaw ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override {
    // Only the output side is checked; the input was already vetted by CheckInputType.
    return *out->Subtype() == MEDIASUBTYPE_TestCooked ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT GetMediaType(int pos, CMediaType* mt) override {
    if (pos < 0) return E_INVALIDARG;
    if (pos > 0) return VFW_S_NO_MORE_ITEMS;
    *mt = m_pInput->CurrentMediaType();
    mt->SetSubtype(&MEDIASUBTYPE_TestCooked);
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* props) override {
    props->cBuffers = 1;
    props->cbBuffer = 16;
    ALLOCATOR_PROPERTIES actual{};
    return alloc->SetProperties(props, &actual);
  }
  HRESULT Transform(IMediaSample* in, IMediaSample* out) override {
    // With failAt = 2, calls with counter 0 and 1 transform and the third returns E_OUTOFMEMORY.
    // The counter keeps rising past failAt, so only that one sample fails.
    if (failAt >= 0 && transformed++ == failAt) return E_OUTOFMEMORY;
    BYTE* src = nullptr;
    BYTE* dst = nullptr;
    in->GetPointer(&src);
    out->GetPointer(&dst);
    LONG n = in->GetActualDataLength();
    // Byte arithmetic wraps: a source byte 200 becomes 44.
    for (LONG i = 0; i < n; ++i) dst[i] = static_cast<BYTE>(src[i] + 100);
    out->SetActualDataLength(n);
    return S_OK;
  }
  int failAt = -1;
  int transformed = 0;
  // Counts calls to StartStreaming, so a test can see how often the transform was started.
  std::atomic<int> starts{0};
  HRESULT StartStreaming() override {
    ++starts;
    return S_OK;
  }
};

// One rendered sample: first payload byte, stream start and stop, and media start, which is preset
// to -1 before GetMediaTime is asked.
struct ReceivedSample {
  int value;
  REFERENCE_TIME start;
  REFERENCE_TIME stop;
  LONGLONG mediaStart;
};

// Records what it renders. failAt >= 0 fails that sample; block makes Receive wait until the
// sink is stopped or flushed.
class TestSink : public CBaseRenderer {
 public:
  TestSink(IUnknown* outer, HRESULT* phr, bool cooked = true)
      : CBaseRenderer(CLSID_TestSink, "TestSink", outer, phr), m_cooked(cooked) {}

  HRESULT CheckMediaType(const CMediaType* mt) override {
    // With cooked = false the sink accepts raw samples and can connect directly to TestSource.
    const GUID& want = m_cooked ? MEDIASUBTYPE_TestCooked : MEDIASUBTYPE_TestRaw;
    return *mt->Subtype() == want ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT DoRenderSample(IMediaSample* sample) override {
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    // Only the first byte is kept, because every byte of a sample carries the same value.
    ReceivedSample r{data[0], 0, 0, -1};
    sample->GetTime(&r.start, &r.stop);
    LONGLONG me = 0;
    sample->GetMediaTime(&r.mediaStart, &me);
    std::unique_lock lock(m_mutex);
    // failAt is compared with the number already stored, so failAt = 3 rejects the fourth sample.
    // Rejected samples are not stored, so the size stays 3 and every later sample fails too.
    if (failAt >= 0 && static_cast<int>(m_samples.size()) == failAt) return E_FAIL;
    m_samples.push_back(r);
    m_cond.notify_all();
    // The render thread parks here until Stop or BeginFlush calls Release_. m_release is never
    // cleared, so after one release later samples pass straight through.
    if (block) {
      blocked = true;
      m_cond.notify_all();
      m_cond.wait(lock, [this] { return m_release; });
    }
    return S_OK;
  }
  HRESULT BeginFlush() override {
    // Release_ runs before the base call so a Receive parked in DoRenderSample can return.
    Release_();
    ++flushes;
    return CBaseRenderer::BeginFlush();
  }
  HRESULT Stop() override {
    Release_();
    return CBaseRenderer::Stop();
  }
  HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override {
    // Only the segment start is recorded; stop and rate are dropped.
    segmentStarts.push_back(start);
    return S_OK;
  }
  std::vector<ReceivedSample> Samples() {
    std::lock_guard lock(m_mutex);
    return m_samples;
  }
  bool WaitForSamples(size_t n, int ms = 5000) {
    std::unique_lock lock(m_mutex);
    // Returns false if fewer than n samples are stored after ms milliseconds; each notify from
    // DoRenderSample rechecks the count.
    return m_cond.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_samples.size() >= n; });
  }
  bool WaitBlocked(int ms = 5000) {
    std::unique_lock lock(m_mutex);
    return m_cond.wait_for(lock, std::chrono::milliseconds(ms), [&] { return blocked; });
  }
  // After Clear, failAt counts from zero again, and segmentStarts and flushes are left as they
  // were.
  void Clear() {
    std::lock_guard lock(m_mutex);
    m_samples.clear();
  }

  int failAt = -1;
  bool block = false;
  bool blocked = false;
  std::atomic<int> flushes{0};
  std::vector<REFERENCE_TIME> segmentStarts;

 private:
  void Release_() {
    // Waking every waiter is harmless for WaitForSamples and WaitBlocked, which just recheck their
    // predicates.
    std::lock_guard lock(m_mutex);
    m_release = true;
    m_cond.notify_all();
  }
  bool m_cooked;
  std::mutex m_mutex;
  std::condition_variable m_cond;
  std::vector<ReceivedSample> m_samples;
  bool m_release = false;
};

// Creates a filter with one reference held by the returned pointer.
template <class T, class... Args>
T* NewFilter(Args... args) {
  HRESULT hr = S_OK;
  // A null outer makes the filter its own IUnknown, and extra arguments follow the HRESULT slot;
  // for example, NewFilter<TestSource>(5) gives a five-sample source.
  T* f = new T(nullptr, &hr, args...);
  // This is the one reference the caller owns and must release.
  f->NonDelegatingAddRef();
  return f;
}
