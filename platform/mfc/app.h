// The application object and the class library's global helpers.
#pragma once

#include "platform/mfc/wnd.h"

// The class library's own command for help on the current context (F1).
inline constexpr UINT ID_HELP = 0xE146;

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
  // Opens the application's help file with the desktop's viewer; says so when it cannot.
  void OnHelp();

  CWnd* m_pMainWnd = nullptr;
  HINSTANCE m_hInstance = nullptr;
  LPCSTR m_pszAppName = nullptr;
  LPCSTR m_lpCmdLine = "";
  // The program's path with ".chm" in place of its extension, unless the application sets another.
  LPCSTR m_pszHelpFilePath = nullptr;
  int m_exitCode = 0;

 protected:
  CString m_appName;
  CString m_helpFilePath;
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
