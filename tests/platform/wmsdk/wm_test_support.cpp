/*
 * Builds the inputs and harness for the Windows Media tests. Sample lists for a push source
 * (painted frames or tone blocks) carry start and stop times in 100 ns units and are handed to
 * AddTestSource. RunGraph then runs the graph until it ends or times out. ConnectToSinks and
 * AddAsfReader set up the reading side.
 */
#include "tests/platform/wmsdk/wm_test_support.h"

#include <chrono>

#include "platform/dshow/evcode.h"
#include "platform/kit/utilities.h"
#include "platform/win/text.h"
#include "tests/media/test_media.h"

namespace wm_test {

// Frame i spans i*fpsDen/fpsNum seconds onward, with integer division truncating; at 30/1, frame 3
// starts at 1000000 and stops at 1333333. Multiplying before dividing keeps the error under one
// unit.
std::vector<SampleStep> PaintedFrames(int width, int height, int count, int fpsNum, int fpsDen) {
  std::vector<SampleStep> steps;
  // Four bytes per pixel, with rows packed and no padding.
  const int stride = width * 4;
  for (int i = 0; i < count; ++i) {
    SampleStep s;
    s.data.assign(static_cast<size_t>(stride) * height, 0);
    scissel::testmedia::PaintFrameIndex(s.data.data(), width, height, stride, scissel::testmedia::PixelLayout::Bgrx32,
                                        true, i);
    s.start = 10000000LL * i * fpsDen / fpsNum;
    s.stop = 10000000LL * (i + 1) * fpsDen / fpsNum;
    steps.push_back(std::move(s));
  }
  return steps;
}

std::vector<SampleStep> ToneBlocks(int rate, int channels, double seconds) {
  std::vector<SampleStep> steps;
  // Blocks last a tenth of a second and the last one is shortened: 0.25 s at 48000 Hz gives 12000
  // frames, in blocks of 4800, 4800 and 2400.
  const int block = rate / 10;
  const int64_t total = static_cast<int64_t>(seconds * rate);
  for (int64_t first = 0; first < total; first += block) {
    const int n = static_cast<int>(std::min<int64_t>(block, total - first));
    SampleStep s;
    // Two bytes per 16-bit sample for each channel.
    s.data.assign(static_cast<size_t>(n) * channels * 2, 0);
    // PaintTone gets the block's first frame index as well as its length.
    scissel::testmedia::PaintTone(reinterpret_cast<int16_t*>(s.data.data()), n, channels, rate, first);
    // A block starting at frame 4800 at 48000 Hz starts at 1000000.
    s.start = first * 10000000 / rate;
    s.stop = (first + n) * 10000000 / rate;
    steps.push_back(std::move(s));
  }
  return steps;
}

// Only the three ending codes stop the wait; every other event is freed and skipped. If the graph
// lacks either interface or Run fails, it returns 0 without calling Stop.
LONG RunGraph(IGraphBuilder* graph, LONG_PTR* param, LONG timeoutMs) {
  CComQIPtr<IMediaControl> control(graph);
  CComQIPtr<IMediaEvent> events(graph);
  if (!control || !events || FAILED(control->Run())) return 0;
  LONG result = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (result == 0 && std::chrono::steady_clock::now() < end) {
    LONG code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    // A 100 ms wait per call lets the deadline be checked even when no events arrive.
    if (events->GetEvent(&code, &p1, &p2, 100) != S_OK) continue;
    if (code == EC_COMPLETE || code == EC_ERRORABORT || code == EC_USERABORT) {
      result = code;
      if (param) *param = p1;
    }
    // p1 is copied out before its event's parameters are freed.
    events->FreeEventParams(code, p1, p2);
  }
  // Stop also runs after a timeout, so the graph is never left running.
  control->Stop();
  return result;
}

CComPtr<IBaseFilter> AddTestSource(IGraphBuilder* graph, const CMediaType& mt, std::vector<SampleStep> steps,
                                   const wchar_t* name) {
  // The duration is the last step's stop time, or 0 when there are no steps.
  REFERENCE_TIME duration = steps.empty() ? 0 : steps.back().stop;
  auto* source = new CTestSource(mt, std::move(steps), duration);
  CComPtr<IBaseFilter> filter;
  source->NonDelegatingQueryInterface(UuidOf<IBaseFilter>(), reinterpret_cast<void**>(&filter));
  if (FAILED(graph->AddFilter(filter, name))) return nullptr;
  return filter;
}

HRESULT ConnectToSinks(kit_test::TestGraph& g, IBaseFilter* source) {
  CComPtr<IEnumPins> pins;
  if (FAILED(source->EnumPins(&pins))) return E_FAIL;
  for (CComPtr<IPin> out; pins->Next(1, &out, nullptr) == S_OK; out.Release()) {
    const auto types = CollectPinMediaTypes(out);
    if (types.empty()) return E_FAIL;
    // The first media type decides the kind; anything not video is handled as audio, and only the
    // first pin of each kind gets a sink.
    const bool video = types[0] == MEDIATYPE_Video;
    if (video ? g.video != nullptr : g.audio != nullptr) continue;
    HRESULT hr = S_OK;
    auto* sink = new kit_test::CCollectingSink(&hr);
    CComPtr<IBaseFilter> sinkFilter;
    sink->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&sinkFilter.p));
    hr = g.graph->AddFilter(sinkFilter, video ? L"Video sink" : L"Audio sink");
    if (FAILED(hr)) return hr;
    hr = g.graph->ConnectDirect(out, FirstPinOfDirection(sinkFilter, PINDIR_INPUT), nullptr);
    if (FAILED(hr)) return hr;
    g.sinks.push_back(sink);
    (video ? g.video : g.audio) = sink;
  }
  return S_OK;
}

// If the class cannot be added, hr is REGDB_E_CLASSNOTREG; if Load fails, the reader is removed
// from the graph, and nullptr is returned either way.
CComPtr<IBaseFilter> AddAsfReader(kit_test::TestGraph& g, const std::string& path, HRESULT* phr) {
  CComPtr<IBaseFilter> reader = g.Add(CLSID_WMAsfReader, L"reader");
  HRESULT hr = reader ? S_OK : REGDB_E_CLASSNOTREG;
  if (reader) {
    CComQIPtr<IFileSourceFilter> load(reader);
    hr = load->Load(Utf8ToWide(path).c_str(), nullptr);
    if (FAILED(hr)) {
      g.graph->RemoveFilter(reader);
      reader.Release();
    }
  }
  if (phr) *phr = hr;
  return reader;
}

}  // namespace wm_test
