/*
 * Sets the test process up once (App, RuntimeReady), drives the window queue against a wall-clock
 * limit (PumpUntil, PumpFor), and reads the frame number painted in what the screen shows
 * (ShownFrameIndex, FrameIndexIn). It also lists the process's threads from /proc (ThreadCount,
 * ThreadNames). RuntimeReady registers the templates a CPreviewTestHost creates its windows from,
 * so it must run before one is built.
 */
#include "tests/app/PreviewTestSupport.h"

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <QImage>

#include "platform/dshow/runtime.h"
#include "platform/kit/registration.h"
#include "platform/videowindow/videowindow.h"
#include "tests/app/PreviewTestHost.h"
#include "tests/media/test_media.h"

namespace preview_test {

QApplication& App() {
  // These are static because QApplication keeps references to argc and argv for its whole life.
  static int argc = 1;
  static char arg0[] = "preview_test";
  static char* argv[] = {arg0, nullptr};
  static QApplication app(argc, argv);
  return app;
}

bool RuntimeReady() {
  App();
  // This runs once and its result is kept, so a failed registration is not retried.
  static const bool ready = [] {
    static CWinApp app("Scissel preview test");
    InstallWindowVideoPresenter();
    RegisterPreviewTestResources();
    return SUCCEEDED(RegisterStreamingRuntime()) && SUCCEEDED(RegisterFilterKit());
  }();
  return ready;
}

bool PumpUntil(const std::function<bool()>& done, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    user::PumpMessages();
    // done is checked after each pump and before the deadline. A condition that holds at the
    // deadline still counts, and even ms = 0 pumps once.
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void PumpFor(int ms) {
  PumpUntil([] { return false; }, ms);
}

int ShownFrameIndex(CDlgVideoPreview& preview) {
  const CRect& r = preview.GetVideoWindowRect();
  if (r.IsRectEmpty()) return -1;
  HWND top = GetAncestor(preview.m_hWnd, GA_ROOT);
  QImage image = user::WindowImage(top).convertToFormat(QImage::Format_RGB32);
  POINT origin{r.left, r.top};
  ClientToScreen(preview.m_hWnd, &origin);
  RECT topRect;
  GetWindowRect(top, &topRect);
  // The video rectangle is in the preview's client coordinates. Its top-left is moved to screen
  // coordinates, then made relative to the top-level window's rect, which is the origin of the
  // captured image. For example, a screen origin of 125, 156 in a window at 100, 100 copies from
  // 25, 56.
  return FrameIndexIn(image.copy(origin.x - topRect.left, origin.y - topRect.top, r.Width(), r.Height()));
}

int FrameIndexIn(const QImage& picture) {
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
  scissel::testmedia::PictureView view;
  view.data = rgb.constBits();
  view.width = rgb.width();
  view.height = rgb.height();
  view.stride = static_cast<int>(rgb.bytesPerLine());
  // Format_RGB32 pixels are 0xffRRGGBB words, which lie in memory as B, G, R, X on a little-endian
  // machine.
  view.layout = scissel::testmedia::PixelLayout::Bgrx32;
  return scissel::testmedia::ReadFrameIndex(view);
}

namespace {

// The names of the process's threads, read from /proc.
std::vector<std::string> ThreadNameList() {
  std::vector<std::string> names;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* e = readdir(dir)) {
      if (e->d_name[0] == '.') continue;
      // A thread that ends before its comm file is read leaves the name empty, and the empty name
      // is still listed.
      std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
      std::string name;
      std::getline(comm, name);
      names.push_back(name);
    }
    closedir(dir);
  }
  return names;
}

// The toolkit's global pool starts threads on demand and lets them expire on its own clock; they
// belong to no graph.
bool IsToolkitPoolThread(const std::string& name) { return name == "Thread (pooled)"; }

}  // namespace

int ThreadCount() {
  const std::vector<std::string> names = ThreadNameList();
  return static_cast<int>(
      std::count_if(names.begin(), names.end(), [](const std::string& name) { return !IsToolkitPoolThread(name); }));
}

std::string ThreadNames() {
  std::string names;
  // Unlike ThreadCount, this list includes the pool threads.
  for (const std::string& name : ThreadNameList()) names += (names.empty() ? "" : ", ") + name;
  return names;
}

}  // namespace preview_test
