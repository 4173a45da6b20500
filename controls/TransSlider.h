// A trackbar whose background is copied from another window's background (the backdrop), so that
// its channel and thumb appear to sit straight on that window's picture.
#pragma once

#include "platform/mfc/afxwin.h"

class CTransSlider : public CSliderCtrl {
  DECLARE_DYNAMIC(CTransSlider)
 public:
  CTransSlider() = default;
  ~CTransSlider() override = default;

  // The window that paints the background on WM_ERASEBKGND; nothing is repainted here.
  void SetBackdropWindow(HWND hBackdrop) { m_hBackdrop = hBackdrop; }
  HWND GetBackdropWindow() const { return m_hBackdrop; }

 protected:
  void OnCustomDraw(NMHDR* pNMHDR, LRESULT* pResult);
  void PaintBackdrop(HDC hdc);
  DECLARE_MESSAGE_MAP()

  HWND m_hBackdrop = nullptr;
};
