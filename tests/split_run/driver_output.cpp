/*
 * Records which stop signal arrived in a flag that only the handler writes, and escapes file names
 * so each one fits on one output line.
 */
#include "tests/split_run/driver_output.h"

#include <cstdio>

volatile sig_atomic_t g_nStopSignal = 0;

namespace {
void OnStopSignal(int signal) { g_nStopSignal = signal; }
}  // namespace

void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

// Bytes are compared unsigned, so bytes above 0x7F pass through unchanged, while a tab becomes
// \x09.
std::string EscapedName(const char* name) {
  std::string text;
  for (const char* p = name; *p; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == '\\') {
      text += "\\\\";
    } else if (c < 0x20 || c == 0x7F) {
      char code[8];
      std::snprintf(code, sizeof(code), "\\x%02x", c);
      text += code;
    } else {
      text += static_cast<char>(c);
    }
  }
  return text;
}
