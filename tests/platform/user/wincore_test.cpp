// What the program silently relies on from the window core, offscreen: while a message box, a file
// picker or a dialog is up the other windows of the thread go on painting and their timers and
// posted messages are served, and only the owner gets no input; a dialog gives the focus back to
// the control that had it; only the control with the focus shows a focus mark; the system menu
// opens from Alt+Space, the caption strip and the icon, and its commands arrive as WM_SYSCOMMAND.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QWindow>
#include <QDialog>
#include <QImage>
#include <QTimer>

#include <functional>
#include <optional>
#include <utility>
#include <map>
#include <vector>

#include "platform/gdi/wingdi.h"
#include "platform/user/commctrl.h"
#include "platform/user/commdlg.h"
#include "platform/user/core.h"
#include "platform/user/dialog.h"
#include "platform/user/hooks.h"
#include "platform/user/menu.h"
#include "platform/win/messages.h"

namespace {

constexpr UINT kProbePosted = WM_USER + 77;
constexpr UINT kAboutCommand = 0x10;

void EnsureApp() {
  static int argc = 1;
  static char arg0[] = "wincore_test";
  static char* argv[] = {arg0, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

// What one probe window received.
struct Seen {
  int ticks = 0, paints = 0, posted = 0, clicks = 0;
  std::vector<WPARAM> sysCommands;
  std::vector<BOOL> popupIsSystem;  // per WM_INITMENUPOPUP
  RECT popup{};                     // where the menu showed, read on its first highlight
};
std::map<HWND, Seen> g_seen;
std::function<void(HWND)> g_onTick;
std::function<void()> g_onEnterMove;  // the keys a keyboard move gets, typed once it has begun

LRESULT CALLBACK ProbeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Seen& s = g_seen[hwnd];
  switch (message) {
    case WM_TIMER:
      ++s.ticks;
      if (g_onTick) g_onTick(hwnd);
      return 0;
    case WM_PAINT:
      ++s.paints;
      break;
    case kProbePosted:
      ++s.posted;
      return 0;
    case WM_LBUTTONDOWN:
      ++s.clicks;
      return 0;
    case WM_SYSCOMMAND:
      s.sysCommands.push_back(wParam);
      break;
    case WM_INITMENUPOPUP:
      s.popupIsSystem.push_back(HIWORD(lParam));
      return 0;
    case WM_ENTERSIZEMOVE:
      if (g_onEnterMove) std::exchange(g_onEnterMove, nullptr)();
      break;
    case WM_MENUSELECT:
      if (HWND popup = user::ActivePopupMenuWindow(); popup && s.popup.right == 0) GetWindowRect(popup, &s.popup);
      return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

HWND Probe(DWORD style, int x, int y, int w, int h) {
  static bool registered = [] {
    WNDCLASS wc{};
    wc.lpfnWndProc = ProbeProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<ULONG_PTR>(COLOR_WINDOW + 1));
    wc.lpszClassName = "WincoreProbe";
    return RegisterClass(&wc) != 0;
  }();
  EXPECT_TRUE(registered);
  HWND hwnd =
      CreateWindowEx(0, "WincoreProbe", "probe", style | WS_VISIBLE, x, y, w, h, nullptr, nullptr, nullptr, nullptr);
  g_seen[hwnd] = Seen{};
  return hwnd;
}

// The dialog a test runs modally; ended from a tick.
HWND g_modalDialog = nullptr;
INT_PTR CALLBACK ModalDialogProc(HWND dialog, UINT message, WPARAM, LPARAM) {
  if (message == WM_INITDIALOG) g_modalDialog = dialog;
  return message == WM_INITDIALOG;
}

user::DialogTemplate SmallDialog() {
  user::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | DS_SETFONT;
  t.x = 20;
  t.y = 20;
  t.cx = 120;
  t.cy = 40;
  t.items.push_back({WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 10, 10, 50, 14, IDOK, "Button", "OK"});
  return t;
}

// Closes whatever modal window is up: a native dialog, or the dialog of ours.
bool CloseModal() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) {
      d->reject();
      return true;
    }
  if (g_modalDialog && IsWindow(g_modalDialog)) {
    EndDialog(g_modalDialog, IDCANCEL);
    g_modalDialog = nullptr;
    return true;
  }
  return false;
}

struct ModalKind {
  const char* name;
  std::function<void(HWND owner)> run;
};

std::vector<ModalKind> ModalKinds() {
  return {
      {"message box", [](HWND owner) { MessageBox(owner, "A box", "Box", MB_OK | MB_ICONERROR); }},
      {"file picker",
       [](HWND owner) {
         char path[MAX_PATH] = {};
         OPENFILENAME ofn{};
         ofn.lStructSize = sizeof(ofn);
         ofn.hwndOwner = owner;
         ofn.lpstrFile = path;
         ofn.nMaxFile = sizeof(path);
         GetOpenFileName(&ofn);
       }},
      {"folder picker",
       [](HWND owner) {
         BROWSEINFO info{};
         info.hwndOwner = owner;
         if (LPITEMIDLIST item = SHBrowseForFolder(&info)) ILFree(item);
       }},
      {"dialog", [](HWND owner) { user::DialogBoxIndirect(nullptr, SmallDialog(), owner, ModalDialogProc, 0); }},
  };
}

class WindowCore : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApp();
    g_seen.clear();
    g_onTick = nullptr;
    g_modalDialog = nullptr;
  }
  void TearDown() override {
    g_onTick = nullptr;
    for (HWND h : windows)
      if (IsWindow(h)) DestroyWindow(h);
    user::PumpMessages();
  }
  HWND Keep(HWND h) {
    windows.push_back(h);
    return h;
  }
  static void Click(HWND top, int x, int y, UINT down = WM_LBUTTONDOWN) {
    RECT r;
    GetWindowRect(top, &r);
    user::InputMouse(down, POINT{r.left + x, r.top + y}, down == WM_LBUTTONDOWN ? MK_LBUTTON : MK_RBUTTON);
    user::InputMouse(down + 1, POINT{r.left + x, r.top + y}, 0);
  }
  std::vector<HWND> windows;
};

// A timer and an invalidated window of the same thread are served while each kind of modal window
// is up; a posted message arrives; a click reaches the other window but not the disabled owner.
TEST_F(WindowCore, ModalWindowsLeaveTheThreadServed) {
  for (const ModalKind& kind : ModalKinds()) {
    SCOPED_TRACE(kind.name);
    g_seen.clear();
    HWND owner = Keep(Probe(WS_POPUP, 40, 40, 200, 150));
    HWND other = Keep(Probe(WS_POPUP, 400, 40, 200, 150));
    SetActiveWindow(owner);
    user::PumpMessages();
    bool inModal = false;
    int paintsBefore = 0;
    g_onTick = [&](HWND hwnd) {
      if (hwnd != other || !inModal) return;
      Seen& s = g_seen[other];
      if (s.ticks == 1) {
        paintsBefore = s.paints;
        InvalidateRect(other, nullptr, TRUE);
        PostMessage(other, kProbePosted, 0, 0);
        Click(owner, 100, 75);
        Click(other, 100, 75);
      }
      if (s.ticks >= 3 && s.paints > paintsBefore && s.posted && s.clicks) CloseModal();
    };
    SetTimer(other, 1, 10, nullptr);
    // Should the thread not be served, the box would stay: it is closed from the platform's loop.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { CloseModal(); });
    watchdog.start(20000);
    inModal = true;
    kind.run(owner);
    inModal = false;
    KillTimer(other, 1);
    EXPECT_GE(g_seen[other].ticks, 3);
    EXPECT_GT(g_seen[other].paints, paintsBefore);
    EXPECT_EQ(g_seen[other].posted, 1);
    EXPECT_EQ(g_seen[other].clicks, 1);
    EXPECT_EQ(g_seen[owner].clicks, 0) << "the owner took input while disabled";
    EXPECT_TRUE(IsWindowEnabled(owner));
  }
}

// ---- focus ----

constexpr int kFirstEdit = 100, kSecondEdit = 101, kRadioOne = 102, kRadioTwo = 103;

INT_PTR CALLBACK SkinnedDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      return TRUE;
    case WM_ERASEBKGND: {
      // A background of its own, as a skinned dialog paints it, under transparent labels.
      RECT rc;
      GetClientRect(dialog, &rc);
      HBRUSH green = CreateSolidBrush(RGB(0, 120, 60));
      FillRect(reinterpret_cast<HDC>(wParam), &rc, green);
      DeleteObject(green);
      SetWindowLongPtr(dialog, DWLP_MSGRESULT, 1);
      return TRUE;
    }
    case WM_CTLCOLORSTATIC:
      SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
      return reinterpret_cast<INT_PTR>(GetStockObject(NULL_BRUSH));
  }
  return FALSE;
}

HWND SkinnedDialog() {
  user::DialogTemplate t;
  t.style = WS_POPUP | DS_SETFONT;
  t.x = 30;
  t.y = 30;
  t.cx = 160;
  t.cy = 90;
  t.items.push_back({WS_VISIBLE | WS_TABSTOP | WS_BORDER, 0, 8, 8, 60, 14, kFirstEdit, "Edit", "first"});
  t.items.push_back({WS_VISIBLE | WS_TABSTOP | WS_BORDER, 0, 8, 28, 60, 14, kSecondEdit, "Edit", "ab"});
  t.items.push_back(
      {WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 0, 8, 50, 70, 10, kRadioOne, "Button", "Split to"});
  t.items.push_back({WS_VISIBLE | BS_AUTORADIOBUTTON, 0, 8, 66, 70, 10, kRadioTwo, "Button", "Split every"});
  HWND dialog = user::CreateDialogIndirect(nullptr, t, nullptr, SkinnedDialogProc, 0);
  ShowWindow(dialog, SW_SHOW);
  return dialog;
}

// The field that had the focus before a box, a secondary dialog or another window has it after,
// with its caret where it was, and typed keys reach it.
TEST_F(WindowCore, TheFocusComesBackToTheFieldThatHadIt) {
  struct Case {
    const char* name;
    std::function<void(HWND dialog, HWND other)> away;
  } cases[] = {
      {"message box", [](HWND dialog, HWND) { MessageBox(dialog, "Empty", "Box", MB_OK); }},
      {"secondary dialog",
       [](HWND dialog, HWND) { user::DialogBoxIndirect(nullptr, SmallDialog(), dialog, ModalDialogProc, 0); }},
      {"another window",
       [](HWND dialog, HWND other) {
         SetActiveWindow(other);
         SetActiveWindow(dialog);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND dialog = Keep(SkinnedDialog());
    HWND other = Keep(Probe(WS_POPUP, 500, 40, 100, 100));
    user::PumpMessages();
    HWND field = GetDlgItem(dialog, kSecondEdit);
    SetFocus(field);
    SendMessage(field, EM_SETSEL, 2, 2);
    g_onTick = [](HWND) { CloseModal(); };
    SetTimer(other, 1, 10, nullptr);
    QTimer watchdog;  // closes a box that the thread's timers cannot reach
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { CloseModal(); });
    watchdog.start(20000);
    c.away(dialog, other);
    KillTimer(other, 1);
    user::PumpMessages();
    EXPECT_EQ(GetFocus(), field);
    user::InputChar('7');
    user::PumpMessages();
    EXPECT_EQ(user::GetText(field), "ab7");
    DestroyWindow(dialog);
  }
}

// Only the control with the focus shows the dotted mark: labels drawn over the dialog's own
// background lose it when the focus leaves.
TEST_F(WindowCore, OnlyTheFocusedControlShowsAFocusMark) {
  HWND dialog = Keep(SkinnedDialog());
  user::PumpMessages();
  SetFocus(GetDlgItem(dialog, kFirstEdit));
  user::PumpMessages();
  auto label = [&](int id) {
    RECT r;
    GetWindowRect(GetDlgItem(dialog, id), &r);
    RECT top;
    GetWindowRect(dialog, &top);
    return user::WindowImage(dialog).copy(r.left - top.left, r.top - top.top, r.right - r.left, r.bottom - r.top);
  };
  const QImage one = label(kRadioOne), two = label(kRadioTwo);
  SetFocus(GetDlgItem(dialog, kRadioOne));
  user::PumpMessages();
  EXPECT_NE(label(kRadioOne), one) << "no mark on the focused label";
  SetFocus(GetDlgItem(dialog, kRadioTwo));
  user::PumpMessages();
  EXPECT_EQ(label(kRadioOne), one) << "the first label kept its mark";
  EXPECT_NE(label(kRadioTwo), two);
  SetFocus(GetDlgItem(dialog, kSecondEdit));
  user::PumpMessages();
  EXPECT_EQ(label(kRadioOne), one);
  EXPECT_EQ(label(kRadioTwo), two) << "the second label kept its mark";
}

// ---- the system menu ----

// The system menu of a window that paints its own caption (no frame of its own; the program asked
// for its system menu and added an item): where it opens, what it sends, and that a click below
// the caption strip opens nothing.
TEST_F(WindowCore, TheSystemMenuOpensFromTheKeyboardTheCaptionAndTheIcon) {
  const int band = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
  struct Case {
    const char* name;
    std::function<void(HWND)> open;
    POINT at;  // window coordinates of the menu's top-left corner
  } cases[] = {
      {"Alt+Space",
       [](HWND) {
         user::InputKey(WM_KEYDOWN, VK_MENU);
         user::InputKey(WM_KEYDOWN, VK_SPACE);
         user::InputChar(' ');
         user::InputKey(WM_KEYUP, VK_SPACE);
         user::InputKey(WM_KEYUP, VK_MENU);
       },
       {0, band}},
      {"right click on the caption strip", [](HWND w) { Click(w, 150, 8, WM_RBUTTONDOWN); }, {150, 8}},
      {"click on the icon", [](HWND w) { Click(w, 8, 8); }, {0, band}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND w = Keep(Probe(WS_POPUP, 100, 100, 300, 200));
    HMENU menu = GetSystemMenu(w, FALSE);
    AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenu(menu, MF_STRING, kAboutCommand, "&About Probe...");
    SetActiveWindow(w);
    user::PumpMessages();
    c.open(w);
    // Down to the last item, About, and Enter; Escape would close a menu left open.
    for (int vk : {VK_END, VK_RETURN, VK_ESCAPE}) {
      user::InputKey(WM_KEYDOWN, vk);
      user::InputKey(WM_KEYUP, vk);
    }
    user::PumpMessages();
    const Seen& s = g_seen[w];
    ASSERT_EQ(s.popupIsSystem, std::vector<BOOL>{TRUE});
    EXPECT_EQ(s.popup.left, 100 + c.at.x);
    EXPECT_EQ(s.popup.top, 100 + c.at.y);
    std::vector<WPARAM> chosen;
    for (WPARAM id : s.sysCommands)
      if (id < 0xF000) chosen.push_back(id);  // not the system's own commands
    EXPECT_EQ(chosen, std::vector<WPARAM>{kAboutCommand});
    DestroyWindow(w);
  }
  // Below the strip a right click is the client area's own.
  HWND w = Keep(Probe(WS_POPUP, 100, 100, 300, 200));
  GetSystemMenu(w, FALSE);
  SetActiveWindow(w);
  Click(w, 150, 100, WM_RBUTTONDOWN);
  user::PumpMessages();
  EXPECT_TRUE(g_seen[w].popupIsSystem.empty());
}

// Alt+Space with the mnemonic of an item chooses it.
TEST_F(WindowCore, TheSystemMenuTakesMnemonics) {
  HWND w = Keep(Probe(WS_POPUP, 100, 100, 300, 200));
  AppendMenu(GetSystemMenu(w, FALSE), MF_STRING, kAboutCommand, "&About Probe...");
  SetActiveWindow(w);
  user::PumpMessages();
  user::InputKey(WM_KEYDOWN, VK_MENU);
  user::InputKey(WM_KEYDOWN, VK_SPACE);
  user::InputChar(' ');
  user::InputKey(WM_KEYUP, VK_SPACE);
  user::InputKey(WM_KEYUP, VK_MENU);
  user::InputChar('a');
  user::InputKey(WM_KEYDOWN, VK_ESCAPE);
  user::PumpMessages();
  const auto& commands = g_seen[w].sysCommands;
  EXPECT_NE(std::find(commands.begin(), commands.end(), kAboutCommand), commands.end());
}

}  // namespace

namespace {

// The system menu's Move: the arrow keys move the window, Enter keeps the place, Esc puts it back.
TEST_F(WindowCore, MoveFromTheSystemMenuFollowsTheArrowKeys) {
  struct Case {
    int endKey;
    int expectedLeft;
  } cases[] = {{VK_RETURN, 116}, {VK_ESCAPE, 100}};
  for (const Case& c : cases) {
    HWND w = Keep(Probe(WS_POPUP, 100, 100, 300, 200));
    GetSystemMenu(w, FALSE);
    SetActiveWindow(w);
    user::PumpMessages();
    Click(w, 8, 8);  // the icon
    user::InputChar('m');
    g_onEnterMove = [&c] {
      for (int vk : {VK_RIGHT, VK_RIGHT, VK_DOWN, c.endKey}) {
        user::InputKey(WM_KEYDOWN, vk);
        user::InputKey(WM_KEYUP, vk);
      }
    };
    user::PumpMessages();
    EXPECT_FALSE(g_onEnterMove) << "no move began";
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, c.expectedLeft);
    EXPECT_EQ(r.top, c.endKey == VK_RETURN ? 108 : 100);
    DestroyWindow(w);
  }
}

}  // namespace

namespace {

// Alt+F4 asks the window to close, as its system menu's Close does.
TEST_F(WindowCore, AltF4ClosesTheWindow) {
  HWND w = Keep(Probe(WS_POPUP, 100, 100, 300, 200));
  SetActiveWindow(w);
  user::PumpMessages();
  user::InputKey(WM_KEYDOWN, VK_MENU);
  user::InputKey(WM_KEYDOWN, VK_F4);
  user::InputKey(WM_KEYUP, VK_F4);
  user::InputKey(WM_KEYUP, VK_MENU);
  user::PumpMessages();
  EXPECT_FALSE(IsWindow(w));
}

}  // namespace

namespace {

QWindow* PlatformWindow(HWND hwnd) {
  user::Presenter* p = user::CurrentPresenter();
  QWidget* widget = p ? p->NativeWidget(hwnd) : nullptr;
  return widget ? widget->windowHandle() : nullptr;
}

// The window the platform gives the keyboard to, once its events are handled.
QWindow* KeyboardWindow() {
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
  return QGuiApplication::focusWindow();
}

// The window the program makes active has the platform's keyboard too: when it is activated, when
// it shows after being made active while hidden, and when a box over it closes.
TEST_F(WindowCore, TheActiveWindowHasThePlatformsKeyboard) {
  HWND one = Keep(Probe(WS_POPUP, 40, 40, 200, 150));
  HWND two = Keep(Probe(WS_POPUP, 400, 40, 200, 150));
  user::PumpMessages();
  SetActiveWindow(one);
  EXPECT_EQ(KeyboardWindow(), PlatformWindow(one));
  SetActiveWindow(two);
  EXPECT_EQ(KeyboardWindow(), PlatformWindow(two));

  HWND hidden = Keep(CreateWindowEx(0, "WincoreProbe", "later", WS_POPUP, 100, 300, 120, 80, nullptr, nullptr,
                                    nullptr, nullptr));
  SetActiveWindow(hidden);
  ShowWindow(hidden, SW_SHOW);
  user::PumpMessages();
  EXPECT_EQ(KeyboardWindow(), PlatformWindow(hidden));

  SetActiveWindow(one);
  QTimer closer;  // the box is looked for until it shows, then closed
  QObject::connect(&closer, &QTimer::timeout, [] {
    if (QWidget* box = QApplication::activeModalWidget()) {
      QApplication::processEvents();
      qobject_cast<QDialog*>(box)->reject();
    }
  });
  closer.start(50);
  MessageBox(one, "A box", "Box", MB_OK);
  closer.stop();
  user::PumpMessages();
  EXPECT_EQ(GetActiveWindow(), one);
  EXPECT_EQ(KeyboardWindow(), PlatformWindow(one)) << "the keyboard stayed where the box was";
}

// A control of a window under a modal box cannot take the focus: the window would become active
// and take the keyboard from the box.
TEST_F(WindowCore, AWindowUnderABoxCannotTakeTheFocus) {
  HWND dialog = Keep(SkinnedDialog());
  user::PumpMessages();
  HWND field = GetDlgItem(dialog, kSecondEdit);
  std::optional<HWND> focusInBox;
  std::optional<HWND> activeInBox;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    QWidget* box = QApplication::activeModalWidget();
    if (!box) return;
    SetFocus(field);
    focusInBox = GetFocus();
    activeInBox = GetActiveWindow();
    qobject_cast<QDialog*>(box)->reject();
  });
  closer.start(50);
  MessageBox(dialog, "A box", "Box", MB_OK);
  closer.stop();
  ASSERT_TRUE(focusInBox.has_value());
  EXPECT_NE(*focusInBox, field);
  EXPECT_NE(*activeInBox, dialog) << "the disabled owner was made active under its box";
}

// What a window manager hears from a window: an owned window names its owner's own window; without
// a sizing frame the size is fixed (minimum = maximum); the frame's buttons follow the styles.
TEST_F(WindowCore, TheWindowManagerHearsTheOwnerTheSizeAndTheButtons) {
  HWND owner = Keep(Probe(WS_POPUP, 40, 40, 300, 200));
  const struct Case {
    const char* name;
    DWORD style;
    bool fixed, minimize, maximize;
  } cases[] = {
      {"dialog frame", WS_POPUP | WS_CAPTION | WS_SYSMENU, true, false, false},
      {"boxes", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, true, true, true},
      {"sizing frame", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, false, false, false},
      {"no caption", WS_POPUP | WS_BORDER, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND owned = Keep(CreateWindowEx(0, "WincoreProbe", "owned", c.style | WS_VISIBLE, 100, 100, 160, 90, owner,
                                     nullptr, nullptr, nullptr));
    user::PumpMessages();
    QWindow* window = PlatformWindow(owned);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->transientParent(), PlatformWindow(owner));
    RECT r;
    GetWindowRect(owned, &r);
    const QSize size(r.right - r.left, r.bottom - r.top);
    EXPECT_EQ(window->minimumSize() == size && window->maximumSize() == size, c.fixed);
    if ((c.style & WS_CAPTION) == WS_CAPTION) {
      const Qt::WindowFlags flags = window->flags();
      EXPECT_EQ(static_cast<bool>(flags & Qt::WindowMinimizeButtonHint), c.minimize);
      EXPECT_EQ(static_cast<bool>(flags & Qt::WindowMaximizeButtonHint), c.maximize);
      EXPECT_TRUE(flags & Qt::CustomizeWindowHint) << "the platform's default buttons were left on";
    }
    DestroyWindow(owned);
  }
  // A message box: owned by the window, no minimize or maximize.
  QWindow* boxOwner = nullptr;
  Qt::WindowFlags boxFlags;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    QWidget* box = QApplication::activeModalWidget();
    if (!box || !box->windowHandle()) return;
    boxOwner = box->windowHandle()->transientParent();
    boxFlags = box->windowHandle()->flags();
    qobject_cast<QDialog*>(box)->reject();
  });
  closer.start(50);
  MessageBox(owner, "A box", "Box", MB_OK);
  closer.stop();
  EXPECT_EQ(boxOwner, PlatformWindow(owner));
  EXPECT_FALSE(boxFlags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
}

}  // namespace
