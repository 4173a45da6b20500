// A two-handle slider over floating-point values: drag either box, drag the band between them, or
// move the whole selection with the arrow keys. Every change is reported to the parent with the
// registered message RANGE_CHANGED (wParam: 0 left end, 1 right end, 2 whole selection).
#pragma once

#include "platform/mfc/afxwin.h"

// Registered during static initialisation, by CRangeSlider.cpp.
extern const UINT RANGE_CHANGED;

class CRangeSlider : public CWnd {
 public:
  // These values are also the m_TrackMode values: 0 left box, 1 right box, 2 band.
  enum { RS_LEFTCHANGED = 0, RS_RIGHTCHANGED = 1, RS_BOTHCHANGED = 2 };

  CRangeSlider();
  ~CRangeSlider() override;

  static BOOL EnsureWindowClass();
  void SetLimits(double dMin, double dMax);
  void GetLimits(double& dMin, double& dMax) const;
  void SetSelection(double dLeft, double dRight);
  void GetSelection(double& dLeft, double& dRight) const;
  void SetVisibleSpan(double dLeft, double dRight);
  void GetVisibleSpan(double& dLeft, double& dRight) const;
  void SetHorizontal(BOOL bHorizontal = TRUE) {
    // The orientation changes without converting any values or cached rectangles. Those are
    // rebuilt on the next paint.
    m_bHorizontal = bHorizontal;
    Redraw();
  }
  void SetInverted(BOOL bInverted = TRUE) {
    // Stored values are not converted, so a selection set as (2, 5) before inverting is read back
    // as (-5, -2).
    m_bInverted = bInverted;
    Redraw();
  }
  void SetVisibleSpanHighlight(BOOL bShow = TRUE) {
    m_bVisibleSpanHighlight = bShow;
    Redraw();
  }

 protected:
  // The limits, selection and visible span are all stored in the inverted space while m_bInverted
  // is set.
  double m_Min, m_Max;
  double m_Left, m_Right;
  double m_VisibleLeft, m_VisibleRight;
  // This field and m_dx are recomputed on every paint from the control's thickness and length.
  int m_nArrowWidth;
  BOOL m_bHorizontal;
  BOOL m_bVisibleSpanHighlight;
  BOOL m_bInverted;
  BOOL m_bTracking;
  int m_TrackMode;
  CRect m_RectLeft, m_RectRight;
  int m_dx;
  // The offset of the press from the centre of the grabbed item, used to place the item while
  // dragging.
  int m_nGrabX, m_nGrabY;

  void StorePair(double dLeft, double dRight, double& left, double& right) const;
  void LoadPair(double left, double right, double& dLeft, double& dRight) const;
  void ClampSelection();
  void ClampVisibleSpan();
  void NotifyParent(int code);
  void Redraw();
  int ValueToPixel(double value) const;
  void DrawHorizontalTrack(CDC* pDC, const CRect& clientRect);
  void DrawVerticalTrack(CDC* pDC, const CRect& clientRect);
  void DrawTrack(CDC* pDC, const CRect& clientRect, bool horizontal);

  void OnPaint();
  void OnLButtonDown(UINT nFlags, CPoint point);
  void OnLButtonUp(UINT nFlags, CPoint point);
  void OnMouseMove(UINT nFlags, CPoint point);
  void OnKillFocus(CWnd* pNewWnd);
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  void OnSetFocus(CWnd* pOldWnd);
  UINT OnGetDlgCode();
  void OnLButtonDblClk(UINT nFlags, CPoint point);
  void OnCaptureChanged(CWnd* pWnd);
  DECLARE_MESSAGE_MAP()
};
