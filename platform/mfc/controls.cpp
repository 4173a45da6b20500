// Control wrappers with behaviour of their own: owner-drawn buttons and tooltips.
#include "platform/mfc/app.h"
#include "platform/mfc/controls.h"
#include "platform/user/hooks.h"

IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CSliderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)
IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)

void CButton::DrawItem(LPDRAWITEMSTRUCT) {}

// Answers WM_DRAWITEM with result TRUE after DrawItem has drawn; every other message falls through
// to CWnd.
BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message == WM_DRAWITEM) {
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    if (result) *result = TRUE;
    return TRUE;
  }
  return CWnd::OnChildNotify(message, wParam, lParam, result);
}

void CComboBox::GetLBText(int index, CString& text) const {
  // A negative length (CB_ERR for a bad index) empties text. Otherwise the buffer is one byte
  // longer than the length, to hold the terminator.
  int n = GetLBTextLen(index);
  if (n < 0) {
    text.Empty();
    return;
  }
  std::string buffer(static_cast<size_t>(n) + 1, '\0');
  SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
  text = buffer.c_str();
}

BOOL CToolTipCtrl::Create(CWnd* parent, DWORD style) {
  // A zero-sized, topmost popup owned by the parent's window, or by no window when parent is null.
  return CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, TOOLTIPS_CLASS, nullptr, WS_POPUP | style, 0, 0, 0, 0,
                  parent ? parent->m_hWnd : nullptr, nullptr);
}

void CToolTipCtrl::FillInToolInfo(TOOLINFO& ti, CWnd* wnd, UINT_PTR id) const {
  ti = TOOLINFO{};
  ti.cbSize = sizeof ti;
  // Id 0 means the window itself is the tool: it is registered under its parent, with its own
  // handle as the id (TTF_IDISHWND). Any other id names an area of wnd and is registered under
  // wnd.
  if (id == 0) {
    ti.hwnd = wnd ? ::GetParent(wnd->m_hWnd) : nullptr;
    ti.uFlags = TTF_IDISHWND;
    ti.uId = reinterpret_cast<UINT_PTR>(wnd ? wnd->m_hWnd : nullptr);
  } else {
    ti.hwnd = wnd ? wnd->m_hWnd : nullptr;
    ti.uId = id;
  }
}

BOOL CToolTipCtrl::AddTool(CWnd* wnd, LPCSTR text, LPCRECT rect, UINT_PTR id) {
  TOOLINFO ti;
  FillInToolInfo(ti, wnd, id);
  if (rect) ti.rect = *rect;
  // With LPSTR_TEXTCALLBACK, the default, the control asks its owner for the text each time it
  // needs it.
  ti.lpszText = const_cast<LPSTR>(text);
  return static_cast<BOOL>(SendMessage(TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti)));
}

BOOL CToolTipCtrl::AddTool(CWnd* wnd, UINT textId, LPCRECT rect, UINT_PTR id) {
  TOOLINFO ti;
  FillInToolInfo(ti, wnd, id);
  if (rect) ti.rect = *rect;
  // With hinst set, lpszText carries a string resource id instead of text, and the string is
  // loaded from the resource handle.
  ti.hinst = AfxGetResourceHandle();
  ti.lpszText = reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(textId));
  return static_cast<BOOL>(SendMessage(TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti)));
}

void CToolTipCtrl::DelTool(CWnd* wnd, UINT_PTR id) {
  TOOLINFO ti;
  FillInToolInfo(ti, wnd, id);
  SendMessage(TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&ti));
}

void CToolTipCtrl::UpdateTipText(LPCSTR text, CWnd* wnd, UINT_PTR id) {
  TOOLINFO ti;
  FillInToolInfo(ti, wnd, id);
  ti.lpszText = const_cast<LPSTR>(text);
  SendMessage(TTM_UPDATETIPTEXT, 0, reinterpret_cast<LPARAM>(&ti));
}
