// Modal loops: while a dialog, a message box or a file picker is up, every window of the thread
// keeps getting its paint, timer, posted and sent messages; only the disabled owner gets no input.
#pragma once

#include <functional>

#include "platform/user/winuser.h"

class QDialog;
class QWidget;

namespace user {

// The owner's side of a modal window: the owner is deactivated (a dialog remembers its focus
// control then) and disabled; on the way out it is enabled and activated again, which gives the
// focus back.
class ModalOwner {
 public:
  // `owner` may be any window of the owner's tree, or null.
  explicit ModalOwner(HWND owner);
  ~ModalOwner();
  ModalOwner(const ModalOwner&) = delete;
  ModalOwner& operator=(const ModalOwner&) = delete;
  HWND top() const { return top_; }
  // The platform window that shows the owner (a parent for a native dialog), or null.
  QWidget* NativeParent() const;
  // Enables the owner again before the modal window goes away (a dialog of ours is destroyed
  // after, so that the activation passes back to an enabled owner).
  void Release();

 private:
  HWND top_ = nullptr;
  bool reenable_ = false;
  bool released_ = false;
};

// Retrieves and dispatches the thread's messages until `ended` is true. `filter` sees every
// message first and returns true for one it has handled (dialog keys). On WM_QUIT the quit is
// posted again for the outer loop and false is returned.
bool RunModalLoop(const std::function<bool()>& ended, const std::function<bool(MSG&)>& filter = {});

// Shows a native dialog over the owner's window, modal to it, and runs the modal loop until the
// dialog is closed; its result (QDialog::Accepted or Rejected; Rejected when the thread quits).
int RunNativeDialog(QDialog& dialog, const ModalOwner& scope);

// Wakes a modal loop whose end was decided outside the message queue (a native dialog closed).
void WakeModalLoop();

}  // namespace user
