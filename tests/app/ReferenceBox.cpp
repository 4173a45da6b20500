// One message box shown as the program shows an error box (its text, the error icon, OK), under
// the display a window test runs, so that the test can compare the program's box with it pixel
// for pixel. Arguments: the text, the title.
#include <QApplication>
#include <QMessageBox>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  QApplication app(argc, argv);
  QMessageBox box;
  box.setText(QString::fromUtf8(argv[1]));
  box.setWindowTitle(QString::fromUtf8(argv[2]));
  box.setIcon(QMessageBox::Critical);
  box.setStandardButtons(QMessageBox::Ok);
  box.setDefaultButton(QMessageBox::Ok);
  return box.exec() == QMessageBox::Ok ? 0 : 1;
}
