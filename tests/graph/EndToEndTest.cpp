// Whole path on generated files: the source the table's rows choose, the source type reported,
// and video and audio rendered through the kit's splitters and decoders into renderers.
#include <gtest/gtest.h>

#include "graph/FGManagerCustom.h"
#include "graph/GraphUtil.h"
#include "graph/GraphUuids.h"
#include "graph/SourceTypes.h"
#include "platform/com/classes.h"
#include "platform/dshow/runtime.h"
#include "platform/kit/registration.h"
#include "platform/win/text.h"
#include "platform/wmsdk/registration.h"
#include "tests/media/test_media.h"

using namespace graphutil;

namespace {

// The platform's layers as the program registers them at start-up, Windows Media among them.
const bool kRuntime =
    SUCCEEDED(RegisterStreamingRuntime()) && SUCCEEDED(RegisterFilterKit()) && SUCCEEDED(RegisterWindowsMedia());

struct ContainerCase {
  const char* container;
  DWORD sourceType;
  const wchar_t* splitter;  // the splitter behind the source, when the source is a file reader
};

void PrintTo(const ContainerCase& c, std::ostream* os) { *os << c.container; }

template <class T>
struct Released {
  void operator()(T* p) const { p->NonDelegatingRelease(); }
};
template <class T>
using ManagerPtr = std::unique_ptr<T, Released<T>>;

ManagerPtr<CFGManagerCustom> MakeCustom() {
  auto* p = new CFGManagerCustom("GraphConverter", nullptr, ~0u, ~0u);
  p->NonDelegatingAddRef();
  return ManagerPtr<CFGManagerCustom>(p);
}

// The major types that reach a filter without outputs (a renderer) in the graph.
std::vector<GUID> RenderedMajors(IFilterGraph* pFG) {
  std::vector<GUID> majors;
  for (auto& pBF : GraphFilters(pFG)) {
    if (CountPins(pBF, PINDIR_OUTPUT) > 0) continue;
    for (auto& pPin : FilterPins(pBF)) {
      AM_MEDIA_TYPE mt{};
      if (SUCCEEDED(pPin->ConnectionMediaType(&mt))) {
        majors.push_back(mt.majortype);
        FreeMediaType(mt);
      }
    }
  }
  return majors;
}

bool Has(const std::vector<GUID>& list, const GUID& g) { return std::find(list.begin(), list.end(), g) != list.end(); }

// The kit's filters must exist for the table's rows to create them.
bool KitAvailable(std::string* why) {
  auto pFGM = MakeCustom();
  IBaseFilter* pBF = nullptr;
  CExtraObjects extra;
  HRESULT hr = pFGM->GetSourceRows()[2]->CreateFilter(&pBF, extra);
  if (pBF) pBF->Release();
  if (hr == REGDB_E_CLASSNOTREG) *why = "the filter kit's sources are not built";
  return hr != REGDB_E_CLASSNOTREG;
}

class EndToEnd : public ::testing::TestWithParam<ContainerCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kRuntime);
    std::string why;
    if (!KitAvailable(&why)) GTEST_SKIP() << why;
  }
};

}  // namespace

TEST_P(EndToEnd, ChoosesTheSourceAndRendersVideoAndAudio) {
  const ContainerCase& c = GetParam();
  scissel::testmedia::FixtureSpec spec;
  spec.container = c.container;
  SCISSEL_FIXTURE_OR_SKIP(path, spec);
  const std::wstring name = Utf8ToWide(path);

  auto pSourceGraph = MakeCustom();
  CComPtr<IBaseFilter> pSource;
  int type = 0;
  ASSERT_EQ(pSourceGraph->AddSourceFilterEx(name.c_str(), name.c_str(), &pSource, &type), S_OK);
  EXPECT_EQ(type, static_cast<int>(c.sourceType));
  EXPECT_GE(CountPins(pSource, PINDIR_OUTPUT), 1);

  auto pGraph = MakeCustom();
  ASSERT_EQ(pGraph->RenderFile(name.c_str(), nullptr), S_OK);
  const std::vector<GUID> majors = RenderedMajors(pGraph.get());
  EXPECT_TRUE(Has(majors, MEDIATYPE_Video));
  EXPECT_TRUE(Has(majors, MEDIATYPE_Audio));
  EXPECT_EQ(pGraph->GetDeadEndCount(), 0u);
  if (c.splitter) {
    CComPtr<IBaseFilter> pSplitter;
    EXPECT_EQ(pGraph->FindFilterByName(c.splitter, &pSplitter), S_OK);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Containers, EndToEnd,
    ::testing::Values(
        ContainerCase{"avi", SOURCE_TYPE_AVI, L"AVI Splitter"}, ContainerCase{"mp4", SOURCE_TYPE_MP4, nullptr},
        ContainerCase{"mov", SOURCE_TYPE_MP4, nullptr}, ContainerCase{"3gp", SOURCE_TYPE_MP4, nullptr},
        ContainerCase{"mpeg", SOURCE_TYPE_MPEG, nullptr}, ContainerCase{"mpegts", SOURCE_TYPE_MPEG, nullptr},
        ContainerCase{"flv", SOURCE_TYPE_FLV, nullptr}, ContainerCase{"matroska", SOURCE_TYPE_MATROSKA, nullptr},
        ContainerCase{"ogg", SOURCE_TYPE_OGG, nullptr},
        // The NUT row's signature is another form of NUT ("NUTM" after F9 52 6A 62); files
        // written today start "nut/multimedia container", so the file reader opens them
        // and the Nut splitter takes them from there.
        ContainerCase{"nut", SOURCE_TYPE_SYSTEM, L"Nut Splitter"}, ContainerCase{"asf", SOURCE_TYPE_WMASF, nullptr}),
    [](const ::testing::TestParamInfo<ContainerCase>& info) { return std::string(info.param.container); });

TEST(EndToEndDeadEnds, AStreamNothingDecodesIsRecorded) {
  ASSERT_TRUE(kRuntime);
  std::string why;
  if (!KitAvailable(&why)) GTEST_SKIP() << why;
  // FLAC audio has no decoder row of its own; with the generic audio decoder blocked it cannot be
  // rendered, while the video still is.
  scissel::testmedia::FixtureSpec spec;
  spec.container = "matroska";
  spec.audio = AV_CODEC_ID_FLAC;
  SCISSEL_FIXTURE_OR_SKIP(path, spec);
  const std::wstring name = Utf8ToWide(path);
  auto pGraph = MakeCustom();
  pGraph->AddTransformRow(new CFGFilterRegistry(CLSID_KitAudioDecoder, FGMERIT_DO_NOT_USE));
  ASSERT_EQ(pGraph->RenderFile(name.c_str(), nullptr), VFW_S_PARTIAL_RENDER);
  ASSERT_EQ(pGraph->GetDeadEndCount(), 1u);
  std::vector<std::wstring> steps;
  std::vector<CMediaType> types;
  ASSERT_EQ(pGraph->DescribeDeadEnd(0, steps, types), S_OK);
  ASSERT_FALSE(steps.empty());
  // The first step is the source, added under the file name (cut to the graph's name length).
  const size_t separator = steps[0].rfind(L"::");
  ASSERT_NE(separator, std::wstring::npos);
  EXPECT_EQ(name.rfind(steps[0].substr(0, separator), 0), 0u);
  ASSERT_FALSE(types.empty());
  EXPECT_EQ(types[0].majortype, MEDIATYPE_Audio);
  EXPECT_TRUE(Has(RenderedMajors(pGraph.get()), MEDIATYPE_Video));
}

TEST(EndToEndPlayer, RendersIntoTheVideoRendererAndAnAudioRenderer) {
  ASSERT_TRUE(kRuntime);
  std::string why;
  if (!KitAvailable(&why)) GTEST_SKIP() << why;
  scissel::testmedia::FixtureSpec spec;
  spec.container = "mp4";
  SCISSEL_FIXTURE_OR_SKIP(path, spec);
  const std::wstring name = Utf8ToWide(path);
  auto* pFGM = new CFGManagerPlayer("CFGManagerPlayer", nullptr, ~0u, ~0u, nullptr);
  pFGM->NonDelegatingAddRef();
  ManagerPtr<CFGManagerPlayer> pPlayer(pFGM);

  // The system video renderer sits just above every registered video renderer.
  ASSERT_TRUE(pPlayer->GetMapper());
  EXPECT_GE(pPlayer->GetVideoRendererMerit(), 0x0000008000000100ull);
  EXPECT_EQ(pPlayer->GetVideoRendererMerit() & 0xFFFF, 0x100u);
  EXPECT_EQ(pPlayer->GetAudioRendererMerit() & 0xFFFF, 0x100u);

  ASSERT_EQ(pPlayer->RenderFile(name.c_str(), nullptr), S_OK);
  bool videoRenderer = false;
  for (auto& pBF : GraphFilters(pPlayer.get()))
    if (FilterClsid(pBF) == CLSID_VideoRenderer) videoRenderer = true;
  EXPECT_TRUE(videoRenderer);
  EXPECT_TRUE(Has(RenderedMajors(pPlayer.get()), MEDIATYPE_Audio));
}
