/*
 * Draws a standard slider control over a copy of another window's background. The reflected
 * custom-draw notifications skip the erase stages, and just before the channel part is drawn the
 * backdrop window's background is copied into the device context. Default drawing then draws the
 * channel and thumb on top.
 */
#include "controls/TransSlider.h"

#include "controls/BackdropCopy.h"

IMPLEMENT_DYNAMIC(CTransSlider, CSliderCtrl)

BEGIN_MESSAGE_MAP(CTransSlider, CSliderCtrl)
ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, OnCustomDraw)
END_MESSAGE_MAP()

void CTransSlider::OnCustomDraw(NMHDR* pNMHDR, LRESULT* pResult) {
  auto* cd = reinterpret_cast<NMCUSTOMDRAW*>(pNMHDR);
  switch (cd->dwDrawStage) {
    case CDDS_PREPAINT:
      *pResult = CDRF_NOTIFYITEMDRAW;
      return;
    case CDDS_PREERASE:
    case CDDS_POSTERASE:
      *pResult = CDRF_SKIPDEFAULT;  // the background comes from the backdrop, never from an erase
      return;
    case CDDS_ITEMPREPAINT:
      // The backdrop is copied only while the window handle is still valid.
      if (cd->dwItemSpec == TBCD_CHANNEL && m_hBackdrop && ::IsWindow(m_hBackdrop)) PaintBackdrop(cd->hdc);
      *pResult = CDRF_DODEFAULT;
      return;
    default:
      *pResult = CDRF_DODEFAULT;
      return;
  }
}

void CTransSlider::PaintBackdrop(HDC hdc) { CopyWindowBackground(hdc, m_hBackdrop, WM_ERASEBKGND, m_hWnd); }
