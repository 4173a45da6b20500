#include "platform/user/modal.h"

#include <QDialog>
#include <QWidget>
#include <QWindow>

#include "platform/user/core.h"

namespace user {

ModalOwner::ModalOwner(HWND owner) {
  top_ = owner && IsWindow(owner) ? GetAncestor(owner, GA_ROOT) : nullptr;
  if (!top_) return;
  // Deactivated first, while the focus is still inside, so that a dialog saves its focus control.
  if (GetActiveWindow() == top_) SetActiveWindow(nullptr);
  reenable_ = IsWindowEnabled(top_);
  if (reenable_) EnableWindow(top_, FALSE);
}

void ModalOwner::Release() {
  if (released_) return;
  released_ = true;
  if (reenable_ && IsWindow(top_)) EnableWindow(top_, TRUE);
}

ModalOwner::~ModalOwner() {
  Release();
  // The owner takes the activation back unless another window of the thread has it by now.
  if (top_ && IsWindow(top_) && IsWindowEnabled(top_) && IsWindowVisible(top_)) {
    HWND active = GetActiveWindow();
    if (!active || !IsWindowVisible(active)) SetActiveWindow(top_);
  }
}

QWidget* ModalOwner::NativeParent() const {
  Presenter* p = CurrentPresenter();
  return p && top_ ? p->NativeWidget(top_) : nullptr;
}

bool RunModalLoop(const std::function<bool()>& ended, const std::function<bool(MSG&)>& filter) {
  MSG msg;
  while (!ended()) {
    if (!GetMessage(&msg, nullptr, 0, 0)) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return false;
    }
    if (filter && filter(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return true;
}

int RunNativeDialog(QDialog& dialog, const ModalOwner& scope) {
  // The system's boxes and pickers offer neither minimize nor maximize.
  dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                        Qt::WindowCloseButtonHint);
  if (QWidget* parent = scope.NativeParent(); parent && parent->windowHandle()) {
    // A transient parent rather than a parent widget: the dialog stays the caller's, whatever
    // becomes of the owner's window meanwhile. It opens where the platform centres it (a message
    // box in the middle of the screen, as the system's own boxes open).
    dialog.winId();
    dialog.windowHandle()->setTransientParent(parent->windowHandle());
    dialog.setWindowModality(Qt::WindowModal);
  } else {
    dialog.setWindowModality(Qt::ApplicationModal);
  }
  bool finished = false;
  QMetaObject::Connection ended = QObject::connect(&dialog, &QDialog::finished, [&finished] {
    finished = true;
    WakeModalLoop();
  });
  dialog.show();
  const bool closed = RunModalLoop([&finished] { return finished; });
  QObject::disconnect(ended);
  if (!closed) {
    dialog.reject();
    return QDialog::Rejected;
  }
  return dialog.result();
}

void WakeModalLoop() { PostMessage(nullptr, WM_NULL, 0, 0); }

}  // namespace user
