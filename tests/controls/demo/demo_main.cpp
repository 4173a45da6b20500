// Opens the controls demo in a real window (run it by hand to look at the controls).
#include <QApplication>

#include "tests/controls/demo/DemoDlg.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  CWinApp winApp("Scissel controls");
  RegisterDemoResources();
  CDemoDlg dlg;
  return dlg.DoModal() == -1 ? 1 : 0;
}
