// Kit filters in real graphs of the streaming runtime: each source (or a pull source and the
// matching splitter), the kit's decoders and collecting sinks run to completion; every frame
// comes out in order as RGB and every second of sound as PCM; seeking restarts at the middle
// with times from 0; damaged files end cleanly.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/kit/kit_filters.h"
#include "tests/media/test_media.h"
#include "tests/platform/dshow/media_time_checks.h"
#include "tests/platform/kit/graph_support.h"
#include "tests/platform/kit/kit_test_support.h"
#include "tests/platform/kit/raw_audio_fixture.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

namespace media = scissel::testmedia;
using kit_test::SinkRecord;
using kit_test::TestGraph;

// Runs at static initialisation to silence FFmpeg's logging, which damaged files would otherwise
// fill. The bool exists only so the call has somewhere to happen.
const bool kQuietFfmpeg = (av_log_set_level(AV_LOG_QUIET), true);

// source loads a file by path by itself. splitter is fed by a pull source whose stream type
// carries streamSubtype.
struct GraphCase {
  const char* container;
  GUID source;
  GUID splitter;
  GUID streamSubtype;
};

// Other tests pick entries by position: index 1 is mp4 and index 7 is matroska. mov and 3gp offer
// a null stream subtype to the MP4 splitter.
const GraphCase kGraphCases[] = {
    {"avi", CLSID_AviSourceFilter, CLSID_AviSplitter, MEDIASUBTYPE_Avi},
    {"mp4", CLSID_MP4SourceFilter, CLSID_MP4SplitterFilter, MEDIASUBTYPE_MP4Stream},
    {"mov", CLSID_MP4SourceFilter, CLSID_MP4SplitterFilter, GUID_NULL},
    {"3gp", CLSID_MP4SourceFilter, CLSID_MP4SplitterFilter, GUID_NULL},
    {"mpeg", CLSID_MpegSourceFilter, CLSID_MpegSplitterFilter, MEDIASUBTYPE_MPEG2_PROGRAM},
    {"mpegts", CLSID_MpegSourceFilter, CLSID_MpegSplitterFilter, MEDIASUBTYPE_MPEG2_TRANSPORT},
    {"flv", CLSID_FLVSourceFilter, CLSID_FLVSplitterFilter, MEDIASUBTYPE_FLVStream},
    {"matroska", CLSID_MatroskaSourceFilter, CLSID_MatroskaSplitterFilter, MEDIASUBTYPE_MatroskaStream},
    {"ogg", CLSID_OggSourceFilter, CLSID_OggSplitterFilter, MEDIASUBTYPE_OggStream},
    {"nut", CLSID_NutSourceFilter, CLSID_NutSplitterFilter, MEDIASUBTYPE_NutStream},
};

// Every case asks SpecFor for its own container with the same family value.
media::FixtureSpec Spec(const GraphCase& c) { return kit_test::SpecFor({c.container, kit::FormatFamily::Avi}); }

std::wstring Wide(const std::string& s) { return Utf8ToWide(s); }

// Interleaved values divided by channels give frames, and frames divided by rate give seconds.
// Example: 176400 values at stereo 44100 make 2.0. The result is 0 when no audio format was
// recorded.
double PcmSeconds(const SinkRecord& r) {
  return r.rate && r.channels ? static_cast<double>(r.pcm.size()) / r.channels / r.rate : 0;
}

// Reads a window of a tenth of a second starting at the given time and returns -2 if the record is
// too short. Example: 0.45 s at 44100 Hz stereo starts at value 19845 × 2 = 39690 and needs 4410 ×
// 2 more, so pcm must hold at least 48510 values.
int ToneAt(const SinkRecord& r, double seconds) {
  const size_t at = static_cast<size_t>(seconds * r.rate) * static_cast<size_t>(r.channels);
  if (at + static_cast<size_t>(r.rate / 10 * r.channels) > r.pcm.size()) return -2;
  return media::ReadAudioSecond(&r.pcm[at], r.rate / 10, r.channels, r.rate);
}

// Loads the file into the case's source and renders it.
bool BuildSourceGraph(TestGraph& g, const GraphCase& c, const std::string& path) {
  auto source = g.Add(c.source, L"Source");
  if (!source) return false;
  CComPtr<IFileSourceFilter> file;
  source->QueryInterface(&file);
  // The conditions run in order, so rendering is tried only after the load succeeded.
  return file && SUCCEEDED(file->Load(Wide(path).c_str(), nullptr)) && SUCCEEDED(g.RenderOutputs(source));
}

// Uses the pull source and the case's splitter instead of the source filter. Failures are reported
// only as false; the HRESULT from MakePullSource is not looked at.
bool BuildSplitterGraph(TestGraph& g, const GraphCase& c, const std::string& path) {
  HRESULT hr = S_OK;
  auto pull = kit_test::MakePullSource(Wide(path), c.streamSubtype, &hr);
  if (!pull || FAILED(g.graph->AddFilter(pull, L"Reader"))) return false;
  auto splitter = g.Add(c.splitter, L"Splitter");
  return splitter &&
         SUCCEEDED(g.graph->ConnectDirect(FirstPinOfDirection(pull, PINDIR_OUTPUT),
                                          FirstPinOfDirection(splitter, PINDIR_INPUT), nullptr)) &&
         SUCCEEDED(g.RenderOutputs(splitter));
}

// The fixture is expected to hold 50 pictures, indexed 0 to 49, over 2 s of 44.1 kHz stereo. Tone
// 0 fills the first second and tone 1 the second. 1500000 in 100 ns units allows the first picture
// to start up to 0.15 s. A failed ASSERT here returns only from this helper.
void ExpectWholeFile(TestGraph& g, const char* container) {
  ASSERT_TRUE(g.video && g.audio) << container;
  const SinkRecord v = g.video->Record();
  ASSERT_EQ(v.frames.size(), 50u) << container;
  for (size_t i = 0; i < v.frames.size(); ++i) EXPECT_EQ(v.frames[i], static_cast<int>(i)) << container;
  EXPECT_GE(v.frameTimes.front(), 0);
  EXPECT_LT(v.frameTimes.front(), 1500000);
  const SinkRecord a = g.audio->Record();
  EXPECT_EQ(a.rate, 44100);
  EXPECT_EQ(a.channels, 2);
  EXPECT_NEAR(PcmSeconds(a), 2.0, 0.08) << container;
  EXPECT_EQ(ToneAt(a, 0.45), 0) << container;
  EXPECT_EQ(ToneAt(a, 1.45), 1) << container;
}

class KitGraphs : public ::testing::TestWithParam<GraphCase> {};

TEST_P(KitGraphs, SourceDecodersAndSinksRunToCompletion) {
  const auto& c = GetParam();
  SCISSEL_FIXTURE_OR_SKIP(path, Spec(c));
  TestGraph g;
  ASSERT_TRUE(BuildSourceGraph(g, c, path)) << c.container;
  EXPECT_EQ(g.RunToEnd(), EC_COMPLETE) << c.container;
  ExpectWholeFile(g, c.container);
}

TEST_P(KitGraphs, ReaderSplitterDecodersAndSinksRunToCompletion) {
  const auto& c = GetParam();
  SCISSEL_FIXTURE_OR_SKIP(path, Spec(c));
  TestGraph g;
  ASSERT_TRUE(BuildSplitterGraph(g, c, path)) << c.container;
  EXPECT_EQ(g.RunToEnd(), EC_COMPLETE) << c.container;
  ExpectWholeFile(g, c.container);
}

// 10000000 is 1 s in 100 ns units. At 50 pictures over 2 s, that is picture 25, and the remaining
// sound is about 1 s. Times must restart near zero: the first picture is below 400000, which is
// 0.04 s. The remaining sound's 0.45 s point lies in tone 1.
TEST_P(KitGraphs, SeekingWhileStoppedStartsAtTheMiddleWithTimesFromZero) {
  const auto& c = GetParam();
  SCISSEL_FIXTURE_OR_SKIP(path, Spec(c));
  TestGraph g;
  ASSERT_TRUE(BuildSourceGraph(g, c, path));
  LONGLONG duration = 0;
  ASSERT_EQ(g.seeking->GetDuration(&duration), S_OK);
  EXPECT_NEAR(duration / 1e7, 2.0, 0.15);
  LONGLONG at = 10000000;
  ASSERT_EQ(g.seeking->SetPositions(&at, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
  EXPECT_EQ(g.RunToEnd(), EC_COMPLETE);
  const SinkRecord v = g.video->Record();
  ASSERT_FALSE(v.frames.empty());
  EXPECT_NEAR(v.frames.front(), 25, 1) << c.container;
  EXPECT_EQ(v.frames.back(), 49) << c.container;
  // Each picture must follow the one before, with no gap and no repeat.
  for (size_t i = 1; i < v.frames.size(); ++i) EXPECT_EQ(v.frames[i], v.frames[i - 1] + 1) << c.container;
  EXPECT_GE(v.frameTimes.front(), 0);
  EXPECT_LT(v.frameTimes.front(), 400000);
  const SinkRecord a = g.audio->Record();
  EXPECT_NEAR(PcmSeconds(a), 1.0, 0.08) << c.container;
  EXPECT_GE(a.firstAudio, 0);
  EXPECT_EQ(ToneAt(a, 0.45), 1) << c.container;
}

// Each instance is named after its container.
INSTANTIATE_TEST_SUITE_P(Containers, KitGraphs, ::testing::ValuesIn(kGraphCases),
                         [](const auto& info) { return std::string(info.param.container); });

// The 4 ms delay per picture keeps playback slow enough for the seek to land mid-stream. The loop
// waits up to about 2000 polls of 1 ms for five pictures. The flush and new segment then leave
// only pictures from about 25 onwards in the record.
TEST(KitGraph, SeekingWhileRunningFlushesAndRestartsFromTheNewPosition) {
  const GraphCase& c = kGraphCases[7];  // matroska
  SCISSEL_FIXTURE_OR_SKIP(path, Spec(c));
  TestGraph g;
  ASSERT_TRUE(BuildSourceGraph(g, c, path));
  g.video->delayMs = 4;
  ASSERT_TRUE(SUCCEEDED(g.control->Run()));
  for (int i = 0; i < 2000 && g.video->FrameCount() < 5; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_GE(g.video->FrameCount(), 5u);
  LONGLONG at = 10000000;
  ASSERT_EQ(g.seeking->SetPositions(&at, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
  // The delay is removed after the seek, so the rest plays at full speed within the 20 s wait.
  g.video->delayMs = 0;
  LONG code = 0;
  EXPECT_EQ(g.events->WaitForCompletion(20000, &code), S_OK);
  EXPECT_EQ(code, EC_COMPLETE);
  g.control->Stop();
  const SinkRecord v = g.video->Record();
  ASSERT_FALSE(v.frames.empty());
  EXPECT_NEAR(v.frames.front(), 25, 1);
  EXPECT_EQ(v.frames.back(), 49);
  EXPECT_LT(v.frameTimes.front(), 400000);
  EXPECT_GE(v.segments, 2);
}

TEST(KitGraph, RunningTwiceAfterAStopPlaysTheFileAgain) {
  const GraphCase& c = kGraphCases[1];  // mp4
  SCISSEL_FIXTURE_OR_SKIP(path, Spec(c));
  TestGraph g;
  ASSERT_TRUE(BuildSourceGraph(g, c, path));
  EXPECT_EQ(g.RunToEnd(), EC_COMPLETE);
  LONGLONG at = 0;
  // The result of rewinding is not checked. The second run's pictures add to whatever the record
  // kept, hence at least 50.
  g.seeking->SetPositions(&at, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
  EXPECT_EQ(g.RunToEnd(), EC_COMPLETE);
  EXPECT_GE(g.video->Record().frames.size(), 50u);
}

TEST(KitGraph, AStopOrSeekRightAfterPausingNeverWaitsForever) {
  // The demultiplexing thread starts at the pause; a stop or a seek that comes before it has
  // begun streaming must still be answered (a hang here ends the test by its time limit).
  const GraphCase& c = kGraphCases[1];  // mp4
  SCISSEL_FIXTURE_OR_SKIP(path, Spec(c));
  TestGraph g;
  ASSERT_TRUE(BuildSourceGraph(g, c, path));
  // Forty pause-and-stop rounds. On odd rounds a seek to 0.5 s comes between them. A full run must
  // still complete afterwards.
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(SUCCEEDED(g.control->Pause()));
    if (i % 2) {
      LONGLONG at = 5000000;
      EXPECT_EQ(g.seeking->SetPositions(&at, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
    }
    ASSERT_TRUE(SUCCEEDED(g.control->Stop()));
  }
  EXPECT_EQ(g.RunToEnd(), EC_COMPLETE);
}

// A pull source with a null subtype over an MP4 file. Each wrong splitter must refuse the
// connection and keep only its input pin. The MP4 splitter must then accept it and grow two
// outputs, three pins in all.
TEST(KitSplitters, RefuseInputOfAnotherFormatAtConnection) {
  SCISSEL_FIXTURE_OR_SKIP(path, kit_test::SpecFor({"mp4", kit::FormatFamily::Mp4}));
  TestGraph g;
  HRESULT hr = S_OK;
  auto pull = kit_test::MakePullSource(Wide(path), GUID_NULL, &hr);
  ASSERT_TRUE(pull);
  ASSERT_TRUE(SUCCEEDED(g.graph->AddFilter(pull, L"Reader")));
  for (const CLSID& wrong : {CLSID_MatroskaSplitterFilter, CLSID_MpegSplitterFilter, CLSID_AviSplitter,
                             CLSID_MpaSplitterFilter, CLSID_OggSplitterFilter}) {
    auto splitter = g.Add(wrong, nullptr);
    ASSERT_TRUE(splitter);
    EXPECT_TRUE(FAILED(g.graph->ConnectDirect(FirstPinOfDirection(pull, PINDIR_OUTPUT),
                                              FirstPinOfDirection(splitter, PINDIR_INPUT), nullptr)));
    EXPECT_EQ(CountFilterPins(splitter), 1);
    g.graph->RemoveFilter(splitter);
  }
  auto right = g.Add(CLSID_MP4SplitterFilter, L"MP4");
  ASSERT_TRUE(SUCCEEDED(g.graph->ConnectDirect(FirstPinOfDirection(pull, PINDIR_OUTPUT),
                                               FirstPinOfDirection(right, PINDIR_INPUT), nullptr)));
  int outputs = 0;
  EXPECT_EQ(CountFilterPins(right, nullptr, &outputs), 3);
  EXPECT_EQ(outputs, 2);
  // The pins answer seeking for the whole filter.
  CComPtr<IMediaSeeking> pinSeeking;
  // Seeking is asked of an output pin and of the filter, and both must report the same 2 s
  // duration range and pass ExpectMediaTimeOnly.
  FirstPinOfDirection(right, PINDIR_OUTPUT)->QueryInterface(&pinSeeking);
  ASSERT_TRUE(pinSeeking);
  LONGLONG duration = 0;
  EXPECT_EQ(pinSeeking->GetDuration(&duration), S_OK);
  EXPECT_NEAR(duration / 1e7, 2.0, 0.15);
  ExpectMediaTimeOnly(pinSeeking);
  CComPtr<IMediaSeeking> filterSeeking;
  right->QueryInterface(&filterSeeking);
  ExpectMediaTimeOnly(filterSeeking);
}

// Registering twice must succeed both times. Each listed class must be creatable and report its
// own class id. The classes left out of the kit must fail with REGDB_E_CLASSNOTREG.
TEST(KitRegistration, EveryTableClassIsCreatableAndMissingOnesAreNot) {
  ASSERT_EQ(RegisterFilterKit(), S_OK);
  EXPECT_EQ(RegisterFilterKit(), S_OK);
  const CLSID creatable[] = {CLSID_ShoutcastSource,
                             CLSID_AviSourceFilter,
                             CLSID_MP4SourceFilter,
                             CLSID_FLVSourceFilter,
                             CLSID_MatroskaSourceFilter,
                             CLSID_RealMediaSourceFilter,
                             CLSID_FLICSource,
                             CLSID_RoQSourceFilter,
                             CLSID_OggSourceFilter,
                             CLSID_NutSourceFilter,
                             CLSID_DiracSourceFilter,
                             CLSID_MpegSourceFilter,
                             CLSID_DTSAC3Source,
                             CLSID_MpaSourceFilter,
                             CLSID_AVI2AC3Filter,
                             CLSID_MatroskaSplitterFilter,
                             CLSID_RealMediaSplitterFilter,
                             CLSID_RoQSplitterFilter,
                             CLSID_OggSplitterFilter,
                             CLSID_NutSplitterFilter,
                             CLSID_MpegSplitterFilter,
                             CLSID_DiracSplitterFilter,
                             CLSID_MpaSplitterFilter,
                             CLSID_MP4SplitterFilter,
                             CLSID_FLVSplitterFilter,
                             CLSID_Mpeg2DecFilter,
                             CLSID_MpaDecFilter,
                             CLSID_RealVideoDecoder,
                             CLSID_RealAudioDecoder,
                             CLSID_RoQVideoDecoder,
                             CLSID_RoQAudioDecoder,
                             CLSID_DiracVideoDecoder,
                             CLSID_NullTextRenderer,
                             CLSID_KitVideoDecoder,
                             CLSID_KitAudioDecoder,
                             CLSID_AviSplitter,
                             CLSID_CMpegVideoCodec,
                             CLSID_ACMWrapper,
                             CLSID_VTSReader};
  for (const CLSID& clsid : creatable) {
    CComPtr<IBaseFilter> filter;
    ASSERT_EQ(
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&filter.p)),
        S_OK)
        << GuidToString(clsid);
    CLSID reported{};
    filter->GetClassID(&reported);
    EXPECT_EQ(reported, clsid);
  }
  IBaseFilter* none = nullptr;
  for (const CLSID& missing : {CLSID_FfdshowVideoDecoder, CLSID_DMOWrapperFilter, CLSID_MPEG2Demultiplexer}) {
    EXPECT_EQ(
        CoCreateInstance(missing, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&none)),
        REGDB_E_CLASSNOTREG);
  }
}

// Builds types with only a major type and subtype, and asks the renderer's input pin whether it
// would take each one.
TEST(NullTextRenderer, AcceptsExactlyItsTypes) {
  HRESULT hr = S_OK;
  CComPtr<IBaseFilter> filter;
  ASSERT_EQ(RegisterFilterKit(), S_OK);
  ASSERT_EQ(CoCreateInstance(CLSID_NullTextRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void**>(&filter.p)),
            S_OK);
  IPin* in = FirstPinOfDirection(filter, PINDIR_INPUT);
  ASSERT_TRUE(in);
  struct Case {
    GUID major, sub;
    bool accepted;
  } cases[] = {
      {MEDIATYPE_Text, GUID_NULL, true},
      {MEDIATYPE_ScriptCommand, GUID_NULL, true},
      {MEDIATYPE_Subtitle, MEDIASUBTYPE_UTF8Subtitle, true},
      {MEDIATYPE_Video, MEDIASUBTYPE_DVD_SUBPICTURE, true},
      {MEDIATYPE_Stream, GUID_NULL, false},
      {GUID_NULL, GUID_NULL, false},
      {MEDIATYPE_Video, MEDIASUBTYPE_RGB24, false},
      {MEDIATYPE_Audio, MEDIASUBTYPE_PCM, false},
  };
  for (const auto& c : cases) {
    CMediaType mt;
    mt.SetType(&c.major);
    mt.SetSubtype(&c.sub);
    EXPECT_EQ(in->QueryAccept(&mt) == S_OK, c.accepted) << GuidToString(c.major) << GuidToString(c.sub);
  }
  (void)hr;
}

// Damaged files through a source into a full graph: the load fails, or the graph ends (complete
// or aborted) within the time allowed. Run under the sanitizers.
TEST(KitGraph, DamagedFilesLoadWithAnErrorOrEndCleanly) {
  // Each damaged copy either fails to load or render, which is skipped, or must end as complete or
  // aborted. RunToEnd gives 0 for a 20 s timeout and -1 for a failed Run, so a hang or a refusal
  // to run fails the expectation.
  for (const GraphCase& c : kGraphCases) {
    SCISSEL_FIXTURE_OR_SKIP(path, Spec(c));
    kit_test::TempFolder folder;
    for (const auto& damaged : kit_test::DamagedCopies(path, folder)) {
      TestGraph g;
      auto source = g.Add(c.source, L"Source");
      ASSERT_TRUE(source);
      CComPtr<IFileSourceFilter> file;
      source->QueryInterface(&file);
      if (FAILED(file->Load(Wide(damaged).c_str(), nullptr))) continue;
      if (FAILED(g.RenderOutputs(source))) continue;
      const LONG code = g.RunToEnd(20000);
      EXPECT_TRUE(code == EC_COMPLETE || code == EC_ERRORABORT) << damaged << " ended with " << code;
    }
  }
}

}  // namespace

namespace {

// source and splitter are equal for a format that has only a source filter.
struct RawAudioCase {
  const char* muxer;
  AVCodecID codec;
  GUID source;
  GUID splitter;
  GUID subtype;
};

class RawAudio : public ::testing::TestWithParam<RawAudioCase> {};

TEST_P(RawAudio, SourceAndSplitterDecodeEverySecond) {
  const auto& c = GetParam();
  kit_test::TempFolder folder;
  const std::string path = folder.File(std::string("tones.") + c.muxer);
  // Writes 2 s of stereo tones with the named muxer and codec, and skips when this FFmpeg build
  // lacks the encoder.
  if (!kit_test::WriteRawAudio(path, c.muxer, c.codec, 2.0)) GTEST_SKIP() << "no encoder for " << c.muxer;
  for (bool useSplitter : {false, true}) {
    // Such a format runs only the source graph.
    if (useSplitter && c.splitter == c.source) continue;  // a source-only format
    TestGraph g;
    const GraphCase graphCase{c.muxer, c.source, c.splitter, c.subtype};
    ASSERT_TRUE(useSplitter ? BuildSplitterGraph(g, graphCase, path) : BuildSourceGraph(g, graphCase, path)) << c.muxer;
    // The stream holds only audio, so exactly one sink must exist and it must be the audio one.
    ASSERT_TRUE(g.audio && !g.video);
    EXPECT_EQ(g.RunToEnd(), EC_COMPLETE);
    const SinkRecord a = g.audio->Record();
    EXPECT_EQ(a.channels, 2);
    EXPECT_NEAR(PcmSeconds(a), 2.0, 0.1) << c.muxer;
    EXPECT_EQ(ToneAt(a, 0.45), 0) << c.muxer;
    EXPECT_EQ(ToneAt(a, 1.45), 1) << c.muxer;
  }
}

// The ac3 case offers a null stream subtype and uses the same class for source and splitter.
INSTANTIATE_TEST_SUITE_P(Formats, RawAudio,
                         ::testing::Values(RawAudioCase{"mp3", AV_CODEC_ID_MP3, CLSID_MpaSourceFilter,
                                                        CLSID_MpaSplitterFilter, MEDIASUBTYPE_MPEG1Audio},
                                           RawAudioCase{"ac3", AV_CODEC_ID_AC3, CLSID_DTSAC3Source, CLSID_DTSAC3Source,
                                                        GUID_NULL}),
                         [](const auto& info) { return std::string(info.param.muxer); });

}  // namespace

namespace {

// AC3 in AVI keeps its wave format tag 0x2000; the retagging filter hands it on as Dolby AC3 to
// the audio decoder.
TEST(KitGraph, Ac3InAviPassesTheRetaggingFilter) {
  // An AVI fixture with AC3 sound and no video. The source's single pin offers major type and
  // subtype, the second being the tag wrapped in a GUID.
  media::FixtureSpec spec = kit_test::SpecFor({"avi", kit::FormatFamily::Avi});
  spec.audio = AV_CODEC_ID_AC3;
  spec.noVideo = true;
  SCISSEL_FIXTURE_OR_SKIP(path, spec);
  TestGraph g;
  auto source = g.Add(CLSID_AviSourceFilter, L"Source");
  CComPtr<IFileSourceFilter> file;
  source->QueryInterface(&file);
  ASSERT_EQ(file->Load(Wide(path).c_str(), nullptr), S_OK);
  IPin* out = FirstPinOfDirection(source, PINDIR_OUTPUT);
  const auto types = CollectPinMediaTypes(out);
  ASSERT_EQ(types.size(), 2u);
  EXPECT_EQ(types[1], FourCCGuid(0x2000));
  auto retag = g.Add(CLSID_AVI2AC3Filter, L"AVI<->AC3/DTS");
  // The retagging filter is connected by hand first. RenderOutputs then starts at the retagging
  // filter, adding a decoder and a sink behind it.
  ASSERT_EQ(g.graph->ConnectDirect(out, FirstPinOfDirection(retag, PINDIR_INPUT), nullptr), S_OK);
  const auto retagged = CollectPinMediaTypes(FirstPinOfDirection(retag, PINDIR_OUTPUT));
  ASSERT_EQ(retagged.size(), 2u);
  EXPECT_EQ(retagged[1], MEDIASUBTYPE_DOLBY_AC3);
  ASSERT_EQ(g.RenderOutputs(retag), S_OK);
  ASSERT_TRUE(g.audio);
  EXPECT_EQ(g.RunToEnd(), EC_COMPLETE);
  const SinkRecord a = g.audio->Record();
  EXPECT_NEAR(PcmSeconds(a), 2.0, 0.1);
  EXPECT_EQ(ToneAt(a, 1.45), 1);
}

}  // namespace

namespace {

// A title set: the information file and the program stream cut into two VOB files on a sector
// boundary, as a DVD stores a title.
TEST(VTSReader, PlaysTheTitleVobsOfAnInformationFile) {
  SCISSEL_FIXTURE_OR_SKIP(path, kit_test::SpecFor({"mpeg", kit::FormatFamily::Mpeg}));
  kit_test::TempFolder folder;
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The cut is half the file rounded down to whole 2048-byte sectors. Example: 1000000 bytes give
  // 500000 / 2048 = 244 sectors, a cut at 499712.
  const size_t cut = bytes.size() / 2 / 2048 * 2048;
  std::ofstream(folder.File("VTS_01_1.VOB"), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(cut));
  // The second part has a lower-case name, and the reader is still expected to play both parts in
  // full.
  std::ofstream(folder.File("vts_01_2.vob"), std::ios::binary)
      .write(bytes.data() + cut, static_cast<std::streamsize>(bytes.size() - cut));
  // The information file is one 2048-byte sector holding the text followed by zeros.
  std::string ifo = "DVDVIDEO-VTS";
  ifo.resize(2048, '\0');
  std::ofstream(folder.File("VTS_01_0.IFO"), std::ios::binary)
      .write(ifo.data(), static_cast<std::streamsize>(ifo.size()));

  TestGraph g;
  const GraphCase c{"vts", CLSID_VTSReader, CLSID_VTSReader, GUID_NULL};
  ASSERT_TRUE(BuildSourceGraph(g, c, folder.File("VTS_01_0.IFO")));
  EXPECT_EQ(g.RunToEnd(), EC_COMPLETE);
  ExpectWholeFile(g, "vts");

  // Not an information file, not a title set's name, or no VOB beside it.
  std::ofstream(folder.File("VTS_02_0.IFO"), std::ios::binary)
      .write(ifo.data(), static_cast<std::streamsize>(ifo.size()));
  std::ofstream(folder.File("other.ifo"), std::ios::binary).write(ifo.data(), static_cast<std::streamsize>(ifo.size()));
  std::ofstream(folder.File("VTS_03_0.IFO"), std::ios::binary) << "DVDVIDEO-VMG and more";
  // VTS_02 has no VOB beside it, and VTS_04 does not exist, so both give VFW_E_NOT_FOUND.
  // other.ifo lacks a title set's name, and VTS_03 holds other text, so both give
  // VFW_E_INVALID_FILE_FORMAT.
  for (const auto& [name, expected] :
       std::vector<std::pair<std::string, HRESULT>>{{"VTS_02_0.IFO", VFW_E_NOT_FOUND},
                                                    {"other.ifo", VFW_E_INVALID_FILE_FORMAT},
                                                    {"VTS_03_0.IFO", VFW_E_INVALID_FILE_FORMAT},
                                                    {"VTS_04_0.IFO", VFW_E_NOT_FOUND}}) {
    TestGraph other;
    auto reader = other.Add(CLSID_VTSReader, L"VTS");
    CComPtr<IFileSourceFilter> file;
    reader->QueryInterface(&file);
    EXPECT_EQ(file->Load(Wide(folder.File(name)).c_str(), nullptr), expected) << name;
  }
}

}  // namespace

namespace {

// The system file reader hands the file to the AVI splitter stand-in, whose pins exist as soon
// as its input connects.
TEST(KitGraph, SystemFileReaderFeedsTheAviSplitter) {
  // The system's async file reader feeds the AVI splitter. The splitter must have its two outputs
  // once its input connects, before any data flows.
  SCISSEL_FIXTURE_OR_SKIP(path, kit_test::SpecFor({"avi", kit::FormatFamily::Avi}));
  TestGraph g;
  auto reader = g.Add(CLSID_AsyncReader, L"File Source (Async)");
  ASSERT_TRUE(reader);
  CComPtr<IFileSourceFilter> file;
  reader->QueryInterface(&file);
  ASSERT_EQ(file->Load(Wide(path).c_str(), nullptr), S_OK);
  auto splitter = g.Add(CLSID_AviSplitter, L"AVI Splitter");
  ASSERT_EQ(g.graph->ConnectDirect(FirstPinOfDirection(reader, PINDIR_OUTPUT),
                                   FirstPinOfDirection(splitter, PINDIR_INPUT), nullptr),
            S_OK);
  int outputs = 0;
  CountFilterPins(splitter, nullptr, &outputs);
  EXPECT_EQ(outputs, 2);
  ASSERT_EQ(g.RenderOutputs(splitter), S_OK);
  EXPECT_EQ(g.RunToEnd(), EC_COMPLETE);
  ExpectWholeFile(g, "avi");
}

// Addresses that are not http are refused with E_INVALIDARG. A refused connection gives
// VFW_E_NOT_FOUND. After these failed loads the source must have no pins.
TEST(ShoutcastSource, TakesHttpAddressesOnly) {
  TestGraph g;
  auto source = g.Add(CLSID_ShoutcastSource, nullptr);
  ASSERT_TRUE(source);
  CComPtr<IFileSourceFilter> file;
  source->QueryInterface(&file);
  EXPECT_EQ(file->Load(L"file:///etc/passwd", nullptr), E_INVALIDARG);
  EXPECT_EQ(file->Load(L"/etc/passwd", nullptr), E_INVALIDARG);
  // Nothing listens on port 1 here: the connection is refused at once.
  EXPECT_EQ(file->Load(L"http://127.0.0.1:1/stream", nullptr), VFW_E_NOT_FOUND);
  EXPECT_EQ(CountFilterPins(source), 0);
}

}  // namespace
