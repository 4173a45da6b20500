// The application object, resource handles, message boxes and class registration.
#include <QApplication>

#include "platform/mfc/app.h"
#include "platform/user/hooks.h"
#include "platform/win/modules.h"
#include "platform/win/shell.h"

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

namespace {
// The application constructed last. Every Afx accessor below reads it, and the destructor clears
// it only if it still points at that object.
CWinApp* g_app = nullptr;
// The program's own module: resources of the executable are registered under this handle.
HINSTANCE const kProgramModule = reinterpret_cast<HINSTANCE>(static_cast<ULONG_PTR>(0x400000));
// Set by AfxSetResourceHandle; while it is null, resources come from the instance handle.
HINSTANCE g_resources = nullptr;
}  // namespace

CWinApp::CWinApp(LPCSTR appName) : m_appName(appName) {
  g_app = this;
  m_hInstance = kProgramModule;
  // Points into the object's own m_appName, so it stays valid while the application lives. A null
  // name leaves it null, and AfxGetAppName then gives an empty string.
  m_pszAppName = appName ? m_appName.GetString() : nullptr;
}

CWinApp::~CWinApp() {
  if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::PreTranslateMessage(MSG*) { return FALSE; }

void CWinApp::OnHelp() {
  // Built once, on first use, from the executable's path: /opt/prog/player.bin becomes
  // /opt/prog/player.chm. A path whose last dot comes before the last '/' simply gets ".chm"
  // appended.
  if (!m_pszHelpFilePath) {
    char program[MAX_PATH] = {};
    ::GetModuleFileName(nullptr, program, MAX_PATH);
    m_helpFilePath = program;
    const int slash = m_helpFilePath.ReverseFind('/'), dot = m_helpFilePath.ReverseFind('.');
    if (dot > slash) m_helpFilePath = m_helpFilePath.Left(dot);
    m_helpFilePath += ".chm";
    m_pszHelpFilePath = m_helpFilePath;
  }
  SHELLEXECUTEINFO info{};
  info.cbSize = sizeof(info);
  // SEE_MASK_FLAG_NO_UI keeps the shell from showing its own error, so the message box below is
  // the only report.
  info.fMask = SEE_MASK_FLAG_NO_UI;
  info.hwnd = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
  info.lpVerb = "open";
  info.lpFile = m_pszHelpFilePath;
  info.nShow = SW_SHOWNORMAL;
  if (!::ShellExecuteEx(&info)) {
    CString text;
    text.Format("Cannot find the help file %s.", m_pszHelpFilePath);
    AfxMessageBox(text, MB_OK | MB_ICONERROR);
  }
}

int CWinApp::Run() {
  MSG msg;
  // Stops once the main window is gone or GetMessage returns 0 for WM_QUIT. Messages that
  // AfxPreTranslateMessage takes skip translation and dispatch.
  while (m_pMainWnd && ::IsWindow(m_pMainWnd->m_hWnd)) {
    if (!::GetMessage(&msg, nullptr, 0, 0)) break;
    if (!AfxPreTranslateMessage(&msg, nullptr)) {
      ::TranslateMessage(&msg);
      ::DispatchMessage(&msg);
    }
  }
  return ExitInstance();
}

CWinApp* AfxGetApp() { return g_app; }
CWnd* AfxGetMainWnd() { return g_app ? g_app->m_pMainWnd : nullptr; }
// Even without an application object, the program's module handle is returned, so resource lookups
// still have a module to search.
HINSTANCE AfxGetInstanceHandle() { return g_app ? g_app->m_hInstance : kProgramModule; }
HINSTANCE AfxGetResourceHandle() { return g_resources ? g_resources : AfxGetInstanceHandle(); }
void AfxSetResourceHandle(HINSTANCE resources) { g_resources = resources; }
LPCSTR AfxGetAppName() { return g_app && g_app->m_pszAppName ? g_app->m_pszAppName : ""; }

int AfxMessageBox(LPCSTR text, UINT type, UINT) {
  HWND owner = ::GetActiveWindow();
  // The active window owns the box; the main window is used only when no window is active.
  if (!owner && AfxGetMainWnd()) owner = AfxGetMainWnd()->m_hWnd;
  return ::MessageBox(owner, text, AfxGetAppName(), type);
}

int AfxMessageBox(UINT promptId, UINT type, UINT) {
  char text[1024];
  // The resource handle is tried first, then the program's module, so a string absent from a
  // separate resource module can still load.
  if (!::LoadString(AfxGetResourceHandle(), promptId, text, sizeof text))
    ::LoadString(AfxGetInstanceHandle(), promptId, text, sizeof text);
  return AfxMessageBox(text, type);
}

BOOL AfxRegisterClass(WNDCLASS* wc) {
  WNDCLASS existing;
  // A class already registered under that instance counts as success, and is not registered again.
  if (::GetClassInfo(wc->hInstance, wc->lpszClassName, &existing)) return TRUE;
  return ::RegisterClass(wc) != 0;
}

void AfxEnableControlContainer() {}

int AfxWinMain(int argc, char** argv) {
  QApplication qt(argc, argv);
  CWinApp* app = AfxGetApp();
  if (!app) return 1;
  // When InitInstance fails, the message loop never runs and the exit code comes from
  // ExitInstance.
  if (!app->InitInstance()) return app->ExitInstance();
  return app->Run();
}

// Keeps the cursor that SetCursor replaced so the destructor can put it back. Restore shows the
// wait cursor again after something else changed it.
CWaitCursor::CWaitCursor() : m_previous(::SetCursor(::LoadCursor(nullptr, IDC_WAIT))) {}
CWaitCursor::~CWaitCursor() { ::SetCursor(m_previous); }
void CWaitCursor::Restore() { ::SetCursor(::LoadCursor(nullptr, IDC_WAIT)); }
