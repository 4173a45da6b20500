// The preview player as a user meets it: the demo program on a virtual display, driven by real
// mouse events, with screenshots of the whole screen read back for the frame index the video
// window shows. Screenshots land in build/screenshots/preview-*.png.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QImage>

#include <chrono>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/PreviewTestHost.h"
#include "tests/app/PreviewTestSupport.h"
#include "tests/app/XvfbServer.h"
#include "tests/media/test_media.h"

extern char** environ;

namespace {

bool OnPath(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
  return false;
}

// Environment of the child processes: this one's, with the display set and Qt on X.
std::vector<std::string> ChildEnvironment(const std::string& display) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("QT_QPA_PLATFORM=", 0) == 0) continue;
    env.push_back(v);
  }
  env.push_back("DISPLAY=" + display);
  env.push_back("QT_QPA_PLATFORM=xcb");
  return env;
}

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, int stdoutFd = -1) {
  std::vector<char*> argv, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Runs a tool to its end and returns what it printed.
std::string RunTool(const std::vector<std::string>& args, const std::vector<std::string>& env, int* status = nullptr) {
  int fds[2];
  if (pipe(fds) != 0) return "";
  pid_t pid = Spawn(args, env, fds[1]);
  close(fds[1]);
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int st = -1;
  if (pid > 0) waitpid(pid, &st, 0);
  if (status) *status = st;
  return out;
}

class PreviewWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "import"})
      if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed (scripts/install-deps.sh brings it)";
    std::string why;
    ASSERT_TRUE(display.Start("640x480x24", &why)) << why;
    env = ChildEnvironment(display.display());
    QDir().mkpath(SCISSEL_SCREENSHOT_DIR);
  }
  void TearDown() override { apptest::StopProcess(demo); }

  void Launch(const std::string& file) {
    demo = Spawn({SCISSEL_PREVIEW_DEMO, file}, env);
    ASSERT_GT(demo, 0);
    int status = 0;
    std::string id = RunTool({"xdotool", "search", "--sync", "--name", "Scissel preview"}, env, &status);
    ASSERT_FALSE(id.empty()) << "the preview window did not appear";
    std::string geometry = RunTool({"xdotool", "getwindowgeometry", "--shell", id.substr(0, id.find('\n'))}, env);
    std::map<std::string, int> values;
    std::stringstream lines(geometry);
    for (std::string line; std::getline(lines, line);)
      if (auto eq = line.find('='); eq != std::string::npos)
        values[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
    hostX = values["X"];
    hostY = values["Y"];
  }
  // A point of the preview's client area on the screen (the preview sits at 15, 36 in its host).
  POINT OnScreen(int x, int y) const { return {hostX + 15 + x, hostY + 36 + y}; }

  QImage Screenshot(const std::string& name = "") {
    const std::string file =
        std::string(SCISSEL_SCREENSHOT_DIR) + "/preview-" + (name.empty() ? "last" : name) + ".png";
    RunTool({"import", "-window", "root", file}, env);
    return QImage(QString::fromStdString(file)).convertToFormat(QImage::Format_RGB32);
  }
  // The index in the video window, which sits at (10, 32) with 240 x 135 for a 16:9 picture.
  int ShownIndex(const QImage& shot) {
    POINT p = OnScreen(10, 32);
    return preview_test::FrameIndexIn(shot.copy(p.x, p.y, 240, 135));
  }
  int WaitForIndex(int wanted, int ms = 5000) {
    int seen = -1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end && (seen = ShownIndex(Screenshot())) != wanted)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return seen;
  }
  void Click(int x, int y) {
    POINT p = OnScreen(x, y);
    RunTool({"xdotool", "mousemove", std::to_string(p.x), std::to_string(p.y), "click", "1"}, env);
  }
  QRgb Pixel(const QImage& shot, int x, int y) {
    POINT p = OnScreen(x, y);
    return shot.pixel(p.x, p.y) & 0xFFFFFF;
  }
  static QRgb Rgb(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)) & 0xFFFFFF; }

  apptest::XvfbServer display;
  std::vector<std::string> env;
  pid_t demo = -1;
  int hostX = 0, hostY = 0;
};

// Buttons: 27 x 20 from x = 10 at y = 226 (Play, Pause, Stop, Next Frame, Prev Frame); the
// slider spans (10, 202) to (250, 224).
constexpr int kButtonY = 236;
int ButtonX(int n) { return 10 + 27 * n + 13; }

TEST_F(PreviewWindowTest, AUserStepsSeeksAndPlaysAFile) {
  scissel::testmedia::FixtureSpec spec;
  spec.container = "mp4";
  spec.width = 320;
  spec.height = 180;
  spec.seconds = 4;
  SCISSEL_FIXTURE_OR_SKIP(path, spec);
  Launch(path);

  // Opened paused on frame 0; the buttons sit on the skin, not on grey boxes.
  ASSERT_EQ(WaitForIndex(0), 0);
  QImage shot = Screenshot("opened");
  for (int n = 0; n < 5; ++n)
    EXPECT_EQ(Pixel(shot, 10 + 27 * n + 1, 227), Rgb(PreviewTestSkinColour(15 + 10 + 27 * n + 1, 36 + 227)))
        << "button " << n;
  EXPECT_EQ(Pixel(shot, 2, 200), Rgb(PreviewTestSkinColour(15 + 2, 36 + 200)));

  Click(ButtonX(3), kButtonY);  // Next Frame
  EXPECT_EQ(WaitForIndex(2), 2);
  Click(ButtonX(3), kButtonY);
  EXPECT_EQ(WaitForIndex(4), 4);
  Screenshot("next-frame");
  Click(ButtonX(4), kButtonY);  // Prev Frame
  EXPECT_EQ(WaitForIndex(2), 2);
  Click(ButtonX(4), kButtonY);
  EXPECT_EQ(WaitForIndex(0), 0);
  Click(ButtonX(4), kButtonY);  // disabled at the start: nothing moves
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(ShownIndex(Screenshot()), 0);

  // The thumb dragged from its place at 0 to the middle of the track: frame 50 of 100.
  POINT from = OnScreen(10 + 13, 213), to = OnScreen(10 + 119, 213);
  RunTool({"xdotool", "mousemove", std::to_string(from.x), std::to_string(from.y), "mousedown", "1", "mousemove",
           std::to_string((from.x + to.x) / 2), std::to_string(to.y), "mousemove", std::to_string(to.x),
           std::to_string(to.y), "mouseup", "1"},
          env);
  int middle = -1;
  for (int i = 0; i < 30 && (middle < 48 || middle > 52); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    middle = ShownIndex(Screenshot());
  }
  EXPECT_GE(middle, 48);
  EXPECT_LE(middle, 52);
  Screenshot("slider-middle");

  // Play runs on from there; Pause holds the picture.
  Click(ButtonX(0), kButtonY);
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  Click(ButtonX(1), kButtonY);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const int held = ShownIndex(Screenshot("paused"));
  EXPECT_GT(held, middle + 5);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(ShownIndex(Screenshot()), held);

  // Stop rewinds to the start.
  Click(ButtonX(2), kButtonY);
  EXPECT_EQ(WaitForIndex(0), 0);
  Screenshot("stopped");
}

}  // namespace
