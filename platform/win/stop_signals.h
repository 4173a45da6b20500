// The system asking the program to end: SIGINT (Ctrl+C in its terminal), SIGTERM (logout, kill)
// and SIGHUP (its terminal closed). A program that writes files must answer them as the user's own
// stop, not die with a half-written file. The handler only records the signal and wakes a pipe;
// the program acts on it outside the handler: a loop that looks at g_nStopSignal, or a
// StopSignalWatch that calls back on a thread of its own.
#pragma once

#include <signal.h>

#include <functional>
#include <thread>

// The stop signal received, 0 while none came.
extern volatile sig_atomic_t g_nStopSignal;

// Installs the handler and unblocks the three signals (a parent may have blocked them), so that a
// signal that came before is taken now; one that was ignored when the program started (nohup)
// stays ignored. SIGPIPE and SIGXFSZ are ignored: a write to a closed pipe or past the file size
// limit then fails (EPIPE, EFBIG) and is reported as the failed write it is. Called first thing
// in main.
void CatchStopSignals();

// Calls onStop(signal) once, on a thread of its own, when a stop signal comes (at once when one
// came before it was made). Destroying it ends the thread without a call.
class StopSignalWatch {
 public:
  explicit StopSignalWatch(std::function<void(int)> onStop);
  ~StopSignalWatch();
  StopSignalWatch(const StopSignalWatch&) = delete;
  StopSignalWatch& operator=(const StopSignalWatch&) = delete;

 private:
  void Watch();

  std::function<void(int)> onStop_;
  int quit_ = -1;  // an eventfd: written by the destructor
  std::thread thread_;
};
