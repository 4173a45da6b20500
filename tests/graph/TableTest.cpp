// The internal filter table of the custom and player graph managers.
#include <gtest/gtest.h>

#include "MockFilters.h"
#include "graph/FGManagerCustom.h"
#include "graph/GraphUuids.h"
#include "graph/InternalFilterIds.h"
#include "graph/SourceTypes.h"
#include "platform/com/classes.h"
#include "platform/com/propbag.h"
#include "platform/dshow/filtermapper.h"
#include "platform/dshow/mapper.h"
#include "platform/dshow/runtime.h"
#include "platform/win/modules.h"
#include "platform/win/registry.h"
#include "platform/win/text.h"
#include "platform/wmsdk/registration.h"

namespace {

// Registration runs once, during static initialisation of the test binary; tests that need the
// streaming runtime assert this flag first, so a failed registration stops them at their first
// line instead of failing deep inside the manager.
const bool kRuntime = SUCCEEDED(RegisterStreamingRuntime());

// Builds a manager with the given splitter and decoder masks and takes the one reference the
// caller owns; every test balances it with NonDelegatingRelease, and the rows it hands out live
// only until then.
template <class T>
T* Make(UINT splitters, UINT decoders) {
  auto* p = new T("test", nullptr, splitters, decoders);
  p->NonDelegatingAddRef();
  return p;
}

// Exact match on the transform row's whole name, first hit wins; a decoder made low-merit must be
// looked up with its " (low merit)" suffix. The pointer belongs to the manager.
const CFGFilter* FindRow(const CFGManager* pFGM, const std::wstring& name) {
  for (const auto& row : pFGM->GetTransformRows())
    if (row->GetName() == name) return row.get();
  return nullptr;
}

}  // namespace

namespace {

// The merit a filter is registered with, read from its "FilterData" (version, merit, ...).
DWORD RegisteredMerit(const CLSID& clsid) {
  // The filter's instance key under that category key, named by the class id as a braced GUID
  // string.
  const std::wstring key = L"CLSID\\{083863F1-70DE-11d0-BD40-00A0C911CE86}\\Instance\\" + GuidToWString(clsid);
  HKEY hKey = nullptr;
  // A missing key yields 0, which the caller's ASSERT_GT rejects, so an unregistered reader fails
  // the test rather than giving a wrong expectation.
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &hKey) != ERROR_SUCCESS) return 0;
  BYTE data[4096];
  DWORD type = 0, size = sizeof(data);
  const LSTATUS status = RegQueryValueExW(hKey, L"FilterData", nullptr, &type, data, &size);
  RegCloseKey(hKey);
  // Fewer than 8 bytes cannot hold both the version DWORD and the merit DWORD that follows it.
  if (status != ERROR_SUCCESS || size < 8) return 0;
  // Bytes 4 to 7 read as a little-endian DWORD; the cast on the top byte keeps the shift by 24
  // unsigned.
  return static_cast<DWORD>(data[4] | data[5] << 8 | data[6] << 16 | static_cast<DWORD>(data[7]) << 24);
}

}  // namespace

// Source rows in the table's order, each with its class, source type and merit: every internal
// source at FGMERIT_DO_USE, the WM ASF Reader's row with the merit the reader is registered with
// (bits 16 to 47), once the platform has registered it.
TEST(Table, SourceRowsInOrderWithTheirTypes) {
  ASSERT_TRUE(kRuntime);
  ASSERT_EQ(RegisterWindowsMedia(), S_OK);
  const DWORD readerMerit = RegisteredMerit(CLSID_WMAsfReader);
  // The test's merit for the reader's row is this value shifted left by 16, e.g. a registered
  // 0x400000 expects 0x0000004000000000.
  ASSERT_GT(readerMerit, 0x200000u) << "the WM ASF Reader is registered with a merit that is handed out";
  // All splitter and decoder bits set, although source rows are checked here only by order, class,
  // type and merit.
  auto* pFGM = Make<CFGManagerCustom>(~0u, ~0u);
  const auto& rows = pFGM->GetSourceRows();
  const struct {
    const char* clsid;
    DWORD type;
  } expected[] = {
      {"{68F540E9-766F-44D2-AB07-E26CC6D27A79}", 0x80},    {"{CEA8DEFF-0AF7-4DB9-9A38-FB3C3AEFC0DE}", 0x200},
      {"{3CCC052E-BDEE-408A-BEA7-90914EF2964B}", 0x80000}, {"{C9ECE7B3-1D8E-41F5-9F24-B255DF16C087}", 0x100000},
      {"{0A68C3B5-9164-4A54-AFAF-995B2FF0E0D4}", 0x40},    {"{765035B3-5944-4A94-806B-20EE3415F26F}", 0x100},
      {"{803E8280-F3CE-4201-982C-8CD8FB512004}", 0x20000}, {"{17DB5CF6-39BB-4D5B-B0AA-BEBA44673AD4}", 0x8},
      {"{773EAEDE-D5EE-4FCE-9C8F-C4F53D0A2F73}", 0x4},     {"{47CE0591-C4D5-4B41-BED7-28F59AD76228}", 0x10},
      {"{02B8E5C2-4E1F-45D3-9A8E-B8F1EDE6DE09}", 0x800},   {"{6D3688CE-3E9D-42F4-92CA-8A11119D25CD}", 0x1000},
      {"{918B5A9F-DFED-4532-83A9-9B16D83ED73F}", 0x2000},  {"{09E7F58E-71A1-419D-B0A0-E524AE1454A9}", 0x8000},
      {"{1365BE7A-C86A-473C-9A41-C0A6E82C9FA3}", 0x4000},  {"{B4A7BE85-551D-4594-BDC7-832B09185041}", 0x20},
      {"{59A0DB73-0287-4C9A-9D3C-8CFF39F8E5DB}", 0x10000}, {"{187463A0-5BB7-11D3-ACBE-0080C75E246E}", 0x400000},
  };
  // The count must match the 18 expected rows exactly, so an added or dropped source fails here
  // before any per-row check.
  ASSERT_EQ(rows.size(), std::size(expected));
  for (size_t i = 0; i < rows.size(); ++i) {
    // Traces carry the 1-based row number.
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(rows[i]->GetCLSID(), MakeGuid(expected[i].clsid));
    EXPECT_EQ(rows[i]->GetSourceType(), static_cast<int>(expected[i].type));
    // Of these rows only the WM ASF Reader's carries a name; every other source row's name is
    // empty.
    EXPECT_EQ(rows[i]->GetName(), rows[i]->GetCLSID() == CLSID_WMAsfReader ? L"WM ASF Reader" : L"");
    // Index 17 is the last expected row, the reader's; every other row expects the FGMERIT_DO_USE
    // value in bits 16 to 47.
    const ULONGLONG merit = i == 17 ? static_cast<ULONGLONG>(readerMerit) << 16 : 0x0000002000010000ull;
    EXPECT_EQ(rows[i]->GetMerit(), merit);
  }
  // Spot checks of the matching data carried by single rows: the first row's protocol, the
  // check-byte count of the third, the tenth's extension and the reader's two check-byte strings.
  EXPECT_EQ(rows[0]->GetProtocols(), std::vector<std::wstring>{L"http"});
  EXPECT_EQ(rows[2]->GetCheckBytes().size(), 6u);
  EXPECT_EQ(rows[9]->GetExtensions(), std::vector<std::wstring>{L".d2v"});
  EXPECT_EQ(rows[17]->GetCheckBytes(), (std::vector<std::string>{"0,4,,3026B275", "0,4,,D129E2D6"}));
  pFGM->NonDelegatingRelease();
}

namespace {

constexpr ULONGLONG kAboveSystem = 0x0001000000000000ull;
constexpr ULONGLONG kDoUse = 0x0000002000010000ull;
constexpr ULONGLONG kDoNotUse = 0x0000002000000000ull;

struct TransformRow {
  const char* clsid;
  const wchar_t* name;  // NULL for registry rows, whose name is the registry's
  ULONGLONG merit;      // with every bit of both masks set
  bool gated;           // present only when its splitter bit is set
  bool decoder;         // with its bit clear: FGMERIT_DO_USE and " (low merit)"
};

// Nine rows are gated (RoQ, Ogg, Nut, Mpeg, Dirac, Mpa, DSM, MP4, FLV), which is the difference of
// 9 the gating test expects between all and no bits; the class shared by several decoder rows
// appears once per row.
const TransformRow kTransformRows[] = {
    {"{93230DD0-7B3C-4EFB-AFBB-DC380FEC9E6B}", L"AVI<->AC3/DTS", 0x0000006800000001ull, false, false},
    {"{149D2E01-C32E-4939-80F6-C07B81015A7A}", L"Matroska Splitter", kAboveSystem, false, false},
    {"{E21BE468-5C18-43EB-B0CC-DB93A847D769}", L"RealMedia Splitter", kAboveSystem, false, false},
    {"{C73DF7C1-21F2-44C7-A430-D35FB9BB298F}", L"RoQ Splitter", kAboveSystem, true, false},
    {"{9FF48807-E133-40AA-826F-9B2959E5232D}", L"Ogg Splitter", kAboveSystem, true, false},
    {"{90514D6A-76B7-4405-88A8-B4B1EF6061C6}", L"Nut Splitter", kAboveSystem, true, false},
    {"{DC257063-045F-4BE2-BD5B-E12279C464F0}", L"Mpeg Splitter", kAboveSystem, true, false},
    {"{5899CFB9-948F-4869-A999-5544ECB38BA5}", L"Dirac Splitter", kAboveSystem, true, false},
    {"{0E9D4BF7-CBCB-46C7-BD80-4EF223A3DC2B}", L"Mpa Splitter", kAboveSystem, true, false},
    {"{0912B4DD-A30A-4568-B590-7179EBB420EC}", L"DSM Splitter", kAboveSystem, true, false},
    {"{61F47056-E400-43D3-AF1E-AB7DFFD4C4AD}", L"MP4 Splitter", kAboveSystem, true, false},
    {"{47E792CF-0BBE-4F7A-859C-194B0768650A}", L"FLV Splitter", kAboveSystem, true, false},
    {"{FEB50740-7BEF-11CE-9BD9-0000E202599C}", nullptr, kAboveSystem, false, false},
    {"{39F498AF-1A09-4275-B193-673B0BA3D478}", L"MPEG-2 Video Decoder", kAboveSystem, false, true},
    {"{3D446B6F-71DE-4437-BE15-8CE47174340F}", L"MPEG-1 Audio Decoder", kAboveSystem, false, true},
    {"{3D446B6F-71DE-4437-BE15-8CE47174340F}", L"MPEG-2 Audio Decoder", kAboveSystem, false, true},
    {"{3D446B6F-71DE-4437-BE15-8CE47174340F}", L"LPCM Audio Decoder", kAboveSystem, false, true},
    {"{3D446B6F-71DE-4437-BE15-8CE47174340F}", L"AC3 Audio Decoder", kAboveSystem, false, true},
    {"{3D446B6F-71DE-4437-BE15-8CE47174340F}", L"DTS Decoder", kAboveSystem, false, true},
    {"{3D446B6F-71DE-4437-BE15-8CE47174340F}", L"AAC Decoder", kAboveSystem, false, true},
    {"{3D446B6F-71DE-4437-BE15-8CE47174340F}", L"PS2 Audio Decoder", kAboveSystem, false, true},
    {"{238D0F23-5DC9-45A6-9BE2-666160C324DD}", L"RealVideo Decoder", kAboveSystem, false, true},
    {"{941A4793-A705-4312-8DFC-C11CA05F397E}", L"RealAudio Decoder", kAboveSystem, false, true},
    {"{3D446B6F-71DE-4437-BE15-8CE47174340F}", L"Vorbis Audio Decoder", kAboveSystem, false, true},
    {"{FBEFC5EC-ABA0-4E6C-ACA3-D05FDFEFB853}", L"RoQ Video Decoder", kAboveSystem, false, true},
    {"{226FAF85-E358-4502-8C98-F4224BE76953}", L"RoQ Audio Decoder", kAboveSystem, false, true},
    {"{F78CF248-180E-4713-B107-B13F7B5C31E1}", L"Dirac Video Decoder", kAboveSystem, false, true},
    {"{655D7613-C26C-4A25-BBBD-3C9C516122CC}", L"NullTextRenderer", kDoUse, false, false},
    {"{04FE9017-F873-410E-871E-AB91661A4EF7}", nullptr, kAboveSystem, false, false},
    {"{00A95963-3BE5-48C0-AD9F-3356D67EA09D}", nullptr, kDoNotUse, false, false},
    {"{48025243-2D39-11CE-875D-00608CB78066}", nullptr, kDoNotUse, false, false},
    {"{99EC0C72-4D1B-411B-AB1F-D561EE049D94}", nullptr, kDoNotUse, false, false},
    {"{9F711C60-0668-11D0-94D4-0000C02BA972}", nullptr, kDoNotUse, false, false},
    {"{BE2CF8A7-08CE-4A2C-9A25-FD726A999196}", nullptr, kDoNotUse, false, false},
};

}  // namespace

// Transform rows in the table's order with their merits exactly, for both masks all set and both
// masks clear: without splitter bits the gated splitters are gone, without decoder bits every
// decoder is at FGMERIT_DO_USE with " (low merit)" after its name; nothing else changes.
TEST(Table, TransformRowsInOrderWithTheirMerits) {
  ASSERT_TRUE(kRuntime);
  // The same table is walked twice: once with both masks ~0u and once with both 0.
  for (const bool all : {true, false}) {
    SCOPED_TRACE(all ? "all bits" : "no bits");
    auto* pFGM = Make<CFGManagerCustom>(all ? ~0u : 0u, all ? ~0u : 0u);
    const auto& rows = pFGM->GetTransformRows();
    // Index into the actual rows, advanced only for expected rows that are present, so skipped
    // gated rows keep the rest aligned.
    size_t at = 0;
    for (const TransformRow& expected : kTransformRows) {
      // With no splitter bits the gated rows are absent from the table, so they are not matched
      // against anything.
      if (expected.gated && !all) continue;
      // Registry rows have no expected name, so their class id string names them in failure
      // traces.
      SCOPED_TRACE(WideToUtf8String(expected.name ? expected.name : Utf8ToWide(expected.clsid)));
      // Stops before indexing past the end when the table has fewer rows than expected.
      ASSERT_LT(at, rows.size());
      const CFGFilter& row = *rows[at++];
      EXPECT_EQ(row.GetCLSID(), MakeGuid(expected.clsid));
      const bool low = expected.decoder && !all;
      // Names are checked only for internal rows; registry rows take whatever name the registry
      // holds.
      if (expected.name) EXPECT_EQ(row.GetName(), std::wstring(expected.name) + (low ? L" (low merit)" : L""));
      EXPECT_EQ(row.GetMerit(), low ? kDoUse : expected.merit);
    }
    // Also catches rows beyond the expected ones.
    EXPECT_EQ(at, rows.size());  // row 35 only where the old module is registered (its own test)
    pFGM->NonDelegatingRelease();
  }
}

TEST(Table, SplitterGatingAndDecoderMerits) {
  auto* pAll = Make<CFGManagerCustom>(~0u, ~0u);
  auto* pNone = Make<CFGManagerCustom>(0, 0);
  // Every splitter bit but a single decoder bit, which must lift both the RealVideo and the RoQ
  // Video decoder while every other decoder goes low.
  auto* pRoQ = Make<CFGManagerCustom>(~0u, DECODER_REALVIDEO_ROQVIDEO);
  // All: 1 converter + 11 splitters + 1 MPEG-1 codec + 14 decoders + text sink + ffdshow + 5 blocked,
  // and one more blocked row only where the old module of row 35 is registered.
  EXPECT_EQ(pAll->GetTransformRows().size(), 34u);
  // Exactly the nine gated splitters vanish with no bits; decoders stay, only renamed and lowered.
  EXPECT_EQ(pAll->GetTransformRows().size() - pNone->GetTransformRows().size(), 9u);
  // Matroska and RealMedia splitters are not gated, so they stay with no bits.
  EXPECT_TRUE(FindRow(pNone, L"Matroska Splitter"));
  EXPECT_TRUE(FindRow(pNone, L"RealMedia Splitter"));
  EXPECT_FALSE(FindRow(pNone, L"Mpeg Splitter"));
  EXPECT_EQ(FindRow(pAll, L"Mpeg Splitter")->GetMerit(), FGMERIT_ABOVE_SYSTEM);
  EXPECT_EQ(FindRow(pAll, L"AVI<->AC3/DTS")->GetMerit(), 0x0000006800000001ull);

  const CFGFilter* low = FindRow(pNone, L"MPEG-2 Video Decoder (low merit)");
  ASSERT_TRUE(low);
  EXPECT_EQ(low->GetMerit(), FGMERIT_DO_USE);
  // Lowering a decoder keeps its media type list unchanged.
  EXPECT_EQ(low->GetTypes().size(), 8u);
  EXPECT_EQ(low->GetTypes()[6], MEDIATYPE_Video);
  EXPECT_EQ(FindRow(pRoQ, L"RealVideo Decoder")->GetMerit(), FGMERIT_ABOVE_SYSTEM);
  EXPECT_EQ(FindRow(pRoQ, L"RoQ Video Decoder")->GetMerit(), FGMERIT_ABOVE_SYSTEM);
  EXPECT_TRUE(FindRow(pRoQ, L"AAC Decoder (low merit)"));
  EXPECT_EQ(FindRow(pAll, L"AAC Decoder")->GetTypes().size(), 24u);

  const CFGFilter* text = FindRow(pAll, L"NullTextRenderer");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->GetMerit(), FGMERIT_DO_USE);
  EXPECT_EQ(text->GetTypes().size(), 14u);

  // At least the five kDoNotUse rows; the old module's row adds one where it is registered.
  int blocked = 0;
  for (const auto& row : pAll->GetTransformRows()) {
    if (row->GetMerit() == FGMERIT_DO_NOT_USE) ++blocked;
    // Found only if the ffdshow row is present, so its type count is checked only then.
    if (row->GetCLSID() == CLSID_FfdshowVideoDecoder) {
      EXPECT_EQ(row->GetTypes().size(), 156u);
    }
  }
  EXPECT_GE(blocked, 5);
  pAll->NonDelegatingRelease();
  pNone->NonDelegatingRelease();
  pRoQ->NonDelegatingRelease();
}

TEST(Table, EveryRowCreatesItsFilterOrFailsCleanly) {
  // Every internal row must make its filter under its own class id; a row for a registered
  // filter may only fail because that filter is not installed here.
  auto* pFGM = Make<CFGManagerCustom>(~0u, ~0u);
  // Collects any extra objects row creation hands back; the test ends by requiring it empty.
  CExtraObjects extra;
  // A null out pointer must be refused with E_POINTER by every source row before it creates
  // anything.
  for (const auto& row : pFGM->GetSourceRows()) EXPECT_EQ(row->CreateFilter(nullptr, extra), E_POINTER);
  int internal = 0;
  // Source rows first, then transform rows, through the one loop.
  for (const auto* rows : {&pFGM->GetSourceRows(), &pFGM->GetTransformRows()}) {
    for (const auto& row : *rows) {
      // Class id and name identify the row in failure messages.
      const std::string what = WideToUtf8String(GuidToWString(row->GetCLSID()) + L" " + row->GetName());
      // Registry-backed rows are the only ones allowed to fail, and only when the class itself is
      // not installed.
      const bool registered = dynamic_cast<const CFGFilterRegistry*>(row.get()) != nullptr;
      IBaseFilter* pBF = nullptr;
      const HRESULT hr = row->CreateFilter(&pBF, extra);
      // A failure is accepted only when CoCreateInstance also reports REGDB_E_CLASSNOTREG for the
      // class, and the out pointer must stay null.
      if (FAILED(hr)) {
        EXPECT_TRUE(registered) << what << ": " << std::hex << hr;
        CComPtr<IBaseFilter> pInstalled;
        EXPECT_EQ(CoCreateInstance(row->GetCLSID(), nullptr, CLSCTX_ALL, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&pInstalled)),
                  REGDB_E_CLASSNOTREG)
            << what;
        EXPECT_EQ(pBF, nullptr);
        continue;
      }
      ASSERT_TRUE(pBF) << what;
      CLSID clsid{};
      // The created filter must report the row's own class id, so a row cannot quietly build
      // another filter.
      EXPECT_EQ(pBF->GetClassID(&clsid), S_OK);
      EXPECT_EQ(clsid, row->GetCLSID()) << what;
      pBF->Release();
      if (!registered) ++internal;
    }
  }
  // 17 internal sources; the converter, 11 splitters, 14 decoders and the text sink.
  EXPECT_EQ(internal, 17 + 27);
  EXPECT_TRUE(extra.empty());
  pFGM->NonDelegatingRelease();
}

TEST(Table, OldModuleOfOneFilterIsBlockedBelowVersion1030) {
  // The old module's class id; its row appears last in the transform table when blocked.
  const CLSID old = MakeGuid("{B38C58A0-1809-11D6-A458-EDAE78F1DF12}");
  const std::wstring key = L"CLSID\\" + GuidToWString(old) + L"\\InprocServer32";
  struct Case {
    const char* what;
    const wchar_t* module;  // the key's default value; NULL: no key
    ULONGLONG version;      // registered for that module; 0: none
    bool blocked;
  };
  const Case cases[] = {
      {"not registered", nullptr, 0, false},
      {"1.0.2.9", L"oldfilter1029.ax", 0x0001000000020009ull, true},
      {"1.0.3.0", L"oldfilter1030.ax", 0x0001000000030000ull, false},
      {"2.0.0.0", L"oldfilter2000.ax", 0x0002000000000000ull, false},
      {"no version information", L"oldfilter-none.ax", 0, true},
  };
  for (const Case& c : cases) {
    if (c.module) {
      // A zero version registers no module, so the key points at a file with no version
      // information, which is blocked like an old one.
      if (c.version) RegisterBuiltinModule(WideToUtf8String(c.module), {}, c.version);
      HKEY hKey = nullptr;
      // The InprocServer32 key whose default value names the module, created fresh for each case.
      ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr),
                ERROR_SUCCESS);
      const std::wstring value = c.module;
      RegSetValueExW(hKey, L"", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
      RegCloseKey(hKey);
    }
    auto* pFGM = Make<CFGManagerCustom>(~0u, ~0u);
    const auto& rows = pFGM->GetTransformRows();
    // The blocked row is appended after all others, so only the last row needs checking.
    const bool blocked = rows.back()->GetCLSID() == old;
    EXPECT_EQ(blocked, c.blocked) << c.what;
    if (blocked) {
      EXPECT_EQ(rows.back()->GetMerit(), FGMERIT_DO_NOT_USE);
    }
    // Blocking adds the row to the usual 34.
    EXPECT_EQ(rows.size(), c.blocked ? 35u : 34u) << c.what;
    pFGM->NonDelegatingRelease();
    // The whole class key goes after each case, so the next one starts with none registered.
    RegDeleteTreeW(HKEY_CLASSES_ROOT, (L"CLSID\\" + GuidToWString(old)).c_str());
  }
}

namespace {

DEFINE_GUID_STR(kClsVideoSink, "{5C5C0005-0000-0000-0000-000000000001}");
DEFINE_GUID_STR(kClsAudioSink, "{5C5C0005-0000-0000-0000-000000000002}");

// A renderer with one input pin of the given major type, registered in a category.
HRESULT RegisterRenderer(IFilterMapper2* pFM, const CLSID& clsid, const CLSID& category, const GUID& major,
                         DWORD merit) {
  // One type with GUID_NULL as subtype, so the pin is registered for its major type only.
  const REGPINTYPES types[] = {{&major, &GUID_NULL}};
  // A renderer input pin, one instance, one media type, no mediums and no pin category.
  const REGFILTERPINS2 pin{REG_PINFLAG_B_RENDERER, 1, 1, types, 0, nullptr, nullptr};
  REGFILTER2 rf{};
  // Version 2 of the structure is what makes the mapper read cPins2 and rgPins2.
  rf.dwVersion = 2;
  rf.dwMerit = merit;
  rf.cPins2 = 1;
  rf.rgPins2 = &pin;
  return pFM->RegisterFilter(clsid, L"test renderer", nullptr, &category, nullptr, &rf);
}

}  // namespace

// The preview's renderer merits: 0x800000 shifted into bits 16 to 47, raised to the highest
// registered renderer of each kind, then 0x100 above it; the system Video Renderer's row, last,
// takes the video merit. Without a filter mapper both merits stay 0x0000008000000000.
TEST(Table, PlayerPrefersTheSystemVideoRenderer) {
  ASSERT_TRUE(kRuntime);
  CComPtr<IFilterMapper2> pFM;
  ASSERT_EQ(
      CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_ALL, IID_IFilterMapper2, reinterpret_cast<void**>(&pFM)),
      S_OK);
  // Video sink at 0x900000 in the legacy category, above the base 0x800000, so the preview's merit
  // must rise to it.
  ASSERT_EQ(RegisterRenderer(pFM, kClsVideoSink, CLSID_LegacyAmFilterCategory, MEDIATYPE_Video, 0x900000), S_OK);
  ASSERT_EQ(RegisterRenderer(pFM, kClsAudioSink, CLSID_AudioRendererCategory, MEDIATYPE_Audio, 0xA00005), S_OK);
  struct Case {
    bool mapper;
    ULONGLONG video, audio;
  } cases[] = {
      {true, 0x0000009000000100ull, 0x000000A000050100ull},
      {false, 0x0000008000000000ull, 0x0000008000000000ull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mapper ? "with a filter mapper" : "without a filter mapper");
    // The mapper's class is unregistered only while the player is built, so the manager finds no
    // mapper at construction.
    if (!c.mapper) ASSERT_TRUE(CoUnregisterClass(CLSID_FilterMapper2));
    auto* pFGM = new CFGManagerPlayer("CFGManagerPlayer", nullptr, ~0u, ~0u, nullptr);
    pFGM->NonDelegatingAddRef();
    // Registration is restored right after construction so other tests and later CoCreateInstance
    // calls still find the mapper.
    if (!c.mapper) CoRegisterClass(CLSID_FilterMapper2, MakeClassCreator<CFilterMapper2>());
    // The mapper's presence is fixed when the player is constructed.
    EXPECT_EQ(pFGM->GetMapper() != nullptr, c.mapper);
    EXPECT_EQ(pFGM->GetVideoRendererMerit(), c.video);
    EXPECT_EQ(pFGM->GetAudioRendererMerit(), c.audio);
    const CFGFilter* last = pFGM->GetTransformRows().back().get();
    EXPECT_EQ(last->GetCLSID(), CLSID_VideoRenderer);
    EXPECT_EQ(last->GetMerit(), c.video);
    pFGM->NonDelegatingRelease();
  }
  // Removes both test renderers so they raise no merits in other tests.
  pFM->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, kClsVideoSink);
  pFM->UnregisterFilter(&CLSID_AudioRendererCategory, nullptr, kClsAudioSink);
}

TEST(Table, CustomAddFilterAsksDmoWrappersForHighResolutionOutput) {
  auto* pFGM = Make<CFGManagerCustom>(~0u, ~0u);
  MockFilterSpec dmo;
  dmo.clsid = CLSID_DMOWrapperFilter;
  dmo.propertyBag = true;
  // A copy differing only in class id, so the class alone decides whether the property is written.
  MockFilterSpec other = dmo;
  other.clsid = MakeGuid("{5C5C0004-0000-0000-0000-000000000001}");
  for (const MockFilterSpec& spec : {dmo, other}) {
    CComPtr<IBaseFilter> pBF;
    pBF.Attach(CMockFilter::Create(spec));
    // AddFilter is where the manager is expected to write the property into a DMO wrapper's
    // property bag.
    ASSERT_EQ(pFGM->AddFilter(pBF, nullptr), S_OK);
    CComQIPtr<IPropertyBag> pPB(pBF.p);
    ASSERT_TRUE(pPB);
    VARIANT var;
    VariantInit(&var);
    // Both filters have a property bag; only the DMO wrapper should hold the property after being
    // added.
    HRESULT hr = pPB->Read(L"_HIRESOUTPUT", &var, nullptr);
    if (spec.clsid == CLSID_DMOWrapperFilter) {
      EXPECT_EQ(hr, S_OK);
      EXPECT_EQ(var.vt, VT_BOOL);
      EXPECT_EQ(var.boolVal, VARIANT_TRUE);
    } else {
      EXPECT_TRUE(FAILED(hr));
    }
    // Clears whatever Read stored, as VARIANT ownership requires.
    VariantClear(&var);
  }
  pFGM->NonDelegatingRelease();
}

TEST(Table, PlayerRefusesDemultiplexerPinsWithoutDuration) {
  auto* pFGM = new CFGManagerPlayer("CFGManagerPlayer", nullptr, ~0u, ~0u, nullptr);
  pFGM->NonDelegatingAddRef();
  // The mock carries the system demultiplexer's class id and a single video output pin; nothing in
  // its spec supplies a duration.
  MockFilterSpec demux;
  demux.clsid = CLSID_MPEG2Demultiplexer;
  demux.pins.push_back({L"Video", PINDIR_OUTPUT, {{MEDIATYPE_Video, GUID_NULL}}});
  MockFilterSpec sink;
  sink.pins.push_back({L"In", PINDIR_INPUT, {{MEDIATYPE_Video, GUID_NULL}}});
  CComPtr<IBaseFilter> pDemux, pSink;
  pDemux.Attach(CMockFilter::Create(demux));
  pSink.Attach(CMockFilter::Create(sink));
  ASSERT_EQ(pFGM->AddFilter(pDemux, nullptr), S_OK);
  ASSERT_EQ(pFGM->AddFilter(pSink, nullptr), S_OK);
  // A direct connection of a matching video pin pair must still be refused by the player with
  // E_FAIL.
  EXPECT_EQ(pFGM->ConnectDirect(MockPin(pDemux, 0), MockPin(pSink, 0), nullptr), E_FAIL);
  pFGM->NonDelegatingRelease();
}
