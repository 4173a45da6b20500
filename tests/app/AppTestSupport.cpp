/*
 * Sets up what the window tests share. InitOnce does its work on the first call only: it starts
 * Qt, quiets the FFmpeg log and registers the platform layers and the program resources.
 * MessageBoxScript installs a message box handler while it lives. PumpUntil polls a condition
 * between passes of the message queue, and MakeEmptyFolder recreates a folder named per process.
 */
#include "tests/app/AppTestSupport.h"

#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "app/ScisselApp.h"
#include "platform/user/hooks.h"
#include "resources/ProgramResources.h"
#include "tests/media/internal.h"

namespace apptest {

void InitOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  static int argc = 1;
  static char arg0[] = "app_test";
  static char* argv[] = {arg0, nullptr};
  // Kept to the end of the process: destroying it among the other statics at exit crashes.
  new QApplication(argc, argv);
  scissel::testmedia::QuietFfmpegLog();
  RegisterPlatformLayers();
  RegisterProgramResources(AfxGetInstanceHandle());
}

MessageBoxScript::MessageBoxScript(int answer) : answer(answer) {
  // The handler reads the answer through `this` at each box, so changing `answer` later changes
  // the replies that follow; the destructor removes the handler.
  user::SetMessageBoxHandler([this](HWND, const std::string& text, const std::string&, UINT) {
    texts.push_back(text);
    return this->answer;
  });
}

MessageBoxScript::~MessageBoxScript() { user::SetMessageBoxHandler(nullptr); }

bool PumpUntil(const std::function<bool()>& done, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    // The deadline is checked only after `done` has failed, so a condition that holds at the last
    // moment still gives true.
    if (std::chrono::steady_clock::now() > end) return false;
    user::PumpMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::string MakeEmptyFolder(const std::string& name) {
  const char* root = std::getenv("SCISSEL_TEST_TMP");
  std::filesystem::path folder = std::filesystem::path(root ? root : std::filesystem::temp_directory_path().string()) /
                                 ("app-" + name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder.string();
}

}  // namespace apptest
