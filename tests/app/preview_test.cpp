// The preview player in an offscreen window over real graphs of generated files whose frames
// paint their own index: opening, placement, transport, stepping, seeking and closing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/dshow/evcode.h"
#include "tests/app/PreviewTestHost.h"
#include "tests/app/PreviewTestSupport.h"
#include "tests/media/test_media.h"

using namespace preview_test;
using scissel::testmedia::FixtureSpec;

namespace {

// A host with a test preview, shown, with message boxes recorded instead of shown.
class PreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!RuntimeReady()) GTEST_SKIP() << "streaming runtime unavailable";
    user::SetMessageBoxHandler([this](HWND, const std::string& text, const std::string&, UINT) {
      boxes.push_back(text);
      return IDOK;
    });
    host = std::make_unique<CPreviewTestHost>(&preview);
    ASSERT_TRUE(host->CreateWithPreview());
    PumpFor(20);
  }
  void TearDown() override {
    if (host && host->m_hWnd) host->DestroyWindow();
    PumpFor(10);
    user::SetMessageBoxHandler(nullptr);
  }

  // Opens and waits until the first frame shows (the posted Pause has run).
  void OpenPaused(const std::string& path) {
    ASSERT_TRUE(preview.Open(path.c_str()));
    ASSERT_TRUE(PumpUntil([&] { return preview.GetGraphState() == State_Paused && ShownFrameIndex(preview) >= 0; }))
        << "state " << preview.GetGraphState();
  }
  // Waits until the shown frame is `index`; returns the last index seen.
  int WaitForFrame(int index) {
    int shown = -1;
    PumpUntil([&] { return (shown = ShownFrameIndex(preview)) == index; }, 3000);
    return shown;
  }
  std::string Time() { return preview.m_ctrlTime.GetDisplayText().GetString(); }

  CTestPreview preview;
  std::unique_ptr<CPreviewTestHost> host;
  std::vector<std::string> boxes;
};

FixtureSpec Spec(const char* container, int width = 320, int height = 180, double seconds = 4) {
  FixtureSpec spec;
  spec.container = container;
  spec.width = width;
  spec.height = height;
  spec.seconds = seconds;
  return spec;
}

TEST_F(PreviewTest, ControlsAreLaidOutAlongTheBottom) {
  CRect r;
  auto placed = [&](CWnd& control) {
    control.GetWindowRect(&r);
    preview.ScreenToClient(&r);
    return r;
  };
  // 260 x 250: margin 10, buttons 27 x 20 from x = 10, display and slider at the right edge.
  EXPECT_EQ(placed(preview.m_btnPlay), CRect(10, 226, 37, 246));
  EXPECT_EQ(placed(preview.m_btnPause), CRect(37, 226, 64, 246));
  EXPECT_EQ(placed(preview.m_btnPrevFrame), CRect(118, 226, 145, 246));
  EXPECT_EQ(placed(preview.m_ctrlTime), CRect(170, 226, 250, 246));
  EXPECT_EQ(placed(preview.m_ctrlSlider), CRect(10, 202, 250, 224));
  EXPECT_FALSE(preview.m_btnMarkChapter.IsWindowVisible());
  // Nothing open: every button and the slider disabled, the display at zero.
  EXPECT_FALSE(preview.m_btnPlay.IsWindowEnabled());
  EXPECT_FALSE(preview.m_ctrlSlider.IsWindowEnabled());
  EXPECT_EQ(Time(), "00:00:00");
}

// Each container opens paused on frame 0, placed at its aspect ratio in the 240 x 180 video area:
// the shape it is shown at, its pixels' shape included.
struct OpenCase {
  const char* container;
  int width, height;
  CRect placed;
  AVRational sampleAspect = {0, 1};  // as the input states it; 0/1: none
};

class PreviewOpenTest : public PreviewTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(PreviewOpenTest, OpensPausedOnFrameZeroAtItsAspectRatio) {
  const OpenCase& c = GetParam();
  FixtureSpec spec = Spec(c.container, c.width, c.height);
  spec.sampleAspect = c.sampleAspect;
  SCISSEL_FIXTURE_OR_SKIP(path, spec);
  OpenPaused(path);
  EXPECT_EQ(preview.GetState(), PREVIEW_OPENED);
  EXPECT_EQ(preview.GetVideoWindowRect(), c.placed);
  EXPECT_EQ(ShownFrameIndex(preview), 0);
  // Whole seconds, truncated: a program stream reports a little under its 4 s.
  EXPECT_GE(preview.GetDuration(), 3);
  EXPECT_LE(preview.GetDuration(), 4);
  EXPECT_TRUE(preview.HasVideo());
  EXPECT_TRUE(preview.HasAudio());
  EXPECT_EQ(Time(), "00:00:00");
  // Paused at 0: play, pause and stop usable; stepping back not.
  EXPECT_TRUE(preview.m_btnPlay.IsWindowEnabled());
  EXPECT_TRUE(preview.m_btnPause.IsWindowEnabled());
  EXPECT_TRUE(preview.m_btnStop.IsWindowEnabled());
  EXPECT_TRUE(preview.m_btnNextFrame.IsWindowEnabled());
  EXPECT_FALSE(preview.m_btnPrevFrame.IsWindowEnabled());
  EXPECT_TRUE(boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Containers, PreviewOpenTest,
                         ::testing::Values(OpenCase{"mp4", 320, 180, CRect(10, 32, 250, 167)},
                                           OpenCase{"avi", 320, 180, CRect(10, 32, 250, 167)},
                                           OpenCase{"mpeg", 320, 240, CRect(10, 10, 250, 190)},
                                           OpenCase{"mp4", 180, 320, CRect(79, 10, 180, 190)},
                                           // A 16:9 DVD's 720x576 and an MP4 whose pasp widens 4:3
                                           // pixels to 16:9: letterboxed as the square 320x180 is.
                                           OpenCase{"mpeg", 720, 576, CRect(10, 32, 250, 167), {64, 45}},
                                           OpenCase{"mp4", 320, 240, CRect(10, 32, 250, 167), {4, 3}}),
                         [](const auto& info) {
                           std::string name = std::string(info.param.container) + "_" +
                                              std::to_string(info.param.width) + "x" +
                                              std::to_string(info.param.height);
                           if (info.param.sampleAspect.num > 0)
                             name += "_sar" + std::to_string(info.param.sampleAspect.num) + "_" +
                                     std::to_string(info.param.sampleAspect.den);
                           return name;
                         });

TEST_F(PreviewTest, NextAndPrevFrameMoveExactlyTwoFramesAndStopAtZero) {
  SCISSEL_FIXTURE_OR_SKIP(path, Spec("mp4"));
  OpenPaused(path);
  preview.SendCommand(IDC_PREVIEW_NEXT_FRAME);
  EXPECT_EQ(WaitForFrame(2), 2);
  preview.SendCommand(IDC_PREVIEW_NEXT_FRAME);
  EXPECT_EQ(WaitForFrame(4), 4);
  EXPECT_TRUE(PumpUntil([&] { return preview.m_btnPrevFrame.IsWindowEnabled(); }, 1000) ||
              (preview.SendCommand(ID_PREVIEW_REFRESH), preview.m_btnPrevFrame.IsWindowEnabled()));
  preview.SendCommand(IDC_PREVIEW_PREV_FRAME);
  EXPECT_EQ(WaitForFrame(2), 2);
  preview.SendCommand(IDC_PREVIEW_PREV_FRAME);
  EXPECT_EQ(WaitForFrame(0), 0);
  // One more step back at the start stays on frame 0 instead of seeking before it.
  preview.SendCommand(IDC_PREVIEW_PREV_FRAME);
  PumpFor(200);
  EXPECT_EQ(ShownFrameIndex(preview), 0);
  EXPECT_EQ(preview.GetPositionMs(), 0);
  EXPECT_EQ(preview.GetGraphState(), State_Paused);
}

TEST_F(PreviewTest, ReleasingTheSliderSeeksToTheFrameItNames) {
  SCISSEL_FIXTURE_OR_SKIP(path, Spec("mp4"));
  OpenPaused(path);
  // The middle of 0..500 on a 4 s file: 2000 ms, frame 50 at 25 frames per second.
  preview.m_ctrlSlider.SetPos(250);
  NMHDR nm{preview.m_ctrlSlider.m_hWnd, IDC_PREVIEW_POSITION, NM_RELEASEDCAPTURE};
  preview.SendMessage(WM_NOTIFY, IDC_PREVIEW_POSITION, reinterpret_cast<LPARAM>(&nm));
  EXPECT_EQ(WaitForFrame(50), 50);
  EXPECT_EQ(Time(), "00:00:02");
  EXPECT_EQ(preview.m_ctrlSlider.GetPos(), 250);
}

TEST_F(PreviewTest, PlayAdvancesTheClockPauseTogglesStopRewinds) {
  SCISSEL_FIXTURE_OR_SKIP(path, Spec("mp4"));
  OpenPaused(path);
  preview.SendCommand(IDC_PREVIEW_PLAY);
  EXPECT_EQ(preview.GetGraphState(), State_Running);
  EXPECT_FALSE(preview.m_btnPlay.IsWindowEnabled());
  EXPECT_TRUE(PumpUntil([&] { return Time() == "00:00:01"; }, 3000)) << Time();
  EXPECT_GT(ShownFrameIndex(preview), 0);
  // Pause stops the clock; Pause again resumes.
  preview.SendCommand(IDC_PREVIEW_PAUSE);
  EXPECT_EQ(preview.GetGraphState(), State_Paused);
  const int held = preview.GetPositionMs();
  PumpFor(400);
  EXPECT_EQ(preview.GetPositionMs(), held);
  preview.SendCommand(IDC_PREVIEW_PAUSE);
  EXPECT_EQ(preview.GetGraphState(), State_Running);
  EXPECT_TRUE(PumpUntil([&] { return preview.GetPositionMs() > held; }, 2000));
  // Stop rewinds: the display and the slider at zero, the graph stopped.
  preview.SendCommand(IDC_PREVIEW_STOP);
  EXPECT_EQ(preview.GetGraphState(), State_Stopped);
  EXPECT_EQ(Time(), "00:00:00");
  EXPECT_EQ(preview.m_ctrlSlider.GetPos(), 0);
  EXPECT_EQ(preview.GetPositionMs(), 0);
  EXPECT_EQ(WaitForFrame(0), 0);  // the picture shows where playback will start
  EXPECT_TRUE(preview.m_btnPlay.IsWindowEnabled());
  EXPECT_FALSE(preview.m_btnStop.IsWindowEnabled());
}

TEST_F(PreviewTest, TheEndOfTheMediaRewindsAndPauses) {
  SCISSEL_FIXTURE_OR_SKIP(path, Spec("mp4", 160, 120, 1.5));
  OpenPaused(path);
  preview.SendCommand(IDC_PREVIEW_PLAY);
  ASSERT_TRUE(PumpUntil([&] { return ShownFrameIndex(preview) > 20; }, 4000));
  ASSERT_TRUE(PumpUntil([&] { return preview.GetGraphState() == State_Paused; }, 5000));
  EXPECT_EQ(WaitForFrame(0), 0);
  EXPECT_EQ(Time(), "00:00:00");
  EXPECT_EQ(preview.m_ctrlSlider.GetPos(), 0);
}

TEST_F(PreviewTest, RefusesTheOpenPathAndFilesWithoutVideo) {
  SCISSEL_FIXTURE_OR_SKIP(path, Spec("mp4"));
  OpenPaused(path);
  EXPECT_FALSE(preview.Open(path.c_str()));
  EXPECT_EQ(preview.GetState(), PREVIEW_OPENED);

  FixtureSpec sound = Spec("mp4");
  sound.noVideo = true;
  SCISSEL_FIXTURE_OR_SKIP(soundOnly, sound);
  EXPECT_FALSE(preview.Open(soundOnly.c_str()));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Unknow video format or the movie doesn't contain video stream");
  // The earlier file was closed first.
  EXPECT_EQ(preview.GetState(), PREVIEW_CLOSED);
  EXPECT_TRUE(preview.GetPath().IsEmpty());
  EXPECT_FALSE(preview.Open("/nonexistent/clip.mp4"));
  EXPECT_EQ(boxes.size(), 2u);
}

TEST_F(PreviewTest, AFailedOpenLeavesTheFileOpenableAgain) {
  SCISSEL_FIXTURE_OR_SKIP(path, Spec("avi"));
  preview.failRenders = 1;
  EXPECT_FALSE(preview.Open(path.c_str()));
  EXPECT_EQ(preview.GetState(), PREVIEW_CLOSED);
  EXPECT_TRUE(preview.GetPath().IsEmpty());
  EXPECT_TRUE(boxes.empty());  // failures past the probe show nothing
  OpenPaused(path);
  EXPECT_EQ(ShownFrameIndex(preview), 0);
}

TEST_F(PreviewTest, ACloseWhileOpeningEndsTheOpenCleanly) {
  SCISSEL_FIXTURE_OR_SKIP(path, Spec("mp4"));
  preview.duringRender = [](CTestPreview& p) { p.Close(); };
  EXPECT_FALSE(preview.Open(path.c_str()));
  EXPECT_EQ(preview.GetState(), PREVIEW_CLOSED);
  EXPECT_TRUE(preview.GetPath().IsEmpty());
  EXPECT_EQ(preview.Graph(), nullptr);
  preview.duringRender = nullptr;
  OpenPaused(path);
}

TEST_F(PreviewTest, OpeningAnotherFileWhilePlayingReplacesTheGraphAndLeavesNoThreads) {
  SCISSEL_FIXTURE_OR_SKIP(first, Spec("mp4"));
  SCISSEL_FIXTURE_OR_SKIP(second, Spec("avi", 160, 120, 2));
  // Once opened and closed, the process holds the threads that outlive any graph (the toolkit's
  // pool, the sound service); every graph thread beyond those must end with its graph.
  OpenPaused(second);
  preview.Close();
  PumpFor(100);
  const int before = ThreadCount();
  const std::string namesBefore = ThreadNames();
  OpenPaused(first);
  preview.SendCommand(IDC_PREVIEW_PLAY);
  ASSERT_TRUE(PumpUntil([&] { return ShownFrameIndex(preview) > 3; }, 15000));
  OpenPaused(second);
  EXPECT_EQ(preview.GetDuration(), 2);
  EXPECT_EQ(ShownFrameIndex(preview), 0);
  EXPECT_EQ(preview.GetVideoWindowRect(), CRect(10, 10, 250, 190));
  preview.Close();
  EXPECT_EQ(preview.GetState(), PREVIEW_CLOSED);
  EXPECT_FALSE(preview.m_btnPlay.IsWindowEnabled());
  EXPECT_TRUE(PumpUntil([&] { return ThreadCount() <= before; }, 15000))
      << ThreadCount() << " > " << before << "\nbefore: " << namesBefore << "\nafter: " << ThreadNames();
}

TEST_F(PreviewTest, APlaybackAbortIsReportedAndStopsTheGraph) {
  SCISSEL_FIXTURE_OR_SKIP(path, Spec("mp4"));
  OpenPaused(path);
  preview.SendCommand(IDC_PREVIEW_PLAY);
  CComQIPtr<IMediaEventSink> sink(preview.Graph());
  ASSERT_TRUE(sink);
  sink->Notify(EC_ERRORABORT, static_cast<LONG_PTR>(static_cast<LONG>(0x80040218)), 0);
  ASSERT_TRUE(PumpUntil([&] { return !boxes.empty(); }, 2000));
  EXPECT_EQ(boxes[0], "Playback error (EC_ERRORABORT - 0x80040218). Aborting...\r\n");
  EXPECT_EQ(preview.GetGraphState(), State_Stopped);
}

}  // namespace
