#include "tests/app/XvfbServer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace apptest {

namespace {

// Held while a server starts or stops; every test process takes the same file.
class DisplayLock {
 public:
  DisplayLock() {
    fd_ = ::open("/tmp/scissel-test-xvfb.lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~DisplayLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  DisplayLock(const DisplayLock&) = delete;
  DisplayLock& operator=(const DisplayLock&) = delete;

 private:
  int fd_ = -1;
};

// True when a client can open the display (xdotool is what every window test drives it with).
bool Answers(const std::string& display) {
  const std::string command = "DISPLAY=" + display + " timeout 10 xdotool getdisplaygeometry >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

}  // namespace

void StopProcess(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 150; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) {
      pid = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  pid = -1;
}

bool XvfbServer::Start(const std::string& geometry, std::string* error) {
  DisplayLock lock;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (StartOnce(geometry, error)) return true;
    StopProcess(pid_);
  }
  return false;
}

void XvfbServer::Stop() {
  if (pid_ <= 0) return;
  DisplayLock lock;
  StopProcess(pid_);
}

bool XvfbServer::StartOnce(const std::string& geometry, std::string* error) {
  int fds[2];
  if (::pipe(fds) != 0) {
    *error = "no pipe";
    return false;
  }
  const std::string fd = std::to_string(fds[1]);
  const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", geometry.c_str(), "-nolisten", "tcp", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  const int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    pid_ = -1;
    *error = "Xvfb could not be started";
    return false;
  }
  // The server writes its display number once it accepts clients.
  std::string number;
  char c;
  while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(fds[0]);
  if (number.empty()) {
    *error = "Xvfb gave no display number";
    return false;
  }
  display_ = ":" + number;
  if (!Answers(display_)) {
    *error = "Xvfb said " + display_ + " but no client could open it";
    return false;
  }
  return true;
}

}  // namespace apptest
