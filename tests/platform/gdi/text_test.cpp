// Fonts and formatted text: metrics, extents, DrawText flags and prefixes.
#include "platform/gdi/drawtext_layout.h"
#include "tests/platform/gdi/gdi_test_support.h"

namespace {

::testing::Environment* const qtEnv = ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

// Every character 5 pixels wide: layout without fonts.
int Fixed(const QString& s) { return 5 * static_cast<int>(s.size()); }

// mnemonic is an index into the shown text, or -1. In "a&b&c" both prefixes vanish and the
// mnemonic is the last one's character, c at index 2. "&&" yields a literal '&' and no mnemonic,
// and a trailing '&' is dropped.
TEST(TextLayoutTest, PrefixesAndMnemonics) {
  const struct {
    const char* in;
    const char* shown;
    int mnemonic;
  } cases[] = {{"&Open", "Open", 0},
               {"Save &&Close", "Save &Close", -1},
               {"a&b&c", "abc", 2},
               {"end&", "end", -1},
               {"", "", -1}};
  for (const auto& c : cases) {
    gdi::PrefixedText p = gdi::StripPrefixes(QString::fromUtf8(c.in));
    EXPECT_EQ(p.text, QString::fromUtf8(c.shown)) << c.in;
    EXPECT_EQ(p.mnemonic, c.mnemonic) << c.in;
  }
}

TEST(TextLayoutTest, WordBreakAndEllipsis) {
  // Width 40 fits 8 characters. "one two" is 7 (35 px), and adding " three" would need 13, so
  // "three" starts the second line at index 8 of the input.
  auto lines = gdi::LayoutLines("one two three", DT_WORDBREAK, 40, Fixed, 40);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "one two");
  EXPECT_EQ(lines[1].text, "three");
  EXPECT_EQ(lines[1].start, 8);
  // Width 20 fits 4 characters; the 12-character word overflows its line instead of being cut.
  auto longWord = gdi::LayoutLines("abcdefghijkl x", DT_WORDBREAK, 20, Fixed, 40);
  ASSERT_EQ(longWord.size(), 2u);
  EXPECT_EQ(longWord[0].text, "abcdefghijkl");  // never split inside a word
  // Both CR LF and a lone LF end a line, giving a, b and c.
  EXPECT_EQ(gdi::LayoutLines("a\r\nb\nc", 0, 100, Fixed, 40).size(), 3u);
  // With DT_SINGLELINE the breaks are dropped, which joins "ab".
  EXPECT_EQ(gdi::LayoutLines("a\r\nb", DT_SINGLELINE, 100, Fixed, 40)[0].text, "ab");
  // 30 px is 6 characters, so three letters plus "..." fill it exactly; "abc" at 15 px fits
  // unchanged.
  EXPECT_EQ(gdi::Ellipsize("abcdefgh", 30, Fixed), "abc...");
  EXPECT_EQ(gdi::Ellipsize("abc", 30, Fixed), "abc");
}

// Each test gets a white 120x40 canvas with DEFAULT_GUI_FONT selected. A test that creates a font
// stores it in font, so TearDown deletes it only after the old font is back in the context.
class TextTest : public ::testing::Test {
 protected:
  TestCanvas c{120, 40};
  HFONT font = nullptr;
  HGDIOBJ old = nullptr;
  void SetUp() override { old = SelectObject(c.dc, GetStockObject(DEFAULT_GUI_FONT)); }
  void TearDown() override {
    SelectObject(c.dc, old);
    if (font) DeleteObject(font);
  }
  // Counts the columns with any non-white pixel in rows y0 up to y1 (excluded), and reports the
  // first and last such column, or -1 when there are none. The break stops at the first hit, so
  // each column counts once.
  int InkColumns(int y0, int y1, int* first = nullptr, int* last = nullptr) {
    int count = 0, f = -1, l = -1;
    for (int x = 0; x < 120; ++x)
      for (int y = y0; y < y1; ++y)
        if (c.at(x, y) != RGB(255, 255, 255)) {
          if (f < 0) f = x;
          l = x;
          ++count;
          break;
        }
    if (first) *first = f;
    if (last) *last = l;
    return count;
  }
};

TEST_F(TextTest, MetricsAndCalcRectMatchExtent) {
  TEXTMETRIC tm{};
  ASSERT_TRUE(GetTextMetrics(c.dc, &tm));
  EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
  EXPECT_GE(tm.tmHeight, 11);
  SIZE ext{};
  ASSERT_TRUE(GetTextExtentPoint32(c.dc, "Hello", 5, &ext));
  EXPECT_EQ(ext.cy, tm.tmHeight);
  // A zero-size rectangle at (10,5): DT_CALCRECT keeps the top-left corner, grows the rectangle to
  // fit the text and returns the height.
  RECT r{10, 5, 10, 5};
  EXPECT_EQ(DrawText(c.dc, "Hello", -1, &r, DT_CALCRECT | DT_SINGLELINE), tm.tmHeight);
  EXPECT_EQ(r.right - r.left, ext.cx);
  EXPECT_EQ(r.bottom - r.top, tm.tmHeight);
  EXPECT_EQ(r.left, 10);
  // "&&" measures as one '&', "&x" as "x".
  SIZE amp{};
  GetTextExtentPoint32(c.dc, "a&b", 3, &amp);
  RECT p{0, 0, 0, 0};
  // "a&&b" draws as "a&b", so its width must equal the plain extent of "a&b".
  DrawText(c.dc, "a&&b", -1, &p, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(p.right, amp.cx);
  // The width holds one "Hello" plus 2 px, so the three words wrap onto three lines.
  RECT wrapped{0, 0, ext.cx + 2, 0};
  DrawText(c.dc, "Hello Hello Hello", -1, &wrapped, DT_CALCRECT | DT_WORDBREAK | DT_CENTER);
  EXPECT_EQ(wrapped.bottom, 3 * tm.tmHeight);
  EXPECT_LE(wrapped.right, ext.cx + 2);
}

TEST_F(TextTest, AlignmentCentresAndClips) {
  SetBkMode(c.dc, TRANSPARENT);
  RECT r{0, 0, 120, 40};
  DrawText(c.dc, "II", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  int first, last;
  ASSERT_GT(InkColumns(0, 40, &first, &last), 0);
  // The midpoint of the first and last ink columns must lie within 3 px of the canvas centre, 60.
  EXPECT_NEAR((first + last) / 2.0, 60, 3);
  int top = -1, bottom = -1;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 120; ++x)
      if (c.at(x, y) != RGB(255, 255, 255)) {
        if (top < 0) top = y;
        bottom = y;
      }
  EXPECT_NEAR((top + bottom) / 2.0, 20, 4);
  // Right alignment, clipped to its rectangle.
  TestCanvas d(120, 40);
  SelectObject(d.dc, GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(d.dc, TRANSPARENT);
  RECT half{0, 0, 60, 20};
  // Without DT_NOCLIP the text is clipped to half, so nothing reaches column 60 or beyond even
  // though the string is wider.
  DrawText(d.dc, "Wide text runs", -1, &half, DT_RIGHT | DT_SINGLELINE);
  for (int y = 0; y < 40; ++y)
    for (int x = 60; x < 120; ++x) ASSERT_EQ(d.at(x, y), RGB(255, 255, 255)) << x << "," << y;
  // Row 30 is below the rectangle's bottom of 20.
  EXPECT_EQ(d.at(59, 30), RGB(255, 255, 255));
}

TEST_F(TextTest, EllipsisFitsAndOpaqueBackground) {
  // The background mode is left opaque, so the text cell is painted green. InkColumns counts green
  // as ink, so last < 40 also bounds the painted cell.
  SetBkColor(c.dc, RGB(0, 255, 0));
  RECT r{0, 0, 40, 20};
  DrawText(c.dc, "A long label that cannot fit", -1, &r, DT_SINGLELINE | DT_END_ELLIPSIS);
  int first, last;
  InkColumns(0, 20, &first, &last);
  EXPECT_LT(last, 40);
  EXPECT_EQ(c.at(0, 0), RGB(0, 255, 0));  // opaque mode fills the text cell
  RECT calc{0, 0, 40, 0};
  // With the ellipsis flag, DT_CALCRECT must report a width within the 40 px given.
  DrawText(c.dc, "A long label that cannot fit", -1, &calc, DT_CALCRECT | DT_SINGLELINE | DT_END_ELLIPSIS);
  EXPECT_LE(calc.right, 40);
}

TEST_F(TextTest, PrefixUnderlinesTheMnemonic) {
  SetBkMode(c.dc, TRANSPARENT);
  TEXTMETRIC tm{};
  GetTextMetrics(c.dc, &tm);
  RECT r{0, 0, 120, 40};
  DrawText(c.dc, "&x", -1, &r, DT_SINGLELINE);
  SIZE x{};
  GetTextExtentPoint32(c.dc, "x", 1, &x);
  // This is the row just below the baseline, kept inside the cell; the underline must cover every
  // column of "x" there.
  const int y = std::min<int>(tm.tmAscent + 1, tm.tmHeight - 1);
  for (int i = 0; i < x.cx; ++i) EXPECT_EQ(c.at(i, y), RGB(0, 0, 0)) << i;
  TestCanvas plain(120, 40);
  SelectObject(plain.dc, GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(plain.dc, TRANSPARENT);
  // DT_NOPREFIX draws the '&' as a character, so ink extends past where "x" alone would end.
  DrawText(plain.dc, "&x", -1, &r, DT_SINGLELINE | DT_NOPREFIX);
  SIZE both{};
  GetTextExtentPoint32(plain.dc, "&x", 2, &both);
  int first, last;
  int cols = 0;
  for (int xx = 0; xx < 120; ++xx)
    for (int yy = 0; yy < 40; ++yy)
      if (plain.at(xx, yy) != RGB(255, 255, 255)) {
        last = xx;
        ++cols;
        break;
      }
  (void)first;
  EXPECT_GT(last, x.cx);  // the '&' is drawn too
}

TEST_F(TextTest, FontsFromLogFontRoundTrip) {
  LOGFONT lf{};
  // A negative height asks for the character height without internal leading, hence the check
  // below that tmHeight - tmInternalLeading is 20.
  lf.lfHeight = -20;
  lf.lfWeight = FW_BOLD;
  lf.lfUnderline = 1;
  strcpy(lf.lfFaceName, "Tahoma");
  // The font is stored in the fixture, so TearDown deletes it after restoring the old font.
  font = CreateFontIndirect(&lf);
  ASSERT_NE(font, nullptr);
  LOGFONT back{};
  // For a font handle, GetObject fills a LOGFONT and returns the number of bytes written.
  EXPECT_EQ(GetObject(font, sizeof back, &back), static_cast<int>(sizeof back));
  EXPECT_EQ(back.lfHeight, -20);
  EXPECT_EQ(back.lfWeight, FW_BOLD);
  EXPECT_STREQ(back.lfFaceName, "Tahoma");
  SelectObject(c.dc, font);
  TEXTMETRIC tm{};
  GetTextMetrics(c.dc, &tm);
  EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 20);
  EXPECT_EQ(tm.tmWeight, FW_BOLD);
  EXPECT_TRUE(TextOut(c.dc, 0, 0, "Mg", 2));
  EXPECT_GT(InkColumns(0, 40), 0);
}

}  // namespace
