/*
 * Runs the progress window. Its bar and status line are bound by data exchange, and the bar gets a
 * colour and a 0–100 range at initialisation. A press anywhere in the client area is handed on as
 * a caption press so the window can be dragged, and the destructor destroys a window that is still
 * open.
 */
#include "app/ScanDlg.h"

#include "app/AppMessages.h"
#include "resources/resource.h"

BEGIN_MESSAGE_MAP(ScanDlg, CDialog)
ON_WM_LBUTTONDOWN()
ON_WM_CREATE()
END_MESSAGE_MAP()

ScanDlg::ScanDlg(CWnd* pParent) : CDialog(IDD_SCAN, pParent) {}

ScanDlg::~ScanDlg() {
  if (m_hWnd) DestroyWindow();
}

void ScanDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_SCAN_PROGRESS, m_progress);
  DDX_Control(pDX, IDC_SCAN_STATUS, m_status);
}

BOOL ScanDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_progress.SetBarColor(RGB(128, 197, 23));
  m_progress.SendMessage(PBM_SETRANGE, 0, MAKELPARAM(0, 100));
  return TRUE;
}

// Cancel and Esc only ask: the owner decides whether anything stops.
void ScanDlg::OnCancel() {
  ShowWindow(SW_HIDE);
  if (CWnd* pParent = GetParent()) pParent->PostMessage(WM_PROGRESS_CANCEL, 0, 0);
}

void ScanDlg::DragByClientArea(CWnd* pWnd, CPoint point) {
  // WM_NCLBUTTONDOWN with HTCAPTION makes the press count as one on the title bar, which starts a
  // move.
  pWnd->PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(point.x, point.y));
}

void ScanDlg::OnLButtonDown(UINT nFlags, CPoint point) {
  CDialog::OnLButtonDown(nFlags, point);
  DragByClientArea(this, point);
}

int ScanDlg::OnCreate(LPCREATESTRUCT lpCreateStruct) { return CDialog::OnCreate(lpCreateStruct) == -1 ? -1 : 0; }
