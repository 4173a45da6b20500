#include "tests/app/XvfbServer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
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

// The process listening on the display's socket (the abstract one that clients try first, or the
// one in /tmp/.X11-unix), -1 when none answers.
pid_t ListenerOf(const std::string& number, bool abstract) {
  const std::string name = "/tmp/.X11-unix/X" + number;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const size_t offset = abstract ? 1 : 0;
  if (name.size() + offset >= sizeof address.sun_path) return -1;
  std::memcpy(address.sun_path + offset, name.data(), name.size());
  // An abstract name is its bytes after the leading zero; a file name ends with one.
  const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  pid_t pid = -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0) pid = peer.pid;
  }
  ::close(fd);
  return pid;
}

// True when a client can open the display (xdotool is what every window test drives it with).
bool Answers(const std::string& display) {
  const std::string command = "DISPLAY=" + display + " timeout 10 xdotool getdisplaygeometry >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

std::string LogFolder() {
  const char* folder = std::getenv("SCISSEL_TEST_TMP");
  return folder && *folder ? folder : "/tmp";
}

}  // namespace

void StopProcess(pid_t& pid, double seconds) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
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
    // Ten seconds, as below: a server killed while it sets up leaves its files behind.
    StopProcess(pid_, 10);
  }
  return false;
}

void XvfbServer::Stop() {
  if (pid_ > 0) {
    DisplayLock lock;
    // A server that never resets is idle here and ends at once; killed, it would leave its
    // socket in /tmp/.X11-unix for the next server on its number to clear.
    StopProcess(pid_, 10);
  }
  if (!log_.empty()) {
    ::unlink(log_.c_str());
    log_.clear();
  }
}

bool XvfbServer::StillServing(std::string* error) {
  if (pid_ > 0 && ::waitpid(pid_, &status_, WNOHANG) == pid_) pid_ = -1;
  std::ostringstream why;
  if (pid_ <= 0) {
    why << "the X server of " << display_ << " has ended";
    if (status_ != -1 && WIFSIGNALED(status_)) why << " by signal " << WTERMSIG(status_);
    if (status_ != -1 && WIFEXITED(status_)) why << " with exit code " << WEXITSTATUS(status_);
  } else if (const pid_t listener = ListenerOf(display_.substr(1), true); listener != pid_) {
    why << "the display " << display_ << " is answered by process " << listener << ", not by its X server " << pid_;
  } else {
    return true;
  }
  *error = why.str() + LogTail();
  return false;
}

std::string XvfbServer::LogTail() const {
  std::ifstream in(log_);
  std::string line, tail;
  for (int n = 0; std::getline(in, line) && n < 200; ++n)
    if (!line.empty()) tail += "\n  " + line;
  return tail.empty() ? std::string() : "; it wrote:" + tail;
}

bool XvfbServer::StartOnce(const std::string& geometry, std::string* error) {
  if (!log_.empty()) ::unlink(log_.c_str());
  std::string logName = LogFolder() + "/xvfb-XXXXXX";
  const int logFd = ::mkstemp(logName.data());
  log_ = logFd >= 0 ? logName : std::string();
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    if (logFd >= 0) ::close(logFd);
    *error = "no pipe";
    return false;
  }
  // The server gets the pipe as descriptor 3 and its log as its output, and nothing else of this
  // process: no descriptor another child waits on stays open in it.
  const char* argv[] = {"Xvfb",           "-displayfd", "3",   "-screen",  "0",
                        geometry.c_str(), "-nolisten",  "tcp", "-noreset", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  if (logFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, logFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, logFd, STDERR_FILENO);
  }
  posix_spawn_file_actions_addclosefrom_np(&actions, 4);
  status_ = -1;
  const int rc = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (logFd >= 0) ::close(logFd);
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
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
    *error = "Xvfb gave no display number" + LogTail();
    return false;
  }
  display_ = ":" + number;
  // Both of the display's sockets are this server's: a client reaches no other test's server.
  for (const bool abstract : {true, false}) {
    if (const pid_t listener = ListenerOf(number, abstract); listener != pid_) {
      *error = "Xvfb said " + display_ + " but its " + (abstract ? "abstract" : "file") +
               " socket is held by process " + std::to_string(listener) + LogTail();
      return false;
    }
  }
  if (!Answers(display_)) {
    *error = "Xvfb said " + display_ + " but no client could open it" + LogTail();
    return false;
  }
  return true;
}

}  // namespace apptest
