// The timeline converter's Windows Media path: clips of generated ASF files rendered through the WM
// ASF Writer with a system profile, read back by their painted frame indices and tones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/building/GraphConverter.h"
#include "engine/planning/SplitTypes.h"
#include "engine/windowsmedia/SystemProfiles.h"
#include "engine/windowsmedia/TimelineConverter.h"
#include "platform/dshow/control.h"
#include "platform/dshow/evcode.h"
#include "platform/wmsdk/registration.h"
#include "platform/wmsdk/wmsdk.h"
#include "tests/engine/MediaCheck.h"
#include "tests/media/test_media.h"

namespace {

namespace media = scissel::testmedia;

// The system profiles in g_pWMProfiles, as the main dialog loads them; the "768" profile's index.
class ProfileEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    ASSERT_EQ(RegisterWindowsMedia(), S_OK);
    SYSTEM_PROFILES profiles;
    ASSERT_EQ(LoadSystemProfiles(reinterpret_cast<FARPROC>(&WMCreateProfileManager), nullptr, &profiles), S_OK);
    standard = profiles.nStandard;
  }
  void TearDown() override { ReleaseSystemProfiles(); }
  static inline int standard = -1;
};
testing::Environment* const kProfiles = testing::AddGlobalTestEnvironment(new ProfileEnvironment);

struct AsfCase {
  const char* name;
  double start, stop;
  bool standardProfile;  // false: profile index -1, the writer's own profile
};

class AsfClip : public testing::TestWithParam<AsfCase> {};

TEST_P(AsfClip, WritesTheClipWithTheProfile) {
  const AsfCase& c = GetParam();
  ASSERT_GE(ProfileEnvironment::standard, 0) << "no profile named with 768";
  media::FixtureSpec fixture;
  fixture.container = "asf";
  fixture.seconds = 6;
  SCISSEL_FIXTURE_OR_SKIP(input, fixture);
  const std::string output = TestDir(std::string("timeline_asf_") + c.name) + "/clip.wmv";

  CTimelineConverter converter;
  converter.SetOutput(output.c_str(), static_cast<int>(SOURCE_TYPE_WMASF),
                      c.standardProfile ? ProfileEnvironment::standard : -1);
  converter.CreateTimeline();
  converter.AddVideoGroup();
  converter.AddAudioGroup();
  TIMELINE_CLIP clip{input.c_str(), true, 25, c.start, c.stop, 0, c.stop - c.start};
  EXPECT_EQ(converter.AddSourceClip(clip), S_OK);
  CComPtr<IGraphBuilder> graph;
  CComPtr<IMediaSeeking> seeking;
  g_strLastError.Empty();
  ASSERT_EQ(converter.RenderToFile(&graph, &seeking), S_OK) << g_strLastError.GetString();
  ASSERT_TRUE(seeking);
  CComQIPtr<IMediaControl> control(graph);
  CComQIPtr<IMediaEvent> events(graph);
  ASSERT_EQ(control->Run(), S_OK);
  int completes = 0, aborts = 0;
  for (LONG timeout = 60000;; timeout = 300) {
    LONG code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    if (events->GetEvent(&code, &p1, &p2, timeout) != S_OK) break;
    events->FreeEventParams(code, p1, p2);
    completes += code == EC_COMPLETE;
    aborts += code == EC_ERRORABORT;
  }
  control->Stop();
  EXPECT_EQ(completes, 1);
  EXPECT_EQ(aborts, 0);
  control = nullptr;
  events = nullptr;
  seeking = nullptr;
  graph = nullptr;
  EXPECT_EQ(converter.Close(), S_OK);

  media::ProbeSummary probe = media::Probe(output);
  EXPECT_EQ(probe.container, "asf");
  ASSERT_EQ(probe.Count(AVMEDIA_TYPE_VIDEO), 1);
  ASSERT_EQ(probe.Count(AVMEDIA_TYPE_AUDIO), 1);
  const media::StreamSummary& audio = *probe.First(AVMEDIA_TYPE_AUDIO);
  EXPECT_EQ(audio.sampleRate, 44100);
  EXPECT_EQ(audio.channels, 2);
  if (c.standardProfile) {
    EXPECT_EQ(probe.First(AVMEDIA_TYPE_VIDEO)->width, 320);
    EXPECT_EQ(probe.First(AVMEDIA_TYPE_VIDEO)->height, 240);
  }
  // The clip's length within one frame at the group's 30 frames per second.
  std::vector<int> frames = media::DecodeFrameIndices(output);
  EXPECT_NEAR(static_cast<double>(frames.size()), (c.stop - c.start) * 30, 1.0);
  ASSERT_FALSE(frames.empty());
  // The source frame showing at the clip's start, counted from the first picture (the fixture's
  // muxer places it a little after the container's start, after the first block of sound).
  const double videoStart = 0;
  const auto showing = [&](double t) {
    return std::max(0, static_cast<int>(std::floor((t - videoStart) * 25 + 1e-6)));
  };
  EXPECT_EQ(frames.front(), showing(c.start));
  EXPECT_NEAR(frames.back(), showing(c.stop - 1.0 / 30), 1);
  std::vector<int> seconds = media::DecodeAudioSeconds(output);
  ASSERT_FALSE(seconds.empty());
  EXPECT_EQ(seconds.front(), static_cast<int>(c.start));
}

INSTANTIATE_TEST_SUITE_P(Clips, AsfClip,
                         testing::Values(AsfCase{"middle", 2, 5, true}, AsfCase{"at_start", 0, 3, true},
                                         AsfCase{"to_end", 3, 6, true}, AsfCase{"default_profile", 1, 3, false}),
                         [](const testing::TestParamInfo<AsfCase>& info) { return std::string(info.param.name); });

}  // namespace
