// The frame rate changer between a scripted source and a recording sink: slot decisions (drop,
// repeat, pass-through), re-stamped times, the setters' refusals and the type rules; and the media
// time checker's re-ordering of times.
#include <gtest/gtest.h>

#include <mutex>
#include <set>

#include "engine/streaming/FrameRateChanger.h"
#include "engine/streaming/MediaTimeCheckFilter.h"
#include "platform/dshow/evcode.h"
#include "platform/dshow/formats.h"
#include "platform/dshow/renderer.h"
#include "platform/dshow/uuids.h"
#include "tests/engine/TestSource.h"

namespace {

DEFINE_GUID_STR(CLSID_RecordingSink, "{5A1E0001-0000-4000-8000-00000000F2C1}");
constexpr REFERENCE_TIME kMs = 10000;

struct Delivered {
  int mark;  // first byte of the sample: the index of the source frame it copies
  REFERENCE_TIME start;
  REFERENCE_TIME stop;
  const BYTE* data = nullptr;  // where the bytes lie: a copy lies in the changer's own buffers
};

// Accepts any video and records what arrives.
class CRecordingSink : public CBaseRenderer {
 public:
  explicit CRecordingSink(HRESULT* phr) : CBaseRenderer(CLSID_RecordingSink, "RecordingSink", nullptr, phr) {}
  HRESULT CheckMediaType(const CMediaType* mt) override {
    return *mt->Type() == MEDIATYPE_Video ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT DoRenderSample(IMediaSample* sample) override {
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    Delivered d{data ? data[0] : -1, -1, -1, data};
    sample->GetTime(&d.start, &d.stop);
    std::lock_guard lock(m_mutex);
    m_samples.push_back(d);
    return S_OK;
  }
  std::vector<Delivered> Samples() {
    std::lock_guard lock(m_mutex);
    return m_samples;
  }

 private:
  std::mutex m_mutex;
  std::vector<Delivered> m_samples;
};

// One frame of 4x4 RGB24 whose bytes all hold its mark.
SampleStep Frame(int mark, REFERENCE_TIME start, REFERENCE_TIME stop) {
  return SampleStep{std::vector<BYTE>(4 * 4 * 3, static_cast<BYTE>(mark)), start, stop};
}

// source -> filter -> sink in a stand-in graph, run to the sink's end of stream.
struct Chain {
  CTestGraph graph;
  CTestSource* source;
  CTransformFilter* filter;
  CRecordingSink* sink;

  Chain(CTransformFilter* f, std::vector<SampleStep> steps, CMediaType mt = VideoType(4, 4, 24)) : filter(f) {
    HRESULT hr = S_OK;
    source = new CTestSource(mt, std::move(steps), 0);
    sink = new CRecordingSink(&hr);
    source->NonDelegatingAddRef();
    filter->NonDelegatingAddRef();
    sink->NonDelegatingAddRef();
    source->JoinFilterGraph(&graph, L"Source");
    filter->JoinFilterGraph(&graph, L"Filter");
    sink->JoinFilterGraph(&graph, L"Sink");
  }
  HRESULT Connect(const AM_MEDIA_TYPE* mt = nullptr) {
    HRESULT hr = source->Output()->Connect(filter->GetPin(0), mt);
    if (FAILED(hr)) return hr;
    return filter->GetPin(1)->Connect(sink->GetPin(0), nullptr);
  }
  void Run() {
    sink->Pause();
    filter->Pause();
    source->Pause();
    sink->Run(0);
    filter->Run(0);
    source->Run(0);
    EXPECT_TRUE(graph.WaitFor(EC_COMPLETE, 5000));
    sink->Stop();
    filter->Stop();
    source->Stop();
  }
  ~Chain() {
    sink->Stop();
    filter->Stop();
    source->Stop();
    source->Output()->Disconnect();
    filter->GetPin(0)->Disconnect();
    filter->GetPin(1)->Disconnect();
    sink->GetPin(0)->Disconnect();
    for (CBaseFilter* f : std::initializer_list<CBaseFilter*>{source, filter, sink})
      f->JoinFilterGraph(nullptr, nullptr);
    source->NonDelegatingRelease();
    filter->NonDelegatingRelease();
    sink->NonDelegatingRelease();
  }
};

CFrameRateChanger* NewChanger(int num, int den) {
  HRESULT hr = E_FAIL;
  auto* changer = new CFrameRateChanger(nullptr, &hr);
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(changer->SetFrameRate(num, den), S_OK);
  return changer;
}

// Ten frames on the 25 fps grid, then one more frame at `start`.
std::vector<SampleStep> TenThen(REFERENCE_TIME start) {
  std::vector<SampleStep> steps;
  for (int i = 0; i < 10; ++i) steps.push_back(Frame(i, i * 40 * kMs, (i + 1) * 40 * kMs));
  steps.push_back(Frame(99, start, start + 40 * kMs));
  return steps;
}

}  // namespace

TEST(FrameRateChanger, RepeatsAFrameThatComesLateUntilItsSlot) {
  for (auto [num, den] : {std::pair{25, 1}, std::pair{2500, 100}}) {
    Chain chain(NewChanger(num, den), TenThen(1000 * kMs));
    ASSERT_EQ(chain.Connect(), S_OK);
    chain.Run();
    auto got = chain.sink->Samples();
    // The late frame is delivered 16 times, covering 0.40 s to 1.04 s in 40 ms slots.
    ASSERT_EQ(got.size(), 26u) << num << "/" << den;
    for (int i = 0; i < 26; ++i) {
      EXPECT_EQ(got[i].mark, i < 10 ? i : 99);
      EXPECT_EQ(got[i].start, i * 40 * kMs);
      EXPECT_EQ(got[i].stop, (i + 1) * 40 * kMs);
    }
  }
}

TEST(FrameRateChanger, AFrameDeliveredOnceIsPassedOnWithoutACopy) {
  Chain chain(NewChanger(25, 1), TenThen(1000 * kMs));
  ASSERT_EQ(chain.Connect(), S_OK);
  chain.Run();
  auto got = chain.sink->Samples();
  ASSERT_EQ(got.size(), 26u);
  // Frames 0-9 come in their own slots and go on in the source's buffers; the repeats of the late
  // frame are copies in the changer's buffers, never the same memory as a passed frame.
  std::set<const BYTE*> passed, copies;
  for (int i = 0; i < 26; ++i) (i < 10 ? passed : copies).insert(got[i].data);
  for (const BYTE* p : copies) EXPECT_EQ(passed.count(p), 0u);
}

TEST(FrameRateChanger, SnapshotsReadRowsPaddedToFourBytes) {
  // 30 pixels of 24 bits: 90 bytes of picture in rows of 92, as decoders lay them out.
  constexpr int kW = 30, kH = 4, kStride = 92;
  std::vector<BYTE> picture(kStride * kH, 0);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      BYTE* p = &picture[y * kStride + x * 3];
      p[0] = static_cast<BYTE>(x * 8);   // blue follows the column
      p[1] = static_cast<BYTE>(y * 60);  // green the stored row
      p[2] = 200;
    }
  CFrameRateChanger* changer = NewChanger(0, 0);
  ASSERT_EQ(changer->SetSnapshot(3, nullptr, 0, 0, 0), S_OK);
  Chain chain(changer, {SampleStep{picture, 0, 40 * kMs}}, VideoType(kW, kH, 24));
  ASSERT_EQ(chain.Connect(), S_OK);
  chain.Run();
  CxImage image;
  ASSERT_TRUE(changer->GetGrabbedImage(&image));
  ASSERT_EQ(image.GetWidth(), static_cast<DWORD>(kW));
  // Sheared rows would drift by two bytes a row.
  for (long y = 0; y < kH; ++y)
    for (long x : {0L, 13L, 29L}) {
      const RGBQUAD c = image.GetPixelColor(x, y);
      EXPECT_EQ(c.rgbBlue, x * 8) << x << "," << y;
      EXPECT_EQ(c.rgbRed, 200) << x << "," << y;
    }
}

TEST(FrameRateChanger, DropsAFrameThatComesTooEarly) {
  Chain chain(NewChanger(25, 1), TenThen(100 * kMs));
  ASSERT_EQ(chain.Connect(), S_OK);
  chain.Run();
  auto got = chain.sink->Samples();
  ASSERT_EQ(got.size(), 10u);
  EXPECT_EQ(got.back().mark, 9);
}

TEST(FrameRateChanger, ZeroRatePassesEveryFrameWithItsOwnTimes) {
  std::vector<SampleStep> steps = {Frame(0, 0, 33 * kMs), Frame(1, 33 * kMs, 70 * kMs), Frame(2, 500 * kMs, 510 * kMs)};
  Chain chain(NewChanger(0, 0), steps);
  ASSERT_EQ(chain.Connect(), S_OK);
  chain.Run();
  auto got = chain.sink->Samples();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[2].start, 500 * kMs);
  EXPECT_EQ(got[2].stop, 510 * kMs);
}

TEST(FrameRateChanger, NtscRateStampsSlotsWithoutDrift) {
  std::vector<SampleStep> steps;
  for (int i = 0; i < 300; ++i) steps.push_back(Frame(i % 250, i * 333667, (i + 1) * 333667));
  Chain chain(NewChanger(2997, 100), steps);
  ASSERT_EQ(chain.Connect(), S_OK);
  chain.Run();
  auto got = chain.sink->Samples();
  ASSERT_EQ(got.size(), 300u);
  // Slot k starts at k * 100 / 29.97 s, truncated.
  EXPECT_EQ(got[299].start, static_cast<REFERENCE_TIME>(299 * (10000000.0 / 2997) * 100));
}

TEST(FrameRateChanger, FaultyTimesNeitherAbortNorFloodTheStream) {
  std::vector<SampleStep> steps = {Frame(0, 0, 40 * kMs), Frame(1, 40 * kMs, 80 * kMs)};
  SampleStep untimed = Frame(2, 0, 0);
  untimed.times = SampleTimes::None;
  steps.push_back(untimed);
  // An hour-long gap: at most ten seconds of repeats follow, then frames flow on time.
  steps.push_back(Frame(3, 3600LL * 10000000, 3600LL * 10000000 + 40 * kMs));
  SampleStep startOnly = Frame(4, 3600LL * 10000000 + 40 * kMs, 0);
  startOnly.times = SampleTimes::StartOnly;
  steps.push_back(startOnly);
  Chain chain(NewChanger(25, 1), steps);
  ASSERT_EQ(chain.Connect(), S_OK);
  chain.Run();
  auto got = chain.sink->Samples();
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(got[0].mark, 0);
  EXPECT_EQ(got[1].mark, 1);
  EXPECT_EQ(got[2].mark, 3);                    // the untimed frame was dropped, the stream went on
  EXPECT_LE(got.size(), 2u + 10 * 25 + 2 + 1);  // the next frame is on time again
  EXPECT_EQ(got.back().mark, 4);
}

// Damaged indexes give times of years or of the far negative: such frames are dropped, and the
// frames after them keep their slots (no counter overflow, no clip of repeats).
TEST(FrameRateChanger, TimesBeyondAnyInputAreDroppedAsDamage) {
  for (REFERENCE_TIME wild : {REFERENCE_TIME{4290000000LL * 10000000}, REFERENCE_TIME{INT64_MAX - 1000},
                              REFERENCE_TIME{-4290000000LL * 10000000}, REFERENCE_TIME{INT64_MIN + 1000}}) {
    std::vector<SampleStep> steps = {Frame(0, 0, 40 * kMs), Frame(1, 40 * kMs, 80 * kMs), Frame(2, wild, wild + 1),
                                     Frame(3, 80 * kMs, 120 * kMs), Frame(4, 120 * kMs, 160 * kMs)};
    Chain chain(NewChanger(25, 1), steps);
    ASSERT_EQ(chain.Connect(), S_OK);
    chain.Run();
    auto got = chain.sink->Samples();
    ASSERT_EQ(got.size(), 4u) << wild;
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(got[i].mark, i < 2 ? i : i + 1);
      EXPECT_EQ(got[i].start, i * 40 * kMs);
    }
  }
}

TEST(FrameRateChanger, SettersRefuseOnceConnected) {
  auto* changer = NewChanger(25, 1);
  Chain chain(changer, {Frame(0, 0, 40 * kMs)});
  ASSERT_EQ(chain.source->Output()->Connect(changer->GetPin(0), nullptr), S_OK);
  EXPECT_EQ(changer->SetFrameRate(30, 1), S_OK);  // only the input is connected
  EXPECT_EQ(changer->SetRGBRequired(FALSE), E_UNEXPECTED);
  ASSERT_EQ(changer->GetPin(1)->Connect(chain.sink->GetPin(0), nullptr), S_OK);
  EXPECT_EQ(changer->SetFrameRate(25, 1), E_FAIL);

  CMediaType out;
  EXPECT_EQ(changer->GetMediaType(0, &out), S_OK);
  EXPECT_EQ(reinterpret_cast<const VIDEOINFOHEADER*>(out.Format())->AvgTimePerFrame, 10000000 / 30);
  EXPECT_EQ(changer->GetMediaType(1, &out), VFW_S_NO_MORE_ITEMS);
  EXPECT_EQ(changer->GetMediaType(-1, &out), E_INVALIDARG);
}

TEST(FrameRateChanger, TypeRules) {
  HRESULT hr = S_OK;
  CFrameRateChanger changer(nullptr, &hr);
  CMediaType rgb24 = VideoType(4, 4, 24);
  CMediaType yuy2 = rgb24;
  yuy2.SetSubtype(&MEDIASUBTYPE_YUY2);
  EXPECT_EQ(changer.CheckInputType(&rgb24), S_OK);
  EXPECT_EQ(changer.CheckInputType(&yuy2), E_INVALIDARG);
  EXPECT_EQ(changer.SetRGBRequired(FALSE), S_OK);
  EXPECT_EQ(changer.CheckInputType(&yuy2), S_OK);

  // VIDEOINFOHEADER2 in, VIDEOINFOHEADER out is allowed; the reverse is not.
  CMediaType vih2;
  vih2.InitMediaType();
  vih2.SetType(&MEDIATYPE_Video);
  vih2.SetSubtype(&MEDIASUBTYPE_RGB32);
  vih2.SetFormatType(&FORMAT_VideoInfo2);
  auto* block = reinterpret_cast<VIDEOINFOHEADER2*>(vih2.AllocFormatBuffer(sizeof(VIDEOINFOHEADER2)));
  *block = VIDEOINFOHEADER2{};
  block->bmiHeader.biWidth = 4;
  block->bmiHeader.biHeight = 4;
  block->bmiHeader.biBitCount = 32;
  block->bmiHeader.biSizeImage = 64;
  block->AvgTimePerFrame = 400000;
  CMediaType vih;
  ASSERT_EQ(CFrameRateChanger::ConvertToVideoInfo(&vih2, &vih), S_OK);
  EXPECT_EQ(vih.FormatLength(), sizeof(VIDEOINFOHEADER));
  EXPECT_EQ(reinterpret_cast<const VIDEOINFOHEADER*>(vih.Format())->bmiHeader.biWidth, 4);
  EXPECT_EQ(reinterpret_cast<const VIDEOINFOHEADER*>(vih.Format())->AvgTimePerFrame, 400000);
  EXPECT_EQ(changer.CheckTransform(&vih2, &vih), S_OK);
  EXPECT_EQ(changer.CheckTransform(&vih, &vih2), VFW_E_TYPE_NOT_ACCEPTED);

  // An output type of another picture size or depth is refused: the samples are copies of the input.
  for (CMediaType other : {VideoType(8, 4, 24), VideoType(4, 8, 24), VideoType(4, 4, 32)}) {
    other.SetSubtype(rgb24.Subtype());
    EXPECT_EQ(changer.CheckTransform(&rgb24, &other), VFW_E_TYPE_NOT_ACCEPTED);
  }
  EXPECT_EQ(changer.CheckTransform(&rgb24, &rgb24), S_OK);
}

TEST(MediaTimeCheckFilter, OverlappingSamplesAreMovedToTheEndOfThePreviousOne) {
  HRESULT hr = S_OK;
  auto* checker = static_cast<CMediaTimeCheckFilter*>(CMediaTimeCheckFilter::CreateInstance(nullptr, &hr));
  ASSERT_EQ(hr, S_OK);
  std::vector<SampleStep> steps = {Frame(0, 0, 40 * kMs), Frame(1, 30 * kMs, 70 * kMs), Frame(2, 60 * kMs, 100 * kMs),
                                   Frame(3, 200 * kMs, 210 * kMs), Frame(4, 0, 40 * kMs)};
  Chain chain(checker, steps);
  ASSERT_EQ(chain.Connect(), S_OK);
  chain.Run();
  auto got = chain.sink->Samples();
  ASSERT_EQ(got.size(), 5u);
  std::vector<std::pair<REFERENCE_TIME, REFERENCE_TIME>> want = {
      {0, 40}, {40, 80}, {80, 120}, {200, 210}, {0, 40}};  // a gap stays; 0 starts anew
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].start, want[i].first * kMs) << i;
    EXPECT_EQ(got[i].stop, want[i].second * kMs) << i;
  }
}

// A sample of another stream than the media passes untouched: its times are neither moved nor
// remembered, so the next media sample is ordered against the media before it.
TEST(MediaTimeCheckFilter, SamplesOfOtherStreamsPassUntouched) {
  HRESULT hr = S_OK;
  auto* checker = static_cast<CMediaTimeCheckFilter*>(CMediaTimeCheckFilter::CreateInstance(nullptr, &hr));
  ASSERT_EQ(hr, S_OK);
  SampleStep control = Frame(1, 10 * kMs, 500 * kMs);
  control.streamId = AM_STREAM_CONTROL;
  std::vector<SampleStep> steps = {Frame(0, 0, 40 * kMs), control, Frame(2, 30 * kMs, 70 * kMs)};
  Chain chain(checker, steps);
  ASSERT_EQ(chain.Connect(), S_OK);
  chain.Run();
  auto got = chain.sink->Samples();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[1].mark, 1);
  EXPECT_EQ(got[1].start, 10 * kMs);
  EXPECT_EQ(got[1].stop, 500 * kMs);
  EXPECT_EQ(got[2].start, 40 * kMs);  // after the media sample's end at 40, not the other stream's 500
  EXPECT_EQ(got[2].stop, 80 * kMs);
}
