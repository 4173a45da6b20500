// A display of its own for a window test: an Xvfb server, the program started on it, and real
// mouse and key input through xdotool. Everything started here is stopped by its process id.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/app/XvfbServer.h"

namespace apptest {

class GuiSession {
 public:
  GuiSession() = default;
  ~GuiSession();
  GuiSession(const GuiSession&) = delete;
  GuiSession& operator=(const GuiSession&) = delete;

  // False (with why in error()) when Xvfb or xdotool is missing or the server does not start.
  bool StartDisplay();
  // A window manager (openbox) on the display, started before the program; false with why in
  // error() when it is missing or does not take the screen.
  bool StartWindowManager();
  // `env` adds NAME=value entries to the program's environment.
  bool StartProgram(const std::string& path, const std::vector<std::string>& args = {},
                    const std::vector<std::string>& env = {});
  // A second program on the display (one at a time), stopped by StopHelper or at the end.
  bool StartHelper(const std::string& path, const std::vector<std::string>& args = {});
  void StopHelper() { Stop(helper_); }
  // Waits for a visible window with this exact title; its id, or "" after `seconds`.
  std::string WaitForWindow(const std::string& title, double seconds);
  // Waits for a visible window of this class (a program's windows carry its name) other than
  // `except`; its id, or "" after `seconds`.
  std::string WaitForWindowOfClass(const std::string& windowClass, const std::string& except, double seconds);
  // True once no visible window of this class but `except` is left, within `seconds`.
  bool WaitForWindowOfClassGone(const std::string& windowClass, const std::string& except, double seconds);
  // The same, for windows whose title only the newer property holds (a message box without a
  // caption of its own shows the program's name there): every visible window's name is read.
  std::string WaitForTitledWindow(const std::string& title, double seconds);
  // True once no visible window has this exact title, within `seconds`.
  bool WaitForNoWindow(const std::string& title, double seconds);
  bool WindowOrigin(const std::string& window, int* x, int* y);
  bool WindowSize(const std::string& window, int* width, int* height);
  // Asks the window manager to activate (and so restore) a window, as a task bar does.
  void Activate(const std::string& window);
  // Drags with a mouse button while Alt is held, as a window manager's own bindings expect.
  void AltDrag(int button, int x1, int y1, int x2, int y2);
  // Moves a window's top-left corner to a screen point, as a user dragging it would.
  void MoveWindow(const std::string& window, int x, int y);
  // The ids of the visible windows; a window that appears is one not among them before.
  std::vector<std::string> VisibleWindows();
  std::string WaitForNewWindow(const std::vector<std::string>& before, double seconds);
  // Real input at screen coordinates, and typed text to the focus window.
  void Click(int x, int y);
  void RightClick(int x, int y);
  // Moves the pointer without pressing a button.
  void MouseTo(int x, int y);
  // Presses the left button at one point, moves to another and releases it there.
  void Drag(int x1, int y1, int x2, int y2);
  void Type(const std::string& text);
  void Key(const std::string& keys);
  // A window manager property as xprop prints it ("" when the window has none); `window` "root"
  // reads the root window's.
  std::string Property(const std::string& window, const std::string& name);
  // The top-level windows from the bottom of the stack to its top: the window manager's list when
  // one runs, else the root window's children.
  std::vector<std::string> StackingOrder();
  // The whole screen into a PNG file.
  bool Screenshot(const std::string& path);
  // One window's own pixels into a PNG file.
  bool ScreenshotWindow(const std::string& window, const std::string& path);
  // True once the program has exited within `seconds`.
  bool WaitForExit(double seconds);
  bool ProgramRunning();
  // Sends a signal to the program; false when it is not running.
  bool Signal(int sig);
  // The program's wait status once it has exited (see waitpid), -1 before.
  int exitStatus() const { return status_; }
  // The running program's process, -1 when none was started.
  pid_t programPid() const { return program_; }
  const std::string& error() const { return error_; }
  // Whether the display still answers, or why not: for the message of a window that never came.
  std::string DisplayState();
  const std::string& display() const { return display_; }

 private:
  std::string Xdotool(const std::string& arguments);
  std::string Output(const std::string& command);
  void Stop(pid_t& pid);
  bool Spawn(pid_t* pid, const std::string& path, const std::vector<std::string>& args,
             const std::vector<std::string>& extraEnv);

  XvfbServer server_;
  pid_t program_ = -1;
  pid_t windowManager_ = -1;
  pid_t helper_ = -1;
  int status_ = -1;
  std::string display_;
  std::string error_;
};

// Waits without looking at anything: for what a test cannot poll (a picture playing on).
void Pause(double seconds);
// True once a file exists at `path`, within `seconds`.
bool WaitForFile(const std::string& path, double seconds);

// Pixels of a dialog-unit position in the program's windows (8-point dialog font).
inline int DluX(int x) { return x * 3 / 2; }
inline int DluY(int y) { return y * 13 / 8; }

}  // namespace apptest
