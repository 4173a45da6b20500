// The WM ASF Reader filter: what it decodes from generated ASF files, how it seeks, when it says
// it can seek, the system graph's rendering that asks it, and damaged files.
#include <gtest/gtest.h>

#include <numeric>

#include "platform/com/classes.h"
#include "platform/dshow/evcode.h"
#include "platform/win/text.h"
#include "platform/wmsdk/registration.h"
#include "tests/media/internal.h"
#include "tests/platform/wmsdk/wm_test_support.h"

namespace {

using namespace scissel::testmedia;

// For example, Iota(3) gives {0, 1, 2}, the frame indices expected when every frame arrives in
// order.
std::vector<int> Iota(int n) {
  std::vector<int> v(static_cast<size_t>(n));
  std::iota(v.begin(), v.end(), 0);
  return v;
}

// Walks interleaved PCM one tenth of a second at a time. At 44100 Hz stereo, a block is 4410
// frames and each step moves 8820 samples. Each block is read as the second whose tone it carries,
// unrecognised blocks (negative) are skipped and repeats collapse, so 2 s of audio gives {0, 1}.
// The channels check keeps a zero step from looping forever.
std::vector<int> ToneSeconds(const kit_test::SinkRecord& r) {
  std::vector<int> seconds;
  const int block = r.rate / 10;
  for (size_t at = 0; r.channels > 0 && at + static_cast<size_t>(block * r.channels) <= r.pcm.size();
       at += static_cast<size_t>(block * r.channels)) {
    const int s = ReadAudioSecond(r.pcm.data() + at, block, r.channels, r.rate);
    if (s >= 0 && (seconds.empty() || seconds.back() != s)) seconds.push_back(s);
  }
  return seconds;
}

class AsfReaderFilter : public ::testing::Test {
 protected:
  // Windows Media registration must succeed before any test adds the reader filter.
  void SetUp() override {
    QuietFfmpegLog();
    ASSERT_EQ(RegisterWindowsMedia(), S_OK);
  }
};

struct CodecCase {
  AVCodecID video;
  AVCodecID audio;
  // When set, the fixture is written without an index, and that alone decides whether the reader
  // reports seeking.
  bool unindexed;
};

class AsfReaderDecodes : public AsfReaderFilter, public ::testing::WithParamInterface<CodecCase> {};

TEST_P(AsfReaderDecodes, EveryFrameAndSecondInOrderAndSeeksOnlyWithAnIndex) {
  FixtureSpec spec;
  spec.container = "asf";
  spec.video = GetParam().video;
  spec.audio = GetParam().audio;
  spec.unindexed = GetParam().unindexed;
  SCISSEL_FIXTURE_OR_SKIP(path, spec);
  kit_test::TestGraph g;
  HRESULT hr = E_FAIL;
  CComPtr<IBaseFilter> reader = wm_test::AddAsfReader(g, path, &hr);
  ASSERT_EQ(hr, S_OK);
  ASSERT_EQ(wm_test::ConnectToSinks(g, reader), S_OK);
  ASSERT_TRUE(g.video && g.audio);

  DWORD caps = 0;
  ASSERT_EQ(g.seeking->GetCapabilities(&caps), S_OK);
  const DWORD seek = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards;
  // Seeking capabilities are expected exactly when the file has an index.
  EXPECT_EQ((caps & seek) != 0, !spec.unindexed) << std::hex << caps;

  ASSERT_EQ(g.RunToEnd(), EC_COMPLETE);
  const kit_test::SinkRecord video = g.video->Record();
  const kit_test::SinkRecord audio = g.audio->Record();
  // 50 frames, which at the 25 fps of the fixtures is 2 s of video.
  EXPECT_EQ(video.frames, Iota(50));
  EXPECT_EQ(audio.rate, 44100);
  EXPECT_EQ(audio.channels, 2);
  EXPECT_EQ(ToneSeconds(audio), (std::vector<int>{0, 1}));
}

// Each instance is named after the video codec plus the index state, e.g. wmv2_indexed.
INSTANTIATE_TEST_SUITE_P(Files, AsfReaderDecodes,
                         ::testing::Values(CodecCase{AV_CODEC_ID_WMV2, AV_CODEC_ID_WMAV2, false},
                                           CodecCase{AV_CODEC_ID_WMV1, AV_CODEC_ID_WMAV1, false},
                                           CodecCase{AV_CODEC_ID_WMV2, AV_CODEC_ID_WMAV2, true}),
                         [](const auto& info) {
                           return std::string(avcodec_get_name(info.param.video)) +
                                  (info.param.unindexed ? "_unindexed" : "_indexed");
                         });

TEST_F(AsfReaderFilter, ASeekBeforeRunStartsAtTheKeyFrameAndDeliversFromTheTarget) {
  FixtureSpec spec;
  spec.container = "asf";
  spec.seconds = 4;
  SCISSEL_FIXTURE_OR_SKIP(path, spec);
  kit_test::TestGraph g;
  CComPtr<IBaseFilter> reader = wm_test::AddAsfReader(g, path);
  ASSERT_TRUE(reader);
  ASSERT_EQ(wm_test::ConnectToSinks(g, reader), S_OK);
  // In 100 ns units: 25,000,000 × 100 ns = 2.5 s.
  LONGLONG start = 25000000;  // 2.5 s
  ASSERT_EQ(g.seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
  ASSERT_EQ(g.RunToEnd(), EC_COMPLETE);
  const kit_test::SinkRecord video = g.video->Record();
  ASSERT_FALSE(video.frames.empty());
  // The picture at 2.5 s (25 fps; the stream may start a little after the file), then every
  // later one.
  const int first = video.frames.front();
  // 2.5 s × 25 fps = 62.5, so the first frame is 62 or 63 depending on where the stream starts.
  EXPECT_TRUE(first == 62 || first == 63) << first;
  // 4 s at 25 fps gives frames 0 to 99, so the rest run from first to 99.
  std::vector<int> rest(static_cast<size_t>(100 - first));
  std::iota(rest.begin(), rest.end(), first);
  EXPECT_EQ(video.frames, rest);
}

TEST_F(AsfReaderFilter, TheSystemGraphRendersAsfAndReportsSeekingByTheIndex) {
  for (bool unindexed : {false, true}) {
    FixtureSpec spec;
    spec.container = "asf";
    spec.unindexed = unindexed;
    SCISSEL_FIXTURE_OR_SKIP(path, spec);
    CComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, &graph), S_OK);
    // Here the graph picks and connects the filters itself, so the seeking report comes through
    // the graph rather than the test's own wiring.
    ASSERT_EQ(graph->RenderFile(Utf8ToWide(path).c_str(), nullptr), S_OK) << unindexed;
    CComQIPtr<IMediaSeeking> seeking(graph);
    DWORD caps = 0;
    ASSERT_EQ(seeking->GetCapabilities(&caps), S_OK);
    EXPECT_EQ((caps & (AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards)) != 0, !unindexed) << std::hex << caps;
  }
  CComPtr<IGraphBuilder> graph;
  ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, &graph), S_OK);
  // A missing file makes RenderFile fail with VFW_E_NOT_FOUND.
  EXPECT_EQ(graph->RenderFile(L"/nonexistent/file.wmv", nullptr), VFW_E_NOT_FOUND);
}

TEST_F(AsfReaderFilter, DamagedFilesFailOrEndWithoutHanging) {
  FixtureSpec spec;
  spec.container = "asf";
  SCISSEL_FIXTURE_OR_SKIP(path, spec);
  // The spec is reused, so the second fixture differs only in having no index.
  spec.unindexed = true;
  SCISSEL_FIXTURE_OR_SKIP(unindexed, spec);
  kit_test::TempFolder indexedCopies, unindexedCopies;
  // Damaged copies of both the indexed and the unindexed file are tested in one list.
  std::vector<std::string> files = kit_test::DamagedCopies(path, indexedCopies);
  for (const std::string& f : kit_test::DamagedCopies(unindexed, unindexedCopies)) files.push_back(f);
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    kit_test::TestGraph g;
    HRESULT hr = S_OK;
    CComPtr<IBaseFilter> reader = wm_test::AddAsfReader(g, file, &hr);
    // A reader that refuses a file must say why with a failing HRESULT.
    if (!reader) {
      EXPECT_TRUE(FAILED(hr));
      continue;
    }
    // A file that cannot be connected is an accepted outcome, and nothing is run.
    if (FAILED(wm_test::ConnectToSinks(g, reader))) continue;
    // The 20 s limit turns a hang into a failure. A run that does start must end with complete or
    // abort.
    const LONG code = g.RunToEnd(20000);
    EXPECT_TRUE(code == EC_COMPLETE || code == EC_ERRORABORT) << code;
  }
}

}  // namespace
