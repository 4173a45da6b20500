// Shared pieces of the standard controls: per-window state storage, notifications to the parent,
// the WM_CTLCOLOR* request and the control font.
#pragma once

#include <map>
#include <memory>

#include "platform/gdi/wingdi.h"
#include "platform/user/commctrl.h"
#include "platform/user/core.h"

namespace user {

// State of one control kind, keyed by window; freed at WM_NCDESTROY.
template <class State>
class ControlStates {
 public:
  State& Get(HWND hwnd) {
    auto& slot = m_states[hwnd];
    if (!slot) slot = std::make_unique<State>();
    return *slot;
  }
  void Free(HWND hwnd) { m_states.erase(hwnd); }

 private:
  std::map<HWND, std::unique_ptr<State>> m_states;
};

inline void NotifyParent(HWND hwnd, UINT code) {
  HWND parent = GetParent(hwnd);
  if (parent) SendMessage(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), code), reinterpret_cast<LPARAM>(hwnd));
}

// Asks the parent for the colours of the control; the default colours when it gives no brush.
HBRUSH RequestCtlColor(HWND hwnd, HDC dc, UINT message);
LRESULT DefaultCtlColor(HDC dc, UINT message);

// Selects the control's font (or the default GUI font) and returns the previous one.
HGDIOBJ SelectControlFont(HDC dc, HFONT font);

// The window class registration of one standard control.
void RegisterControlClass(const char* name, WNDPROC proc, UINT style, LPCSTR cursor = IDC_ARROW);

}  // namespace user
