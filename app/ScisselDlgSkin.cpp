// The main dialog's skin: image buttons, the link label and the owner-drawn menus.
#include "app/ScisselDlg.h"
#include "app/ScisselLinks.h"
#include "controls/OwnerMenu.h"
#include "resources/resource.h"

void CScisselDlg::SkinButtons() {
  // Each entry pairs a button with its normal, pressed, hover, disabled and mask bitmaps, in the
  // order LoadSkinBitmaps takes them.
  struct SKIN {
    CxSkinButton* button;
    UINT normal, down, over, disabled, mask;
  };
  // The caption buttons reuse their normal image for pressed and disabled and share one caption
  // mask; Start also shows its normal image when pressed.
  const SKIN skins[] = {
      {&m_btnStart, IDB_START, IDB_START, IDB_START_OVER, IDB_START_DISABLED, IDB_START_MASK},
      {&m_btnBrowseInput, IDB_BROWSE, IDB_BROWSE_DOWN, IDB_BROWSE_OVER, IDB_BROWSE_DISABLED, IDB_BROWSE_MASK},
      {&m_btnBrowseOutput, IDB_BROWSE, IDB_BROWSE_DOWN, IDB_BROWSE_OVER, IDB_BROWSE_DISABLED, IDB_BROWSE_MASK},
      {&m_btnMenu, IDB_MENU, IDB_MENU, IDB_MENU_OVER, IDB_MENU, IDB_CAPTION_MASK},
      {&m_btnMinimize, IDB_MINIMIZE, IDB_MINIMIZE, IDB_MINIMIZE_OVER, IDB_MINIMIZE, IDB_CAPTION_MASK},
      {&m_btnClose, IDB_CLOSE, IDB_CLOSE, IDB_CLOSE_OVER, IDB_CLOSE, IDB_CAPTION_MASK},
  };
  for (const SKIN& skin : skins)
    skin.button->LoadSkinBitmaps(skin.normal, skin.down, skin.over, skin.disabled, 0, skin.mask, 0, 0, 0);
  // The menus take their images from the hidden toolbar.
  SetMenuToolbarList(this, &m_controlBars);
}

void CScisselDlg::SetLinkLabel() {
  m_link.SetLabel(kLinkLabel);
  m_link.SetTarget(kWebsite);
}

// The base handler runs first; the system menu is left as it is, and only the dialog's own popups
// are prepared, with the dialog as owner.
void CScisselDlg::OnInitMenuPopup(CMenu* pPopupMenu, UINT nIndex, BOOL bSysMenu) {
  CBitmapDialog::OnInitMenuPopup(pPopupMenu, nIndex, bSysMenu);
  if (!bSysMenu && pPopupMenu) PrepareMenuPopup(pPopupMenu->m_hMenu, this);
}

// Measure and draw both hand each item to the menu helper before the base handler, whatever the
// control id.
void CScisselDlg::OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMeasureItemStruct) {
  MeasureMenuItem(lpMeasureItemStruct);
  CBitmapDialog::OnMeasureItem(nIDCtl, lpMeasureItemStruct);
}

void CScisselDlg::OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct) {
  DrawMenuItem(lpDrawItemStruct);
  CBitmapDialog::OnDrawItem(nIDCtl, lpDrawItemStruct);
}

LRESULT CScisselDlg::OnMenuChar(UINT nChar, UINT nFlags, CMenu* pMenu) {
  // Owner-drawn items show no text the system can search, so a pressed key is matched to a
  // mnemonic by the helper; other menus keep the base handling.
  if (pMenu && IsMenuOwnerDrawn(pMenu->m_hMenu)) return FindMenuMnemonic(pMenu->m_hMenu, nChar, nFlags);
  return CBitmapDialog::OnMenuChar(nChar, nFlags, pMenu);
}
