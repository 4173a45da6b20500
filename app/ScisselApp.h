// The application object: start-up checks, then the main dialog run modally.
#pragma once

#include "platform/mfc/afxwin.h"

class CScisselApp : public CWinApp {
 public:
  CScisselApp();
  ~CScisselApp() override;

  BOOL InitInstance() override;
  int ExitInstance() override;

 protected:
  DECLARE_MESSAGE_MAP()
};

extern CScisselApp g_App;

// The layers the program runs on: the streaming runtime with the filter kit, the diagnostics
// provider and the video window presenter. Registers them once; later calls give the first result.
HRESULT RegisterPlatformLayers();
