#include "platform/win/stop_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <system_error>

volatile sig_atomic_t g_nStopSignal = 0;

namespace {

// The self-pipe: the handler writes a byte, a watcher wakes on the read end.
int g_wake[2] = {-1, -1};

void OnStopSignal(int signal) {
  const int saved = errno;
  g_nStopSignal = signal;
  if (g_wake[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(g_wake[1], &byte, 1);  // a full pipe is awake already
  }
  errno = saved;
}

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kFailedWriteSignals[] = {SIGPIPE, SIGXFSZ};

// The stop signals this program took over return to the system's default action.
void GiveStopSignalsBack() {
  for (int signal : kStopSignals) {
    struct sigaction now {};
    if (sigaction(signal, nullptr, &now) == 0 && now.sa_handler == OnStopSignal) std::signal(signal, SIG_DFL);
  }
}

}  // namespace

void CatchStopSignals() {
  if (g_wake[0] < 0 && pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigset_t stops;
  sigemptyset(&stops);
  for (int signal : kStopSignals) {
    // A signal ignored by whoever started the program (nohup ignores SIGHUP) stays ignored: the
    // stop it stands for is one the user asked not to get.
    struct sigaction before {};
    if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
    sigaddset(&stops, signal);
  }
  sigprocmask(SIG_UNBLOCK, &stops, nullptr);
  // A write to a pipe nobody reads, or past the file size limit, fails with EPIPE or EFBIG like
  // any failed write, which the writer reports; by default either would end the program at once,
  // leaving the file in work behind.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int signal : kFailedWriteSignals) sigaction(signal, &ignore, nullptr);
}

StopSignalWatch::StopSignalWatch(std::function<void(int)> onStop)
    : onStop_(std::move(onStop)), quit_(eventfd(0, EFD_CLOEXEC)) {
  // Without a way to end it the thread could not be joined; the flag is still set then.
  if (quit_ < 0) return;
  try {
    thread_ = std::thread([this] { Watch(); });
  } catch (const std::system_error&) {
    // No thread to watch with: a stop that came already is answered now, and a later one ends
    // the program as it would by default, rather than being recorded and never acted on.
    close(quit_);
    quit_ = -1;
    GiveStopSignalsBack();
    if (const int signal = g_nStopSignal; signal && onStop_) onStop_(signal);
  }
}

StopSignalWatch::~StopSignalWatch() {
  if (quit_ < 0) return;
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = write(quit_, &one, sizeof one);
  if (thread_.joinable()) thread_.join();
  close(quit_);
}

void StopSignalWatch::Watch() {
  for (;;) {
    if (const int signal = g_nStopSignal) {
      if (onStop_) onStop_(signal);
      return;
    }
    // Without the pipe (CatchStopSignals not called, or no descriptor left) only the quit wakes.
    pollfd fds[2] = {{quit_, POLLIN, 0}, {g_wake[0], POLLIN, 0}};
    if (poll(fds, g_wake[0] >= 0 ? 2 : 1, -1) < 0 && errno != EINTR) return;
    if (fds[0].revents) return;
    char bytes[16];
    while (g_wake[0] >= 0 && read(g_wake[0], bytes, sizeof bytes) > 0) {
    }
  }
}
