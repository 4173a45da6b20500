#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "platform/win/hresult.h"

// Every result code declared in the header has a text, so a newly added code cannot silently
// fall back to "unknown" in the error boxes.
TEST(HResultText, EveryDeclaredCodeHasText) {
  std::ifstream in(SCISSEL_SOURCE_DIR "/platform/win/hresult.h");
  ASSERT_TRUE(in);
  std::stringstream text;
  text << in.rdbuf();
  std::string header = text.str();
  std::regex hresult(R"(inline constexpr HRESULT (\w+) = HResult\((0x[0-9A-Fa-f]+)\))");
  std::regex win32(R"(inline constexpr DWORD (ERROR_\w+) = (\d+);)");
  int checked = 0;
  for (std::sregex_iterator it(header.begin(), header.end(), hresult), end; it != end; ++it, ++checked) {
    auto value = static_cast<HRESULT>(std::stoul((*it)[2].str(), nullptr, 16));
    EXPECT_NE(HResultText(value), nullptr) << (*it)[1];
  }
  for (std::sregex_iterator it(header.begin(), header.end(), win32), end; it != end; ++it, ++checked) {
    EXPECT_NE(Win32ErrorText(static_cast<DWORD>(std::stoul((*it)[2].str()))), nullptr) << (*it)[1];
  }
  EXPECT_GT(checked, 100);  // the patterns still match the header's layout
}

TEST(HResultText, KnownAndUnknownCodes) {
  EXPECT_STREQ(HResultText(VFW_E_CANNOT_RENDER), "No combination of filters could be found to render the stream.");
  EXPECT_STREQ(HResultText(E_ACCESSDENIED), Win32ErrorText(ERROR_ACCESS_DENIED));
  EXPECT_EQ(HResultText(HResult(0x80041234)), nullptr);
  EXPECT_EQ(HResultText(HResult(0x00000007)), nullptr);
  EXPECT_EQ(HResultText(S_OK), Win32ErrorText(ERROR_SUCCESS));
}
