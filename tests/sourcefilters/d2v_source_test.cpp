// The D2V source filter: its one YUY2 pin, times from frame numbers, late-frame skipping, row
// copies at the downstream stride, and a running graph whose frames (also after a seek) match
// FFmpeg's decode of the same stream.
#include <gtest/gtest.h>

#include <mutex>

#include "platform/atl/comptr.h"
#include "platform/dshow/allocator.h"
#include "platform/dshow/dshow.h"
#include "platform/dshow/renderer.h"
#include "platform/dshow/runtime.h"
#include "platform/dshow/uuids.h"
#include "sourcefilters/SourceFilterIds.h"
#include "sourcefilters/d2v/D2VSource.h"
#include "tests/sourcefilters/d2v_fixture.h"

using namespace d2vtest;

namespace {

// A progressive 160x128 program stream of 30 pictures (28 frames after the project's trim),
// its project and FFmpeg's pictures.
const ReadyProject& TheStream() {
  // The stream and its project are built once, on first use, and every test shares them.
  static const ReadyProject s = [] {
    EncodeOptions o;
    o.frames = 30;
    return MakeProgramStreamProject("source", o);
  }();
  return s;
}

// Each byte becomes one wide character, so a path arrives unchanged only if it is plain ASCII.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// The stream's protected state, reachable from the tests.
class CTestStream : public CD2VStream {
 public:
  using CD2VStream::CD2VStream;
  using CD2VStream::FillFrame;
  // These accessors expose the stream's protected times. The late-frame test checks Position and
  // SampleTime after a quality notice.
  REFERENCE_TIME Position() const { return m_rtPosition; }
  REFERENCE_TIME SampleTime() const { return m_rtSampleTime; }
  REFERENCE_TIME AvgTimePerFrame() const { return m_AvgTimePerFrame; }
  REFERENCE_TIME Duration() const { return m_rtDuration; }
};

class CTestSource : public CBaseSource<CTestStream> {
 public:
  explicit CTestSource(HRESULT* phr) : CBaseSource<CTestStream>(nullptr, nullptr, phr, CLSID_D2VSource) {}
  // The filter's single pin is created as a CTestStream through the template argument, so the cast
  // reaches the test accessors.
  CTestStream* Stream() { return static_cast<CTestStream*>(GetPin(0)); }
};

// `filter` holds the COM reference to the object. `source` points at the same object and is used
// for test-only calls. `hr` starts as E_FAIL until Load reports.
struct Loaded {
  CComPtr<IBaseFilter> filter;
  CTestSource* source = nullptr;
  HRESULT hr = E_FAIL;
};

// The constructor's hr is not checked: only the result of Load decides success. Each call builds a
// fresh filter.
Loaded Load(const std::string& project) {
  Loaded l;
  HRESULT hr = S_OK;
  l.source = new CTestSource(&hr);
  l.source->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&l.filter.p));
  l.hr = l.source->Load(Wide(project).c_str(), nullptr);
  return l;
}

// Reads in 4096-byte chunks until fread returns 0. A file that cannot be opened gives an empty
// vector.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  uint8_t buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  std::fclose(f);
  return bytes;
}

std::string ReadText(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// Replaces only the first occurrence. Unlike the project test's Replace, a missing pattern goes
// unreported and the shared project is copied unchanged.
std::string ProjectWith(const std::string& name, const std::string& from, const std::string& to) {
  std::string text = ReadText(TheStream().project);
  const size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  const std::string path = TempPath(name);
  WriteText(path, text);
  return path;
}

TEST(D2VSource, DescribesItsOnePin) {
  Loaded l = Load(TheStream().project);
  ASSERT_EQ(l.hr, S_OK);
  CTestStream* s = l.source->Stream();
  ASSERT_TRUE(s);
  EXPECT_EQ(std::wstring(s->Name()), L"Output");
  // 400000 units of 100 ns make 40 ms, or 25 frames per second. The 28 frames last 11200000 units.
  EXPECT_EQ(s->AvgTimePerFrame(), 400000);
  EXPECT_EQ(s->Duration(), 28 * 400000);
  CMediaType mt;
  ASSERT_EQ(s->GetMediaType(0, &mt), S_OK);
  EXPECT_EQ(mt.majortype, MEDIATYPE_Video);
  EXPECT_EQ(mt.subtype, MEDIASUBTYPE_YUY2);
  EXPECT_EQ(mt.formattype, FORMAT_VideoInfo);
  EXPECT_FALSE(mt.bTemporalCompression);
  const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
  EXPECT_EQ(vih->AvgTimePerFrame, 400000);
  EXPECT_EQ(vih->bmiHeader.biWidth, 160);
  EXPECT_EQ(vih->bmiHeader.biHeight, 128);
  EXPECT_EQ(vih->bmiHeader.biBitCount, 16);
  EXPECT_EQ(vih->bmiHeader.biCompression, MAKEFOURCC('Y', 'U', 'Y', '2'));
  // YUY2 stores two bytes per pixel, so 160 x 128 x 2 gives 40960 bytes.
  EXPECT_EQ(vih->bmiHeader.biSizeImage, 160u * 128 * 2);
  EXPECT_EQ(mt.lSampleSize, 160u * 128 * 2);
  CMediaType none;
  // The pin offers exactly one type: index 1 is past the end, and a negative index is invalid.
  EXPECT_EQ(s->GetMediaType(1, &none), VFW_S_NO_MORE_ITEMS);
  EXPECT_EQ(s->GetMediaType(-1, &none), E_INVALIDARG);
  EXPECT_EQ(s->CheckMediaType(&mt), S_OK);
  CMediaType rgb(mt);
  rgb.subtype = MEDIASUBTYPE_RGB24;
  EXPECT_EQ(s->CheckMediaType(&rgb), E_INVALIDARG);
  // A filter that already holds a project refuses a second Load.
  EXPECT_EQ(l.source->Load(Wide(TheStream().project).c_str(), nullptr), VFW_E_ALREADY_CONNECTED);
  EXPECT_EQ(l.source->GetMiscFlags(), static_cast<ULONG>(AM_FILTER_MISC_FLAGS_IS_SOURCE));
}

TEST(D2VSource, FrameRateAndRefusals) {
  Loaded ntsc = Load(ProjectWith("ntsc.d2v", "Frame_Rate=25000", "Frame_Rate=29970"));
  ASSERT_EQ(ntsc.hr, S_OK);
  // 10,000,000,000 / 29970 is about 333667, the frame time at 29.97 frames per second.
  EXPECT_EQ(ntsc.source->Stream()->AvgTimePerFrame(), 333667);
  EXPECT_EQ(Load(ProjectWith("still.d2v", "Frame_Rate=25000", "Frame_Rate=0")).hr, E_FAIL);
  EXPECT_EQ(Load(TempPath("missing.d2v")).hr, E_FAIL);
  Loaded refused = Load(ProjectWith("idct.d2v", "iDCT_Algorithm=4", "iDCT_Algorithm=7"));
  EXPECT_EQ(refused.hr, E_FAIL);
  EXPECT_EQ(refused.source->GetPinCount(), 1);  // the failed stream stays until the filter goes
}

TEST(D2VSource, LateFramesAreSkippedInWholeFrames) {
  // Lateness is skipped in whole frames of 400000. For example, 1000000 skips two frames to
  // 800000, and 399999 skips nothing. Zero and negative lateness skip nothing, and so does
  // 100000000. 99999999 skips 249 frames, to 99600000.
  const std::pair<REFERENCE_TIME, REFERENCE_TIME> cases[] = {
      {1000000, 800000}, {399999, 0}, {0, 0}, {-5000000, 0}, {100000000, 0}, {99999999, 99999999 / 400000 * 400000}};
  for (const auto& [late, skipped] : cases) {
    // A fresh filter for each case keeps skips from adding up.
    Loaded l = Load(TheStream().project);
    ASSERT_EQ(l.hr, S_OK);
    Quality q{};
    q.Late = late;
    EXPECT_EQ(l.source->Stream()->Notify(nullptr, q), S_OK);
    EXPECT_EQ(l.source->Stream()->Position(), skipped) << late;
    EXPECT_EQ(l.source->Stream()->SampleTime(), skipped) << late;
  }
}

// A sample from a one-buffer allocator of the given size.
CComPtr<IMediaSample> Sample(LONG size, CComPtr<IMemAllocator>& allocator) {
  HRESULT hr = S_OK;
  auto* a = new CMemAllocator(nullptr, &hr);
  a->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(&allocator.p));
  // One buffer of the given size, with alignment 1 and no prefix. The allocator goes back through
  // the out parameter, so it stays committed while the sample is used.
  ALLOCATOR_PROPERTIES want{1, size, 1, 0}, got{};
  allocator->SetProperties(&want, &got);
  allocator->Commit();
  CComPtr<IMediaSample> sample;
  allocator->GetBuffer(&sample.p, nullptr, nullptr, 0);
  return sample;
}

TEST(D2VSource, RowsAreCopiedAtTheDownstreamStride) {
  Loaded l = Load(TheStream().project);
  ASSERT_EQ(l.hr, S_OK);
  CTestStream* s = l.source->Stream();
  // What the decoder gives at its own pitch.
  CD2VDecoder decoder;
  ASSERT_TRUE(decoder.OpenProject(TheStream().project.c_str(), TRUE));
  std::vector<uint8_t> want(160 * 2 * 128);
  // The decoder's own pitch is 160 x 2 = 320 bytes per row.
  decoder.DecodeFrame(want.data(), 3, 320);

  CMediaType mt;
  s->GetMediaType(0, &mt);
  // A 240-pixel format makes the downstream stride 480 bytes. Each 320-byte decoded row must land
  // at the start of its 480-byte row.
  reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader.biWidth = 240;  // 1.5 times as wide
  ASSERT_EQ(s->SetMediaType(&mt), S_OK);
  CComPtr<IMemAllocator> allocator;
  auto sample = Sample(480 * 128, allocator);
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  LONG len = sample->GetSize();
  ASSERT_EQ(s->FillFrame(sample, 3, data, &len), S_OK);
  EXPECT_EQ(len, 480 * 128);
  for (int row = 0; row < 128; ++row) {
    ASSERT_EQ(std::memcmp(data + row * 480, want.data() + row * 320, 320), 0) << row;
    // In YUY2 byte order, byte 320 is a Y sample (black 0x10) and byte 321 a U sample (neutral
    // 0x80).
    EXPECT_EQ(data[row * 480 + 320], 0x10);  // the rest of the row is black
    EXPECT_EQ(data[row * 480 + 321], 0x80);
  }
  // A sample too small for its format is refused untouched; frames past the list end the stream.
  CComPtr<IMemAllocator> smallAllocator;
  auto small = Sample(480 * 100, smallAllocator);
  small->GetPointer(&data);
  len = small->GetSize();
  EXPECT_EQ(s->FillFrame(small, 3, data, &len), VFW_E_BUFFER_OVERFLOW);
  len = sample->GetSize();
  sample->GetPointer(&data);
  // The list holds frames 0 to 27, so frame 28 ends the stream with S_FALSE.
  EXPECT_EQ(s->FillFrame(sample, 28, data, &len), S_FALSE);
}

// Damaged projects and damaged video: the load fails, or every frame can be filled.
TEST(D2VSource, DamagedInputLoadsOrFailsCleanly) {
  const std::string text = ReadText(TheStream().project);
  const std::vector<uint8_t> video = ReadBytes(TheStream().video);
  int loaded = 0;
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    std::vector<uint8_t> bytes = video;
    Damage(bytes, seed);
    // As long a name as "source.vob": the project gives each name's length.
    const std::string damagedVideo = TempPath("dmg" + std::to_string(seed) + "__.vob");
    // Odd seeds write damaged pictures. Even seeds write the undamaged video cut to half its
    // length.
    WriteFile(damagedVideo, seed % 2 ? bytes : std::vector<uint8_t>(video.begin(), video.begin() + video.size() / 2));
    std::string project = text;
    project.replace(project.find(TheStream().video), TheStream().video.size(), damagedVideo);
    if (seed > 4) {  // the project itself damaged too
      std::vector<uint8_t> p(project.begin(), project.end());
      Damage(p, seed);
      project.assign(p.begin(), p.end());
    }
    const std::string path = TempPath("damaged" + std::to_string(seed) + ".d2v");
    WriteText(path, project);
    Loaded l = Load(path);
    if (FAILED(l.hr)) continue;
    ++loaded;
    CTestStream* s = l.source->Stream();
    CComPtr<IMemAllocator> allocator;
    auto sample = Sample(320 * 128, allocator);
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    CMediaType mt;
    ASSERT_EQ(s->GetMediaType(0, &mt), S_OK);
    s->SetMediaType(&mt);
    // Fills every frame within the duration. The sample is exactly 320 x 128 bytes, so only damage
    // can make a frame fail, and it must fail with one of the three results allowed.
    for (LONGLONG n = 0; n * s->AvgTimePerFrame() < s->Duration(); ++n) {
      LONG len = sample->GetSize();
      const HRESULT hr = s->FillFrame(sample, n, data, &len);
      EXPECT_TRUE(hr == S_OK || hr == S_FALSE || hr == VFW_E_BUFFER_OVERFLOW) << seed << " frame " << n;
    }
  }
  EXPECT_GT(loaded, 0);  // damage to the pictures alone still opens
}

// Keeps every YUY2 frame with its start time.
class CYuy2Sink : public CBaseRenderer {
 public:
  // Accepts only YUY2 input and keeps a copy of each sample's bytes and its start time.
  explicit CYuy2Sink(HRESULT* phr) : CBaseRenderer(GUID_NULL, "CYuy2Sink", nullptr, phr) {}
  HRESULT CheckMediaType(const CMediaType* pmt) override {
    return pmt->subtype == MEDIASUBTYPE_YUY2 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT DoRenderSample(IMediaSample* sample) override {
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    REFERENCE_TIME start = 0, stop = 0;
    sample->GetTime(&start, &stop);
    // Samples arrive on the streaming thread, so the vectors are filled under the lock.
    std::lock_guard lock(m_lock);
    frames.emplace_back(data, data + sample->GetActualDataLength());
    times.push_back(start);
    return S_OK;
  }
  std::mutex m_lock;
  std::vector<std::vector<uint8_t>> frames;
  std::vector<REFERENCE_TIME> times;
};

TEST(D2VSource, PlaysAndSeeksInAGraphLikeFFmpegDecodes) {
  ASSERT_EQ(RegisterStreamingRuntime(), S_OK);
  // Two runs: one from the start, and one from frame 14, at 14 x 400000 = 5600000.
  for (REFERENCE_TIME at : {REFERENCE_TIME{0}, REFERENCE_TIME{14 * 400000}}) {
    CComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(&graph.p)),
              S_OK);
    CComQIPtr<IMediaFilter> mediaFilter(graph);
    // With no clock, the graph delivers frames as fast as they are made instead of in real time.
    mediaFilter->SetSyncSource(nullptr);
    Loaded l = Load(TheStream().project);
    ASSERT_EQ(l.hr, S_OK);
    HRESULT hr = S_OK;
    auto* sink = new CYuy2Sink(&hr);
    CComPtr<IBaseFilter> sinkFilter;
    sink->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&sinkFilter.p));
    graph->AddFilter(l.filter, L"D2V");
    graph->AddFilter(sinkFilter, L"Sink");
    ASSERT_EQ(graph->ConnectDirect(l.source->Stream(), sink->GetPin(0), nullptr), S_OK);
    CComQIPtr<IMediaSeeking> seeking(graph);
    ASSERT_EQ(seeking->SetPositions(&at, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
    CComQIPtr<IMediaControl> control(graph);
    CComQIPtr<IMediaEvent> events(graph);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    LONG code = 0;
    EXPECT_EQ(events->WaitForCompletion(20000, &code), S_OK);
    control->Stop();
    EXPECT_EQ(code, EC_COMPLETE);
    // The seek run starts at frame 14, so 28 - 14 = 14 frames must arrive.
    const int first = static_cast<int>(at / 400000);
    ASSERT_EQ(sink->frames.size(), static_cast<size_t>(28 - first));
    const int crop[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < sink->frames.size(); ++i) {
      // Sample times restart at 0 after the seek, so the i-th frame received is stamped i x 400000
      // and is compared with FFmpeg's picture first + i.
      EXPECT_EQ(sink->times[i], static_cast<REFERENCE_TIME>(i) * 400000);
      const PlaneDiff diff =
          CompareYUY2(sink->frames[i], ExpectedYUY2(TheStream().reference.at(first + i), true, crop));
      for (int p = 0; p < 3; ++p) {
        EXPECT_GE(diff.psnr[p], kMinPsnr) << "frame " << first + i << " plane " << p;
        EXPECT_LE(diff.maxDiff[p], kMaxLevelDiff) << "frame " << first + i << " plane " << p;
      }
    }
  }
}

}  // namespace
