// CDialog: modal dialogs with the class library's own modal loop (so that PreTranslateMessage
// sees every message), modeless dialogs, and the default OK and Cancel.
#include "platform/mfc/app.h"
#include "platform/mfc/dialog.h"
#include "platform/user/dialog.h"
#include "platform/user/hooks.h"
#include "platform/user/modal.h"

IMPLEMENT_DYNAMIC(CDialog, CWnd)

namespace {

// Runs during creation while DoModal or Create has set it. It binds the CWnd to the new handle,
// keeps the dialog's current window procedure in m_pfnSuper and routes messages through AfxWndProc
// instead.
void DialogCreationHook(HWND hwnd, void* context) {
  auto* wnd = static_cast<CWnd*>(context);
  wnd->Attach(hwnd);
  wnd->PreSubclassWindow();
  wnd->m_pfnSuper = reinterpret_cast<WNDPROC>(::GetWindowLongPtr(hwnd, GWLP_WNDPROC));
  ::SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc));
}

// The dialog procedure below every class library dialog: it only starts OnInitDialog.
INT_PTR AfxDlgProc(HWND hwnd, UINT message, WPARAM, LPARAM) {
  // Every message but WM_INITDIALOG returns FALSE. WM_INITDIALOG goes to OnInitDialog of the
  // CDialog attached to the handle, or returns TRUE when no CDialog is found.
  if (message != WM_INITDIALOG) return FALSE;
  auto* dialog = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(hwnd));
  return dialog ? dialog->OnInitDialog() : TRUE;
}

const user::DialogTemplate* FindTemplate(UINT id, LPCSTR name) {
  // A template name takes precedence over the id, and the resource handle is searched before the
  // instance handle.
  LPCSTR key = name ? name : MAKEINTRESOURCE(id);
  if (const auto* t = user::FindDialogResource(AfxGetResourceHandle(), key)) return t;
  return user::FindDialogResource(AfxGetInstanceHandle(), key);
}

}  // namespace

CDialog::CDialog(LPCSTR templateName, CWnd* parent) : m_pParentWnd(parent) {
  // An integer resource is kept as the id; a string is copied into m_templateName, and
  // m_lpszTemplateName then points at that member rather than at the argument.
  if (IS_INTRESOURCE(templateName)) {
    m_nIDHelp = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(templateName));
  } else {
    m_templateName = templateName;
    m_lpszTemplateName = m_templateName.GetString();
  }
}

CDialog::~CDialog() {
  if (m_hWnd && ::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
}

INT_PTR CDialog::DoModal() {
  const user::DialogTemplate* found = FindTemplate(m_nIDHelp, m_lpszTemplateName);
  if (!found) return -1;
  user::DialogTemplate t = *found;
  // The copy is created hidden and shown only after creation, unless OnInitDialog has already
  // ended it.
  t.style &= ~WS_VISIBLE;
  HWND parent = m_pParentWnd ? m_pParentWnd->m_hWnd
                             : (AfxGetMainWnd() && AfxGetMainWnd() != this ? AfxGetMainWnd()->m_hWnd : nullptr);
  user::ModalOwner scope(parent);
  parent = scope.top();
  m_modal = true;
  // These are reset before creation because OnInitDialog may call EndDialog, for example when
  // UpdateData fails, and the loop is then skipped.
  m_ended = false;
  m_result = -1;
  user::SetCreationHook(&DialogCreationHook, this);
  HWND hwnd = user::CreateDialogIndirect(AfxGetResourceHandle(), t, parent, &AfxDlgProc, 0);
  user::SetCreationHook(nullptr, nullptr);
  // The loop stops once EndDialog sets m_ended or the window is destroyed; each message first goes
  // through AfxPreTranslateMessage.
  if (hwnd && !m_ended) {
    ::ShowWindow(hwnd, SW_SHOWNORMAL);
    // The loop of every modal window: the other windows of the thread go on being served.
    user::RunModalLoop([&] { return m_ended || !::IsWindow(hwnd); },
                       [](MSG& msg) { return AfxPreTranslateMessage(&msg, nullptr) != FALSE; });
  }
  scope.Release();
  if (parent && ::GetActiveWindow() == hwnd) ::SetActiveWindow(parent);
  if (hwnd && ::IsWindow(hwnd)) ::DestroyWindow(hwnd);
  m_modal = false;
  // A failed creation gives -1, and so does a window destroyed without EndDialog, through the
  // reset m_result.
  return hwnd ? m_result : -1;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
  m_nIDHelp = templateId;
  m_pParentWnd = parent;
  const user::DialogTemplate* t = FindTemplate(templateId, nullptr);
  if (!t) return FALSE;
  user::SetCreationHook(&DialogCreationHook, this);
  HWND hwnd = user::CreateDialogIndirect(AfxGetResourceHandle(), *t, parent ? parent->m_hWnd : nullptr, &AfxDlgProc, 0);
  user::SetCreationHook(nullptr, nullptr);
  return hwnd != nullptr;
}

void CDialog::EndDialog(int result) {
  // m_ended is set before ending so that the modal loop's condition sees it; a modeless dialog is
  // only hidden and keeps its window.
  m_ended = true;
  m_result = result;
  if (m_modal)
    ::EndDialog(m_hWnd, result);
  else
    ::ShowWindow(m_hWnd, SW_HIDE);
}

BOOL CDialog::OnInitDialog() {
  if (!UpdateData(FALSE)) {
    EndDialog(-1);
    return FALSE;
  }
  return TRUE;
}

void CDialog::OnOK() {
  // A failed save leaves the dialog open, with Fail having focused the bad control.
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::PreTranslateMessage(MSG* msg) {
  // Only keyboard messages aimed at the dialog or at one of its children are handled here.
  if (msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST) return FALSE;
  if (msg->hwnd != m_hWnd && !::IsChild(m_hWnd, msg->hwnd)) return FALSE;
  // F1 without a modifier asks the main window for help, which the application answers.
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_F1 && ::GetKeyState(VK_SHIFT) >= 0 &&
      ::GetKeyState(VK_CONTROL) >= 0 && ::GetKeyState(VK_MENU) >= 0) {
    // The key is consumed even when there is no main window to send ID_HELP to.
    if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd) main->SendMessage(WM_COMMAND, ID_HELP);
    return TRUE;
  }
  return ::IsDialogMessage(m_hWnd, msg);
}

// A command the dialog does not handle itself goes to the application, as menu commands do.
BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (CWnd::OnCommand(wParam, lParam)) return TRUE;
  // Only notification code 0, as sent by menus and clicked buttons, goes on; codes such as
  // EN_CHANGE stay with the dialog.
  if (HIWORD(wParam) != 0) return FALSE;
  CWinApp* app = AfxGetApp();
  LRESULT result = 0;
  return app && app->DispatchMapMessage(WM_COMMAND, 0, LOWORD(wParam), WM_COMMAND, wParam, lParam, &result);
}

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()
