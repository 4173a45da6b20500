// The main dialog's skin: image buttons, the link label and the owner-drawn menus.
#include "app/ScisselDlg.h"
#include "app/ScisselLinks.h"

void CScisselDlg::SkinButtons() {}

void CScisselDlg::SetLinkLabel() { m_link.SetWindowText(kLinkLabel); }

void CScisselDlg::OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu) {
  CBitmapDialog::OnInitMenuPopup(pPopupMenu, nIndex, bSysMenu);
}

void CScisselDlg::OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMeasureItemStruct) {
  CBitmapDialog::OnMeasureItem(nIDCtl, lpMeasureItemStruct);
}

void CScisselDlg::OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct) {
  CBitmapDialog::OnDrawItem(nIDCtl, lpDrawItemStruct);
}

LRESULT CScisselDlg::OnMenuChar(UINT nChar, UINT nFlags, CMenu* pMenu) {
  return CBitmapDialog::OnMenuChar(nChar, nFlags, pMenu);
}
