// The dialog manager: dialogs from templates in dialog units, the dialog window class and its
// default handling, keyboard navigation (Tab, arrows, Enter, Esc), the default push button, modal
// loops and the dialog helpers.
#include <QString>

#include <algorithm>

#include "platform/gdi/wingdi.h"
#include "platform/user/commctrl.h"
#include "platform/user/core.h"
#include "platform/user/dialog.h"
#include "platform/user/hooks.h"
#include "platform/user/modal.h"

namespace user {

// Deletes the font that CreateDialogIndirect made for a DS_SETFONT template. The controls were
// handed this font with WM_SETFONT, so it lives exactly as long as the window's dialog state.
DialogState::~DialogState() {
  if (font) DeleteObject(font);
}

namespace {

constexpr const char* kDialogClass = "#32770";

// Null both for a stale handle and for a window that has no dialog state. Callers look the state
// up again after sending messages, because a dialog procedure may destroy the dialog.
DialogState* State(HWND hwnd) {
  Window* w = Find(hwnd);
  return w ? w->dialog.get() : nullptr;
}

// The control is asked with the key's wParam and the MSG itself as lParam, so it can claim single
// keys. Without a message, both parameters are 0.
UINT DlgCode(HWND hwnd, const MSG* msg = nullptr) {
  return static_cast<UINT>(SendMessage(hwnd, WM_GETDLGCODE, msg ? msg->wParam : 0, reinterpret_cast<LPARAM>(msg)));
}

// Used to judge a remembered focus control; CanTakeFocus below reads only the control's own style
// bits.
bool Usable(HWND hwnd) { return IsWindowVisible(hwnd) && IsWindowEnabled(hwnd); }

// A control the dialog manager may move the focus to: shown and enabled by its own style, so that
// a dialog still hidden while it initialises finds its first tab stop.
bool CanTakeFocus(HWND hwnd) {
  const auto style = static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE));
  return (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

// A push button, the default one or not; an owner-drawn button is a push button its owner paints.
// It is not told to become the default button (that would replace its owner-drawn type), but it
// takes Enter like any push button while it has the focus.
bool IsPushButton(HWND hwnd, UINT code) {
  // An owner-drawn button reports DLGC_BUTTON but neither push-button flag, so the class name and
  // BS_OWNERDRAW decide. The name comparison ignores case, and the 16-byte buffer is long enough
  // for "Button".
  if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) return true;
  if (!(code & DLGC_BUTTON)) return false;
  char cls[16] = {};
  GetClassName(hwnd, cls, sizeof(cls));
  return QString::fromLatin1(cls).compare(QLatin1String("Button"), Qt::CaseInsensitive) == 0 &&
         (GetWindowLongPtr(hwnd, GWL_STYLE) & BS_TYPEMASK) == BS_OWNERDRAW;
}

// Dialog base units of a template font: 6 x 13 pixels for 8 points, scaled for other sizes.
QSize BaseUnits(const DialogTemplate& t) {
  // Rounded to the nearest pixel. For 8 points: (48+4)/8 = 6 and (104+4)/8 = 13. For 9 points:
  // 58/8 = 7 and 121/8 = 15. A missing or zero size falls back to 8 points.
  int pt = (t.style & DS_SETFONT) && t.pointSize ? t.pointSize : 8;
  return QSize(std::max(1, (pt * 6 + 4) / 8), std::max(1, (pt * 13 + 4) / 8));
}

// Horizontal dialog units are quarters of the base width and vertical ones are eighths of the base
// height. With base 6x13, x = 10 gives 15 and cy = 14 gives 182/8 = 22.75, rounded to 23.
QRect ToPixels(QSize base, int x, int y, int cx, int cy) {
  return QRect(MulDivRound(x, base.width(), 4), MulDivRound(y, base.height(), 8), MulDivRound(cx, base.width(), 4),
               MulDivRound(cy, base.height(), 8));
}

// Default-button bookkeeping when the focus moves to `to`.
void UpdateDefaultButton(HWND dialog, HWND to) {
  // When the focus goes to a push button, that button becomes the default and every other one
  // loses it. Otherwise the button whose id is defId is the default. Only children that report a
  // push-button code are touched, and BM_SETSTYLE is sent only when a button's state has to
  // change.
  DialogState* d = State(dialog);
  if (!d) return;
  bool toPush = to && IsPushButton(to, DlgCode(to));
  Window* w = Find(dialog);
  // A copy, because the sends below may add or destroy children; IsWindow skips any that are gone.
  std::vector<HWND> kids = w->children;
  for (HWND c : kids) {
    if (!IsWindow(c)) continue;
    UINT cc = DlgCode(c);
    if (!(cc & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) continue;
    bool shouldBeDefault = toPush ? c == to : GetDlgCtrlID(c) == d->defId;
    if (shouldBeDefault && (cc & DLGC_UNDEFPUSHBUTTON)) SendMessage(c, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
    if (!shouldBeDefault && (cc & DLGC_DEFPUSHBUTTON)) SendMessage(c, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  }
}

// The default button is settled before the focus moves. An edit control, which reports
// DLGC_HASSETSEL, gets its whole text selected first. A null target does nothing.
void DialogSetFocus(HWND dialog, HWND to) {
  if (!to) return;
  UpdateDefaultButton(dialog, to);
  if (DlgCode(to) & DLGC_HASSETSEL) SendMessage(to, EM_SETSEL, 0, -1);
  SetFocus(to);
}

// A null control makes the search start from the first child.
HWND FirstTabStop(HWND dialog) { return GetNextDlgTabItem(dialog, nullptr, FALSE); }

// The control that had the focus when the dialog was last deactivated, else the first tab stop.
// On activation it gets the focus back as it was (caret and selection kept); a dialog given the
// focus otherwise selects an edit's whole text, as Tab does.
void RestoreFocus(HWND dialog, bool activation) {
  // savedFocus is cleared, so it is used once. It counts only while it is still a child that is
  // visible and enabled. An ended dialog takes no focus. On activation, a saved control gets the
  // focus without EM_SETSEL, so its caret and selection stay as they were.
  DialogState* d = State(dialog);
  if (!d || d->ended) return;
  HWND saved = d->savedFocus && IsChild(dialog, d->savedFocus) && Usable(d->savedFocus) ? d->savedFocus : nullptr;
  d->savedFocus = nullptr;
  HWND target = saved ? saved : FirstTabStop(dialog);
  if (!target) return;
  if (activation && saved) {
    UpdateDefaultButton(dialog, target);
    SetFocus(target);
  } else {
    DialogSetFocus(dialog, target);
  }
}

// Messages whose dialog-procedure result is the message result itself.
bool DirectResult(UINT m) {
  // For these messages a nonzero return from the dialog procedure is the result itself. For any
  // other message, DefDlgProc returns DWLP_MSGRESULT instead.
  return (m >= WM_CTLCOLORMSGBOX && m <= WM_CTLCOLORSTATIC) || m == WM_INITDIALOG || m == WM_QUERYDRAGICON ||
         m == WM_CTLCOLOR;
}

}  // namespace

// The product is taken in 64 bits, so a * b cannot overflow before the division. For positive c,
// 7*1/2 gives (7+1)/2 = 4 and -7*1/2 gives (-7-1)/2 = -4.
int MulDivRound(int a, int b, int c) {
  if (c == 0) return -1;
  long long p = static_cast<long long>(a) * b;
  return static_cast<int>((p >= 0 ? p + c / 2 : p - c / 2) / c);
}

// Returns the old value of the slot. DWLP_DLGPROC is answered from the saved procedure pointer. A
// window without dialog state, or an unknown index, returns 0 and writes nothing.
LONG_PTR DialogLongPtr(Window* w, int index, const LONG_PTR* value) {
  DialogState* d = w->dialog.get();
  if (!d) return 0;
  LONG_PTR* slot = nullptr;
  LONG_PTR proc = reinterpret_cast<LONG_PTR>(d->proc);
  switch (index) {
    case DWLP_MSGRESULT:
      slot = &d->msgResult;
      break;
    case DWLP_USER:
      slot = &d->user;
      break;
    case DWLP_DLGPROC:
      if (value) d->proc = reinterpret_cast<DLGPROC>(*value);
      return proc;
    default:
      return 0;
  }
  LONG_PTR old = *slot;
  if (value) *slot = *value;
  return old;
}

static void EnsureDialogClass() {
  // A function-local static, so the class is registered at most once. A failed registration is not
  // retried.
  static bool done = [] {
    WNDCLASS wc{};
    wc.style = CS_DBLCLKS | CS_SAVEBITS;
    wc.lpfnWndProc = DefDlgProc;
    wc.cbWndExtra = 30;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kDialogClass;
    return RegisterClass(&wc) != 0;
  }();
  (void)done;
}

// The rectangle is computed in this order: template units to pixels, pop-ups moved relative to the
// owner's client area, DS_CENTER overriding the position (centred on the owner's root window or
// the screen), then the frame added outside.
HWND CreateDialogIndirect(HINSTANCE instance, const DialogTemplate& t, HWND parent, DLGPROC proc, LPARAM param) {
  EnsureDialogClass();
  QSize base = BaseUnits(t);
  QRect r = ToPixels(base, t.x, t.y, t.cx, t.cy);
  DWORD style = t.style;
  bool child = style & WS_CHILD;
  if (!child && parent) {
    // Pop-up dialogs are placed relative to the owner's client area.
    POINT p{r.x(), r.y()};
    ClientToScreen(parent, &p);
    r.moveTo(p.x, p.y);
  }
  if (style & DS_CENTER) {
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (parent) GetWindowRect(GetAncestor(parent, GA_ROOT), &area);
    r.moveTo(area.left + (area.right - area.left - r.width()) / 2,
             area.top + (area.bottom - area.top - r.height()) / 2);
  }
  // A modal frame is the dialog's own; the template gives the size inside it.
  const DWORD exStyle = t.exStyle | ((style & DS_MODALFRAME) ? WS_EX_DLGMODALFRAME : 0);
  // The frame grows the rectangle on every side, so the template size stays inside the frame. A
  // 100x50 rectangle with a frame of 3 becomes 106x56, moved 3 pixels up and left.
  if (!child) {
    const int frame = TopLevelFrameWidth(style, exStyle);
    r.adjust(-frame, -frame, frame, frame);
  }
  const char* cls = t.className.empty() ? kDialogClass : t.className.c_str();
  // Created hidden, so WM_INITDIALOG runs on an invisible window; that is why CanTakeFocus reads
  // style bits. The window is shown at the end only if the template asked for WS_VISIBLE.
  HWND dialog = CreateWindowEx(exStyle, cls, t.title.c_str(), style & ~WS_VISIBLE, r.x(), r.y(), r.width(), r.height(),
                               parent, nullptr, instance, reinterpret_cast<LPVOID>(param));
  if (!dialog) return nullptr;
  Window* w = Find(dialog);
  // The state is attached only after CreateWindowEx returns. Messages sent during creation find no
  // state, so the dialog procedure does not see them.
  w->dialog = std::make_unique<DialogState>();
  w->dialog->proc = proc;
  if (style & DS_SETFONT) {
    LOGFONTA lf{};
    // Points are converted to pixels at 96 per inch and made negative, which asks for a character
    // height. For 8 points, 768/72 = 10.67 rounds to 11, giving -11.
    lf.lfHeight = -MulDivRound(t.pointSize, 96, 72);
    lf.lfWeight = 400;
    std::snprintf(lf.lfFaceName, sizeof(lf.lfFaceName), "%s", t.fontName.c_str());
    w->dialog->font = CreateFontIndirect(&lf);
  }
  HFONT font = w->dialog->font;
  for (const DialogItemTemplate& item : t.items) {
    QRect ir = ToPixels(base, item.x, item.y, item.cx, item.cy);
    // Each item is forced to be a child rather than a pop-up, and its id travels in the menu
    // argument.
    HWND control = CreateWindowEx(item.exStyle | WS_EX_NOPARENTNOTIFY, item.className.c_str(), item.text.c_str(),
                                  (item.style | WS_CHILD) & ~WS_POPUP, ir.x(), ir.y(), ir.width(), ir.height(), dialog,
                                  reinterpret_cast<HMENU>(static_cast<LONG_PTR>(item.id)), instance, nullptr);
    // Creating a control can end in the dialog being destroyed; then there is nothing to return.
    if (!IsWindow(dialog)) return nullptr;
    if (!control) {
      // With DS_NOFAILCREATE a control that fails is skipped. Otherwise the whole dialog is
      // destroyed.
      if (t.style & DS_NOFAILCREATE) continue;
      DestroyWindow(dialog);
      return nullptr;
    }
    if (font) SendMessage(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  HWND first = FirstTabStop(dialog);
  // WM_INITDIALOG is passed the first tab stop. A nonzero return asks the dialog manager to set
  // the focus, and the tab stop is looked up again because the procedure may have changed the
  // controls. A zero return leaves the focus as the procedure set it.
  if (SendMessage(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param) && IsWindow(dialog)) {
    first = FirstTabStop(dialog);
    if (first) DialogSetFocus(dialog, first);
  }
  if (!IsWindow(dialog)) return nullptr;
  if (style & WS_VISIBLE) ShowWindow(dialog, SW_SHOW);
  return dialog;
}

// With no state, the dialog counts as ended and result is left untouched.
bool DialogEnded(HWND dialog, INT_PTR* result) {
  DialogState* d = State(dialog);
  if (!d) return true;  // a destroyed dialog has ended
  if (d->ended && result) *result = d->result;
  return d->ended;
}

INT_PTR DialogBoxIndirect(HINSTANCE instance, const DialogTemplate& t, HWND parent, DLGPROC proc, LPARAM param) {
  // The copy is made hidden, so the dialog is shown only after initialisation and only if
  // EndDialog was not already called during it. A creation failure returns -1. A dialog destroyed
  // without EndDialog returns 0.
  DialogTemplate hidden = t;
  hidden.style &= ~WS_VISIBLE;
  ModalOwner scope(parent);
  HWND owner = scope.top();
  HWND dialog = CreateDialogIndirect(instance, hidden, owner, proc, param);
  if (!dialog) return -1;
  INT_PTR result = 0;
  if (!DialogEnded(dialog, &result)) {
    ShowWindow(dialog, SW_SHOW);
    // The loop stops once the dialog has ended, and every message it takes out goes through
    // IsDialogMessage.
    RunModalLoop([&] { return DialogEnded(dialog, &result); },
                 [dialog](MSG& msg) { return IsDialogMessage(dialog, &msg) != FALSE; });
  }
  // The scope is released before the dialog is destroyed.
  scope.Release();
  if (IsWindow(dialog)) DestroyWindow(dialog);
  return result;
}

}  // namespace user

using namespace user;

// A name with no template gives a null handle; DialogBoxParam below gives -1 for the same case.
HWND CreateDialogParam(HINSTANCE instance, LPCSTR name, HWND parent, DLGPROC proc, LPARAM param) {
  const DialogTemplate* t = FindDialogResource(instance, name);
  return t ? CreateDialogIndirect(instance, *t, parent, proc, param) : nullptr;
}

INT_PTR DialogBoxParam(HINSTANCE instance, LPCSTR name, HWND parent, DLGPROC proc, LPARAM param) {
  const DialogTemplate* t = FindDialogResource(instance, name);
  return t ? DialogBoxIndirect(instance, *t, parent, proc, param) : -1;
}

// EndDialog only sets a flag and does not destroy the window; DialogBoxIndirect destroys it after
// its loop. A window without dialog state returns FALSE.
BOOL EndDialog(HWND dialog, INT_PTR result) {
  DialogState* d = State(dialog);
  if (!d) return FALSE;
  d->ended = true;
  d->result = result;
  PostMessage(dialog, WM_NULL, 0, 0);  // wakes the modal loop
  return TRUE;
}

// msgResult is cleared before each call, so a value left over from an earlier message is never
// returned. If the procedure returns zero, the default handling below runs. For example, a
// procedure that sets DWLP_MSGRESULT to 5 and returns TRUE makes the message return 5.
LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogState* d = State(dialog);
  if (d && d->proc) {
    d->msgResult = 0;
    INT_PTR r = d->proc(dialog, message, wParam, lParam);
    if (!(d = State(dialog))) return r;
    if (r) return DirectResult(message) ? r : d->msgResult;
  }
  switch (message) {
    case WM_ERASEBKGND: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      // The dialog is asked for its own background brush. If its procedure gives none,
      // DefWindowProc's default face-colour brush comes back. The null check covers any handler
      // that returns 0.
      auto brush =
          reinterpret_cast<HBRUSH>(SendMessage(dialog, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(dialog)));
      if (!brush) brush = GetSysColorBrush(COLOR_BTNFACE);
      RECT rc;
      GetClientRect(dialog, &rc);
      FillRect(dc, &rc, brush);
      return TRUE;
    }
    case DM_GETDEFID:
      // The low word is the id and the high word says one is set.
      return d ? MAKELRESULT(d->defId, DC_HASDEFID) : 0;
    case DM_SETDEFID:
      if (d) {
        // The bookkeeping is rerun with the current focus, so a focused push button stays the
        // default.
        d->defId = static_cast<int>(wParam);
        UpdateDefaultButton(dialog, GetFocus());
      }
      return TRUE;
    case WM_NEXTDLGCTL: {
      // A nonzero LOWORD(lParam) means wParam is the control itself. Otherwise a nonzero wParam
      // means the previous tab stop.
      HWND to = LOWORD(lParam) ? reinterpret_cast<HWND>(wParam)
                               : GetNextDlgTabItem(dialog, GetFocus(), wParam ? TRUE : FALSE);
      DialogSetFocus(dialog, to);
      return 0;
    }
    case WM_ACTIVATE:
      if (!d) break;
      // On deactivation the focused child is remembered. On activation it is restored unless the
      // dialog is minimised, and the dialog itself takes the focus when no control does.
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (IsChild(dialog, focus)) d->savedFocus = focus;
      } else if (!(GetWindowLongPtr(dialog, GWL_STYLE) & WS_MINIMIZE)) {
        RestoreFocus(dialog, true);
        if (!GetFocus()) SetFocus(dialog);
      }
      return 0;
    case WM_SETFOCUS:
      RestoreFocus(dialog, false);
      return 0;
    case WM_CLOSE:
      // Closing becomes an IDCANCEL command, with a null lParam if there is no such button. The
      // dialog is not destroyed here.
      SendMessage(dialog, WM_COMMAND, IDCANCEL, reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
      return 0;
    case WM_GETFONT:  // the template's font, which the controls were given
      return d ? reinterpret_cast<LRESULT>(d->font) : 0;
    case WM_NCDESTROY:
      break;
  }
  return DefWindowProc(dialog, message, wParam, lParam);
}

// The child list is walked with wraparound, starting after `control`. A null or unknown control
// starts from the first child, or from the last one when going backwards. With 4 children and the
// control at index 1, the forward order is 2, 3, 0, then 1 itself. If nothing qualifies, `control`
// is returned.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  Window* w = Find(dialog);
  if (!w || w->children.empty()) return nullptr;
  std::vector<HWND> kids = w->children;
  if (previous) std::reverse(kids.begin(), kids.end());
  auto start = std::find(kids.begin(), kids.end(), control);
  size_t n = kids.size();
  size_t from = start == kids.end() ? n - 1 : static_cast<size_t>(start - kids.begin());
  for (size_t step = 1; step <= n; ++step) {
    HWND c = kids[(from + step) % n];
    if ((GetWindowLongPtr(c, GWL_STYLE) & WS_TABSTOP) && CanTakeFocus(c)) return c;
  }
  return control;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
  Window* w = Find(dialog);
  if (!w || !control) return nullptr;
  const std::vector<HWND>& kids = w->children;
  auto it = std::find(kids.begin(), kids.end(), control);
  if (it == kids.end()) return nullptr;
  // The group runs from the nearest WS_GROUP item at or above the control to the next one.
  size_t pos = static_cast<size_t>(it - kids.begin());
  // If no WS_GROUP is found above it, the group starts at the first child.
  size_t first = pos;
  while (first > 0 && !(GetWindowLongPtr(kids[first], GWL_STYLE) & WS_GROUP)) --first;
  // `last` is exclusive. With WS_GROUP on children 0 and 3 and the control at 4 of 6, the group is
  // 3..5. Forward gives 5, 3, 4 and backward gives 3, 5, 4. Only CanTakeFocus is checked, not
  // WS_TABSTOP.
  size_t last = pos + 1;
  while (last < kids.size() && !(GetWindowLongPtr(kids[last], GWL_STYLE) & WS_GROUP)) ++last;
  size_t count = last - first;
  for (size_t step = 1; step < count + 1; ++step) {
    size_t i = previous ? first + (pos - first + count - step % count) % count : first + (pos - first + step) % count;
    if (CanTakeFocus(kids[i])) return kids[i];
  }
  return control;
}

// Returns FALSE only for messages that are not for the dialog or its descendants. Every other
// message is consumed, either by navigation or by the translate-and-dispatch at the end, so the
// caller must not dispatch it again.
BOOL IsDialogMessage(HWND dialog, LPMSG msg) {
  if (!msg || !IsWindow(dialog)) return FALSE;
  if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
  if (msg->message == WM_KEYDOWN || msg->message == WM_CHAR) {
    UINT code = DlgCode(msg->hwnd, msg);
    HWND focus = GetFocus();
    int key = static_cast<int>(msg->wParam);
    // A control that wants all keys gets every key, including Tab, Enter and Esc.
    if (msg->message == WM_KEYDOWN && !(code & DLGC_WANTALLKEYS)) {
      switch (key) {
        case VK_TAB:
          if (code & DLGC_WANTTAB) break;
          DialogSetFocus(dialog, GetNextDlgTabItem(dialog, focus, (GetKeyState(VK_SHIFT) & 0x8000) ? TRUE : FALSE));
          return TRUE;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
          if (code & DLGC_WANTARROWS) break;
          // Left and Up go backwards. An auto radio button reached by an arrow key is also
          // clicked.
          HWND next = GetNextDlgGroupItem(dialog, focus, key == VK_LEFT || key == VK_UP);
          if (next && next != focus) {
            DialogSetFocus(dialog, next);
            if ((DlgCode(next) & DLGC_RADIOBUTTON) &&
                (GetWindowLongPtr(next, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
              SendMessage(next, BM_CLICK, 0, 0);
          }
          return TRUE;
        }
        case VK_RETURN: {
          // The push button that has the focus is the default button while it has it: Enter sends
          // its command, to the dialog it belongs to. Without one, the dialog's default id.
          HWND button = nullptr, to = dialog;
          int id = 0;
          if (focus && IsChild(dialog, focus) && IsPushButton(focus, DlgCode(focus))) {
            button = focus;
            id = GetDlgCtrlID(focus);
            to = GetParent(focus);
          } else {
            id = LOWORD(SendMessage(dialog, DM_GETDEFID, 0, 0));
            button = GetDlgItem(dialog, id);
          }
          // A disabled button swallows Enter without a command. A default id with no matching
          // button still sends the command, with a null lParam.
          if (button && !IsWindowEnabled(button)) return TRUE;
          SendMessage(to, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
          return TRUE;
        }
        case VK_ESCAPE:
          // Sent even when the dialog has no IDCANCEL button.
          SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                      reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
          return TRUE;
      }
    }
    // Only the characters of Tab, Enter and Esc are swallowed, and only when the control does not
    // want characters. Other keys fall through to normal translation and dispatch.
    if (msg->message == WM_CHAR && !(code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS)) &&
        (key == '\t' || key == '\r' || key == 27))
      return TRUE;  // the key-down already acted
  }
  TranslateMessage(msg);
  DispatchMessage(msg);
  return TRUE;
}

// Every existing id from first to last is set, and only `check` is checked. Missing ids are
// skipped, and a `check` outside the range unchecks them all.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
  for (int id = first; id <= last; ++id)
    if (HWND b = GetDlgItem(dialog, id)) SendMessage(b, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
  return TRUE;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND b = GetDlgItem(dialog, id);
  if (!b) return FALSE;
  SendMessage(b, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND b = GetDlgItem(dialog, id);
  return b ? static_cast<UINT>(SendMessage(b, BM_GETCHECK, 0, 0)) : 0;
}

// Always the 8-point units, whatever font a dialog uses.
LONG GetDialogBaseUnits() { return MAKELONG(6, 13); }

// Uses the same fixed 6x13 base. left 10 becomes 15, and bottom 14 becomes 182/8 = 22.75, rounded
// to 23.
BOOL MapDialogRect(HWND dialog, LPRECT rect) {
  if (!rect || !IsWindow(dialog)) return FALSE;
  rect->left = MulDivRound(rect->left, 6, 4);
  rect->right = MulDivRound(rect->right, 6, 4);
  rect->top = MulDivRound(rect->top, 13, 8);
  rect->bottom = MulDivRound(rect->bottom, 13, 8);
  return TRUE;
}
