// Message maps: each class lists the messages it handles; an entry holds a small dispatcher that
// unpacks the message parameters and calls the member function with the class library's
// signature. Lookups walk from the most derived class to its bases.
#pragma once

#include "platform/user/commctrl.h"
#include "platform/user/winuser.h"

// Every dispatcher gets the target as CCmdTarget* and casts it to the class that declared the map.
class CCmdTarget;

// Calls the handler; false when the handler declined (ON_CONTROL_REFLECT_EX returning FALSE).
using AFX_DISPATCH = bool (*)(CCmdTarget* target, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

// One row of a class's table; the table ends at the all-zero row with a null pfn that
// END_MESSAGE_MAP appends.
struct AFX_MSGMAP_ENTRY {
  // The window message; reflected entries store WM_REFLECT_BASE plus the message, and
  // ON_REGISTERED_MESSAGE stores 0xC000 and sets registered.
  UINT nMessage;
  UINT nCode;    // control notification or WM_NOTIFY code
  UINT nID;      // control or command id
  UINT nLastID;  // end of an id range
  // The dispatcher built by AFX_DISPATCHER for this row.
  AFX_DISPATCH pfn;
  const UINT* registered = nullptr;  // a registered message: the variable that holds its id
};

struct AFX_MSGMAP {
  // A function rather than a map pointer, because each map is a function-local static that is
  // built on the first call of GetThisMessageMap.
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  // First row of the class's table.
  const AFX_MSGMAP_ENTRY* lpEntries;
};

// Reflected messages come back to the control that caused them under this offset.
inline constexpr UINT WM_REFLECT_BASE = 0xBC00;

// Declares the static GetThisMessageMap, which derived maps link to as their base, and the
// override that returns the object's own map. Members declared right after this macro become
// protected.
#define DECLARE_MESSAGE_MAP()                   \
 protected:                                     \
  static const AFX_MSGMAP* GetThisMessageMap(); \
  const AFX_MSGMAP* GetMessageMap() const override;

// Opens GetThisMessageMap and its static row array; entry macros go between this and
// END_MESSAGE_MAP, each ending in its own comma. ThisClass is the type that dispatchers cast the
// target to.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                      \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                                 \
    using ThisClass [[maybe_unused]] = theClass;                                    \
    using TheBaseClass = baseClass;                                                 \
    static const AFX_MSGMAP_ENTRY _messageEntries[] = {
// Appends the terminating row, closes the array and links the map to
// TheBaseClass::GetThisMessageMap, so baseClass must declare one that is accessible here.
#define END_MESSAGE_MAP()                                                                       \
  { 0, 0, 0, 0, nullptr }                                                                       \
  }                                                                                             \
  ;                                                                                             \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
  return &messageMap;                                                                           \
  }

// A dispatcher body; `self` is the object as ThisClass, `*afxResult` the message result.
#define AFX_DISPATCHER(...)                                                                           \
  [](CCmdTarget* afxTarget, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* afxResult) -> bool { \
    auto* self = static_cast<ThisClass*>(afxTarget);                                                  \
    (void)self, (void)message, (void)wParam, (void)lParam, (void)afxResult;                           \
    __VA_ARGS__;                                                                                      \
    return true;                                                                                      \
  }

// A plain message row: code and ids zero, with the trailing comma included.
#define AFX_MSG_ENTRY(msg, ...) {msg, 0, 0, 0, AFX_DISPATCHER(__VA_ARGS__)},
// Signed extraction, so coordinates left of or above the origin stay negative.
#define AFX_POINT_OF(lp) CPoint(GET_X_LPARAM(lp), GET_Y_LPARAM(lp))

// The handler's return value becomes the message result.
#define ON_WM_CREATE() AFX_MSG_ENTRY(WM_CREATE, *afxResult = self->OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam)))
#define ON_WM_DESTROY() AFX_MSG_ENTRY(WM_DESTROY, self->OnDestroy())
#define ON_WM_CLOSE() AFX_MSG_ENTRY(WM_CLOSE, self->OnClose())
#define ON_WM_PAINT() AFX_MSG_ENTRY(WM_PAINT, self->OnPaint())
// The HDC in wParam is wrapped without ownership; a nonzero result tells the system that the
// background is erased.
#define ON_WM_ERASEBKGND() \
  AFX_MSG_ENTRY(WM_ERASEBKGND, *afxResult = self->OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(wParam))))
// wParam is the sizing type; width and height come from the low and high words of lParam and are
// unsigned.
#define ON_WM_SIZE() AFX_MSG_ENTRY(WM_SIZE, self->OnSize(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)))
// Unlike WM_SIZE, positions are read signed, since a window can sit at negative coordinates.
#define ON_WM_MOVE() AFX_MSG_ENTRY(WM_MOVE, self->OnMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)))
#define ON_WM_TIMER() AFX_MSG_ENTRY(WM_TIMER, self->OnTimer(static_cast<UINT_PTR>(wParam)))
// wParam carries the key and button flags; the point is in client coordinates.
#define ON_WM_LBUTTONDOWN() \
  AFX_MSG_ENTRY(WM_LBUTTONDOWN, self->OnLButtonDown(static_cast<UINT>(wParam), AFX_POINT_OF(lParam)))
#define ON_WM_LBUTTONUP() \
  AFX_MSG_ENTRY(WM_LBUTTONUP, self->OnLButtonUp(static_cast<UINT>(wParam), AFX_POINT_OF(lParam)))
#define ON_WM_LBUTTONDBLCLK() \
  AFX_MSG_ENTRY(WM_LBUTTONDBLCLK, self->OnLButtonDblClk(static_cast<UINT>(wParam), AFX_POINT_OF(lParam)))
#define ON_WM_RBUTTONDOWN() \
  AFX_MSG_ENTRY(WM_RBUTTONDOWN, self->OnRButtonDown(static_cast<UINT>(wParam), AFX_POINT_OF(lParam)))
#define ON_WM_RBUTTONUP() \
  AFX_MSG_ENTRY(WM_RBUTTONUP, self->OnRButtonUp(static_cast<UINT>(wParam), AFX_POINT_OF(lParam)))
#define ON_WM_MOUSEMOVE() \
  AFX_MSG_ENTRY(WM_MOUSEMOVE, self->OnMouseMove(static_cast<UINT>(wParam), AFX_POINT_OF(lParam)))
#define ON_WM_MOUSELEAVE() AFX_MSG_ENTRY(WM_MOUSELEAVE, self->OnMouseLeave())
// The low word holds key flags and the high word the wheel delta as a signed short: 0xFF88 gives
// -120. The point comes in screen coordinates, and the handler's return becomes the result.
#define ON_WM_MOUSEWHEEL()                                                                                         \
  AFX_MSG_ENTRY(WM_MOUSEWHEEL, *afxResult = self->OnMouseWheel(LOWORD(wParam), static_cast<short>(HIWORD(wParam)), \
                                                               AFX_POINT_OF(lParam)))
// wParam is the virtual key; the low word of lParam is the repeat count and the high word the
// flags.
#define ON_WM_KEYDOWN() \
  AFX_MSG_ENTRY(WM_KEYDOWN, self->OnKeyDown(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)))
#define ON_WM_KEYUP() AFX_MSG_ENTRY(WM_KEYUP, self->OnKeyUp(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)))
#define ON_WM_CHAR() AFX_MSG_ENTRY(WM_CHAR, self->OnChar(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam)))
// wParam is the window losing focus, and may be null.
#define ON_WM_SETFOCUS() AFX_MSG_ENTRY(WM_SETFOCUS, self->OnSetFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wParam))))
#define ON_WM_KILLFOCUS() \
  AFX_MSG_ENTRY(WM_KILLFOCUS, self->OnKillFocus(CWnd::FromHandle(reinterpret_cast<HWND>(wParam))))
#define ON_WM_GETDLGCODE() AFX_MSG_ENTRY(WM_GETDLGCODE, *afxResult = self->OnGetDlgCode())
// The low word is the hit-test code and the high word the mouse message; the handler's return
// becomes the result.
#define ON_WM_SETCURSOR()                                                                                      \
  AFX_MSG_ENTRY(WM_SETCURSOR, *afxResult = self->OnSetCursor(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)), \
                                                             LOWORD(lParam), HIWORD(lParam)))
// The dispatcher gets the actual message, and the control type is its distance from
// WM_CTLCOLORMSGBOX: WM_CTLCOLORBTN, 0x0135, minus 0x0132 gives 3, CTLCOLOR_BTN. The returned
// brush becomes the result.
#define ON_WM_CTLCOLOR()                                                              \
  AFX_MSG_ENTRY(WM_CTLCOLOR, *afxResult = reinterpret_cast<LRESULT>(self->OnCtlColor( \
                                 CDC::FromHandle(reinterpret_cast<HDC>(wParam)),      \
                                 CWnd::FromHandle(reinterpret_cast<HWND>(lParam)), message - WM_CTLCOLORMSGBOX)))
// wParam is the id of the control that sent the message, zero for a menu.
#define ON_WM_DRAWITEM() \
  AFX_MSG_ENTRY(WM_DRAWITEM, self->OnDrawItem(static_cast<int>(wParam), reinterpret_cast<LPDRAWITEMSTRUCT>(lParam)))
#define ON_WM_MEASUREITEM()     \
  AFX_MSG_ENTRY(WM_MEASUREITEM, \
                self->OnMeasureItem(static_cast<int>(wParam), reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam)))
// The low word is the submenu's position and the high word is nonzero for the window menu.
#define ON_WM_INITMENUPOPUP()                                                                               \
  AFX_MSG_ENTRY(WM_INITMENUPOPUP, self->OnInitMenuPopup(CMenu::FromHandle(reinterpret_cast<HMENU>(wParam)), \
                                                        LOWORD(lParam), HIWORD(lParam)))
// The low word is the character and the high word the menu flags; the handler's return becomes the
// result.
#define ON_WM_MENUCHAR()                                                                   \
  AFX_MSG_ENTRY(WM_MENUCHAR, *afxResult = self->OnMenuChar(LOWORD(wParam), HIWORD(wParam), \
                                                           CMenu::FromHandle(reinterpret_cast<HMENU>(lParam))))
// lParam passes through unchanged.
#define ON_WM_SYSCOMMAND() AFX_MSG_ENTRY(WM_SYSCOMMAND, self->OnSysCommand(static_cast<UINT>(wParam), lParam))
#define ON_WM_QUERYDRAGICON() \
  AFX_MSG_ENTRY(WM_QUERYDRAGICON, *afxResult = reinterpret_cast<LRESULT>(self->OnQueryDragIcon()))
// The low word is the scroll code and the high word the thumb position, as a signed short; lParam
// is the scroll bar control, or null for the window's own bar.
#define ON_WM_HSCROLL()                                                             \
  AFX_MSG_ENTRY(WM_HSCROLL,                                                         \
                self->OnHScroll(LOWORD(wParam), static_cast<short>(HIWORD(wParam)), \
                                reinterpret_cast<CScrollBar*>(CWnd::FromHandle(reinterpret_cast<HWND>(lParam)))))
#define ON_WM_VSCROLL()                                                             \
  AFX_MSG_ENTRY(WM_VSCROLL,                                                         \
                self->OnVScroll(LOWORD(wParam), static_cast<short>(HIWORD(wParam)), \
                                reinterpret_cast<CScrollBar*>(CWnd::FromHandle(reinterpret_cast<HWND>(lParam)))))
// The low word is the activation state, the high word the minimized flag, and lParam the other
// window.
#define ON_WM_ACTIVATE()     \
  AFX_MSG_ENTRY(WM_ACTIVATE, \
                self->OnActivate(LOWORD(wParam), CWnd::FromHandle(reinterpret_cast<HWND>(lParam)), HIWORD(wParam)))
#define ON_WM_ENABLE() AFX_MSG_ENTRY(WM_ENABLE, self->OnEnable(static_cast<BOOL>(wParam)))
#define ON_WM_CANCELMODE() AFX_MSG_ENTRY(WM_CANCELMODE, self->OnCancelMode())
// lParam is the window gaining the capture.
#define ON_WM_CAPTURECHANGED() \
  AFX_MSG_ENTRY(WM_CAPTURECHANGED, self->OnCaptureChanged(CWnd::FromHandle(reinterpret_cast<HWND>(lParam))))
#define ON_WM_SYSCOLORCHANGE() AFX_MSG_ENTRY(WM_SYSCOLORCHANGE, self->OnSysColorChange())
// wParam says shown or hidden; lParam gives the reason, zero when ShowWindow was called.
#define ON_WM_SHOWWINDOW() \
  AFX_MSG_ENTRY(WM_SHOWWINDOW, self->OnShowWindow(static_cast<BOOL>(wParam), static_cast<UINT>(lParam)))
// The point is in screen coordinates; the returned hit-test code becomes the result.
#define ON_WM_NCHITTEST() AFX_MSG_ENTRY(WM_NCHITTEST, *afxResult = self->OnNcHitTest(AFX_POINT_OF(lParam)))

// The handler gets wParam and lParam raw and returns the message result.
#define ON_MESSAGE(message_id, memberFxn) \
  {message_id, 0, 0, 0, AFX_DISPATCHER(*afxResult = self->memberFxn(wParam, lParam))},
// 0xC000 only marks the row; the real id is in the variable whose address goes into registered.
#define ON_REGISTERED_MESSAGE(message_variable, memberFxn) \
  {0xC000, 0, 0, 0, AFX_DISPATCHER(*afxResult = self->memberFxn(wParam, lParam)), &message_variable},

// Commands and notifications.
#define ON_COMMAND(id, memberFxn) \
  {WM_COMMAND, 0, static_cast<UINT>(id), static_cast<UINT>(id), AFX_DISPATCHER(self->memberFxn())},
// One row covers ids from id to idLast; the handler gets the id from the low word of wParam.
#define ON_COMMAND_RANGE(id, idLast, memberFxn) \
  {WM_COMMAND, 0, static_cast<UINT>(id), static_cast<UINT>(idLast), AFX_DISPATCHER(self->memberFxn(LOWORD(wParam)))},
// nCode is the notification code that a control sends in the high word of wParam.
#define ON_CONTROL(code, id, memberFxn)                                               \
  {WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), \
   AFX_DISPATCHER(self->memberFxn())},
// Shorthands for ON_CONTROL with a fixed notification code.
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(BN_DOUBLECLICKED, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_STN_CLICKED(id, memberFxn) ON_CONTROL(STN_CLICKED, id, memberFxn)
// The handler receives the NMHDR and the result pointer, so it can set the message's return value.
#define ON_NOTIFY(code, id, memberFxn)                                               \
  {WM_NOTIFY, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), \
   AFX_DISPATCHER(self->memberFxn(reinterpret_cast<NMHDR*>(lParam), afxResult))},
// Reflected rows carry no id, since the control handling them is the one that sent them; the key
// is WM_REFLECT_BASE + WM_COMMAND, 0xBD11.
#define ON_CONTROL_REFLECT(code, memberFxn) \
  {WM_REFLECT_BASE + WM_COMMAND, static_cast<UINT>(code), 0, 0, AFX_DISPATCHER(self->memberFxn())},
// A FALSE from the handler makes the dispatcher return false, declining the message.
#define ON_CONTROL_REFLECT_EX(code, memberFxn)                                                                        \
  {                                                                                                                   \
    WM_REFLECT_BASE + WM_COMMAND, static_cast<UINT>(code), 0, 0, AFX_DISPATCHER(if (!self->memberFxn()) return false) \
  }                                                                                                                   \
  ,
// Like ON_NOTIFY, but keyed on the reflected WM_NOTIFY and without an id.
#define ON_NOTIFY_REFLECT(code, memberFxn)                     \
  {WM_REFLECT_BASE + WM_NOTIFY, static_cast<UINT>(code), 0, 0, \
   AFX_DISPATCHER(self->memberFxn(reinterpret_cast<NMHDR*>(lParam), afxResult))},
// A FALSE from the handler declines the message, and the result it may have written is left in
// place.
#define ON_NOTIFY_REFLECT_EX(code, memberFxn)                                                           \
  {                                                                                                     \
    WM_REFLECT_BASE + WM_NOTIFY, static_cast<UINT>(code), 0, 0,                                         \
        AFX_DISPATCHER(if (!self->memberFxn(reinterpret_cast<NMHDR*>(lParam), afxResult)) return false) \
  }                                                                                                     \
  ,
// CtlColor gets the wrapped context and the received message; a null brush declines the message
// and leaves the result untouched, otherwise the brush becomes the result.
#define ON_WM_CTLCOLOR_REFLECT()                                                                           \
  {                                                                                                        \
    WM_REFLECT_BASE + WM_CTLCOLOR, 0, 0, 0,                                                                \
        AFX_DISPATCHER(HBRUSH b = self->CtlColor(CDC::FromHandle(reinterpret_cast<HDC>(wParam)), message); \
                       if (!b) return false; *afxResult = reinterpret_cast<LRESULT>(b))                    \
  }                                                                                                        \
  ,
