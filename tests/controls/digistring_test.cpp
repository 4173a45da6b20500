// The segment display: glyph choice and masks, outline mirroring, layout widths, pixels of lit
// and unlit segments, text changes, and the curve fitting.
#include <gtest/gtest.h>

#include "controls/Digistring.h"
#include "tests/controls/pixels.h"
#include "tests/platform/user/test_app.h"

using testing_ui::ClientPixel;

namespace {

class DigistringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_ui::EnsureGuiApp();
    ASSERT_TRUE(host.CreateEx(0, "Static", "", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 300), nullptr, 0));
    HWND label = ::CreateWindowEx(0, "Static", "", WS_CHILD | WS_VISIBLE, 150, 10, 98, 166, host.m_hWnd,
                                  reinterpret_cast<HMENU>(1004), nullptr, nullptr);
    ASSERT_TRUE(display.SubclassWindow(label));
  }
  void TearDown() override {
    host.DestroyWindow();
    testing_ui::Pump();
  }
  void Show(const char* text) {
    display.SetDisplayText(text);
    testing_ui::Pump();
  }
  CWnd host;
  CDigistring display;
};

TEST_F(DigistringTest, GlyphsMasksAndLayoutWidths) {
  display.SetDisplayText("00:00:00");
  display.RebuildGlyphs();
  const auto& glyphs = display.GetGlyphs();
  ASSERT_EQ(glyphs.size(), 8u);
  int total = 0;
  for (const auto& g : glyphs) total += g.GetWidth();
  EXPECT_EQ(total, 330);
  EXPECT_EQ(glyphs[0].GetMask(), 0x77);
  EXPECT_EQ(glyphs[0].GetSegmentCount(), 7);
  EXPECT_EQ(glyphs[2].GetWidth(), 18);
  EXPECT_EQ(glyphs[2].GetMask(), 0x03);
  // In an 80 x 20 control both scales are 20 / 83 and the text starts 0.24 pixel in.
  double scale = std::min(80.0 / total, 20.0 / 83);
  EXPECT_DOUBLE_EQ(scale, 20.0 / 83);
  EXPECT_NEAR((80 - total * scale) / 2, 0.241, 0.001);

  display.SetDisplayText("a-#/.*");  // lower case shown as upper; '#' and '/' take no room
  display.RebuildGlyphs();
  ASSERT_EQ(glyphs.size(), 4u);
  EXPECT_EQ(glyphs[0].GetMask(), 0x3BC0);  // 'A' on fourteen segments
  EXPECT_EQ(glyphs[0].GetSegmentCount(), 14);
  EXPECT_EQ(glyphs[1].GetMask(), 0x08);              // '-' lights the middle only
  EXPECT_EQ(glyphs[2].GetMask(), 0x04);              // '.'
  EXPECT_EQ(glyphs[3].GetMask(), 0x00FF);            // '*'
  EXPECT_STREQ(display.GetDisplayText(), "A-#/.*");  // the stored text itself is upper case now
}

TEST_F(DigistringTest, MirroredOutlinesKeepPointOrder) {
  CDigi7Segment seven;
  seven.BuildSegments(0x7F, 0);
  const auto& s = seven.GetSegments();
  ASSERT_EQ(s.size(), 7u);
  // Upper right: the upper-left outline mirrored left-right around x = 24.
  EXPECT_EQ(s[2].m_paPoints[0].x, 44);
  EXPECT_EQ(s[2].m_paPoints[2].x, 37);
  // Lower right: mirrored through the centre.
  EXPECT_EQ(s[5].m_paPoints[1].x, 44);
  EXPECT_EQ(s[5].m_paPoints[1].y, 42);
  EXPECT_EQ(s[6].m_paPoints[1].y, 71);  // bottom: the top outline upside down
  EXPECT_EQ(s[5].m_paTypes[0], PT_MOVETO);
  CDigi14Segment fourteen;
  fourteen.BuildSegments(0, CDigistring::DIGI_CURVED_SEGMENTS);
  const auto& f = fourteen.GetSegments();
  ASSERT_EQ(f.size(), 14u);
  EXPECT_EQ(f[4].m_paPoints[0].x, 38);  // C14-K1 (10,10) through the centre
  EXPECT_EQ(f[4].m_paPoints[0].y, 72);
  EXPECT_EQ(f[4].m_paTypes[1], PT_BEZIERTO);
}

TEST_F(DigistringTest, LitAndUnlitSegmentsPaintInTheirColours) {
  Show("8");
  // Scale 2: the middle segment spans y 74..90 around x 28..84.
  EXPECT_EQ(ClientPixel(display.m_hWnd, 56, 82), RGB(0, 255, 0));
  EXPECT_EQ(ClientPixel(display.m_hWnd, 1, 1), RGB(0, 0, 0));
  Show("-");
  EXPECT_EQ(ClientPixel(display.m_hWnd, 56, 82), RGB(0, 255, 0));
  EXPECT_EQ(ClientPixel(display.m_hWnd, 48, 15), RGB(0, 52, 0));  // the top segment, unlit
  // Outlines use three quarters of the segment colour: (0, 191, 0) lit, (0, 39, 0) unlit.
  bool litEdge = false, unlitEdge = false;
  for (int x = 0; x < 98; ++x)
    for (int y = 0; y < 166; ++y) {
      COLORREF c = ClientPixel(display.m_hWnd, x, y);
      litEdge |= c == RGB(0, 191, 0);
      unlitEdge |= c == RGB(0, 39, 0);
    }
  EXPECT_TRUE(litEdge);
  EXPECT_TRUE(unlitEdge);
  Show("");
  for (int x = 0; x < 98; x += 7)
    for (int y = 0; y < 166; y += 7) ASSERT_EQ(ClientPixel(display.m_hWnd, x, y), RGB(0, 0, 0));
}

TEST_F(DigistringTest, TheSameTextAgainDoesNotInvalidateAndNullFails) {
  Show("12:34");
  display.SetDisplayText("12:34");
  RECT update;
  EXPECT_FALSE(::GetUpdateRect(display.m_hWnd, &update, FALSE));
  // Painting stores the text in upper case: the same lower-case text again is a change (one more
  // paint), its upper-case form is not.
  Show("ab");
  EXPECT_STREQ(display.GetDisplayText(), "AB");
  display.SetDisplayText("AB");
  EXPECT_FALSE(::GetUpdateRect(display.m_hWnd, &update, FALSE));
  display.SetDisplayText("ab");
  EXPECT_TRUE(::GetUpdateRect(display.m_hWnd, &update, FALSE));
  testing_ui::Pump();
  EXPECT_STREQ(display.GetDisplayText(), "AB");
  try {
    display.SetDisplayText(nullptr);
    FAIL() << "no exception";
  } catch (COleException* e) {
    EXPECT_EQ(e->m_sc, E_FAIL);
    e->Delete();
  }
}

// A display drawn with curved segments, the style a derived display chooses.
class CCurvedDigistring : public CDigistring {
 public:
  explicit CCurvedDigistring(int style) { m_DispStyle = style; }
};

// Curved segments take the fitted-curve path: the glyphs paint in the lit and unlit colours and
// their outlines, differ from the straight ones, and stay inside the control.
TEST_F(DigistringTest, CurvedSegmentsPaintThroughTheirFittedCurves) {
  auto picture = [](CWnd& w) {
    std::vector<COLORREF> pixels;
    for (int x = 0; x < 98; ++x)
      for (int y = 0; y < 166; ++y) pixels.push_back(ClientPixel(w.m_hWnd, x, y));
    return pixels;
  };
  Show("8-");
  const std::vector<COLORREF> straight = picture(display);
  CCurvedDigistring seven(CDigistring::DIGI_CURVED_SEGMENTS | CDigistring::DIGI_KEEP_ASPECT);
  CCurvedDigistring fourteen(CDigistring::DIGI_CURVED_SEGMENTS | CDigistring::DIGI_FOURTEEN_SEGMENT |
                             CDigistring::DIGI_KEEP_ASPECT);
  int x = 104;
  for (CCurvedDigistring* curved : {&seven, &fourteen}) {
    HWND label = ::CreateWindowEx(0, "Static", "", WS_CHILD | WS_VISIBLE, x, 10, 98, 166, host.m_hWnd,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(x)), nullptr, nullptr);
    ASSERT_TRUE(curved->SubclassWindow(label));
    curved->SetDisplayText("8-");
    x += 98;
  }
  testing_ui::Pump();
  for (CCurvedDigistring* curved : {&seven, &fourteen}) {
    SCOPED_TRACE(curved == &seven ? "seven segments" : "fourteen segments");
    const std::vector<COLORREF> pixels = picture(*curved);
    int lit = 0, unlit = 0, edges = 0, other = 0;
    for (COLORREF c : pixels) {
      if (c == RGB(0, 255, 0))
        ++lit;
      else if (c == RGB(0, 52, 0))
        ++unlit;
      else if (c == RGB(0, 191, 0) || c == RGB(0, 39, 0))
        ++edges;
      else if (c != RGB(0, 0, 0))
        ++other;
    }
    EXPECT_GT(lit, 200);
    EXPECT_GT(unlit, 50);
    EXPECT_GT(edges, 0);
    EXPECT_EQ(other, 0);
    EXPECT_NE(pixels, straight);
  }
  // Nothing is drawn beyond the controls: the host keeps its own colour below them.
  EXPECT_EQ(ClientPixel(host.m_hWnd, 150, 250), ClientPixel(host.m_hWnd, 5, 290));
}

TEST(DigistringFit, AFittedCurvePassesCloseToItsInnerPoints) {
  // Points on a known cubic: (0,0) (10,30) (40,30) (50,0) sampled at u = 1/3 and 2/3.
  auto at = [](double u, int k) {
    const double p[4][2] = {{0, 0}, {10, 30}, {40, 30}, {50, 0}};
    double v = 1 - u;
    return v * v * v * p[0][k] + 3 * v * v * u * p[1][k] + 3 * v * u * u * p[2][k] + u * u * u * p[3][k];
  };
  double points[4][2] = {{0, 0}, {at(1.0 / 3, 0), at(1.0 / 3, 1)}, {at(2.0 / 3, 0), at(2.0 / 3, 1)}, {50, 0}};
  double c1[2] = {2 * points[1][0] - points[0][0], 2 * points[1][1] - points[0][1]};
  double c2[2] = {2 * points[2][0] - points[3][0], 2 * points[2][1] - points[3][1]};
  double initial = BezierFitError(points, 4, c1, c2);
  FitBezierThroughPoints(points, 4, c1, c2);
  double fitted = BezierFitError(points, 4, c1, c2);
  EXPECT_LE(fitted, initial);
  EXPECT_LT(fitted, 0.5);
  double none[2][2] = {{0, 0}, {5, 5}};
  EXPECT_EQ(BezierFitError(none, 2, c1, c2), 0);
}

}  // namespace
