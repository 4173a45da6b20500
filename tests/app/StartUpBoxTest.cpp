// Start-up when the media runtime cannot be registered: the program says so instead of ending
// without a sign. Its own executable: it makes allocations through new (std::nothrow) fail, and
// the runtime is registered only once per process.
#include <gtest/gtest.h>

#include <QApplication>
#include <atomic>
#include <new>
#include <string>
#include <vector>

#include "app/ScisselApp.h"
#include "platform/user/hooks.h"
#include "tests/engine/NothrowFailure.h"

namespace {

CScisselApp g_startUpApp;

TEST(StartUpBoxes, AMediaRuntimeThatCannotBeStartedIsReported) {
  static int argc = 1;
  static char arg0[] = "startup_test";
  static char* argv[] = {arg0, nullptr};
  new QApplication(argc, argv);  // kept to the end of the process
  std::vector<std::string> texts;
  // The runtime's objects cannot be made while it registers; memory comes back with the box.
  user::SetMessageBoxHandler([&](HWND, const std::string& text, const std::string&, UINT) {
    g_failNothrowNew = false;
    texts.push_back(text);
    return IDOK;
  });
  // Should the program go on to its main window, the window is closed again so the test ends.
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 200, [](HWND, UINT, UINT_PTR, DWORD) {
    g_failNothrowNew = false;
    if (CWnd* pMain = g_startUpApp.m_pMainWnd; pMain && pMain->m_hWnd) pMain->PostMessage(WM_COMMAND, IDCANCEL);
  });
  g_failNothrowNew = true;
  const BOOL result = g_startUpApp.InitInstance();
  g_failNothrowNew = false;
  ::KillTimer(nullptr, timer);
  user::SetMessageBoxHandler(nullptr);
  EXPECT_FALSE(result);
  EXPECT_EQ(texts, std::vector<std::string>{"The media runtime could not be started."});
  EXPECT_EQ(g_startUpApp.m_pMainWnd, nullptr);
}

}  // namespace
