// Input state: cursor, keys, focus, activation, capture, mouse-leave tracking, double clicks and
// the caption drag, plus hit testing (WindowFromPoint) over the window tree.
#include <array>

#include "platform/user/core.h"
#include "platform/user/hooks.h"

namespace user {
DWORD Clock_Now();
namespace {

struct InputState {
  POINT cursor{0, 0};
  std::array<BYTE, 256> keys{};  // bit 0x80 down
  HWND focus = nullptr;
  HWND active = nullptr;
  HWND capture = nullptr;
  HWND tracking = nullptr;  // TME_LEAVE
  HCURSOR cursorShape = nullptr;
  // Double clicks.
  UINT lastDown = 0;
  HWND lastDownWindow = nullptr;
  DWORD lastDownTime = 0;
  POINT lastDownPoint{};
  // The caption drag run by the default handling, measured from the last left press.
  POINT leftPressPoint{};
  HWND moving = nullptr;
  POINT moveStartCursor{};
  QPoint moveStartOrigin;
};

InputState& S() {
  static InputState state;
  return state;
}

bool Contains(const Window* w, QPoint screen) {
  QPoint origin = WindowOriginScreen(w);
  QPoint local = screen - origin;
  if (!QRect(QPoint(0, 0), w->rect.size()).contains(local)) return false;
  return !w->shape || w->shape->contains(local);
}

// Deepest window under the point, skipping hidden and disabled children and those that answer
// HTTRANSPARENT; *hit receives the answer of the window found.
HWND Descend(Window* w, QPoint screen, int* hit) {
  HWND self = w->handle;
  std::vector<HWND> kids = w->children;
  QPoint clientOrigin = ClientOriginScreen(w);
  bool inClient = QRect(clientOrigin, ClientRectInWindow(w).size()).contains(screen);
  if (inClient) {
    for (HWND c : kids) {
      Window* child = Find(c);
      if (!child || !(child->style & WS_VISIBLE) || (child->style & WS_DISABLED) || !Contains(child, screen)) continue;
      if (HWND found = Descend(child, screen, hit)) return found;
    }
  }
  if (!Find(self)) return nullptr;
  int code = static_cast<int>(SendMessage(self, WM_NCHITTEST, 0, MAKELPARAM(screen.x(), screen.y())));
  if (code == HTTRANSPARENT) return nullptr;
  if (hit) *hit = code;
  return self;
}

HWND HitTest(POINT p, int* hit) {
  QPoint screen(p.x, p.y);
  for (HWND top : TopLevelWindows()) {
    Window* w = Find(top);
    if (!w || !(w->style & WS_VISIBLE) || (w->style & WS_MINIMIZE) || !Contains(w, screen)) continue;
    if (w->cls->name == "#32769") continue;  // the desktop stands behind everything
    if (HWND found = Descend(w, screen, hit)) return found;
  }
  return nullptr;
}

void Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) { PostMessage(hwnd, message, wParam, lParam); }

void EndMove() {
  InputState& s = S();
  HWND moved = s.moving;
  s.moving = nullptr;
  if (moved && s.capture == moved) ReleaseCapture();
  if (moved) SendMessage(moved, WM_EXITSIZEMOVE, 0, 0);
}

void UpdateButtonKeys(UINT message) {
  auto& k = S().keys;
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      k[VK_LBUTTON] |= 0x80;
      break;
    case WM_LBUTTONUP:
      k[VK_LBUTTON] &= ~0x80;
      break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      k[VK_RBUTTON] |= 0x80;
      break;
    case WM_RBUTTONUP:
      k[VK_RBUTTON] &= ~0x80;
      break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
      k[VK_MBUTTON] |= 0x80;
      break;
    case WM_MBUTTONUP:
      k[VK_MBUTTON] &= ~0x80;
      break;
  }
}

}  // namespace

void ForgetWindow(HWND hwnd) {
  InputState& s = S();
  if (s.capture == hwnd) s.capture = nullptr;
  if (s.focus == hwnd) s.focus = nullptr;
  if (s.active == hwnd) s.active = nullptr;
  if (s.tracking == hwnd) s.tracking = nullptr;
  if (s.moving == hwnd) s.moving = nullptr;
  if (s.lastDownWindow == hwnd) s.lastDownWindow = nullptr;
}

bool BeginCaptionDrag(HWND top) {
  // A press that was already released (the drag request is usually posted) moves nothing.
  if (!(GetKeyState(VK_LBUTTON) & 0x8000)) return false;
  // The window core moves the window itself, following the pointer until the button's release
  // comes through the same queue. A move handed to a window manager is ended only by a release
  // that the manager sees: after a quick click, whose release came first, the window went on
  // following the pointer until the next click.
  InputState& s = S();
  Window* w = Find(top);
  if (!w) return false;
  s.moving = top;
  // Measured from the press: on a busy program the pointer may have moved on before the drag
  // request is handled, and the window catches up at once.
  s.moveStartCursor = s.leftPressPoint;
  s.moveStartOrigin = w->rect.topLeft();
  SendMessage(top, WM_ENTERSIZEMOVE, 0, 0);
  SetCapture(top);
  const QPoint to = s.moveStartOrigin + QPoint(s.cursor.x - s.moveStartCursor.x, s.cursor.y - s.moveStartCursor.y);
  if (to != s.moveStartOrigin)
    SetWindowPos(top, nullptr, to.x(), to.y(), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return true;
}

void KeyboardMove(HWND hwnd) {
  HWND top = GetAncestor(hwnd, GA_ROOT);
  RECT start;
  if (!top || !GetWindowRect(top, &start)) return;
  constexpr int kStep = 8;
  SendMessage(top, WM_ENTERSIZEMOVE, 0, 0);
  MSG msg;
  for (bool done = false; !done && IsWindow(top);) {
    if (!GetMessage(&msg, nullptr, 0, 0)) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    switch (msg.message) {
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN: {
        RECT r;
        GetWindowRect(top, &r);
        int dx = msg.wParam == VK_LEFT ? -kStep : msg.wParam == VK_RIGHT ? kStep : 0;
        int dy = msg.wParam == VK_UP ? -kStep : msg.wParam == VK_DOWN ? kStep : 0;
        if (msg.wParam == VK_ESCAPE) {
          dx = start.left - r.left;
          dy = start.top - r.top;
        }
        if (dx || dy)
          SetWindowPos(top, nullptr, r.left + dx, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        done = msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE;
        continue;
      }
      case WM_KEYUP:
      case WM_SYSKEYUP:
      case WM_CHAR:
      case WM_SYSCHAR:
        continue;
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_NCLBUTTONDOWN:
      case WM_NCRBUTTONDOWN:
        done = true;  // the click ends the move and goes nowhere else
        continue;
    }
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  if (IsWindow(top)) SendMessage(top, WM_EXITSIZEMOVE, 0, 0);
}

void InputMouse(UINT message, POINT screen, WPARAM keys, DWORD time) {
  InputState& s = S();
  if (!time) time = Clock_Now();
  s.cursor = screen;
  UpdateButtonKeys(message);
  if (message == WM_LBUTTONDOWN) s.leftPressPoint = screen;
  if (s.moving) {
    Window* w = Find(s.moving);
    if (w && message == WM_MOUSEMOVE) {
      QPoint d(screen.x - s.moveStartCursor.x, screen.y - s.moveStartCursor.y);
      QPoint to = s.moveStartOrigin + d;
      SetWindowPos(s.moving, nullptr, to.x(), to.y(), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (!w || message == WM_LBUTTONUP) EndMove();
    return;
  }
  int hit = HTCLIENT;
  HWND pointed = HitTest(screen, &hit);
  if (s.tracking && (pointed != s.tracking || hit != HTCLIENT)) {
    Post(s.tracking, WM_MOUSELEAVE, 0, 0);
    s.tracking = nullptr;
  }
  HWND target = pointed;
  if (s.capture) {
    target = s.capture;
    hit = HTCLIENT;
  }
  if (!target) return;
  // A window under a modal one gets no mouse input, as its controls are disabled with it.
  if (!s.capture && !IsWindowEnabled(GetAncestor(target, GA_ROOT))) {
    if (message == WM_MOUSEMOVE) SetCursor(LoadCursor(nullptr, IDC_ARROW));
    return;
  }
  bool down = message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN;
  if (down && !s.capture) {
    HWND top = GetAncestor(target, GA_ROOT);
    LRESULT ma = SendMessage(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top), MAKELPARAM(hit, message));
    if (ma != MA_NOACTIVATE && Find(top) && s.active != top) SetActiveWindow(top);
    if (!Find(target)) return;
  }
  if (!s.capture) SendMessage(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(hit, message));
  if (!Find(target)) return;
  if (hit != HTCLIENT) {
    Post(target, message - WM_MOUSEMOVE + WM_NCMOUSEMOVE, static_cast<WPARAM>(hit), MAKELPARAM(screen.x, screen.y));
    return;
  }
  if (down) {
    Window* w = Find(target);
    bool dbl = (w->cls->wc.style & CS_DBLCLKS) && s.lastDown == message && s.lastDownWindow == target &&
               time - s.lastDownTime <= GetDoubleClickTime() &&
               std::abs(screen.x - s.lastDownPoint.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
               std::abs(screen.y - s.lastDownPoint.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
    if (dbl) {
      message += 2;  // WM_xBUTTONDOWN -> WM_xBUTTONDBLCLK
      s.lastDown = 0;
    } else {
      s.lastDown = message;
      s.lastDownWindow = target;
      s.lastDownTime = time;
      s.lastDownPoint = screen;
    }
  }
  POINT client = screen;
  ScreenToClient(target, &client);
  WPARAM state = keys;
  if (s.keys[VK_SHIFT] & 0x80) state |= MK_SHIFT;
  if (s.keys[VK_CONTROL] & 0x80) state |= MK_CONTROL;
  Post(target, message, state, MAKELPARAM(client.x, client.y));
}

void InputKey(UINT message, int vk) {
  InputState& s = S();
  if (vk < 0 || vk > 255) return;
  if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) {
    s.keys[vk] |= 0x80;
    if (vk == VK_ESCAPE && s.moving) {
      Window* w = Find(s.moving);
      if (w)
        SetWindowPos(s.moving, nullptr, s.moveStartOrigin.x(), s.moveStartOrigin.y(), 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      EndMove();
      return;
    }
  } else {
    s.keys[vk] &= ~0x80;
  }
  // With Alt held (and no Ctrl) keys are system keys, which the default handling turns into
  // system commands (Alt+Space opens the system menu).
  const bool alt = (vk == VK_MENU || (s.keys[VK_MENU] & 0x80)) && !(s.keys[VK_CONTROL] & 0x80);
  const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
  if (alt) message = down ? WM_SYSKEYDOWN : WM_SYSKEYUP;
  const LPARAM data = (down ? 1 : static_cast<LPARAM>(0xC0000001)) | (alt && vk != VK_MENU ? (1 << 29) : 0);
  PostKeyboardInput(message, static_cast<WPARAM>(vk), data);
}

void InputChar(unsigned int codePoint) {
  const auto& k = S().keys;
  const bool alt = (k[VK_MENU] & 0x80) && !(k[VK_CONTROL] & 0x80);
  PostKeyboardInput(alt ? WM_SYSCHAR : WM_CHAR, codePoint, alt ? (1 | (1 << 29)) : 1);
}

void SyncModifierKeys(bool shift, bool control, bool alt) {
  auto& k = S().keys;
  const std::pair<int, bool> modifiers[] = {{VK_SHIFT, shift}, {VK_CONTROL, control}, {VK_MENU, alt}};
  for (auto [vk, down] : modifiers) k[vk] = down ? (k[vk] | 0x80) : (k[vk] & ~0x80);
}

void PresentActivation(HWND top) {
  // The platform's keyboard follows: without a window manager nobody else would give the window
  // the input focus, and keys would reach the program only under the pointer.
  if (Presenter* p = CurrentPresenter(); p && IsWindowVisible(top)) p->Activated(top);
}

HWND KeyboardTarget() {
  InputState& s = S();
  return s.focus ? s.focus : s.active;
}

}  // namespace user

using namespace user;

HWND WindowFromPoint(POINT point) { return HitTest(point, nullptr); }

HWND ChildWindowFromPoint(HWND parent, POINT point) {
  Window* w = Find(parent);
  if (!w) return nullptr;
  QRect client(QPoint(0, 0), ClientRectInWindow(w).size());
  if (!client.contains(point.x, point.y)) return nullptr;
  QPoint screen = ClientOriginScreen(w) + QPoint(point.x, point.y);
  for (HWND c : w->children) {
    Window* child = Find(c);
    if (child && (child->style & WS_VISIBLE) && Contains(child, screen)) return c;
  }
  return parent;
}

HWND SetFocus(HWND hwnd) {
  InputState& s = S();
  if (hwnd && !Find(hwnd)) return nullptr;
  HWND old = s.focus;
  if (old == hwnd) return old;
  if (hwnd) {
    HWND top = GetAncestor(hwnd, GA_ROOT);
    if (s.active != top) {
      // A window that cannot be activated cannot take the focus either: a control of the owner
      // under a modal box must not pull the activation (and the keyboard) away from the box.
      if (!IsWindowEnabled(top) || IsIconic(top)) return nullptr;
      SetActiveWindow(top);
      if (!Find(hwnd)) return old;
      if (s.focus == hwnd) return old;
      old = s.focus;
    }
  }
  s.focus = hwnd;
  if (old && Find(old)) SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  if (hwnd && s.focus == hwnd && Find(hwnd)) SendMessage(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetFocus() { return S().focus; }

HWND SetActiveWindow(HWND hwnd) {
  InputState& s = S();
  HWND top = hwnd ? GetAncestor(hwnd, GA_ROOT) : nullptr;
  HWND old = s.active;
  if (old == top) return old;
  s.active = top;
  if (old && Find(old)) {
    // Told while its focus control still has the focus, so that a dialog can remember it.
    SendMessage(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(top));
    HWND focus = s.focus;
    if (focus && Find(old) && (focus == old || IsChild(old, focus))) {
      s.focus = nullptr;
      SendMessage(focus, WM_KILLFOCUS, 0, 0);
    }
  }
  if (top && s.active == top) SendMessage(top, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
  if (top && s.active == top) PresentActivation(top);
  return old;
}

HWND GetActiveWindow() { return S().active; }
BOOL SetForegroundWindow(HWND hwnd) { return SetActiveWindow(hwnd), TRUE; }
HWND GetForegroundWindow() { return S().active; }

HWND SetCapture(HWND hwnd) {
  InputState& s = S();
  HWND old = s.capture;
  if (hwnd && !Find(hwnd)) return old;
  s.capture = hwnd;
  if (old && old != hwnd && Find(old)) SendMessage(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  return old;
}

BOOL ReleaseCapture() {
  InputState& s = S();
  HWND old = s.capture;
  s.capture = nullptr;
  if (s.moving && s.moving == old) {
    HWND moved = s.moving;
    s.moving = nullptr;
    SendMessage(moved, WM_EXITSIZEMOVE, 0, 0);
  }
  if (old && Find(old)) SendMessage(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() { return S().capture; }

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT t) {
  InputState& s = S();
  if (!t) return FALSE;
  if (t->dwFlags & TME_QUERY) {
    t->dwFlags = s.tracking ? TME_LEAVE : 0;
    t->hwndTrack = s.tracking;
    return TRUE;
  }
  if (!Find(t->hwndTrack)) return FALSE;
  if (t->dwFlags & TME_CANCEL) {
    if ((t->dwFlags & TME_LEAVE) && s.tracking == t->hwndTrack) s.tracking = nullptr;
    return TRUE;
  }
  if (t->dwFlags & TME_LEAVE) {
    int hit = HTCLIENT;
    if (HitTest(s.cursor, &hit) != t->hwndTrack || hit != HTCLIENT)
      PostMessage(t->hwndTrack, WM_MOUSELEAVE, 0, 0);
    else
      s.tracking = t->hwndTrack;
  }
  return TRUE;
}

BOOL GetCursorPos(LPPOINT point) {
  if (!point) return FALSE;
  *point = S().cursor;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  S().cursor = POINT{x, y};
  return TRUE;
}

SHORT GetKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  return (S().keys[vk] & 0x80) ? static_cast<SHORT>(0x8000) : 0;
}

SHORT GetAsyncKeyState(int vk) { return GetKeyState(vk); }

HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name) {
  if (instance || !IS_INTRESOURCE(name)) return nullptr;  // only the system's cursors exist
  return reinterpret_cast<HCURSOR>(reinterpret_cast<ULONG_PTR>(name) << 4);
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR old = S().cursorShape;
  S().cursorShape = cursor;
  if (Presenter* p = CurrentPresenter(); p && cursor != old) p->SetCursorShape(cursor);
  return old;
}

HCURSOR GetCursor() { return S().cursorShape; }
