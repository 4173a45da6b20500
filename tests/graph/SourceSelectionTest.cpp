// Source selection: candidate groups for a name, the order in which they are tried, the reported
// source type, and what a failed or replaced candidate leaves in the graph.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "MockFilters.h"
#include "graph/FGManager.h"
#include "graph/GraphUtil.h"
#include "graph/GraphUuids.h"
#include "graph/SourceTypes.h"
#include "platform/com/classes.h"
#include "platform/dshow/asyncreader.h"
#include "platform/dshow/runtime.h"
#include "platform/win/registry.h"
#include "platform/win/text.h"

using namespace graphutil;

namespace {

const bool kRuntime = SUCCEEDED(RegisterStreamingRuntime());

DEFINE_GUID_STR(kClsA, "{5C5C0003-0000-0000-0000-000000000001}");
DEFINE_GUID_STR(kClsB, "{5C5C0003-0000-0000-0000-000000000002}");
DEFINE_GUID_STR(kClsRegistered, "{5C5C0003-0000-0000-0000-000000000003}");
DEFINE_GUID_STR(kMajor, "{5C5C0003-0000-0000-0000-0000000000AA}");
DEFINE_GUID_STR(kSubtype, "{5C5C0003-0000-0000-0000-0000000000BB}");

MockFilterSpec Source(const CLSID& clsid, std::vector<MockType> outTypes = {{MEDIATYPE_Video, kSubtype}}) {
  MockFilterSpec s;
  s.clsid = clsid;
  s.fileSource = true;
  if (!outTypes.empty()) s.pins.push_back({L"Output", PINDIR_OUTPUT, outTypes});
  return s;
}

// Puts a mock source class into the class table, as installed software would be.
void RegisterMockClass(const CLSID& clsid, const MockFilterSpec& spec) {
  CoRegisterClass(clsid, [spec](IUnknown*, IUnknown** ppUnk) -> HRESULT {
    IBaseFilter* pBF = CMockFilter::Create(spec);
    *ppUnk = reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(static_cast<CMockFilter*>(pBF)));
    return S_OK;
  });
}

void SetString(HKEY key, const wchar_t* name, const std::wstring& value) {
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

HKEY CreateKey(const std::wstring& path) {
  HKEY key = nullptr;
  RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  return key;
}

class SourceSelection : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kRuntime);
    m_pFGM = new CFGManager("test", nullptr);
    m_pFGM->NonDelegatingAddRef();
    m_dir = std::filesystem::temp_directory_path() / "scissel-source-selection";
    std::filesystem::create_directories(m_dir);
  }
  void TearDown() override { m_pFGM->NonDelegatingRelease(); }

  CMockRow* Row(const MockFilterSpec& spec, int sourceType, std::initializer_list<const char*> checkBytes,
                std::initializer_list<const wchar_t*> extensions = {},
                std::initializer_list<const wchar_t*> protocols = {}) {
    auto* row = new CMockRow(spec, L"", FGMERIT_DO_USE);
    for (auto* c : checkBytes) row->AddCheckBytes(c);
    for (auto* e : extensions) row->AddExtension(e);
    for (auto* p : protocols) row->AddProtocol(p);
    row->SetSourceType(sourceType);
    m_pFGM->AddSourceRow(row);
    return row;
  }
  std::wstring File(const std::string& name, const std::string& bytes) {
    std::filesystem::path path = m_dir / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.wstring();
  }
  CMockFilter* Add(const std::wstring& name, HRESULT* phr, int* pType) {
    IBaseFilter* pBF = nullptr;
    *phr = m_pFGM->AddSourceFilterEx(name.c_str(), name.c_str(), &pBF, pType);
    m_source.Attach(pBF);
    return static_cast<CMockFilter*>(pBF);
  }
  size_t FilterCount() { return GraphFilters(m_pFGM).size(); }

  CFGManager* m_pFGM = nullptr;
  CComPtr<IBaseFilter> m_source;
  std::filesystem::path m_dir;
};

}  // namespace

TEST_F(SourceSelection, CheckBytesBeforeExtensionAndTableOrderWithinAGroup) {
  CMockRow* byExtension = Row(Source(kClsA), 0x10, {}, {L".abc"});
  CMockRow* first = Row(Source(kClsB), 0x20, {"0,4,,41424344"});
  CMockRow* second = Row(Source(kClsB), 0x40, {"0,2,,4142"});
  const std::wstring path = File("order.ABC", "ABCD....");
  HRESULT hr;
  int type = -1;
  CMockFilter* pSource = Add(path, &hr, &type);
  ASSERT_EQ(hr, S_OK);
  EXPECT_EQ(type, 0x20);
  EXPECT_EQ(first->m_created, 1);
  EXPECT_EQ(second->m_created + byExtension->m_created, 0);
  EXPECT_EQ(pSource->m_loaded, path);
  EXPECT_EQ(FilterCount(), 1u);
}

TEST_F(SourceSelection, FailedCandidatesLeaveNothingAndTheNextLoads) {
  MockFilterSpec failing = Source(kClsA);
  failing.loadResult = VFW_E_INVALID_FILE_FORMAT;
  Row(failing, 0x10, {"0,1,,41"});
  MockFilterSpec noFileSource = Source(kClsA);
  noFileSource.fileSource = false;
  Row(noFileSource, 0x20, {"0,1,,41"});
  Row(Source(kClsB), 0x40, {}, {L".bin"});
  HRESULT hr;
  int type = -1;
  Add(File("fallback.bin", "A"), &hr, &type);
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(type, 0x40);
  EXPECT_EQ(FilterCount(), 1u);
}

TEST_F(SourceSelection, MissingFilesAndNamesThatAreNoFiles) {
  Row(Source(kClsA), 0x10, {}, {}, {L"http"});
  HRESULT hr;
  int type = -1;
  for (const wchar_t* name : {L"/no/such/file.avi", L"C:\\movies\\x.AVI", L"file:///no/such/file.avi"}) {
    Add(name, &hr, &type);
    EXPECT_EQ(hr, VFW_E_NOT_FOUND) << name;
  }
  CFGFilterList fl;
  EXPECT_EQ(m_pFGM->CollectSourceCandidates(nullptr, fl), E_POINTER);
  // Every loader fails, the system's file reader included (replaced for this case by a source
  // that refuses every file): the caller is told no source could load the file.
  MockFilterSpec refusing = Source(kClsA);
  refusing.loadResult = VFW_E_INVALID_FILE_FORMAT;
  Row(refusing, 0x10, {"0,2,,7A7A"});
  RegisterMockClass(CLSID_AsyncReader, refusing);
  Add(File("nobody.xyz", "zz"), &hr, &type);
  CoRegisterClass(CLSID_AsyncReader, MakeClassCreator<CFileSourceAsync>());
  EXPECT_EQ(hr, VFW_E_CANNOT_LOAD_SOURCE_FILTER);
  EXPECT_EQ(FilterCount(), 0u);
}

TEST_F(SourceSelection, UrlsGoToProtocolSourcesWithTheTrimmedName) {
  CMockRow* http = Row(Source(kClsA), SOURCE_TYPE_SHOUTCAST, {}, {}, {L"http"});
  HRESULT hr;
  int type = -1;
  CMockFilter* pSource = Add(L"  http://127.0.0.1/stream", &hr, &type);
  ASSERT_EQ(hr, S_OK);
  EXPECT_EQ(type, static_cast<int>(SOURCE_TYPE_SHOUTCAST));
  EXPECT_EQ(http->m_created, 1);
  EXPECT_EQ(pSource->m_loaded, L"http://127.0.0.1/stream");

  CFGFilterList fl;
  ASSERT_EQ(m_pFGM->CollectSourceCandidates(L"http://127.0.0.1/x.mp3", fl), S_OK);
  std::vector<CLSID> classes;
  for (CFGFilter* f : fl.GetSortedFilters()) classes.push_back(f->GetCLSID());
  ASSERT_GE(classes.size(), 2u);
  EXPECT_EQ(classes.front(), kClsA);
  EXPECT_EQ(classes[classes.size() - 2], CLSID_URLReader);
  EXPECT_EQ(classes.back(), CLSID_AsyncReader);
}

// A URL reads the source for its extension under its protocol's "Extensions" key; a URL without
// an extension reads the key's default value, the value named by the empty extension.
TEST_F(SourceSelection, UrlSourcesByExtensionUnderTheProtocolKey) {
  HKEY key = CreateKey(L"scisseltest\\Extensions");
  SetString(key, L"", GuidToWString(kClsA));
  SetString(key, L".xyz", GuidToWString(kClsB));
  RegCloseKey(key);
  const struct {
    const wchar_t* name;
    std::vector<CLSID> classes;
  } cases[] = {
      {L"scisseltest://host/stream", {kClsA, CLSID_URLReader, CLSID_AsyncReader}},
      {L"scisseltest://host/clip.XYZ", {kClsB, CLSID_URLReader, CLSID_AsyncReader}},
      {L"scisseltest://host/clip.abc", {CLSID_URLReader, CLSID_AsyncReader}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUtf8String(c.name));
    CFGFilterList fl;
    ASSERT_EQ(m_pFGM->CollectSourceCandidates(c.name, fl), S_OK);
    std::vector<CLSID> classes;
    for (CFGFilter* f : fl.GetSortedFilters()) classes.push_back(f->GetCLSID());
    EXPECT_EQ(classes, c.classes);
  }
  RegDeleteTreeW(HKEY_CLASSES_ROOT, L"scisseltest");
}

TEST_F(SourceSelection, RegistrySourcesByCheckBytesAndExtensionComeAfterInternalOnes) {
  MockFilterSpec registered = Source(kClsRegistered);
  RegisterMockClass(kClsRegistered, registered);
  const std::wstring majorKey = L"Media Type\\" + GuidToWString(kMajor);
  HKEY key = CreateKey(majorKey + L"\\" + GuidToWString(kSubtype));
  SetString(key, L"Source Filter", GuidToWString(kClsRegistered));
  SetString(key, L"0", L"0,4,,52454731");  // "REG1"
  RegCloseKey(key);
  key = CreateKey(L"Media Type\\Extensions\\.regext");
  SetString(key, L"Source Filter", GuidToWString(kClsRegistered));
  RegCloseKey(key);

  HRESULT hr;
  int type = -1;
  CMockFilter* pSource = Add(File("registered.bin", "REG1"), &hr, &type);
  ASSERT_EQ(hr, S_OK);
  EXPECT_EQ(type, static_cast<int>(SOURCE_TYPE_SYSTEM));
  EXPECT_EQ(pSource->m_loadType.majortype, kMajor);  // the one type pair goes to Load
  EXPECT_EQ(pSource->m_loadType.subtype, kSubtype);
  m_pFGM->RemoveFilter(m_source);

  pSource = Add(File("other.regext", "none"), &hr, &type);
  ASSERT_EQ(hr, S_OK);
  EXPECT_EQ(pSource->m_loadType.majortype, GUID_NULL);

  // An internal source that knows the bytes wins over the registry.
  Row(Source(kClsA), 0x10, {"0,4,,52454731"});
  pSource = Add(File("registered2.bin", "REG1"), &hr, &type);
  EXPECT_EQ(type, 0x10);

  RegDeleteTreeA(HKEY_CLASSES_ROOT, WideToUtf8String(majorKey).c_str());
  RegDeleteKeyW(HKEY_CLASSES_ROOT, L"Media Type\\Extensions\\.regext");
  CoUnregisterClass(kClsRegistered);
}

TEST_F(SourceSelection, SourceWithoutOutputPinsDoesNotRender) {
  Row(Source(kClsA, {}), 0x10, {"0,1,,4E"});
  const std::wstring path = File("nopins.bin", "N");
  EXPECT_TRUE(FAILED(m_pFGM->RenderFile(path.c_str(), nullptr)));
  for (auto& pBF : GraphFilters(m_pFGM)) EXPECT_NE(FilterClsid(pBF), kClsA);
}

namespace {

struct RegValue {
  std::wstring key;  // under HKEY_CLASSES_ROOT
  std::wstring name;
  DWORD type;
  std::wstring text;  // stored as the wide characters of the text, terminator included
};

struct SelectionCase {
  const char* what;   // also the file's name, with ".bin"
  std::string bytes;  // the file's contents; empty: no file
  std::wstring name;  // the name given ("" for the file's path); "<path>" stands for the path
  std::vector<RegValue> registry;
  std::vector<MockType> legacyOutput;  // when not empty, the legacy source is installed with these
  HRESULT hr;
  CLSID loadedBy;
  int sourceType;
};

const std::wstring kSubtypeKey = L"Media Type\\" + GuidToWString(kMajor) + L"\\" + GuidToWString(kSubtype);
const std::wstring kExtensionKey = L"Media Type\\Extensions\\.bin";

std::wstring Replace(std::wstring text, const std::wstring& token, const std::wstring& by) {
  const size_t at = text.find(token);
  if (at != std::wstring::npos) text.replace(at, token.size(), by);
  return text;
}

}  // namespace

// One row per rule of how a name is read, which sources a file's bytes and the registry name,
// and what happens when a source offers only legacy Windows Media streams. The table's own rows:
// "XYY" is the internal source A's (type 0x10), "L" a source B's that offers legacy streams (0x20).
TEST_F(SourceSelection, TableOfNamesRegistryEntriesAndRetries) {
  const std::wstring clsText = GuidToWString(kClsRegistered);
  const int system = static_cast<int>(SOURCE_TYPE_SYSTEM);
  const SelectionCase cases[] = {
      {"12:30 take", "XYY", L"", {}, {}, S_OK, kClsA, 0x10},
      {"file_url", "XYY", L"file://<path>", {}, {}, VFW_E_NOT_FOUND, GUID_NULL, 0},  // opened as it stands
      {"file_url_missing", "", L"file:///x", {}, {}, VFW_E_NOT_FOUND, GUID_NULL, 0},
      // A source that offers only legacy streams gives way to the legacy source; when that one
      // fails (here it is not installed), so does the candidate, and the next source opens the file.
      {"legacy_none", "L", L"", {}, {}, S_OK, CLSID_AsyncReader, system},
      // The legacy source's own output is not tested again; the type is the first candidate's.
      {"legacy_again", "L", L"", {}, {{MEDIATYPE_Video, MEDIASUBTYPE_LegacyAsf2}}, S_OK, CLSID_NetShowSource, 0x20},
      // Group 8: a "Source Filter" the registry calls invalid data (not stored as text) counts
      // when its text spells a class id, and only then.
      {"extension_invalid_data",
       "none",
       L"",
       {{kExtensionKey, L"Source Filter", REG_BINARY, clsText}},
       {},
       S_OK,
       kClsRegistered,
       system},
      {"extension_invalid_junk",
       "none",
       L"",
       {{kExtensionKey, L"Source Filter", REG_BINARY, L"no class"}},
       {},
       S_OK,
       CLSID_AsyncReader,
       system},
      // Group 7: every value of the subtype key is tried as check bytes, whatever its type; a
      // value longer than 255 characters ends that key's values; a "Source Filter" that is not
      // stored as text names nothing.
      {"media_type_expand_sz",
       "REG1",
       L"",
       {{kSubtypeKey, L"Source Filter", REG_SZ, clsText}, {kSubtypeKey, L"0", REG_EXPAND_SZ, L"0,4,,52454731"}},
       {},
       S_OK,
       kClsRegistered,
       system},
      {"media_type_long_value",
       "REG1",
       L"",
       {{kSubtypeKey, L"Source Filter", REG_SZ, clsText},
        {kSubtypeKey, L"0", REG_SZ, std::wstring(256, L'x')},
        {kSubtypeKey, L"1", REG_SZ, L"0,4,,52454731"}},
       {},
       S_OK,
       CLSID_AsyncReader,
       system},
      {"media_type_source_not_text",
       "REG1",
       L"",
       {{kSubtypeKey, L"Source Filter", REG_BINARY, clsText}, {kSubtypeKey, L"0", REG_SZ, L"0,4,,52454731"}},
       {},
       S_OK,
       CLSID_AsyncReader,
       system},
  };
  RegisterMockClass(kClsRegistered, Source(kClsRegistered));
  for (const SelectionCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto* pFGM = new CFGManager("table", nullptr);
    pFGM->NonDelegatingAddRef();
    auto* a = new CMockRow(Source(kClsA), L"", FGMERIT_DO_USE);
    a->AddCheckBytes("0,3,,585959");
    a->SetSourceType(0x10);
    pFGM->AddSourceRow(a);
    auto* b = new CMockRow(Source(kClsB, {{MEDIATYPE_Video, MEDIASUBTYPE_LegacyAsf1}}), L"", FGMERIT_DO_USE);
    b->AddCheckBytes("0,1,,4C");
    b->SetSourceType(0x20);
    pFGM->AddSourceRow(b);
    for (const RegValue& v : c.registry) {
      HKEY key = CreateKey(v.key);
      RegSetValueExW(key, v.name.c_str(), 0, v.type, reinterpret_cast<const BYTE*>(v.text.c_str()),
                     static_cast<DWORD>((v.text.size() + 1) * sizeof(wchar_t)));
      RegCloseKey(key);
    }
    if (!c.legacyOutput.empty()) RegisterMockClass(CLSID_NetShowSource, Source(CLSID_NetShowSource, c.legacyOutput));
    const std::wstring path = c.bytes.empty() ? std::wstring() : File(std::string(c.what) + ".bin", c.bytes);
    const std::wstring name = c.name.empty() ? path : Replace(c.name, L"<path>", path);

    IBaseFilter* pBF = nullptr;
    int type = -1;
    EXPECT_EQ(pFGM->AddSourceFilterEx(name.c_str(), name.c_str(), &pBF, &type), c.hr);
    if (SUCCEEDED(c.hr) && pBF) {
      EXPECT_EQ(FilterClsid(pBF), c.loadedBy);
      EXPECT_EQ(type, c.sourceType);
      EXPECT_EQ(GraphFilters(pFGM).size(), 1u);  // a source that gave way leaves nothing behind
      pBF->Release();
    }
    if (!c.legacyOutput.empty()) CoUnregisterClass(CLSID_NetShowSource);
    for (const RegValue& v : c.registry) RegDeleteTreeW(HKEY_CLASSES_ROOT, v.key.c_str());
    pFGM->NonDelegatingRelease();
  }
  CoUnregisterClass(kClsRegistered);
}
