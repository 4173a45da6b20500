// The progress window: a modeless pop-up with a bar and a status line that shows what a split or
// an index copy is doing; its Cancel asks the owner to stop.
#pragma once

#include "controls/MacProgressCtrl.h"
#include "platform/mfc/afxwin.h"

class ScanDlg : public CDialog {
 public:
  explicit ScanDlg(CWnd* pParent = NULL);
  ~ScanDlg() override;

  CMacProgressCtrl m_progress;
  CStatic m_status;

  // Drags the window under the cursor by its client area; the main dialog uses it too.
  static void DragByClientArea(CWnd* pWnd, CPoint point);

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnCancel() override;
  void OnLButtonDown(UINT nFlags, CPoint point);
  int OnCreate(LPCREATESTRUCT lpCreateStruct);
  DECLARE_MESSAGE_MAP()
};
