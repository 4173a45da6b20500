/*
 * Tests ParseSourceName with a table of names whose URL flag, lowercased protocol and lowercased
 * extension are checked, then with random names that must keep one rule: a name is a URL exactly
 * when its protocol is longer than one character and is not "file".
 */
#include <gtest/gtest.h>

#include <random>

#include "graph/SourceName.h"

namespace {

struct NameCase {
  const wchar_t* name;
  bool isUrl;
  const wchar_t* protocol;
  const wchar_t* extension;
};

}  // namespace

TEST(SourceName, ClassifiesUrlsAndLocalNames) {
  // Leading spaces are dropped, and a one-letter scheme reads as a drive letter.
  const NameCase cases[] = {
      {L"http://host/radio", true, L"http", L""},
      {L"HTTP://host/a/b.MP3", true, L"http", L".mp3"},
      {L"mms://host/x.asf", true, L"mms", L".asf"},
      {L"  /videos/clip.AVI", false, L"", L".avi"},
      {L"/videos/12:30 take.mkv", false, L"", L".mkv"},     // a colon is no scheme
      {L"http:clip.avi", false, L"", L".avi"},              // no "//": a file
      {L"C:\\movies\\x.AVI", false, L"", L".avi"},          // drive letter: a file
      {L"c://x.avi", false, L"", L".avi"},                  // one letter is no protocol
      {L"file:///tmp/a%20b.MOV", false, L"file", L".mov"},  // a local name, opened as it stands
      {L"FILE://server/share/x.mp4", false, L"file", L".mp4"},
      {L"/a.b/c", false, L"", L""},
      {L"/dir/.hidden", false, L"", L".hidden"},
      {L"", false, L"", L""},
  };
  for (const NameCase& c : cases) {
    CSourceName n = ParseSourceName(c.name);
    EXPECT_EQ(n.isUrl, c.isUrl) << c.name;
    EXPECT_EQ(n.protocol, c.protocol) << c.name;
    EXPECT_EQ(n.extension, c.extension) << c.name;
  }
  // A null name gives an empty name.
  EXPECT_TRUE(ParseSourceName(nullptr).name.empty());
}

TEST(SourceName, RandomNamesAreSafe) {
  const std::wstring alphabet = L"ab:/.%0F \\";
  // The fixed seed makes the 20000 names the same on every run; their lengths are 0 to 15.
  std::mt19937 rng(7);
  for (int i = 0; i < 20000; ++i) {
    std::wstring s;
    const int length = static_cast<int>(rng() % 16);
    for (int j = 0; j < length; ++j) s += alphabet[rng() % alphabet.size()];
    CSourceName n = ParseSourceName(s.c_str());
    // A one-letter protocol or "file" must never count as a URL.
    EXPECT_EQ(n.isUrl, n.protocol.size() > 1 && n.protocol != L"file") << s;
  }
}
