// The DirectX version probe: diagnostics first, then the file versions of the system modules.
#include <gtest/gtest.h>

#include "app/DirectXVersion.h"
#include "platform/dxdiag/dxdiag.h"
#include "platform/win/modules.h"

namespace {

// Registers the modules a case names with their versions; every other module of the table has
// no version information.
void SetModuleVersions(std::initializer_list<std::pair<const char*, ULONGLONG>> versions) {
  // Every module of the table is first reset to version 0, so versions registered by an earlier
  // case do not carry over into the next.
  for (const char* name :
       {"ddraw.dll", "d3drg8x.dll", "dplayx.dll", "dinput.dll", "d3d8.dll", "mpg2splt.ax", "dpnet.dll", "d3d9.dll"})
    RegisterBuiltinModule(name, {}, 0);
  for (const auto& [name, version] : versions) RegisterBuiltinModule(name, {}, version);
}

class DirectXVersionTest : public ::testing::Test {
 protected:
  // Both SetUp and TearDown register the diagnostics again, undoing a test's CoUnregisterClass of
  // the provider.
  void SetUp() override { RegisterDxDiag(); }
  void TearDown() override { RegisterDxDiag(); }
};

TEST_F(DirectXVersionTest, DiagnosticsReport9_0c) {
  DWORD packed = 0;
  char text[10];
  ASSERT_EQ(QueryDirectXVersion(&packed, text, sizeof(text)), S_OK);
  // Major, minor and letter are packed one byte apart, with the letter counted from a as 1: 9.0c
  // gives (9*256+0)*256+3 = 589827.
  EXPECT_EQ(packed, (9u * 256 + 0) * 256 + 3);
  EXPECT_STREQ(text, "9.0c");
  // A short buffer keeps what fits, terminated.
  char shortText[4];
  // A null pointer for the packed value is accepted, and only the text is written.
  ASSERT_EQ(QueryDirectXVersion(nullptr, shortText, sizeof(shortText)), S_OK);
  EXPECT_STREQ(shortText, "9.0");
}

TEST_F(DirectXVersionTest, FileVersionsWhenDiagnosticsAreMissing) {
  // Without the diagnostics provider the probe falls back to the file versions of the modules.
  ASSERT_TRUE(CoUnregisterClass(CLSID_DxDiagProvider));
  struct Case {
    std::initializer_list<std::pair<const char*, ULONGLONG>> modules;
    const char* text;
    DWORD packed;
  };
  // 8.1a packs as ((8*256+1)<<8)+1 = 524545; 9.0 has no letter, so it packs as 9<<16.
  const Case cases[] = {
      {{{"ddraw.dll", MakeVersionQuad(5, 3, 2600, 2180)}, {"d3d9.dll", MakeVersionQuad(5, 3, 2600, 2180)}},
       "9.0",
       9u << 16},
      {{{"d3d8.dll", MakeVersionQuad(5, 1, 2600, 901)}}, "8.1a", ((8u * 256 + 1) << 8) + 1},
      {{{"ddraw.dll", MakeVersionQuad(4, 6, 0, 436)}, {"dplayx.dll", MakeVersionQuad(4, 6, 3, 518)}},
       "6.1a",
       ((6u * 256 + 1) << 8) + 1},
      // A 6.x ddraw matches no two-threshold row.
      {{{"ddraw.dll", MakeVersionQuad(6, 0, 0, 0)}}, "7.0", 7u << 16},
      {{}, "0.0", 0},
  };
  for (const Case& c : cases) {
    SetModuleVersions(c.modules);
    // Starting at 1 shows that the probe writes 0 for the case with no versions, rather than
    // leaving the value alone.
    DWORD packed = 1;
    char text[10];
    ASSERT_EQ(QueryDirectXVersion(&packed, text, sizeof(text)), S_OK) << c.text;
    EXPECT_STREQ(text, c.text);
    EXPECT_EQ(packed, c.packed) << c.text;
  }
  SetModuleVersions({});
}

TEST(VersionQuad, ComparesMostSignificantHalfFirst) {
  const ULONGLONG a = MakeVersionQuad(4, 8, 1, 881), b = MakeVersionQuad(4, 8, 0, 999);
  // Each version is passed as its low and then its high 32 bits; a and b share 4.8, so the low
  // half decides.
  EXPECT_EQ(CompareVersionQuad(DWORD(a), DWORD(a >> 32), DWORD(b), DWORD(b >> 32)), 1);
  EXPECT_EQ(CompareVersionQuad(DWORD(b), DWORD(b >> 32), DWORD(a), DWORD(a >> 32)), -1);
  EXPECT_EQ(CompareVersionQuad(DWORD(a), DWORD(a >> 32), DWORD(a), DWORD(a >> 32)), 0);
  DWORD out[2];
  EXPECT_EQ(GetFileVersionQuad(nullptr, out), E_INVALIDARG);
  EXPECT_EQ(GetFileVersionQuad("/no/such/file", out), E_FAIL);
}

}  // namespace
