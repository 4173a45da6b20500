// Owner-drawn pop-up menus: a light stripe at the left showing the image of the toolbar button
// with the same command, a light body, a framed highlight box, check boxes, bold default items and
// right-aligned shortcuts. Colours come from a few system colours moved in HLS space. The host
// window calls these from its WM_INITMENUPOPUP, WM_MEASUREITEM, WM_DRAWITEM and WM_MENUCHAR.
#pragma once

#include "platform/mfc/afxwin.h"
#include "platform/user/imagelist.h"
#include "platform/user/menu.h"

struct CImgDesc {
  HIMAGELIST m_hImageList = nullptr;  // the toolbar's, not owned
  int m_nIndex = 0;
};

// Command id to the item's text and image, kept from the moment the item becomes owner-drawn.
extern CMap<int, int, CString, const CString&> g_mapMenuText;
extern CMap<int, int, CImgDesc, const CImgDesc&> g_mapMenuImage;

// The toolbars (CToolBar*) a window keeps for the images of its menus; NULL removes the entry.
// PrepareMenuPopup looks at the owner, its top-level window, then the application's main window.
void SetMenuToolbarList(CWnd* window, CPtrList* toolbars);

// GDI objects that select themselves into a context and put the previous object back on
// destruction, before they are deleted.
class CScopedPen : public CPen {
 public:
  CScopedPen(HDC dc, COLORREF color);
  ~CScopedPen() override;

 private:
  HDC m_hDC;
  HGDIOBJ m_hOld;
};

class CScopedBrush : public CBrush {
 public:
  CScopedBrush(HDC dc, COLORREF color);  // (COLORREF)-1: the stock NULL_BRUSH
  ~CScopedBrush() override;

 private:
  HDC m_hDC;
  HGDIOBJ m_hOld;
};

class CScopedFont : public CFont {
 public:
  CScopedFont(HDC dc, BOOL bold);  // selects a bold or normal copy only when the weight differs
  ~CScopedFont() override;

 private:
  HDC m_hDC;
  HGDIOBJ m_hOld;
};

class COwnerMenuItem {
 public:
  COwnerMenuItem(HMENU menu, UINT item, BOOL byPosition);

  BOOL IsSeparator() const { return (m_info.fType & MFT_SEPARATOR) != 0; }
  BOOL IsChecked() const { return (m_info.fState & MFS_CHECKED) != 0; }
  BOOL IsDisabled() const { return (m_info.fState & MFS_DISABLED) == MFS_DISABLED; }
  BOOL IsDefault() const { return (m_info.fState & MFS_DEFAULT) != 0; }
  int GetLabel(CString& label) const;
  int GetShortcut(CString& shortcut) const;
  int MeasureLabel(CClientDC* dc) const;
  int MeasureShortcut(CClientDC* dc) const;

  MENUITEMINFO m_info;
  CString m_strText;
  CImgDesc m_image;
};

// Colour conversions; a packed HLS value holds hue (0..255 for 0..360 degrees) in bits 0-7,
// luminance in bits 8-15 and saturation in bits 16-23.
DWORD RgbToHls(COLORREF color);
COLORREF HlsToRgb(DWORD hls);
BYTE HueToRgb(float m1, float m2, float hue);
COLORREF AdjustLumSat(COLORREF color, int luminancePercent, int saturationPercent);

void PrepareMenuPopup(HMENU menu, CWnd* owner);
void MeasureMenuItem(MEASUREITEMSTRUCT* item);
void DrawMenuItem(DRAWITEMSTRUCT* item);
void PaintMenuItem(const COwnerMenuItem& item, CDC* dc, const CRect& rect, BOOL selected);
BOOL IsMenuOwnerDrawn(HMENU menu);
LRESULT FindMenuMnemonic(HMENU menu, UINT character, UINT flags);
