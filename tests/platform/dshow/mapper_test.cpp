/*
 * Registers four filters with the filter mapper before each test and checks how they are found
 * again: EnumMatchingFilters filtered by media type, merit, exactness and the renderer flag; the
 * FilterData blob from the system device enumerator parsed back through IAMFilterData; and a
 * moniker binding to whatever class is registered for its CLSID. SetUp registers and TearDown
 * unregisters the same four CLSIDs, so each test starts from the same entries. Match narrows every
 * enumeration to the four friendly names used here, because the runtime lists its own filters too.
 */
#include <gtest/gtest.h>

#include "platform/atl/comptr.h"
#include "platform/com/classes.h"
#include "platform/com/propbag.h"
#include "platform/dshow/mapper.h"
#include "platform/dshow/runtime.h"
#include "tests/platform/dshow/test_filters.h"

namespace {

DEFINE_GUID_STR(CLSID_MapperA, "{22222222-0000-0000-0000-00000000000A}");
DEFINE_GUID_STR(CLSID_MapperB, "{22222222-0000-0000-0000-00000000000B}");
DEFINE_GUID_STR(CLSID_MapperC, "{22222222-0000-0000-0000-00000000000C}");
DEFINE_GUID_STR(CLSID_MapperD, "{22222222-0000-0000-0000-00000000000D}");
DEFINE_GUID_STR(CLSID_EmptyCategory, "{22222222-0000-0000-0000-0000000000EE}");

const REGPINTYPES kRgb24[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24}};
const REGPINTYPES kPcm[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}};

// Registers a two-pin filter with an input pin taking the single type in `in` with the given
// flags, and an output pin offering RGB24. dwVersion 2 makes the mapper read cPins2 and rgPins2.
HRESULT Register(IFilterMapper2* mapper, REFCLSID clsid, LPCWSTR name, DWORD merit, const REGPINTYPES* in,
                 DWORD inFlags = 0) {
  REGFILTERPINS2 pins[2] = {{inFlags, 1, 1, in, 0, nullptr, nullptr},
                            {REG_PINFLAG_B_OUTPUT, 1, 1, kRgb24, 0, nullptr, nullptr}};
  REGFILTER2 rf{};
  rf.dwVersion = 2;
  rf.dwMerit = merit;
  rf.cPins2 = 2;
  rf.rgPins2 = pins;
  return mapper->RegisterFilter(clsid, name, nullptr, nullptr, nullptr, &rf);
}

// Collects the FriendlyName of each moniker in enumeration order and skips entries whose bag or
// name is missing. A null enumerator gives an empty list, and the guard stops after 100 entries.
std::vector<std::wstring> Names(IEnumMoniker* e) {
  std::vector<std::wstring> out;
  for (int guard = 0; e && guard < 100; ++guard) {
    CComPtr<IMoniker> m;
    if (e->Next(1, &m, nullptr) != S_OK) break;
    CComPtr<IPropertyBag> bag;
    m->BindToStorage(nullptr, nullptr, IPropertyBag::kIID, reinterpret_cast<void**>(&bag));
    VARIANT v;
    VariantInit(&v);
    if (bag && SUCCEEDED(bag->Read(L"FriendlyName", &v, nullptr)) && v.vt == VT_BSTR) out.push_back(v.bstrVal);
    VariantClear(&v);
  }
  return out;
}

struct MapperTest : ::testing::Test {
  CComPtr<IFilterMapper2> mapper;
  void SetUp() override {
    RegisterStreamingRuntime();
    ASSERT_EQ(CoCreateInstance(CLSID_FilterMapper2, &mapper.p), S_OK);
    ASSERT_EQ(Register(mapper, CLSID_MapperA, L"Normal video", MERIT_NORMAL, kRgb24), S_OK);
    ASSERT_EQ(Register(mapper, CLSID_MapperB, L"Preferred video", MERIT_PREFERRED, kRgb24), S_OK);
    ASSERT_EQ(Register(mapper, CLSID_MapperC, L"Unused video", MERIT_DO_NOT_USE, kRgb24), S_OK);
    ASSERT_EQ(Register(mapper, CLSID_MapperD, L"Audio renderer", MERIT_NORMAL, kPcm, REG_PINFLAG_B_RENDERER), S_OK);
  }
  void TearDown() override {
    for (const GUID* g : {&CLSID_MapperA, &CLSID_MapperB, &CLSID_MapperC, &CLSID_MapperD})
      mapper->UnregisterFilter(nullptr, nullptr, *g);
  }
  // Asks for filters with one input type, or none when `in` is null, and no output criteria. The
  // result keeps the mapper's order, which the tests expect to put higher merit first.
  std::vector<std::wstring> Match(BOOL exact, DWORD merit, const GUID* in, BOOL render = FALSE) {
    CComPtr<IEnumMoniker> e;
    EXPECT_EQ(mapper->EnumMatchingFilters(&e, 0, exact, merit, in != nullptr, in ? 1 : 0, in, nullptr, nullptr, render,
                                          FALSE, 0, nullptr, nullptr, nullptr),
              S_OK);
    auto names = Names(e);
    // Only the filters of this test.
    std::erase_if(names, [](const std::wstring& n) {
      return n != L"Normal video" && n != L"Preferred video" && n != L"Unused video" && n != L"Audio renderer";
    });
    return names;
  }
};

TEST_F(MapperTest, FindsByMediaTypeAndMerit) {
  const GUID rgb[] = {MEDIATYPE_Video, MEDIASUBTYPE_RGB24};
  const GUID anyVideo[] = {MEDIATYPE_Video, GUID_NULL};
  const GUID anyAudio[] = {MEDIATYPE_Audio, GUID_NULL};
  using V = std::vector<std::wstring>;
  // A threshold just above MERIT_DO_NOT_USE drops Unused video, and Preferred video comes before
  // Normal video because MERIT_PREFERRED outranks MERIT_NORMAL.
  EXPECT_EQ(Match(FALSE, MERIT_DO_NOT_USE + 1, rgb), (V{L"Preferred video", L"Normal video"}));
  // Threshold 0 admits all three video filters, with the lowest merit last.
  EXPECT_EQ(Match(FALSE, 0, rgb), (V{L"Preferred video", L"Normal video", L"Unused video"}));
  EXPECT_EQ(Match(FALSE, MERIT_DO_NOT_USE + 1, anyVideo), (V{L"Preferred video", L"Normal video"}));
  // Exact matching takes GUID_NULL literally, so a wildcard subtype no longer matches the RGB24
  // registrations.
  EXPECT_EQ(Match(TRUE, MERIT_DO_NOT_USE + 1, anyVideo), V{});
  // With render TRUE, only the filter whose input pin carries REG_PINFLAG_B_RENDERER qualifies.
  EXPECT_EQ(Match(FALSE, MERIT_DO_NOT_USE + 1, anyAudio, TRUE), V{L"Audio renderer"});
  // None of the test filters renders video, and Match strips any system renderer from the list.
  EXPECT_EQ(Match(FALSE, MERIT_DO_NOT_USE + 1, anyVideo, TRUE), V{});
}

TEST_F(MapperTest, RegistryAndFilterDataRoundTrip) {
  CComPtr<ICreateDevEnum> devenum;
  ASSERT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, &devenum.p), S_OK);
  CComPtr<IEnumMoniker> e;
  // An unknown category gives S_FALSE and leaves e null, so the same pointer can receive the next
  // enumerator.
  EXPECT_EQ(devenum->CreateClassEnumerator(CLSID_EmptyCategory, &e, 0), S_FALSE);
  EXPECT_EQ(e.p, nullptr);
  ASSERT_EQ(devenum->CreateClassEnumerator(CLSID_LegacyAmFilterCategory, &e, 0), S_OK);

  // Find entry B and parse its FilterData through IAMFilterData.
  CComQIPtr<IAMFilterData> data(mapper.p);
  ASSERT_TRUE(data);
  bool found = false;
  // Reads each entry's CLSID until entry B turns up. Every other entry is skipped with its VARIANT
  // already cleared.
  for (int guard = 0; guard < 1000 && !found; ++guard) {
    CComPtr<IMoniker> m;
    if (e->Next(1, &m, nullptr) != S_OK) break;
    CComPtr<IPropertyBag> bag;
    ASSERT_EQ(m->BindToStorage(nullptr, nullptr, IPropertyBag::kIID, reinterpret_cast<void**>(&bag)), S_OK);
    VARIANT v;
    VariantInit(&v);
    ASSERT_EQ(bag->Read(L"CLSID", &v, nullptr), S_OK);
    GUID clsid{};
    GuidFromWString(v.bstrVal, &clsid);
    VariantClear(&v);
    if (clsid != CLSID_MapperB) continue;
    found = true;
    ASSERT_EQ(bag->Read(L"FilterData", &v, nullptr), S_OK);
    ASSERT_EQ(v.vt, VT_ARRAY | VT_UI1);
    BYTE* bytes = nullptr;
    LONG upper = 0;
    // SafeArrayGetUBound gives the last index, so the blob is upper + 1 bytes long.
    SafeArrayGetUBound(v.parray, 1, &upper);
    SafeArrayAccessData(v.parray, reinterpret_cast<void**>(&bytes));
    BYTE* block = nullptr;
    ASSERT_EQ(data->ParseFilterData(bytes, upper + 1, &block), S_OK);
    // The parsed block begins with a pointer to the decoded REGFILTER2, and the whole block is
    // freed with one CoTaskMemFree.
    const REGFILTER2* rf = *reinterpret_cast<REGFILTER2**>(block);
    EXPECT_EQ(rf->dwVersion, 2u);
    EXPECT_EQ(rf->dwMerit, MERIT_PREFERRED);
    ASSERT_EQ(rf->cPins2, 2u);
    EXPECT_EQ(*rf->rgPins2[0].lpMediaType[0].clsMinorType, MEDIASUBTYPE_RGB24);
    EXPECT_TRUE(rf->rgPins2[1].dwFlags & REG_PINFLAG_B_OUTPUT);
    CoTaskMemFree(block);
    // Every truncation of the bytes is refused, never read past.
    for (LONG cut = 0; cut <= upper; ++cut) {
      BYTE* partial = nullptr;
      // cut runs from 0 to length − 1, so every strictly shorter prefix must fail and leave
      // partial null.
      HRESULT hr = data->ParseFilterData(bytes, static_cast<ULONG>(cut), &partial);
      EXPECT_TRUE(FAILED(hr)) << cut;
      EXPECT_EQ(partial, nullptr);
    }
    // The data stays locked while the truncation loop runs, and it is unlocked only after that.
    SafeArrayUnaccessData(v.parray);
    VariantClear(&v);
  }
  EXPECT_TRUE(found);
}

TEST_F(MapperTest, MonikerCreatesTheRegisteredClass) {
  // Only A gets a class creator, and it makes TestSink. B's CLSID stays unregistered.
  CoRegisterClass(CLSID_MapperA, MakeClassCreator<TestSink>());
  const GUID rgb[] = {MEDIATYPE_Video, MEDIASUBTYPE_RGB24};
  CComPtr<IEnumMoniker> e;
  // Exact, so that only this test's filters match (the system renderers take any video).
  ASSERT_EQ(mapper->EnumMatchingFilters(&e, 0, TRUE, MERIT_NORMAL, TRUE, 1, rgb, nullptr, nullptr, FALSE, FALSE, 0,
                                        nullptr, nullptr, nullptr),
            S_OK);
  CComPtr<IMoniker> preferred, normal;
  // By merit, B comes out first and A second.
  ASSERT_EQ(e->Next(1, &preferred, nullptr), S_OK);
  ASSERT_EQ(e->Next(1, &normal, nullptr), S_OK);
  CComPtr<IBaseFilter> filter;
  // No creator exists for B's CLSID, so binding it fails with REGDB_E_CLASSNOTREG.
  EXPECT_EQ(preferred->BindToObject(nullptr, nullptr, IBaseFilter::kIID, reinterpret_cast<void**>(&filter)),
            REGDB_E_CLASSNOTREG);
  ASSERT_EQ(normal->BindToObject(nullptr, nullptr, IBaseFilter::kIID, reinterpret_cast<void**>(&filter)), S_OK);
  CLSID clsid{};
  filter->GetClassID(&clsid);
  // The object reports TestSink's class ID, which shows the moniker created whatever class is
  // registered under A.
  EXPECT_EQ(clsid, CLSID_TestSink);
  // Removes the creator so that later tests see A unregistered again.
  CoUnregisterClass(CLSID_MapperA);
}

}  // namespace
