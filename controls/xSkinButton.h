// An owner-drawn button painted from bitmaps: normal, down, over, disabled and focus images and a
// mask whose white pixels are transparent. The mask's shape becomes the window region, so the
// button can have any outline. The button can also act as a check box or a radio button.
#pragma once

#include "platform/mfc/afxwin.h"

// Posted to the other buttons of a radio group when one is checked.
inline constexpr UINT WM_SKIN_UNCHECK = 0x0500;

class CxSkinButton : public CButton {
 public:
  enum { MODE_PUSH = 0, MODE_CHECKBOX = 2, MODE_RADIO = 4 };
  enum { DRAW_NORMAL = 0, DRAW_STRETCH = 1, DRAW_TILED = 2 };

  CxSkinButton();
  ~CxSkinButton() override;

  // Bitmap ids from the current resource module; 0 means none.
  void LoadSkinBitmaps(UINT normal, UINT down, UINT over, UINT disabled, UINT focus, UINT mask, short drawMode = 1,
                       short edge = 0, short focusMargin = 0);
  void SetTextColor(COLORREF color) { m_TextColor = color; }
  int GetMode() const { return m_nMode; }
  BOOL IsChecked() const { return m_bChecked ? TRUE : FALSE; }

  // The region of every pixel of `bitmap` that is not `key`, scanned row by row. NULL without a
  // bitmap; the caller owns the region.
  HRGN RegionFromMask(HBITMAP bitmap, COLORREF key);
  void PaintSkinBitmap(CDC* pDC, HBITMAP bitmap, const CRect& rect, int drawMode);
  void TileSkinBitmap(CDC* pDC, HBITMAP bitmap, const CRect& rect);

 protected:
  bool m_bChecked;
  int m_nMode;
  bool m_bHovered;
  bool m_bPressing;
  CToolTipCtrl m_tooltip;
  CBitmap m_bNormal, m_bDown, m_bDisabled, m_bMask, m_bOver, m_bFocus;
  short m_FocusRectMargin;
  COLORREF m_TextColor;
  HRGN m_hClipRgn;  // handed to the window by SetWindowRgn: the window owns it
  int m_bHasEdge;
  short m_DrawMode;

  void PreSubclassWindow() override;
  void DrawItem(LPDRAWITEMSTRUCT dis) override;

  void RelayToTooltip(UINT message, WPARAM wParam, LPARAM lParam);
  bool PointerIsOver() const;
  void ToggleFromClick();

  BOOL OnEraseBkgnd(CDC* pDC);
  void OnLButtonDown(UINT nFlags, CPoint point);
  void OnLButtonUp(UINT nFlags, CPoint point);
  void OnMouseMove(UINT nFlags, CPoint point);
  void OnLButtonDblClk(UINT nFlags, CPoint point);
  void OnKillFocus(CWnd* pNewWnd);
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
  void OnMouseLeave();
  LRESULT OnSkinUncheck(WPARAM wParam, LPARAM lParam);
  LRESULT OnSetCheck(WPARAM wParam, LPARAM lParam);
  LRESULT OnGetCheck(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()
};
