// The skinned dialog base: stretched background, transparent statics, caption drag by the client
// area and window regions from a key colour.
#include <gtest/gtest.h>

#include "controls/BitmapDialog.h"
#include "platform/gdi/surface.h"
#include "platform/user/dialog.h"
#include "tests/controls/pixels.h"
#include "tests/platform/user/test_app.h"

using testing_ui::ClientPixel;

namespace {

// Each id is used both to register a resource in RegisterResources and to create or load it in the
// tests, so each must stay distinct from the others.
constexpr UINT kTemplate = 611;
constexpr UINT kBackground = 612;
constexpr UINT kShapedBackground = 613;

// Registers one dialog template and two bitmaps under the application instance; SetUp calls it
// only once per process.
void RegisterResources() {
  user::DialogTemplate t;
  t.style = WS_POPUP | DS_SETFONT;
  t.cx = 100;  // 150 x 163 pixels
  t.cy = 100;
  // The tests look up the label, trackbar and edit by control ids 100, 101 and 102, so these ids
  // must stay in step with those GetDlgItem calls.
  t.items.push_back({WS_VISIBLE | SS_LEFT, 0, 5, 5, 60, 10, 100, "Static", "Label"});
  t.items.push_back({WS_VISIBLE | WS_TABSTOP | TBS_NOTICKS, 0, 5, 30, 80, 15, 101, "msctls_trackbar32", ""});
  t.items.push_back({WS_VISIBLE | ES_READONLY | WS_BORDER, 0, 5, 60, 80, 14, 102, "Edit", ""});
  user::RegisterDialogResource(AfxGetInstanceHandle(), kTemplate, t);
  // Stretched over the 150 x 163 client area, each pixel becomes one quadrant of about 75 x 81, so
  // client (100, 10) reads green and (10, 150) reads blue.
  QImage quadrants(2, 2, QImage::Format_RGB32);
  quadrants.setPixel(0, 0, qRgb(255, 0, 0));
  quadrants.setPixel(1, 0, qRgb(0, 255, 0));
  quadrants.setPixel(0, 1, qRgb(0, 0, 255));
  quadrants.setPixel(1, 1, qRgb(255, 255, 0));
  user::RegisterBitmapResource(AfxGetInstanceHandle(), kBackground, quadrants);
  // The window's own size with a key-coloured block in its top-left corner.
  QImage shaped = testing_ui::SolidImage(150, 163, qRgb(40, 80, 120));
  // Block of 30 x 20 in the key colour; the shape test probes x = 5, inside the block, and x = 40,
  // outside it.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) shaped.setPixel(x, y, qRgb(255, 0, 255));
  user::RegisterBitmapResource(AfxGetInstanceHandle(), kShapedBackground, shaped);
}

// Lets the tests set the key colour and read whether a background bitmap is loaded.
class CTestSkinDlg : public CBitmapDialog {
 public:
  CTestSkinDlg() : CBitmapDialog(kTemplate) {}
  void SetKey(DWORD key) { m_dwKeyColor = key; }
  BOOL HasBitmap() const { return m_bHasBitmap; }
};

class BitmapDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_ui::EnsureGuiApp();
    // A function-local static, so the resources are registered by the first SetUp only, however
    // many tests run.
    static bool once = (RegisterResources(), true);
    (void)once;
    ASSERT_TRUE(dlg.Create(kTemplate));
    dlg.SetWindowPos(nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    dlg.ShowWindow(SW_SHOW);
    testing_ui::Pump();
  }
  void TearDown() override {
    ::ReleaseCapture();
    dlg.DestroyWindow();
    testing_ui::Pump();
  }
  CTestSkinDlg dlg;
};

TEST_F(BitmapDialogTest, WithoutBitmapTheDefaultEraseRunsThenTheBitmapIsStretched) {
  EXPECT_FALSE(dlg.HasBitmap());
  // Before any bitmap is loaded, the default erase fills the client area with the button face
  // colour.
  EXPECT_EQ(ClientPixel(dlg.m_hWnd, 140, 150), ::GetSysColor(COLOR_BTNFACE));
  ASSERT_TRUE(dlg.LoadBackgroundBitmap(kBackground));
  dlg.Invalidate();
  testing_ui::Pump();
  EXPECT_EQ(ClientPixel(dlg.m_hWnd, 100, 10), RGB(0, 255, 0));     // top right quadrant
  EXPECT_EQ(ClientPixel(dlg.m_hWnd, 10, 150), RGB(0, 0, 255));     // bottom left
  EXPECT_EQ(ClientPixel(dlg.m_hWnd, 149, 162), RGB(255, 255, 0));  // bottom right corner
  // A failed load also drops the bitmap loaded above, so HasBitmap turns false.
  EXPECT_FALSE(dlg.LoadBackgroundBitmap(9999));
  EXPECT_FALSE(dlg.HasBitmap());
}

TEST_F(BitmapDialogTest, StaticsAreTransparentTrackbarsAndEditsKeepTheirBackground) {
  ASSERT_TRUE(dlg.LoadBackgroundBitmap(kBackground));
  dlg.Invalidate();
  testing_ui::Pump();
  // The label covers (7,8)-(97,24): beside its text the dialog's quadrants show through.
  RECT label;
  ::GetWindowRect(::GetDlgItem(dlg.m_hWnd, 100), &label);
  ::ScreenToClient(dlg.m_hWnd, reinterpret_cast<POINT*>(&label));
  // Only the rect's top-left was converted to client coordinates, and these probes use only that
  // point: with the label at x = 7, left + 60 = 67 falls in the red half (below 75) and left + 85
  // = 92 in the green half.
  EXPECT_EQ(ClientPixel(dlg.m_hWnd, label.left + 60, label.top + 1), RGB(255, 0, 0));
  EXPECT_EQ(ClientPixel(dlg.m_hWnd, label.left + 85, label.top + 1), RGB(0, 255, 0));
  RECT track;
  ::GetWindowRect(::GetDlgItem(dlg.m_hWnd, 101), &track);
  ::ScreenToClient(dlg.m_hWnd, reinterpret_cast<POINT*>(&track));
  // Unlike the static, the trackbar and the edit keep the plain button face instead of showing the
  // bitmap.
  EXPECT_EQ(ClientPixel(dlg.m_hWnd, track.left + 1, track.top + 1), ::GetSysColor(COLOR_BTNFACE));
  RECT edit;
  ::GetWindowRect(::GetDlgItem(dlg.m_hWnd, 102), &edit);
  ::ScreenToClient(dlg.m_hWnd, reinterpret_cast<POINT*>(&edit));
  EXPECT_EQ(ClientPixel(dlg.m_hWnd, edit.left + 5, edit.top + 5), ::GetSysColor(COLOR_BTNFACE));
}

TEST_F(BitmapDialogTest, AnotherWindowGetsTheWholeBackgroundInItsOwnContext) {
  ASSERT_TRUE(dlg.LoadBackgroundBitmap(kBackground));
  CDC mem;
  mem.CreateCompatibleDC(nullptr);
  CBitmap bitmap;
  // Same size as the dialog, so the corner pixels of the DC match the corners of the stretched
  // bitmap.
  bitmap.CreateBitmap(150, 163, 1, 32, nullptr);
  CGdiObject* old = mem.SelectObject(&bitmap);
  EXPECT_TRUE(dlg.SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(mem.m_hDC)));
  EXPECT_EQ(mem.GetPixel(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(mem.GetPixel(149, 0), RGB(0, 255, 0));
  EXPECT_EQ(mem.GetPixel(149, 162), RGB(255, 255, 0));
  // The original bitmap is selected back so that ours is no longer selected into the DC when both
  // objects are destroyed.
  mem.SelectObject(old);
}

TEST_F(BitmapDialogTest, AClickOnTheClientAreaOrAPlainLabelDragsTheWindow) {
  // (120, 140) lands on bare client area and (20, 12) lands inside the label's (7, 8)-(97, 24);
  // either way a drag of 25, 10 must move the window by exactly that much.
  for (POINT offset : {POINT{120, 140}, POINT{20, 12}}) {
    RECT before;
    dlg.GetWindowRect(&before);
    POINT start{before.left + offset.x, before.top + offset.y};
    user::InputMouse(WM_LBUTTONDOWN, start, MK_LBUTTON);
    testing_ui::Pump();
    user::InputMouse(WM_MOUSEMOVE, POINT{start.x + 25, start.y + 10}, MK_LBUTTON);
    user::InputMouse(WM_LBUTTONUP, POINT{start.x + 25, start.y + 10}, 0);
    testing_ui::Pump();
    RECT after;
    dlg.GetWindowRect(&after);
    EXPECT_EQ(after.left, before.left + 25);
    EXPECT_EQ(after.top, before.top + 10);
  }
}

TEST_F(BitmapDialogTest, ANamedBackgroundCutsTheWindowShapeByTheKeyColour) {
  // Magenta as 0x00RRGGBB; because R and B are equal, it reads the same in either byte order.
  dlg.SetKey(0x00FF00FF);
  // The shaped bitmap already has the window's size, so the key block stays at 30 x 20.
  ASSERT_TRUE(dlg.LoadBackgroundByName(MAKEINTRESOURCE(kShapedBackground)));
  testing_ui::Pump();
  RECT r;
  dlg.GetWindowRect(&r);
  EXPECT_NE(::WindowFromPoint(POINT{r.left + 40, r.top + 5}), nullptr);
  EXPECT_EQ(::WindowFromPoint(POINT{r.left + 5, r.top + 5}), nullptr);  // cut away
  EXPECT_FALSE(dlg.LoadBackgroundByName("NoSuchBitmap"));
  // The second form loads from a file path instead of a resource; a missing file fails.
  EXPECT_FALSE(dlg.LoadBackgroundByName(nullptr, "/nonexistent/picture.png"));
}

TEST(CreateRegionFromBitmap, KeyByteOrderWholeKeyAndBatches) {
  testing_ui::EnsureGuiApp();
  EXPECT_EQ(CreateRegionFromBitmap(nullptr, 0, TRUE), nullptr);
  // The key is a pixel value 0x00RRGGBB: pure red is 0x00FF0000.
  QImage image = testing_ui::SolidImage(4, 2, qRgb(0, 0, 255));
  image.setPixel(1, 0, qRgb(255, 0, 0));
  HBITMAP bitmap = CreateBitmapFromImage(image);
  // TRUE keeps every pixel that is not the key, which is the whole 4 x 2 less the red pixel at (1,
  // 0); if the key were read with its bytes swapped, it would match the blue fill instead.
  HRGN rgn = CreateRegionFromBitmap(bitmap, 0x00FF0000, TRUE);
  ASSERT_NE(rgn, nullptr);
  QRegion expected = QRegion(0, 0, 4, 2) - QRegion(1, 0, 1, 1);
  EXPECT_EQ(RegionToQRegion(rgn), expected);
  DeleteObject(rgn);
  rgn = CreateRegionFromBitmap(bitmap, 0x00FF0000, FALSE);  // only the key pixels
  EXPECT_EQ(RegionToQRegion(rgn), QRegion(1, 0, 1, 1));
  DeleteObject(rgn);
  DeleteObject(bitmap);

  HBITMAP allKey = CreateBitmapFromImage(testing_ui::SolidImage(5, 5, qRgb(1, 2, 3)));
  // Every pixel matches the key, so the call still returns a region, but that region is empty.
  rgn = CreateRegionFromBitmap(allKey, 0x00010203, TRUE);
  ASSERT_NE(rgn, nullptr);
  EXPECT_TRUE(RegionToQRegion(rgn).isEmpty());
  DeleteObject(rgn);
  DeleteObject(allKey);

  // Alternate columns: 50 rectangles a row, 2500 in all, made in two batches.
  QImage stripes = testing_ui::SolidImage(100, 50, qRgb(0, 0, 0));
  QRegion wanted;
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 100; x += 2) {
      // Even columns become light and odd columns stay black, giving one single-pixel rectangle
      // per light pixel.
      stripes.setPixel(x, y, qRgb(200, 200, 200));
      wanted |= QRegion(x, y, 1, 1);
    }
  HBITMAP many = CreateBitmapFromImage(stripes);
  rgn = CreateRegionFromBitmap(many, 0x00000000, TRUE);
  EXPECT_EQ(RegionToQRegion(rgn), wanted);
  DeleteObject(rgn);
  DeleteObject(many);
}

}  // namespace
