// The AVI hand-over, with stand-ins for the system file reader and AVI splitter registered in this
// test process only (its own executable, so other tests keep the runtime's real classes).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "MockFilters.h"
#include "graph/FGManager.h"
#include "graph/GraphUtil.h"
#include "graph/InternalFilterIds.h"
#include "graph/SourceTypes.h"
#include "platform/com/classes.h"
#include "platform/dshow/runtime.h"

using namespace graphutil;

namespace {

// The streaming runtime is registered once, while the test binary starts up. SetUp asserts the
// result, so a failed registration fails each test cleanly before any manager is built.
const bool kRuntime = SUCCEEDED(RegisterStreamingRuntime());
DEFINE_GUID_STR(kSubVideo, "{5C5C0005-0000-0000-0000-000000000001}");

// This replaces whatever class is registered under clsid for the whole process. The lambda
// captures spec by value, so each creation builds a fresh CMockFilter from that copy. The unnamed
// outer unknown is ignored, and creation always reports S_OK.
void RegisterMock(const CLSID& clsid, const MockFilterSpec& spec) {
  CoRegisterClass(clsid, [spec](IUnknown*, IUnknown** ppUnk) -> HRESULT {
    // The IBaseFilter from Create is cast back to CMockFilter and then to its non-delegating
    // unknown. That identity is what the creator hands back through ppUnk.
    IBaseFilter* pBF = CMockFilter::Create(spec);
    *ppUnk = reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(static_cast<CMockFilter*>(pBF)));
    return S_OK;
  });
}

// This is a file source with a single output pin offering MEDIATYPE_Stream with a null subtype.
// The splitter's input pin has to accept that type for the hand-over to connect.
MockFilterSpec Reader() {
  MockFilterSpec s;
  s.clsid = CLSID_AsyncReader;
  s.fileSource = true;
  s.pins.push_back({L"Output", PINDIR_OUTPUT, {{MEDIATYPE_Stream, GUID_NULL}}});
  return s;
}

// With acceptsStream false, the input pin takes only MEDIATYPE_Text. The reader's stream pin then
// has nothing to connect to, which is the failure the third test relies on.
MockFilterSpec Splitter(bool acceptsStream) {
  MockFilterSpec s;
  s.clsid = CLSID_AviSplitter;
  s.pins.push_back({L"input pin", PINDIR_INPUT, {{acceptsStream ? MEDIATYPE_Stream : MEDIATYPE_Text, GUID_NULL}}});
  s.pins.push_back({L"Stream 00", PINDIR_OUTPUT, {{MEDIATYPE_Video, kSubVideo}}});
  return s;
}

class HandOver : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kRuntime);
    // Both classes are registered again in every SetUp.
    // AFailedHandOverFailsTheCandidateAndLeavesNothing overrides the splitter, and that change
    // would otherwise leak into later tests.
    RegisterMock(CLSID_AsyncReader, Reader());
    RegisterMock(CLSID_AviSplitter, Splitter(true));
    m_pFGM = new CFGManager("test", nullptr);
    m_pFGM->NonDelegatingAddRef();
    MockFilterSpec avi;
    avi.clsid = CLSID_AviSourceFilter;
    avi.fileSource = true;
    // Source row for CLSID_AviSourceFilter with FGMERIT_DO_USE. The first test expects the filter
    // that comes back to be the splitter, with the reader in front of it, not a filter of this
    // row's class.
    auto* row = new CMockRow(avi, L"", FGMERIT_DO_USE);
    row->AddCheckBytes("0,4,,52494646,8,4,,41564920");
    row->SetSourceType(SOURCE_TYPE_AVI);
    m_pFGM->AddSourceRow(row);
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "scissel-handover";
    std::filesystem::create_directories(dir);
    m_file = (dir / "clip.AVI").wstring();
    // The length argument is needed because the literal holds NUL bytes. Without it the string
    // would stop after the fourth byte and the file would be 5 bytes long instead of 16.
    std::ofstream(dir / "clip.AVI", std::ios::binary) << std::string("RIFF\x10\0\0\0AVI LIST", 16);
  }
  void TearDown() override { m_pFGM->NonDelegatingRelease(); }

  CFGManager* m_pFGM = nullptr;
  std::wstring m_file;
};

}  // namespace

// After the hand-over there are exactly two filters. The reader is named after the file, has
// loaded that path, and its output pin is connected to the returned splitter.
TEST_F(HandOver, AviFilesPlayThroughTheFileReaderAndTheAviSplitter) {
  CComPtr<IBaseFilter> pBF;
  int type = 0;
  ASSERT_EQ(m_pFGM->AddSourceFilterEx(m_file.c_str(), m_file.c_str(), &pBF, &type), S_OK);
  EXPECT_EQ(type, static_cast<int>(SOURCE_TYPE_AVI));
  EXPECT_EQ(FilterClsid(pBF), CLSID_AviSplitter);
  EXPECT_EQ(FilterName(pBF), L"AVI Splitter");
  auto filters = GraphFilters(m_pFGM);
  ASSERT_EQ(filters.size(), 2u);
  CComPtr<IBaseFilter> pReader;
  ASSERT_EQ(m_pFGM->FindFilterByName(m_file.c_str(), &pReader), S_OK);
  EXPECT_EQ(FilterClsid(pReader), CLSID_AsyncReader);
  EXPECT_EQ(static_cast<CMockFilter*>(pReader.p)->m_loaded, m_file);
  EXPECT_EQ(m_pFGM->TestPinConnected(FirstPin(pReader, PINDIR_OUTPUT)), S_OK);
}

// The splitter's kSubVideo output has no renderer, so every candidate fails. Each failed
// candidate, including its file reader, is removed, and the graph ends up empty.
TEST_F(HandOver, AFailedRenderRemovesTheFileReaderToo) {
  // Nothing renders the splitter's stream, nor the reader of the last group.
  EXPECT_TRUE(FAILED(m_pFGM->RenderFile(m_file.c_str(), nullptr)));
  EXPECT_TRUE(GraphFilters(m_pFGM).empty());
}

TEST_F(HandOver, AFailedHandOverFailsTheCandidateAndLeavesNothing) {
  // This registration takes effect before the call below, because each creation goes through the
  // class table as it stands at that moment.
  RegisterMock(CLSID_AviSplitter, Splitter(false));
  CComPtr<IBaseFilter> pBF;
  int type = 0;
  // The next candidate, the file reader of the last group, loads the file instead.
  ASSERT_EQ(m_pFGM->AddSourceFilterEx(m_file.c_str(), m_file.c_str(), &pBF, &type), S_OK);
  EXPECT_EQ(type, static_cast<int>(SOURCE_TYPE_SYSTEM));
  EXPECT_EQ(FilterClsid(pBF), CLSID_AsyncReader);
  EXPECT_EQ(GraphFilters(m_pFGM).size(), 1u);
}
