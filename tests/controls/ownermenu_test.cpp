// Owner-drawn menus: HLS conversions, item sizes, mnemonics, toolbar images and item pictures.
#include <gtest/gtest.h>

#include "controls/MemDC.h"
#include "controls/OwnerMenu.h"
#include "platform/gdi/surface.h"
#include "platform/mfc/toolbar.h"
#include "platform/user/dialog.h"
#include "tests/controls/pixels.h"
#include "tests/platform/user/test_app.h"

namespace {

// Unpacks the DWORD from RgbToHls, which these shifts read as hue in the low byte, luminance in
// the second byte and saturation in the third.
BYTE Hue(DWORD hls) { return hls & 0xFF; }
BYTE Lum(DWORD hls) { return (hls >> 8) & 0xFF; }
BYTE Sat(DWORD hls) { return (hls >> 16) & 0xFF; }

TEST(MenuColours, HlsOfPrimariesGreyAndTheEndsOfTheLuminanceScale) {
  DWORD red = RgbToHls(RGB(255, 0, 0));
  EXPECT_EQ(Hue(red), 255);  // 360 degrees is not reduced
  EXPECT_EQ(Lum(red), 127);
  EXPECT_EQ(Sat(red), 255);
  EXPECT_EQ(Hue(RgbToHls(RGB(0, 255, 0))), 85);
  EXPECT_EQ(Hue(RgbToHls(RGB(0, 0, 255))), 170);
  // Grey has no hue and no saturation, so only the luminance byte is set: 128 shifted into the
  // second byte, 0x8000.
  EXPECT_EQ(RgbToHls(RGB(128, 128, 128)), 128u << 8);
  // One of the three colours is a grey, so the round trip is checked with and without hue.
  for (COLORREF c : {RGB(10, 120, 200), RGB(200, 180, 20), RGB(90, 90, 90)}) {
    // Unchanged but for the truncations: the hue has only 256 steps for 360 degrees.
    COLORREF same = AdjustLumSat(c, 0, 0);
    EXPECT_NEAR(GetRValue(same), GetRValue(c), 6) << std::hex << c;
    EXPECT_NEAR(GetGValue(same), GetGValue(c), 6) << std::hex << c;
    EXPECT_NEAR(GetBValue(same), GetBValue(c), 6) << std::hex << c;
    // A luminance change of +100 or -100 gives pure white or pure black for each of these colours,
    // whatever their hue.
    EXPECT_EQ(AdjustLumSat(c, 100, 0), RGB(255, 255, 255));
    EXPECT_EQ(AdjustLumSat(c, -100, 0), RGB(0, 0, 0));
  }
}

class OwnerMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_ui::EnsureGuiApp();
    // The owner is a popup without WS_VISIBLE; it only has to exist for PrepareMenuPopup.
    ASSERT_TRUE(owner.CreateEx(0, "Static", "owner", WS_POPUP, CRect(0, 0, 200, 100), nullptr, 0));
    // Each test starts with a fresh empty popup menu, which TearDown destroys before the owner
    // window.
    menu = ::CreatePopupMenu();
  }
  void TearDown() override {
    ::DestroyMenu(menu);
    owner.DestroyWindow();
  }
  CWnd owner;
  HMENU menu = nullptr;
};

TEST_F(OwnerMenuTest, MnemonicsSkipDoubledAmpersandsAndTheSystemMenu) {
  ::AppendMenu(menu, MF_STRING, 9101, "&Open\tCtrl+O");
  ::AppendMenu(menu, MF_STRING, 9102, "Save &&Close");
  ::AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
  ::AppendMenu(menu, MF_STRING, 9103, "E&xit");
  ::AppendMenu(menu, MF_STRING, 9104, "A\tF1");
  // PrepareMenuPopup turns the plain string items into owner-drawn ones, as the next assertion
  // checks.
  PrepareMenuPopup(menu, &owner);
  EXPECT_TRUE(IsMenuOwnerDrawn(menu));
  // The result packs the item position in the low word and MNC_EXECUTE in the high word;
  // lower-case 'o' still finds "&Open" at position 0.
  EXPECT_EQ(FindMenuMnemonic(menu, 'o', MF_POPUP), MAKELRESULT(0, MNC_EXECUTE));
  // "&&" is a literal ampersand, so the 'C' of "Close" is not a mnemonic and 0 means no item
  // matched.
  EXPECT_EQ(FindMenuMnemonic(menu, 'c', MF_POPUP), 0);
  // The separator counts as a position, so "E&xit" is item 3; an upper-case key also matches the
  // lower-case mnemonic.
  EXPECT_EQ(FindMenuMnemonic(menu, 'X', MF_POPUP), MAKELRESULT(3, MNC_EXECUTE));
  // With MF_SYSMENU set, or without MF_POPUP, the search reports no match even for a key that has
  // one.
  EXPECT_EQ(FindMenuMnemonic(menu, 'o', MF_POPUP | MF_SYSMENU), 0);
  EXPECT_EQ(FindMenuMnemonic(menu, 'o', 0), 0);

  COwnerMenuItem open(menu, 0, TRUE);
  CString label, shortcut;
  // The label keeps its ampersand, so "&Open" has 5 characters; the shortcut after the tab,
  // "Ctrl+O", has 6.
  EXPECT_EQ(open.GetLabel(label), 5);
  EXPECT_EQ(label, CString("&Open"));
  EXPECT_EQ(open.GetShortcut(shortcut), 6);
  CClientDC dc(&owner);
  ::SelectObject(dc.m_hDC, ::GetStockObject(DEFAULT_GUI_FONT));
  // The measured width leaves out the ampersand: it is the extent of "Open" in the selected font.
  EXPECT_EQ(open.MeasureLabel(&dc), dc.GetTextExtent("Open").cx);
  COwnerMenuItem one(menu, 4, TRUE);  // a one-character label with a shortcut
  EXPECT_EQ(one.MeasureLabel(&dc), dc.GetTextExtent("A").cx);
  EXPECT_EQ(one.MeasureShortcut(&dc), dc.GetTextExtent("F1").cx);
}

TEST_F(OwnerMenuTest, EveryItemIsAsWideAsTheWidestLabelPlusTheWidestShortcut) {
  ::AppendMenu(menu, MF_STRING, 9201, "Short\tCtrl+Shift+W");
  ::AppendMenu(menu, MF_STRING, 9202, "A rather long label\tF2");
  ::AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
  PrepareMenuPopup(menu, &owner);
  // The expected extents are measured on the main window's DC with the default GUI font.
  CClientDC dc(AfxGetMainWnd());
  ::SelectObject(dc.m_hDC, ::GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRICA tm{};
  ::GetTextMetrics(dc.m_hDC, &tm);
  // Both items get the same width: the widest label plus the widest shortcut over the whole menu,
  // plus a fixed 42 pixels.
  const UINT widest = dc.GetTextExtent("A rather long label").cx + dc.GetTextExtent("Ctrl+Shift+W").cx + 42;
  for (int i = 0; i < 2; ++i) {
    MEASUREITEMSTRUCT mis{ODT_MENU, 0, static_cast<UINT>(9201 + i), 0, 0, 0};
    MENUITEMINFO info{sizeof(MENUITEMINFO), MIIM_DATA};
    ::GetMenuItemInfo(menu, static_cast<UINT>(i), TRUE, &info);
    // The item data put on the menu by PrepareMenuPopup is passed in, as Windows would pass it
    // with WM_MEASUREITEM.
    mis.itemData = info.dwItemData;
    MeasureMenuItem(&mis);
    EXPECT_EQ(mis.itemWidth, widest) << i;
    // For example, a text height of 13 gives 15, not over 16, so 20; a text height of 16 gives 18,
    // so 22.
    EXPECT_EQ(mis.itemHeight, static_cast<UINT>(tm.tmHeight + 2 > 16 ? tm.tmHeight + 6 : 20)) << i;
  }
  MENUITEMINFO sep{sizeof(MENUITEMINFO), MIIM_DATA};
  ::GetMenuItemInfo(menu, 2, TRUE, &sep);
  // A separator's item data holds its height: half the text height plus 2, e.g. 13 / 2 + 2 = 8
  // with integer division.
  EXPECT_EQ(sep.dwItemData, static_cast<ULONG_PTR>(tm.tmHeight / 2 + 2));
}

TEST_F(OwnerMenuTest, ItemsShowTheirToolbarImageStripeCheckBoxAndCheckMark) {
  // A toolbar with one 16 x 15 image for command 9301, a red square on the key grey.
  constexpr UINT kToolbar = 830;
  // The red block covers x 4 to 11 and y 4 to 10 of the single 16 x 15 image.
  QImage strip = testing_ui::SolidImage(16, 15, qRgb(192, 192, 192));
  for (int y = 4; y < 11; ++y)
    for (int x = 4; x < 12; ++x) strip.setPixel(x, y, qRgb(255, 0, 0));
  user::RegisterBitmapResource(AfxGetInstanceHandle(), kToolbar, strip);
  user::RegisterToolbarResource(AfxGetInstanceHandle(), kToolbar, {16, 15, {9301}});
  CToolBar toolbar;
  ASSERT_TRUE(toolbar.CreateEx(&owner, 0, WS_CHILD, CRect(0, 0, 0, 0), AFX_IDW_TOOLBAR));
  ASSERT_TRUE(toolbar.LoadToolBar(kToolbar));
  CPtrList bars;
  bars.AddTail(&toolbar);
  // PrepareMenuPopup finds command images through this list; it is reset at the end so later tests
  // see no toolbars.
  SetMenuToolbarList(&owner, &bars);

  ::AppendMenu(menu, MF_STRING, 9301, "&Pictured");
  ::AppendMenu(menu, MF_STRING | MF_CHECKED, 9302, "&Checked");
  PrepareMenuPopup(menu, &owner);
  CImgDesc image;
  // Only the command on the toolbar gets an entry, and its index is its place in the strip.
  ASSERT_TRUE(g_mapMenuImage.Lookup(9301, image));
  EXPECT_EQ(image.m_nIndex, 0);
  EXPECT_FALSE(g_mapMenuImage.Lookup(9302, image));

  QImage target(200, 24, QImage::Format_RGB32);
  auto paint = [&](UINT position, BOOL selected) {
    target.fill(qRgb(1, 2, 3));
    // The target is pre-filled with an unusual colour so that pixels the painter leaves alone can
    // be told apart.
    HDC hdc = CreateSurfaceDC(&target, QPoint(0, 0), QRegion(0, 0, 200, 24));
    ::SelectObject(hdc, ::GetStockObject(DEFAULT_GUI_FONT));
    COwnerMenuItem item(menu, position, TRUE);
    PaintMenuItem(item, CDC::FromHandle(hdc), CRect(0, 0, 200, 24), selected);
    ::DeleteDC(hdc);
  };
  auto at = [&](int x, int y) {
    QRgb c = target.pixel(x, y);
    return RGB(qRed(c), qGreen(c), qBlue(c));
  };
  const COLORREF face = ::GetSysColor(COLOR_BTNFACE), highlight = ::GetSysColor(COLOR_HIGHLIGHT);
  paint(0, FALSE);
  EXPECT_EQ(at(1, 1), AdjustLumSat(face, 20, 0));      // the image stripe
  EXPECT_EQ(at(100, 1), AdjustLumSat(face, 95, -40));  // the body
  // The red block starts 4 pixels into the image, so with the image at (3, 3) its corner is at (7,
  // 7) and (9, 9) lies inside it.
  EXPECT_EQ(at(3 + 6, 3 + 6), RGB(255, 0, 0));         // the image at (3, 3)
  paint(0, TRUE);
  EXPECT_EQ(at(0, 0), highlight);               // the highlight box's frame
  EXPECT_EQ(at(2 + 4, 2 + 4), RGB(255, 0, 0));  // raised to (2, 2)
  EXPECT_EQ(at(100, 5), AdjustLumSat(highlight, 70, -57));
  paint(1, FALSE);
  EXPECT_EQ(at(1, 1), highlight);                          // the check box's frame
  EXPECT_EQ(at(3, 20), AdjustLumSat(highlight, 70, -57));  // its inside
  int mark = 0;
  // The glyph comes from the system, so only a count of black pixels in the box is checked, not
  // its shape.
  for (int y = 3; y < 19; ++y)
    for (int x = 5; x < 21; ++x) mark += at(x, y) == RGB(0, 0, 0);
  EXPECT_GT(mark, 10);  // the system check mark, black on the box colour
  SetMenuToolbarList(&owner, nullptr);
}

}  // namespace
