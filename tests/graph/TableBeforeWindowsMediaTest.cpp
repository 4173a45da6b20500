// The filter table of the custom graph manager made before Windows Media is registered: a program of
// its own, since any other test may register it first.
#include <gtest/gtest.h>

#include "graph/FGManagerCustom.h"
#include "graph/GraphUuids.h"
#include "platform/com/classes.h"
#include "platform/dshow/runtime.h"
#include "platform/win/modules.h"

namespace {

const bool kRuntime = SUCCEEDED(RegisterStreamingRuntime());

}  // namespace

// The constructor only describes the filters it names: the Windows Media filters are the
// platform's, registered at start-up, so a table made before that finds the reader unregistered
// and its row keeps the merit it was given.
TEST(Table, TheConstructorRegistersNoWindowsMediaFilter) {
  ASSERT_TRUE(kRuntime);
  CComPtr<IBaseFilter> pReader;
  // This program runs nothing else, so nothing has registered Windows Media before.
  ASSERT_EQ(
      CoCreateInstance(CLSID_WMAsfReader, nullptr, CLSCTX_ALL, IID_IBaseFilter, reinterpret_cast<void**>(&pReader)),
      REGDB_E_CLASSNOTREG);
  auto* pFGM = new CFGManagerCustom("test", nullptr, ~0u, ~0u);
  pFGM->NonDelegatingAddRef();
  const auto& rows = pFGM->GetSourceRows();
  ASSERT_EQ(rows.size(), 18u);
  EXPECT_EQ(rows[17]->GetCLSID(), CLSID_WMAsfReader);
  EXPECT_EQ(rows[17]->GetMerit(), 0x0000002000010000ull);
  EXPECT_EQ(
      CoCreateInstance(CLSID_WMAsfReader, nullptr, CLSCTX_ALL, IID_IBaseFilter, reinterpret_cast<void**>(&pReader)),
      REGDB_E_CLASSNOTREG);
  EXPECT_EQ(
      CoCreateInstance(CLSID_WMAsfWriter, nullptr, CLSCTX_ALL, IID_IBaseFilter, reinterpret_cast<void**>(&pReader)),
      REGDB_E_CLASSNOTREG);
  EXPECT_EQ(::GetModuleHandle("WMVCore.dll"), nullptr);
  pFGM->NonDelegatingRelease();
}
