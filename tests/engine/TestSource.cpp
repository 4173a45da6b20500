#include "tests/engine/TestSource.h"

#include <chrono>
#include <cstring>

#include "platform/com/comptr.h"
#include "platform/dshow/evcode.h"

namespace {

const CLSID kTestSourceClsid = MakeGuid("{0D6F1A52-3B7E-4C1D-9E5A-7A3C2B1F0E11}");

class CTestStream : public CSourceStream {
 public:
  CTestStream(CSource* pFilter, const CMediaType& mt, std::vector<SampleStep> steps, HRESULT* phr)
      : CSourceStream("CTestStream", phr, pFilter, L"Out"), m_type(mt), m_steps(std::move(steps)) {}

  HRESULT GetMediaType(CMediaType* pmt) override {
    *pmt = m_type;
    return S_OK;
  }

  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override {
    LONG largest = 1;
    // Every buffer must hold the largest step, or the memcpy in FillBuffer would overrun it.
    // Starting at 1 keeps the size nonzero when every step is empty. Steps of 100 and 3000 bytes
    // ask for 4 buffers of 3000 bytes.
    for (const auto& step : m_steps) largest = std::max<LONG>(largest, static_cast<LONG>(step.data.size()));
    pProps->cBuffers = 4;
    pProps->cbBuffer = largest;
    ALLOCATOR_PROPERTIES actual{};
    // The granted properties in actual are not checked; only SetProperties' result is returned.
    return pAlloc->SetProperties(pProps, &actual);
  }

  // Every run plays the script from its start.
  HRESULT OnThreadCreate() override {
    m_next = 0;
    return S_OK;
  }

  HRESULT FillBuffer(IMediaSample* pSample) override {
    // Once the script is used up, S_FALSE makes the base stream send end of stream.
    if (m_next >= m_steps.size()) return S_FALSE;
    const SampleStep& step = m_steps[m_next++];
    BYTE* p = nullptr;
    pSample->GetPointer(&p);
    if (!step.data.empty()) std::memcpy(p, step.data.data(), step.data.size());
    pSample->SetActualDataLength(static_cast<LONG>(step.data.size()));
    // Local copies, because SetTime takes non-const pointers and step is const.
    REFERENCE_TIME start = step.start, stop = step.stop;
    // SampleTimes::None sets no time at all, and StartOnly passes a null stop.
    if (step.times == SampleTimes::Both) pSample->SetTime(&start, &stop);
    if (step.times == SampleTimes::StartOnly) pSample->SetTime(&start, nullptr);
    pSample->SetSyncPoint(step.sync);
    pSample->SetDiscontinuity(step.discontinuity);
    // Only a non-media stream id goes through IMediaSample2. The current properties are read
    // first, so writing them back changes dwStreamId alone. A sample without that interface, or a
    // failed read, fails the fill with E_FAIL.
    if (step.streamId != AM_STREAM_MEDIA) {
      CComQIPtr<IMediaSample2> sample2(pSample);
      AM_SAMPLE2_PROPERTIES props{};
      if (!sample2 || FAILED(sample2->GetProperties(sizeof props, reinterpret_cast<BYTE*>(&props)))) return E_FAIL;
      props.dwStreamId = step.streamId;
      return sample2->SetProperties(sizeof props, reinterpret_cast<const BYTE*>(&props));
    }
    return S_OK;
  }

 private:
  CMediaType m_type;
  std::vector<SampleStep> m_steps;
  size_t m_next = 0;
};

}  // namespace

// A positive biHeight makes the picture bottom-up. AvgTimePerFrame is in 100 ns units, so 400000
// is 40 ms, or 25 frames per second. The fixed sample size is biSizeImage as DibSize computes it.
CMediaType VideoType(int width, int height, int bits) {
  CMediaType mt(&MEDIATYPE_Video);
  mt.SetSubtype(bits == 32 ? &MEDIASUBTYPE_RGB32 : &MEDIASUBTYPE_RGB24);
  mt.SetFormatType(&FORMAT_VideoInfo);
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  vih->AvgTimePerFrame = 400000;
  vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih->bmiHeader.biWidth = width;
  vih->bmiHeader.biHeight = height;
  vih->bmiHeader.biPlanes = 1;
  vih->bmiHeader.biBitCount = static_cast<WORD>(bits);
  vih->bmiHeader.biSizeImage = DibSize(vih->bmiHeader);
  mt.SetSampleSize(vih->bmiHeader.biSizeImage);
  return mt;
}

CMediaType AudioType(int sampleRate, int channels, int bits) {
  CMediaType mt(&MEDIATYPE_Audio);
  mt.SetSubtype(&MEDIASUBTYPE_PCM);
  mt.SetFormatType(&FORMAT_WaveFormatEx);
  auto* wfx = reinterpret_cast<WAVEFORMATEX*>(mt.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
  wfx->wFormatTag = WAVE_FORMAT_PCM;
  wfx->nChannels = static_cast<WORD>(channels);
  wfx->nSamplesPerSec = static_cast<DWORD>(sampleRate);
  wfx->wBitsPerSample = static_cast<WORD>(bits);
  // One block holds one sample of every channel: 2 channels of 16 bits give 4 bytes, and at 44100
  // Hz that is 176400 bytes per second. The sample size is one block.
  wfx->nBlockAlign = static_cast<WORD>(channels * bits / 8);
  wfx->nAvgBytesPerSec = wfx->nSamplesPerSec * wfx->nBlockAlign;
  mt.SetSampleSize(wfx->nBlockAlign);
  return mt;
}

CTestSource::CTestSource(const CMediaType& mt, std::vector<SampleStep> steps, REFERENCE_TIME duration)
    : CSource("CTestSource", nullptr, kTestSourceClsid), m_duration(duration) {
  HRESULT hr = S_OK;
  // Output() later finds this stream as pin 0.
  new CTestStream(this, mt, std::move(steps), &hr);  // the stream adds itself to the filter
}

// The filter answers for IMediaSeeking itself, so the muxer's position calls land in SetPositions
// and GetDuration. Every other interface is left to CSource.
HRESULT CTestSource::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == UuidOf<IMediaSeeking>()) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
  return CSource::NonDelegatingQueryInterface(riid, ppv);
}

// Pointers are handed out without counting, in line with the fixed AddRef and Release.
// IID_IUnknown gives the IFilterGraph view, so both interfaces share one identity.
HRESULT CTestGraph::QueryInterface(REFIID riid, void** ppv) {
  if (riid == UuidOf<IMediaEventSink>()) {
    *ppv = static_cast<IMediaEventSink*>(this);
    return S_OK;
  }
  if (riid == UuidOf<IFilterGraph>() || riid == IID_IUnknown) {
    *ppv = static_cast<IFilterGraph*>(this);
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

// Only code and param1 are kept; param2 is dropped. notify_all wakes every WaitFor in progress.
HRESULT CTestGraph::Notify(LONG code, LONG_PTR param1, LONG_PTR) {
  std::lock_guard lock(m_mutex);
  m_events.push_back({code, param1});
  m_cond.notify_all();
  return S_OK;
}

// The predicate recounts every event received since the graph was created. WaitFor(EC_COMPLETE, t,
// 2) therefore needs two completions in total, not two more. At the timeout it returns the
// predicate's last value.
bool CTestGraph::WaitFor(LONG code, int timeoutMs, int count) {
  std::unique_lock lock(m_mutex);
  return m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    int n = 0;
    for (const Event& e : m_events) n += e.code == code;
    return n >= count;
  });
}

int CTestGraph::Count(LONG code) {
  std::lock_guard lock(m_mutex);
  int n = 0;
  for (const Event& e : m_events) n += e.code == code;
  return n;
}

// A copy is taken under the lock, so the caller can walk it while filters keep notifying.
std::vector<CTestGraph::Event> CTestGraph::Events() {
  std::lock_guard lock(m_mutex);
  return m_events;
}
