/*
 * Checks that result codes and Win32 errors map to message texts, both directly through
 * HResultText and Win32ErrorText and through the FormatMessage emulation. It covers fixed buffers,
 * allocated buffers and each failure case.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>

#include "platform/win/format_message.h"
#include "platform/win/hresult.h"
#include "platform/win/lasterror.h"

// Every result code declared in the header has a text, so a newly added code cannot silently
// fall back to "unknown" in the error boxes.
TEST(HResultText, EveryDeclaredCodeHasText) {
  // The header is read from the source tree at run time, so the codes checked are whatever it
  // declares, not a hand-kept copy.
  std::ifstream in(SCISSEL_SOURCE_DIR "/platform/win/hresult.h");
  ASSERT_TRUE(in);
  std::stringstream text;
  text << in.rdbuf();
  std::string header = text.str();
  // The first pattern captures the name and hex value of each HRESULT constant, the second the
  // name and decimal value of each ERROR_ constant; a layout change makes them match nothing,
  // which the count check catches.
  std::regex hresult(R"(inline constexpr HRESULT (\w+) = HResult\((0x[0-9A-Fa-f]+)\))");
  std::regex win32(R"(inline constexpr DWORD (ERROR_\w+) = (\d+);)");
  int checked = 0;
  for (std::sregex_iterator it(header.begin(), header.end(), hresult), end; it != end; ++it, ++checked) {
    // stoul with base 16 accepts the 0x prefix, and the cast keeps the bit pattern of failure
    // codes whose top bit is set.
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
  // A code with no text gives nullptr rather than a generic message, so callers can tell known
  // codes from unknown ones.
  EXPECT_EQ(HResultText(HResult(0x80041234)), nullptr);
  EXPECT_EQ(HResultText(HResult(0x00000007)), nullptr);
  // S_OK shares the text of ERROR_SUCCESS, in the same way that E_ACCESSDENIED shares the text of
  // ERROR_ACCESS_DENIED.
  EXPECT_EQ(HResultText(S_OK), Win32ErrorText(ERROR_SUCCESS));
}

TEST(FormatMessage, SystemTextsForResultsAndErrors) {
  char buf[256];
  const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  DWORD n = FormatMessageA(flags, nullptr, static_cast<DWORD>(VFW_E_NO_AUDIO_HARDWARE), 0, buf, sizeof buf, nullptr);
  // The system text is the table text with CRLF appended, and n counts the characters written
  // without the terminator.
  EXPECT_EQ(std::string(buf, n), std::string(HResultText(VFW_E_NO_AUDIO_HARDWARE)) + "\r\n");
  n = FormatMessageA(flags, nullptr, ERROR_FILE_NOT_FOUND, 0, buf, sizeof buf, nullptr);
  EXPECT_EQ(std::string(buf, n), "The system cannot find the file specified.\r\n");

  char* allocated = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is the address of a pointer that
  // receives a block, and LocalFree returns nullptr on releasing it.
  n = FormatMessageA(flags | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, static_cast<DWORD>(E_FAIL), 0,
                     reinterpret_cast<LPSTR>(&allocated), 0, nullptr);
  ASSERT_NE(allocated, nullptr);
  EXPECT_EQ(n, std::strlen(allocated));
  EXPECT_EQ(LocalFree(allocated), nullptr);
  wchar_t wide[128];
  EXPECT_GT(FormatMessageW(flags, nullptr, static_cast<DWORD>(E_FAIL), 0, wide, 128, nullptr), 0u);
  EXPECT_STREQ(wide, L"Unspecified error.\r\n");

  // Each failure returns 0 with its own last error: an id with no text, a 5-byte buffer too short
  // for the text, and FORMAT_MESSAGE_FROM_STRING, which is unsupported.
  EXPECT_EQ(FormatMessageA(flags, nullptr, 0x80041234, 0, buf, sizeof buf, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
  EXPECT_EQ(FormatMessageA(flags, nullptr, static_cast<DWORD>(E_FAIL), 0, buf, 5, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_STRING, "%1", 0, 0, buf, sizeof buf, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}
