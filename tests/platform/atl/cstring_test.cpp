#include <gtest/gtest.h>

#include "platform/atl/comptr.h"
#include "platform/atl/cstring.h"

TEST(CString, SlicesAndSearches) {
  CString s("C:\\out\\movie.clip.avi");
  EXPECT_EQ(s.ReverseFind('.'), 17);
  EXPECT_EQ(s.Left(3), "C:\\");
  EXPECT_EQ(s.Mid(18), "avi");
  EXPECT_EQ(s.Right(3), "avi");
  EXPECT_EQ(s.Mid(100), "");
  EXPECT_EQ(s.Left(-2), "");
  EXPECT_EQ(s.Find("clip"), 13);
  EXPECT_EQ(s.Find('z'), -1);
  EXPECT_EQ(CString("AbC").CompareNoCase("aBc"), 0);
}

TEST(CString, FormatAndEdit) {
  CString s;
  s.Format("%s_%d.%s", "movie", 3, "mpg");
  EXPECT_EQ(s, "movie_3.mpg");
  std::string longText(5000, 'x');
  s.Format("%s!", longText.c_str());
  EXPECT_EQ(s.GetLength(), 5001);
  CString t("  a b  ");
  t.Trim();
  EXPECT_EQ(t, "a b");
  EXPECT_EQ(t.Replace(" ", "__"), 1);
  EXPECT_EQ(t, "a__b");
  char* buf = t.GetBuffer(16);
  std::snprintf(buf, 16, "hi");
  t.ReleaseBuffer();
  EXPECT_EQ(t, "hi");
  CStringW w(L"caf\u00e9");
  EXPECT_EQ(CString(w), "caf\xc3\xa9");
}

TEST(Text, InvalidUtf8BecomesReplacement) {
  EXPECT_EQ(Utf8ToWideString("a\xff"
                             "b"),
            L"a\uFFFDb");
  EXPECT_EQ(Utf8ToWideString("\xe2\x82"), L"\uFFFD\uFFFD");
  EXPECT_EQ(Utf8ToWideString("\xc0\xaf"), L"\uFFFD\uFFFD");
}

TEST(CString, TokensAndNullArguments) {
  CString list(";avi;;mpg;");
  std::vector<std::string> tokens;
  int pos = 0;
  for (CString t = list.Tokenize(";", pos); pos >= 0; t = list.Tokenize(";", pos)) tokens.push_back(t.GetString());
  EXPECT_EQ(tokens, (std::vector<std::string>{"avi", "mpg"}));
  CString s(" x ");
  s.TrimLeft(static_cast<const char*>(nullptr));
  s.TrimRight(static_cast<const char*>(nullptr));
  EXPECT_EQ(s, " x ");
  pos = 0;
  EXPECT_EQ(s.Tokenize(nullptr, pos), " x ");
  EXPECT_EQ(s.Find(static_cast<const char*>(nullptr)), -1);
  EXPECT_EQ(s.Replace(nullptr, "y"), 0);
  CString w = "a";
  w += nullptr;
  EXPECT_EQ(w, "a");
}
