/*
 * Registers the demo's dialog template, its skin bitmap and the palette host's window class, then
 * implements the dialog that shows the controls. OnInitDialog sets up each control through the
 * members bound in DoDataExchange. It loads the skin buttons and the menu toolbar from the
 * companion library by switching the resource handle for a while, and it creates the palette
 * inside its host. A click on the menu button opens an owner-drawn pop-up whose measure, draw and
 * mnemonic messages go to the menu helpers. Chosen commands and palette colours are written into
 * the colour label, and slider notifications refresh the range label.
 */
#include "tests/controls/demo/DemoDlg.h"

#include <QLinearGradient>
#include <QPainter>

#include <cstdio>

#include "controls/OwnerMenu.h"
#include "platform/win/modules.h"
#include "platform/user/dialog.h"
#include "resources/resource.h"

void RegisterDemoResources() {
  user::DialogTemplate t;
  t.style = WS_POPUP | DS_SETFONT;
  t.cx = 400;  // 600 x 390 pixels
  t.cy = 240;
  t.title = "Scissel controls";
  // Every item gets WS_VISIBLE added. Items are created in the order they are added, so this order
  // also fixes the tab order.
  auto add = [&](const char* cls, const char* text, int id, DWORD style, short x, short y, short cx, short cy) {
    t.items.push_back({style | WS_VISIBLE, 0, x, y, cx, cy, id, cls, text});
  };
  // Labels that the code never looks up take id -1.
  add("Static", "Scissel controls", -1, SS_LEFT | WS_GROUP, 12, 8, 120, 10);
  add("Button", "", IDC_DEMO_MENU, BS_PUSHBUTTON | WS_TABSTOP, 380, 3, 13, 14);
  add("Static", "", IDC_DEMO_CLOCK, SS_LEFT, 40, 26, 160, 36);
  add("Static", "Range Select", -1, SS_LEFT | WS_GROUP, 12, 72, 80, 8);
  add("MFCRangeSlider", "Range Select", IDC_DEMO_SLIDER, WS_TABSTOP, 12, 82, 216, 12);
  add("Static", "", IDC_DEMO_RANGE_TEXT, SS_LEFT | WS_GROUP, 12, 100, 216, 10);
  add("Static", "Progress", -1, SS_LEFT | WS_GROUP, 12, 118, 80, 8);
  add("msctls_progress32", "", IDC_DEMO_PROGRESS, 0, 12, 128, 216, 12);
  add("Static", "Visit the project page", IDC_DEMO_LINK, SS_LEFT, 12, 150, 150, 10);
  add("Button", "", IDC_DEMO_START, BS_PUSHBUTTON | WS_TABSTOP, 244, 24, 51, 51);
  add("Button", "", IDC_DEMO_BROWSE, BS_PUSHBUTTON | WS_TABSTOP, 304, 40, 52, 14);
  add("Static", "Colour", IDC_DEMO_COLOUR_TEXT, SS_LEFT | WS_GROUP, 244, 84, 140, 8);
  add("PaletteHost", "", IDC_DEMO_PALETTE, 0, 244, 96, 140, 140);
  user::RegisterDialogResource(AfxGetInstanceHandle(), IDD_DEMO, t);

  // The demo's own skin: a dark blue gradient with a darker panel behind the display.
  QImage skin(600, 390, QImage::Format_RGB32);
  QPainter p(&skin);
  QLinearGradient g(0, 0, 0, 390);
  g.setColorAt(0, QColor(38, 62, 112));
  g.setColorAt(1, QColor(12, 20, 44));
  p.fillRect(skin.rect(), g);
  p.setPen(QColor(120, 150, 210));
  p.drawRect(0, 0, 599, 389);
  // The panel fills x 54..305 and y 37..103 in Qt's rect terms; the outline drawn next sits one
  // pixel outside it on every side, since drawRect with a one-pixel pen spans width + 1 pixels.
  p.fillRect(QRect(54, 38, 252, 66), QColor(4, 8, 16));
  p.setPen(QColor(70, 100, 160));
  p.drawRect(QRect(53, 37, 253, 67));
  // Painting has to end before the image is handed over for registration.
  p.end();
  user::RegisterBitmapResource(AfxGetInstanceHandle(), IDB_DEMO_SKIN, skin);

  WNDCLASS wc{};
  // The class is registered only once, so repeated calls do not fail. DefWindowProc is only a
  // placeholder: DDX_Control later subclasses the window into CPaletteHost.
  if (!::GetClassInfo(nullptr, "PaletteHost", &wc)) {
    wc.lpfnWndProc = ::DefWindowProc;
    wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = "PaletteHost";
    ::RegisterClass(&wc);
  }
}

// ---- The palette's host ----

BEGIN_MESSAGE_MAP(CPaletteHost, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_MESSAGE(WM_PALETTE_COLOR_SELECTED, OnColourSelected)
END_MESSAGE_MAP()

// The palette notifies its host; the dialog shows the colour.
LRESULT CPaletteHost::OnColourSelected(WPARAM wParam, LPARAM lParam) {
  // wParam and lParam are passed on unchanged; the dialog's OnPaletteColour reads the colour from
  // wParam.
  if (CWnd* parent = GetParent()) parent->SendMessage(WM_PALETTE_COLOR_SELECTED, wParam, lParam);
  return 0;
}

BOOL CPaletteHost::OnEraseBkgnd(CDC*) { return TRUE; }  // the palette covers the whole client

void CPaletteHost::OnPaint() {
  CPaintDC dc(this);
  m_palette.Draw(&dc);
}

void CPaletteHost::OnLButtonDown(UINT, CPoint point) {
  // A hit on a swatch is checked first; the custom button is tried only when no swatch is hit.
  if (m_palette.SelectAt(point.x, point.y))
    m_palette.OnColorSelected(m_palette.GetSelectedColor(), 0);
  else if (m_palette.GetCustomButtonRect().PtInRect(point))
    m_palette.OnCustomSelected(m_palette.GetSelectedColor(), 0);
}

// ---- The dialog ----

BEGIN_MESSAGE_MAP(CDemoDlg, CBitmapDialog)
ON_REGISTERED_MESSAGE(RANGE_CHANGED, OnRangeChanged)
ON_MESSAGE(WM_PALETTE_COLOR_SELECTED, OnPaletteColour)
ON_WM_CTLCOLOR()
ON_WM_INITMENUPOPUP()
ON_WM_MEASUREITEM()
ON_WM_DRAWITEM()
ON_WM_MENUCHAR()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CDemoDlg::~CDemoDlg() {
  // The library is released here rather than in OnDestroy, because ShowMenu loads its menu from
  // this module for as long as the window lives. The handle is null when LoadLibrary failed.
  if (m_hResources) ::FreeLibrary(m_hResources);
}

// Light text on the dark skin; the base makes the labels transparent.
HBRUSH CDemoDlg::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
  // The base call comes first for its brush and transparent labels; only static controls get the
  // light text colour on top of that.
  HBRUSH brush = CBitmapDialog::OnCtlColor(pDC, pWnd, nCtlColor);
  if (nCtlColor == CTLCOLOR_STATIC) pDC->SetTextColor(RGB(220, 230, 255));
  return brush;
}

void CDemoDlg::DoDataExchange(CDataExchange* pDX) {
  CBitmapDialog::DoDataExchange(pDX);
  // Each DDX_Control subclasses the dialog item into its member, so the member calls in
  // OnInitDialog reach live windows.
  DDX_Control(pDX, IDC_DEMO_SLIDER, m_slider);
  DDX_Control(pDX, IDC_DEMO_CLOCK, m_clock);
  DDX_Control(pDX, IDC_DEMO_PROGRESS, m_progress);
  DDX_Control(pDX, IDC_DEMO_LINK, m_link);
  DDX_Control(pDX, IDC_DEMO_START, m_start);
  DDX_Control(pDX, IDC_DEMO_BROWSE, m_browse);
  DDX_Control(pDX, IDC_DEMO_MENU, m_menuButton);
  DDX_Control(pDX, IDC_DEMO_PALETTE, m_paletteHost);
}

BOOL CDemoDlg::OnInitDialog() {
  // The base OnInitDialog runs DoDataExchange, so it must come before any member control is used.
  CBitmapDialog::OnInitDialog();
  LoadBackgroundBitmap(IDB_DEMO_SKIN);
  m_slider.SetLimits(0, 1000);
  m_slider.SetSelection(250, 750);
  m_slider.SetVisibleSpan(0, 1000);
  m_clock.SetDisplayText("01:23:45");
  m_progress.SetBarColor(RGB(128, 197, 23));
  m_progress.SetRange(0, 100);
  m_progress.SetPos(60);
  m_link.SetTarget("https://example.invalid/scissel");
  // With the selection set above, the label reads "Start 250   Stop 750".
  ShowRange();

  // The skin buttons and the menu come from the companion library, as in the program.
  m_hResources = ::LoadLibrary("ptmutil.dll");
  HINSTANCE own = AfxGetResourceHandle();
  if (m_hResources) AfxSetResourceHandle(m_hResources);
  m_start.LoadSkinBitmaps(IDB_START, IDB_START, IDB_START_OVER, IDB_START_DISABLED, 0, IDB_START_MASK, 0, 0, 0);
  m_browse.LoadSkinBitmaps(IDB_BROWSE, IDB_BROWSE_DOWN, IDB_BROWSE_OVER, IDB_BROWSE_DISABLED, 0, IDB_BROWSE_MASK, 0, 0,
                           0);
  m_menuButton.LoadSkinBitmaps(IDB_MENU, IDB_MENU, IDB_MENU_OVER, IDB_MENU, 0, IDB_CAPTION_MASK, 0, 0, 0);
  // The toolbar is created hidden with an empty rect; only its images are used. It joins the menu
  // helper's list only when both the create and the load succeed.
  if (m_toolbar.CreateEx(this, 0, WS_CHILD, CRect(0, 0, 0, 0), AFX_IDW_TOOLBAR) &&
      m_toolbar.LoadToolBar(IDR_MENU_TOOLBAR)) {
    m_toolbars.AddTail(&m_toolbar);
    SetMenuToolbarList(this, &m_toolbars);
  }
  // Restoring the handle makes later resource lookups use the program's module again.
  AfxSetResourceHandle(own);

  CRect host;
  m_paletteHost.GetClientRect(&host);
  // The palette is created to fill the host's client area, which OnEraseBkgnd relies on.
  m_paletteHost.m_palette.Create(&m_paletteHost, RGB(0, 0, 0), &host, FALSE);
  return TRUE;
}

void CDemoDlg::OnDestroy() {
  // The list is detached before the window goes, so the menu helpers hold no pointer to this
  // dialog's list afterwards.
  SetMenuToolbarList(this, nullptr);
  Default();
}

// F5 repaints everything: a fresh picture to compare the incremental updates with.
BOOL CDemoDlg::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_F5) {
    // RDW_ALLCHILDREN with RDW_UPDATENOW repaints the dialog and every child at once. Returning
    // TRUE keeps F5 from reaching any control.
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    return TRUE;
  }
  return CBitmapDialog::PreTranslateMessage(pMsg);
}

BOOL CDemoDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == IDC_DEMO_MENU && HIWORD(wParam) == BN_CLICKED) {
    ShowMenu();
    return TRUE;
  }
  // The check assumes the menu command IDs are contiguous. For example, a chosen ID 32771 would be
  // shown as "Menu command 32771".
  if (LOWORD(wParam) >= ID_HELP_CONTENTS && LOWORD(wParam) <= ID_VISIT_WEBSITE) {
    m_nLastCommand = LOWORD(wParam);
    char text[64];
    std::snprintf(text, sizeof text, "Menu command %u", m_nLastCommand);
    SetDlgItemText(IDC_DEMO_COLOUR_TEXT, text);
    return TRUE;
  }
  return CBitmapDialog::OnCommand(wParam, lParam);
}

void CDemoDlg::ShowMenu() {
  // If the menu cannot be found, nothing is shown. The loaded menu is destroyed once
  // TrackPopupMenu returns, and the chosen command arrives as WM_COMMAND in OnCommand.
  HMENU menu = ::LoadMenu(m_hResources, MAKEINTRESOURCE(IDR_POPUP_MENU));
  if (!menu) return;
  CRect r;
  m_menuButton.GetWindowRect(&r);
  ::TrackPopupMenu(::GetSubMenu(menu, 0), TPM_RIGHTBUTTON, r.left, r.bottom + 1, 0, m_hWnd, nullptr);
  ::DestroyMenu(menu);
}

void CDemoDlg::OnInitMenuPopup(CMenu* pMenu, UINT, BOOL bSysMenu) {
  // Default runs first, and the system menu is left untouched.
  Default();
  if (!bSysMenu && pMenu) PrepareMenuPopup(pMenu->m_hMenu, this);
}

void CDemoDlg::OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMeasureItemStruct) {
  MeasureMenuItem(lpMeasureItemStruct);
  CBitmapDialog::OnMeasureItem(nIDCtl, lpMeasureItemStruct);
}

void CDemoDlg::OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct) {
  DrawMenuItem(lpDrawItemStruct);
  CBitmapDialog::OnDrawItem(nIDCtl, lpDrawItemStruct);
}

LRESULT CDemoDlg::OnMenuChar(UINT nChar, UINT nFlags, CMenu* pMenu) {
  // Windows cannot match mnemonics on owner-drawn items, because it has no text for them, so the
  // helper searches instead.
  if (pMenu && IsMenuOwnerDrawn(pMenu->m_hMenu)) return FindMenuMnemonic(pMenu->m_hMenu, nChar, nFlags);
  return Default();
}

LRESULT CDemoDlg::OnPaletteColour(WPARAM wParam, LPARAM) {
  char text[64];
  // wParam holds a COLORREF; for example, RGB(255, 128, 0) becomes "Colour FF8000".
  std::snprintf(text, sizeof text, "Colour %02X%02X%02X", GetRValue(wParam), GetGValue(wParam), GetBValue(wParam));
  SetDlgItemText(IDC_DEMO_COLOUR_TEXT, text);
  return 0;
}

void CDemoDlg::ShowRange() {
  double left, right;
  m_slider.GetSelection(left, right);
  char text[96];
  // %.0f rounds the double positions, so 250.4 is shown as 250.
  std::snprintf(text, sizeof text, "Start %.0f   Stop %.0f", left, right);
  SetDlgItemText(IDC_DEMO_RANGE_TEXT, text);
}

LRESULT CDemoDlg::OnRangeChanged(WPARAM, LPARAM) {
  ShowRange();
  return 0;
}
