/*
 * The handler only stores the signal number in a sig_atomic_t flag. CatchStopSignals installs it
 * for SIGINT and SIGTERM and unblocks both, so pending ones arrive.
 */
#include "tools/split_run/stop_signals.h"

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
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  sigprocmask(SIG_UNBLOCK, &stops, nullptr);
}
