#include "app/ScisselApp.h"

#include <mutex>

#include "app/DirectXVersion.h"
#include "app/ScisselDlg.h"
#include "app/ScisselTexts.h"
#include "engine/streaming/MediaTimeCheckFilter.h"
#include "platform/dxdiag/dxdiag.h"
#include "platform/kit/registration.h"
#include "platform/videowindow/videowindow.h"
#include "platform/wmsdk/registration.h"
#include "resources/ProgramResources.h"

BEGIN_MESSAGE_MAP(CScisselApp, CWinApp)
ON_COMMAND(ID_HELP, CWinApp::OnHelp)
END_MESSAGE_MAP()

CScisselApp::CScisselApp() : CWinApp(nullptr) {}
CScisselApp::~CScisselApp() = default;

HRESULT RegisterPlatformLayers() {
  // Once per process: what was registered (and anything a test has changed since) stays.
  static std::once_flag once;
  static HRESULT result = S_OK;
  std::call_once(once, [] {
    RegisterDxDiag();
    InstallWindowVideoPresenter();
    result = RegisterFilterKit();
    // Windows Media support ("WMVCore.dll", the WM ASF Reader and Writer) comes with the program.
    if (SUCCEEDED(result)) result = RegisterWindowsMedia();
    // The program's own filter classes that are created by class id.
    if (SUCCEEDED(result)) result = RegisterFilterClassTable();
  });
  return result;
}

BOOL CScisselApp::InitInstance() {
  CoInitialize(nullptr);
  AfxEnableControlContainer();
  if (FAILED(RegisterPlatformLayers())) {
    AfxMessageBox("The media runtime could not be started.", MB_OK | MB_ICONERROR);
    return FALSE;
  }

  DWORD dwVersion = 0;
  char szVersion[10] = {};
  if (FAILED(QueryDirectXVersion(&dwVersion, szVersion, sizeof(szVersion))) || (dwVersion >> 16) < 9) {
    AfxMessageBox(kTextDirectXMissing, MB_OK);
    return FALSE;
  }
  RegisterProgramResources(AfxGetInstanceHandle());
  CScisselDlg dlg;
  m_pMainWnd = &dlg;
  // DoModal's result is not used, except to say why no window appeared.
  if (dlg.DoModal() == -1)
    AfxMessageBox("The main window could not be created: its resources are missing.", MB_OK | MB_ICONERROR);
  m_pMainWnd = nullptr;
  return FALSE;
}

int CScisselApp::ExitInstance() {
  CoUninitialize();
  return CWinApp::ExitInstance();
}
