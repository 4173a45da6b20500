// The DirectShow media probe on Windows Media files: they open through the WM ASF Reader and are
// described by its pins.
#include <gtest/gtest.h>

#include "engine/building/GraphConverter.h"
#include "engine/planning/MovieInfo.h"
#include "graph/SourceTypes.h"
#include "platform/kit/registration.h"
#include "platform/wmsdk/registration.h"
#include "tests/media/internal.h"
#include "tests/media/test_media.h"

namespace {

using namespace scissel::testmedia;

// Each pass makes a fixture ASF file, first with an index and then without, and expects the same
// description from the probe for both. Both registrations are asserted before the loop, so a
// failing one stops the test before any probe runs. The frame rate and duration are compared with
// tolerances because they are fractional values read from the file.
TEST(AsfMediaProbe, DescribesSizeRateAndSoundOfIndexedAndUnindexedFiles) {
  QuietFfmpegLog();
  ASSERT_EQ(RegisterFilterKit(), S_OK);
  ASSERT_EQ(RegisterWindowsMedia(), S_OK);
  for (bool unindexed : {false, true}) {
    FixtureSpec spec;
    spec.container = "asf";
    spec.unindexed = unindexed;
    SCISSEL_FIXTURE_OR_SKIP(path, spec);
    CGraphConverter converter(nullptr);
    CMovieInfo info;
    // Streaming the flag labels a failure with its pass: 0 for the indexed file, 1 for the
    // unindexed one.
    ASSERT_EQ(converter.GetMediaInfo(CString(path.c_str()), &info), S_OK) << unindexed;
    EXPECT_TRUE(info.m_bHasVideo);
    EXPECT_TRUE(info.m_bHasAudio);
    EXPECT_EQ(info.m_nWidth, 160);
    EXPECT_EQ(info.m_nHeight, 120);
    EXPECT_NEAR(info.m_fFrameRate, 25.0, 0.01);
    EXPECT_EQ(info.m_nSampleRate, 44100);
    EXPECT_EQ(info.m_nChannels, 2);
    EXPECT_NEAR(info.m_fDuration, 2.0, 0.1);
  }
}

}  // namespace
