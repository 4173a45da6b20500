// The skinned dialog base: a background bitmap stretched over the client area, static controls
// transparent over it, dragging by any point of the client area, and a window shape cut from the
// background by a key colour.
#pragma once

#include "platform/mfc/afxwin.h"

// The region of every pixel that is not (excludeKey TRUE) or that is (FALSE) the key, a 32-bit
// pixel value 0x00RRGGBB; owned by the caller, NULL when none could be made.
HRGN CreateRegionFromBitmap(HBITMAP hBitmap, DWORD dwKey, BOOL bExcludeKey);

class CBitmapDialog : public CDialog {
 public:
  CBitmapDialog(UINT nIDTemplate, CWnd* pParent = NULL, LPCSTR lpszBitmapName = NULL, UINT nIDBitmap = 0,
                CBitmap* pBitmap = NULL);
  ~CBitmapDialog() override;

  BOOL LoadBackgroundBitmap(UINT nIDBitmap);
  BOOL LoadBackgroundByName(LPCSTR lpszName, LPCSTR lpszPath = NULL);
  BOOL LoadBackgroundFromFile(LPCSTR lpszPath);
  BOOL AdoptBackgroundBitmap(CBitmap* pBitmap);
  void FreeBackgroundBitmap();
  void ApplyWindowRegion();

 protected:
  void InitBackground(LPCSTR lpszBitmapName, UINT nIDBitmap, CBitmap* pBitmap);

  BOOL m_bRegion;
  BOOL m_bTransparentStatics;
  HBRUSH m_hHollowBrush;
  DWORD m_dwKeyColor;
  BOOL m_bDrag;
  BOOL m_bHasBitmap;
  CBitmap* m_pBitmap;

  BOOL OnEraseBkgnd(CDC* pDC);
  void OnLButtonDown(UINT nFlags, CPoint point);
  HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
  DECLARE_MESSAGE_MAP()
};
