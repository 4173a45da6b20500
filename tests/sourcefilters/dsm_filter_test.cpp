// The DSM source and splitter in running graphs: pins and their names, every sample once and in
// order from time 0, seeking with and without an index, key frames, bags and fonts.
#include <gtest/gtest.h>

#include "platform/dshow/uuids.h"
#include "platform/kit/async_file_reader.h"
#include "platform/kit/kit_uuids.h"
#include "platform/kit/utilities.h"
#include "sourcefilters/SourceFilterIds.h"
#include "sourcefilters/dsm/DSMSplitter.h"
#include "tests/platform/kit/graph_support.h"
#include "tests/platform/kit/kit_test_support.h"
#include "tests/sourcefilters/dsm_writer.h"

namespace {

using kit_test::CCollectingSink;
using kit_test::OutputPins;
using kit_test::TestGraph;

template <class T>
CComPtr<IBaseFilter> New(T** out = nullptr) {
  HRESULT hr = S_OK;
  auto* f = new T(nullptr, &hr);
  CComPtr<IBaseFilter> filter;
  f->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter.p));
  EXPECT_EQ(hr, S_OK);
  if (out) *out = f;
  return filter;
}

std::wstring PinName(IPin* pin) {
  PIN_INFO info{};
  pin->QueryPinInfo(&info);
  if (info.pFilter) info.pFilter->Release();
  return info.achName;
}

// The painted-frame file opened by the DSM source (or by a file reader and the splitter), its
// video and audio pins connected straight to collecting sinks (raw RGB and PCM need no decoder).
struct DsmGraph {
  TestGraph g;
  CDSMSplitterFilter* dsm = nullptr;
  CComPtr<IBaseFilter> filter;

  HRESULT Open(const std::string& path, bool splitter) {
    if (!splitter) {
      filter = New<CDSMSourceFilter>(reinterpret_cast<CDSMSourceFilter**>(&dsm));
      HRESULT hr = g.graph->AddFilter(filter, L"DSM Source");
      if (FAILED(hr)) return hr;
      return static_cast<IFileSourceFilter*>(dsm)->Load(std::wstring(path.begin(), path.end()).c_str(), nullptr);
    }
    // The system's File Source (Async) hands the file to the splitter.
    CComPtr<IBaseFilter> reader = g.Add(CLSID_AsyncReader, L"Reader");
    if (!reader) return E_FAIL;
    CComQIPtr<IFileSourceFilter> load(reader);
    HRESULT hr = load ? load->Load(std::wstring(path.begin(), path.end()).c_str(), nullptr) : E_NOINTERFACE;
    if (FAILED(hr)) return hr;
    filter = New<CDSMSplitterFilter>(&dsm);
    g.graph->AddFilter(filter, L"DSM Splitter");
    return g.graph->ConnectDirect(OutputPins(reader)[0], FirstPinOfDirection(filter, PINDIR_INPUT), nullptr);
  }

  HRESULT ConnectSinks() {
    for (auto& pin : OutputPins(filter)) {
      const auto types = CollectPinMediaTypes(pin);
      if (types.empty() || (types[0] != MEDIATYPE_Video && types[0] != MEDIATYPE_Audio)) continue;
      HRESULT hr = S_OK;
      auto* sink = new CCollectingSink(&hr);
      CComPtr<IBaseFilter> sinkFilter;
      sink->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&sinkFilter.p));
      g.graph->AddFilter(sinkFilter, nullptr);
      hr = g.graph->ConnectDirect(pin, FirstPinOfDirection(sinkFilter, PINDIR_INPUT), nullptr);
      if (FAILED(hr)) return hr;
      (types[0] == MEDIATYPE_Video ? g.video : g.audio) = sink;
    }
    return g.video ? S_OK : E_FAIL;
  }
};

class DsmFilter : public ::testing::TestWithParam<bool> {};  // false: source, true: splitter

TEST_P(DsmFilter, DeliversEverySampleOnceInOrderFromZero) {
  kit_test::TempFolder folder;
  dsmtest::FixtureOptions options;
  options.firstTime = 100000000;  // 10 s: delivered at 0
  const std::string path = folder.File("painted.dsm");
  const auto fixture = dsmtest::MakeFixture(options);
  dsmtest::WriteBytes(path, fixture.bytes);
  DsmGraph d;
  ASSERT_EQ(d.Open(path, GetParam()), S_OK);
  ASSERT_EQ(d.ConnectSinks(), S_OK);
  ASSERT_TRUE(d.g.audio);
  LONGLONG duration = 0;
  d.g.seeking->GetDuration(&duration);
  EXPECT_EQ(duration, 50 * 400000);
  EXPECT_EQ(d.g.RunToEnd(), EC_COMPLETE);
  const auto v = d.g.video->Record();
  ASSERT_EQ(v.frames.size(), 50u);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(v.frames[static_cast<size_t>(i)], i);
    EXPECT_EQ(v.frameTimes[static_cast<size_t>(i)], i * 400000);
  }
  const auto a = d.g.audio->Record();
  EXPECT_EQ(a.pcm.size(), 88200u * 2);  // two seconds of stereo, each sample once
  EXPECT_EQ(a.firstAudio, 0);
  EXPECT_EQ(scissel::testmedia::ReadAudioSecond(a.pcm.data() + 44100 * 2 + 4410 * 2, 4410, 2, 44100), 1);

  // Key frames: five index entries, reported as the file stores them, from 10 s on.
  UINT count = 0;
  ASSERT_EQ(d.dsm->GetSyncPointCount(&count), S_OK);
  EXPECT_EQ(count, 5u);
  REFERENCE_TIME times[5] = {};
  count = 3;
  ASSERT_EQ(d.dsm->GetSyncPointTimes(&TIME_FORMAT_MEDIA_TIME, times, &count), S_OK);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(times[0], options.firstTime);
  EXPECT_EQ(times[2], options.firstTime + 20 * 400000);
  EXPECT_EQ(times[3], 0);  // beyond the count asked for: untouched
  EXPECT_EQ(d.dsm->GetSyncPointTimes(&TIME_FORMAT_FRAME, times, &count), E_INVALIDARG);
  EXPECT_EQ(d.dsm->GetSyncPointTimes(nullptr, times, &count), E_POINTER);
}

TEST_P(DsmFilter, SeekToTheMiddleLandsOnThePaintedFrame) {
  kit_test::TempFolder folder;
  for (bool index : {true, false}) {
    dsmtest::FixtureOptions options;
    options.width = 160;
    options.height = 120;  // over 2 MiB: the search without an index halves the file
    options.index = index;
    const std::string path = folder.File(index ? "indexed.dsm" : "plain.dsm");
    dsmtest::WriteBytes(path, dsmtest::MakeFixture(options).bytes);
    DsmGraph d;
    ASSERT_EQ(d.Open(path, GetParam()), S_OK);
    ASSERT_EQ(d.ConnectSinks(), S_OK);
    LONGLONG at = 35 * 400000;
    ASSERT_EQ(d.g.seeking->SetPositions(&at, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
    EXPECT_EQ(d.g.RunToEnd(), EC_COMPLETE);
    const auto v = d.g.video->Record();
    ASSERT_FALSE(v.frames.empty());
    // Streaming starts at the key frame before; the frame at time 0 is the one asked for.
    EXPECT_EQ(v.frames.front(), 30) << index;
    EXPECT_EQ(v.frames.back(), 49) << index;
    for (size_t i = 0; i < v.frames.size(); ++i) {
      EXPECT_EQ(v.frames[i], 30 + static_cast<int>(i));
      EXPECT_EQ(v.frameTimes[i], (v.frames[i] - 35) * 400000LL);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Both, DsmFilter, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Splitter" : "Source"; });

TEST(DsmFilter, PinsAreNamedFromTheirProperties) {
  dsmtest::DsmWriter w;
  w.FileInfo(0, {{"TITL", "Names"}});
  struct Stream {
    uint8_t id;
    dsmtest::Properties props;
    const wchar_t* want;
  };
  const Stream streams[] = {
      {7, {{"NAME", "Commentary"}}, L"Commentary"},
      {2, {{"NAME", "Picture"}, {"LANG", "eng"}}, L"Picture (English)"},
      {4, {{"LANG", "ger"}}, L"German"},
      {5, {{"LANG", "Klingon"}}, L"Klingon"},  // unknown code: the value itself
      {6, {{"LANG", "x"}}, L"x"},              // shorter than a code
      {9, {{"TEXT", "no name"}}, L"Output 09"},
  };
  for (const Stream& s : streams) {
    w.StreamInfo(s.id, s.props);
    w.MediaType(s.id, dsmtest::AudioType(8000, 1));
  }
  w.Resource(0, "a.ttf", "", "application/x-truetype-font", dsmtest::TinyFont());
  w.Resource(0, "b.png", "", "image/png", dsmtest::TinyFont());
  w.Sample(2, true, 0, 1, dsmtest::Bytes(2, 0));
  kit_test::TempFolder folder;
  const std::string path = folder.File("names.dsm");
  dsmtest::WriteBytes(path, w.bytes);

  CDSMSourceFilter* dsm = nullptr;
  auto filter = New<CDSMSourceFilter>(&dsm);
  // Key frames before a file is open.
  UINT count = 0;
  EXPECT_EQ(dsm->GetSyncPointCount(&count), E_UNEXPECTED);
  ASSERT_EQ(static_cast<IFileSourceFilter*>(dsm)->Load(std::wstring(path.begin(), path.end()).c_str(), nullptr), S_OK);
  CLSID clsid{};
  filter->GetClassID(&clsid);
  EXPECT_EQ(clsid, CLSID_DSMSourceFilter);
  EXPECT_EQ(FirstPinOfDirection(filter, PINDIR_INPUT), nullptr);

  const auto pins = OutputPins(filter);
  const wchar_t* order[] = {L"Picture (English)", L"German", L"Klingon", L"x", L"Commentary", L"Output 09"};
  ASSERT_EQ(pins.size(), std::size(order));
  for (size_t i = 0; i < pins.size(); ++i) EXPECT_EQ(PinName(pins[i]), order[i]);
  CComPtr<IDSMPropertyBag> bag;
  pins[0]->QueryInterface(IDSMPropertyBag::kIID, reinterpret_cast<void**>(&bag.p));
  ASSERT_TRUE(bag);
  BSTR value = nullptr;
  ASSERT_EQ(bag->GetProperty(L"LANG", &value), S_OK);
  EXPECT_EQ(std::wstring(value), L"eng");
  SysFreeString(value);
  ASSERT_EQ(dsm->GetProperty(L"TITL", &value), S_OK);
  EXPECT_EQ(std::wstring(value), L"Names");
  SysFreeString(value);
  // Only the TrueType resource is installed; both stay in the bag.
  EXPECT_EQ(dsm->ResGetCount(), 2u);
  EXPECT_EQ(dsm->FontInstaller().InstalledCount(), 1u);
  // A second file replaces the outputs; a file that is no DSM file leaves none.
  const std::string bad = folder.File("bad.dsm");
  dsmtest::WriteBytes(bad, dsmtest::Bytes(100, 'x'));
  CDSMSourceFilter* other = nullptr;
  auto otherFilter = New<CDSMSourceFilter>(&other);
  EXPECT_EQ(static_cast<IFileSourceFilter*>(other)->Load(std::wstring(bad.begin(), bad.end()).c_str(), nullptr),
            E_FAIL);
  EXPECT_TRUE(OutputPins(otherFilter).empty());
}

}  // namespace
