// The application object and the class library's global helpers.
#pragma once

#include "platform/mfc/wnd.h"

class CWinApp : public CCmdTarget {
  DECLARE_DYNAMIC(CWinApp)
 public:
  explicit CWinApp(LPCSTR appName = nullptr);
  ~CWinApp() override;

  virtual BOOL InitInstance() { return TRUE; }
  virtual int ExitInstance() { return m_exitCode; }
  // The message loop of a program whose InitInstance left a main window running.
  virtual int Run();
  virtual BOOL PreTranslateMessage(MSG* msg);
  void OnHelp() {}

  CWnd* m_pMainWnd = nullptr;
  HINSTANCE m_hInstance = nullptr;
  LPCSTR m_pszAppName = nullptr;
  LPCSTR m_lpCmdLine = "";
  int m_exitCode = 0;

 protected:
  CString m_appName;
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE resources);
LPCSTR AfxGetAppName();
int AfxMessageBox(LPCSTR text, UINT type = MB_OK, UINT helpId = 0);
int AfxMessageBox(UINT promptId, UINT type = MB_OK, UINT helpId = UINT(-1));
BOOL AfxRegisterClass(WNDCLASS* wc);
void AfxEnableControlContainer();
// Runs the application: its InitInstance, then the message loop while a main window exists, then
// ExitInstance. Creates the Qt application the window core presents through.
int AfxWinMain(int argc, char** argv);

// Shows the wait cursor while it lives.
class CWaitCursor {
 public:
  CWaitCursor();
  ~CWaitCursor();
  void Restore();

 private:
  HCURSOR m_previous;
};
