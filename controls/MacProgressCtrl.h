// A progress bar drawn in relief from one bar colour: light, lighter, dark and darker shades of it
// outline the filled part, which ends in a two-pixel shadow. In indeterminate mode diagonal stripes
// of those shades move along the whole bar.
#pragma once

#include "platform/mfc/afxwin.h"

inline constexpr UINT_PTR IDT_PROGRESS_ANIMATION = 100;

class CMacProgressCtrl : public CProgressCtrl {
 public:
  CMacProgressCtrl();
  ~CMacProgressCtrl() override;

  void SetBarColor(COLORREF color);
  COLORREF GetBarColor() const { return m_crColor; }
  // Stripes moving one pixel every 25 ms while on; off shows the position again.
  void SetIndeterminate(BOOL indeterminate = TRUE);
  BOOL GetIndeterminate() const { return m_bIndeterminate; }

  static COLORREF LightenColor(COLORREF color, BYTE amount);
  static COLORREF DarkenColor(COLORREF color, BYTE amount);

  // The shades, for drawing and for tests.
  COLORREF m_crColor;
  COLORREF m_crColorLight, m_crColorLighter, m_crColorLightest;
  COLORREF m_crColorDark, m_crColorDarker;
  COLORREF m_crDkShadow, m_crShadow, m_crLiteShadow;

 protected:
  int m_nIndOffset;
  BOOL m_bIndeterminate;
  CPen m_penColor, m_penColorLight, m_penColorLighter, m_penColorDark, m_penColorDarker;
  CPen m_penDkShadow, m_penShadow, m_penLiteShadow;

  void ComputeShades();
  void CreateShadePens();
  void DeleteShadePens();
  void DrawHorizontalBar(CDC* pDC, const CRect& rect);
  void DrawVerticalBar(CDC* pDC, const CRect& rect);
  void DrawPlainBar(CDC* pDC, const CRect& rect);
  void DrawStripes(CDC* pDC, const CRect& rect, bool vertical);

  void OnPaint();
  void OnTimer(UINT_PTR nIDEvent);
  BOOL OnEraseBkgnd(CDC* pDC);
  DECLARE_MESSAGE_MAP()
};
