// The preview player inside the main dialog.
#include "app/ScisselDlg.h"

void CScisselDlg::CreatePreview() {}
void CScisselDlg::EnablePreview(BOOL) {}
void CScisselDlg::DestroyPreview() {}
void CScisselDlg::OpenInPreview(const CString&) {}
void CScisselDlg::SeekPreview(double) {}
bool CScisselDlg::GetPreviewVideoRect(CRect*) { return false; }
