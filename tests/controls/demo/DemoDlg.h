// A skinned dialog that shows the controls together: background bitmap, transparent labels, range
// slider, segment display, relief progress bar, link label, skin buttons from the companion
// library, the owner-drawn pop-up menu with its toolbar images, and the colour palette.
#pragma once

#include "controls/BitmapDialog.h"
#include "controls/Digistring.h"
#include "controls/FODropPalette.h"
#include "controls/HyperlinkStatic.h"
#include "controls/MacProgressCtrl.h"
#include "controls/RangeSlider.h"
#include "controls/xSkinButton.h"
#include "platform/mfc/toolbar.h"

enum {
  IDD_DEMO = 700,
  IDB_DEMO_SKIN = 701,
  IDC_DEMO_SLIDER = 1026,
  IDC_DEMO_CLOCK = 1004,
  IDC_DEMO_RANGE_TEXT = 1011,
  IDC_DEMO_PROGRESS = 1002,
  IDC_DEMO_LINK = 1037,
  IDC_DEMO_START = 1005,
  IDC_DEMO_BROWSE = 1001,
  IDC_DEMO_MENU = 1034,
  IDC_DEMO_PALETTE = 1040,
  IDC_DEMO_COLOUR_TEXT = 1041,
};

// Registers the dialog template and the demo's background under the program's module.
void RegisterDemoResources();

// A child window that draws the palette and hands it its clicks.
class CPaletteHost : public CWnd {
 public:
  CFODropPaletteControl m_palette;

 protected:
  void OnPaint();
  BOOL OnEraseBkgnd(CDC* pDC);
  void OnLButtonDown(UINT nFlags, CPoint point);
  LRESULT OnColourSelected(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()
};

class CDemoDlg : public CBitmapDialog {
 public:
  CDemoDlg() : CBitmapDialog(IDD_DEMO) {}
  ~CDemoDlg() override;
  CRangeSlider m_slider;
  CDigistring m_clock;
  CMacProgressCtrl m_progress;
  CHyperlinkStatic m_link;
  CxSkinButton m_start, m_browse, m_menuButton;
  CPaletteHost m_paletteHost;
  CToolBar m_toolbar;
  CPtrList m_toolbars;
  HMODULE m_hResources = nullptr;
  UINT m_nLastCommand = 0;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnRangeChanged(WPARAM wParam, LPARAM lParam);
  LRESULT OnPaletteColour(WPARAM wParam, LPARAM lParam);
  HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
  void OnInitMenuPopup(CMenu* pMenu, UINT nIndex, BOOL bSysMenu);
  void OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMeasureItemStruct);
  void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct);
  LRESULT OnMenuChar(UINT nChar, UINT nFlags, CMenu* pMenu);
  void OnDestroy();
  void ShowRange();
  void ShowMenu();
  DECLARE_MESSAGE_MAP()
};
