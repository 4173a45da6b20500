// A presenter that owns one child window of the renderer's owner. The window is created, moved and
// destroyed on the user-interface thread (where UpdateWindow is called); frames arrive on a
// streaming thread, are copied under a mutex and painted when the window's queue asks for a
// repaint, because the window core's painting state may only be touched on its own thread.
#include "platform/videowindow/videowindow.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dshow/presenter.h"
#include "platform/gdi/wingdi.h"
#include "platform/user/winuser.h"
#include "platform/win/bitmapinfo.h"
#include "platform/win/text.h"

namespace {

constexpr char kClassName[] = "ScisselVideoWindow";
// Posted by the streaming thread: "a new frame is waiting".
constexpr UINT kFrameArrived = WM_APP + 0x0E1;

// The latest frame, shared by the presenter and its window so that either may be destroyed first.
struct FrameStore {
  std::mutex mutex;
  std::vector<BYTE> bits;  // rows as received, each padded to four bytes
  BITMAPINFO info{};
  HWND window = nullptr;
  bool repaintQueued = false;  // one pending repaint is enough, however many frames arrive
  RECT source{};               // empty: the whole picture
  RECT dest{};                 // empty: the whole client area
};
using SharedStore = std::shared_ptr<FrameStore>;

SharedStore* StoreOf(HWND hwnd) { return reinterpret_cast<SharedStore*>(GetWindowLongPtr(hwnd, GWLP_USERDATA)); }

void Paint(HWND hwnd, FrameStore* store) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT client;
  GetClientRect(hwnd, &client);
  if (store) {
    std::lock_guard lock(store->mutex);
    if (!store->bits.empty()) {
      const BITMAPINFOHEADER& h = store->info.bmiHeader;
      const LONG height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
      // The part of the picture asked for, within the picture; where it goes, within the window.
      RECT whole{0, 0, h.biWidth, height}, source = whole, dest = client;
      if (!IsRectEmpty(&store->source)) IntersectRect(&source, &store->source, &whole);
      if (!IsRectEmpty(&store->dest)) dest = store->dest;
      const bool drawn = !IsRectEmpty(&source) && !IsRectEmpty(&dest);
      if (!drawn || !EqualRect(&dest, &client)) FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      if (drawn) {
        // A bottom-up picture counts its source rows from the bottom.
        const LONG ySrc = h.biHeight > 0 ? height - source.bottom : source.top;
        SetStretchBltMode(dc, COLORONCOLOR);
        StretchDIBits(dc, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, source.left, ySrc,
                      source.right - source.left, source.bottom - source.top, store->bits.data(), &store->info,
                      DIB_RGB_COLORS, SRCCOPY);
      }
      EndPaint(hwnd, &ps);
      return;
    }
  }
  FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));  // nothing shown yet
  EndPaint(hwnd, &ps);
}

LRESULT VideoWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE: {
      // The window keeps its own reference to the store; it is released at WM_NCDESTROY.
      auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
      auto holder = std::make_unique<SharedStore>(*static_cast<SharedStore*>(cs->lpCreateParams));
      SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(holder.release()));
      break;
    }
    case WM_NCDESTROY: {
      std::unique_ptr<SharedStore> holder(StoreOf(hwnd));
      SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
      if (holder) {
        std::lock_guard lock((*holder)->mutex);
        if ((*holder)->window == hwnd) (*holder)->window = nullptr;
      }
      break;
    }
    case kFrameArrived:
      if (SharedStore* store = StoreOf(hwnd)) {
        std::lock_guard lock((*store)->mutex);
        (*store)->repaintQueued = false;
      }
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT covers the whole client area
    case WM_PAINT: {
      SharedStore* store = StoreOf(hwnd);
      Paint(hwnd, store ? store->get() : nullptr);
      return 0;
    }
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

bool EnsureClass() {
  WNDCLASS wc{};
  if (GetClassInfo(nullptr, kClassName, &wc)) return true;
  wc.lpfnWndProc = VideoWindowProc;
  wc.lpszClassName = kClassName;
  return RegisterClass(&wc) != 0;
}

class WindowVideoPresenter final : public IVideoPresenter {
 public:
  ~WindowVideoPresenter() override {
    if (!m_hwnd) return;
    // The window belongs to the thread that made it; from elsewhere it is asked to close itself.
    if (std::this_thread::get_id() == m_uiThread)
      DestroyVideoWindow();
    else
      PostMessage(m_hwnd, WM_CLOSE, 0, 0);
  }

  void UpdateWindow(const VideoWindowState& state) override {
    if (m_hwnd && (!IsWindow(m_hwnd) || GetParent(m_hwnd) != state.owner)) DestroyVideoWindow();
    if (!state.owner || !IsWindow(state.owner)) return;

    // A child of the owner whatever style was asked for; visibility follows `visible` alone.
    const DWORD style = (static_cast<DWORD>(state.style) & ~(WS_POPUP | WS_VISIBLE)) | WS_CHILD;
    const std::string caption = WideToUtf8String(state.caption);
    if (!m_hwnd) {
      if (!EnsureClass()) return;
      m_hwnd = CreateWindowEx(0, kClassName, caption.c_str(), style, state.left, state.top, state.width, state.height,
                              state.owner, nullptr, nullptr, &m_store);
      if (!m_hwnd) return;
      m_uiThread = std::this_thread::get_id();
      std::lock_guard lock(m_store->mutex);
      m_store->window = m_hwnd;
      m_store->repaintQueued = false;
    } else {
      if ((static_cast<DWORD>(GetWindowLong(m_hwnd, GWL_STYLE)) & ~WS_VISIBLE) != style)
        SetWindowLong(m_hwnd, GWL_STYLE, static_cast<LONG>(style | (GetWindowLong(m_hwnd, GWL_STYLE) & WS_VISIBLE)));
      RECT r;
      GetWindowRect(m_hwnd, &r);
      POINT origin{r.left, r.top};
      ScreenToClient(state.owner, &origin);
      if (origin.x != state.left || origin.y != state.top || r.right - r.left != state.width ||
          r.bottom - r.top != state.height)
        MoveWindow(m_hwnd, state.left, state.top, state.width, state.height, TRUE);
      if (WindowTextOf(m_hwnd) != caption) SetWindowText(m_hwnd, caption.c_str());
    }
    {
      std::lock_guard lock(m_store->mutex);
      if (!EqualRect(&m_store->source, &state.source) || !EqualRect(&m_store->dest, &state.dest)) {
        m_store->source = state.source;
        m_store->dest = state.dest;
        InvalidateRect(m_hwnd, nullptr, FALSE);
      }
    }
    const bool shown = (GetWindowLong(m_hwnd, GWL_STYLE) & WS_VISIBLE) != 0;
    if (shown != state.visible) ShowWindow(m_hwnd, state.visible ? SW_SHOWNA : SW_HIDE);
  }

  void Present(const VideoFrameView& frame) override {
    if (!frame.bits || frame.width <= 0 || frame.height <= 0 || (frame.bitCount != 24 && frame.bitCount != 32)) return;
    const size_t used = static_cast<size_t>(frame.width) * (frame.bitCount / 8);
    if (frame.stride < 0 || static_cast<size_t>(frame.stride) < used) return;
    const size_t padded = (used + 3) & ~size_t{3};
    HWND target = nullptr;
    {
      std::lock_guard lock(m_store->mutex);
      m_store->bits.resize(padded * static_cast<size_t>(frame.height));
      for (LONG y = 0; y < frame.height; ++y)
        std::memcpy(m_store->bits.data() + padded * y, frame.bits + static_cast<size_t>(frame.stride) * y, used);
      BITMAPINFOHEADER& h = m_store->info.bmiHeader;
      h = BITMAPINFOHEADER{};
      h.biSize = sizeof(BITMAPINFOHEADER);
      h.biWidth = frame.width;
      h.biHeight = frame.bottomUp ? frame.height : -frame.height;
      h.biPlanes = 1;
      h.biBitCount = frame.bitCount;
      h.biCompression = BI_RGB;
      if (m_store->window && !m_store->repaintQueued) {
        target = m_store->window;
        m_store->repaintQueued = true;
      }
    }
    if (target && !PostMessage(target, kFrameArrived, 0, 0)) {
      std::lock_guard lock(m_store->mutex);
      m_store->repaintQueued = false;
    }
  }

 private:
  static std::string WindowTextOf(HWND hwnd) {
    std::string text(static_cast<size_t>(GetWindowTextLength(hwnd)) + 1, '\0');
    text.resize(static_cast<size_t>(GetWindowText(hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
  }

  void DestroyVideoWindow() {
    if (IsWindow(m_hwnd)) DestroyWindow(m_hwnd);
    m_hwnd = nullptr;
    std::lock_guard lock(m_store->mutex);
    m_store->window = nullptr;
  }

  SharedStore m_store = std::make_shared<FrameStore>();
  HWND m_hwnd = nullptr;
  std::thread::id m_uiThread;
};

}  // namespace

void InstallWindowVideoPresenter() {
  SetVideoPresenterFactory([] { return std::make_unique<WindowVideoPresenter>(); });
}
