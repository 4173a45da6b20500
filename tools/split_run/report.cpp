/*
 * Writes the report to standard output and remembers the first failed write. After that, Report
 * skips all output, StopAsked turns true, and StopReason names either the signal or the lost
 * output.
 */
#include "tools/split_run/report.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/win/stop_signals.h"

namespace {
int g_nLostErrno = 0;
char g_szReason[128];
}  // namespace

bool Report(const char* pszFormat, ...) {
  if (g_nLostErrno) return false;
  va_list args;
  va_start(args, pszFormat);
  errno = 0;
  const bool bWritten = std::vfprintf(stdout, pszFormat, args) >= 0 && std::fflush(stdout) == 0;
  va_end(args);
  // EIO is kept when the failing call left errno at 0, so ReportLost never returns 0 after a
  // failure.
  if (!bWritten) g_nLostErrno = errno ? errno : EIO;
  return bWritten;
}

int ReportLost() { return g_nLostErrno; }

bool StopAsked() { return g_nStopSignal != 0 || g_nLostErrno != 0; }

const char* StopReason() {
  if (g_nStopSignal)
    std::snprintf(g_szReason, sizeof g_szReason, "stopped by signal %d", static_cast<int>(g_nStopSignal));
  else
    std::snprintf(g_szReason, sizeof g_szReason, "stopped: the standard output was closed (%s)",
                  std::strerror(g_nLostErrno));
  return g_szReason;
}
