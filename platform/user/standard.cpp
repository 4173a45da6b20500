// Registration of the standard control classes and what they share.
#include "platform/user/ctlcommon.h"

namespace user {

LRESULT ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ComboProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ComboListProc(HWND, UINT, WPARAM, LPARAM);
LRESULT TrackbarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ProgressProc(HWND, UINT, WPARAM, LPARAM);
LRESULT TooltipProc(HWND, UINT, WPARAM, LPARAM);
LRESULT MenuPopupProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ToolbarProc(HWND, UINT, WPARAM, LPARAM);

// Each class is registered with CS_GLOBALCLASS added to the given style, so it can be created from
// any module. The cursor is loaded from the system set (null instance). No instance, icon or
// background brush is set, because the value-initialised WNDCLASS leaves them zero.
void RegisterControlClass(const char* name, WNDPROC proc, UINT style, LPCSTR cursor) {
  WNDCLASS wc{};
  wc.style = style | CS_GLOBALCLASS;
  wc.lpfnWndProc = proc;
  wc.hCursor = LoadCursor(nullptr, cursor);
  wc.lpszClassName = name;
  RegisterClass(&wc);
}

void EnsureStandardClasses() {
  // The flag makes the registrations run once per process. It is set before any class is
  // registered, so a second call, even one made during the first, returns at once.
  static bool done = false;
  if (done) return;
  done = true;
  RegisterControlClass(WC_BUTTON, ButtonProc, CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW);
  RegisterControlClass(WC_STATIC, StaticProc, CS_DBLCLKS | CS_PARENTDC);
  RegisterControlClass(WC_EDIT, EditProc, CS_DBLCLKS | CS_PARENTDC, IDC_IBEAM);
  RegisterControlClass(WC_COMBOBOX, ComboProc, CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW);
  RegisterControlClass("ComboLBox", ComboListProc, CS_DBLCLKS | CS_SAVEBITS);
  RegisterControlClass(TRACKBAR_CLASS, TrackbarProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW);
  RegisterControlClass(PROGRESS_CLASS, ProgressProc, CS_HREDRAW | CS_VREDRAW);
  RegisterControlClass(TOOLTIPS_CLASS, TooltipProc, CS_SAVEBITS);
  RegisterControlClass("#32768", MenuPopupProc, CS_SAVEBITS | CS_DBLCLKS);
  RegisterControlClass("ToolbarWindow32", ToolbarProc, CS_DBLCLKS);
}

// Asks the parent for a background brush with the given WM_CTLCOLOR* message, passing the DC as
// wParam and the control as lParam. A missing parent or a zero reply falls back to
// DefaultCtlColor, so callers always receive a brush from one of the two sources.
HBRUSH RequestCtlColor(HWND hwnd, HDC dc, UINT message) {
  HWND parent = GetParent(hwnd);
  LRESULT r = parent ? SendMessage(parent, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd)) : 0;
  if (!r) r = DefaultCtlColor(dc, message);
  return reinterpret_cast<HBRUSH>(r);
}

// A null font selects DEFAULT_GUI_FONT. The previously selected object is returned so the caller
// can select it back before releasing the DC.
HGDIOBJ SelectControlFont(HDC dc, HFONT font) {
  return SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
}

}  // namespace user
