// CCmdTarget dispatch, CWnd attachment, subclassing, creation, message routing with reflection
// of control notifications, and the menu wrapper.
#include <map>
#include <vector>

#include "platform/mfc/app.h"
#include "platform/mfc/dialog.h"
#include "platform/mfc/temps.h"
#include "platform/mfc/wnd.h"
#include "platform/user/hooks.h"

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)
IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)
IMPLEMENT_DYNAMIC(CMenu, CObject)

namespace {

// Maps each HWND to the object that owns it. Attach fills it, Detach and the destructor clear it,
// and FromHandlePermanent and AfxWndProc read it.
std::map<HWND, CWnd*>& Permanent() {
  static std::map<HWND, CWnd*> map;
  return map;
}

// The message each object is handling, innermost last: what Default() passes on.
thread_local std::vector<MSG> t_current;

// Runs while CreateWindowEx is creating the window, as set by CWnd::CreateEx. The object is
// attached before AfxWndProc is installed, so AfxWndProc finds it for every message after the
// switch. The class's own procedure is kept in m_pfnSuper for DefWindowProc.
void CreationHook(HWND hwnd, void* context) {
  auto* wnd = static_cast<CWnd*>(context);
  wnd->Attach(hwnd);
  wnd->PreSubclassWindow();
  wnd->m_pfnSuper = reinterpret_cast<WNDPROC>(::GetWindowLongPtr(hwnd, GWLP_WNDPROC));
  ::SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc));
}

// Keys at or above WM_REFLECT_BASE are reflected message keys, never real messages.
bool IsReflectKey(UINT m) { return m >= WM_REFLECT_BASE; }

}  // namespace

// ---- CCmdTarget ----

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  // The terminating entry has a null pfn, which ends the entry loop, and the null base map ends
  // the chain walk.
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
  static const AFX_MSGMAP map = {nullptr, &entries[0]};
  return &map;
}
const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

bool CCmdTarget::DispatchMapMessage(UINT lookup, UINT code, UINT id, UINT message, WPARAM wParam, LPARAM lParam,
                                    LRESULT* result) {
  // Searches from the most derived map towards its bases, and the first matching entry decides. If
  // that handler declines, entries for the same message in base maps are not tried.
  for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e) {
      if (e->registered) {
        // A registered-message entry matches only a nonzero lookup equal to its stored id.
        if (*e->registered != lookup || lookup == 0) continue;
      } else if (e->nMessage != lookup) {
        continue;
      }
      if (lookup == WM_COMMAND || lookup == WM_NOTIFY) {
        // Command and notify entries must also match the notification code, and the control id
        // must lie in [nID, nLastID]. For example, an entry covering ids 100 to 110 takes id 105.
        if (e->nCode != code || id < e->nID || id > e->nLastID) continue;
      } else if (IsReflectKey(lookup) &&
                 (lookup == WM_REFLECT_BASE + WM_COMMAND || lookup == WM_REFLECT_BASE + WM_NOTIFY)) {
        // Reflected command and notify entries match on the code alone; callers pass id 0.
        if (e->nCode != code) continue;
      }
      LRESULT r = 0;
      if (e->pfn(this, message, wParam, lParam, &r)) {
        if (result) *result = r;
        return true;
      }
      return false;  // the handler declined: the message goes on as unhandled
    }
  }
  return false;
}

// ---- CWnd: attachment ----

CWnd::~CWnd() {
  // Only an object that still owns its map entry destroys the window. Temporary wrappers and
  // objects whose handle now belongs to another object leave it alone. DestroyWindow's
  // WM_NCDESTROY normally detaches the object already, so the erase below only covers a handle
  // that is no longer a window.
  if (m_hWnd && !m_temporary && Permanent().count(m_hWnd) && Permanent()[m_hWnd] == this) {
    HWND h = m_hWnd;
    if (::IsWindow(h)) ::DestroyWindow(h);  // an object that goes away takes its window with it
    Permanent().erase(h);
  }
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
  auto it = Permanent().find(hwnd);
  return it == Permanent().end() ? nullptr : it->second;
}

CWnd* CWnd::FromHandle(HWND hwnd) {
  if (!hwnd) return nullptr;
  if (CWnd* w = FromHandlePermanent(hwnd)) return w;
  // The wrapper for a handle is shared by all callers and lives for the rest of the program.
  // m_hWnd is set again on every call.
  CWnd* temp = TemporaryWrapper<CWnd, HWND>(hwnd);
  temp->m_hWnd = hwnd;
  return temp;
}

BOOL CWnd::Attach(HWND hwnd) {
  // Fails for a null handle or an object that is already attached.
  if (!hwnd || m_hWnd) return FALSE;
  m_hWnd = hwnd;
  // Replaces any other object's entry for the same handle, so FromHandlePermanent returns this
  // object from now on.
  Permanent()[hwnd] = this;
  return TRUE;
}

HWND CWnd::Detach() {
  HWND h = m_hWnd;
  if (h) {
    auto it = Permanent().find(h);
    // The entry is erased only when it belongs to this object; m_hWnd is cleared either way.
    if (it != Permanent().end() && it->second == this) Permanent().erase(it);
  }
  m_hWnd = nullptr;
  return h;
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
  // Attach comes before the procedure is swapped, so the first message routed to AfxWndProc finds
  // this object.
  if (!::IsWindow(hwnd) || !Attach(hwnd)) return FALSE;
  PreSubclassWindow();
  m_pfnSuper =
      reinterpret_cast<WNDPROC>(::SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
  // Calling AfxWndProc again through CallWindowProc would re-enter this object without end, so the
  // system default is used instead.
  if (m_pfnSuper == &AfxWndProc) m_pfnSuper = nullptr;  // already ours: keep the default below
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  // A missing item gives a null handle, which IsWindow rejects.
  return parent ? SubclassWindow(::GetDlgItem(parent->m_hWnd, static_cast<int>(id))) : FALSE;
}

HWND CWnd::UnsubclassWindow() {
  // Restores the procedure replaced by SubclassWindow or CreationHook, then detaches.
  if (m_pfnSuper) ::SetWindowLongPtr(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  m_pfnSuper = nullptr;
  return Detach();
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT&) { return TRUE; }

BOOL CWnd::Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id, void*) {
  // Always a child window.
  return CreateEx(0, className, windowName, style | WS_CHILD, rect, parent, id);
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                    UINT id, LPVOID param) {
  // The rectangle becomes position plus size, and the child id travels in the HMENU argument.
  return CreateEx(exStyle, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), param);
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int w, int h,
                    HWND parent, HMENU idOrMenu, LPVOID param) {
  // Aggregate order follows CREATESTRUCT: lpCreateParams, hInstance, hMenu, hwndParent, cy, cx, y,
  // x, style, lpszName, lpszClass, dwExStyle. That is why h comes before w.
  CREATESTRUCT cs{param, AfxGetInstanceHandle(),   idOrMenu,   parent,    h,      w, y,
                  x,     static_cast<LONG>(style), windowName, className, exStyle};
  // PreCreateWindow may veto creation or edit cs, and the edited values are the ones used.
  if (!PreCreateWindow(cs)) return FALSE;
  // The hook is active only for this one CreateWindowEx. It is cleared straight after, so later
  // windows are not attached to this object.
  user::SetCreationHook(&CreationHook, this);
  HWND hwnd = ::CreateWindowEx(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x, cs.y, cs.cx,
                               cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
  user::SetCreationHook(nullptr, nullptr);
  if (!hwnd) {
    // The hook may have attached the object before creation failed, so that attachment is undone.
    if (m_hWnd) Detach();
    return FALSE;
  }
  return TRUE;
}

BOOL CWnd::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  return ::DestroyWindow(m_hWnd);
}

// ---- CWnd: messages ----

LRESULT AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
  // Windows without a permanent object go to the system default procedure.
  if (!wnd) return ::DefWindowProc(hwnd, message, wParam, lParam);
  // Pushed so that Default() and the reflecting handlers can see the message being handled. Nested
  // messages stack, with the innermost last.
  t_current.push_back(MSG{hwnd, message, wParam, lParam, 0, {}});
  LRESULT r = wnd->WindowProc(message, wParam, lParam);
  t_current.pop_back();
  // The ownership check skips objects that were detached, or replaced, while handling the message.
  // PostNcDestroy runs last because it may delete the object, and wnd is not touched after it.
  if (message == WM_NCDESTROY && CWnd::FromHandlePermanent(hwnd) == wnd) {
    wnd->m_pfnSuper = nullptr;
    wnd->Detach();
    wnd->PostNcDestroy();
  }
  return r;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT r = 0;
  if (!OnWndMsg(message, wParam, lParam, &r)) r = DefWindowProc(message, wParam, lParam);
  return r;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_pfnSuper) return ::CallWindowProc(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return ::DefWindowProc(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default() {
  // Called outside any message, it returns 0.
  if (t_current.empty()) return 0;
  const MSG& m = t_current.back();
  return DefWindowProc(m.message, m.wParam, m.lParam);
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  LRESULT r = 0;
  if (message == WM_COMMAND) {
    if (!OnCommand(wParam, lParam)) return FALSE;
    *result = 1;
    return TRUE;
  }
  if (message == WM_NOTIFY) {
    if (!OnNotify(wParam, lParam, &r)) return FALSE;
    *result = r;
    return TRUE;
  }
  // The whole WM_CTLCOLOR* range is folded into one key, so a single map entry serves every
  // control type. For example, WM_CTLCOLORSTATIC is looked up as WM_CTLCOLOR.
  UINT lookup = (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) ? WM_CTLCOLOR : message;
  if (DispatchMapMessage(lookup, 0, 0, message, wParam, lParam, &r)) {
    *result = r;
    return TRUE;
  }
  // No handler of its own: owner-draw, colour and scroll messages go back to the control.
  HWND child = nullptr;
  switch (message) {
    case WM_DRAWITEM: {
      auto* dis = reinterpret_cast<LPDRAWITEMSTRUCT>(lParam);
      // Menu owner-draw items have no control to reflect to.
      if (dis && dis->CtlType != ODT_MENU) child = dis->hwndItem;
      break;
    }
    case WM_MEASUREITEM: {
      auto* mis = reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam);
      // WM_MEASUREITEM carries only the control id, so the child is found by id.
      if (mis && mis->CtlType != ODT_MENU) child = ::GetDlgItem(m_hWnd, static_cast<int>(mis->CtlID));
      break;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
      // lParam is the scroll bar control; it is null for the window's own scroll bars, which are
      // not reflected.
      child = reinterpret_cast<HWND>(lParam);
      break;
    default:
      if (lookup == WM_CTLCOLOR) child = reinterpret_cast<HWND>(lParam);
  }
  if (child && ReflectMsg(child, message, wParam, lParam, &r)) {
    *result = r;
    return TRUE;
  }
  return FALSE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  auto control = reinterpret_cast<HWND>(lParam);
  LRESULT r = 0;
  // Control notifications are offered to the control first. Menu and accelerator commands have
  // lParam 0 and go straight to the map.
  if (control && ReflectMsg(control, WM_COMMAND, wParam, lParam, &r)) return TRUE;
  // The code is in the high word and the id in the low word. For example, BN_CLICKED from button
  // 1001 dispatches code BN_CLICKED with id 1001.
  return DispatchMapMessage(WM_COMMAND, HIWORD(wParam), LOWORD(wParam), WM_COMMAND, wParam, lParam, &r);
}

BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* nm = reinterpret_cast<NMHDR*>(lParam);
  if (!nm) return FALSE;
  if (nm->hwndFrom && ReflectMsg(nm->hwndFrom, WM_NOTIFY, wParam, lParam, result)) return TRUE;
  // The code and id come from the NMHDR rather than from wParam.
  return DispatchMapMessage(WM_NOTIFY, nm->code, static_cast<UINT>(nm->idFrom), WM_NOTIFY, wParam, lParam, result);
}

BOOL CWnd::ReflectMsg(HWND child, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // Only children with a permanent object receive reflections; temporary wrappers never do.
  CWnd* wnd = FromHandlePermanent(child);
  LRESULT r = 0;
  if (!wnd || !wnd->OnChildNotify(message, wParam, lParam, &r)) return FALSE;
  if (result) *result = r;
  return TRUE;
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  return ReflectChildNotify(message, wParam, lParam, result);
}

BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (message) {
    case WM_COMMAND:
      // Reflected keys are WM_REFLECT_BASE plus the original message. The id is passed as 0
      // because reflection matches on the code alone.
      return DispatchMapMessage(WM_REFLECT_BASE + WM_COMMAND, HIWORD(wParam), 0, message, wParam, lParam, result);
    case WM_NOTIFY: {
      auto* nm = reinterpret_cast<NMHDR*>(lParam);
      return DispatchMapMessage(WM_REFLECT_BASE + WM_NOTIFY, nm->code, 0, message, wParam, lParam, result);
    }
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_HSCROLL:
    case WM_VSCROLL:
      return DispatchMapMessage(WM_REFLECT_BASE + message, 0, 0, message, wParam, lParam, result);
  }
  if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC)
    return DispatchMapMessage(WM_REFLECT_BASE + WM_CTLCOLOR, 0, 0, message - WM_CTLCOLORMSGBOX, wParam, lParam, result);
  return FALSE;
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

BOOL AfxPreTranslateMessage(MSG* msg, HWND stop) {
  // Offers the message to each window from the target upwards. The walk stops after the stop
  // window or at the first window without WS_CHILD, and the application gets the last turn.
  for (HWND h = msg->hwnd; h; h = ::GetParent(h)) {
    if (CWnd* w = CWnd::FromHandlePermanent(h); w && w->PreTranslateMessage(msg)) return TRUE;
    if (h == stop || !(::GetWindowLongPtr(h, GWL_STYLE) & WS_CHILD)) break;
  }
  if (CWinApp* app = AfxGetApp()) return app->PreTranslateMessage(msg);
  return FALSE;
}

BOOL CWnd::UpdateData(BOOL saveAndValidate) {
  CDataExchange dx(this, saveAndValidate);
  try {
    DoDataExchange(&dx);
  } catch (CUserException* e) {
    e->Delete();
    return FALSE;
  }
  return TRUE;
}

// ---- default handlers that reflect ----

HBRUSH CWnd::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  LRESULT r = 0;
  const MSG* m = t_current.empty() ? nullptr : &t_current.back();
  // Inside a message it reuses the message being handled; otherwise it rebuilds the message from
  // the CTLCOLOR index.
  UINT message = m ? m->message : WM_CTLCOLORMSGBOX + ctlColor;
  if (wnd &&
      ReflectMsg(wnd->m_hWnd, message, reinterpret_cast<WPARAM>(dc->m_hDC), reinterpret_cast<LPARAM>(wnd->m_hWnd), &r))
    return reinterpret_cast<HBRUSH>(r);
  return reinterpret_cast<HBRUSH>(Default());
}

void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT dis) {
  // A reflected WM_DRAWITEM passes wParam as 0.
  if (dis && dis->CtlType != ODT_MENU &&
      ReflectMsg(dis->hwndItem, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(dis), nullptr))
    return;
  Default();
}

void CWnd::OnMeasureItem(int id, LPMEASUREITEMSTRUCT mis) {
  if (mis && mis->CtlType != ODT_MENU &&
      ReflectMsg(::GetDlgItem(m_hWnd, id), WM_MEASUREITEM, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(mis),
                 nullptr))
    return;
  Default();
}

void CWnd::OnHScroll(UINT, UINT, CScrollBar* bar) {
  // Reads the current message, so it may only be called while a message is being handled.
  const MSG& m = t_current.back();
  if (bar && ReflectMsg(bar->m_hWnd, WM_HSCROLL, m.wParam, m.lParam, nullptr)) return;
  Default();
}

void CWnd::OnVScroll(UINT, UINT, CScrollBar* bar) {
  const MSG& m = t_current.back();
  if (bar && ReflectMsg(bar->m_hWnd, WM_VSCROLL, m.wParam, m.lParam, nullptr)) return;
  Default();
}

// ---- CWnd: helpers ----

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags) {
  DWORD style = GetStyle();
  DWORD now = (style & ~remove) | add;
  // Returns FALSE without touching the window when nothing changes, for example when removing a
  // bit that is already clear. With flags 0 the frame is not refreshed.
  if (now == style) return FALSE;
  ::SetWindowLongPtr(m_hWnd, GWL_STYLE, static_cast<LONG_PTR>(now));
  if (flags)
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
  return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT flags) {
  DWORD style = GetExStyle();
  DWORD now = (style & ~remove) | add;
  if (now == style) return FALSE;
  ::SetWindowLongPtr(m_hWnd, GWL_EXSTYLE, static_cast<LONG_PTR>(now));
  if (flags)
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | flags);
  return TRUE;
}

void CWnd::GetWindowText(CString& text) const { text = user::GetText(m_hWnd).c_str(); }

int CWnd::GetDlgItemText(int id, CString& text) const {
  text = user::GetText(::GetDlgItem(m_hWnd, id)).c_str();
  return text.GetLength();
}

void CWnd::ClientToScreen(LPRECT r) const {
  ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(r));
  ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(r) + 1);
}

void CWnd::ScreenToClient(LPRECT r) const {
  ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(r));
  ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(r) + 1);
}

void CWnd::CenterWindow(CWnd* alternateOwner) {
  RECT area{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  HWND owner = alternateOwner ? alternateOwner->m_hWnd : ::GetParent(m_hWnd);
  bool child = GetStyle() & WS_CHILD;
  // A child is centred in its owner's client area, in the parent's client coordinates. Other
  // windows are centred in the owner's screen rectangle, or on the screen when there is no owner.
  // For example, an area 800 wide and a window 200 wide give x = 300.
  if (child && owner)
    ::GetClientRect(owner, &area);
  else if (owner)
    ::GetWindowRect(owner, &area);
  RECT mine;
  ::GetWindowRect(m_hWnd, &mine);
  int w = mine.right - mine.left, h = mine.bottom - mine.top;
  ::SetWindowPos(m_hWnd, nullptr, area.left + (area.right - area.left - w) / 2,
                 area.top + (area.bottom - area.top - h) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The returned wrapper is temporary and does not own the menu.
CMenu* CWnd::GetSystemMenu(BOOL revert) const { return CMenu::FromHandle(::GetSystemMenu(m_hWnd, revert)); }

CDC* CWnd::GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }
CDC* CWnd::GetWindowDC() { return CDC::FromHandle(::GetWindowDC(m_hWnd)); }
// A null dc returns 0. The wrapper from GetDC stays alive as a temporary.
int CWnd::ReleaseDC(CDC* dc) { return dc ? ::ReleaseDC(m_hWnd, dc->m_hDC) : 0; }

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

// ---- CMenu ----

CMenu::~CMenu() {
  // Temporary wrappers never destroy the menu they show.
  if (!m_temporary && m_hMenu) ::DestroyMenu(Detach());
}

CMenu* CMenu::FromHandle(HMENU menu) {
  if (!menu) return nullptr;
  CMenu* m = TemporaryWrapper<CMenu, HMENU>(menu);
  m->m_hMenu = menu;
  return m;
}

BOOL CMenu::Attach(HMENU menu) {
  if (!menu) return FALSE;
  m_hMenu = menu;
  return TRUE;
}

HMENU CMenu::Detach() {
  HMENU h = m_hMenu;
  m_hMenu = nullptr;
  return h;
}

BOOL CMenu::LoadMenu(UINT id) {
  HMENU h = ::LoadMenu(AfxGetResourceHandle(), MAKEINTRESOURCE(id));
  // Looks in the resource module first and then in the instance module.
  if (!h) h = ::LoadMenu(AfxGetInstanceHandle(), MAKEINTRESOURCE(id));
  return Attach(h);
}

BOOL CMenu::DestroyMenu() {
  if (!m_hMenu) return FALSE;
  return ::DestroyMenu(Detach());
}

int CMenu::GetMenuString(UINT id, CString& text, UINT flags) const {
  char buffer[512];
  int n = ::GetMenuString(m_hMenu, id, buffer, sizeof buffer, flags);
  text = buffer;
  // When the call fails or finds nothing, the text is emptied rather than left with whatever the
  // buffer held. Longer strings are cut to the 512-byte buffer.
  if (n <= 0) text.Empty();
  return n;
}
