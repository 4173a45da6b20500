// The window presenter: a child window of the owner that follows the window state and shows the
// latest frame, presented from another thread, stretched over its client area.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/atl/comptr.h"
#include "platform/com/classes.h"
#include "platform/dshow/presenter.h"
#include "platform/dshow/renderers.h"
#include "platform/dshow/runtime.h"
#include "platform/gdi/wingdi.h"
#include "platform/videowindow/videowindow.h"
#include "tests/controls/pixels.h"
#include "tests/platform/user/test_app.h"

using namespace testing_ui;

namespace {

// COLORREF values; TestFrame splits them into bytes and ClientPixel results compare against them.
constexpr COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255), kGreen = RGB(0, 255, 0), kBlack = RGB(0, 0, 0);

// An 8x4 frame whose upper half is red on the left and blue on the right and whose lower half is
// green, laid out in memory as `bottomUp` says, with rows padded to four bytes.
std::vector<BYTE> TestFrame(WORD bitCount, bool bottomUp, LONG* stride) {
  const LONG w = 8, h = 4, bpp = bitCount / 8;
  *stride = (w * bpp + 3) & ~3;
  std::vector<BYTE> bits(static_cast<size_t>(*stride) * h, 0);
  for (LONG y = 0; y < h; ++y) {
    // In a bottom-up frame the picture's top row y = 0 is the last row in memory, h - 1 - y = 3.
    BYTE* row = bits.data() + static_cast<size_t>(*stride) * (bottomUp ? h - 1 - y : y);
    for (LONG x = 0; x < w; ++x) {
      COLORREF c = y >= h / 2 ? kGreen : x < w / 2 ? kRed : kBlue;
      // Bytes go blue, green, red as in a DIB; for 32 bits the fourth byte stays zero.
      row[x * bpp + 0] = GetBValue(c);
      row[x * bpp + 1] = GetGValue(c);
      row[x * bpp + 2] = GetRValue(c);
    }
  }
  return bits;
}

class WindowPresenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureGuiApp();
    InstallWindowVideoPresenter();
    InstallWindowVideoPresenter();  // installing twice is harmless
    m_owner = CreateWindowEx(0, RecordingClass(), "owner", WS_POPUP | WS_VISIBLE, 0, 0, 120, 90, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(m_owner, nullptr);
    m_presenter = CreateVideoPresenter();
    ASSERT_NE(m_presenter, nullptr);
    Pump();
  }
  void TearDown() override {
    // The presenter is released while its window's owner still exists; releasing it destroys the
    // video window, as the third test checks.
    m_presenter.reset();
    DestroyWindow(m_owner);
    Pump();
  }
  // Source and dest keep their defaults; the tests show an empty dest fills the whole client area.
  VideoWindowState State(LONG left, LONG top, LONG width, LONG height, bool visible = true) {
    VideoWindowState s;
    s.owner = m_owner;
    s.style = static_cast<LONG>(WS_CHILD | WS_CLIPSIBLINGS);
    s.left = left;
    s.top = top;
    s.width = width;
    s.height = height;
    s.visible = visible;
    s.caption = L"Video";
    return s;
  }
  // The video window is the owner's only child, so its first child is the one the presenter made.
  HWND VideoWindow() { return GetWindow(m_owner, GW_CHILD); }

  HWND m_owner = nullptr;
  std::unique_ptr<IVideoPresenter> m_presenter;
};

TEST_F(WindowPresenterTest, ShowsBlackThenTheLatestFrameStretchedInEitherLayout) {
  struct Case {
    WORD bitCount;
    bool bottomUp;
  };
  for (Case c : {Case{24, true}, Case{24, false}, Case{32, true}, Case{32, false}}) {
    SCOPED_TRACE(testing::Message() << c.bitCount << " bit, bottomUp " << c.bottomUp);
    // A fresh presenter has no frame yet, so its new window starts black.
    m_presenter = CreateVideoPresenter();
    m_presenter->UpdateWindow(State(10, 10, 80, 40));
    Pump();
    HWND video = VideoWindow();
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(user::GetText(video), "Video");
    EXPECT_EQ(ClientPixel(video, 40, 20), kBlack);

    LONG stride = 0;
    std::vector<BYTE> bits = TestFrame(c.bitCount, c.bottomUp, &stride);
    // The frame is presented from a second thread and joined before Pump, so the window repaints
    // with a frame already stored.
    std::thread streaming([&] { m_presenter->Present({8, 4, c.bitCount, stride, c.bottomUp, bits.data()}); });
    streaming.join();
    Pump();
    // The 8x4 frame is stretched over 80x40, so each source pixel covers 10x10: x 0 to 39 red, 40
    // to 79 blue, y 20 to 39 green; the points sit just inside each block's corners.
    EXPECT_EQ(ClientPixel(video, 2, 2), kRed);
    EXPECT_EQ(ClientPixel(video, 37, 17), kRed);
    EXPECT_EQ(ClientPixel(video, 42, 2), kBlue);
    EXPECT_EQ(ClientPixel(video, 77, 17), kBlue);
    EXPECT_EQ(ClientPixel(video, 2, 22), kGreen);
    EXPECT_EQ(ClientPixel(video, 77, 37), kGreen);
  }
}

TEST_F(WindowPresenterTest, SourceAndDestinationRectanglesChooseWhatIsShownWhere) {
  for (bool bottomUp : {true, false}) {
    SCOPED_TRACE(testing::Message() << "bottomUp " << bottomUp);
    m_presenter = CreateVideoPresenter();
    VideoWindowState state = State(10, 10, 80, 40);
    state.dest = RECT{0, 0, 40, 20};  // the whole picture in the top-left quarter, black around it
    m_presenter->UpdateWindow(state);
    LONG stride = 0;
    std::vector<BYTE> bits = TestFrame(32, bottomUp, &stride);
    m_presenter->Present({8, 4, 32, stride, bottomUp, bits.data()});
    Pump();
    HWND video = VideoWindow();
    // Into the 40x20 dest each source pixel covers 5x5: red x 0 to 19, blue 20 to 39, green y 10
    // to 19.
    EXPECT_EQ(ClientPixel(video, 2, 2), kRed);
    EXPECT_EQ(ClientPixel(video, 22, 2), kBlue);
    EXPECT_EQ(ClientPixel(video, 2, 12), kGreen);
    EXPECT_EQ(ClientPixel(video, 60, 30), kBlack);
    EXPECT_EQ(ClientPixel(video, 50, 5), kBlack);
    // The top-right quarter of the picture (blue) over the whole window.
    state.dest = RECT{};
    // Columns 4 to 7 of the top two rows in picture coordinates, which is why each memory layout
    // is tried.
    state.source = RECT{4, 0, 8, 2};
    m_presenter->UpdateWindow(state);
    // No new Present: the stored frame is repainted with the new rectangles.
    Pump();
    EXPECT_EQ(ClientPixel(video, 2, 2), kBlue);
    EXPECT_EQ(ClientPixel(video, 77, 37), kBlue);
    // A source outside the picture shows nothing of it.
    state.source = RECT{20, 20, 30, 30};
    m_presenter->UpdateWindow(state);
    Pump();
    EXPECT_EQ(ClientPixel(video, 40, 20), kBlack);
  }
}

TEST_F(WindowPresenterTest, WindowFollowsTheStateAndGoesWithTheOwnerOrThePresenter) {
  // UpdateWindow makes the window at once, without a Pump.
  m_presenter->UpdateWindow(State(10, 10, 80, 40));
  HWND video = VideoWindow();
  ASSERT_NE(video, nullptr);
  EXPECT_TRUE(IsWindowVisible(video));

  m_presenter->UpdateWindow(State(20, 5, 60, 30, false));
  EXPECT_EQ(VideoWindow(), video);  // the same window, moved and hidden
  RECT r;
  GetWindowRect(video, &r);
  // The owner sits at screen (0, 0), so owner coordinates and screen coordinates match.
  EXPECT_EQ(r.left, 20);
  EXPECT_EQ(r.top, 5);
  EXPECT_EQ(r.right - r.left, 60);
  EXPECT_EQ(r.bottom - r.top, 30);
  EXPECT_FALSE(IsWindowVisible(video));
  m_presenter->UpdateWindow(State(20, 5, 60, 30, true));
  EXPECT_TRUE(IsWindowVisible(video));

  VideoWindowState cleared = State(20, 5, 60, 30);
  cleared.owner = nullptr;
  // A state without an owner destroys the video window.
  m_presenter->UpdateWindow(cleared);
  EXPECT_FALSE(IsWindow(video));
  EXPECT_EQ(VideoWindow(), nullptr);
  LONG stride = 0;
  std::vector<BYTE> bits = TestFrame(32, true, &stride);
  m_presenter->Present({8, 4, 32, stride, true, bits.data()});  // no window: kept, not shown
  Pump();

  m_presenter->UpdateWindow(State(0, 0, 40, 20));
  video = VideoWindow();
  ASSERT_NE(video, nullptr);
  Pump();
  // The new 40x20 window stretches the kept frame 5 to 1, so (2, 2) lies in its red block.
  EXPECT_EQ(ClientPixel(video, 2, 2), kRed);  // the frame kept while there was no window
  m_presenter.reset();
  EXPECT_FALSE(IsWindow(video));
}

TEST_F(WindowPresenterTest, VideoRendererMakesItsWindowThroughIVideoWindow) {
  // Registers the classes so CoCreateInstance can find CLSID_VideoRenderer.
  RegisterStreamingRuntime();
  CComPtr<IBaseFilter> renderer;
  ASSERT_EQ(CoCreateInstance(CLSID_VideoRenderer, &renderer.p), S_OK);
  CComQIPtr<IVideoWindow> window(renderer.p);
  ASSERT_TRUE(window);
  ASSERT_EQ(window->put_Owner(reinterpret_cast<OAHWND>(m_owner)), S_OK);
  // Left 5, top 6, width 50, height 40, so the bottom edge is 6 + 40 = 46.
  ASSERT_EQ(window->SetWindowPosition(5, 6, 50, 40), S_OK);
  HWND video = VideoWindow();
  ASSERT_NE(video, nullptr);
  RECT r;
  GetWindowRect(video, &r);
  EXPECT_EQ(r.left, 5);
  EXPECT_EQ(r.bottom, 46);
  // Clearing the owner through the interface destroys the video window as well.
  ASSERT_EQ(window->put_Owner(0), S_OK);
  EXPECT_FALSE(IsWindow(video));
}

}  // namespace
