// The program's resources and the companion library: every id loads, every template has its
// controls, and the skin's bitmaps have the sizes their users need.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QWidget>

#include <cstdlib>

#include <set>
#include <string>
#include <vector>

#include "platform/gdi/surface.h"
#include "platform/gdi/uidraw.h"
#include "platform/user/commctrl.h"
#include "platform/user/dialog.h"
#include "platform/user/imagelist.h"
#include "platform/user/menu.h"
#include "platform/win/modules.h"
#include "resources/ProgramResources.h"
#include "resources/resource.h"

namespace {

// One QApplication serves the whole process and is created on the first call. Its argc and argv
// are static because QApplication keeps references to them for its lifetime. Tests that create
// windows or draw call this first.
QApplication& App() {
  static int argc = 1;
  static char arg0[] = "resources_test";
  static char* argv[] = {arg0, nullptr};
  static QApplication app(argc, argv);
  return app;
}

// The module handle passed as the program's own instance; RegisterProgramResources is called with
// it before anything is looked up under it.
HINSTANCE const kProgram = reinterpret_cast<HINSTANCE>(static_cast<ULONG_PTR>(0x400000));

// The library is loaded once and cached; if loading fails, every later call returns the same
// nullptr without retrying.
HMODULE Companion() {
  static HMODULE module = LoadLibrary("ptmutil.dll");
  return module;
}

// Returns a copy of the found image, or a null QImage when the id is absent, so callers check
// isNull.
QImage Bitmap(HMODULE module, unsigned id) {
  const QImage* image = user::FindBitmapResource(module, MAKEINTRESOURCE(id));
  return image ? *image : QImage();
}

// A set, so duplicate ids collapse into one entry.
std::set<int> ControlIds(const user::DialogTemplate& t) {
  std::set<int> ids;
  for (auto& item : t.items) ids.insert(item.id);
  return ids;
}

// Every pixel pure black (shape) or pure white (transparent), with some of each.
void ExpectTwoToneMask(const QImage& mask, unsigned id) {
  // Masking with 0xFFFFFF drops alpha. Any grey pixel counts as neither colour and makes the sum
  // fall short: a 27 x 20 mask's 540 pixels must all be black or white.
  int black = 0, white = 0;
  for (int y = 0; y < mask.height(); ++y)
    for (int x = 0; x < mask.width(); ++x) {
      QRgb c = mask.pixel(x, y) & 0xFFFFFF;
      black += c == 0;
      white += c == 0xFFFFFF;
    }
  EXPECT_EQ(black + white, mask.width() * mask.height()) << "mask " << id;
  EXPECT_GT(black, 0) << "mask " << id;
  EXPECT_GT(white, 0) << "mask " << id;
}

// The module must be distinct from the executable, be found under the program's folder, and its
// dialogs must not be reachable through the program's handle.
TEST(CompanionLibrary, LoadsByNameFromTheProgramFolderAsAModuleOfItsOwn) {
  HMODULE module = Companion();
  ASSERT_NE(module, nullptr);
  EXPECT_NE(module, GetModuleHandle(nullptr));
  char path[512];
  ASSERT_GT(GetModuleFileName(module, path, sizeof path), 0u);
  EXPECT_NE(std::string(path).find("/ptmutil.dll"), std::string::npos) << path;
  // Its resources belong to it alone.
  EXPECT_EQ(user::FindDialogResource(kProgram, MAKEINTRESOURCE(IDD_SCAN)), nullptr);
}

TEST(CompanionLibrary, EveryTemplateHoldsTheControlsItsUsersBind) {
  App();
  struct Case {
    unsigned id;
    std::vector<int> controls;
  };
  // Each dialog id is paired with the control ids its users bind. Only presence is checked, so
  // extra controls or a different order pass.
  const Case cases[] = {
      {IDD_ABOUTBOX, {IDOK}},
      {IDD_VIDEO_PREVIEW,
       {IDC_PREVIEW_PLAY, IDC_PREVIEW_STOP, IDC_PREVIEW_POSITION, IDC_PREVIEW_TIME, IDC_PREVIEW_NEXT_FRAME,
        IDC_PREVIEW_PREV_FRAME, IDC_PREVIEW_MARK_CHAPTER, IDC_PREVIEW_PAUSE}},
      {IDD_ASF_INFO, {IDC_ASF_LINK, IDOK}},
      {IDD_SCAN, {IDC_SCAN_PROGRESS, IDC_SCAN_STATUS, IDCANCEL}},
  };
  for (const Case& c : cases) {
    const user::DialogTemplate* t = user::FindDialogResource(Companion(), MAKEINTRESOURCE(c.id));
    ASSERT_NE(t, nullptr) << c.id;
    std::set<int> ids = ControlIds(*t);
    // count is 0 or 1 on a set, so each missing control fails on its own.
    for (int control : c.controls) EXPECT_TRUE(ids.count(control)) << "dialog " << c.id << " control " << control;
  }
  // The preview's transport buttons are image buttons of 27 x 20 pixels, and the whole preview
  // fits the 260 x 250 pixels the main dialog gives it.
  const user::DialogTemplate* preview = user::FindDialogResource(Companion(), MAKEINTRESOURCE(IDD_VIDEO_PREVIEW));
  EXPECT_TRUE(preview->style & WS_CHILD);
  // A copy is edited so the template found in the library stays unchanged.
  user::DialogTemplate alone = *preview;  // a child needs a parent: open it as a pop-up here
  alone.style = (alone.style & ~WS_CHILD) | WS_POPUP;
  // No parent, no dialog procedure and no init parameter are given.
  HWND hwnd = user::CreateDialogIndirect(Companion(), alone, nullptr, nullptr, 0);
  ASSERT_NE(hwnd, nullptr);
  for (int id : {IDC_PREVIEW_PLAY, IDC_PREVIEW_PAUSE, IDC_PREVIEW_STOP, IDC_PREVIEW_PREV_FRAME, IDC_PREVIEW_NEXT_FRAME,
                 IDC_PREVIEW_MARK_CHAPTER}) {
    RECT r;
    GetClientRect(GetDlgItem(hwnd, id), &r);
    // A client rectangle starts at 0,0, so right and bottom are the width and height.
    EXPECT_EQ(r.right, 27) << id;
    EXPECT_EQ(r.bottom, 20) << id;
  }
  RECT client;
  GetClientRect(hwnd, &client);
  EXPECT_LE(client.right, 260);
  EXPECT_LE(client.bottom, 250);
  // The mark-chapter button is created hidden.
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(hwnd, IDC_PREVIEW_MARK_CHAPTER)));
  DestroyWindow(hwnd);
}

TEST(CompanionLibrary, StringsMenuAndToolbarLoadById) {
  // LoadString returns the copied length, and 0 when the id is missing.
  for (unsigned id : {IDS_ABOUTBOX, IDS_INPUT_FILE_MISSING, IDS_SELECTION_TOO_SHORT, IDS_OUTPUT_DIR_MISSING,
                      IDS_REALMEDIA_REFUSED, IDS_NO_CONTAINER_TYPE, IDS_NEEDS_VIDEO_AND_AUDIO}) {
    char text[256];
    EXPECT_GT(LoadString(Companion(), id, text, sizeof text), 0) << id;
  }
  HMENU menu = LoadMenu(Companion(), MAKEINTRESOURCE(IDR_POPUP_MENU));
  ASSERT_NE(menu, nullptr);
  HMENU popup = GetSubMenu(menu, 0);
  ASSERT_NE(popup, nullptr);
  std::set<UINT> commands;
  // Each item's command id is collected; an item that opens a submenu does not yield a command id.
  for (int i = 0; i < GetMenuItemCount(popup); ++i) commands.insert(GetMenuItemID(popup, i));
  for (UINT id : {ID_HELP_CONTENTS, ID_MAIL_SUPPORT, ID_MENU_ABOUT, ID_VISIT_WEBSITE})
    EXPECT_TRUE(commands.count(id)) << id;
  DestroyMenu(menu);

  const user::ToolbarTemplate* toolbar = user::FindToolbarResource(Companion(), IDR_MENU_TOOLBAR);
  ASSERT_NE(toolbar, nullptr);
  QImage strip = Bitmap(Companion(), IDR_MENU_TOOLBAR);
  // The strip holds one cx-wide image per command, side by side: four commands of 16 pixels make
  // it 64 wide.
  EXPECT_EQ(strip.width(), toolbar->cx * static_cast<int>(toolbar->commands.size()));
  EXPECT_EQ(strip.height(), toolbar->cy);
  for (UINT id : {ID_HELP_CONTENTS, ID_MAIL_SUPPORT, ID_MENU_ABOUT, ID_VISIT_WEBSITE})
    EXPECT_NE(std::find(toolbar->commands.begin(), toolbar->commands.end(), id), toolbar->commands.end()) << id;
}

TEST(CompanionLibrary, SkinBitmapsHaveTheSizesTheirUsersNeed) {
  App();
  // The background is the main dialog's client size.
  RegisterProgramResources(kProgram);
  // The background must match the main dialog's client size, measured by creating a frame from a
  // copy of its template.
  const user::DialogTemplate* main = user::FindDialogResource(kProgram, MAKEINTRESOURCE(IDD_SCISSEL_DIALOG));
  ASSERT_NE(main, nullptr);
  user::DialogTemplate frame = *main;
  // Without items only the frame is built, and clearing WS_VISIBLE keeps it from showing.
  frame.items.clear();
  frame.style &= ~WS_VISIBLE;
  HWND hwnd = user::CreateDialogIndirect(kProgram, frame, nullptr, nullptr, 0);
  ASSERT_NE(hwnd, nullptr);
  RECT client;
  GetClientRect(hwnd, &client);
  // Only the client size is needed, so the window is destroyed at once.
  DestroyWindow(hwnd);
  QImage background = Bitmap(Companion(), IDB_BACKGROUND);
  EXPECT_EQ(background.width(), client.right);
  EXPECT_EQ(background.height(), client.bottom);

  // Each skin button's images have its mask's size; masks are black shapes on white.
  struct Skin {
    std::vector<unsigned> images;
    unsigned mask;
  };
  // Each group of images shares one mask, and every image must have that mask's size.
  const Skin skins[] = {
      {{IDB_START, IDB_START_OVER, IDB_START_DISABLED}, IDB_START_MASK},
      {{IDB_BROWSE, IDB_BROWSE_OVER, IDB_BROWSE_DOWN, IDB_BROWSE_DISABLED}, IDB_BROWSE_MASK},
      {{IDB_MENU, IDB_MENU_OVER, IDB_MINIMIZE, IDB_MINIMIZE_OVER, IDB_CLOSE, IDB_CLOSE_OVER}, IDB_CAPTION_MASK},
      {{IDB_PLAY_ACTIVE, IDB_PLAY_NORMAL, IDB_PLAY_DISABLED, IDB_PAUSE_ACTIVE, IDB_PAUSE_NORMAL, IDB_PAUSE_DISABLED,
        IDB_STOP_ACTIVE, IDB_STOP_NORMAL, IDB_STOP_DISABLED, IDB_NEXT_ACTIVE, IDB_NEXT_NORMAL, IDB_NEXT_DISABLED,
        IDB_PREV_ACTIVE, IDB_PREV_NORMAL, IDB_PREV_DISABLED, IDB_MARK_ACTIVE, IDB_MARK_NORMAL, IDB_MARK_DISABLED},
       IDB_PREVIEW_MASK},
  };
  for (const Skin& s : skins) {
    QImage mask = Bitmap(Companion(), s.mask);
    ASSERT_FALSE(mask.isNull()) << s.mask;
    ExpectTwoToneMask(mask, s.mask);
    for (unsigned id : s.images) {
      QImage image = Bitmap(Companion(), id);
      ASSERT_FALSE(image.isNull()) << id;
      EXPECT_EQ(image.size(), mask.size()) << id;
    }
  }
  // 27 x 20 matches the client size of the preview's transport buttons checked earlier.
  EXPECT_EQ(Bitmap(Companion(), IDB_PREVIEW_MASK).size(), QSize(27, 20));
  // Range markers fill the 9 x 9 rectangles the preview gives them.
  for (unsigned id : {IDB_RANGE_START, IDB_RANGE_STOP}) EXPECT_EQ(Bitmap(Companion(), id).size(), QSize(9, 9)) << id;
  // A skin button's template size is no smaller than its mask (it takes the mask's size).
  struct Fit {
    int control;
    unsigned mask;
  };
  const Fit fits[] = {{IDC_START, IDB_START_MASK}, {IDC_BROWSE_INPUT, IDB_BROWSE_MASK}, {IDC_CLOSE, IDB_CAPTION_MASK}};
  for (const Fit& f : fits) {
    // A control missing from the template is skipped without failing here; the main-template test
    // checks presence.
    for (auto& item : main->items)
      if (item.id == f.control) {
        // For example, an item 40 wide allows a mask up to 60 pixels, and one 16 high allows up to
        // 26.
        EXPECT_LE(Bitmap(Companion(), f.mask).width(), item.cx * 6 / 4) << f.control;
        EXPECT_LE(Bitmap(Companion(), f.mask).height(), item.cy * 13 / 8) << f.control;
      }
  }
}

TEST(ProgramResources, MainTemplateHasEveryControlWithItsClassAndStyle) {
  RegisterProgramResources(kProgram);
  const user::DialogTemplate* t = user::FindDialogResource(kProgram, MAKEINTRESOURCE(IDD_SCISSEL_DIALOG));
  ASSERT_NE(t, nullptr);
  // Compared exactly, so any extra or missing style bit fails.
  EXPECT_EQ(t->style, 0x90000040u);
  EXPECT_EQ(t->exStyle, static_cast<DWORD>(WS_EX_APPWINDOW));
  EXPECT_EQ(t->cx, 456);
  EXPECT_EQ(t->cy, 312);
  struct Control {
    int id;
    const char* cls;
    DWORD style;  // bits that must be set
  };
  // The same required bits apply to every edit control.
  const DWORD edit = WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
  const Control controls[] = {
      {IDC_INPUT_FILE, "EDIT", edit},
      {IDC_BROWSE_INPUT, "BUTTON", WS_TABSTOP},
      {IDC_OUTPUT_DIR, "EDIT", edit},
      {IDC_BROWSE_OUTPUT, "BUTTON", WS_TABSTOP},
      {IDC_PROFILE_LABEL, "STATIC", WS_GROUP},
      {IDC_PROFILE_LIST, "COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL},
      {IDC_START, "BUTTON", WS_TABSTOP},
      {IDC_WIDTH, "EDIT", edit},
      {IDC_HEIGHT, "EDIT", edit},
      {IDC_RESIZE_STRETCH, "BUTTON", BS_AUTORADIOBUTTON | WS_GROUP},
      {IDC_RESIZE_NONE, "BUTTON", BS_AUTORADIOBUTTON},
      {IDC_RESIZE_KEEP_RATIO, "BUTTON", BS_AUTORADIOBUTTON},
      {IDC_MOVIE_INFO, "STATIC", WS_GROUP},
      {IDC_RANGE_SLIDER, "MFCRangeSlider", WS_TABSTOP},
      {IDC_SPLIT_BY_COUNT, "BUTTON", BS_AUTORADIOBUTTON | WS_GROUP},
      {IDC_SPLIT_BY_DURATION, "BUTTON", BS_AUTORADIOBUTTON},
      {IDC_SPLIT_BY_SELECTION, "BUTTON", BS_AUTORADIOBUTTON},
      {IDC_SECONDS, "EDIT", edit},
      {IDC_CLIPS, "EDIT", edit},
      {IDC_START_TIME, "EDIT", edit},
      {IDC_STOP_TIME, "EDIT", edit},
      {IDC_LINK, "STATIC", WS_GROUP},
      {IDC_MINIMIZE, "BUTTON", WS_TABSTOP},
      {IDC_MENU_BUTTON, "BUTTON", WS_TABSTOP},
      {IDC_CLOSE, "BUTTON", WS_TABSTOP},
  };
  for (const Control& c : controls) {
    auto it = std::find_if(t->items.begin(), t->items.end(), [&](auto& item) { return item.id == c.id; });
    ASSERT_NE(it, t->items.end()) << c.id;
    EXPECT_EQ(it->className, c.cls) << c.id;
    // Only the required bits and WS_CHILD | WS_VISIBLE are compared, so extra bits pass, but a
    // missing one fails; an edit without ES_AUTOHSCROLL, for example.
    EXPECT_EQ(it->style & (c.style | WS_CHILD | WS_VISIBLE), c.style | WS_CHILD | WS_VISIBLE) << c.id;
  }
  // 35 controls: the 25 with ids and ten unnamed labels.
  EXPECT_EQ(t->items.size(), 35u);
}

TEST(ProgramResources, IconIsSharedAndDrawsWithItsTransparency) {
  App();
  RegisterProgramResources(kProgram);
  HICON icon = LoadIcon(kProgram, MAKEINTRESOURCE(IDR_MAINFRAME));
  ASSERT_NE(icon, nullptr);
  // A second load returns the same handle, so the icon is shared and not rebuilt.
  EXPECT_EQ(LoadIcon(kProgram, MAKEINTRESOURCE(IDR_MAINFRAME)), icon);
  // An id with no icon gives nullptr.
  EXPECT_EQ(LoadIcon(kProgram, MAKEINTRESOURCE(999)), nullptr);
  QImage target(40, 40, QImage::Format_RGB32);
  // A magenta background makes any pixel the icon leaves untouched easy to spot.
  target.fill(qRgb(255, 0, 255));
  // The DC draws straight into target, with the clip covering all 40 x 40 pixels.
  HDC dc = CreateSurfaceDC(&target, QPoint(0, 0), QRegion(0, 0, 40, 40));
  ASSERT_TRUE(DrawIcon(dc, 4, 4, icon));
  DeleteDC(dc);
  // (4,4) is the icon's top-left pixel, because it is drawn with that point as its origin.
  EXPECT_EQ(target.pixel(4, 4) & 0xFFFFFF, 0xFF00FFu);    // transparent corner keeps the background
  EXPECT_NE(target.pixel(20, 20) & 0xFFFFFF, 0xFF00FFu);  // the picture shows inside
  // At its natural size the icon converts to 32 x 32.
  EXPECT_EQ(IconToImage(icon).size(), QSize(32, 32));
}

}  // namespace

namespace {

TEST(WindowLayerImages, SystemCheckMarkIsAOneBitMarkOnWhite) {
  // A null instance selects the system's predefined bitmaps.
  HBITMAP check = LoadBitmap(nullptr, MAKEINTRESOURCE(OBM_CHECK));
  ASSERT_NE(check, nullptr);
  QImage image = BitmapToImage(check);
  EXPECT_EQ(image.format(), QImage::Format_Mono);
  EXPECT_EQ(image.size(), QSize(16, 16));
  int marked = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) marked += (image.pixel(x, y) & 0xFFFFFF) == 0;
  EXPECT_GT(marked, 10);
  EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);
  DeleteObject(check);
  // An id the system does not provide yields nullptr.
  EXPECT_EQ(LoadBitmap(nullptr, MAKEINTRESOURCE(1)), nullptr);
}

TEST(WindowLayerImages, LoadImageFromResourcesAndLocalFilesOnly) {
  App();
  // Width and height of 0 keep the resource's own size; 54 x 40 below scales it to exactly the
  // size asked for.
  HANDLE bitmap = LoadImage(Companion(), MAKEINTRESOURCE(IDB_PREVIEW_MASK), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(BitmapToImage(static_cast<HBITMAP>(bitmap)).size(), QSize(27, 20));
  DeleteObject(bitmap);
  HANDLE scaled = LoadImage(Companion(), MAKEINTRESOURCE(IDB_PREVIEW_MASK), IMAGE_BITMAP, 54, 40, 0);
  ASSERT_NE(scaled, nullptr);
  EXPECT_EQ(BitmapToImage(static_cast<HBITMAP>(scaled)).size(), QSize(54, 40));
  DeleteObject(scaled);
  // A missing resource id gives nullptr.
  EXPECT_EQ(LoadImage(Companion(), MAKEINTRESOURCE(4242), IMAGE_BITMAP, 0, 0, 0), nullptr);

  RegisterProgramResources(kProgram);
  // With LR_SHARED the icon is the same handle LoadIcon returns.
  HANDLE shared = LoadImage(kProgram, MAKEINTRESOURCE(IDR_MAINFRAME), IMAGE_ICON, 0, 0, LR_SHARED);
  EXPECT_EQ(shared, LoadIcon(kProgram, MAKEINTRESOURCE(IDR_MAINFRAME)));
  // Without LR_SHARED a separate 16 x 16 icon is made, and this test destroys it.
  HANDLE small = LoadImage(kProgram, MAKEINTRESOURCE(IDR_MAINFRAME), IMAGE_ICON, 16, 16, 0);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(IconToImage(static_cast<HICON>(small)).size(), QSize(16, 16));
  DestroyIcon(static_cast<HICON>(small));

  // The file goes under SCISSEL_TEST_TMP when it is set, else /tmp, and mkpath creates its folder
  // first.
  std::string path =
      std::string(std::getenv("SCISSEL_TEST_TMP") ? std::getenv("SCISSEL_TEST_TMP") : "/tmp") + "/load_image_test.png";
  QDir().mkpath(QFileInfo(QString::fromStdString(path)).path());
  QImage picture(5, 3, QImage::Format_RGB32);
  picture.fill(qRgb(10, 20, 30));
  ASSERT_TRUE(picture.save(QString::fromStdString(path)));
  HANDLE fromFile = LoadImage(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
  ASSERT_NE(fromFile, nullptr);
  // (4,2) is the bottom-right pixel of the 5 x 3 picture, and it must hold the fill colour
  // qRgb(10, 20, 30).
  EXPECT_EQ(BitmapToImage(static_cast<HBITMAP>(fromFile)).pixel(4, 2) & 0xFFFFFF, 0x0A141Eu);
  DeleteObject(fromFile);
  EXPECT_EQ(LoadImage(nullptr, ("file://" + path).c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
  EXPECT_EQ(LoadImage(nullptr, (path + ".missing").c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
}

TEST(WindowLayerImages, WindowIconAndTitleReachThePlatformWindow) {
  App();
  RegisterProgramResources(kProgram);
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "IconTestWindow";
  RegisterClass(&wc);
  HWND hwnd = CreateWindowEx(0, "IconTestWindow", "before", WS_POPUP | WS_CAPTION, 10, 10, 120, 80, nullptr, nullptr,
                             nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  ShowWindow(hwnd, SW_SHOW);
  HICON icon = LoadIcon(kProgram, MAKEINTRESOURCE(IDR_MAINFRAME));
  // The return value is the previous big icon, which is none on a new window.
  EXPECT_EQ(SendMessage(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon)), 0);
  EXPECT_EQ(SendMessage(hwnd, WM_GETICON, ICON_BIG, 0), reinterpret_cast<LRESULT>(icon));
  SetWindowText(hwnd, "Cleavix 7.0");
  QWidget* shown = nullptr;
  // The window is found among visible top-level widgets by its new title; if several match, the
  // last one wins.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowTitle() == "Cleavix 7.0") shown = w;
  ASSERT_NE(shown, nullptr);
  EXPECT_FALSE(shown->windowIcon().isNull());
  DestroyWindow(hwnd);
}

}  // namespace
