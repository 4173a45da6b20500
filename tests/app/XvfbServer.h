// A private X server for a window test, its own for the whole test. The server picks a free display
// number itself and says which once it listens; starting and stopping one happens under a lock
// shared by every test, and a server counts as started only once the display's socket is found to
// be this very server's and a client has reached it. It never resets when its last client leaves
// (a reset builds its keyboard anew and reopens what it listens on while other tests start and
// stop theirs), and it is stopped by its own process id only.
#pragma once

#include <sys/types.h>

#include <string>

namespace apptest {

// Ends a child process: asked to stop, killed when it has not after `seconds`; `pid` is -1
// afterwards.
void StopProcess(pid_t& pid, double seconds = 3);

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
  // True while the server started is running and still answers on its display; otherwise false
  // with why (how it ended and the last lines it wrote) in `error`.
  bool StillServing(std::string* error);

 private:
  bool StartOnce(const std::string& geometry, std::string* error);
  std::string LogTail() const;

  pid_t pid_ = -1;
  int status_ = -1;  // the wait status once it ended by itself
  std::string display_;
  std::string log_;  // what the server wrote
};

}  // namespace apptest
