#include <gtest/gtest.h>

#include <random>

#include "graph/SourceName.h"

namespace {

struct NameCase {
  const wchar_t* name;
  bool isUrl;
  const wchar_t* protocol;
  const wchar_t* extension;
  const wchar_t* localPath;
};

}  // namespace

TEST(SourceName, ClassifiesUrlsFileUrlsAndPaths) {
  const NameCase cases[] = {
      {L"http://host/radio", true, L"http", L"", L""},
      {L"HTTP://host/a/b.MP3", true, L"http", L".mp3", L""},
      {L"mms://host/x.asf", true, L"mms", L".asf", L""},
      {L"  /videos/clip.AVI", false, L"", L".avi", L"/videos/clip.AVI"},
      {L"/videos/12:30 take.mkv", false, L"", L".mkv", L"/videos/12:30 take.mkv"},  // a colon is no scheme
      {L"http:clip.avi", false, L"", L".avi", L"http:clip.avi"},                    // no "//": a file
      {L"C:\\movies\\x.AVI", false, L"", L".avi", L"C:\\movies\\x.AVI"},            // drive letter: a file
      {L"c://x.avi", false, L"", L".avi", L"c://x.avi"},                            // one letter is no protocol
      {L"file:///tmp/a%20b.MOV", false, L"file", L".mov", L"/tmp/a b.MOV"},
      {L"file://localhost/tmp/x.mp4", false, L"file", L".mp4", L"/tmp/x.mp4"},
      {L"file://server/share/x.mp4", false, L"file", L"", L""},  // another host: nothing to open
      {L"file:///tmp/bad%2", false, L"file", L"", L""},
      {L"file:///tmp/nul%00.avi", false, L"file", L"", L""},
      {L"/a.b/c", false, L"", L"", L"/a.b/c"},
      {L"/dir/.hidden", false, L"", L".hidden", L"/dir/.hidden"},
      {L"", false, L"", L"", L""},
  };
  for (const NameCase& c : cases) {
    CSourceName n = ParseSourceName(c.name);
    EXPECT_EQ(n.isUrl, c.isUrl) << c.name;
    EXPECT_EQ(n.protocol, c.protocol) << c.name;
    EXPECT_EQ(n.extension, c.extension) << c.name;
    EXPECT_EQ(n.localPath, c.localPath) << c.name;
  }
  EXPECT_TRUE(ParseSourceName(nullptr).name.empty());
}

TEST(SourceName, RandomNamesAreSafe) {
  const std::wstring alphabet = L"ab:/.%0F \\";
  std::mt19937 rng(7);
  for (int i = 0; i < 20000; ++i) {
    std::wstring s;
    const int length = static_cast<int>(rng() % 16);
    for (int j = 0; j < length; ++j) s += alphabet[rng() % alphabet.size()];
    CSourceName n = ParseSourceName(s.c_str());
    EXPECT_FALSE(n.isUrl && !n.localPath.empty()) << s;
  }
}
