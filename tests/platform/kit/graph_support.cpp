/*
 * Builds and drives test graphs of kit filters and records what reaches their ends. TestGraph
 * registers the kit and creates a filter graph with no reference clock. RenderOutputs then walks a
 * filter's output pins: it sends each text pin to a null text renderer, and it connects the first
 * video pin and the first audio pin, each through the first decoder that accepts it, to a new
 * CCollectingSink. Each sink copies decoded RGB frame indices and 16-bit PCM into a SinkRecord
 * under its mutex. A flush followed by a new segment discards what was gathered before, keeping
 * only the segment count. MakePullSource wraps a CAsyncFileReader in a one-pin filter so that a
 * splitter can pull the file's bytes through IAsyncReader.
 */
#include "tests/platform/kit/graph_support.h"

#include <chrono>
#include <thread>

#include "platform/kit/async_file_reader.h"
#include "platform/kit/kit_uuids.h"
#include "platform/kit/registration.h"
#include "platform/kit/utilities.h"
#include "tests/media/test_media.h"

namespace kit_test {

namespace media = scissel::testmedia;
// The class id handed to CBaseRenderer for every collecting sink; the sinks are built with new,
// not through COM creation.
const GUID CLSID_CollectingSink = MakeGuid("{5B0E3C11-9A2D-4F55-8E61-1F0A6C2B9D01}");

// There is no outer unknown; phr receives the base renderer's construction result.
CCollectingSink::CCollectingSink(HRESULT* phr) : CBaseRenderer(CLSID_CollectingSink, "CCollectingSink", nullptr, phr) {}

// Only the two shapes that DoRenderSample can read pass: RGB24 or RGB32 video described by a
// VIDEOINFOHEADER, or 16-bit PCM described by a WAVEFORMATEX. Any other type is refused, so a
// decoder has to offer one of these before it can connect.
HRESULT CCollectingSink::CheckMediaType(const CMediaType* pmt) {
  if (pmt->majortype == MEDIATYPE_Video && pmt->formattype == FORMAT_VideoInfo &&
      (pmt->subtype == MEDIASUBTYPE_RGB24 || pmt->subtype == MEDIASUBTYPE_RGB32)) {
    return S_OK;
  }
  // cbFormat is checked before pbFormat is read as a WAVEFORMATEX, so a shorter format block is
  // refused instead of read past its end.
  if (pmt->majortype == MEDIATYPE_Audio && pmt->subtype == MEDIASUBTYPE_PCM && pmt->formattype == FORMAT_WaveFormatEx &&
      pmt->cbFormat >= sizeof(WAVEFORMATEX) && reinterpret_cast<WAVEFORMATEX*>(pmt->pbFormat)->wBitsPerSample == 16) {
    return S_OK;
  }
  return VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CCollectingSink::DoRenderSample(IMediaSample* sample) {
  // The delay comes before the lock, so Record and FrameCount on a test thread are not held up by
  // it.
  if (int ms = delayMs.load()) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  const CMediaType& mt = m_pInputPin->CurrentMediaType();
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  // Both times start at -1, and that value is what gets recorded if GetTime leaves them untouched.
  REFERENCE_TIME start = -1, stop = -1;
  sample->GetTime(&start, &stop);
  std::lock_guard lock(m_lock);
  // CheckMediaType admitted only video or PCM audio, so anything that is not video is read as
  // interleaved int16 samples.
  if (mt.majortype == MEDIATYPE_Video) {
    BITMAPINFOHEADER bih{};
    MediaTypeBitmapHeader(&mt, &bih);
    // A top-down DIB has a negative biHeight. The row count is its magnitude, and the last view
    // argument (biHeight > 0) tells the reader whether the rows run bottom-up.
    const int height = bih.biHeight < 0 ? -bih.biHeight : bih.biHeight;
    media::PictureView view{data,
                            bih.biWidth,
                            height,
                            DibWidthBytes(bih.biWidth, bih.biBitCount),
                            bih.biBitCount == 32 ? media::PixelLayout::Bgrx32 : media::PixelLayout::Bgr24,
                            bih.biHeight > 0};
    // frames and frameTimes are pushed together, so index i of each describes the same picture.
    m_record.frames.push_back(media::ReadFrameIndex(view));
    m_record.frameTimes.push_back(start);
  } else {
    // The format is read again on every sample, so rate and channels reflect the current media
    // type.
    const auto* wfx = reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
    m_record.rate = static_cast<int>(wfx->nSamplesPerSec);
    m_record.channels = wfx->nChannels;
    // Only the first audio sample after a reset sets firstAudio, because the reset in NewSegment
    // or Reset returns it to -1.
    if (m_record.firstAudio < 0) m_record.firstAudio = start;
    const auto* s = reinterpret_cast<const int16_t*>(data);
    // The byte count halved gives the number of int16 values, and an odd trailing byte is dropped.
    // Example: 17640 bytes append 8820 values, which at stereo is 4410 frames.
    m_record.pcm.insert(m_record.pcm.end(), s, s + sample->GetActualDataLength() / 2);
  }
  return S_OK;
}

// Counts segments and, after a flush, starts a fresh record. Example: playback begins with
// segments 1. A seek while running calls BeginFlush, then a new segment clears frames and PCM,
// keeps the 1 and raises it to 2. This is why a running-seek test sees segments of at least 2 and
// first frames near the seek point.
HRESULT CCollectingSink::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) {
  std::lock_guard lock(m_lock);
  if (m_flushed) {  // a seek: what came before it is of no interest
    const int segments = m_record.segments;
    m_record = SinkRecord{};
    m_record.segments = segments;
    m_flushed = false;
  }
  ++m_record.segments;
  return S_OK;
}

// Only marks the flush. The clearing waits for the next NewSegment, and the lock is released
// before the base flush runs.
HRESULT CCollectingSink::BeginFlush() {
  {
    std::lock_guard lock(m_lock);
    m_flushed = true;
  }
  return CBaseRenderer::BeginFlush();
}

// The count is taken under the lock. The base renderer then handles end of stream, which is what
// lets the graph report completion.
HRESULT CCollectingSink::EndOfStream() {
  {
    std::lock_guard lock(m_lock);
    ++m_record.endOfStreams;
  }
  return CBaseRenderer::EndOfStream();
}

// Returns a copy taken under the lock, so a test can inspect it while the streaming thread keeps
// appending.
SinkRecord CCollectingSink::Record() {
  std::lock_guard lock(m_lock);
  return m_record;
}

// Clears the gathered data but leaves m_flushed as it is.
void CCollectingSink::Reset() {
  std::lock_guard lock(m_lock);
  m_record = SinkRecord{};
}

// Lets a polling loop check progress without copying the whole record.
size_t CCollectingSink::FrameCount() {
  std::lock_guard lock(m_lock);
  return m_record.frames.size();
}

// If registration fails or the graph cannot be created, graph and the interface pointers stay
// null. Callers do not check this beyond what later calls fail on.
TestGraph::TestGraph() {
  if (FAILED(RegisterFilterKit())) return;
  CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                   reinterpret_cast<void**>(&graph.p));
  if (!graph) return;
  // A failed QueryInterface leaves the matching pointer null.
  graph->QueryInterface(&control);
  graph->QueryInterface(&events);
  graph->QueryInterface(&seeking);
  CComPtr<IMediaFilter> mediaFilter;
  graph->QueryInterface(&mediaFilter);
  // SetSyncSource(nullptr) removes the reference clock, so renderers present samples without
  // waiting for their time stamps.
  if (mediaFilter) mediaFilter->SetSyncSource(nullptr);  // as fast as the filters go
}

// A filter is returned only if both creation and AddFilter succeed. On an AddFilter failure, the
// local CComPtr releases and frees it.
CComPtr<IBaseFilter> TestGraph::Add(REFCLSID clsid, const wchar_t* name) {
  CComPtr<IBaseFilter> filter;
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                              reinterpret_cast<void**>(&filter.p)))) {
    return nullptr;
  }
  if (FAILED(graph->AddFilter(filter, name))) return nullptr;
  return filter;
}

// Each pin from Next arrives with a reference. Storing it in a CComPtr adds another, so the
// Release balances the enumerator's one. The loop ends at the first result other than S_OK,
// including S_FALSE at the end of the list.
std::vector<CComPtr<IPin>> OutputPins(IBaseFilter* filter) {
  std::vector<CComPtr<IPin>> pins;
  CComPtr<IEnumPins> e;
  if (FAILED(filter->EnumPins(&e))) return pins;
  IPin* pin = nullptr;
  ULONG n = 0;
  while (e->Next(1, &pin, &n) == S_OK) {
    PIN_DIRECTION dir;
    pin->QueryDirection(&dir);
    if (dir == PINDIR_OUTPUT) pins.emplace_back(pin);
    pin->Release();
  }
  return pins;
}

// types[0] is taken as the pin's major type. Example: an AVI source with a video pin and an audio
// pin gets one decoder and one sink on each. A second audio pin would be left unconnected.
HRESULT TestGraph::RenderOutputs(IBaseFilter* filter) {
  for (auto& out : OutputPins(filter)) {
    const auto types = CollectPinMediaTypes(out);
    // A pin with no media type fails the whole call, leaving the pins handled so far connected.
    if (types.empty()) return E_FAIL;
    const GUID major = types[0];
    if (major == MEDIATYPE_Subtitle || major == MEDIATYPE_Text) {
      auto text = Add(CLSID_NullTextRenderer, L"Text");
      // Every text pin gets its own null text renderer, connected directly without a decoder.
      if (!text || FAILED(graph->ConnectDirect(out, FirstPinOfDirection(text, PINDIR_INPUT), nullptr))) return E_FAIL;
      ++textStreams;
      continue;
    }
    // Anything that is not video counts as audio here, so the check uses whichever sink pointer
    // matches.
    if (major == MEDIATYPE_Video ? video != nullptr : audio != nullptr) continue;  // first of each kind
    // The order decides which decoder wins: the first whose input accepts the pin is kept. Each
    // refusing decoder is removed again, so no stray unconnected filters stay in the graph.
    const CLSID decoders[] = {CLSID_Mpeg2DecFilter, CLSID_MpaDecFilter, CLSID_CMpegVideoCodec, CLSID_KitVideoDecoder,
                              CLSID_KitAudioDecoder};
    CComPtr<IBaseFilter> decoder;
    for (const CLSID& clsid : decoders) {
      decoder = Add(clsid, nullptr);
      if (!decoder) continue;
      if (SUCCEEDED(graph->ConnectDirect(out, FirstPinOfDirection(decoder, PINDIR_INPUT), nullptr))) break;
      graph->RemoveFilter(decoder);
      decoder.Release();
    }
    // decoder is null here only if no listed class could be created and connected.
    if (!decoder) return VFW_E_CANNOT_RENDER;
    HRESULT hr = S_OK;
    // The new sink has no references until NonDelegatingQueryInterface gives sinkFilter the first
    // one. The graph's AddFilter then holds its own, which keeps the raw pointers in sinks, video
    // and audio valid while the graph lives.
    auto* sink = new CCollectingSink(&hr);
    CComPtr<IBaseFilter> sinkFilter;
    sink->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&sinkFilter.p));
    hr = graph->AddFilter(sinkFilter, major == MEDIATYPE_Video ? L"Video sink" : L"Audio sink");
    if (FAILED(hr)) return hr;
    // The sink's CheckMediaType makes this connection succeed only if the decoder's first output
    // can offer RGB or 16-bit PCM.
    hr = graph->ConnectDirect(FirstPinOfDirection(decoder, PINDIR_OUTPUT),
                              FirstPinOfDirection(sinkFilter, PINDIR_INPUT), nullptr);
    if (FAILED(hr)) return hr;
    sinks.push_back(sink);
    (major == MEDIATYPE_Video ? video : audio) = sink;
  }
  return S_OK;
}

// Returns -1 when Run fails, 0 when the wait times out or fails, and otherwise the completion
// event code. Stop always follows the wait, so the next run or seek starts from a stopped graph.
LONG TestGraph::RunToEnd(LONG timeoutMs) {
  if (FAILED(control->Run())) return -1;
  LONG code = 0;
  if (events->WaitForCompletion(timeoutMs, &code) != S_OK) code = 0;
  control->Stop();
  return code;
}

// ---- a pull source over CAsyncFileReader ----

namespace {

// Declared ahead because the pin's constructor takes the filter that owns it.
class CPullSource;

// An output pin whose IAsyncReader methods all forward to the wrapped file reader. A connected
// splitter pulls bytes through it, so the pin itself never delivers samples, and flush calls are
// refused.
class CPullPin : public CBasePin, public IAsyncReader {
 public:
  CPullPin(CPullSource* filter, CCritSec* lock, HRESULT* phr, IAsyncReader* reader, const GUID& subtype);
  // IUnknown calls go to the owning filter, so references to the pin keep the filter alive.
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    // Exposing IAsyncReader on the pin is how a connected splitter input reaches the reader.
    if (riid == IID_IAsyncReader) return GetInterface(static_cast<IAsyncReader*>(this), ppv);
    return CBasePin::NonDelegatingQueryInterface(riid, ppv);
  }
  HRESULT CheckMediaType(const CMediaType* pmt) override {
    // Only the major type is checked, so any subtype a peer proposes with Stream is accepted.
    return pmt->majortype == MEDIATYPE_Stream ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  // Offers one type at index 0. With a GUID_NULL subtype from the constructor, that type carries a
  // null subtype.
  HRESULT GetMediaType(int i, CMediaType* pmt) override {
    if (i > 0) return VFW_S_NO_MORE_ITEMS;
    pmt->InitMediaType();
    pmt->SetType(&MEDIATYPE_Stream);
    pmt->SetSubtype(&m_subtype);
    return S_OK;
  }
  HRESULT BeginFlush() override { return E_UNEXPECTED; }
  HRESULT EndFlush() override { return E_UNEXPECTED; }
  HRESULT RequestAllocator(IMemAllocator* a, ALLOCATOR_PROPERTIES* p, IMemAllocator** o) override {
    return m_reader->RequestAllocator(a, p, o);
  }
  HRESULT Request(IMediaSample* s, DWORD_PTR u) override { return m_reader->Request(s, u); }
  HRESULT WaitForNext(DWORD t, IMediaSample** s, DWORD_PTR* u) override { return m_reader->WaitForNext(t, s, u); }
  HRESULT SyncReadAligned(IMediaSample* s) override { return m_reader->SyncReadAligned(s); }
  HRESULT SyncRead(LONGLONG pos, LONG len, BYTE* buf) override { return m_reader->SyncRead(pos, len, buf); }
  HRESULT Length(LONGLONG* total, LONGLONG* available) override { return m_reader->Length(total, available); }

 private:
  // Holds a reference to the reader for the pin's whole life.
  CComPtr<IAsyncReader> m_reader;
  GUID m_subtype;
};

class CPullSource : public CBaseFilter {
 public:
  CPullSource(IAsyncReader* reader, const GUID& subtype, HRESULT* phr)
      : CBaseFilter("CPullSource", nullptr, &m_lock, GUID_NULL), m_pin(this, &m_lock, phr, reader, subtype) {}
  int GetPinCount() override { return 1; }
  // Any index other than 0 gets no pin.
  CBasePin* GetPin(int n) override { return n == 0 ? &m_pin : nullptr; }

 private:
  CCritSec m_lock;
  CPullPin m_pin;
};

CPullPin::CPullPin(CPullSource* filter, CCritSec* lock, HRESULT* phr, IAsyncReader* reader, const GUID& subtype)
    : CBasePin("CPullPin", filter, lock, phr, L"Output", PINDIR_OUTPUT), m_reader(reader), m_subtype(subtype) {}

}  // namespace

// phr reports the file reader's result, and on failure null is returned. The file reader's only
// reference is then the local reader, which frees it on return.
CComPtr<IBaseFilter> MakePullSource(const std::wstring& path, const GUID& subtype, HRESULT* phr) {
  HRESULT hr = S_OK;
  auto* file = new CAsyncFileReader(path.c_str(), &hr);
  CComPtr<IAsyncReader> reader;
  file->NonDelegatingQueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&reader.p));
  if (phr) *phr = hr;
  if (FAILED(hr)) return nullptr;
  auto* source = new CPullSource(reader, subtype, &hr);
  CComPtr<IBaseFilter> filter;
  // The returned pointer is the new source's first reference.
  source->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter.p));
  return filter;
}

}  // namespace kit_test
