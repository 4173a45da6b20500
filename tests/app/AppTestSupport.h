// What the window tests share: the Qt application, the platform layers, message boxes answered
// by a script, and pumping the queue until something is true.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/user/winuser.h"

namespace apptest {

// Starts Qt, the platform layers and the test templates once per process.
void InitOnce();

// Records every message box and answers it with `answer` (IDOK, IDYES, IDNO...).
class MessageBoxScript {
 public:
  explicit MessageBoxScript(int answer = IDOK);
  ~MessageBoxScript();
  std::vector<std::string> texts;
  int answer;
};

// Pumps messages until `done` is true or `seconds` pass; the final value of `done`.
bool PumpUntil(const std::function<bool()>& done, double seconds);

// A fresh, empty folder under the tests' temporary folder.
std::string MakeEmptyFolder(const std::string& name);

}  // namespace apptest
