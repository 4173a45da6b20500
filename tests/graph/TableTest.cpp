// The internal filter table of the custom and player graph managers.
#include <gtest/gtest.h>

#include "MockFilters.h"
#include "graph/FGManagerCustom.h"
#include "graph/GraphUuids.h"
#include "graph/InternalFilterIds.h"
#include "graph/SourceTypes.h"
#include "platform/com/classes.h"
#include "platform/com/propbag.h"
#include "platform/dshow/mapper.h"
#include "platform/dshow/runtime.h"
#include "platform/win/modules.h"
#include "platform/win/registry.h"
#include "platform/win/text.h"

namespace {

const bool kRuntime = SUCCEEDED(RegisterStreamingRuntime());

template <class T>
T* Make(UINT splitters, UINT decoders) {
  auto* p = new T("test", nullptr, splitters, decoders);
  p->NonDelegatingAddRef();
  return p;
}

const CFGFilter* FindRow(const CFGManager* pFGM, const std::wstring& name) {
  for (const auto& row : pFGM->GetTransformRows())
    if (row->GetName() == name) return row.get();
  return nullptr;
}

}  // namespace

TEST(Table, SourceRowsInOrderWithTheirTypes) {
  ASSERT_TRUE(kRuntime);
  auto* pFGM = Make<CFGManagerCustom>(~0u, ~0u);
  const auto& rows = pFGM->GetSourceRows();
  ASSERT_EQ(rows.size(), 18u);
  const DWORD types[] = {SOURCE_TYPE_SHOUTCAST, SOURCE_TYPE_AVI,       SOURCE_TYPE_MP4,  SOURCE_TYPE_FLV,
                         SOURCE_TYPE_MATROSKA,  SOURCE_TYPE_REALMEDIA, SOURCE_TYPE_DSM,  SOURCE_TYPE_FLIC,
                         SOURCE_TYPE_VTS,       SOURCE_TYPE_D2V,       SOURCE_TYPE_ROQ,  SOURCE_TYPE_OGG,
                         SOURCE_TYPE_NUT,       SOURCE_TYPE_DIRAC,     SOURCE_TYPE_MPEG, SOURCE_TYPE_DTSAC3,
                         SOURCE_TYPE_MPA,       SOURCE_TYPE_WMASF};
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i]->GetSourceType(), static_cast<int>(types[i])) << i;
    if (i == 17) {
      // The WM ASF Reader's row keeps the merit the reader is registered with.
      EXPECT_EQ((rows[i]->GetMerit() >> 16) & 0xFFFFFFFFull, MERIT_UNLIKELY) << i;
    } else {
      EXPECT_EQ(rows[i]->GetMerit(), FGMERIT_DO_USE) << i;
    }
  }
  EXPECT_EQ(rows[0]->GetName(), L"");
  EXPECT_EQ(rows[0]->GetProtocols(), std::vector<std::wstring>{L"http"});
  EXPECT_EQ(rows[1]->GetCLSID(), CLSID_AviSourceFilter);
  EXPECT_EQ(rows[2]->GetCheckBytes().size(), 6u);
  EXPECT_EQ(rows[9]->GetExtensions(), std::vector<std::wstring>{L".d2v"});
  EXPECT_EQ(rows[17]->GetCLSID(), CLSID_WMAsfReader);
  pFGM->NonDelegatingRelease();
}

TEST(Table, SplitterGatingAndDecoderMerits) {
  auto* pAll = Make<CFGManagerCustom>(~0u, ~0u);
  auto* pNone = Make<CFGManagerCustom>(0, 0);
  auto* pRoQ = Make<CFGManagerCustom>(~0u, DECODER_REALVIDEO_ROQVIDEO);
  // All: 1 converter + 11 splitters + 1 MPEG-1 codec + 14 decoders + text sink + ffdshow + 5 blocked,
  // and one more blocked row only where the old module of row 35 is registered.
  EXPECT_EQ(pAll->GetTransformRows().size(), 34u);
  EXPECT_EQ(pAll->GetTransformRows().size() - pNone->GetTransformRows().size(), 9u);
  EXPECT_TRUE(FindRow(pNone, L"Matroska Splitter"));
  EXPECT_TRUE(FindRow(pNone, L"RealMedia Splitter"));
  EXPECT_FALSE(FindRow(pNone, L"Mpeg Splitter"));
  EXPECT_EQ(FindRow(pAll, L"Mpeg Splitter")->GetMerit(), FGMERIT_ABOVE_SYSTEM);
  EXPECT_EQ(FindRow(pAll, L"AVI<->AC3/DTS")->GetMerit(), 0x0000006800000001ull);

  const CFGFilter* low = FindRow(pNone, L"MPEG-2 Video Decoder (low merit)");
  ASSERT_TRUE(low);
  EXPECT_EQ(low->GetMerit(), FGMERIT_DO_USE);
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

  int blocked = 0;
  for (const auto& row : pAll->GetTransformRows()) {
    if (row->GetMerit() == FGMERIT_DO_NOT_USE) ++blocked;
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
  CExtraObjects extra;
  for (const auto& row : pFGM->GetSourceRows()) EXPECT_EQ(row->CreateFilter(nullptr, extra), E_POINTER);
  int internal = 0;
  for (const auto* rows : {&pFGM->GetSourceRows(), &pFGM->GetTransformRows()}) {
    for (const auto& row : *rows) {
      const std::string what = WideToUtf8String(GuidToWString(row->GetCLSID()) + L" " + row->GetName());
      const bool registered = dynamic_cast<const CFGFilterRegistry*>(row.get()) != nullptr;
      IBaseFilter* pBF = nullptr;
      const HRESULT hr = row->CreateFilter(&pBF, extra);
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
      if (c.version) RegisterBuiltinModule(WideToUtf8String(c.module), {}, c.version);
      HKEY hKey = nullptr;
      ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr),
                ERROR_SUCCESS);
      const std::wstring value = c.module;
      RegSetValueExW(hKey, L"", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
      RegCloseKey(hKey);
    }
    auto* pFGM = Make<CFGManagerCustom>(~0u, ~0u);
    const auto& rows = pFGM->GetTransformRows();
    const bool blocked = rows.back()->GetCLSID() == old;
    EXPECT_EQ(blocked, c.blocked) << c.what;
    if (blocked) {
      EXPECT_EQ(rows.back()->GetMerit(), FGMERIT_DO_NOT_USE);
    }
    EXPECT_EQ(rows.size(), c.blocked ? 35u : 34u) << c.what;
    pFGM->NonDelegatingRelease();
    RegDeleteTreeW(HKEY_CLASSES_ROOT, (L"CLSID\\" + GuidToWString(old)).c_str());
  }
}

TEST(Table, PlayerPrefersTheSystemVideoRenderer) {
  auto* pFGM = new CFGManagerPlayer("CFGManagerPlayer", nullptr, ~0u, ~0u, nullptr);
  pFGM->NonDelegatingAddRef();
  const CFGFilter* last = pFGM->GetTransformRows().back().get();
  EXPECT_EQ(last->GetCLSID(), CLSID_VideoRenderer);
  EXPECT_EQ(last->GetMerit(), pFGM->GetVideoRendererMerit());
  if (pFGM->GetMapper())
    EXPECT_GE(pFGM->GetVideoRendererMerit(), 0x0000008000000100ull);
  else
    EXPECT_EQ(pFGM->GetVideoRendererMerit(), 0x0000008000000000ull);
  pFGM->NonDelegatingRelease();
}

TEST(Table, CustomAddFilterAsksDmoWrappersForHighResolutionOutput) {
  auto* pFGM = Make<CFGManagerCustom>(~0u, ~0u);
  MockFilterSpec dmo;
  dmo.clsid = CLSID_DMOWrapperFilter;
  dmo.propertyBag = true;
  MockFilterSpec other = dmo;
  other.clsid = MakeGuid("{5C5C0004-0000-0000-0000-000000000001}");
  for (const MockFilterSpec& spec : {dmo, other}) {
    CComPtr<IBaseFilter> pBF;
    pBF.Attach(CMockFilter::Create(spec));
    ASSERT_EQ(pFGM->AddFilter(pBF, nullptr), S_OK);
    CComQIPtr<IPropertyBag> pPB(pBF.p);
    ASSERT_TRUE(pPB);
    VARIANT var;
    VariantInit(&var);
    HRESULT hr = pPB->Read(L"_HIRESOUTPUT", &var, nullptr);
    if (spec.clsid == CLSID_DMOWrapperFilter) {
      EXPECT_EQ(hr, S_OK);
      EXPECT_EQ(var.vt, VT_BOOL);
      EXPECT_EQ(var.boolVal, VARIANT_TRUE);
    } else {
      EXPECT_TRUE(FAILED(hr));
    }
    VariantClear(&var);
  }
  pFGM->NonDelegatingRelease();
}

TEST(Table, PlayerRefusesDemultiplexerPinsWithoutDuration) {
  auto* pFGM = new CFGManagerPlayer("CFGManagerPlayer", nullptr, ~0u, ~0u, nullptr);
  pFGM->NonDelegatingAddRef();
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
  EXPECT_EQ(pFGM->ConnectDirect(MockPin(pDemux, 0), MockPin(pSink, 0), nullptr), E_FAIL);
  pFGM->NonDelegatingRelease();
}
