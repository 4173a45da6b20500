/*
 * Runs window tests against a private X display. StartDisplay brings up the XvfbServer and records
 * its display name. Spawn then starts the program and the helper with DISPLAY pointing there, and
 * every query or input is a shell command (xdotool, xprop, xwininfo, import) run with that same
 * DISPLAY. StartDisplay must therefore come first, because display_ stays empty until it succeeds.
 * The pid fields hold -1 when nothing has been started, a failure leaves its reason in error_, and
 * the wait helpers poll about every 100 ms until their deadline.
 */
#include "tests/app/GuiSession.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

// The POSIX process environment; each child gets a copy of it with the display variables replaced.
extern char** environ;

namespace apptest {

namespace {

// Uses the shell's `command -v` with its output discarded, so only the exit status decides: 0
// means the tool was found.
bool OnPath(const char* program) {
  const std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// Wraps text in single quotes for sh, turning each embedded quote into close, escaped quote,
// reopen: `it's` becomes `'it'\''s'`, one literal argument.
std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

// The helper and the program are stopped before the window manager, and the server is stopped
// last, after every process that was started on it.
GuiSession::~GuiSession() {
  Stop(helper_);
  Stop(program_);
  Stop(windowManager_);
  server_.Stop();
}

// Takes the pid by reference so StopProcess can act on the member itself.
void GuiSession::Stop(pid_t& pid) { StopProcess(pid); }

// When the server answers, a sentence naming the display; otherwise the reason StillServing wrote
// into `why`.
std::string GuiSession::DisplayState() {
  std::string why;
  return server_.StillServing(&why) ? "the display " + display_ + " still answers" : why;
}

// All three tools are checked before the server starts, so a missing one is reported by name and
// no server is left running.
bool GuiSession::StartDisplay() {
  for (const char* tool : {"Xvfb", "xdotool", "import"}) {
    if (!OnPath(tool)) {
      error_ = std::string(tool) + " is not installed";
      return false;
    }
  }
  // The argument is Xvfb's screen geometry, width x height x depth.
  if (!server_.Start("1280x1024x24", &error_)) return false;
  display_ = server_.display();
  return true;
}

bool GuiSession::StartProgram(const std::string& path, const std::vector<std::string>& args,
                              const std::vector<std::string>& extraEnv) {
  // A program on a display that no longer answers would only fail to connect: say why instead.
  if (!server_.StillServing(&error_)) return false;
  return Spawn(&program_, path, args, extraEnv);
}

// Any earlier helper is stopped first, so only one runs at a time.
bool GuiSession::StartHelper(const std::string& path, const std::vector<std::string>& args) {
  Stop(helper_);
  return Spawn(&helper_, path, args, {});
}

bool GuiSession::Spawn(pid_t* pid, const std::string& path, const std::vector<std::string>& args,
                       const std::vector<std::string>& extraEnv) {
  // Inherited DISPLAY and QT_QPA_PLATFORM entries are dropped so that the values pushed below are
  // the only ones; extraEnv entries are appended after them.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("QT_QPA_PLATFORM=", 0) == 0) continue;
    env.push_back(entry);
  }
  env.push_back("DISPLAY=" + display_);
  // Makes Qt use its X11 backend, so it draws on this Xvfb display.
  env.push_back("QT_QPA_PLATFORM=xcb");
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> envp;
  // These pointers point into `env`'s strings, which stay alive until posix_spawn has returned.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // argv[0] is the path exactly as given.
  std::vector<std::string> all = {path};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  // status_ is reset so exitStatus reads -1 until this new program has been reaped.
  if (pid == &program_) status_ = -1;
  // posix_spawn does no PATH search, so `path` must name the file itself; a nonzero result means
  // the child was not created.
  if (posix_spawn(pid, path.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) {
    *pid = -1;
    error_ = "could not start " + path;
    return false;
  }
  return true;
}

bool GuiSession::StartWindowManager() {
  if (!OnPath("openbox") || !OnPath("xprop")) {
    error_ = "openbox or xprop is not installed";
    return false;
  }
  const std::string display = "DISPLAY=" + display_;
  std::vector<std::string> env = {display};
  // DISPLAY comes first and then the rest of the environment minus any inherited DISPLAY;
  // QT_QPA_PLATFORM is left as inherited here.
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("DISPLAY=", 0) != 0) env.push_back(*e);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const char* argv[] = {"openbox", "--sm-disable", nullptr};
  // posix_spawnp looks openbox up on PATH, unlike Spawn.
  if (posix_spawnp(&windowManager_, "openbox", nullptr, nullptr, const_cast<char**>(argv), envp.data()) != 0) {
    windowManager_ = -1;
    error_ = "openbox could not be started";
    return false;
  }
  // The manager announces itself on the root window once it manages the screen.
  const std::string check = display + " xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'";
  // 100 tries 100 ms apart gives openbox about ten seconds, plus the time xprop itself takes.
  for (int i = 0; i < 100; ++i) {
    if (std::system(check.c_str()) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  error_ = "openbox did not take the screen";
  return false;
}

// Runs xdotool through popen with stderr discarded and returns its stdout; callers read an empty
// result, including a failed popen, as "nothing found".
std::string GuiSession::Xdotool(const std::string& arguments) {
  const std::string command = "DISPLAY=" + display_ + " xdotool " + arguments + " 2>/dev/null";
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof(buffer), pipe)) out += buffer;
    ::pclose(pipe);
  }
  return out;
}

std::string GuiSession::WaitForWindow(const std::string& title, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    // The title is anchored with ^ and $ so only a whole-title match counts; when several windows
    // match, the first line's id is returned.
    std::string id = Xdotool("search --onlyvisible --name " + Quote("^" + title + "$"));
    if (!id.empty()) return id.substr(0, id.find('\n'));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return "";
}

std::vector<std::string> GuiSession::VisibleWindows() {
  std::vector<std::string> ids;
  const std::string out = Xdotool("search --onlyvisible --name '.*'");
  // Splits the output on newlines, skipping empty lines and keeping a last line that has no
  // newline.
  for (size_t at = 0; at < out.size();) {
    const size_t end = out.find('\n', at);
    const std::string id = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!id.empty()) ids.push_back(id);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return ids;
}

// `before` must be captured before the action that opens the window; the first id not in it is
// returned.
std::string GuiSession::WaitForNewWindow(const std::vector<std::string>& before, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    for (const std::string& id : VisibleWindows())
      if (std::find(before.begin(), before.end(), id) == before.end()) return id;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return "";
}

std::string GuiSession::WaitForWindowOfClass(const std::string& windowClass, const std::string& except,
                                             double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // A do-while, so at least one search runs even with `seconds` 0, which WaitForWindowOfClassGone
  // relies on.
  do {
    const std::string ids = Xdotool("search --onlyvisible --class " + Quote("^" + windowClass + "$"));
    for (size_t at = 0, next; at < ids.size(); at = next + 1) {
      next = ids.find('\n', at);
      // With no newline left, `next` becomes the size, so `at` moves past the end and the loop
      // stops.
      if (next == std::string::npos) next = ids.size();
      const std::string id = ids.substr(at, next - at);
      if (!id.empty() && id != except) return id;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (std::chrono::steady_clock::now() < end);
  return "";
}

bool GuiSession::WaitForWindowOfClassGone(const std::string& windowClass, const std::string& except, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // Each check is a single search (zero seconds); false only when a matching window is still there
  // after the deadline.
  while (!WaitForWindowOfClass(windowClass, except, 0).empty()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

std::string GuiSession::WaitForTitledWindow(const std::string& title, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    // The empty name pattern matches every visible window, and each one's name is then read and
    // compared exactly, trailing newline included, at the cost of one xdotool run per window per
    // pass.
    const std::string ids = Xdotool("search --onlyvisible --name ''");
    for (size_t at = 0, next; at < ids.size(); at = next + 1) {
      next = ids.find('\n', at);
      if (next == std::string::npos) next = ids.size();
      const std::string id = ids.substr(at, next - at);
      if (!id.empty() && Xdotool("getwindowname " + id) == title + "\n") return id;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return "";
}

bool GuiSession::WaitForNoWindow(const std::string& title, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (Xdotool("search --onlyvisible --name " + Quote("^" + title + "$")).empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

bool GuiSession::WindowOrigin(const std::string& window, int* x, int* y) {
  const std::string out = Xdotool("getwindowgeometry --shell " + window);
  // Offsets 2, 6 and 7 below are the lengths of "X=", "WIDTH=" and "HEIGHT=", and atoi stops at
  // the newline that ends each value.
  const size_t px = out.find("X="), py = out.find("Y=");
  if (px == std::string::npos || py == std::string::npos) return false;
  *x = std::atoi(out.c_str() + px + 2);
  *y = std::atoi(out.c_str() + py + 2);
  return true;
}

void GuiSession::MoveWindow(const std::string& window, int x, int y) {
  // --sync makes xdotool wait until the move has taken effect.
  Xdotool("windowmove --sync " + window + " " + std::to_string(x) + " " + std::to_string(y));
}

bool GuiSession::WindowSize(const std::string& window, int* width, int* height) {
  const std::string out = Xdotool("getwindowgeometry --shell " + window);
  const size_t pw = out.find("WIDTH="), ph = out.find("HEIGHT=");
  if (pw == std::string::npos || ph == std::string::npos) return false;
  *width = std::atoi(out.c_str() + pw + 6);
  *height = std::atoi(out.c_str() + ph + 7);
  return true;
}

void GuiSession::Activate(const std::string& window) { Xdotool("windowactivate " + window); }

void GuiSession::AltDrag(int button, int x1, int y1, int x2, int y2) {
  const std::string b = std::to_string(button);
  // A single command moves the pointer, presses Alt and then the button, so Alt is held before the
  // press.
  Xdotool("mousemove --sync " + std::to_string(x1) + " " + std::to_string(y1) + " keydown alt mousedown " + b);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Five even steps with integer division, e.g. x from 100 to 200 gives 120, 140, 160, 180, 200;
  // the last step lands exactly on the end point.
  for (int i = 1; i <= 5; ++i)
    Xdotool("mousemove --sync " + std::to_string(x1 + (x2 - x1) * i / 5) + " " +
            std::to_string(y1 + (y2 - y1) * i / 5));
  // The button is released before Alt, the reverse of the press order.
  Xdotool("mouseup " + b + " keyup alt");
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

void GuiSession::Click(int x, int y) {
  // Keys that follow go to the field this click focuses, however late the program handles it.
  Xdotool("mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click 1");
}

void GuiSession::MouseTo(int x, int y) { Xdotool("mousemove --sync " + std::to_string(x) + " " + std::to_string(y)); }

void GuiSession::RightClick(int x, int y) {
  Xdotool("mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click 3");
}

// Same stepped motion as AltDrag, but with the left button and no modifier.
void GuiSession::Drag(int x1, int y1, int x2, int y2) {
  Xdotool("mousemove --sync " + std::to_string(x1) + " " + std::to_string(y1) + " mousedown 1");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // In steps, as a hand moves it.
  for (int i = 1; i <= 5; ++i)
    Xdotool("mousemove --sync " + std::to_string(x1 + (x2 - x1) * i / 5) + " " +
            std::to_string(y1 + (y2 - y1) * i / 5));
  Xdotool("mouseup 1");
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

void GuiSession::Type(const std::string& text) {
  // 12 ms between keystrokes; the text is quoted so spaces and shell characters reach xdotool as
  // one argument.
  Xdotool("type --delay 12 " + Quote(text));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

void GuiSession::Key(const std::string& keys) {
  // Left unquoted so that a list such as "End BackSpace BackSpace" becomes separate key presses.
  Xdotool("key " + keys);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// Like Xdotool but for any command, read with fread so the whole output is kept as raw bytes.
std::string GuiSession::Output(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(("DISPLAY=" + display_ + " " + command + " 2>/dev/null").c_str(), "r")) {
    char buffer[512];
    for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

std::string GuiSession::Property(const std::string& window, const std::string& name) {
  const std::string out =
      Output("xprop " + (window == "root" ? std::string("-root") : "-id " + Quote(window)) + " " + Quote(name));
  // xprop's "not found" and "no such atom" replies both become "", matching the header's "none".
  return out.find("not found") != std::string::npos || out.find("no such atom") != std::string::npos ? "" : out;
}

std::vector<std::string> GuiSession::StackingOrder() {
  std::vector<std::string> ids;
  if (windowManager_ > 0) {
    // _NET_CLIENT_LIST_STACKING(WINDOW): window id # 0x..., 0x...
    const std::string out = Property("root", "_NET_CLIENT_LIST_STACKING");
    // Each 0x id is converted to decimal to match xdotool's ids, e.g. 0x1a becomes "26".
    for (size_t at = out.find("0x"); at != std::string::npos; at = out.find("0x", at + 2))
      ids.push_back(std::to_string(std::stoul(out.substr(at), nullptr, 16)));
    return ids;
  }
  // xwininfo lists the root's children from the top of the stack down.
  const std::string out = Output("xwininfo -root -children");
  // Child lines start with a newline and five spaces before 0x, so at+6 lands on the id; inserting
  // each at the front turns xwininfo's top-down list into bottom-up order.
  for (size_t at = out.find("\n     0x"); at != std::string::npos; at = out.find("\n     0x", at + 1))
    ids.insert(ids.begin(), std::to_string(std::stoul(out.substr(at + 6), nullptr, 16)));
  return ids;
}

bool GuiSession::Screenshot(const std::string& path) {
  // ImageMagick's import picks the image format from the file's extension.
  const std::string command = "DISPLAY=" + display_ + " import -window root " + Quote(path) + " 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

bool GuiSession::ScreenshotWindow(const std::string& window, const std::string& path) {
  const std::string command =
      "DISPLAY=" + display_ + " import -window " + Quote(window) + " " + Quote(path) + " 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

bool GuiSession::ProgramRunning() {
  if (program_ <= 0) return false;
  // WNOHANG reaps the program only if it has already exited, storing its wait status; program_
  // then becomes -1, so later calls return false without calling waitpid again.
  if (::waitpid(program_, &status_, WNOHANG) == program_) {
    program_ = -1;
    return false;
  }
  return true;
}

// The running check reaps an exited program first, so a pid that has already been reaped is never
// signalled.
bool GuiSession::Signal(int sig) { return ProgramRunning() && ::kill(program_, sig) == 0; }

// Polls every 50 ms and returns true at once if no program was ever started.
bool GuiSession::WaitForExit(double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (!ProgramRunning()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

void Pause(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

bool WaitForFile(const std::string& path, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // F_OK tests existence only; a file that is already there returns true even with zero seconds.
  while (::access(path.c_str(), F_OK) != 0) {
    if (std::chrono::steady_clock::now() > end) return false;
    Pause(0.1);
  }
  return true;
}

}  // namespace apptest
