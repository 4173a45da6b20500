// The graph manager frame, intelligent connect and rendering, over the streaming runtime's filter
// graph with small mock filters as the table's rows.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "MockFilters.h"
#include "compound_reader.h"
#include "graph/FGManager.h"
#include "graph/GraphUtil.h"
#include "graph/GraphUuids.h"
#include "platform/com/classes.h"
#include "platform/com/rot.h"
#include "platform/dshow/filtergraph.h"
#include "platform/dshow/runtime.h"

using namespace graphutil;

namespace {

// Registered once per process, as in the hand-over tests. Every SetUp asserts the result.
const bool kRuntime = SUCCEEDED(RegisterStreamingRuntime());

// These subtypes and class ids appear only in these tests. They keep the mock types and classes
// apart from each other and from the real ones.
DEFINE_GUID_STR(kSubVideoIn, "{5C5C0001-0000-0000-0000-000000000001}");
DEFINE_GUID_STR(kSubAudioIn, "{5C5C0001-0000-0000-0000-000000000002}");
DEFINE_GUID_STR(kSubUnknown, "{5C5C0001-0000-0000-0000-000000000003}");
DEFINE_GUID_STR(kClsSource, "{5C5C0002-0000-0000-0000-000000000001}");
DEFINE_GUID_STR(kClsDecoder, "{5C5C0002-0000-0000-0000-000000000002}");
DEFINE_GUID_STR(kClsRenderer, "{5C5C0002-0000-0000-0000-000000000003}");
DEFINE_GUID_STR(kClsDeadDecoder, "{5C5C0002-0000-0000-0000-000000000004}");
DEFINE_GUID_STR(kClsLoop, "{5C5C0002-0000-0000-0000-000000000005}");

// The video pin matches DecoderSpec's input. No row accepts the audio pin's kSubAudioIn, so when
// withAudio is true the render is partial and records one dead end.
MockFilterSpec SourceSpec(bool withAudio = true) {
  MockFilterSpec s;
  s.clsid = kClsSource;
  s.fileSource = true;
  s.pins.push_back({L"Video", PINDIR_OUTPUT, {{MEDIATYPE_Video, kSubVideoIn}}});
  if (withAudio) s.pins.push_back({L"Audio", PINDIR_OUTPUT, {{MEDIATYPE_Audio, kSubAudioIn}}});
  return s;
}
// The input always takes kSubVideoIn. With out set to kSubUnknown, nothing downstream accepts the
// output, which is how the tests build a decoder that leads nowhere.
MockFilterSpec DecoderSpec(const CLSID& clsid = kClsDecoder, const GUID& out = MEDIASUBTYPE_RGB24) {
  MockFilterSpec s;
  s.clsid = clsid;
  s.pins.push_back({L"In", PINDIR_INPUT, {{MEDIATYPE_Video, kSubVideoIn}}});
  s.pins.push_back({L"Out", PINDIR_OUTPUT, {{MEDIATYPE_Video, out}}});
  return s;
}
// The renderer takes only the decoder's default RGB24 output, so the chain source, decoder,
// renderer closes only through the default DecoderSpec.
MockFilterSpec RendererSpec() {
  MockFilterSpec s;
  s.clsid = kClsRenderer;
  s.pins.push_back({L"Input", PINDIR_INPUT, {{MEDIATYPE_Video, MEDIASUBTYPE_RGB24}}});
  return s;
}

class Manager : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kRuntime);
    m_pFGM = new CFGManager("test", nullptr);
    m_pFGM->NonDelegatingAddRef();
  }
  void TearDown() override { m_pFGM->NonDelegatingRelease(); }

  // Registers one transform row listing a single media type, at the given merit. The row is
  // returned so a test can read m_created or set m_hook on it.
  CMockRow* AddRow(const MockFilterSpec& spec, const wchar_t* name, ULONGLONG merit, const GUID& major,
                   const GUID& subtype) {
    auto* row = new CMockRow(spec, name, merit);
    row->AddMediaType(major, subtype);
    m_pFGM->AddTransformRow(row);
    return row;
  }
  // Registers a source row at FGMERIT_DO_USE. When checkBytes is null, no check pattern is added
  // to the row.
  CMockRow* AddSource(const MockFilterSpec& spec, const char* checkBytes, int sourceType = 0x1234) {
    auto* row = new CMockRow(spec, L"", FGMERIT_DO_USE);
    if (checkBytes) row->AddCheckBytes(checkBytes);
    row->SetSourceType(sourceType);
    m_pFGM->AddSourceRow(row);
    return row;
  }
  // The decoder sits above system merit and the renderer at do-use merit. Together they render a
  // kSubVideoIn video pin down to RGB24, which gives three filters.
  void AddDecoderAndRenderer() {
    AddRow(DecoderSpec(), L"Decoder", FGMERIT_ABOVE_SYSTEM, MEDIATYPE_Video, kSubVideoIn);
    AddRow(RendererSpec(), L"Renderer", FGMERIT_DO_USE, MEDIATYPE_Video, MEDIASUBTYPE_RGB24);
  }
  size_t FilterCount() { return GraphFilters(m_pFGM).size(); }
  // The folder is shared and kept between runs. Each call overwrites the named file, and callers
  // depend on that, as SavesTheRenderedGraphAsACompoundFile does with "saved.grf".
  std::string WriteFile(const std::string& name, const std::string& bytes) {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "scissel-graph-tests";
    std::filesystem::create_directories(dir);
    std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  CFGManager* m_pFGM = nullptr;
};

// Each char becomes one wchar_t, so the widened path only matches the narrow one when the path is
// ASCII.
std::wstring W(const std::string& s) { return std::wstring(s.begin(), s.end()); }

}  // namespace

TEST_F(Manager, QueryInterfaceGivesOwnFacesAndTheInnerGraphsOthers) {
  CComPtr<IUnknown> pUnk;
  ASSERT_EQ(m_pFGM->NonDelegatingQueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pUnk)), S_OK);
  // IUnknown has to be the manager's own non-delegating face, because that pointer is the identity
  // compared here.
  EXPECT_EQ(pUnk.p, reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(m_pFGM)));
  CComPtr<IFilterGraph2> pFG2;
  ASSERT_EQ(m_pFGM->QueryInterface(IFilterGraph2::kIID, reinterpret_cast<void**>(&pFG2)), S_OK);
  // IFilterGraph2 is answered by the manager itself, through its IGraphBuilder2 base, rather than
  // by the inner graph.
  EXPECT_EQ(static_cast<IFilterGraph2*>(static_cast<IGraphBuilder2*>(m_pFGM)), pFG2.p);
  CComPtr<IGraphBuilderDeadEnd> pDE;
  EXPECT_EQ(m_pFGM->QueryInterface(IID_IGraphBuilderDeadEnd, reinterpret_cast<void**>(&pDE)), S_OK);
  CComPtr<IMediaControl> pMC;
  ASSERT_EQ(m_pFGM->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&pMC)), S_OK);
  // IMediaControl is not one of the manager's own faces. It comes from the inner graph, so its
  // pointer differs from the manager's.
  EXPECT_NE(reinterpret_cast<void*>(pMC.p), reinterpret_cast<void*>(m_pFGM));
  EXPECT_EQ(m_pFGM->NonDelegatingQueryInterface(IID_IUnknown, nullptr), E_POINTER);
  CComPtr<IUnknown> pNone;
  EXPECT_EQ(
      m_pFGM->QueryInterface(MakeGuid("{5C5C0009-0000-0000-0000-000000000000}"), reinterpret_cast<void**>(&pNone)),
      E_NOINTERFACE);
}

// CFilterGraph is unregistered only while this manager is constructed, so it gets no inner graph.
// The class is registered again at once, so later tests get a real inner graph. QueryInterface
// still answers from the manager's own faces, while every forwarded call returns E_UNEXPECTED.
TEST_F(Manager, WithoutAnInnerGraphForwardedOperationsFail) {
  ASSERT_TRUE(CoUnregisterClass(CLSID_FilterGraph));
  auto* pFGM = new CFGManager("no graph", nullptr);
  pFGM->NonDelegatingAddRef();
  CoRegisterClass(CLSID_FilterGraph, MakeClassCreator<CFilterGraph>());
  CComPtr<IGraphBuilder2> pGB2;
  EXPECT_EQ(pFGM->QueryInterface(IID_IGraphBuilder2, reinterpret_cast<void**>(&pGB2)), S_OK);
  IBaseFilter* pBF = CMockFilter::Create(RendererSpec());
  EXPECT_EQ(pFGM->AddFilter(pBF, L"x"), E_UNEXPECTED);
  EXPECT_EQ(pFGM->ConnectDirect(MockPin(pBF, 0), MockPin(pBF, 0), nullptr), E_UNEXPECTED);
  EXPECT_EQ(pFGM->Abort(), E_UNEXPECTED);
  pBF->Release();
  pGB2.Release();
  pFGM->NonDelegatingRelease();
}

TEST_F(Manager, RunningObjectTableRegistration) {
  // Revoking before any registration, or registering twice, gives S_FALSE rather than an error.
  // The sequence below checks both.
  EXPECT_EQ(m_pFGM->RevokeRunningObject(), S_FALSE);
  ASSERT_EQ(m_pFGM->RegisterRunningObject(), S_OK);
  EXPECT_EQ(m_pFGM->RegisterRunningObject(), S_FALSE);
  CComPtr<IRunningObjectTable> pROT;
  ASSERT_EQ(GetRunningObjectTable(0, &pROT), S_OK);
  CComPtr<IEnumMoniker> pEM;
  ASSERT_EQ(pROT->EnumRunning(&pEM), S_OK);
  // The item's whole name: the manager's address and the process id, in hex.
  wchar_t expected[128];
  // The expected display name carries the manager's address and the process id, both in hex. It
  // has to equal one of the running-table entries exactly.
  std::swprintf(expected, std::size(expected), L"!FilterGraph %08llx pid %08x (DAZ)",
                static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(m_pFGM)), static_cast<unsigned>(getpid()));
  std::vector<std::wstring> names;
  // The increment step releases each moniker once its name has been read. The loop ends as soon as
  // Next stops returning S_OK.
  for (IMoniker* pMoniker = nullptr; pEM->Next(1, &pMoniker, nullptr) == S_OK; pMoniker->Release())
    names.push_back(MonikerDisplayName(pMoniker));
  EXPECT_NE(std::find(names.begin(), names.end(), std::wstring(expected)), names.end())
      << ::testing::PrintToString(names);
  EXPECT_EQ(m_pFGM->RevokeRunningObject(), S_OK);
  EXPECT_EQ(m_pFGM->RevokeRunningObject(), S_FALSE);
}

TEST_F(Manager, PinTestsAndExtraObjects) {
  CComPtr<IBaseFilter> pBF;
  pBF.Attach(CMockFilter::Create(RendererSpec()));
  // The filter is never added to the graph. Pin tests work on any pin, and a null pin gives
  // E_POINTER.
  EXPECT_EQ(m_pFGM->TestPinConnected(MockPin(pBF, 0)), S_FALSE);
  EXPECT_EQ(m_pFGM->TestPinConnected(nullptr), E_POINTER);
  EXPECT_EQ(m_pFGM->TestPinDirection(MockPin(pBF, 0), PINDIR_INPUT), S_OK);
  EXPECT_EQ(m_pFGM->TestPinDirection(MockPin(pBF, 0), PINDIR_OUTPUT), S_FALSE);
  void* pv = nullptr;
  EXPECT_EQ(m_pFGM->FindExtraInterface(IID_IBaseFilter, &pv, false), E_NOINTERFACE);
  EXPECT_EQ(m_pFGM->FindExtraInterface(IID_IBaseFilter, nullptr, false), E_POINTER);
}

TEST_F(Manager, RendersThroughRowsAndRecordsTheDeadEnd) {
  AddDecoderAndRenderer();
  const std::string file = WriteFile("render.bin", "SRC!0123456789");
  AddSource(SourceSpec(), "0,4,,53524321");
  // The video pin renders through decoder and renderer, but the audio pin does not. That gives
  // VFW_S_PARTIAL_RENDER, with exactly one dead end recorded.
  ASSERT_EQ(m_pFGM->RenderFile(W(file).c_str(), nullptr), VFW_S_PARTIAL_RENDER);
  EXPECT_EQ(FilterCount(), 3u);  // source, decoder, renderer
  ASSERT_EQ(m_pFGM->GetDeadEndCount(), 1u);
  std::vector<std::wstring> path;
  std::vector<CMediaType> types;
  ASSERT_EQ(m_pFGM->DescribeDeadEnd(0, path, types), S_OK);
  ASSERT_EQ(path.size(), 1u);
  // A dead end's path names the filter and the pin as "name::pin". For the source, the filter name
  // is the file path.
  EXPECT_EQ(path[0], W(file) + L"::Audio");
  ASSERT_EQ(types.size(), 1u);
  EXPECT_EQ(types[0].subtype, kSubAudioIn);
  // Indices outside 0 to count-1 fail with E_FAIL on both sides, at -1 and at 1 when the count is
  // 1.
  EXPECT_EQ(m_pFGM->DescribeDeadEnd(-1, path, types), E_FAIL);
  EXPECT_EQ(m_pFGM->DescribeDeadEnd(1, path, types), E_FAIL);
  // Never a file named after the drive-letter graph path in the current folder.
  EXPECT_FALSE(std::filesystem::exists("e:\\temp\\out.grf"));
  // A drive-letter path is refused with this code, and no file is created in the current folder.
  EXPECT_EQ(m_pFGM->SaveGraphToFile(L"e:\\temp\\out.grf"), HResult(0x80030003));
}

TEST_F(Manager, SavesTheRenderedGraphAsACompoundFile) {
  AddDecoderAndRenderer();
  const std::string file = WriteFile("save.bin", "SRC!0123456789");
  AddSource(SourceSpec(false), "0,4,,53524321");
  ASSERT_EQ(m_pFGM->RenderFile(W(file).c_str(), nullptr), S_OK);
  // The file is written first, so the save below has to replace existing contents, not fail on
  // them.
  const std::string grf = WriteFile("saved.grf", "old contents are replaced");
  ASSERT_EQ(m_pFGM->SaveGraphToFile(W(grf).c_str()), S_OK);

  CompoundReader reader(grf);
  ASSERT_EQ(reader.Children().size(), 1u);
  EXPECT_EQ(reader.Children()[0].name, u"ActiveMovieGraph");
  std::vector<uint8_t> bytes = reader.Stream(u"ActiveMovieGraph");
  std::u16string text;
  // The stream's text is read as UTF-16 little-endian, two bytes per char. An odd final byte is
  // dropped.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) text += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
  EXPECT_EQ(text.rfind(u"0003\r\nFILTERS\r\n", 0), 0u);
  EXPECT_NE(text.find(u"\"Decoder\" {5C5C0002-0000-0000-0000-000000000002}"), std::u16string::npos);
  EXPECT_NE(text.find(u"\"Out\" 0003 \"Input\""), std::u16string::npos);  // decoder feeds renderer
  EXPECT_NE(text.find(u"CONNECTIONS\r\n"), std::u16string::npos);
  EXPECT_EQ(text.substr(text.size() - 5), u"END\r\n");

  // A folder that does not exist: the storage layer's failure comes back and nothing is created.
  const std::string missing = WriteFile("x", "") + "-missing/dir/out.grf";
  EXPECT_TRUE(FAILED(m_pFGM->SaveGraphToFile(W(missing).c_str())));
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(Manager, DeadEndTwoLevelsDownNamesBothSteps) {
  // The decoder's output type has no renderer: the dead end is the decoder's pin below the source.
  AddRow(DecoderSpec(kClsDeadDecoder, kSubUnknown), L"Dead Decoder", FGMERIT_ABOVE_SYSTEM, MEDIATYPE_Video,
         kSubVideoIn);
  const std::string file = WriteFile("deadend.bin", "SRC!");
  AddSource(SourceSpec(false), "0,4,,53524321");
  // The last candidate's failure comes back (the file reader's, after the mock source's).
  EXPECT_TRUE(FAILED(m_pFGM->RenderFile(W(file).c_str(), nullptr)));
  ASSERT_EQ(m_pFGM->GetDeadEndCount(), 1u);
  std::vector<std::wstring> path;
  std::vector<CMediaType> types;
  ASSERT_EQ(m_pFGM->DescribeDeadEnd(0, path, types), S_OK);
  ASSERT_EQ(path.size(), 2u);
  EXPECT_EQ(path[1], L"Dead Decoder::Out");
  // The decoder that was added during the failed candidate is removed as well, so the graph is
  // empty.
  EXPECT_EQ(FilterCount(), 0u);  // a failed candidate leaves nothing behind
}

TEST_F(Manager, FailedTriesLeaveNoHalfConnections) {
  // A decoder already in the graph takes the source's pin but leads nowhere: after the failed
  // try neither end of that connection may stay connected.
  CComPtr<IBaseFilter> pSrc, pDec;
  pSrc.Attach(CMockFilter::Create(SourceSpec(false)));
  pDec.Attach(CMockFilter::Create(DecoderSpec(kClsDeadDecoder, kSubUnknown)));
  // Both filters are added directly rather than through rows, so the search finds the decoder
  // among the filters already in the graph.
  ASSERT_EQ(m_pFGM->AddFilter(pSrc, L"src"), S_OK);
  ASSERT_EQ(m_pFGM->AddFilter(pDec, L"dec"), S_OK);
  EXPECT_EQ(m_pFGM->Render(MockPin(pSrc, 0)), VFW_E_CANNOT_RENDER);
  // Both ends must be disconnected. Checking only the source pin would miss a decoder input still
  // holding a stale connection.
  EXPECT_EQ(m_pFGM->TestPinConnected(MockPin(pSrc, 0)), S_FALSE);
  EXPECT_EQ(m_pFGM->TestPinConnected(MockPin(pDec, 0)), S_FALSE);
  EXPECT_EQ(FilterCount(), 2u);
}

TEST_F(Manager, CachedFiltersGoBackToTheCacheAfterAFailedTry) {
  CComPtr<IBaseFilter> pSrc, pDec;
  pSrc.Attach(CMockFilter::Create(SourceSpec(false)));
  pDec.Attach(CMockFilter::Create(DecoderSpec(kClsDeadDecoder, kSubUnknown)));
  ASSERT_EQ(m_pFGM->AddFilter(pSrc, L"src"), S_OK);
  // IGraphConfig is reached by QueryInterface on the IGraphBuilder2 face. AddFilterToCache places
  // the decoder in the cache without adding it to the graph.
  CComQIPtr<IGraphConfig> pGC(static_cast<IGraphBuilder2*>(m_pFGM));
  ASSERT_TRUE(pGC);
  ASSERT_EQ(pGC->AddFilterToCache(pDec), S_OK);
  // The walk is over a snapshot: putting the filter back cannot make it come round again.
  EXPECT_EQ(m_pFGM->Render(MockPin(pSrc, 0)), VFW_E_CANNOT_RENDER);
  CComPtr<IEnumFilters> pEF;
  ASSERT_EQ(pGC->EnumCacheFilter(&pEF), S_OK);
  // After the failed try the decoder is back in the cache exactly once, not added twice and not
  // lost.
  EXPECT_EQ(EnumFilterList(pEF).size(), 1u);
  EXPECT_EQ(m_pFGM->TestPinConnected(MockPin(pSrc, 0)), S_FALSE);
  EXPECT_EQ(m_pFGM->TestPinConnected(MockPin(pDec, 0)), S_FALSE);
}

TEST_F(Manager, RowAtExactlyDoUseMeritIsTriedOnATypeMatch) {
  // FGMERIT_DO_USE is the lowest merit still tried, so both rows take part when their type
  // matches.
  AddRow(DecoderSpec(), L"Decoder", FGMERIT_DO_USE, MEDIATYPE_Video, kSubVideoIn);
  AddRow(RendererSpec(), L"Renderer", FGMERIT_DO_USE, MEDIATYPE_Video, MEDIASUBTYPE_RGB24);
  CComPtr<IBaseFilter> pSrc;
  pSrc.Attach(CMockFilter::Create(SourceSpec(false)));
  ASSERT_EQ(m_pFGM->AddFilter(pSrc, L"src"), S_OK);
  EXPECT_EQ(m_pFGM->Render(MockPin(pSrc, 0)), S_OK);
  EXPECT_EQ(FilterCount(), 3u);
  // The source's pin is connected after the render, so a second Connect on it is refused.
  EXPECT_EQ(m_pFGM->Connect(MockPin(pSrc, 0), nullptr), VFW_E_ALREADY_CONNECTED);
}

TEST_F(Manager, BlockedRowsAreNeverTried) {
  // A row at FGMERIT_DO_NOT_USE is skipped before any filter is created, even though its type
  // matches. m_created stays 0.
  CMockRow* blocked = AddRow(DecoderSpec(), L"Blocked", FGMERIT_DO_NOT_USE, MEDIATYPE_Video, kSubVideoIn);
  CComPtr<IBaseFilter> pSrc;
  pSrc.Attach(CMockFilter::Create(SourceSpec(false)));
  ASSERT_EQ(m_pFGM->AddFilter(pSrc, L"src"), S_OK);
  EXPECT_EQ(m_pFGM->Render(MockPin(pSrc, 0)), VFW_E_CANNOT_RENDER);
  EXPECT_EQ(blocked->m_created, 0);
}

TEST_F(Manager, LoopsAndSameClassChainsAreRefused) {
  MockFilterSpec loop;
  loop.clsid = kClsLoop;
  // The input accepts any video subtype and the output offers kSubVideoIn. An output of this class
  // therefore fits an input of the same class.
  loop.pins.push_back({L"In", PINDIR_INPUT, {{MEDIATYPE_Video, GUID_NULL}}});
  loop.pins.push_back({L"Out", PINDIR_OUTPUT, {{MEDIATYPE_Video, kSubVideoIn}}});
  CComPtr<IBaseFilter> a, b, c;
  a.Attach(CMockFilter::Create(loop));
  b.Attach(CMockFilter::Create(loop));
  ASSERT_EQ(m_pFGM->AddFilter(a, L"a"), S_OK);
  ASSERT_EQ(m_pFGM->AddFilter(b, L"b"), S_OK);
  // A filter's own output to its own input closes a loop and is refused as circular.
  EXPECT_EQ(m_pFGM->ConnectDirect(MockPin(a, 1), MockPin(a, 0), nullptr), VFW_E_CIRCULAR_GRAPH);
  // Two distinct filters of the same class may not be chained, even with matching types.
  EXPECT_EQ(m_pFGM->ConnectDirect(MockPin(a, 1), MockPin(b, 0), nullptr), VFW_E_CANNOT_CONNECT);

  // Filters whose class cannot be told are no class: they may follow each other.
  loop.clsid = GUID_NULL;
  CComPtr<IBaseFilter> x, y;
  x.Attach(CMockFilter::Create(loop));
  y.Attach(CMockFilter::Create(loop));
  ASSERT_EQ(m_pFGM->AddFilter(x, L"x"), S_OK);
  ASSERT_EQ(m_pFGM->AddFilter(y, L"y"), S_OK);
  // With a null class, x feeding y is allowed. y back into x would close a loop, and that is still
  // refused.
  EXPECT_EQ(m_pFGM->ConnectDirect(MockPin(x, 1), MockPin(y, 0), nullptr), S_OK);
  EXPECT_EQ(m_pFGM->ConnectDirect(MockPin(y, 1), MockPin(x, 0), nullptr), VFW_E_CIRCULAR_GRAPH);
}

TEST_F(Manager, Rgb24FirstTypeOrder) {
  MockFilterSpec out;
  // The output offers YUY2 first, then RGB24 with VideoInfo2, then RGB24 with VideoInfo, so list
  // order alone does not decide the result.
  out.pins.push_back({L"Out",
                      PINDIR_OUTPUT,
                      {{MEDIATYPE_Video, MEDIASUBTYPE_YUY2, FORMAT_VideoInfo},
                       {MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo2},
                       {MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo}}});
  struct Case {
    std::vector<MockType> accepted;
    GUID subtype, format;
  };
  // Traced: an input taking any video subtype gets RGB24 with VideoInfo, ahead of the earlier
  // VideoInfo2 entry. An input listing RGB24 with VideoInfo2 gets that one. An input taking only
  // YUY2 falls back to YUY2 with VideoInfo.
  const Case cases[] = {
      {{{MEDIATYPE_Video, GUID_NULL}}, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo},
      {{{MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo2}, {MEDIATYPE_Video, MEDIASUBTYPE_YUY2}},
       MEDIASUBTYPE_RGB24,
       FORMAT_VideoInfo2},
      {{{MEDIATYPE_Video, MEDIASUBTYPE_YUY2}}, MEDIASUBTYPE_YUY2, FORMAT_VideoInfo},
  };
  for (const Case& c : cases) {
    MockFilterSpec in;
    in.pins.push_back({L"In", PINDIR_INPUT, c.accepted});
    CComPtr<IBaseFilter> pOut, pIn;
    pOut.Attach(CMockFilter::Create(out));
    pIn.Attach(CMockFilter::Create(in));
    ASSERT_EQ(m_pFGM->AddFilter(pOut, nullptr), S_OK);
    ASSERT_EQ(m_pFGM->AddFilter(pIn, nullptr), S_OK);
    ASSERT_EQ(m_pFGM->ConnectPinToFilterPreferring(MockPin(pOut, 0), pIn, nullptr, true, true), S_OK);
    CMediaType mt = ConnectionType(MockPin(pIn, 0));
    EXPECT_EQ(mt.subtype, c.subtype);
    EXPECT_EQ(mt.formattype, c.format);
    // Both filters are removed each round, so the next case starts with only its own two filters
    // in the graph.
    m_pFGM->RemoveFilter(pOut);
    m_pFGM->RemoveFilter(pIn);
  }
}

TEST_F(Manager, RemoveDownstreamClearsTheBranchAndReportsFailures) {
  AddDecoderAndRenderer();
  CComPtr<IBaseFilter> pSrc;
  pSrc.Attach(CMockFilter::Create(SourceSpec(false)));
  ASSERT_EQ(m_pFGM->AddFilter(pSrc, L"src"), S_OK);
  ASSERT_EQ(m_pFGM->Render(MockPin(pSrc, 0)), S_OK);
  ASSERT_EQ(FilterCount(), 3u);
  // The decoder is found through the connection, since Render created it from a row.
  CComPtr<IBaseFilter> pDec = PinOwner(ConnectedPin(MockPin(pSrc, 0)));
  // An input pin has nothing downstream of it, so the call succeeds and no filter is removed.
  EXPECT_EQ(m_pFGM->RemoveDownstream(FirstPin(pDec, PINDIR_INPUT)), S_OK);  // an input pin: nothing
  EXPECT_EQ(FilterCount(), 3u);
  // Starting from the source removes the decoder and the renderer, and keeps the source itself.
  EXPECT_EQ(m_pFGM->RemoveDownstream(pSrc), S_OK);
  EXPECT_EQ(FilterCount(), 1u);
  // The manager is neither a pin nor a filter, so the call returns E_INVALIDARG.
  EXPECT_EQ(m_pFGM->RemoveDownstream(static_cast<IGraphBuilder2*>(m_pFGM)), E_INVALIDARG);

  // A pin that refuses to disconnect makes the removal fail, and the caller hears of it.
  MockFilterSpec stubborn = RendererSpec();
  // The sink's type is changed so it connects straight to the source's kSubVideoIn pin.
  stubborn.pins[0].types = {{MEDIATYPE_Video, kSubVideoIn}};
  stubborn.failInputDisconnect = true;
  CComPtr<IBaseFilter> pSink;
  pSink.Attach(CMockFilter::Create(stubborn));
  ASSERT_EQ(m_pFGM->AddFilter(pSink, L"sink"), S_OK);
  ASSERT_EQ(m_pFGM->ConnectDirect(MockPin(pSrc, 0), MockPin(pSink, 0), nullptr), S_OK);
  // The sink's input refuses to disconnect, and that failure is returned instead of being
  // swallowed.
  EXPECT_TRUE(FAILED(m_pFGM->RemoveDownstream(pSrc)));
}

TEST_F(Manager, AbortFromAnotherThreadStopsTheBuildBetweenCandidates) {
  std::promise<void> started;
  std::promise<void> aborted;
  std::shared_future<void> abortedFuture = aborted.get_future().share();
  CMockRow* first = AddRow(DecoderSpec(), L"First", FGMERIT_ABOVE_SYSTEM, MEDIATYPE_Video, kSubVideoIn);
  // The hook runs on the building thread while the first row is tried. It signals the start, waits
  // until Abort has returned, and then fails. The abort therefore lands after one candidate and
  // before the next.
  first->m_hook = [&]() {
    started.set_value();
    abortedFuture.wait();
    return E_FAIL;
  };
  CMockRow* second = AddRow(DecoderSpec(), L"Second", FGMERIT_DO_USE, MEDIATYPE_Video, kSubVideoIn);
  CComPtr<IBaseFilter> pSrc;
  pSrc.Attach(CMockFilter::Create(SourceSpec(false)));
  ASSERT_EQ(m_pFGM->AddFilter(pSrc, L"src"), S_OK);

  std::thread aborter([&]() {
    started.get_future().wait();
    // The build thread is blocked inside the hook. If Abort waited on the build's lock, the two
    // threads would deadlock.
    m_pFGM->Abort();  // must not wait for the build's lock
    aborted.set_value();
  });
  EXPECT_EQ(m_pFGM->Render(MockPin(pSrc, 0)), E_ABORT);
  aborter.join();
  // The second row is never created, so the abort is checked before each candidate is created.
  EXPECT_EQ(second->m_created, 0);
  // The next build starts afresh.
  first->m_hook = nullptr;
  AddRow(RendererSpec(), L"Renderer", FGMERIT_DO_USE, MEDIATYPE_Video, MEDIASUBTYPE_RGB24);
  // A renderer is added and the hook cleared. Success here shows the abort from the previous build
  // no longer applies.
  EXPECT_EQ(m_pFGM->Render(MockPin(pSrc, 0)), S_OK);
}

TEST_F(Manager, RenderExRules) {
  CComPtr<IBaseFilter> pSrc;
  pSrc.Attach(CMockFilter::Create(SourceSpec(false)));
  ASSERT_EQ(m_pFGM->AddFilter(pSrc, L"src"), S_OK);
  // Flags other than AM_RENDEREX_RENDERTOEXISTINGRENDERERS, a non-null context and a null pin each
  // give E_INVALIDARG.
  EXPECT_EQ(m_pFGM->RenderEx(MockPin(pSrc, 0), 2, nullptr), E_INVALIDARG);
  DWORD context = 0;
  EXPECT_EQ(m_pFGM->RenderEx(MockPin(pSrc, 0), 0, &context), E_INVALIDARG);
  EXPECT_EQ(m_pFGM->RenderEx(nullptr, 0, nullptr), E_INVALIDARG);
  // The graph holds no renderer to reuse, so the render fails instead of searching the rows.
  EXPECT_EQ(m_pFGM->RenderEx(MockPin(pSrc, 0), AM_RENDEREX_RENDERTOEXISTINGRENDERERS, nullptr), VFW_E_CANNOT_RENDER);
}

// ---- the rules of Connect and RenderEx that only some graphs meet

namespace {

DEFINE_GUID_STR(kClsSink, "{5C5C0002-0000-0000-0000-000000000006}");

// A filter with one input pin taking the source's video, and nothing else.
MockFilterSpec SinkSpec(const CLSID& clsid = kClsSink) {
  MockFilterSpec s;
  s.clsid = clsid;
  s.pins.push_back({L"In", PINDIR_INPUT, {{MEDIATYPE_Video, kSubVideoIn}}});
  return s;
}

}  // namespace

TEST_F(Manager, ConnectLeavesTheAudioRecorderAloneBelowTheFfdshowDecoder) {
  struct Case {
    CLSID upstream;
    HRESULT hr;
  };
  // A sink rendered the pin: S_FALSE, since the sink has no output pin to render further.
  for (const Case& c : {Case{CLSID_FfdshowVideoDecoder, VFW_E_CANNOT_RENDER}, Case{kClsSource, S_FALSE}}) {
    MockFilterSpec upstream = SourceSpec(false);
    upstream.clsid = c.upstream;
    CComPtr<IBaseFilter> pUp, pRecorder;
    pUp.Attach(CMockFilter::Create(upstream));
    pRecorder.Attach(CMockFilter::Create(SinkSpec(CLSID_AudioRecord)));
    ASSERT_EQ(m_pFGM->AddFilter(pUp, L"up"), S_OK);
    ASSERT_EQ(m_pFGM->AddFilter(pRecorder, L"recorder"), S_OK);
    EXPECT_EQ(m_pFGM->Render(MockPin(pUp, 0)), c.hr);
    // SUCCEEDED(S_FALSE) is true, so the second case expects the recorder connected.
    EXPECT_EQ(m_pFGM->TestPinConnected(MockPin(pRecorder, 0)), SUCCEEDED(c.hr) ? S_OK : S_FALSE);
    m_pFGM->RemoveFilter(pUp);
    m_pFGM->RemoveFilter(pRecorder);
  }
}

TEST_F(Manager, StreamBuilderOfThePinIsAskedFirstAndBackedOutOnFailure) {
  struct Case {
    HRESULT builder;
    bool toInputPin;  // Connect to a given input pin: the builder is not asked
    HRESULT hr;
    int renders, backouts;
    bool sinkConnected;
  };
  // In the first case the builder renders the pin alone. In the second it fails and is backed out
  // once, then the sink takes the pin. In the third, Connect to the sink's pin never asks the
  // builder.
  const Case cases[] = {
      {S_OK, false, S_OK, 1, 0, false},
      // A failed builder leaves the pin to the usual search: the sink in the graph takes it.
      {E_FAIL, false, S_FALSE, 1, 1, true},
      {S_OK, true, S_OK, 0, 0, true},
  };
  for (const Case& c : cases) {
    auto builder = std::make_shared<MockStreamBuilder>();
    builder->renderResult = c.builder;
    MockFilterSpec source = SourceSpec(false);
    source.pins[0].streamBuilder = builder;
    CComPtr<IBaseFilter> pSrc, pSink;
    pSrc.Attach(CMockFilter::Create(source));
    pSink.Attach(CMockFilter::Create(SinkSpec()));
    ASSERT_EQ(m_pFGM->AddFilter(pSrc, L"src"), S_OK);
    ASSERT_EQ(m_pFGM->AddFilter(pSink, L"sink"), S_OK);
    EXPECT_EQ(c.toInputPin ? m_pFGM->Connect(MockPin(pSrc, 0), MockPin(pSink, 0)) : m_pFGM->Render(MockPin(pSrc, 0)),
              c.hr);
    EXPECT_EQ(builder->renders, c.renders);
    EXPECT_EQ(builder->backouts, c.backouts);
    EXPECT_EQ(m_pFGM->TestPinConnected(MockPin(pSink, 0)), c.sinkConnected ? S_OK : S_FALSE);
    m_pFGM->RemoveFilter(pSrc);
    m_pFGM->RemoveFilter(pSink);
  }
}

TEST_F(Manager, RenderToExistingRenderersFindsThemByFlagsOrByTheirPins) {
  struct Case {
    const char* what;
    int miscFlags, internalConnections;
    HRESULT hr;
  };
  // Going by the case labels, -1 leaves that answer unavailable. When flags are given they decide
  // alone: flags without the renderer bit fail even though the pins lead nowhere. The pins are
  // consulted only when there are no flags.
  const Case cases[] = {
      {"renderer flag", AM_FILTER_MISC_FLAGS_IS_RENDERER, -1, S_OK},
      {"pins lead nowhere", -1, 0, S_OK},
      {"flags without the renderer bit", 0, 0, VFW_E_CANNOT_RENDER},  // the flags decide
      {"pins lead on", -1, 1, VFW_E_CANNOT_RENDER},
      {"neither", -1, -1, VFW_E_CANNOT_RENDER},
  };
  for (const Case& c : cases) {
    MockFilterSpec sink = SinkSpec();
    sink.miscFlags = c.miscFlags;
    sink.internalConnections = c.internalConnections;
    CComPtr<IBaseFilter> pSrc, pSink;
    pSrc.Attach(CMockFilter::Create(SourceSpec(false)));
    pSink.Attach(CMockFilter::Create(sink));
    ASSERT_EQ(m_pFGM->AddFilter(pSrc, L"src"), S_OK);
    ASSERT_EQ(m_pFGM->AddFilter(pSink, L"sink"), S_OK);
    EXPECT_EQ(m_pFGM->RenderEx(MockPin(pSrc, 0), AM_RENDEREX_RENDERTOEXISTINGRENDERERS, nullptr), c.hr) << c.what;
    // On failure the sink's pin must stay unconnected, so no half connection is left behind.
    EXPECT_EQ(m_pFGM->TestPinConnected(MockPin(pSink, 0)), c.hr == S_OK ? S_OK : S_FALSE) << c.what;
    m_pFGM->RemoveFilter(pSrc);
    m_pFGM->RemoveFilter(pSink);
  }
}

TEST_F(Manager, DeadEndsAreRecordedOnlyForPinsThatOfferARealType) {
  struct Case {
    std::vector<MockType> offered;
    size_t deadEnds;
  };
  // A pin offering only MEDIATYPE_Stream with a null subtype, or offering no types at all, records
  // no dead end. Adding a video type records one.
  const Case cases[] = {
      {{{MEDIATYPE_Stream, GUID_NULL}}, 0},
      {{{MEDIATYPE_Stream, GUID_NULL}, {MEDIATYPE_Video, kSubUnknown}}, 1},
      {{}, 0},
  };
  for (const Case& c : cases) {
    MockFilterSpec source;
    source.clsid = kClsSource;
    source.pins.push_back({L"Out", PINDIR_OUTPUT, c.offered});
    CComPtr<IBaseFilter> pSrc;
    pSrc.Attach(CMockFilter::Create(source));
    ASSERT_EQ(m_pFGM->AddFilter(pSrc, L"src"), S_OK);
    EXPECT_EQ(m_pFGM->Render(MockPin(pSrc, 0)), VFW_E_CANNOT_RENDER);
    EXPECT_EQ(m_pFGM->GetDeadEndCount(), c.deadEnds);
    m_pFGM->RemoveFilter(pSrc);
  }
}

TEST_F(Manager, ConnectionToAGivenPinIsNeverMadeIntoASink) {
  // The target refuses the source's type, and a sink in the graph takes it: the sink cannot lead
  // on to the target, so the connection fails and the sink is let go again.
  MockFilterSpec target = SinkSpec(kClsRenderer);
  // The target accepts only kSubUnknown, so it refuses the source's kSubVideoIn while the sink
  // would accept it.
  target.pins[0].types = {{MEDIATYPE_Video, kSubUnknown}};
  CComPtr<IBaseFilter> pSrc, pSink, pTarget;
  pSrc.Attach(CMockFilter::Create(SourceSpec(false)));
  pSink.Attach(CMockFilter::Create(SinkSpec()));
  pTarget.Attach(CMockFilter::Create(target));
  for (IBaseFilter* pBF : {pSrc.p, pSink.p, pTarget.p}) ASSERT_EQ(m_pFGM->AddFilter(pBF, nullptr), S_OK);
  EXPECT_EQ(m_pFGM->Connect(MockPin(pSrc, 0), MockPin(pTarget, 0)), VFW_E_CANNOT_CONNECT);
  // The sink was tried as an intermediate and then let go again, so neither it nor the source
  // stays connected.
  EXPECT_EQ(m_pFGM->TestPinConnected(MockPin(pSink, 0)), S_FALSE);
  EXPECT_EQ(m_pFGM->TestPinConnected(MockPin(pSrc, 0)), S_FALSE);
}

// Pins named with "~" are never rendered automatically and connected pins are not rendered again:
// a filter with no other output pin has nothing left to render, which is S_FALSE, a success. A
// source of that kind is a rendered file.
TEST_F(Manager, NothingLeftToRenderIsSFalseAndRenderFileKeepsTheSource) {
  const std::string file = WriteFile("hidden.bin", "SRC!0123456789");
  struct Case {
    std::vector<const wchar_t*> pins;
    HRESULT hr;
    size_t filters;
  } cases[] = {
      {{L"~Video"}, S_FALSE, 1},
      {{L"~Video", L"~Audio"}, S_FALSE, 1},
      {{L"Video", L"~Audio"}, S_OK, 3},  // the hidden pin is no failed pin
  };
  for (const Case& c : cases) {
    // The trace value tells the cases apart: 1 pin with S_FALSE gives 11, 2 pins with S_FALSE give
    // 21, and 2 pins with S_OK give 20.
    SCOPED_TRACE(c.pins.size() * 10 + static_cast<size_t>(c.hr));
    // Each case needs a manager with empty tables and an empty graph. TearDown releases the last
    // one.
    m_pFGM->NonDelegatingRelease();  // a fresh graph manager for each case
    m_pFGM = new CFGManager("test", nullptr);
    m_pFGM->NonDelegatingAddRef();
    AddDecoderAndRenderer();
    MockFilterSpec source;
    source.clsid = kClsSource;
    source.fileSource = true;
    for (const wchar_t* name : c.pins) source.pins.push_back({name, PINDIR_OUTPUT, {{MEDIATYPE_Video, kSubVideoIn}}});
    AddSource(source, "0,4,,53524321");
    EXPECT_EQ(m_pFGM->RenderFile(W(file).c_str(), nullptr), c.hr);
    EXPECT_EQ(FilterCount(), c.filters);
    // Hidden pins are skipped, not failed, so they never add a dead end.
    EXPECT_EQ(m_pFGM->GetDeadEndCount(), 0u);
  }

  // A filter whose only free output pin is hidden, its other output already connected.
  MockFilterSpec split = SourceSpec(false);
  // Pin 0 is the normal video pin and pin 1 is the hidden one.
  split.pins.push_back({L"~Hidden", PINDIR_OUTPUT, {{MEDIATYPE_Video, kSubVideoIn}}});
  CComPtr<IBaseFilter> pSplit, pSink;
  pSplit.Attach(CMockFilter::Create(split));
  pSink.Attach(CMockFilter::Create(SinkSpec()));
  ASSERT_EQ(m_pFGM->AddFilter(pSplit, L"split"), S_OK);
  ASSERT_EQ(m_pFGM->AddFilter(pSink, L"sink"), S_OK);
  ASSERT_EQ(m_pFGM->ConnectDirect(MockPin(pSplit, 0), MockPin(pSink, 0), nullptr), S_OK);
  // With pin 0 connected and pin 1 hidden, nothing is left to render. The result is S_FALSE, and
  // the hidden pin stays free.
  EXPECT_EQ(m_pFGM->ConnectFilterToPin(pSplit, nullptr), S_FALSE);
  EXPECT_EQ(m_pFGM->TestPinConnected(MockPin(pSplit, 1)), S_FALSE);
}
