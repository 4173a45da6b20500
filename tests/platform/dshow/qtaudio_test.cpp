// The audio renderer inside a Qt application: with or without a sound device it must play the
// stream to its end (a missing device falls back to the silent output) and never hang.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "platform/atl/comptr.h"
#include "platform/com/classes.h"
#include "platform/dshow/renderers.h"
#include "platform/dshow/runtime.h"
#include "tests/platform/dshow/test_filters.h"

namespace {

// Produces five silent 16-bit stereo 48 kHz buffers, each stamped kTestFrame long, then ends the
// stream with S_FALSE.
class PcmStream : public CSourceStream {
 public:
  PcmStream(HRESULT* phr, CSource* filter) : CSourceStream("PcmStream", phr, filter, L"Out") {}
  HRESULT GetMediaType(CMediaType* mt) override {
    mt->InitMediaType();
    mt->SetType(&MEDIATYPE_Audio);
    mt->SetSubtype(&MEDIASUBTYPE_PCM);
    mt->SetFormatType(&FORMAT_WaveFormatEx);
    auto* wfx = reinterpret_cast<WAVEFORMATEX*>(mt->AllocFormatBuffer(sizeof(WAVEFORMATEX)));
    *wfx = {WAVE_FORMAT_PCM, 2, 48000, 48000 * 4, 4, 16, 0};
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* props) override {
    props->cBuffers = 2;
    props->cbBuffer = kBytes;
    ALLOCATOR_PROPERTIES actual{};
    // Asks for two buffers of kBytes. The adjusted values the allocator returns in actual are not
    // checked.
    return alloc->SetProperties(props, &actual);
  }
  HRESULT FillBuffer(IMediaSample* sample) override {
    if (m_next >= 5) return S_FALSE;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    std::memset(data, 0, kBytes);
    sample->SetActualDataLength(kBytes);
    REFERENCE_TIME start = m_next * kTestFrame, stop = start + kTestFrame;
    sample->SetTime(&start, &stop);
    ++m_next;
    return S_OK;
  }
  // 48000 frames per second × 4 bytes / 25 = 7680 bytes, one twenty-fifth of a second.
  static constexpr LONG kBytes = 48000 * 4 / 25;

 private:
  int m_next = 0;
};

class PcmSource : public CSource {
 public:
  // The stream is created with this filter as its owner and becomes pin 0. No pointer to it is
  // kept here.
  PcmSource(IUnknown* outer, HRESULT* phr) : CSource("PcmSource", outer, CLSID_TestSource) { new PcmStream(phr, this); }
};

TEST(QtAudio, RendererPlaysToTheEndInsideAnApplication) {
  int argc = 1;
  char name[] = "qtaudio_test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  RegisterStreamingRuntime();
  CComPtr<IGraphBuilder> graph;
  ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, &graph.p), S_OK);
  CComPtr<IBaseFilter> renderer;
  ASSERT_EQ(CoCreateInstance(CLSID_DSoundRender, &renderer.p), S_OK);
  auto* src = NewFilter<PcmSource>();
  graph->AddFilter(src, L"Source");
  graph->AddFilter(renderer, L"Audio");
  CComPtr<IPin> in;
  renderer->FindPin(L"In", &in);
  ASSERT_EQ(graph->ConnectDirect(src->GetPin(0), in, nullptr), S_OK);
  CComQIPtr<IMediaControl> control(graph.p);
  CComQIPtr<IMediaEventEx> events(graph.p);
  ASSERT_EQ(control->Run(), S_OK);
  LONG code = 0;
  // Waits at most 10 s for EC_COMPLETE, so a hang fails the test instead of blocking it.
  ASSERT_EQ(events->WaitForCompletion(10000, &code), S_OK);
  EXPECT_EQ(code, EC_COMPLETE);
  control->Stop();
  auto* audio = static_cast<CAudioRenderer*>(static_cast<IBaseFilter*>(renderer.p));
  // 5 buffers × 7680 = 38400 bytes.
  EXPECT_EQ(audio->BytesRendered(), 5LL * PcmStream::kBytes);
  control.Release();
  events.Release();
  renderer.Release();
  graph.Release();
  // The source's own reference from NewFilter is dropped last, after the graph has released its
  // hold.
  src->Release();
}

}  // namespace
