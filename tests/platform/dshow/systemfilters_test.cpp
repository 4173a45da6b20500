/*
 * Exercises the runtime's system filters. It covers the async file reader (loading, synchronous
 * and queued reads, flushing), the URL reader's refusal of non-web addresses, and the video and
 * audio renderers in a small source-to-renderer graph. It also covers refused media types,
 * renderer lookup through the mapper, and the error-text entry point of quartz.dll. TypedSource
 * feeds count samples of a given type, each filled with its index, and RendererGraph builds,
 * connects and tears down the graph. The video test routes presentation through LoggingPresenter,
 * whose counts live in g_presenter.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/atl/comptr.h"
#include "platform/com/classes.h"
#include "platform/dshow/asyncreader.h"
#include "platform/dshow/mapper.h"
#include "platform/dshow/renderers.h"
#include "platform/dshow/runtime.h"
#include "platform/win/modules.h"
#include "tests/platform/dshow/test_filters.h"

namespace {

// Uses the directory named by SCISSEL_TEST_TMP, or /tmp, and creates it if needed. A creation
// error is ignored.
std::string TempPath(const char* name) {
  const char* dir = std::getenv("SCISSEL_TEST_TMP");
  std::string base = dir ? dir : "/tmp";
  std::error_code ignored;
  std::filesystem::create_directories(base, ignored);
  return base + "/" + name;
}

// A source whose single stream has a given type; sample i is filled with the byte i.
class TypedStream : public CSourceStream {
 public:
  TypedStream(HRESULT* phr, CSource* filter, const CMediaType& mt, LONG size, int count)
      : CSourceStream("TypedStream", phr, filter, L"Out"), m_type(mt), m_size(size), m_count(count) {}
  HRESULT GetMediaType(CMediaType* pmt) override {
    *pmt = m_type;
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* props) override {
    props->cBuffers = 2;
    props->cbBuffer = m_size;
    ALLOCATOR_PROPERTIES actual{};
    return alloc->SetProperties(props, &actual);
  }
  HRESULT FillBuffer(IMediaSample* sample) override {
    // Once count samples are sent, S_FALSE ends the stream.
    if (m_next >= m_count) return S_FALSE;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    // memset takes the low byte of m_next, so sample 7 is filled with bytes of value 7.
    std::memset(data, m_next, static_cast<size_t>(m_size));
    sample->SetActualDataLength(m_size);
    REFERENCE_TIME start = m_next * kTestFrame, stop = start + kTestFrame;
    sample->SetTime(&start, &stop);
    ++m_next;
    return S_OK;
  }

 private:
  CMediaType m_type;
  LONG m_size;
  int m_count;
  int m_next = 0;
};

class TypedSource : public CSource {
 public:
  // The type is copied into the stream's m_type, so the caller's CMediaType need not outlive the
  // source.
  TypedSource(IUnknown* outer, HRESULT* phr, const CMediaType* mt, LONG size, int count)
      : CSource("TypedSource", outer, CLSID_TestSource) {
    new TypedStream(phr, this, *mt, size, count);
  }
};

// Builds a bottom-up RGB24 VideoInfo type whose image size comes from DIBSIZE. For 160 × 120 that
// is 480 × 120 = 57600 bytes, the sample size the video test uses.
CMediaType Rgb24Type(LONG w, LONG h) {
  CMediaType mt(&MEDIATYPE_Video);
  mt.SetSubtype(&MEDIASUBTYPE_RGB24);
  mt.SetFormatType(&FORMAT_VideoInfo);
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  vih->AvgTimePerFrame = kTestFrame;
  vih->bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  vih->bmiHeader.biSizeImage = DIBSIZE(vih->bmiHeader);
  mt.SetSampleSize(vih->bmiHeader.biSizeImage);
  return mt;
}

// Builds a 16-bit PCM type whose block align is channels × 2 and whose byte rate is rate × block
// align. For example, 44100 Hz stereo gives 4 and 176400.
CMediaType PcmType(DWORD rate, WORD channels) {
  CMediaType mt(&MEDIATYPE_Audio);
  mt.SetSubtype(&MEDIASUBTYPE_PCM);
  mt.SetFormatType(&FORMAT_WaveFormatEx);
  auto* wfx = reinterpret_cast<WAVEFORMATEX*>(mt.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
  *wfx = {WAVE_FORMAT_PCM, channels, rate, rate * channels * 2u, static_cast<WORD>(channels * 2), 16, 0};
  return mt;
}

TEST(AsyncReader, ReadsAGeneratedFile) {
  RegisterStreamingRuntime();
  std::string path = TempPath("async_reader_input.avi");
  // The length 16 is passed explicitly because the literal holds NUL bytes. The rest of the file
  // is the pattern i × 7.
  std::string bytes("RIFF\x10\x27\0\0AVI LIST", 16);
  bytes.resize(10000);
  for (size_t i = 16; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

  CComPtr<IBaseFilter> filter;
  ASSERT_EQ(CoCreateInstance(CLSID_AsyncReader, &filter.p), S_OK);
  CComQIPtr<IFileSourceFilter> source(filter.p);
  ASSERT_TRUE(source);
  // A missing path comes back as ERROR_FILE_NOT_FOUND wrapped in an HRESULT.
  EXPECT_EQ(source->Load(L"/nonexistent/dir/file.avi", nullptr), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  std::wstring wide(path.begin(), path.end());
  ASSERT_EQ(source->Load(wide.c_str(), nullptr), S_OK);
  // A second Load on an already loaded reader is refused.
  EXPECT_EQ(source->Load(wide.c_str(), nullptr), E_UNEXPECTED);
  LPOLESTR name = nullptr;
  AM_MEDIA_TYPE mt{};
  ASSERT_EQ(source->GetCurFile(&name, &mt), S_OK);
  EXPECT_EQ(std::wstring(name), wide);
  // The reader reports MEDIATYPE_Stream with the Avi subtype for this file.
  EXPECT_EQ(mt.majortype, MEDIATYPE_Stream);
  EXPECT_EQ(mt.subtype, MEDIASUBTYPE_Avi);
  CoTaskMemFree(name);
  FreeMediaType(mt);

  CComPtr<IPin> pin;
  ASSERT_EQ(filter->FindPin(L"Output", &pin), S_OK);
  CComQIPtr<IAsyncReader> reader(pin.p);
  ASSERT_TRUE(reader);
  LONGLONG total = 0, available = 0;
  ASSERT_EQ(reader->Length(&total, &available), S_OK);
  EXPECT_EQ(total, 10000);

  BYTE buf[64];
  ASSERT_EQ(reader->SyncRead(5000, 64, buf), S_OK);
  EXPECT_EQ(0, std::memcmp(buf, bytes.data() + 5000, 64));
  // Past the end: the bytes that exist, zeros after them, and S_FALSE.
  ASSERT_EQ(reader->SyncRead(9990, 64, buf), S_FALSE);
  EXPECT_EQ(0, std::memcmp(buf, bytes.data() + 9990, 10));
  EXPECT_EQ(buf[10], 0);
  // A negative position is refused.
  EXPECT_EQ(reader->SyncRead(-1, 4, buf), E_INVALIDARG);

  // Requests through an allocator the reader provides.
  ALLOCATOR_PROPERTIES props{2, 4096, 1, 0};
  CComPtr<IMemAllocator> alloc;
  ASSERT_EQ(reader->RequestAllocator(nullptr, &props, &alloc), S_OK);
  ASSERT_EQ(alloc->Commit(), S_OK);
  IMediaSample* sample = nullptr;
  ASSERT_EQ(alloc->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
  // Sample times carry byte positions scaled by UNITS, so this asks for bytes 8192 to 12288.
  REFERENCE_TIME start = 8192 * UNITS, stop = (8192 + 4096) * UNITS;
  sample->SetTime(&start, &stop);
  // 77 is an opaque cookie that WaitForNext hands back with the sample.
  ASSERT_EQ(reader->Request(sample, 77), S_OK);
  sample->Release();
  IMediaSample* done = nullptr;
  DWORD_PTR user = 0;
  EXPECT_EQ(reader->WaitForNext(1000, &done, &user), S_FALSE);  // short: the file ends at 10000
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(user, 77u);
  // Only 10000 − 8192 = 1808 bytes exist past the start.
  EXPECT_EQ(done->GetActualDataLength(), 10000 - 8192);
  BYTE* data = nullptr;
  done->GetPointer(&data);
  EXPECT_EQ(0, std::memcmp(data, bytes.data() + 8192, 10000 - 8192));
  done->Release();
  // Nothing pending: a timeout; while flushing: at once.
  EXPECT_EQ(reader->WaitForNext(10, &done, &user), VFW_E_TIMEOUT);
  reader->BeginFlush();
  // While flushing, even an infinite wait returns at once.
  EXPECT_EQ(reader->WaitForNext(INFINITE, &done, &user), VFW_E_WRONG_STATE);
  reader->EndFlush();
  alloc->Decommit();
  std::remove(path.c_str());
}

// A file URL, a plain path and the other non-http schemes listed are all refused as unknown types.
TEST(AsyncReader, UrlReaderTakesOnlyWebAddresses) {
  RegisterStreamingRuntime();
  CComPtr<IFileSourceFilter> source;
  ASSERT_EQ(CoCreateInstance(CLSID_URLReader, &source.p), S_OK);
  for (const wchar_t* url : {L"file:///etc/hostname", L"/etc/hostname", L"concat:a|b", L"pipe:0", L"httpx://a/b"})
    EXPECT_EQ(source->Load(url, nullptr), VFW_E_UNKNOWN_FILE_TYPE) << url;
}

// Shared by LoggingPresenter and the video test. Nothing resets it, so counts add up across tests
// in the same process.
struct PresenterLog {
  std::atomic<int> frames{0};
  std::atomic<int> updates{0};
  std::atomic<LONG> width{0};
};
PresenterLog g_presenter;

class LoggingPresenter : public IVideoPresenter {
 public:
  void UpdateWindow(const VideoWindowState& state) override {
    ++g_presenter.updates;
    g_presenter.width = state.width;
  }
  void Present(const VideoFrameView& frame) override { ++g_presenter.frames; }
};

// Builds a graph with a TypedSource and the given renderer and connects source pin 0 straight to
// the renderer's In pin. Setup failures are EXPECTs, so construction always finishes. The
// destructor stops the graph first and drops the source's own reference last.
struct RendererGraph {
  CComPtr<IGraphBuilder> graph;
  CComQIPtr<IMediaControl> control;
  CComQIPtr<IMediaEventEx> events;
  CComPtr<IBaseFilter> renderer;
  TypedSource* src;

  RendererGraph(REFCLSID rendererClass, const CMediaType& mt, LONG size, int count) {
    RegisterStreamingRuntime();
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, &graph.p), S_OK);
    control = graph.p;
    events = graph.p;
    EXPECT_EQ(CoCreateInstance(rendererClass, &renderer.p), S_OK);
    src = NewFilter<TypedSource>(&mt, size, count);
    graph->AddFilter(src, L"Source");
    graph->AddFilter(renderer, L"Renderer");
    CComPtr<IPin> in;
    renderer->FindPin(L"In", &in);
    EXPECT_EQ(graph->ConnectDirect(src->GetPin(0), in, nullptr), S_OK);
  }
  ~RendererGraph() {
    control->Stop();
    control.Release();
    events.Release();
    renderer.Release();
    graph.Release();
    src->Release();
  }
  // Discards events until wanted arrives and returns it. It returns 0 when GetEvent fails, for
  // example on a timeout, or after 100 other events.
  LONG WaitEvent(LONG wanted, LONG ms) {
    for (int guard = 0; guard < 100; ++guard) {
      LONG code = 0;
      LONG_PTR a = 0, b = 0;
      if (events->GetEvent(&code, &a, &b, ms) != S_OK) return 0;
      if (code == wanted) return code;
    }
    return 0;
  }
};

TEST(SystemRenderers, VideoRendererShowsFramesAndAnswersWindowCalls) {
  // The factory is set only while the graph is built. The frame counts below rely on the renderer
  // having taken its LoggingPresenter during construction.
  SetVideoPresenterFactory([] { return std::make_unique<LoggingPresenter>(); });
  CMediaType mt = Rgb24Type(160, 120);
  RendererGraph g(CLSID_VideoRenderer, mt, 160 * 120 * 3, 8);
  SetVideoPresenterFactory(nullptr);

  CComQIPtr<IVideoWindow> window(g.graph.p);
  CComQIPtr<IBasicVideo> video(g.graph.p);
  LONG w = 0, h = 0;
  ASSERT_EQ(video->GetVideoSize(&w, &h), S_OK);
  EXPECT_EQ(w, 160);
  EXPECT_EQ(h, 120);
  ASSERT_EQ(window->get_Width(&w), S_OK);
  EXPECT_EQ(w, 160);
  ASSERT_EQ(window->put_Owner(static_cast<OAHWND>(0x42)), S_OK);
  ASSERT_EQ(window->SetWindowPosition(0, 0, 320, 240), S_OK);
  // The new window width of 320 reaches the presenter through UpdateWindow.
  EXPECT_EQ(g_presenter.width, 320);

  // Paused: the first frame shows as a still; a step of two shows two more.
  ASSERT_EQ(g.control->Pause(), S_OK);
  auto* renderer = static_cast<CVideoRenderer*>(static_cast<IBaseFilter*>(g.renderer.p));
  // Polls for up to 200 × 5 ms = 1 s for the paused still.
  for (int i = 0; i < 200 && renderer->FramesRendered() < 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(renderer->FramesRendered(), 1);
  CComQIPtr<IVideoFrameStep> step(g.graph.p);
  ASSERT_EQ(step->Step(2, nullptr), S_OK);
  EXPECT_EQ(g.WaitEvent(EC_STEP_COMPLETE, 2000), EC_STEP_COMPLETE);
  // The still plus two stepped frames makes 1 + 2 = 3.
  EXPECT_EQ(renderer->FramesRendered(), 3);

  ASSERT_EQ(g.control->Run(), S_OK);
  EXPECT_EQ(g.WaitEvent(EC_COMPLETE, 5000), EC_COMPLETE);
  // Running renders the remaining frames, for all 8 samples.
  EXPECT_EQ(renderer->FramesRendered(), 8);
  EXPECT_EQ(g_presenter.frames, 8);

  LONG size = 0;
  ASSERT_EQ(video->GetCurrentImage(&size, nullptr), S_OK);
  // The first call reports the size. The buffer is that many bytes rounded up to whole LONGs.
  std::vector<LONG> dib((static_cast<size_t>(size) + 3) / 4);
  ASSERT_EQ(video->GetCurrentImage(&size, dib.data()), S_OK);
  const BYTE* bits = reinterpret_cast<const BYTE*>(dib.data()) + sizeof(BITMAPINFOHEADER);
  // Pixel data follows the BITMAPINFOHEADER, and frame 7 was filled with the value 7.
  EXPECT_EQ(bits[0], 7);  // the last frame is filled with its index
}

TEST(SystemRenderers, AudioRendererIsTheClockAndPlaysEveryByte) {
  CMediaType mt = PcmType(44100, 2);
  // 44100 × 4 / 25 = 7056 bytes per sample.
  LONG bytesPerSample = 44100 * 4 / 25;
  RendererGraph g(CLSID_DSoundRender, mt, bytesPerSample, 10);
  ASSERT_EQ(g.control->Run(), S_OK);
  CComQIPtr<IMediaFilter> mf(g.graph.p);
  CComPtr<IReferenceClock> clock;
  ASSERT_EQ(mf->GetSyncSource(&clock), S_OK);
  ASSERT_TRUE(clock);
  // The graph chose the audio renderer itself as its reference clock.
  EXPECT_TRUE(clock.IsEqualObject(g.renderer));
  EXPECT_EQ(g.WaitEvent(EC_COMPLETE, 5000), EC_COMPLETE);
  auto* renderer = static_cast<CAudioRenderer*>(static_cast<IBaseFilter*>(g.renderer.p));
  // 10 × 7056 = 70560 bytes.
  EXPECT_EQ(renderer->BytesRendered(), 10LL * bytesPerSample);

  CComQIPtr<IBasicAudio> audio(g.graph.p);
  ASSERT_EQ(audio->put_Volume(-2000), S_OK);
  LONG volume = 0;
  ASSERT_EQ(audio->get_Volume(&volume), S_OK);
  EXPECT_EQ(volume, -2000);
  // DirectShow volume runs from −10000 to 0, so a positive value is refused.
  EXPECT_EQ(audio->put_Volume(1), E_INVALIDARG);
}

TEST(SystemRenderers, RefusedTypesAndRegistrations) {
  RegisterStreamingRuntime();
  CComPtr<IBaseFilter> audio;
  ASSERT_EQ(CoCreateInstance(CLSID_DSoundRender, &audio.p), S_OK);
  CComPtr<IPin> in;
  audio->FindPin(L"In", &in);
  CMediaType eightBit = PcmType(22050, 1);
  reinterpret_cast<WAVEFORMATEX*>(eightBit.Format())->wBitsPerSample = 8;
  // 8-bit PCM is refused, while the same type at 16 bits is accepted.
  EXPECT_EQ(in->QueryAccept(&eightBit), S_FALSE);
  CMediaType pcm = PcmType(22050, 1);
  EXPECT_EQ(in->QueryAccept(&pcm), S_OK);

  // The mapper finds the system renderers for rendering video and audio.
  CComPtr<IFilterMapper2> mapper;
  ASSERT_EQ(CoCreateInstance(CLSID_FilterMapper2, &mapper.p), S_OK);
  const GUID video[] = {MEDIATYPE_Video, GUID_NULL};
  CComPtr<IEnumMoniker> e;
  // Asks for renderers of any video subtype. The first match must bind to the system video
  // renderer.
  ASSERT_EQ(mapper->EnumMatchingFilters(&e, 0, FALSE, MERIT_DO_NOT_USE + 1, TRUE, 1, video, nullptr, nullptr, TRUE,
                                        FALSE, 0, nullptr, nullptr, nullptr),
            S_OK);
  CComPtr<IMoniker> first;
  ASSERT_EQ(e->Next(1, &first, nullptr), S_OK);
  CComPtr<IBaseFilter> made;
  ASSERT_EQ(first->BindToObject(nullptr, nullptr, IBaseFilter::kIID, reinterpret_cast<void**>(&made)), S_OK);
  CLSID clsid{};
  made->GetClassID(&clsid);
  EXPECT_EQ(clsid, CLSID_VideoRenderer);

  CComPtr<ICreateDevEnum> devices;
  ASSERT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, &devices.p), S_OK);
  CComPtr<IEnumMoniker> renderers;
  EXPECT_EQ(devices->CreateClassEnumerator(CLSID_AudioRendererCategory, &renderers, 0), S_OK);
}

TEST(SystemRenderers, ErrorTextEntryOfQuartz) {
  RegisterStreamingRuntime();
  HMODULE quartz = LoadLibraryA("quartz.dll");
  ASSERT_NE(quartz, nullptr);
  using ErrorText = DWORD (*)(HRESULT, char*, DWORD);
  auto text = reinterpret_cast<ErrorText>(GetProcAddress(quartz, "AMGetErrorTextA"));
  ASSERT_NE(text, nullptr);
  char buffer[160];
  EXPECT_GT(text(VFW_E_NOT_FOUND, buffer, sizeof(buffer)), 0u);
  // An unknown code yields 0 characters.
  EXPECT_EQ(text(static_cast<HRESULT>(0x8BADF00D), buffer, sizeof(buffer)), 0u);
  char tiny[4];
  // A 4-byte buffer takes 3 characters plus the terminator, and the returned count excludes the
  // terminator.
  EXPECT_EQ(text(VFW_E_NOT_FOUND, tiny, sizeof(tiny)), 3u);
  EXPECT_EQ(tiny[3], '\0');
  FreeLibrary(quartz);
}

}  // namespace
