// A static text drawn as a link: blue and underlined in the parent's font, with the hand cursor
// over the text; a click on the text opens the target through the shell.
#pragma once

#include "platform/mfc/afxwin.h"

class CHyperlinkStatic : public CStatic {
 public:
  CHyperlinkStatic();
  ~CHyperlinkStatic() override;

  void SetLabel(CString label);
  void SetTarget(CString target);
  CString GetLabel() const { return m_strLabel; }
  CString GetTarget() const { return m_strTarget; }

 protected:
  CString m_strLabel;
  CString m_strTarget;
  CFont m_fontLink;
  int m_nLabelWidth;
  int m_nLabelHeight;
  BYTE m_bFontMade;
  BYTE m_bTracking;
  BYTE m_bMeasured;
  HCURSOR m_hHandCursor;
  HCURSOR m_hArrowCursor;

  void PreSubclassWindow() override;
  void MakeLinkFont();
  void MeasureLabel();
  BOOL HitTest(CPoint point) const;
  void RepaintBehindLabel();

  void OnLButtonDown(UINT nFlags, CPoint point);
  void OnPaint();
  void OnDestroy();
  void OnMouseMove(UINT nFlags, CPoint point);
  void OnMouseLeave();
  DECLARE_MESSAGE_MAP()
};
