// The program's filter class table: its one row, creation of the media time checker by its class
// id once the table is registered, and the creator's answer when memory runs out.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <new>

#include "engine/streaming/MediaTimeCheckFilter.h"
#include "platform/com/comptr.h"
#include "platform/dshow/basefilter.h"
#include "tests/engine/NothrowFailure.h"

namespace {

// Checks the single row of g_Templates field by field: display name, class id, creator function,
// no init function, and a setup block with exactly two pins.
TEST(FilterClassTable, HoldsTheMediaTimeCheckerRow) {
  ASSERT_EQ(g_cTemplates, 1);
  const CFactoryTemplate& row = g_Templates[0];
  EXPECT_EQ(std::wcscmp(row.m_Name, L"Media Time Checker"), 0);
  EXPECT_EQ(*row.m_ClsID, CLSID_MediaTimeCheckFilter);
  EXPECT_EQ(row.m_lpfnNew, &CMediaTimeCheckFilter::CreateInstance);
  EXPECT_EQ(row.m_lpfnInit, nullptr);
  const REGFILTER2* setup = row.m_pAMovieSetup_Filter;
  ASSERT_TRUE(setup);
  EXPECT_EQ(setup->dwMerit, MERIT_DO_NOT_USE);
  ASSERT_EQ(setup->cPins, 2u);
  const REGFILTERPINS& in = setup->rgPins[0];
  const REGFILTERPINS& out = setup->rgPins[1];
  EXPECT_EQ(std::wcscmp(in.strName, L"Input"), 0);
  EXPECT_EQ(std::wcscmp(out.strName, L"Output"), 0);
  EXPECT_FALSE(in.bOutput);
  EXPECT_TRUE(out.bOutput);
  // Both pins must carry the same plain flags, no required filter or pin to connect to, and an
  // empty media type list.
  for (const REGFILTERPINS& pin : {in, out}) {
    EXPECT_FALSE(pin.bRendered || pin.bZero || pin.bMany);
    EXPECT_EQ(*pin.clsConnectsToFilter, GUID_NULL);
    EXPECT_EQ(std::wcscmp(pin.strConnectsToPin, L""), 0);
    EXPECT_EQ(pin.nMediaTypes, 0u);
  }
}

// Registering the table first is what lets CoCreateInstance find the creator through
// CLSID_MediaTimeCheckFilter.
TEST(FilterClassTable, RegisteredTableCreatesTheCheckerByItsClassId) {
  ASSERT_EQ(RegisterFilterClassTable(), S_OK);
  CComPtr<IBaseFilter> filter;
  ASSERT_EQ(CoCreateInstance(CLSID_MediaTimeCheckFilter, &filter), S_OK);
  ASSERT_TRUE(filter);
  CLSID clsid{};
  EXPECT_EQ(filter->GetClassID(&clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_MediaTimeCheckFilter);
  CComPtr<IEnumPins> pins;
  ASSERT_EQ(filter->EnumPins(&pins), S_OK);
  int count = 0;
  // Next returns S_OK once per pin until the enumerator runs out; resetting pin releases each one
  // before the next call fills it.
  for (CComPtr<IPin> pin; pins->Next(1, &pin, nullptr) == S_OK; pin = nullptr) ++count;
  EXPECT_EQ(count, 2);
}

TEST(FilterClassTable, TheCreatorAnswersOutOfMemoryWithoutAFilter) {
  HRESULT hr = S_OK;
  // The flag is set only around the creator call, so the failing allocation is the filter's own
  // and later steps run normally.
  g_failNothrowNew = true;
  CUnknown* made = CMediaTimeCheckFilter::CreateInstance(nullptr, &hr);
  g_failNothrowNew = false;
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(hr, E_OUTOFMEMORY);

  // Through the class table the caller gets the same answer and no object.
  ASSERT_EQ(RegisterFilterClassTable(), S_OK);
  // Starting at nullptr lets the final check show that a failed creation leaves no object behind.
  IBaseFilter* filter = nullptr;
  g_failNothrowNew = true;
  hr = CoCreateInstance(CLSID_MediaTimeCheckFilter, &filter);
  g_failNothrowNew = false;
  EXPECT_EQ(hr, E_OUTOFMEMORY);
  EXPECT_EQ(filter, nullptr);
}

}  // namespace
