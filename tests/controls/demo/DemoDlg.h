// A small skinned dialog that shows the controls together: a background bitmap, transparent
// labels, a range slider and a segment display.
#pragma once

#include "controls/BitmapDialog.h"
#include "controls/Digistring.h"
#include "controls/RangeSlider.h"

enum {
  IDD_DEMO = 700,
  IDB_DEMO_SKIN = 701,
  IDC_DEMO_SLIDER = 1026,
  IDC_DEMO_CLOCK = 1004,
  IDC_DEMO_RANGE_TEXT = 1011,
};

// Registers the dialog template and the generated skin under the program's module.
void RegisterDemoResources();

class CDemoDlg : public CBitmapDialog {
 public:
  CDemoDlg() : CBitmapDialog(IDD_DEMO) {}
  CRangeSlider m_slider;
  CDigistring m_clock;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  LRESULT OnRangeChanged(WPARAM wParam, LPARAM lParam);
  HBRUSH OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
  void ShowRange();
  DECLARE_MESSAGE_MAP()
};
