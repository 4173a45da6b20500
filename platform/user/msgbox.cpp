// Message boxes: a native Qt dialog, or the handler a test installed.
#include <QApplication>
#include <QMessageBox>

#include "platform/user/core.h"
#include "platform/user/hooks.h"
#include "platform/user/modal.h"

namespace user {
namespace {
// The installed handler lives in a function-local static; an empty std::function means no handler
// is installed.
MessageBoxHandler& Handler() {
  static MessageBoxHandler handler;
  return handler;
}

int NativeBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
  // Without a QApplication no widget can be shown, so 0 is returned, which is none of the ID
  // values.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return 0;  // no way to ask: failure
  QMessageBox box;
  box.setText(QString::fromUtf8(text.c_str()));
  box.setWindowTitle(QString::fromUtf8(caption.c_str()));
  // Icon bits outside the four handled cases leave the box without an icon.
  switch (type & MB_ICONMASK) {
    case MB_ICONERROR:
      box.setIcon(QMessageBox::Critical);
      break;
    case MB_ICONQUESTION:
      box.setIcon(QMessageBox::Question);
      break;
    case MB_ICONWARNING:
      box.setIcon(QMessageBox::Warning);
      break;
    case MB_ICONINFORMATION:
      box.setIcon(QMessageBox::Information);
      break;
  }
  // Pairs each Qt button with the ID returned when it is clicked, in the order the buttons are
  // listed.
  struct Choice {
    QMessageBox::StandardButton button;
    int id;
  };
  std::vector<Choice> choices;
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
      choices = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
      break;
    case MB_ABORTRETRYIGNORE:
      choices = {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
      break;
    case MB_YESNOCANCEL:
      choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
      break;
    case MB_YESNO:
      choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
      break;
    case MB_RETRYCANCEL:
      choices = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
      break;
    // MB_OK and any unknown type get a single OK button.
    default:
      choices = {{QMessageBox::Ok, IDOK}};
  }
  QMessageBox::StandardButtons buttons;
  for (auto& c : choices) buttons |= c.button;
  box.setStandardButtons(buttons);
  // MB_DEFBUTTON2 only takes effect when there are at least two buttons; any other default-button
  // value picks the first.
  size_t def = (type & MB_DEFBUTTON2) && choices.size() > 1 ? 1 : 0;
  box.setDefaultButton(choices[def].button);
  // The box runs in the thread's modal loop, so the program's windows go on painting and their
  // timers and posted messages are served; only the owner, disabled, gets no input.
  ModalOwner scope(owner);
  // The dialog's own result code is not used; the clicked button decides the answer.
  RunNativeDialog(box, scope);
  // When the box is closed without a button (the close box or Escape), clickedButton gives no
  // standard button, so the loop below finds no match.
  const QMessageBox::StandardButton result = box.standardButton(box.clickedButton());
  for (auto& c : choices)
    if (c.button == result) return c.id;
  // In that case a lone OK box answers IDOK and every other kind answers IDCANCEL.
  return (type & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
}
}  // namespace

void SetMessageBoxHandler(MessageBoxHandler handler) { Handler() = std::move(handler); }

}  // namespace user

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  // A null text becomes empty and a null caption becomes "Error".
  std::string t = text ? text : "", c = caption ? caption : "Error";
  // An installed handler replaces the native box entirely and gets the already defaulted strings.
  if (auto& handler = user::Handler()) return handler(owner, t, c, type);
  return user::NativeBox(owner, t, c, type);
}

// Beeps only when a QApplication exists, but always reports success.
int MessageBeep(UINT) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::beep();
  return TRUE;
}
