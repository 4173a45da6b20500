// A private X server for a window test. Servers of tests running side by side each pick a free
// display number; starting and stopping one happens under a lock shared by every test, so one
// server never takes a number another is still giving up, and a server counts as started only once
// a client has reached it.
#pragma once

#include <sys/types.h>

#include <string>

namespace apptest {

// Ends a child process: asked to stop, killed when it has not after three seconds; `pid` is -1
// afterwards.
void StopProcess(pid_t& pid);

class XvfbServer {
 public:
  XvfbServer() = default;
  ~XvfbServer() { Stop(); }
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // Starts a server with one screen of `geometry` ("1280x1024x24"); false with why in `error`.
  bool Start(const std::string& geometry, std::string* error);
  void Stop();
  // ":N" once started.
  const std::string& display() const { return display_; }

 private:
  bool StartOnce(const std::string& geometry, std::string* error);

  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace apptest
