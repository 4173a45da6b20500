// Internal state of the window core: the window table, classes and the process's single message
// queue. Everything here runs on the user-interface thread except where a function says otherwise.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/user/winuser.h"

class QWidget;

namespace user {

struct WindowClass {
  std::string name;  // as registered; lookups ignore case
  WNDCLASS wc{};
};

// Dialog manager data of a dialog window.
struct DialogState {
  DLGPROC proc = nullptr;
  LONG_PTR msgResult = 0;
  LONG_PTR user = 0;
  int defId = 1;  // IDOK
  bool ended = false;
  INT_PTR result = 0;
  HWND savedFocus = nullptr;
  HFONT font = nullptr;  // the template's font, owned
  ~DialogState();
};

struct Window {
  HWND handle = nullptr;
  std::shared_ptr<WindowClass> cls;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND parent = nullptr;       // children only
  HWND owner = nullptr;        // pop-ups only
  std::vector<HWND> children;  // z-order, topmost first
  QRect rect;                  // window rectangle: parent's client coordinates for children, screen for the rest
  std::string text;
  LONG_PTR id = 0;
  LONG_PTR userData = 0;
  HINSTANCE instance = nullptr;
  std::map<std::string, HANDLE> props;
  std::vector<LONG_PTR> extra;  // class-declared window bytes, one slot per pointer
  QRegion update;               // client coordinates
  bool erase = false;
  bool internalPaint = false;
  std::optional<QRegion> shape;  // window region, window coordinates
  HICON icons[2] = {};           // WM_SETICON: small, big (not owned)
  bool destroying = false;
  std::thread::id thread;
  std::unique_ptr<DialogState> dialog;
  std::unique_ptr<QImage> backing;  // top-level windows: the composed picture
};

// Lookup; nullptr for a stale or foreign handle.
Window* Find(HWND hwnd);
Window* Top(Window* w);  // the top-level window that owns w's pixels
bool IsTopLevel(const Window* w);
std::vector<HWND> TopLevelWindows();  // z-order, topmost first

// The border a top-level window draws itself: a window with a caption gets the presenter's frame,
// outside its rectangle; a pop-up without one has a dialog frame (3) or a thin border (1) of its own.
int TopLevelFrameWidth(DWORD style, DWORD exStyle);

// Geometry helpers (in screen coordinates unless named otherwise).
QRect ClientRectInWindow(const Window* w);  // client area in window coordinates
QPoint ClientOriginScreen(const Window* w);
QPoint WindowOriginScreen(const Window* w);
QPoint ClientOriginInTop(const Window* w);  // client origin inside the top-level's backing image
// The part of the window's client area that shows, in client coordinates: clipped by every
// ancestor and every window region on the way, and by siblings/children per WS_CLIPSIBLINGS and
// WS_CLIPCHILDREN.
QRegion VisibleClientRegion(const Window* w, bool clipChildren);
bool IsVisibleChain(const Window* w);

// Painting (paint.cpp).
// children: 0 the default rule (included unless WS_CLIPCHILDREN), 1 all, -1 none.
void InvalidateClient(Window* w, const QRegion& region, bool erase, int children);
void ResizeBacking(Window* top);
void MarkPresented(Window* top, const QRegion& windowArea);
// Finds the next window that needs a WM_PAINT, parents before children.
HWND NextWindowToPaint();

// Queue (queue.cpp).
bool IsUiThread();
void WakeQueue();
void RemoveMessagesFor(HWND hwnd);
void KillTimersFor(HWND hwnd);
// Keyboard input waits in the queue behind the input before it and goes to the window that has
// the focus when it is taken out, so keys typed right after a click reach the clicked field.
void PostKeyboardInput(UINT message, WPARAM wParam, LPARAM lParam);

// Input and focus state (input.cpp).
void ForgetWindow(HWND hwnd);  // capture, focus, tracking and activation point away from hwnd
// The default handling of a press on HTCAPTION: moves the top-level window with the mouse.
bool BeginCaptionDrag(HWND top);
HWND KeyboardTarget();  // the focus window, else the active one
// Tells the presenter that a shown top-level window is the active one, so that it gets the
// platform's input focus too.
void PresentActivation(HWND top);
// The system menu's Move: the arrow keys move the top-level window until Enter or a click; Esc
// puts it back.
void KeyboardMove(HWND hwnd);

// Menus (menu.cpp). TrackMenu is TrackPopupMenuEx with the system menu's protocol when `system`
// (WM_INITMENUPOPUP says so, the command goes out as WM_SYSCOMMAND); from the keyboard the first
// item starts highlighted.
BOOL TrackMenu(HMENU menu, UINT flags, int x, int y, HWND owner, bool system, bool fromKeyboard);
bool HasSystemMenu(HWND hwnd);  // GetSystemMenu made one for the window
void TrackSystemMenu(HWND hwnd, POINT at, bool fromKeyboard);

// Text of class names and ids as the standard controls register them.
void EnsureStandardClasses();

// Presentation of top-level windows. The Qt presenter installs itself when a Qt GUI application
// exists; without one, windows live only in memory.
class Presenter {
 public:
  virtual ~Presenter() = default;
  virtual void Shown(HWND top) = 0;
  virtual void Hidden(HWND top) = 0;
  virtual void Moved(HWND top) = 0;  // position, size or shape changed
  virtual void Destroyed(HWND top) = 0;
  virtual void Present(HWND top, const QRegion& windowArea) = 0;
  virtual void SetCursorShape(HCURSOR cursor) = 0;
  // Runs platform events until something arrives or the timeout (ms, negative = none) passes.
  virtual void Wait(int timeoutMs) = 0;
  virtual void Wake() = 0;             // any thread
  virtual void Decorated(HWND top) {}  // title or icon changed
  virtual void Activated(HWND top) {}  // the active window: it takes the platform's input focus
  // The platform window showing a top-level window (a parent for native dialogs), or null.
  virtual QWidget* NativeWidget(HWND top) { return nullptr; }
};
Presenter* CurrentPresenter();

}  // namespace user

namespace user {
// Dialog slots of Get/SetWindowLongPtr (DWLP_*); with `value` the slot is written.
LONG_PTR DialogLongPtr(Window* w, int index, const LONG_PTR* value);
}  // namespace user

namespace user {
int MulDivRound(int a, int b, int c);  // a * b / c rounded half away from zero; -1 when c is 0
}  // namespace user
