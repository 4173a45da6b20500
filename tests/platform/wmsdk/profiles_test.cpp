// The profile list as the main dialog reads it, and what a profile's streams say.
#include <gtest/gtest.h>

#include <string>

#include "platform/atl/comptr.h"
#include "platform/win/modules.h"
#include "platform/wmsdk/profiles.h"
#include "platform/wmsdk/registration.h"

namespace {

// Uses the two-call pattern: first ask for the length in cch, then fill a buffer of that size.
// Building the result from c_str() cuts at the first null, so any terminator counted in cch is
// dropped.
std::wstring ProfileName(IWMProfile* profile) {
  DWORD cch = 0;
  EXPECT_EQ(profile->GetName(nullptr, &cch), S_OK);
  std::wstring name(cch, L'\0');
  EXPECT_EQ(profile->GetName(name.data(), &cch), S_OK);
  return name.c_str();
}

TEST(Profiles, TheListReadThroughTheModuleHasOneStandardAndOneHighRateName) {
  // Registration must succeed before WMVCore.dll can be loaded by name and its entry points looked
  // up.
  ASSERT_EQ(RegisterWindowsMedia(), S_OK);
  HMODULE module = LoadLibraryA("WMVCore.dll");
  ASSERT_NE(module, nullptr);
  auto create = reinterpret_cast<PFN_WMCreateProfileManager>(GetProcAddress(module, "WMCreateProfileManager"));
  ASSERT_NE(create, nullptr);
  EXPECT_NE(GetProcAddress(module, "WMCreateReader"), nullptr);
  EXPECT_NE(GetProcAddress(module, "WMCreateWriter"), nullptr);

  CComPtr<IWMProfileManager> manager;
  ASSERT_EQ(create(&manager), S_OK);
  CComQIPtr<IWMProfileManager2> manager2(manager);
  ASSERT_TRUE(manager2);
  // The system profile version is set before counting, and the count and names below are read
  // after it.
  EXPECT_EQ(manager2->SetSystemProfileVersion(WMT_VER_8_0), S_OK);
  DWORD count = 0;
  ASSERT_EQ(manager->GetSystemProfileCount(&count), S_OK);
  ASSERT_GE(count, 4u);
  int with768 = 0, with1500 = 0;
  for (DWORD i = 0; i < count; ++i) {
    CComPtr<IWMProfile> profile;
    ASSERT_EQ(manager->LoadSystemProfile(i, &profile), S_OK);
    const std::wstring name = ProfileName(profile);
    EXPECT_FALSE(name.empty());
    // Counts the names containing "768" and "1500"; exactly one of each must appear among all the
    // profiles.
    with768 += name.find(L"768") != std::wstring::npos;
    with1500 += name.find(L"1500") != std::wstring::npos;
  }
  EXPECT_EQ(with768, 1);
  EXPECT_EQ(with1500, 1);
  CComPtr<IWMProfile> none;
  // An index equal to the count is one past the end, so the call fails with E_INVALIDARG and
  // leaves the output null.
  EXPECT_EQ(manager->LoadSystemProfile(count, &none), E_INVALIDARG);
  EXPECT_FALSE(none);
  FreeLibrary(module);
}

TEST(Profiles, NameProtocolAndStreamsOfTheStandardProfile) {
  size_t standard = 0;
  const auto& table = wmsdk::SystemProfiles();
  for (size_t i = 0; i < table.size(); ++i)
    if (std::wstring(table[i].name).find(L"768") != std::wstring::npos) standard = i;
  CComPtr<IWMProfile> profile;
  ASSERT_EQ(wmsdk::CreateSystemProfile(standard, &profile), S_OK);

  DWORD cch = 0;
  ASSERT_EQ(profile->GetName(nullptr, &cch), S_OK);
  std::wstring shortBuffer(2, L'\0');
  DWORD small = 2;
  // A 2-character buffer is too small. The call fails with ASF_E_BUFFERTOOSMALL and writes the
  // needed length back into small, which must equal cch.
  EXPECT_EQ(profile->GetName(shortBuffer.data(), &small), ASF_E_BUFFERTOOSMALL);
  EXPECT_EQ(small, cch);

  std::vector<wmsdk::ProfileStream> streams;
  ASSERT_EQ(wmsdk::ReadProfileStreams(profile, &streams), S_OK);
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[0].major, WMMEDIATYPE_Audio);
  EXPECT_EQ(streams[0].connection, L"Audio0");
  EXPECT_EQ(streams[1].major, WMMEDIATYPE_Video);
  EXPECT_EQ(streams[1].connection, L"Video0");
  // The video stream's compressed format is read as a VIDEOINFOHEADER, and its size and bitrate
  // must match the table row it was built from.
  const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(streams[1].compressed.pbFormat);
  EXPECT_EQ(vih->bmiHeader.biWidth, table[standard].width);
  EXPECT_EQ(vih->bmiHeader.biHeight, table[standard].height);
  EXPECT_EQ(streams[1].bitrate, table[standard].videoBitrate);
}

}  // namespace
