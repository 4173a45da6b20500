// The preview player inside the main dialog: created at its place at start-up, fed every loaded
// input, seeked by the range slider, and left out of the host's background painting.
#include "app/DlgVideoPreview.h"
#include "app/ScisselDlg.h"
#include "resources/resource.h"

namespace {
// Where the preview sits on the skin, in pixels of the dialog's client area.
constexpr int kPreviewX = 15, kPreviewY = 36, kPreviewWidth = 260, kPreviewHeight = 250;
}  // namespace

void CScisselDlg::CreatePreview() {
  m_pPreview = new CDlgVideoPreview(this);
  // Without its template (no resource library) the dialog goes on without a preview.
  if (!m_pPreview->Create(IDD_VIDEO_PREVIEW, this)) {
    delete m_pPreview;
    m_pPreview = nullptr;
    return;
  }
  m_pPreview->ShowWindow(SW_SHOW);
  m_pPreview->MoveWindow(kPreviewX, kPreviewY, kPreviewWidth, kPreviewHeight, TRUE);
  m_pPreview->SetVideoHost(m_hWnd);
}

void CScisselDlg::EnablePreview(BOOL bEnable) {
  if (m_pPreview && m_pPreview->m_hWnd) m_pPreview->EnableWindow(bEnable);
}

void CScisselDlg::DestroyPreview() {
  if (!m_pPreview) return;
  m_pPreview->Close();
  if (m_pPreview->m_hWnd) m_pPreview->DestroyWindow();
  delete m_pPreview;
  m_pPreview = nullptr;
}

void CScisselDlg::OpenInPreview(const CString& strPath) {
  if (m_pPreview && m_pPreview->m_hWnd) m_pPreview->Open(strPath);
}

void CScisselDlg::SeekPreview(double dSeconds) {
  if (!m_pPreview || !m_pPreview->m_hWnd) return;
  const int ms = static_cast<int>(dSeconds * 1000);
  m_pPreview->SeekToMs(ms, FALSE);
  m_pPreview->ShowPosition(ms);
}

bool CScisselDlg::GetPreviewVideoRect(CRect* pRect) {
  if (!m_pPreview || !m_pPreview->m_hWnd) return false;
  m_pPreview->GetVideoRect(pRect);
  return true;
}
