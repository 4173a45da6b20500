// The muxer at the rates the split chooses for NTSC inputs, over as many pictures as it takes a
// rate in hundredths to lose one; and the sound that outlasts the pictures past a cut, which each
// kind of run writes with the last picture held for it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/planning/OutputFrameRate.h"
#include "engine/streaming/MpegMuxer.h"
#include "platform/dshow/evcode.h"
#include "tests/engine/MediaCheck.h"
#include "tests/engine/MuxRig.h"
#include "tests/engine/Synthetic.h"

namespace {

using namespace muxrig;

// Pictures at num/den per second, stamped as a container with that time scale gives them (to the
// nearest 100 ns), each marked with its number (modulo 256, the marks' range).
std::vector<SampleStep> RatePictures(int count, int num, int den) {
  std::vector<SampleStep> steps;
  auto at = [&](int i) { return std::llround(static_cast<double>(i) * den * 10000000 / num); };
  for (int i = 0; i < count; ++i)
    steps.push_back({MakeMarkedPicture(kWidth, kHeight, 24, true, i % 256), at(i), at(i + 1)});
  return steps;
}

// Each slot shows the input picture on screen at its time, over as many pictures as it takes a
// drifting rate to show a wrong one. 23.976 fps is written at its own rate, so every picture is
// kept: in hundredths (2397/100) the slots run 10.5 ns a picture slower than the pictures, and one
// is lost once they differ by a picture less the half-millisecond a picture may lie off its slot,
// after 3925 pictures (164 s), so 4000 show it. 59.94 fps is written at the 30 fps ceiling: a slot
// shows every second picture, and once every 500 slots the one just before it; by slot 600 a clock
// that kept every second picture would show one from 20 ms in the future.
TEST(MuxerNtscRates, EachSlotShowsThePictureOnScreenAtItsTime) {
  struct Case {
    const char* name;
    float probedFps;  // as the input's probe states it
    int num, den;     // the input's exact rate
    int pictures;
    int outNum, outDen;  // the rate the clips are written at
  } cases[] = {
      {"23.976 fps for 167 s", 23.976f, 24000, 1001, 4000, 24000, 1001},
      {"59.94 fps for 20 s at the ceiling", 59.94f, 60000, 1001, 1200, 30, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = TestDir("mux_ntsc");
    MuxRig rig;
    rig.Add(0, VideoType(kWidth, kHeight, 24), RatePictures(c.pictures, c.num, c.den));
    rig.Configure(dir + "/movie.mp4");
    int num = 0, den = 0;
    ChooseOutputFrameRate(c.probedFps, &num, &den);
    ASSERT_EQ(rig.muxer->SetFrameRate(num, den), S_OK);
    ASSERT_EQ(rig.Start(), S_OK);
    ASSERT_TRUE(rig.graph.WaitFor(EC_COMPLETE, 120000));
    rig.Stop();

    const MediaReport r = ReadMedia(dir + "/movie.mp4", {}, true);
    ASSERT_TRUE(r.opened);
    // Slot k shows the last picture that starts by its time (half a millisecond of rounding
    // allowed), up to the last slot the pictures cover at least half of.
    const auto pictureTime = [&](long long i) { return static_cast<double>(i) * c.den / c.num; };
    const double slot = static_cast<double>(c.outDen) / c.outNum;
    std::vector<int> expected;
    long long shown = 0;
    for (long long k = 0; k * slot < pictureTime(c.pictures) - slot / 2; ++k) {
      while (shown + 1 < c.pictures && pictureTime(shown + 1) <= k * slot + 0.0005) ++shown;
      expected.push_back(static_cast<int>(shown % 256));
    }
    // The first slot that does not show the picture expected (a lost picture shifts all that follow).
    size_t k = 0;
    while (k < expected.size() && k < r.frameMarks.size() && r.frameMarks[k] == expected[k]) ++k;
    auto at = [](const std::vector<int>& marks, size_t i) {
      return i < marks.size() ? std::to_string(marks[i]) : "none";
    };
    EXPECT_TRUE(k == expected.size() && k == r.frameMarks.size())
        << "slot " << k << " of the file shows " << at(r.frameMarks, k) << " instead of " << at(expected, k) << " ("
        << r.frameMarks.size() << " slots for " << expected.size() << ")";
  }
}

// Pictures for 6 s and sound for 8 s, cut into four clips of 2 s (as a count or a duration run
// sets the muxer), or a selection of the last 2 s: the clip after the last picture holds that
// picture for its 2 s of sound instead of being left out.
TEST(MuxerSoundAfterTheLastPicture, TheClipAfterTheLastPictureHoldsItForItsSound) {
  struct Case {
    const char* name;
    int count;       // SetSplitCount, 0 for none
    int durationMs;  // SetSplitDuration, 0 for a time range
    int rangeStart, rangeStop;
    const char* tailFile;
  } cases[] = {
      {"four clips of 2 s", 4, 2000, 0, 0, "/movie_4.mp4"},
      {"a selection from 6 s", 0, 0, 6000, 8000, "/movie_clip.mp4"},
  };
  constexpr int kPictures = 6 * kFps, kSoundPackets = 8 * kFps;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = TestDir("mux_sound_tail");
    MuxRig rig;
    rig.Add(0, VideoType(kWidth, kHeight, 24), VideoSteps(kPictures));
    rig.Add(1, AudioType(kAudioRate, 1), AudioSteps(kSoundPackets));
    rig.Configure(dir + (c.durationMs ? "/movie.mp4" : "/movie_clip.mp4"));
    if (c.durationMs) {
      ASSERT_EQ(rig.muxer->SetSplitDuration(c.durationMs), S_OK);
      ASSERT_EQ(rig.muxer->SetSplitCount(c.count), S_OK);
    } else {
      ASSERT_EQ(rig.muxer->SetTimeRange(c.rangeStart, c.rangeStop), S_OK);
    }
    ASSERT_EQ(rig.Start(), S_OK);
    ASSERT_TRUE(rig.graph.WaitFor(EC_COMPLETE, 30000));
    rig.Stop();
    EXPECT_EQ(rig.graph.Count(EC_ERRORABORT), 0);

    const MediaReport r = ReadMedia(dir + c.tailFile, {}, true);
    if (!r.opened) {
      ADD_FAILURE() << c.tailFile << " was not written";
      continue;
    }
    EXPECT_EQ(r.frameMarks, std::vector<int>(2 * kFps, kPictures - 1));
    EXPECT_NEAR(static_cast<double>(r.audioSamples) / r.sampleRate, 2.0, 0.1);
    EXPECT_GT(r.audioRms, 0.2);
  }
}

}  // namespace
