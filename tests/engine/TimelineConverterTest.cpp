// The timeline converter: its settings, the timeline it builds for a clip, and clips rendered into
// files through the graph it returns, read back by their painted frame indices and tones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/building/GraphConverter.h"
#include "engine/streaming/MpegMuxer.h"
#include "engine/planning/SplitTypes.h"
#include "engine/windowsmedia/TimelineConverter.h"
#include "platform/dshow/control.h"
#include "platform/dshow/evcode.h"
#include "tests/engine/MediaCheck.h"
#include "tests/media/test_media.h"

namespace {

namespace media = scissel::testmedia;

// Each row gives a preset, the codecs, the rate as num/den, the frame size, and the preset stored
// afterwards. Presets 0, 1 and -1 store -1, while 2 to 8 keep their number. Preset 8 sets the same
// values as 0 but still keeps 8.
TEST(ConvertSettings, MpegPresetsSetCodecsRateAndSize) {
  struct Case {
    int preset;
    const char *video, *audio;
    int num, den, width, height, presetAfter;
  } cases[] = {
      {0, "mpeg1", "mp2", 30, 1, 352, 288, -1}, {1, "mpeg1", "mp2", 30, 1, 352, 288, -1},
      {2, "mpeg1", "mp2", 25, 1, 352, 288, 2},  {3, "mpeg1", "mp2", 30000, 1001, 352, 240, 3},
      {4, "mpeg2", "mp2", 25, 1, 480, 576, 4},  {5, "mpeg2", "mp2", 30000, 1001, 480, 480, 5},
      {6, "mpeg2", "ac3", 25, 1, 720, 576, 6},  {7, "mpeg2", "ac3", 30000, 1001, 720, 480, 7},
      {8, "mpeg1", "mp2", 30, 1, 352, 288, 8},  {-1, "mpeg1", "mp2", 30, 1, 352, 288, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preset);
    CConvertSettings s;
    // SetOutputType returns 0 for every preset in the table, -1 included.
    EXPECT_EQ(s.SetOutputType(static_cast<int>(SOURCE_TYPE_MPEG), c.preset), 0);
    EXPECT_STREQ(s.m_strVideoCodec, c.video);
    EXPECT_STREQ(s.m_strAudioCodec, c.audio);
    EXPECT_EQ(s.m_nFrameRateNum, c.num);
    EXPECT_EQ(s.m_nFrameRateDen, c.den);
    EXPECT_EQ(s.m_nWidth, c.width);
    EXPECT_EQ(s.m_nHeight, c.height);
    EXPECT_EQ(s.m_nMpegPreset, c.presetAfter);
  }
  // Other containers keep the defaults.
  CConvertSettings asf;
  // For ASF the codec and size keep their defaults, yet the preset number 3 is still stored.
  asf.SetOutputType(static_cast<int>(SOURCE_TYPE_WMASF), 3);
  EXPECT_STREQ(asf.m_strVideoCodec, "divx");
  EXPECT_EQ(asf.m_nWidth, 352);
  EXPECT_EQ(asf.m_nMpegPreset, 3);
}

// The source node the converter put on the group's first track.
CComPtr<IAMTimelineObj> FirstSource(IAMTimeline* timeline, long group) {
  // An absent group or track gives a null result. GetNextSrc, searching from time 0, gives the
  // earliest source on video track 0.
  CComPtr<IAMTimelineObj> groupNode, track, source;
  timeline->GetGroup(&groupNode, group);
  CComQIPtr<IAMTimelineComp>(groupNode)->GetVTrack(&track, 0);
  if (!track) return source;
  REFERENCE_TIME at = 0;
  CComQIPtr<IAMTimelineTrack>(track)->GetNextSrc(&source, &at);
  return source;
}

// The clip covers the media from start to stop and sits on the timeline from 0 to stop - start.
// For example, 2 to 5.5 s of media fills 0 to 3.5 s.
TIMELINE_CLIP Clip(const std::string& path, double start, double stop, double fps = 25, bool audio = true) {
  TIMELINE_CLIP clip;
  clip.strMediaPath = path.c_str();
  clip.bHasAudio = audio;
  clip.dDefaultFrameRate = fps;
  clip.dMediaStart = start;
  clip.dMediaStop = stop;
  clip.dTimelineStart = 0;
  clip.dTimelineStop = stop - start;
  return clip;
}

// Rates of 0.1 and 0 are replaced by 25, while 0.11 and 29.97 are kept. A rate of 0 doubles as the
// clip without audio, since audio is passed as fps != 0.
TEST(TimelineConverter, BuildsTheClipsTimeline) {
  struct Case {
    double fps, expected;
  } cases[] = {{0.1, 25}, {0.11, 0.11}, {0, 25}, {29.97, 29.97}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fps);
    CTimelineConverter converter;
    EXPECT_EQ(converter.SetOutput("/tmp/out.wmv", static_cast<int>(SOURCE_TYPE_WMASF), 0), 0);
    EXPECT_EQ(converter.CreateTimeline(), S_OK);
    // Each of CreateTimeline, AddVideoGroup and AddAudioGroup succeeds once; a second call gives
    // E_FAIL.
    EXPECT_EQ(converter.CreateTimeline(), E_FAIL);
    EXPECT_EQ(converter.AddVideoGroup(), S_OK);
    EXPECT_EQ(converter.AddVideoGroup(), E_FAIL);
    EXPECT_EQ(converter.AddAudioGroup(), S_OK);
    EXPECT_EQ(converter.AddAudioGroup(), E_FAIL);
    EXPECT_EQ(converter.AddSourceClip(Clip("/media/in.wmv", 2, 5.5, c.fps, c.fps != 0)), S_OK);

    IAMTimeline* timeline = converter.Timeline();
    CComPtr<IAMTimelineObj> video = FirstSource(timeline, 0);
    ASSERT_TRUE(video);
    double fps = 0;
    CComQIPtr<IAMTimelineSrc>(video)->GetDefaultFPS(&fps);
    EXPECT_DOUBLE_EQ(fps, c.expected);
    REFERENCE_TIME start = 0, stop = 0;
    CComQIPtr<IAMTimelineSrc>(video)->GetMediaTimes(&start, &stop);
    // Times are in 100 ns units: media 2 s is 20000000 and 5.5 s is 55000000. The timeline
    // placement below runs from 0 to 3.5 s (35000000).
    EXPECT_EQ(start, 20000000);
    EXPECT_EQ(stop, 55000000);
    video->GetStartStop(&start, &stop);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(stop, 35000000);
    // A clip without audio leaves the audio group empty.
    EXPECT_EQ(static_cast<bool>(FirstSource(timeline, 1)), c.fps != 0);

    // The video group: 352 x 288 RGB32 at 30 frames per second, whatever the input.
    CComPtr<IAMTimelineObj> groupNode;
    timeline->GetGroup(&groupNode, 0);
    CComQIPtr<IAMTimelineGroup> group(groupNode);
    AM_MEDIA_TYPE mt{};
    ASSERT_EQ(group->GetMediaType(&mt), S_OK);
    EXPECT_EQ(mt.subtype, MEDIASUBTYPE_RGB32);
    // 88 bytes is a bare VIDEOINFOHEADER with no palette or masks. The image size is 352 × 4 bytes
    // × 288 rows = 405504.
    EXPECT_EQ(mt.cbFormat, 88u);
    const BITMAPINFOHEADER& bih = reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader;
    EXPECT_EQ(bih.biWidth, 352);
    EXPECT_EQ(bih.biHeight, 288);
    EXPECT_EQ(bih.biSizeImage, 352u * 4 * 288);
    FreeMediaType(mt);
    double outputFps = 0;
    group->GetOutputFPS(&outputFps);
    EXPECT_DOUBLE_EQ(outputFps, 30.0);

    // Group 1 is the audio group.
    timeline->GetGroup(&groupNode.p, 1);
    EXPECT_EQ(CComQIPtr<IAMTimelineGroup>(groupNode)->GetMediaType(&mt), S_OK);
    // 18 bytes is a WAVEFORMATEX. A sample size of 4 is one block of 2 channels × 16 bits, and
    // 44100 × 4 = 176400 bytes per second.
    EXPECT_EQ(mt.cbFormat, 18u);
    EXPECT_EQ(mt.lSampleSize, 4u);
    const auto* wfx = reinterpret_cast<WAVEFORMATEX*>(mt.pbFormat);
    EXPECT_EQ(wfx->nSamplesPerSec, 44100u);
    EXPECT_EQ(wfx->nAvgBytesPerSec, 176400u);
    FreeMediaType(mt);
    EXPECT_EQ(converter.Close(), 0);  // nothing rendered yet
  }
}

// The source is placed with the clip's timeline start and its length (timeline stop - start), on
// the video track and on the audio track alike. Every clip of the dialog starts at 0.
TEST(TimelineConverter, PlacesTheClipByItsStartAndLength) {
  struct Case {
    double start, stop;
    REFERENCE_TIME placedStart, placedStop;
  } cases[] = {{0, 3.5, 0, 35000000}, {1, 4, 10000000, 30000000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    CTimelineConverter converter;
    converter.SetOutput("/tmp/out.wmv", static_cast<int>(SOURCE_TYPE_WMASF), 0);
    converter.AddVideoGroup();
    converter.AddAudioGroup();
    TIMELINE_CLIP clip = Clip("/media/in.wmv", 2, 5.5);
    clip.dTimelineStart = c.start;
    clip.dTimelineStop = c.stop;
    EXPECT_EQ(converter.AddSourceClip(clip), S_OK);
    for (int group : {0, 1}) {
      CComPtr<IAMTimelineObj> source = FirstSource(converter.Timeline(), group);
      ASSERT_TRUE(source) << group;
      REFERENCE_TIME start = -1, stop = -1;
      source->GetStartStop(&start, &stop);
      EXPECT_EQ(start, c.placedStart) << group;
      EXPECT_EQ(stop, c.placedStop) << group;
    }
  }
}

// Null pointers give E_POINTER. The muxer's first pin is an input, so asking for output gives
// S_FALSE. Connecting that input pin to a filter is refused with VFW_E_INVALID_DIRECTION.
TEST(TimelineConverter, PinChecks) {
  CTimelineConverter converter;
  EXPECT_EQ(converter.ConnectPinToFilter(nullptr, nullptr), E_POINTER);
  EXPECT_EQ(converter.TestPinDirection(nullptr, PINDIR_INPUT), E_POINTER);
  HRESULT hr = S_OK;
  auto* muxer = new CMpegMuxer(nullptr, &hr);
  CComPtr<IBaseFilter> filter(static_cast<IBaseFilter*>(muxer));
  CComPtr<IPin> input;
  CComPtr<IEnumPins> pins;
  filter->EnumPins(&pins);
  pins->Next(1, &input, nullptr);
  EXPECT_EQ(converter.TestPinDirection(input, PINDIR_INPUT), S_OK);
  EXPECT_EQ(converter.TestPinDirection(input, PINDIR_OUTPUT), S_FALSE);
  EXPECT_TRUE(converter.IsPinFree(input));
  EXPECT_EQ(converter.ConnectPinToFilter(input, filter), VFW_E_INVALID_DIRECTION);
}

// Runs the converter's graph for one clip; the events it sent.
std::vector<LONG> RunClip(CTimelineConverter& converter, const TIMELINE_CLIP& clip, HRESULT* hrRender,
                          bool audioGroup = true) {
  // The setup results are not checked here; a failure shows in *hrRender. The returned codes are
  // empty when rendering or Run fails.
  converter.CreateTimeline();
  converter.AddVideoGroup();
  if (audioGroup) converter.AddAudioGroup();
  converter.AddSourceClip(clip);
  CComPtr<IGraphBuilder> graph;
  CComPtr<IMediaSeeking> seeking;
  g_strLastError.Empty();
  *hrRender = converter.RenderToFile(&graph, &seeking);
  std::vector<LONG> codes;
  if (*hrRender != S_OK) return codes;
  EXPECT_TRUE(seeking);
  CComQIPtr<IMediaControl> control(graph);
  CComQIPtr<IMediaEvent> events(graph);
  if (FAILED(control->Run())) return codes;
  for (;;) {
    LONG code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    // The first event may take up to 60 s. After it, 300 ms without an event ends the loop, so
    // events that follow EC_COMPLETE are still collected.
    if (events->GetEvent(&code, &p1, &p2, codes.empty() ? 60000 : 300) != S_OK) break;
    events->FreeEventParams(code, p1, p2);
    codes.push_back(code);
  }
  control->Stop();
  return codes;
}

struct ClipCase {
  const char* name;
  double start, stop;
  bool audio;
};

class MpegClip : public testing::TestWithParam<ClipCase> {};

// With another output type the converter writes through the muxer (MPEG-1 at the group's size and
// rate): the file holds the clip from its first frame on, with sound even for a clip without.
TEST_P(MpegClip, WritesTheClipThroughTheMuxer) {
  // The fixture is 320×240 at 25 frames per second. The output is scaled to 352×288 and runs at 30
  // frames per second.
  const ClipCase& c = GetParam();
  media::FixtureSpec fixture;
  fixture.container = "mp4";
  fixture.seconds = 6;
  fixture.width = 320;
  fixture.height = 240;
  SCISSEL_FIXTURE_OR_SKIP(input, fixture);
  const std::string output = TestDir(std::string("timeline_") + c.name) + "/clip.mpg";

  CTimelineConverter converter;
  converter.SetOutput(output.c_str(), static_cast<int>(SOURCE_TYPE_MPEG), 0);
  HRESULT hr = E_FAIL;
  std::vector<LONG> codes = RunClip(converter, Clip(input, c.start, c.stop, 25, c.audio), &hr);
  ASSERT_EQ(hr, S_OK) << g_strLastError.GetString();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), EC_COMPLETE), 1);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), EC_ERRORABORT), 0);
  EXPECT_EQ(converter.Close(), S_OK);

  media::ProbeSummary probe = media::Probe(output);
  ASSERT_EQ(probe.Count(AVMEDIA_TYPE_VIDEO), 1);
  ASSERT_EQ(probe.Count(AVMEDIA_TYPE_AUDIO), 1);
  EXPECT_EQ(probe.First(AVMEDIA_TYPE_VIDEO)->width, 352);
  EXPECT_EQ(probe.First(AVMEDIA_TYPE_VIDEO)->height, 288);
  std::vector<int> frames = media::DecodeFrameIndices(output);
  // The clip "middle" (2 to 5 s) expects 90 frames ± 1. Its first frame should be floor(2 × 25) =
  // 50, and its last about 5 × 25 - 1 = 124.
  const int expected = static_cast<int>(std::lround((c.stop - c.start) * 30));
  EXPECT_NEAR(static_cast<int>(frames.size()), expected, 1);
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.front(), static_cast<int>(std::floor(c.start * 25)));  // the frame showing at the start
  EXPECT_NEAR(frames.back(), c.stop * 25 - 1, 1);
  std::vector<int> seconds = media::DecodeAudioSeconds(output);
  // Audio is checked by the first whole second found: "middle" must start at second 2. A clip
  // without audio must give no readable tone.
  if (c.audio) {
    ASSERT_FALSE(seconds.empty());
    EXPECT_EQ(seconds.front(), static_cast<int>(c.start));
  } else {
    EXPECT_TRUE(seconds.empty());  // silence
  }
}

INSTANTIATE_TEST_SUITE_P(Clips, MpegClip,
                         testing::Values(ClipCase{"middle", 2, 5, true}, ClipCase{"at_start", 0, 2.5, true},
                                         ClipCase{"to_end", 3.5, 6, true}, ClipCase{"no_audio", 1, 3, false}),
                         [](const testing::TestParamInfo<ClipCase>& info) { return std::string(info.param.name); });

// A clip that cannot be rendered gives no graph, a failure and a sentence for the user.
TEST(TimelineConverter, FailedRenderReportsAndHandsNoGraph) {
  // The path does not exist, so RenderToFile must give VFW_E_NOT_FOUND and leave both out pointers
  // null, with text in g_strLastError.
  CTimelineConverter converter;
  converter.SetOutput((TestDir("timeline_failed") + "/clip.mpg").c_str(), static_cast<int>(SOURCE_TYPE_MPEG), 0);
  converter.CreateTimeline();
  converter.AddVideoGroup();
  converter.AddAudioGroup();
  converter.AddSourceClip(Clip("/nonexistent/in.wmv", 0, 3));
  CComPtr<IGraphBuilder> graph;
  CComPtr<IMediaSeeking> seeking;
  g_strLastError.Empty();
  EXPECT_EQ(converter.RenderToFile(&graph, &seeking), VFW_E_NOT_FOUND);
  EXPECT_FALSE(graph);
  EXPECT_FALSE(seeking);
  EXPECT_FALSE(g_strLastError.IsEmpty());
}

}  // namespace
