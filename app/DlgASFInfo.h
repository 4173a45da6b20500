// The notice shown when Windows Media support is missing, with a link to where to get it.
#pragma once

#include "controls/HyperlinkStatic.h"
#include "platform/mfc/afxwin.h"

class CDlgASFInfo : public CDialog {
 public:
  explicit CDlgASFInfo(CWnd* pParent = NULL);
  ~CDlgASFInfo() override;

  CHyperlinkStatic m_link;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  DECLARE_MESSAGE_MAP()
};

// The page about the Windows Media Format SDK the notice's link opens.
extern const char* const kWindowsMediaSdkPage;
