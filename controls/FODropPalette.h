// A colour palette that a host window draws and forwards mouse hits to: a honeycomb of hexagonal
// cells (white in the centre, six rings of saturated hues darkening outwards), a row of sixteen
// greys and a "Custom..." button that shows the current colour when no cell has it. Neither the
// palette nor its cells are windows.
#pragma once

#include "platform/mfc/afxwin.h"

inline constexpr UINT WM_PALETTE_COLOR_SELECTED = 0x04DC;
inline constexpr UINT WM_PALETTE_CUSTOM_SELECTED = 0x04DD;

// System colours and metrics, read once before the program starts.
struct CFOSystemColors {
  COLORREF crFace, crHighlight, crShadow, crText, crDkShadow, crShadow2, crHighlight2, crLight, crBlack;
  COLORREF crActiveCaption, crInactiveCaption, crInactiveCaptionText, crDesktop, crWindowFrame, crSelection,
      crWindowText, crGrayText, crSelectionText, crHotLight;
  int cxEdge, cyEdge, cxBorder, cxScreen, cyScreen, cxVScroll, cxFrame, cyFrame, cxDlgFrame;
  BOOL bOldNT;
  int nBitsPerPixel;
  CFOSystemColors();
};
extern CFOSystemColors g_foSysColors;

class CFOColorCellObj : public CObject {
  DECLARE_SERIAL(CFOColorCellObj)
 public:
  CFOColorCellObj();
  ~CFOColorCellObj() override;

  virtual BOOL HitTest(int x, int y);
  virtual void PrepareDC(CDC* pDC);
  virtual void Draw(CDC* pDC);
  virtual void DrawSelection(CDC* pDC);
  virtual void RestoreDC(CDC* pDC);
  virtual void SetHexagon(int cx, int cy, int size);

  void SetColor(COLORREF color);
  COLORREF GetColor() const { return m_crColor; }
  void SetRect(const CRect& rect) {
    m_rect = rect;
    m_bHexagon = 0;
  }
  CRect GetRect() const { return m_rect; }
  BOOL IsHexagon() const { return m_bHexagon; }
  const POINT* GetVertices() const { return m_points; }

 protected:
  CRect m_rect;
  COLORREF m_crColor;
  CBrush* m_pBrush;
  int m_nBorderWidth;
  POINT m_points[6];
  int m_bHexagon;
  int m_nSavedDC;

  HRGN CreateHexagonRegion() const;
};

class CFODropPaletteControl : public CObject {
  DECLARE_SERIAL(CFODropPaletteControl)
 public:
  enum { CELL_COUNT = 144, FACE_CELL = 127, FIRST_GREY = 128 };

  CFODropPaletteControl();
  ~CFODropPaletteControl() override;

  virtual void Create(CWnd* host, COLORREF selected, const RECT* rect, BOOL hideOnSelect);
  virtual void Layout();
  virtual void SetCellRect(const CRect& rect);
  virtual void BuildCells();
  virtual void Draw(CDC* pDC);
  virtual void UpdateLayout() { Layout(); }
  virtual CFOColorCellObj* SelectAt(int x, int y);
  virtual void OnColorSelected(WPARAM wParam, LPARAM lParam);
  virtual void OnCustomSelected(WPARAM wParam, LPARAM lParam);
  virtual BOOL SaveToFile(LPCSTR path);
  virtual BOOL LoadFromFile(LPCSTR path);
  virtual void ReleaseFile(CFile* file, BOOL abort);
  virtual void DrawBorder(CDC* pDC, CRect* rect, int style);
  virtual void DrawCustomButton(CDC* pDC, BOOL swatch);
  virtual void DrawFocusFrame(CDC* pDC);

  COLORREF GetSelectedColor() const { return m_crSelected; }
  void SetSelectedColor(COLORREF color) { m_crSelected = color; }
  CFOColorCellObj& Cell(int index) { return m_cells[index]; }
  CRect GetCustomButtonRect() const { return m_rcCustomButton; }
  CRect GetPaletteRect() const { return m_rcPalette; }
  // The cell that shows the selected colour (the first in order), or -1.
  int SelectedCellIndex() const;
  int HexagonSize() const { return m_nHexSize; }

  static COLORREF HslToRgb(double hue, double lightness, double saturation);
  static void RgbToHsl(COLORREF color, double* hue, double* saturation, double* lightness);
  static int AngleOf(int dx, int dy);

 protected:
  CFOColorCellObj m_cells[CELL_COUNT];
  CRect m_rcCells;
  CRect m_rcPalette;
  CRect m_rcButtonArea;
  CRect m_rcCustomButton;
  CRect m_rcSeparator;
  COLORREF m_crSelected;
  CWnd* m_pHost;
  int m_bHideOnSelect;
  int m_bCustomFrame;
  CString m_strCustomText;
  int m_nColumns, m_nRows;
  int m_bShowCustom;
  int m_nMargin;
  int m_nBorderStyle;
  double m_dLightness, m_dSaturation, m_dHue;
  CFont m_font;
  int m_nHexSize;
};
