// Planning of split runs: clip counts and times per mode, names, output size and bit rate; the
// registry key holder; the movie record filled from media types.
#include <gtest/gtest.h>

#include "engine/building/RegistryKey.h"
#include "engine/planning/SplitPlan.h"
#include "platform/dshow/mediatype.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace {

// Options for splitting /in/movie.avi into /out/; clips and seconds are separate fields, so one
// helper serves both count and duration modes.
SPLIT_OPTIONS Options(int mode, int clips = 2, int seconds = 5) {
  SPLIT_OPTIONS o;
  o.strInputPath = "/in/movie.avi";
  o.strOutputFolder = "/out/";
  o.nSplitMode = mode;
  o.nClips = clips;
  o.nSeconds = seconds;
  return o;
}

// One split case: number is passed as both the clip count and the clip seconds, and lastStart and
// lastStop are the times GetClipTimes gives the final clip.
struct ClipCase {
  int mode;
  int number;  // clips or seconds
  float duration;
  int count;
  float lastStart, lastStop;
};

class ClipPlan : public ::testing::TestWithParam<ClipCase> {};

TEST_P(ClipPlan, CountAndLastClip) {
  const ClipCase& c = GetParam();
  CLIP_PLAN plan;
  ASSERT_EQ(PlanClips(Options(c.mode, c.number, c.number), c.duration, &plan), SPLIT_PLAN_OK);
  EXPECT_EQ(plan.nClipCount, c.count);
  // After the loop, start and stop hold the last clip's times, which are checked below.
  float start = 0, stop = 0, previousStop = 0;
  // Clips follow each other without gaps and none is empty.
  for (int i = 1; i <= plan.nClipCount; ++i) {
    GetClipTimes(plan, c.mode, c.duration, i, &start, &stop);
    EXPECT_NEAR(start, previousStop, 1e-4) << "clip " << i;
    // The 0.1 s floor catches a leftover sliver made into a clip of its own: 5.05 s by 1 s keeps 5
    // clips, the last from 4 to 5.05 s.
    EXPECT_GT(stop - start, 0.1f) << "clip " << i;
    previousStop = stop;
  }
  // The start gets a looser tolerance because count mode divides the length, as 10 s in three
  // gives 6.6666667 s; the stop must equal the input's length.
  EXPECT_NEAR(start, c.lastStart, 1e-3);
  EXPECT_FLOAT_EQ(stop, c.lastStop);
}

// A 5 s remainder (65 s by 10) becomes a seventh clip, while 1 s or 1.5 s joins the sixth; by
// count, 3600 s in 100 makes 36 s clips, the last from 3564 s.
INSTANTIATE_TEST_SUITE_P(Modes, ClipPlan,
                         ::testing::Values(
                             // Every 10 s of 61.5 s: six clips; the last 1.5 s join the sixth instead of being lost.
                             ClipCase{SPLIT_BY_DURATION, 10, 61.5f, 6, 50.0f, 61.5f},
                             ClipCase{SPLIT_BY_DURATION, 10, 61.0f, 6, 50.0f, 61.0f},
                             ClipCase{SPLIT_BY_DURATION, 10, 65.0f, 7, 60.0f, 65.0f},
                             ClipCase{SPLIT_BY_DURATION, 10, 60.0f, 6, 50.0f, 60.0f},
                             // Shorter than one clip: the whole input is one clip instead of none.
                             ClipCase{SPLIT_BY_DURATION, 5, 1.5f, 1, 0.0f, 1.5f},
                             ClipCase{SPLIT_BY_DURATION, 1, 5.05f, 5, 4.0f, 5.05f},
                             // 3 s in five: five clips of 0.6 s, the last not empty.
                             ClipCase{SPLIT_BY_COUNT, 5, 3.0f, 5, 2.4f, 3.0f},
                             ClipCase{SPLIT_BY_COUNT, 3, 10.0f, 3, 6.6666667f, 10.0f},
                             ClipCase{SPLIT_BY_COUNT, 100, 3600.0f, 100, 3564.0f, 3600.0f}));

TEST(SelectionPlan, NeedsTwoSecondsInsideTheInput) {
  // plannedStop is where the clip ends once the selection is cut off at the 60 s input, and 0
  // where the plan refuses.
  struct Case {
    double start, stop;
    int result;
    double plannedStop;
  } cases[] = {
      {10.0, 12.0, SPLIT_PLAN_OK, 12.0},
      {10.0, 11.99, SPLIT_PLAN_SELECTION_TOO_SHORT, 0},
      {10.0, 25.5, SPLIT_PLAN_OK, 25.5},
      {30.0, 100.0, SPLIT_PLAN_OK, 60.0},  // ends at the end of the input
      {59.0, 100.0, SPLIT_PLAN_SELECTION_TOO_SHORT, 0},
      {60.0, 90.0, SPLIT_PLAN_SELECTION_OUTSIDE, 0},
      {20.0, 10.0, SPLIT_PLAN_SELECTION_TOO_SHORT, 0},
  };
  // 10 to 11.99 s lasts 1.99 s and is refused; 59 to 100 s shrinks to 59 to 60 s, one second, and
  // is refused too; a start at 60 s lies outside; a stop before its start counts as too short.
  for (const Case& c : cases) {
    SPLIT_OPTIONS o = Options(SPLIT_BY_SELECTION);
    o.dSelectionStart = c.start;
    o.dSelectionStop = c.stop;
    CLIP_PLAN plan;
    EXPECT_EQ(PlanClips(o, 60.0f, &plan), c.result) << c.start << " to " << c.stop;
    if (c.result != SPLIT_PLAN_OK) continue;
    EXPECT_EQ(plan.nClipCount, 1);
    float start = 0, stop = 0;
    GetClipTimes(plan, SPLIT_BY_SELECTION, 60.0f, 1, &start, &stop);
    EXPECT_FLOAT_EQ(start, static_cast<float>(c.start));
    EXPECT_FLOAT_EQ(stop, static_cast<float>(c.plannedStop));
    // The clip length follows the clamped stop: 30 to 100 s on a 60 s input gives 30 s.
    EXPECT_FLOAT_EQ(plan.fClipLength, static_cast<float>(c.plannedStop - c.start));
  }
}

TEST(SplitPlanChecks, RefusesWhatTheDialogRefuses) {
  CLIP_PLAN plan;
  // Counts of 1 and 101 are refused while 2, 5 and 100 pass elsewhere, so a count runs from 2 to
  // 100.
  EXPECT_EQ(PlanClips(Options(SPLIT_BY_COUNT, 1), 60, &plan), SPLIT_PLAN_BAD_SETTING);
  EXPECT_EQ(PlanClips(Options(SPLIT_BY_COUNT, 101), 60, &plan), SPLIT_PLAN_BAD_SETTING);
  // Zero seconds per clip is refused.
  EXPECT_EQ(PlanClips(Options(SPLIT_BY_DURATION, 2, 0), 60, &plan), SPLIT_PLAN_BAD_SETTING);
  // 3 is not a split mode the plan accepts.
  EXPECT_EQ(PlanClips(Options(3), 60, &plan), SPLIT_PLAN_BAD_SETTING);
  SPLIT_OPTIONS o = Options(SPLIT_BY_COUNT);
  o.nResizeMode = RESIZE_STRETCH;
  o.nWidth = 10;
  o.nHeight = 240;
  // PlanClips refuses a stretch to width 10, whereas PlanOutputSize below falls back to the
  // input's width for it.
  EXPECT_EQ(PlanClips(o, 60, &plan), SPLIT_PLAN_BAD_SETTING);
  o.nResizeMode = RESIZE_NONE;  // the size fields are not used then
  EXPECT_EQ(PlanClips(o, 60, &plan), SPLIT_PLAN_OK);
  // Without a known length only a selection can be cut.
  EXPECT_EQ(PlanClips(Options(SPLIT_BY_COUNT), 0, &plan), SPLIT_PLAN_UNKNOWN_DURATION);
  EXPECT_EQ(PlanClips(Options(SPLIT_BY_DURATION), 0, &plan), SPLIT_PLAN_UNKNOWN_DURATION);
  o = Options(SPLIT_BY_SELECTION);
  o.dSelectionStart = 5;
  o.dSelectionStop = 9;
  EXPECT_EQ(PlanClips(o, 0, &plan), SPLIT_PLAN_OK);
  EXPECT_STRNE(SplitPlanErrorText(SPLIT_PLAN_SELECTION_OUTSIDE), "");
}

// A damaged header can claim a length of years; the plan refuses it instead of numbering millions
// of clips or handing the muxer times its milliseconds cannot hold.
TEST(SplitPlanChecks, RefusesALengthNoFileHasAndMoreClipsThanAnyRunMakes) {
  // Lengths past 2^31 - 1 ms are refused as damaged in either mode. More than 100000 clips are
  // refused as too many: 100001 s by 1 s fails, while 100000 s by 1 s and 2000000 s by 20 s,
  // 100000 clips each, pass.
  struct Case {
    int mode, number;
    float duration;
    int result;
  } cases[] = {
      {SPLIT_BY_COUNT, 2, 2.0e8f, SPLIT_PLAN_LENGTH_DAMAGED},  // the damaged AVI's 200 million seconds
      {SPLIT_BY_DURATION, 5, 2.0e8f, SPLIT_PLAN_LENGTH_DAMAGED},
      {SPLIT_BY_COUNT, 2, 2147484.0f, SPLIT_PLAN_LENGTH_DAMAGED},  // just past 2^31 - 1 ms
      {SPLIT_BY_COUNT, 2, 2147000.0f, SPLIT_PLAN_OK},
      {SPLIT_BY_DURATION, 1, 2000000.0f, SPLIT_PLAN_TOO_MANY_CLIPS},
      {SPLIT_BY_DURATION, 1, 100001.0f, SPLIT_PLAN_TOO_MANY_CLIPS},
      {SPLIT_BY_DURATION, 1, 100000.0f, SPLIT_PLAN_OK},
      {SPLIT_BY_DURATION, 20, 2000000.0f, SPLIT_PLAN_OK},
  };
  for (const Case& c : cases) {
    CLIP_PLAN plan;
    EXPECT_EQ(PlanClips(Options(c.mode, c.number, c.number), c.duration, &plan), c.result)
        << c.duration << " s by " << c.number;
    // A refused plan leaves the clip count at 0.
    if (c.result != SPLIT_PLAN_OK) EXPECT_EQ(plan.nClipCount, 0);
  }
  // A selection does not lean on the length: the one damaged record still yields its clip.
  SPLIT_OPTIONS o = Options(SPLIT_BY_SELECTION);
  o.dSelectionStart = 1;
  o.dSelectionStop = 4;
  CLIP_PLAN plan;
  // The selection of 1 to 4 s is planned although the length is 200 million seconds.
  EXPECT_EQ(PlanClips(o, 2.0e8f, &plan), SPLIT_PLAN_OK);
  EXPECT_STRNE(SplitPlanErrorText(SPLIT_PLAN_LENGTH_DAMAGED), "");
  EXPECT_STRNE(SplitPlanErrorText(SPLIT_PLAN_TOO_MANY_CLIPS), "");
}

TEST(SplitNames, BaseNameExtensionAndOutputPaths) {
  // graphSplit, selection and timelineSecond are the paths for a duration split on the graph, for
  // any selection, and for the second clip of a timeline count split.
  struct Case {
    const char* input;
    const char* folder;
    const char* base;
    const char* ext;
    const char* graphSplit;
    const char* selection;
    const char* timelineSecond;
  } cases[] = {
      {"/in/movie.part1.avi", "/out/", "/out/movie.part1", ".avi", "/out/movie.part1.avi", "/out/movie.part1_clip.avi",
       "/out/movie.part1_2.avi"},
      {"movie", "/out/", "/out/movie", "", "/out/movie", "/out/movie_clip", "/out/movie_2"},
      {"/in/dir.v2/movie", "/out/", "/out/movie", "", "/out/movie", "/out/movie_clip", "/out/movie_2"},
      {"/in/100%d.mp4", "/out/", "/out/100%d", ".mp4", "/out/100%d.mp4", "/out/100%d_clip.mp4", "/out/100%d_2.mp4"},
      // A backslash is part of the file name: only '/' separates folders.
      {"/in/back\\slash.mp4", "/out/", "/out/back\\slash", ".mp4", "/out/back\\slash.mp4", "/out/back\\slash_clip.mp4",
       "/out/back\\slash_2.mp4"},
      {"/in/v1.0\\take", "/out/", "/out/v1", ".0\\take", "/out/v1.0\\take", "/out/v1_clip.0\\take",
       "/out/v1_2.0\\take"},
  };
  for (const Case& c : cases) {
    CString base, ext;
    // The extension starts at the last dot after the last '/': movie.part1.avi keeps movie.part1
    // as base, a dot in a folder such as dir.v2 is ignored, and in v1.0\take the extension is
    // .0\take; a '%' is copied as it stands.
    SplitBaseName(c.input, c.folder, &base, &ext);
    EXPECT_STREQ(base, c.base);
    EXPECT_STREQ(ext, c.ext);
    // A duration split on the graph writes to base plus extension; a selection inserts _clip
    // before the extension.
    EXPECT_STREQ(GraphOutputPath(base, ext, SPLIT_BY_DURATION), c.graphSplit);
    EXPECT_STREQ(GraphOutputPath(base, ext, SPLIT_BY_SELECTION), c.selection);
    // On the timeline a count split numbers its clips after an underscore, while a selection keeps
    // the same _clip name as on the graph.
    EXPECT_STREQ(TimelineOutputPath(base, ext, SPLIT_BY_COUNT, 2), c.timelineSecond);
    EXPECT_STREQ(TimelineOutputPath(base, ext, SPLIT_BY_SELECTION, 2), c.selection);
  }
}

// A 60 s record of /in/movie.avi with the given size and video bit rate; every other field keeps
// CMovieInfo's defaults.
CMovieInfo Movie(int width, int height, int bitRate) {
  CMovieInfo m;
  m.m_nWidth = width;
  m.m_nHeight = height;
  m.m_nVideoBitRate = bitRate;
  m.m_fDuration = 60;
  m.m_strFilePath = "/in/movie.avi";
  return m;
}

TEST(OutputSize, RoundsScalesAndLeavesTheRecordAlone) {
  // fieldW and fieldH are the size asked for; w, h and rate are the planned output.
  struct Case {
    int inW, inH, bitRate, mode, fieldW, fieldH;
    int w, h, rate;
  } cases[] = {
      {640, 480, 1000000, RESIZE_STRETCH, 322, 243, 320, 240, 250000},
      {640, 480, 1000000, RESIZE_KEEP_RATIO, 320, 240, 320, 240, 250000},
      {640, 480, 1000000, RESIZE_NONE, 322, 243, 640, 480, 1000000},
      {640, 480, 1000000, RESIZE_STRETCH, 10, 243, 640, 240, 500000},                // too narrow: the input's width
      {1920, 1080, 2000000000, RESIZE_STRETCH, 3200, 3200, 3200, 3200, 2147483647},  // no overflow
      {0, 0, 800000, RESIZE_STRETCH, 320, 240, 320, 240, 800000},                    // no size known: no division
  };
  for (const Case& c : cases) {
    CMovieInfo m = Movie(c.inW, c.inH, c.bitRate);
    int w = 0, h = 0, rate = 0;
    // 322 by 243 comes out as 320 by 240. The bit rate scales with the area: a quarter of 640 by
    // 480 turns 1000000 into 250000, and width 10 falls back to 640, halving the area to 500000.
    // 3200 by 3200 is about 4.9 times 1920 by 1080, so 2000000000 is held at 2147483647; with no
    // input size, the rate stays unchanged.
    PlanOutputSize(m, c.mode, c.fieldW, c.fieldH, &w, &h, &rate);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    EXPECT_EQ(rate, c.rate);
  }

  // The same request twice gives the same rate: the record keeps the probed one.
  CMovieInfo m = Movie(640, 480, 1000000);
  SPLIT_OPTIONS o = Options(SPLIT_BY_COUNT, 3);
  o.nResizeMode = RESIZE_STRETCH;
  o.nWidth = 320;
  o.nHeight = 240;
  for (int run = 0; run < 2; ++run) {
    SPLIT_SETTINGS s;
    // 60 s in three clips gives 20 s each, the first from 0 to 20 s, written to base plus
    // extension.
    ASSERT_EQ(PlanGraphSplit(o, &m, &s), SPLIT_PLAN_OK);
    EXPECT_EQ(s.nVideoBitRate, 250000);
    // The scaled rate goes only into the settings, so the second run scales from 1000000 again and
    // again gets 250000.
    EXPECT_EQ(m.m_nVideoBitRate, 1000000);
    EXPECT_EQ(s.nClipCount, 3);
    EXPECT_FLOAT_EQ(s.fClipLength, 20.0f);
    EXPECT_FLOAT_EQ(s.fClipStart, 0.0f);
    EXPECT_FLOAT_EQ(s.fClipStop, 20.0f);
    EXPECT_STREQ(s.strOutputPath, "/out/movie.avi");
    // The settings point at the caller's record itself.
    EXPECT_EQ(s.pMovie, &m);
  }
}

// Clips must hold two pictures of the output rate (8 to 30 per second, 25 when unknown).
TEST(ClipLength, ClipsTooShortForAPictureEachAreRefusedUpFront) {
  struct Case {
    // rate is the input's frame rate; number is both the clip count and the seconds.
    float duration, rate;
    int mode, number, result;
  } cases[] = {
      {4, 25, SPLIT_BY_COUNT, 100, SPLIT_PLAN_CLIPS_TOO_SHORT},  // 0.04 s: one picture
      {4, 25, SPLIT_BY_COUNT, 50, SPLIT_PLAN_OK},                // 0.08 s: two
      {4, 60, SPLIT_BY_COUNT, 100, SPLIT_PLAN_CLIPS_TOO_SHORT},  // output runs at 30
      {4, 0, SPLIT_BY_COUNT, 60, SPLIT_PLAN_CLIPS_TOO_SHORT},    // unknown rate: 25
      {8, 2, SPLIT_BY_COUNT, 32, SPLIT_PLAN_OK},                 // 0.25 s at the 8 per second floor
      {8, 2, SPLIT_BY_COUNT, 40, SPLIT_PLAN_CLIPS_TOO_SHORT},
      {4, 25, SPLIT_BY_DURATION, 1, SPLIT_PLAN_OK},
      {0.05f, 25, SPLIT_BY_DURATION, 1, SPLIT_PLAN_OK},  // shorter than a clip: one clip
  };
  for (const Case& c : cases) {
    CMovieInfo m = Movie(320, 240, 500000);
    m.m_bHasVideo = true;
    // 4 s in 100 at 25 per second is 0.04 s, one picture. 60 per second is held at 30, giving 1.2
    // pictures. Rate 0 counts as 25, so 4 s in 60 gives 1.67. Rate 2 is raised to 8, so 8 s in 32
    // holds 2 and in 40 only 1.6. A 0.05 s input split by 1 s still passes as one clip.
    m.m_fDuration = c.duration;
    m.m_fFrameRate = c.rate;
    SPLIT_SETTINGS s;
    EXPECT_EQ(PlanGraphSplit(Options(c.mode, c.number, c.number), &m, &s), c.result)
        << c.duration << " s at " << c.rate << " into " << c.number;
  }
  EXPECT_STRNE(SplitPlanErrorText(SPLIT_PLAN_CLIPS_TOO_SHORT), "");
}

TEST(TimelineClip, TakesTheClipAndTheRecord) {
  CMovieInfo m = Movie(320, 240, 500000);
  m.m_fFrameRate = 29.97f;
  // The media range 10 to 25.5 s maps to a timeline starting at 0, so it ends at 15.5 s; the path
  // and frame rate come from the record, the rate within float precision.
  TIMELINE_CLIP clip = MakeTimelineClip(m, 10.0f, 25.5f);
  EXPECT_STREQ(clip.strMediaPath, "/in/movie.avi");
  EXPECT_TRUE(clip.bHasAudio);
  EXPECT_NEAR(clip.dDefaultFrameRate, 29.97, 1e-5);
  EXPECT_DOUBLE_EQ(clip.dMediaStart, 10.0);
  EXPECT_DOUBLE_EQ(clip.dMediaStop, 25.5);
  EXPECT_DOUBLE_EQ(clip.dTimelineStart, 0.0);
  EXPECT_DOUBLE_EQ(clip.dTimelineStop, 15.5);
}

TEST(RegistryKeyHolder, OpensOnlyExistingKeysAndWritesDwords) {
  CRegistryKey key;
  // Open does not create: a missing key fails, leaves no handle, and writes through it are
  // refused.
  EXPECT_FALSE(key.Open(HKEY_CURRENT_USER, "Software\\ScisselTest\\Missing"));
  EXPECT_EQ(key.GetKey(), nullptr);
  EXPECT_FALSE(key.WriteDword("x", 1));

  // The key is made through the Win32 call so that Open finds it existing.
  HKEY created = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\ScisselTest\\Key", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &created, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(created);
  ASSERT_TRUE(key.Open(HKEY_CURRENT_USER, "Software\\ScisselTest\\Key"));
  EXPECT_TRUE(key.WriteDword("h264", 1));
  // Close returns the Win32 result and clears the handle.
  EXPECT_EQ(key.Close(), ERROR_SUCCESS);
  EXPECT_EQ(key.GetKey(), nullptr);

  // The value is read back through the plain registry API and must be a REG_DWORD of 1.
  HKEY check = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\ScisselTest\\Key", 0, KEY_READ, &check), ERROR_SUCCESS);
  DWORD type = 0, value = 0, size = sizeof(value);
  EXPECT_EQ(RegQueryValueExA(check, "h264", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(value, 1u);
  RegCloseKey(check);
  // Deleting the whole test tree lets the next run find the Missing key absent again.
  RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\ScisselTest");
}

// ---- The record from media types ----

CMediaType VideoType(const GUID& subtype, REFERENCE_TIME perFrame, int width = 320, int height = 240) {
  // A VIDEOINFOHEADER type whose biCompression is always the H264 tag whatever the subtype, so the
  // tests can tell which of the two a field comes from.
  CMediaType mt(&MEDIATYPE_Video);
  mt.SetSubtype(&subtype);
  mt.SetFormatType(&FORMAT_VideoInfo);
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  vih->AvgTimePerFrame = perFrame;
  vih->dwBitRate = 700000;
  vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih->bmiHeader.biWidth = width;
  vih->bmiHeader.biHeight = height;
  vih->bmiHeader.biCompression = 0x34363248;  // 'H264'
  return mt;
}

CMediaType AudioType(const GUID& subtype, WORD tag) {
  // Stereo 48 kHz 16-bit audio at 16000 bytes a second, with the format tag as given.
  CMediaType mt(&MEDIATYPE_Audio);
  mt.SetSubtype(&subtype);
  mt.SetFormatType(&FORMAT_WaveFormatEx);
  auto* wfx = reinterpret_cast<WAVEFORMATEX*>(mt.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
  wfx->wFormatTag = tag;
  wfx->nChannels = 2;
  wfx->nSamplesPerSec = 48000;
  wfx->nAvgBytesPerSec = 16000;
  wfx->wBitsPerSample = 16;
  return mt;
}

TEST(MovieInfoFromMediaTypes, VideoFields) {
  CMovieInfo m;
  // 400000 units per frame is 25 fps; a height of -576, a top-down picture, is stored as 576.
  CMediaType video = VideoType(MEDIASUBTYPE_MPEG2_VIDEO, 400000, 720, -576);
  m.SetFromMediaTypes(&video, nullptr);
  EXPECT_TRUE(m.m_bHasVideo);
  EXPECT_FALSE(m.m_bHasAudio);
  EXPECT_EQ(m.m_nWidth, 720);
  EXPECT_EQ(m.m_nHeight, 576);
  // The tag comes from biCompression, while the codec name and id come from the MPEG-2 subtype.
  EXPECT_EQ(m.m_dwVideoTag, 0x34363248u);
  EXPECT_STREQ(m.m_strVideoCodec, "MPEG-2");
  EXPECT_EQ(m.m_nVideoCodecId, AV_CODEC_ID_MPEG2VIDEO);
  EXPECT_EQ(m.m_nVideoBitRate, 700000);
  EXPECT_FLOAT_EQ(m.m_fFrameRate, 25.0f);
  EXPECT_STREQ(m.m_strAudioCodec, "No Audio Stream");

  CMovieInfo keep;
  keep.m_fFrameRate = 12.5f;
  CMediaType fast = VideoType(MEDIASUBTYPE_RGB24, 100000);
  keep.SetFromMediaTypes(&fast, nullptr);
  EXPECT_FLOAT_EQ(keep.m_fFrameRate, 12.5f);  // exactly 100000 is not taken
  EXPECT_STREQ(keep.m_strVideoCodec, "Uncompressed RGB Format");
  EXPECT_EQ(keep.m_nVideoCodecId, AV_CODEC_ID_RAWVIDEO);

  CMovieInfo unknown;
  // An H264 FourCC subtype has no name of its own here; 333667 units per frame is about 29.97 fps.
  CMediaType h264 = VideoType(FourCCGuid(0x34363248), 333667);
  unknown.SetFromMediaTypes(&h264, nullptr);
  EXPECT_STREQ(unknown.m_strVideoCodec, "Unknown");  // the text stays, the id says "by name"
  EXPECT_EQ(unknown.m_nVideoCodecId, -1);
  EXPECT_NEAR(unknown.m_fFrameRate, 29.97, 0.01);
}

TEST(MovieInfoFromMediaTypes, AudioFields) {
  struct Case {
    GUID subtype;
    WORD tag;
    const char* text;
    int id;
  } cases[] = {
      {MEDIASUBTYPE_PCM, 1, "PCM Audio", AV_CODEC_ID_PCM_S16LE},
      {FourCCGuid(0xFF), 0xFF, "AAC Audio", AV_CODEC_ID_AAC},
      {FourCCGuid(0x55), 0x55, "MP3 Format", AV_CODEC_ID_MP3},
      {MEDIASUBTYPE_MPEG1Payload, 0x50, "MPEG Audio", AV_CODEC_ID_MP2},
      {MEDIASUBTYPE_DOLBY_AC3, 0x2000, "Unknown - ", AV_CODEC_ID_AC3},
      {FourCCGuid(0x92), 0x92, "Unknown - ", AV_CODEC_ID_AC3},
  };
  for (const Case& c : cases) {
    CMovieInfo m;
    CMediaType audio = AudioType(c.subtype, c.tag);
    m.SetFromMediaTypes(nullptr, &audio);
    EXPECT_TRUE(m.m_bHasAudio);
    EXPECT_FALSE(m.m_bHasVideo);
    EXPECT_STREQ(m.m_strVideoCodec, "No Video Stream");
    // Only the prefix is compared, since an unknown codec's text continues after "Unknown - ".
    EXPECT_EQ(CString(m.m_strAudioCodec).Left(static_cast<int>(strlen(c.text))), CString(c.text));
    // AC-3, whether by subtype or by tag 0x92, gets its id although its text is unknown.
    EXPECT_EQ(m.m_nAudioCodecId, c.id) << c.text;
    EXPECT_EQ(m.m_nChannels, 2);
    EXPECT_EQ(m.m_nSampleRate, 48000);
    EXPECT_EQ(m.m_nBitsPerSample, 16);
    // The audio bit rate is the byte rate times eight: 16000 × 8 = 128000.
    EXPECT_EQ(m.m_nAudioBitRate, 128000);
  }
}

}  // namespace
