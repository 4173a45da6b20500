// Pop-up menus: owner-drawn items measured and drawn by the owner, keyboard and mouse choice,
// WM_MENUCHAR for items without a text mnemonic.
#include <gtest/gtest.h>

#include "platform/gdi/wingdi.h"
#include "platform/user/commctrl.h"
#include "platform/user/menu.h"
#include "tests/platform/user/test_app.h"

using namespace testing_ui;

namespace {

// These three logs hold copies of what OwnerProc is sent, so the tests can inspect them after the
// menu has closed; SetUp clears all three.
std::vector<MEASUREITEMSTRUCT> g_measured;
std::vector<DRAWITEMSTRUCT> g_drawn;
std::vector<unsigned> g_menuChars;
// g_idleClicks is how many clicks WM_ENTERIDLE still has to inject, each at g_clickAt in screen
// coordinates; the count lets a test arm exactly one click per menu.
int g_idleClicks = 0;
POINT g_clickAt{};

// OwnerProc sizes every owner-drawn item at 80 by 20. It fills a selected item blue and any other
// item green, and decides what happens to characters that no item's mnemonic matches.
LRESULT CALLBACK OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_MEASUREITEM: {
      auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      mis->itemWidth = 80;
      mis->itemHeight = 20;
      g_measured.push_back(*mis);
      return TRUE;
    }
    case WM_DRAWITEM: {
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
      g_drawn.push_back(*dis);
      HBRUSH b = CreateSolidBrush(dis->itemState & ODS_SELECTED ? RGB(0, 0, 200) : RGB(0, 200, 0));
      FillRect(dis->hDC, &dis->rcItem, b);
      DeleteObject(b);
      return TRUE;
    }
    case WM_MENUCHAR:
      g_menuChars.push_back(LOWORD(wParam));
      // The low word is a zero-based item position, so 'x' runs position 1, the item with command
      // 11; every other character is ignored and the menu stays open.
      return LOWORD(wParam) == 'x' ? MAKELRESULT(1, MNC_EXECUTE) : MAKELRESULT(0, MNC_IGNORE);
    // This arrives while the menu loop waits for input, so the injected move, press and release
    // reach the open menu rather than the owner.
    case WM_ENTERIDLE:
      if (g_idleClicks > 0) {
        --g_idleClicks;
        user::InputMouse(WM_MOUSEMOVE, g_clickAt, 0);
        user::InputMouse(WM_LBUTTONDOWN, g_clickAt, MK_LBUTTON);
        user::InputMouse(WM_LBUTTONUP, g_clickAt, 0);
      }
      return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureGuiApp();
    // The static makes registration happen once per process, however many tests run SetUp.
    static bool registered = [] {
      WNDCLASS wc{};
      wc.lpfnWndProc = OwnerProc;
      wc.lpszClassName = "MenuOwner";
      return RegisterClass(&wc) != 0;
    }();
    (void)registered;
    g_measured.clear();
    g_drawn.clear();
    g_menuChars.clear();
    owner =
        CreateWindowEx(0, "MenuOwner", "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300, nullptr, nullptr, nullptr, nullptr);
    // The keys a test queues before TrackPopupMenuEx are read by the menu loop once it starts.
    SetFocus(owner);
    menu = CreatePopupMenu();
    // For MF_OWNERDRAW the pointer argument carries item data, here 0xA and 0xB, which comes back
    // as itemData in WM_MEASUREITEM.
    AppendMenu(menu, MF_OWNERDRAW, 10, reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(0xA)));
    AppendMenu(menu, MF_OWNERDRAW, 11, reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(0xB)));
    AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenu(menu, MF_STRING, 12, "&Quit");
    Pump();
  }
  void TearDown() override {
    DestroyMenu(menu);
    DestroyWindow(owner);
    Pump();
  }
  HWND owner;
  HMENU menu;
};

TEST_F(MenuTest, OwnerDrawnItemsAreMeasuredDrawnAndChosenWithTheKeyboard) {
  // The first Down selects item 10, the second moves the selection to 11, and Return chooses 11.
  user::InputKey(WM_KEYDOWN, VK_DOWN);
  user::InputKey(WM_KEYDOWN, VK_DOWN);
  user::InputKey(WM_KEYDOWN, VK_RETURN);
  UINT chosen = TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, 50, 50, owner, nullptr);
  EXPECT_EQ(chosen, 11u);
  // Only the two owner-drawn items are measured; the separator and the string item are not.
  ASSERT_EQ(g_measured.size(), 2u);
  EXPECT_EQ(g_measured[0].CtlType, static_cast<UINT>(ODT_MENU));
  EXPECT_EQ(g_measured[1].itemData, 0xBu);
  ASSERT_FALSE(g_drawn.empty());
  EXPECT_EQ(g_drawn[0].hwndItem, reinterpret_cast<HWND>(menu));
  EXPECT_EQ(g_drawn[0].rcItem.bottom - g_drawn[0].rcItem.top, 20);
  bool selectedSecond = false;
  for (auto& d : g_drawn) selectedSecond |= d.itemID == 11 && (d.itemState & ODS_SELECTED);
  EXPECT_TRUE(selectedSecond);
  EXPECT_EQ(user::ActivePopupMenuWindow(), nullptr);
}

TEST_F(MenuTest, MnemonicsAndMenuCharChooseItems) {
  // 'q' matches the &Quit mnemonic directly, so it never reaches WM_MENUCHAR; that is why
  // g_menuChars holds only 'x'.
  user::InputChar('q');
  EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD, 0, 0, owner, nullptr), 12);
  user::InputChar('x');
  EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD, 0, 0, owner, nullptr), 11);
  ASSERT_EQ(g_menuChars.size(), 1u);
  EXPECT_EQ(g_menuChars[0], static_cast<unsigned>('x'));
  // Escape closes the menu without a choice, and TPM_RETURNCMD then yields 0.
  user::InputKey(WM_KEYDOWN, VK_ESCAPE);
  EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD, 0, 0, owner, nullptr), 0);
}

TEST_F(MenuTest, AClickChoosesTheItemUnderTheMouseAndPostsItsCommand) {
  // The first item lies at the top of the menu, inside its 3-pixel frame.
  g_clickAt = POINT{100 + 10, 100 + 3 + 25};  // second owner-drawn item
  g_idleClicks = 1;
  // Without TPM_RETURNCMD the choice is posted to the owner as WM_COMMAND, which PeekMessage then
  // removes.
  EXPECT_TRUE(TrackPopupMenuEx(menu, 0, 100, 100, owner, nullptr));
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, owner, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  EXPECT_EQ(LOWORD(msg.wParam), 11);
  // A disabled item cannot be chosen.
  EnableMenuItem(menu, 11, MF_BYCOMMAND | MF_GRAYED);
  g_idleClicks = 1;
  g_clickAt = POINT{100 + 10, 100 + 3 + 25};
  // The click on the grayed item leaves the menu open, so the queued Escape is what ends it with
  // 0.
  user::InputKey(WM_KEYDOWN, VK_ESCAPE);
  EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD, 100, 100, owner, nullptr), 0);
}

TEST(MenuItems, InfoRoundTripAndResources) {
  HMENU m = CreatePopupMenu();
  AppendMenu(m, MF_STRING, 5, "Save &&Close");
  MENUITEMINFO info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_TYPE | MIIM_DATA;
  info.fType = MFT_OWNERDRAW;
  info.dwItemData = 77;
  // TRUE addresses the item by position 0, and the read below uses FALSE to address it by command
  // 5, so both paths reach the same item.
  EXPECT_TRUE(SetMenuItemInfo(m, 0, TRUE, &info));
  MENUITEMINFO back{};
  back.fMask = MIIM_TYPE | MIIM_DATA | MIIM_ID;
  EXPECT_TRUE(GetMenuItemInfo(m, 5, FALSE, &back));
  EXPECT_EQ(back.fType, static_cast<UINT>(MFT_OWNERDRAW));
  EXPECT_EQ(back.dwItemData, 77u);
  EXPECT_EQ(back.wID, 5u);
  DestroyMenu(m);
  // The handle and the id 238 together only key the registered resource for LoadMenu.
  HINSTANCE module = reinterpret_cast<HINSTANCE>(0x5000);
  user::RegisterMenuResource(module, 238, {{"", 0, MF_POPUP, {{"&Help", 271, 0, {}}, {"&About", 275, 0, {}}}}});
  HMENU bar = LoadMenu(module, MAKEINTRESOURCE(238));
  ASSERT_NE(bar, nullptr);
  HMENU popup = GetSubMenu(bar, 0);
  EXPECT_EQ(GetMenuItemCount(popup), 2);
  EXPECT_EQ(GetMenuItemID(popup, 1), 275u);
  DestroyMenu(bar);
  // Destroying the bar also destroys the popup it contains.
  EXPECT_FALSE(IsMenu(popup));
}

}  // namespace
