// The window core's own interface beyond the Win32 calls: what the class library, the Qt
// presenter and the tests need to reach inside (creation hook, input, text helpers, screenshots).
#pragma once

#include <QImage>

#include <functional>
#include <string>

#include "platform/user/winuser.h"

namespace user {

// Called once on the creating thread for the next window created there, after its handle exists
// and before WM_NCCREATE, so that a class library can attach its object to the window.
using CreationHook = void (*)(HWND hwnd, void* context);
void SetCreationHook(CreationHook hook, void* context);

// The window's text through WM_GETTEXT.
std::string GetText(HWND hwnd);

// Input as the platform (or a test) delivers it, in screen coordinates. `time` is the event time in
// milliseconds (double-click detection uses it); 0 takes the clock. Messages are queued like real
// input and reach the windows when the queue is pumped.
void InputMouse(UINT message, POINT screen, WPARAM keys, DWORD time = 0);
void InputKey(UINT message, int virtualKey);  // WM_KEYDOWN / WM_KEYUP, to the focus window when handled
void InputChar(unsigned int codePoint);       // WM_CHAR (WM_SYSCHAR with Alt held), to the focus window
// Brings the state of the modifier keys in line with the platform's, whose releases may have gone
// to another program (a window manager's key binding).
void SyncModifierKeys(bool shift, bool control, bool alt);

// Dispatches every queued message (posted, input, paint, due timers) without waiting.
void PumpMessages();

// The composed picture of a top-level window (a copy of its backing image).
QImage WindowImage(HWND top);

// Message boxes go to this handler when one is set (tests); otherwise to a native Qt dialog.
using MessageBoxHandler =
    std::function<int(HWND owner, const std::string& text, const std::string& caption, UINT type)>;
void SetMessageBoxHandler(MessageBoxHandler handler);

}  // namespace user

namespace user {
// What the platform shows of a top-level window: the presenter's widget grabbed when there is one,
// else the backing image.
QImage Screenshot(HWND top);
}  // namespace user
