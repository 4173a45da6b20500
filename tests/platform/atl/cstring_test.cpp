/*
 * Checks the narrow CString: slicing, searching, formatting, trimming, replacing, buffer access
 * and tokenizing. It also checks conversions between CString, CStringW and the UTF-8 helpers, and
 * that null pointer arguments leave strings unchanged or report not found.
 */
#include <gtest/gtest.h>

#include "platform/atl/comptr.h"
#include "platform/atl/cstring.h"

TEST(CString, SlicesAndSearches) {
  CString s("C:\\out\\movie.clip.avi");
  // Each backslash pair is one character, so the last dot is at 17, "clip" starts at 13, and
  // Mid(18) is the extension.
  EXPECT_EQ(s.ReverseFind('.'), 17);
  EXPECT_EQ(s.Left(3), "C:\\");
  EXPECT_EQ(s.Mid(18), "avi");
  EXPECT_EQ(s.Right(3), "avi");
  // Counts past either end clamp to an empty result instead of failing.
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
  // Format has no fixed length limit: 5000 x's plus "!" gives 5001.
  s.Format("%s!", longText.c_str());
  EXPECT_EQ(s.GetLength(), 5001);
  CString t("  a b  ");
  t.Trim();
  EXPECT_EQ(t, "a b");
  // Replace returns how many replacements it made, and "a b" has one space.
  EXPECT_EQ(t.Replace(" ", "__"), 1);
  EXPECT_EQ(t, "a__b");
  char* buf = t.GetBuffer(16);
  std::snprintf(buf, 16, "hi");
  // t is read only after ReleaseBuffer, which sets its length from the text written into the
  // buffer.
  t.ReleaseBuffer();
  EXPECT_EQ(t, "hi");
  CStringW w(L"caf\u00e9");
  // Narrowing a CStringW yields UTF-8 bytes.
  EXPECT_EQ(CString(w), "caf\xc3\xa9");
}

// Bytes that are not UTF-8 (a name made on another system) survive the wide form byte for byte:
// each becomes the lone surrogate that carries it.
TEST(Text, InvalidUtf8IsKeptByteForByte) {
  // 0xFF is not valid UTF-8, so it becomes 0xDCFF, while a and b convert normally.
  EXPECT_EQ(Utf8ToWideString("a\xff"
                             "b"),
            L"a\xDCFF"
            L"b");
  EXPECT_EQ(Utf8ToWideString("\xe2\x82"), L"\xDCE2\xDC82");  // cut short
  EXPECT_EQ(Utf8ToWideString("\xc0\xaf"), L"\xDCC0\xDCAF");  // overlong
  for (const char* bytes :
       {"\xff\xfe", "clip \xff\xfe.wmv", "\xed\xb2\x80", "caf\xc3\xa9 \xe9t\xe9", "\xf4\x90\x80\x80", "\xc3"}) {
    // Each byte string must come back unchanged through both the free functions and the CString
    // and CStringW constructors.
    EXPECT_EQ(WideToUtf8(Utf8ToWideString(bytes).c_str()), bytes);
    EXPECT_EQ(CString(CStringW(CString(bytes))), bytes);
  }
  // Wide text no byte string gives: a lone surrogate outside the carrying range.
  EXPECT_EQ(WideToUtf8(L"\xD800x\xDC10"), "\xef\xbf\xbdx\xef\xbf\xbd");
}

TEST(CString, TokensAndNullArguments) {
  CString list(";avi;;mpg;");
  std::vector<std::string> tokens;
  int pos = 0;
  // Empty tokens between adjacent separators are skipped. After the last token pos goes negative,
  // and the condition stops the loop before that final result is stored.
  for (CString t = list.Tokenize(";", pos); pos >= 0; t = list.Tokenize(";", pos)) tokens.push_back(t.GetString());
  EXPECT_EQ(tokens, (std::vector<std::string>{"avi", "mpg"}));
  CString s(" x ");
  // A null set of characters trims nothing.
  s.TrimLeft(static_cast<const char*>(nullptr));
  s.TrimRight(static_cast<const char*>(nullptr));
  EXPECT_EQ(s, " x ");
  pos = 0;
  // A null delimiter set yields the whole string as one token.
  EXPECT_EQ(s.Tokenize(nullptr, pos), " x ");
  EXPECT_EQ(s.Find(static_cast<const char*>(nullptr)), -1);
  EXPECT_EQ(s.Replace(nullptr, "y"), 0);
  CString w = "a";
  // Appending null leaves the string unchanged.
  w += nullptr;
  EXPECT_EQ(w, "a");
}
