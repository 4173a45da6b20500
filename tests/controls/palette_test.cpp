// The colour palette: honeycomb layout and ring shades, one selection rule for drawing and hit
// testing, the custom swatch, invalidation, borders and the empty archive.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "controls/FODropPalette.h"
#include "platform/gdi/surface.h"
#include "tests/platform/user/test_app.h"

namespace {

class PaletteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_ui::EnsureGuiApp();
    // The visible host at (50, 50) is 210 x 240, large enough for the 200 x 230 palette.
    ASSERT_TRUE(host.CreateEx(0, "Static", "host", WS_POPUP | WS_VISIBLE, CRect(50, 50, 260, 290), nullptr, 0));
    host.UpdateWindow();
  }
  void TearDown() override { host.DestroyWindow(); }
  void Create(COLORREF selected) {
    CRect r(0, 0, 200, 230);
    palette.Create(&host, selected, &r, FALSE);
  }
  // Each draw starts from a fresh image of the palette's size, pre-filled so undrawn pixels stand
  // out.
  void Draw() {
    image = QImage(200, 230, QImage::Format_RGB32);
    image.fill(qRgb(1, 2, 3));
    HDC hdc = CreateSurfaceDC(&image, QPoint(0, 0), QRegion(0, 0, 200, 230));
    palette.Draw(CDC::FromHandle(hdc));
    ::DeleteDC(hdc);
  }
  COLORREF At(int x, int y) const {
    QRgb c = image.pixel(x, y);
    return RGB(qRed(c), qGreen(c), qBlue(c));
  }
  // The sum of the three channels, from 0 for black to 765 for white.
  static int Brightness(COLORREF c) { return GetRValue(c) + GetGValue(c) + GetBValue(c); }
  CPoint CellCentre(int i) {
    CRect r = palette.Cell(i).GetRect();
    return r.CenterPoint();
  }
  CWnd host;
  CFODropPaletteControl palette;
  QImage image;
};

TEST_F(PaletteTest, HoneycombOfAHundredAndTwentySevenHexagonsWithRingsDarkeningOutwards) {
  Create(RGB(0, 0, 0));
  EXPECT_EQ(palette.HexagonSize(), 16);
  int hexagons = 0;
  // Six rings around one centre give 1 + 6 x (1 + 2 + ... + 6) = 1 + 126 = 127 hexagons.
  for (int i = 0; i < CFODropPaletteControl::CELL_COUNT; ++i)
    hexagons += palette.Cell(i).IsHexagon() && !palette.Cell(i).GetRect().IsRectEmpty() ? 1 : 0;
  EXPECT_EQ(hexagons, 127);
  // Cell 0 is the centre: (100, 100) is the middle of the 200-wide palette.
  EXPECT_TRUE(palette.Cell(0).HitTest(100, 100));
  EXPECT_EQ(palette.Cell(0).GetColor(), RGB(255, 255, 255));
  // The first cell of each ring (all on the same ray) gets darker ring by ring.
  int previous = 3 * 255 + 1;
  for (int k = 1; k <= 6; ++k) {
    // Rings before ring k hold 3k(k - 1) cells after the centre, so ring 1 starts at 1, ring 2 at
    // 7 and ring 6 at 91.
    int first = 3 * k * (k - 1) + 1;
    int b = Brightness(palette.Cell(first).GetColor());
    EXPECT_LT(b, previous) << "ring " << k;
    previous = b;
  }
  // The sixteen cells after the hexagons, 128 to 143, form a grey row from 240 down to black.
  EXPECT_EQ(palette.Cell(128).GetColor(), RGB(240, 240, 240));
  EXPECT_EQ(palette.Cell(142).GetColor(), RGB(30, 30, 30));
  EXPECT_EQ(palette.Cell(143).GetColor(), RGB(0, 0, 0));
}

TEST_F(PaletteTest, DrawingFramesTheCellThatAClickSelects) {
  Create(RGB(0, 0, 0));
  // Cells from the first ring, a middle ring, the last hexagon and the grey row; each hit must
  // also set the colour and index.
  for (int i : {1, 40, 126, 130}) {
    CPoint c = CellCentre(i);
    CFOColorCellObj* hit = palette.SelectAt(c.x, c.y);
    ASSERT_EQ(hit, &palette.Cell(i)) << i;
    EXPECT_EQ(palette.GetSelectedColor(), palette.Cell(i).GetColor());
    EXPECT_EQ(palette.SelectedCellIndex(), i);
  }
  // The hexagons' tips survive the cells drawn after them.
  Draw();
  const POINT* v = palette.Cell(0).GetVertices();
  // Two pixels above vertex 4 of the white centre cell must still be white once every other cell
  // has been drawn.
  EXPECT_EQ(At(v[4].x, v[4].y - 2), RGB(255, 255, 255));
  // A white frame around the selected grey cell 130.
  CRect r = palette.Cell(130).GetRect();
  // The frame lies inside the cell's rectangle: one pixel left of it the pixel is black, not
  // white.
  EXPECT_EQ(At(r.left + 1, r.CenterPoint().y), RGB(255, 255, 255));
  EXPECT_EQ(At(r.left - 1, r.CenterPoint().y), RGB(0, 0, 0));
}

TEST_F(PaletteTest, TheFaceColourSelectsTheInvisibleCellWithoutFrameOrSwatch) {
  // g_foSysColors is shared by every test, so the face colour is restored afterwards.
  COLORREF saved = g_foSysColors.crFace;
  g_foSysColors.crFace = RGB(240, 240, 240);  // the same as the first grey cell
  Create(RGB(240, 240, 240));
  // With the face colour equal to grey cell 128, the selection goes to FACE_CELL, not to the grey
  // cell.
  EXPECT_EQ(palette.SelectedCellIndex(), CFODropPaletteControl::FACE_CELL);
  Draw();
  CRect grey = palette.Cell(128).GetRect();
  EXPECT_EQ(At(grey.left + 1, grey.CenterPoint().y), RGB(240, 240, 240));  // no frame
  CRect button = palette.GetCustomButtonRect();
  EXPECT_EQ(At(button.right - 10, button.CenterPoint().y), g_foSysColors.crFace);  // no swatch
  g_foSysColors.crFace = saved;
}

TEST_F(PaletteTest, AColourNoCellHasShowsTheSwatchBesideCustom) {
  Create(RGB(12, 34, 56));
  // -1 means no cell holds the colour; the swatch near the right of the custom button shows it
  // instead.
  EXPECT_EQ(palette.SelectedCellIndex(), -1);
  Draw();
  CRect button = palette.GetCustomButtonRect();
  EXPECT_EQ(At(button.right - 10, button.CenterPoint().y), RGB(12, 34, 56));
}

TEST_F(PaletteTest, AMissKeepsTheColourButRepaintsThePreviousCell) {
  Create(RGB(0, 0, 0));
  // Clearing the pending update means the update rectangle afterwards comes only from the miss.
  host.ValidateRect(nullptr);
  EXPECT_EQ(palette.SelectAt(2, 2), nullptr);
  EXPECT_EQ(palette.GetSelectedColor(), RGB(0, 0, 0));
  CRect update;
  ASSERT_TRUE(::GetUpdateRect(host.m_hWnd, &update, FALSE));
  CRect black = palette.Cell(143).GetRect();
  // The repainted area is the previously selected black cell grown by 2 pixels each way, which
  // takes in its frame.
  black.InflateRect(2, 2);
  EXPECT_EQ(update, black);
}

TEST_F(PaletteTest, BordersKeepGrowOrMoveTheRectangleInward) {
  Create(RGB(0, 0, 0));
  auto drawBorder = [&](int style, CRect* r) {
    image = QImage(40, 40, QImage::Format_RGB32);
    image.fill(qRgb(1, 2, 3));
    HDC hdc = CreateSurfaceDC(&image, QPoint(0, 0), QRegion(0, 0, 40, 40));
    palette.DrawBorder(CDC::FromHandle(hdc), r, style);
    ::DeleteDC(hdc);
  };
  CRect r(5, 5, 35, 35);
  drawBorder(2, &r);
  // Style 2 leaves the rectangle as it was; white and black form the outer ring, face and shadow
  // the inner one.
  EXPECT_EQ(r, CRect(5, 5, 35, 35));
  EXPECT_EQ(At(5, 5), RGB(255, 255, 255));
  EXPECT_EQ(At(34, 34), g_foSysColors.crBlack);
  EXPECT_EQ(At(6, 6), g_foSysColors.crFace);
  EXPECT_EQ(At(33, 33), g_foSysColors.crShadow);
  drawBorder(5, &r);
  // Style 5 moves the rectangle one pixel inward on each side, from (5, 5, 35, 35) to (6, 6, 34,
  // 34).
  EXPECT_EQ(r, CRect(6, 6, 34, 34));
  EXPECT_EQ(At(5, 5), g_foSysColors.crShadow);
  EXPECT_EQ(At(6, 6), g_foSysColors.crDkShadow);
  EXPECT_EQ(At(33, 33), g_foSysColors.crLight);
  // Style 1: black and white at the rectangle, shadow and face one pixel outside it, and the
  // caller's rectangle grows by one pixel each way.
  r = CRect(5, 5, 35, 35);
  drawBorder(1, &r);
  EXPECT_EQ(r, CRect(4, 4, 36, 36));
  EXPECT_EQ(At(5, 5), g_foSysColors.crBlack);
  EXPECT_EQ(At(34, 34), RGB(255, 255, 255));
  EXPECT_EQ(At(4, 4), g_foSysColors.crShadow);
  EXPECT_EQ(At(35, 35), g_foSysColors.crFace);
  r = CRect(5, 5, 35, 35);
  drawBorder(17, &r);  // no such style: nothing
  // An unknown style draws nothing, so the pre-fill colour remains.
  EXPECT_EQ(At(5, 5), RGB(1, 2, 3));
}

TEST_F(PaletteTest, SavingWritesAnEmptyFileAndLoadingItReadsNothing) {
  // Files go under SCISSEL_TEST_TMP when it is set, else under /tmp.
  const char* base = std::getenv("SCISSEL_TEST_TMP");
  std::filesystem::path dir = std::filesystem::path(base ? base : "/tmp") / "palette_test";
  std::filesystem::create_directories(dir);
  std::string path = (dir / "palette.dat").string();
  // Deleting any old file first means the existence check shows that this save created it.
  std::remove(path.c_str());
  // No Create call precedes the save, and it writes a zero-byte file.
  EXPECT_TRUE(palette.SaveToFile(path.c_str()));
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
  EXPECT_TRUE(palette.LoadFromFile(path.c_str()));
  EXPECT_FALSE(palette.LoadFromFile((path + ".missing").c_str()));
  // Saving into a folder that does not exist fails; the save creates no directories.
  EXPECT_FALSE(palette.SaveToFile((dir / "no-such-folder" / "x.dat").string().c_str()));
  std::filesystem::remove_all(dir);
}

// A link left beside the saved file, at a name a save could pick for its unfinished file, is
// never written through: the file it leads to keeps its bytes.
TEST_F(PaletteTest, SavingNeverWritesThroughALinkBesideTheFile) {
  const char* base = std::getenv("SCISSEL_TEST_TMP");
  std::filesystem::path dir = std::filesystem::path(base ? base : "/tmp") / "palette_link_test";
  // Removing the directory first keeps a link left by an earlier run from making create_symlink
  // fail.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "palette.dat").string(), victim = (dir / "victim.dat").string();
  std::ofstream(victim) << "someone else's file";
  std::filesystem::create_symlink(victim, path + ".saving");
  EXPECT_TRUE(palette.SaveToFile(path.c_str()));
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
  // The saved file is a regular empty file, not the link moved into place.
  EXPECT_FALSE(std::filesystem::is_symlink(path));
  std::ifstream in(victim);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "someone else's file");
  std::filesystem::remove_all(dir);
}

}  // namespace
