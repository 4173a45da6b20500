// The split graph builder's choices (frame rate, output codecs) and its build on generated inputs:
// what it connects, what it refuses and the texts it leaves for the user.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>

#include "engine/building/GraphSplitter.h"
#include "engine/planning/MovieInfo.h"
#include "engine/planning/OutputFrameRate.h"
#include "engine/streaming/MpegMuxer.h"
#include "graph/GraphUtil.h"
#include "platform/kit/registration.h"
#include "platform/kit/utilities.h"
#include "platform/win/registry.h"
#include "platform/win/text.h"
#include "tests/engine/MediaCheck.h"
#include "tests/graph/MockFilters.h"
#include "tests/media/test_media.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

// Every output family gets the NTSC rates exactly: in hundredths a 23.976 fps input runs ahead of
// its slots and loses a picture every 166 s, a 14.985 fps one every 200 s. Any rate above the 30
// fps ceiling, 59.94 and 119.88 among them, is written at 30; other rates stay in hundredths, and
// below 8 fps at 8.
TEST(SplitFrameRate, HundredthsUpToThirtyAndNtscRatesExact) {
  struct Case {
    float fps;
    int num, den;
  } cases[] = {
      {25.0f, 2500, 100},     {23.976f, 24000, 1001}, {23.98f, 24000, 1001},  {29.97f, 30000, 1001},
      {59.94f, 3000, 100},    {119.88f, 3000, 100},   {60.0f, 3000, 100},     {50.0f, 3000, 100},
      {24.0f, 2400, 100},     {30.0f, 3000, 100},     {0.0f, 2500, 100},      {5.0f, 800, 100},
      {14.985f, 15000, 1001}, {14.99f, 15000, 1001},  {11.988f, 12000, 1001}, {15.0f, 1500, 100},
      {8.0f, 800, 100},       {7.992f, 800, 100},     {9.99f, 10000, 1001},
  };
  for (const Case& c : cases) {
    int num = 0, den = 0;
    ChooseOutputFrameRate(c.fps, &num, &den);
    EXPECT_EQ(num, c.num) << c.fps;
    EXPECT_EQ(den, c.den) << c.fps;
  }
}

// The rate the stream states is written as it stands, whatever the float rounds it to, where it
// is the float's rate and lies between 8 and 30: a rate in hundredths (8.33 for 25/3) drifts a
// picture from the sound within minutes.
TEST(SplitFrameRate, TheStatedRateIsKeptExactly) {
  struct Case {
    float fps;
    int statedNum, statedDen;
    int num, den;
  } cases[] = {
      {14.985f, 15000, 1001, 15000, 1001},
      {8.3333f, 25, 3, 25, 3},
      {12.5f, 50, 4, 25, 2},           // reduced
      {29.97f, 2997, 100, 2997, 100},  // a container's own clock in hundredths stays its own
      {8.0f, 8, 1, 8, 1},
      {7.992f, 8000, 1001, 800, 100},    // below the floor
      {59.94f, 60000, 1001, 3000, 100},  // above the ceiling
      {24.0f, 15000, 1001, 2400, 100},   // another probe's rate since: the float counts
  };
  for (const Case& c : cases) {
    int num = 0, den = 0;
    ChooseOutputFrameRate(c.fps, c.statedNum, c.statedDen, &num, &den);
    EXPECT_EQ(num, c.num) << c.statedNum << "/" << c.statedDen;
    EXPECT_EQ(den, c.den) << c.statedNum << "/" << c.statedDen;
  }
  // A rate with terms no encoder takes (from microsecond times) is kept within them, to a drift
  // far below a millisecond in ten minutes.
  int num = 0, den = 0;
  ChooseOutputFrameRate(29.97f, 1000000, 33367, &num, &den);
  EXPECT_LE(num, 65535);
  EXPECT_LT(std::fabs(static_cast<double>(num) / den / (1000000.0 / 33367) - 1) * 600, 0.0005);
}

TEST(SplitOutputCodecs, ContainersGetCodecsTheyHold) {
  struct Case {
    const char* format;
    bool video;
    int wanted, chosen;
  } cases[] = {
      {"3gp", false, AV_CODEC_ID_MP3, AV_CODEC_ID_AAC},     // 3GP refuses MP3
      {"3gp", false, AV_CODEC_ID_AMR_NB, AV_CODEC_ID_AAC},  // no AMR encoder here
      {"3gp", true, AV_CODEC_ID_H264, AV_CODEC_ID_H264},
      {"mp4", false, AV_CODEC_ID_AAC, AV_CODEC_ID_AAC},
      {"avi", true, AV_CODEC_ID_MPEG4, AV_CODEC_ID_MPEG4},
      {"flv", true, AV_CODEC_ID_VP6F, AV_CODEC_ID_FLV1},  // no VP6 encoder
      {"matroska", false, AV_CODEC_ID_VORBIS, AV_CODEC_ID_VORBIS},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseOutputCodec(c.format, c.video, c.wanted), c.chosen) << c.format << " " << c.wanted;
}

// HEVC written into the MP4 family is tagged hvc1, which every player takes, unless the input
// itself says hev1; other codecs and containers keep the writer's own tag.
TEST(SplitOutputCodecs, HevcIntoTheMp4FamilyIsTaggedForEveryPlayer) {
  const DWORD hvc1 = MKTAG('h', 'v', 'c', '1'), hev1 = MKTAG('h', 'e', 'v', '1');
  struct Case {
    const char* format;
    int video;
    DWORD input, chosen;
  } cases[] = {
      {"mp4", AV_CODEC_ID_HEVC, hvc1, hvc1},
      {"mov", AV_CODEC_ID_HEVC, hvc1, hvc1},
      {"mp4", AV_CODEC_ID_HEVC, hev1, hev1},
      {"mov", AV_CODEC_ID_HEVC, 0, hvc1},
      {"matroska", AV_CODEC_ID_HEVC, 0, 0},
      {"mpegts", AV_CODEC_ID_HEVC, 0, 0},
      {"mp4", AV_CODEC_ID_H264, MKTAG('a', 'v', 'c', '1'), 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OutputVideoTag(c.format, c.video, c.input), c.chosen) << c.format << " " << c.video << " " << c.input;
}

// Sizes are refused only where the encoder itself cannot make them, in the pixel format the engine
// gives it: full-range 4:2:0 for motion JPEG, the encoder's own format where it takes no 4:2:0. The
// encoder is asked at the rate the engine opens it with (MPEG-2 snaps 29.97 to 30000/1001), and a
// refusal that is not the size's says what it is.
TEST(SplitOutputCodecs, ASizeIsRefusedOnlyWhenTheEncoderCannotMakeIt) {
  struct Case {
    int codec, width, height, rateNum, rateDen;
    const char* refusal;  // empty: accepted
  } cases[] = {
      {AV_CODEC_ID_MJPEG, 640, 480, 25, 1, ""},
      {AV_CODEC_ID_MJPEG, 1920, 1080, 25, 1, ""},
      {AV_CODEC_ID_PRORES, 160, 120, 25, 1, ""},
      {AV_CODEC_ID_H264, 640, 480, 25, 1, ""},
      {AV_CODEC_ID_H263, 96, 144, 25, 1, "The h263 encoder cannot make pictures of 96x144; choose another output size"},
      {AV_CODEC_ID_MPEG2VIDEO, 720, 480, 30000, 1001, ""},
      {AV_CODEC_ID_MPEG2VIDEO, 720, 480, 2997, 100, ""},
      {AV_CODEC_ID_MPEG2VIDEO, 640, 360, 2996, 100, ""},
      {AV_CODEC_ID_MPEG1VIDEO, 352, 240, 1250, 100,
       "The mpeg1video encoder cannot make pictures at 12.500 frames per second"},
  };
  for (const Case& c : cases) {
    if (!avcodec_find_encoder(static_cast<AVCodecID>(c.codec))) continue;  // not in this FFmpeg build
    EXPECT_STREQ(VideoEncoderRefusal(c.codec, c.width, c.height, c.rateNum, c.rateDen), c.refusal)
        << avcodec_get_name(static_cast<AVCodecID>(c.codec)) << " " << c.width << "x" << c.height << " at "
        << c.rateNum << "/" << c.rateDen;
  }
}

// ---- Builds on generated inputs ----

const bool kKit = SUCCEEDED(RegisterFilterKit());

struct Released {
  void operator()(CGraphSplitter* p) const { p->NonDelegatingRelease(); }
};

std::unique_ptr<CGraphSplitter, Released> NewSplitter() {
  auto* p = new CGraphSplitter(nullptr);
  p->NonDelegatingAddRef();
  return std::unique_ptr<CGraphSplitter, Released>(p);
}

SPLIT_SETTINGS Settings(CMovieInfo* movie, const std::string& output) {
  SPLIT_SETTINGS s{};
  s.nSplitMode = SPLIT_BY_COUNT;
  s.strOutputPath = output.c_str();
  s.fClipLength = 1;
  s.fClipStop = 1;
  s.pMovie = movie;
  s.nWidth = movie->m_nWidth;
  s.nHeight = movie->m_nHeight;
  s.nResizeMode = RESIZE_NONE;
  s.nClipCount = 2;
  return s;
}

// The filters whose input pins are connected to the muxer's pins, by pin index.
int ConnectedMuxerPins(CGraphSplitter* pSplitter) {
  CComPtr<IBaseFilter> pMuxer;
  pMuxer.Attach(FindFilterByClassId(static_cast<IGraphBuilder2*>(pSplitter), CLSID_MpegMuxer));
  if (!pMuxer) return -1;
  int connected = 0;
  for (auto& pPin : graphutil::FilterPins(pMuxer)) connected += graphutil::ConnectedPin(pPin) ? 1 : 0;
  return connected;
}

// One build of a count split on a generated input.
struct BuildRun {
  std::unique_ptr<CGraphSplitter, Released> pSplitter = NewSplitter();
  std::unique_ptr<CMovieInfo> movie;
  CComPtr<IMediaSeeking> pSeeking;
  bool seeked = false;
  HRESULT hr = E_UNEXPECTED;

  void Build(const std::string& path) {
    movie.reset(ProbeMovieInfo(path.c_str()));
    ASSERT_TRUE(movie);
    SPLIT_SETTINGS s = Settings(movie.get(), path + ".out" + path.substr(path.rfind('.')));
    g_strLastError.Empty();
    hr = pSplitter->Split(&s, &pSeeking, &seeked);
  }
};

TEST(SplitBuild, OneAudioTrackConnectsBothMuxerPins) {
  ASSERT_TRUE(kKit);
  scissel::testmedia::FixtureSpec spec;
  spec.container = "matroska";
  SCISSEL_FIXTURE_OR_SKIP(path, spec);
  BuildRun run;
  run.Build(path);
  EXPECT_EQ(run.hr, S_OK) << g_strLastError.GetString();
  EXPECT_TRUE(run.pSeeking);
  EXPECT_TRUE(run.seeked);
  EXPECT_EQ(ConnectedMuxerPins(run.pSplitter.get()), 2);
}

// The muxer has one audio input: a second audio stream finds none and fails the build with the
// audio text and then why, instead of a clip that lost a track; no codec would help, so whatever
// the input's type no codec hint follows.
TEST(SplitBuild, TwoAudioTracksFailWithTheAudioTextAndWhy) {
  ASSERT_TRUE(kKit);
  const char* const text =
      "Connect audio stream to Muxer Failed\n"
      "The input has 2 sound streams (another language or a commentary, say), and only one can be cut.";
  for (const char* container : {"matroska", "mp4", "mpegts"}) {
    SCOPED_TRACE(container);
    scissel::testmedia::FixtureSpec spec;
    spec.container = container;
    spec.secondAudio = true;
    SCISSEL_FIXTURE_OR_SKIP(path, spec);
    BuildRun run;
    run.Build(path);
    EXPECT_EQ(run.hr, VFW_E_CANNOT_CONNECT);
    EXPECT_STREQ(g_strLastError, text);
  }
}

TEST(SplitBuild, NoVideoFailsWithTheMuxerText) {
  ASSERT_TRUE(kKit);
  scissel::testmedia::FixtureSpec spec;
  spec.container = "mp4";
  spec.noVideo = true;
  SCISSEL_FIXTURE_OR_SKIP(path, spec);
  BuildRun run;
  run.Build(path);
  EXPECT_TRUE(FAILED(run.hr));
  EXPECT_STREQ(g_strLastError,
               "Connect video stream to Muxer Failed, seems no suitable video decoder\n"
               " Please insure you have installed ffdshow codecs package");
}

TEST(SplitBuild, AFailedSourceTouchesNothing) {
  ASSERT_TRUE(kKit);
  CMovieInfo movie;
  movie.m_nContainerType = SOURCE_TYPE_AVI;
  movie.m_strShortFormat = "avi";
  movie.m_nWidth = 160;
  movie.m_nHeight = 120;
  movie.m_strFilePath = "/nonexistent/input.avi";
  auto pSplitter = NewSplitter();
  SPLIT_SETTINGS s = Settings(&movie, "/nonexistent/output.avi");
  g_strLastError = "earlier text";
  IMediaSeeking* pSeeking = nullptr;
  bool seeked = true;
  EXPECT_TRUE(FAILED(pSplitter->Split(&s, &pSeeking, &seeked)));
  EXPECT_STREQ(g_strLastError, "earlier text");
  EXPECT_EQ(pSeeking, nullptr);
  EXPECT_TRUE(seeked);
}

// The size check opens the encoder at the rate the engine will write: an MPEG-1 input of 12.5
// pictures a second (a rate MPEG-1 has not) is refused naming that rate before anything is built,
// instead of a run whose encoder fails on its first clip.
TEST(SplitBuild, ARateTheEncoderCannotMakeIsRefusedBeforeAnythingIsBuilt) {
  ASSERT_TRUE(kKit);
  CMovieInfo movie;
  movie.m_nContainerType = SOURCE_TYPE_AVI;
  movie.m_strShortFormat = "avi";
  movie.m_bHasVideo = true;
  movie.m_nWidth = 352;
  movie.m_nHeight = 240;
  movie.m_fFrameRate = 12.5f;
  movie.m_nVideoCodecId = AV_CODEC_ID_MPEG1VIDEO;
  movie.m_bHasAudio = true;
  movie.m_nAudioCodecId = AV_CODEC_ID_MP2;
  movie.m_nSampleRate = 44100;
  movie.m_strFilePath = "/nonexistent/input.avi";
  auto pSplitter = NewSplitter();
  SPLIT_SETTINGS s = Settings(&movie, "/nonexistent/output.avi");
  IMediaSeeking* pSeeking = nullptr;
  bool seeked = false;
  EXPECT_EQ(pSplitter->Split(&s, &pSeeking, &seeked), E_INVALIDARG);
  EXPECT_STREQ(g_strLastError, "The mpeg1video encoder cannot make pictures at 12.500 frames per second");
  EXPECT_EQ(pSeeking, nullptr);
}

// Times the muxer's 32-bit milliseconds cannot hold (a damaged length) are refused with a text
// before anything is built, so nothing can be written under a wrong name.
TEST(SplitBuild, ClipTimesBeyondTheMuxersMillisecondsAreRefusedBeforeAnythingIsBuilt) {
  ASSERT_TRUE(kKit);
  scissel::testmedia::FixtureSpec spec;
  spec.container = "avi";
  SCISSEL_FIXTURE_OR_SKIP(path, spec);
  std::unique_ptr<CMovieInfo> movie(ProbeMovieInfo(path.c_str()));
  ASSERT_TRUE(movie);
  struct Case {
    int mode;
    float length, start, stop;
  } cases[] = {
      {SPLIT_BY_COUNT, 1.0e8f, 0, 1.0e8f},  // x 1000 overflows an int
      {SPLIT_BY_DURATION, 3.0e6f, 0, 3.0e6f},
      {SPLIT_BY_COUNT, 0.0004f, 0, 0.0004f},  // under a millisecond: the file would never roll over
      {SPLIT_BY_SELECTION, 3.0e6f, 2.0f, 3.0e6f},
      {SPLIT_BY_SELECTION, 1.0f, -1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    auto pSplitter = NewSplitter();
    SPLIT_SETTINGS s = Settings(movie.get(), path + ".out.avi");
    s.nSplitMode = c.mode;
    s.fClipLength = c.length;
    s.fClipStart = c.start;
    s.fClipStop = c.stop;
    g_strLastError.Empty();
    IMediaSeeking* pSeeking = nullptr;
    EXPECT_EQ(pSplitter->Split(&s, &pSeeking, nullptr), E_INVALIDARG);
    EXPECT_STREQ(g_strLastError, "The clip times are out of range: the input's length is probably damaged.\n");
    EXPECT_EQ(pSeeking, nullptr);
    EXPECT_TRUE(graphutil::GraphFilters(static_cast<IGraphBuilder2*>(pSplitter.get())).empty());
  }
}

TEST(MediaInfoProbe, DescribesAnInputFromItsSource) {
  ASSERT_TRUE(kKit);
  scissel::testmedia::FixtureSpec spec;
  spec.container = "avi";
  spec.seconds = 3;
  SCISSEL_FIXTURE_OR_SKIP(path, spec);
  auto* pConverter = new CGraphConverter(nullptr);
  pConverter->NonDelegatingAddRef();
  CMovieInfo info;
  EXPECT_EQ(pConverter->GetMediaInfo(path.c_str(), &info), S_OK);
  EXPECT_EQ(info.m_nContainerType, static_cast<int>(SOURCE_TYPE_AVI));
  EXPECT_TRUE(info.m_bHasVideo);
  EXPECT_TRUE(info.m_bHasAudio);
  EXPECT_EQ(info.m_nWidth, 160);
  EXPECT_EQ(info.m_nHeight, 120);
  EXPECT_NEAR(info.m_fFrameRate, 25.0, 0.01);
  EXPECT_NEAR(info.m_fDuration, 3.0, 0.1);
  CMovieInfo untouched;
  untouched.m_fFrameRate = 7;
  EXPECT_TRUE(FAILED(pConverter->GetMediaInfo("/nonexistent/file.avi", &untouched)));
  EXPECT_EQ(untouched.m_fFrameRate, 7.0f);
  pConverter->NonDelegatingRelease();
}

DEFINE_GUID_STR(kClsPinWalkSource, "{5C5C0210-0000-4000-8000-000000000110}");

// The probe walks every output pin of the source and every type each offers: video types of a pin
// named for subtitles are skipped wherever that pin stands, and the last matching type wins.
TEST(MediaInfoProbe, SkipsSubtitlePinsAndTakesTheLastMatchingTypes) {
  ASSERT_TRUE(kKit);
  MockFilterSpec spec;
  spec.clsid = kClsPinWalkSource;
  spec.fileSource = true;
  spec.pins = {
      {L"Video Subtitle 1", PINDIR_OUTPUT, {{MEDIATYPE_Video, MEDIASUBTYPE_RGB24}}},
      {L"Video",
       PINDIR_OUTPUT,
       {{MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO}, {MEDIATYPE_Video, MEDIASUBTYPE_MPEG1Video}}},
      {L"Audio", PINDIR_OUTPUT, {{MEDIATYPE_Audio, MEDIASUBTYPE_PCM}, {MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3}}},
      {L"SUBTITLE", PINDIR_OUTPUT, {{MEDIATYPE_Video, MEDIASUBTYPE_RGB32}}},
  };
  CoRegisterClass(kClsPinWalkSource, [spec](IUnknown*, IUnknown** ppUnk) -> HRESULT {
    IBaseFilter* pBF = CMockFilter::Create(spec);
    *ppUnk = reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(static_cast<CMockFilter*>(pBF)));
    return S_OK;
  });
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L"Media Type\\Extensions\\.pinwalk", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::wstring clsid = GuidToWString(kClsPinWalkSource);
  RegSetValueExW(key, L"Source Filter", 0, REG_SZ, reinterpret_cast<const BYTE*>(clsid.c_str()),
                 static_cast<DWORD>((clsid.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  const std::string path = TestDir("pin_walk") + "/input.pinwalk";
  std::ofstream(path) << "none";

  auto* pConverter = new CGraphConverter(nullptr);
  pConverter->NonDelegatingAddRef();
  CMovieInfo info;
  EXPECT_EQ(pConverter->GetMediaInfo(path.c_str(), &info), S_OK);
  EXPECT_TRUE(info.m_bHasVideo);
  EXPECT_STREQ(info.m_strVideoCodec, "MPEG-1 Native Video");
  EXPECT_EQ(info.m_nVideoCodecId, AV_CODEC_ID_MPEG1VIDEO);
  EXPECT_TRUE(info.m_bHasAudio);
  EXPECT_STREQ(info.m_strAudioCodec, "Dolby AC3");
  EXPECT_EQ(info.m_nAudioCodecId, AV_CODEC_ID_AC3);
  pConverter->NonDelegatingRelease();

  RegDeleteKeyW(HKEY_CLASSES_ROOT, L"Media Type\\Extensions\\.pinwalk");
  CoUnregisterClass(kClsPinWalkSource);
}

}  // namespace
