// Helpers for window tests: a GUI application object for fonts (no presenter: windows stay in
// memory), a recording window class and a pump.
#pragma once

#include <QGuiApplication>

#include <string>
#include <vector>

#include "platform/user/hooks.h"
#include "platform/user/winuser.h"

namespace testing_ui {

inline void EnsureGuiApp() {
  static int argc = 1;
  static char arg0[] = "test";
  static char* argv[] = {arg0, nullptr};
  if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
}

struct Logged {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

inline std::vector<Logged>& Log() {
  static std::vector<Logged> log;
  return log;
}

// A window class that records every message and otherwise does the default handling.
inline LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Log().push_back({hwnd, message, wParam, lParam});
  return DefWindowProc(hwnd, message, wParam, lParam);
}

inline const char* RecordingClass(UINT style = 0) {
  static std::string names[2];
  int slot = style & CS_DBLCLKS ? 1 : 0;
  if (names[slot].empty()) {
    names[slot] = slot ? "TestRecorderDbl" : "TestRecorder";
    WNDCLASS wc{};
    wc.style = style;
    wc.lpfnWndProc = RecordingProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<ULONG_PTR>(5 + 1));  // COLOR_WINDOW + 1
    wc.lpszClassName = names[slot].c_str();
    RegisterClass(&wc);
  }
  return names[slot].c_str();
}

// The messages of `wanted` that reached windows since the log was cleared, in order.
inline std::vector<std::pair<HWND, UINT>> Filter(std::initializer_list<UINT> wanted) {
  std::vector<std::pair<HWND, UINT>> out;
  for (auto& l : Log())
    for (UINT w : wanted)
      if (l.message == w) out.emplace_back(l.hwnd, l.message);
  return out;
}

inline void Pump() { user::PumpMessages(); }

}  // namespace testing_ui
