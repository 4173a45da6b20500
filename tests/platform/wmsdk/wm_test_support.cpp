#include "tests/platform/wmsdk/wm_test_support.h"

#include <chrono>

#include "platform/dshow/evcode.h"
#include "tests/media/test_media.h"

namespace wm_test {

std::vector<SampleStep> PaintedFrames(int width, int height, int count, int fpsNum, int fpsDen) {
  std::vector<SampleStep> steps;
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
  const int block = rate / 10;
  const int64_t total = static_cast<int64_t>(seconds * rate);
  for (int64_t first = 0; first < total; first += block) {
    const int n = static_cast<int>(std::min<int64_t>(block, total - first));
    SampleStep s;
    s.data.assign(static_cast<size_t>(n) * channels * 2, 0);
    scissel::testmedia::PaintTone(reinterpret_cast<int16_t*>(s.data.data()), n, channels, rate, first);
    s.start = first * 10000000 / rate;
    s.stop = (first + n) * 10000000 / rate;
    steps.push_back(std::move(s));
  }
  return steps;
}

LONG RunGraph(IGraphBuilder* graph, LONG_PTR* param, LONG timeoutMs) {
  CComQIPtr<IMediaControl> control(graph);
  CComQIPtr<IMediaEvent> events(graph);
  if (!control || !events || FAILED(control->Run())) return 0;
  LONG result = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (result == 0 && std::chrono::steady_clock::now() < end) {
    LONG code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    if (events->GetEvent(&code, &p1, &p2, 100) != S_OK) continue;
    if (code == EC_COMPLETE || code == EC_ERRORABORT || code == EC_USERABORT) {
      result = code;
      if (param) *param = p1;
    }
    events->FreeEventParams(code, p1, p2);
  }
  control->Stop();
  return result;
}

CComPtr<IBaseFilter> AddTestSource(IGraphBuilder* graph, const CMediaType& mt, std::vector<SampleStep> steps,
                                   const wchar_t* name) {
  REFERENCE_TIME duration = steps.empty() ? 0 : steps.back().stop;
  auto* source = new CTestSource(mt, std::move(steps), duration);
  CComPtr<IBaseFilter> filter;
  source->NonDelegatingQueryInterface(UuidOf<IBaseFilter>(), reinterpret_cast<void**>(&filter));
  if (FAILED(graph->AddFilter(filter, name))) return nullptr;
  return filter;
}

}  // namespace wm_test
