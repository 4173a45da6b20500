// The about box.
#pragma once

#include "platform/mfc/afxwin.h"

class CAboutDlg : public CDialog {
 public:
  CAboutDlg();
  ~CAboutDlg() override;

 protected:
  // Empty in the source file, so CDialog handles every message.
  DECLARE_MESSAGE_MAP()
};
