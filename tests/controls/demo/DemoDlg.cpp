#include "tests/controls/demo/DemoDlg.h"

#include <QLinearGradient>
#include <QPainter>

#include <cstdio>

#include "platform/user/dialog.h"

void RegisterDemoResources() {
  user::DialogTemplate t;
  t.style = WS_POPUP | DS_SETFONT;
  t.cx = 240;  // 360 x 195 pixels
  t.cy = 120;
  t.title = "Scissel controls";
  auto add = [&](const char* cls, const char* text, int id, DWORD style, short x, short y, short cx, short cy) {
    t.items.push_back({style | WS_VISIBLE, 0, x, y, cx, cy, id, cls, text});
  };
  add("Static", "Scissel controls", -1, SS_LEFT | WS_GROUP, 12, 8, 120, 10);
  add("Static", "", IDC_DEMO_CLOCK, SS_LEFT, 40, 26, 160, 36);
  add("Static", "Range Select", -1, SS_LEFT | WS_GROUP, 12, 72, 80, 8);
  add("MFCRangeSlider", "Range Select", IDC_DEMO_SLIDER, WS_TABSTOP, 12, 82, 216, 12);
  add("Static", "", IDC_DEMO_RANGE_TEXT, SS_LEFT | WS_GROUP, 12, 100, 216, 10);
  user::RegisterDialogResource(AfxGetInstanceHandle(), IDD_DEMO, t);

  // The skin: a dark blue gradient with a lighter panel behind the display.
  QImage skin(360, 195, QImage::Format_RGB32);
  QPainter p(&skin);
  QLinearGradient g(0, 0, 0, 195);
  g.setColorAt(0, QColor(38, 62, 112));
  g.setColorAt(1, QColor(12, 20, 44));
  p.fillRect(skin.rect(), g);
  p.setPen(QColor(120, 150, 210));
  p.drawRect(0, 0, 359, 194);
  p.fillRect(QRect(54, 38, 252, 66), QColor(4, 8, 16));
  p.setPen(QColor(70, 100, 160));
  p.drawRect(QRect(53, 37, 253, 67));
  p.end();
  user::RegisterBitmapResource(AfxGetInstanceHandle(), IDB_DEMO_SKIN, skin);
}

BEGIN_MESSAGE_MAP(CDemoDlg, CBitmapDialog)
  ON_REGISTERED_MESSAGE(RANGE_CHANGED, OnRangeChanged)
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

// Light text on the dark skin; the base makes the labels transparent.
HBRUSH CDemoDlg::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor) {
  HBRUSH brush = CBitmapDialog::OnCtlColor(pDC, pWnd, nCtlColor);
  if (nCtlColor == CTLCOLOR_STATIC) pDC->SetTextColor(RGB(220, 230, 255));
  return brush;
}

void CDemoDlg::DoDataExchange(CDataExchange* pDX) {
  CBitmapDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_DEMO_SLIDER, m_slider);
  DDX_Control(pDX, IDC_DEMO_CLOCK, m_clock);
}

BOOL CDemoDlg::OnInitDialog() {
  CBitmapDialog::OnInitDialog();
  LoadBackgroundBitmap(IDB_DEMO_SKIN);
  m_slider.SetLimits(0, 1000);
  m_slider.SetSelection(250, 750);
  m_slider.SetVisibleSpan(0, 1000);
  m_clock.SetDisplayText("01:23:45");
  ShowRange();
  return TRUE;
}

void CDemoDlg::ShowRange() {
  double left, right;
  m_slider.GetSelection(left, right);
  char text[96];
  std::snprintf(text, sizeof text, "Start %.0f   Stop %.0f", left, right);
  SetDlgItemText(IDC_DEMO_RANGE_TEXT, text);
}

LRESULT CDemoDlg::OnRangeChanged(WPARAM, LPARAM) {
  ShowRange();
  return 0;
}
