// An owner-drawn push button that shows a bitmap (or an icon) for its state, drawn over its own
// face colour or over a copy of its parent's background, with hover tracking, a tooltip and an
// optional check state, pop-up menu or link target.
#pragma once

#include "platform/mfc/afxwin.h"

// Posted to the parent on every WM_SETCURSOR (wParam: the button's control id).
inline constexpr UINT WM_BUTTONST_CURSOR = 0x0B0B;

class CButtonST : public CButton {
 public:
  enum { ST_ALIGN_HORIZ = 0, ST_ALIGN_VERT = 1, ST_ALIGN_HORIZ_RIGHT = 2 };
  enum { BTNST_OK = 0, BTNST_INVALIDRESOURCE = 1, BTNST_FAILEDMASK = 2, BTNST_INVALIDPRESSEDSTYLE = 6 };
  enum {
    BTNST_COLOR_BK_IN = 0,
    BTNST_COLOR_FG_IN,
    BTNST_COLOR_BK_OUT,
    BTNST_COLOR_FG_OUT,
    BTNST_COLOR_BK_FOCUS,
    BTNST_COLOR_FG_FOCUS,
    BTNST_MAX_COLORS
  };
  enum { BTNST_PRESSED_LEFTRIGHT = 0, BTNST_PRESSED_TOPBOTTOM = 1 };

  CButtonST();
  ~CButtonST() override;

  DWORD LoadStateBitmaps(UINT nBitmapIn, COLORREF crTransColorIn, UINT nBitmapOut, COLORREF crTransColorOut);
  DWORD SetImageHandles(HBITMAP hBitmapIn, COLORREF crTransColorIn, HBITMAP hBitmapOut, COLORREF crTransColorOut);
  HBITMAP BuildMask(HBITMAP hSourceBitmap, DWORD dwWidth, DWORD dwHeight, COLORREF crTransColor);
  DWORD SetSharedMask(HBITMAP hMask);
  DWORD SetDisabledImage(HBITMAP hBitmap);
  void FreeImages(BOOL bCheckForNULL = TRUE);
  DWORD SetPressedStyle(BYTE byStyle, BOOL bRepaint = TRUE);
  DWORD SetCheck(int nCheck, BOOL bRepaint = TRUE);
  int GetCheck() const { return m_nCheck; }
  DWORD SetDefaultColors(BOOL bRepaint = TRUE);
  DWORD EnableBorder(BOOL bEnable, BOOL bRepaint = TRUE);
  DWORD EnableParentBackground(BOOL bRepaint = TRUE);
  DWORD SetURL(LPCSTR lpszURL);
  void SetToolTip(LPCSTR lpszText, BOOL bActivate = TRUE);
  void CancelHover();

  // What the last DrawItem found, and the hover state (read by tests and derived classes).
  BOOL IsHovered() const { return m_bMouseOnButton; }
  BOOL IsDefaultButton() const { return m_bIsDefault; }
  BOOL IsCheckBox() const { return m_bIsCheckBox; }
  CToolTipCtrl& GetToolTip() { return m_ToolTip; }

  void PreSubclassWindow() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  void DrawItem(LPDRAWITEMSTRUCT lpDIS) override;

 protected:
  virtual DWORD PaintFace(CDC* pDC, CRect* pRect);
  virtual DWORD PaintEdge(CDC* pDC, CRect* pRect);
  virtual void PaintIcon(CDC* pDC, BOOL bHasTitle, RECT* rpItem, CRect* rpCaption);
  virtual void PaintImage(CDC* pDC, BOOL bHasTitle, RECT* rpItem, CRect* rpCaption);
  virtual void PaintCaption(CDC* pDC, LPCSTR lpszTitle, RECT* rpItem, CRect* rpCaption);

  void EnsureToolTip();
  void LayoutImage(BOOL bHasTitle, RECT* rpItem, CRect* rpTitle, BOOL bIsPressed, DWORD dwWidth, DWORD dwHeight,
                   CRect* rpImage) const;
  void PaintParentBackground(CDC* pDC);
  // Index of the image record drawn now: 1 ("out") or 0 ("in").
  int ChosenImage(bool outExists) const;

  BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
  void OnKillFocus(CWnd* pNewWnd);
  void OnMouseMove(UINT nFlags, CPoint point);
  void OnSysColorChange();
  BOOL OnClicked();
  void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
  void OnEnable(BOOL bEnable);
  void OnCancelMode();
  UINT OnGetDlgCode();
  LRESULT OnSetStyle(WPARAM wParam, LPARAM lParam);
  LRESULT OnMouseLeave(WPARAM wParam, LPARAM lParam);
  LRESULT OnSetCheck(WPARAM wParam, LPARAM lParam);
  LRESULT OnGetCheck(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

  BOOL m_bShowDisabledBitmap;
  POINT m_ptImageOrg;
  POINT m_ptPressedOffset;
  BOOL m_bIsFlat;
  BOOL m_bMouseOnButton;
  BOOL m_bDrawTransparent;
  BOOL m_bIsPressed;
  BOOL m_bIsFocused;
  BOOL m_bIsDisabled;
  BOOL m_bIsDefault;
  BOOL m_bIsCheckBox;
  BYTE m_byAlign;
  BOOL m_bDrawBorder;
  BOOL m_bDrawFlatFocus;
  COLORREF m_crColors[BTNST_MAX_COLORS];
  HWND m_hParentWndMenu;
  BOOL m_bMenuDisplayed;
  HMENU m_hMenu;
  HCURSOR m_hCursor;
  CToolTipCtrl m_ToolTip;
  BOOL m_bAlwaysTrack;
  int m_nCheck;
  UINT m_nTypeStyle;
  char m_szURL[261];
  HBITMAP m_hSharedMask;
  HBITMAP m_hDisabledImage;

  struct STRUCT_ICONS {
    HICON hIcon;
    DWORD dwWidth;
    DWORD dwHeight;
  } m_csIcons[2];

  struct STRUCT_BITMAPS {
    HBITMAP hBitmap;
    DWORD dwWidth;
    DWORD dwHeight;
    HBITMAP hMask;
    COLORREF crTransparent;
  } m_csBitmaps[2];

  struct STRUCT_CALLBACK {
    HWND hWnd;
    UINT nMessage;
    LPARAM lParam;
  } m_csCallbacks;
};
