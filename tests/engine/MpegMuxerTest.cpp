// The muxer filter fed by test sources: file naming and rollover, time ranges, ordering across the
// pins, position, events, stopping, settings; and its input pins' queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "engine/streaming/MpegMuxer.h"
#include "platform/dshow/evcode.h"
#include "tests/engine/MediaCheck.h"
#include "tests/engine/MuxRig.h"
#include "tests/engine/Synthetic.h"
#include "tests/engine/TestSource.h"
#include "tests/platform/dshow/media_time_checks.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace {

using namespace muxrig;

std::vector<int> ExpectedMarks(int first, int last) {
  std::vector<int> marks;
  for (int i = first; i <= last; ++i) marks.push_back(i);
  return marks;
}

TEST(MpegMuxerRun, SplitDurationWritesNumberedFilesInTimeOrder) {
  std::string dir = TestDir("mux_split");
  MuxRig rig;
  rig.Add(0, VideoType(kWidth, kHeight, 24), VideoSteps(150), 150 * kFrame);
  // Sound packets of 150 ms less a sample, so that one of them crosses each cut.
  rig.Add(1, AudioType(kAudioRate, 1), AudioSteps(100, SampleTimes::Both, 3300), 149 * kFrame);
  rig.Configure(dir + "/movie.mp4");
  ASSERT_EQ(rig.muxer->SetSplitDuration(6000), S_OK);
  LONGLONG duration = 0;
  ASSERT_EQ(rig.muxer->GetDuration(&duration), S_OK);
  EXPECT_EQ(duration, 150 * kFrame);

  ASSERT_EQ(rig.Start(), S_OK);
  ASSERT_TRUE(rig.graph.WaitFor(EC_COMPLETE, 30000));
  LONGLONG position = 0;
  rig.muxer->GetCurrentPosition(&position);
  EXPECT_EQ(position, 149 * kFrame);
  rig.Stop();
  EXPECT_EQ(rig.graph.Count(EC_COMPLETE), 1);
  EXPECT_EQ(rig.graph.Count(EC_ERRORABORT), 0);

  // Each file begins with the picture shown at its cut: the boundaries lie at whole multiples of
  // the split duration, so the files do not drift, and the picture on a cut opens the next file.
  struct Part {
    const char* name;
    int first, last;
  } parts[] = {{"/movie_1.mp4", 0, 59}, {"/movie_2.mp4", 60, 119}, {"/movie_3.mp4", 120, 149}};
  for (const Part& part : parts) {
    MediaReport r = ReadMedia(dir + part.name, {}, true);
    ASSERT_TRUE(r.opened) << part.name;
    EXPECT_EQ(r.videoStreams, 1);
    EXPECT_EQ(r.audioStreams, 1);
    EXPECT_EQ(r.frameMarks, ExpectedMarks(part.first, part.last)) << part.name;
    // Sound and pictures were taken in time order, and the sound is cut at the cut's sample: each
    // file holds the sound of its pictures, within an output sound frame (23 ms).
    double seconds = (part.last - part.first + 1) / static_cast<double>(kFps);
    EXPECT_NEAR(static_cast<double>(r.audioSamples) / r.sampleRate, seconds, 0.03) << part.name;
    EXPECT_GT(r.audioRms, 0.2) << part.name;
  }
  EXPECT_FALSE(FileExists(dir + "/movie_4.mp4"));
  EXPECT_FALSE(FileExists(dir + "/movie.mp4"));
}

TEST(MpegMuxerRun, SplitCountLetsTheLastFileTakeTheRest) {
  std::string dir = TestDir("mux_split_count");
  MuxRig rig;
  rig.Add(0, VideoType(kWidth, kHeight, 24), VideoSteps(150), 150 * kFrame);
  rig.Add(1, AudioType(kAudioRate, 1), AudioSteps(150), 149 * kFrame);
  rig.Configure(dir + "/movie.mp4");
  ASSERT_EQ(rig.muxer->SetSplitDuration(6000), S_OK);
  ASSERT_EQ(rig.muxer->SetSplitCount(2), S_OK);
  EXPECT_EQ(rig.muxer->SetSplitCount(-1), E_INVALIDARG);
  ASSERT_EQ(rig.Start(), S_OK);
  ASSERT_TRUE(rig.graph.WaitFor(EC_COMPLETE, 30000));
  rig.Stop();
  // 15 s every 6 s as two clips: the remaining 3 s stay in the second file.
  MediaReport r = ReadMedia(dir + "/movie_2.mp4", {}, true);
  ASSERT_TRUE(r.opened);
  EXPECT_EQ(r.frameMarks, ExpectedMarks(60, 149));
  EXPECT_FALSE(FileExists(dir + "/movie_3.mp4"));
}

TEST(MpegMuxerRun, TimeRangeWritesOneFileFromItsStartToItsStop) {
  std::string dir = TestDir("mux_range");
  MuxRig rig;
  rig.Add(0, VideoType(kWidth, kHeight, 32), VideoSteps(100, 32));
  // Sound packets of 150 ms less a sample, so that one of them crosses the start and one the stop.
  rig.Add(1, AudioType(kAudioRate, 1), AudioSteps(66, SampleTimes::Both, 3300));
  rig.Configure(dir + "/movie_clip.mp4");
  ASSERT_EQ(rig.muxer->SetTimeRange(3000, 6000), S_OK);
  ASSERT_EQ(rig.Start(), S_OK);
  ASSERT_TRUE(rig.graph.WaitFor(EC_COMPLETE, 30000));
  rig.Stop();
  EXPECT_EQ(rig.graph.Count(EC_COMPLETE), 1);
  // Pictures ending at or before 3 s are dropped; the one ending at 6 s is the last.
  MediaReport r = ReadMedia(dir + "/movie_clip.mp4", {}, true);
  ASSERT_TRUE(r.opened);
  EXPECT_EQ(r.frameMarks, ExpectedMarks(30, 59));
  // The sound is cut at the start's and the stop's samples: three seconds, within an output sound
  // frame (23 ms).
  EXPECT_NEAR(static_cast<double>(r.audioSamples) / r.sampleRate, 3.0, 0.03);
  EXPECT_GT(r.audioRms, 0.2);
  EXPECT_FALSE(FileExists(dir + "/movie_clip_1.mp4"));
}

TEST(MpegMuxerRun, NumberedNamesOfADottedFolderAndANameWithoutExtension) {
  std::string dir = TestDir("mux_names") + "/take.2";
  std::filesystem::create_directories(dir);
  MuxRig rig;
  rig.Add(0, VideoType(kWidth, kHeight, 24), VideoSteps(30));
  rig.Configure(dir + "/movie");
  ASSERT_EQ(rig.muxer->SetOutputFormat("matroska"), S_OK);
  ASSERT_EQ(rig.muxer->SetSplitDuration(2000), S_OK);
  ASSERT_EQ(rig.Start(), S_OK);
  ASSERT_TRUE(rig.graph.WaitFor(EC_COMPLETE, 30000));
  rig.Stop();
  MediaReport first = ReadMedia(dir + "/movie_1", {}, true);
  MediaReport second = ReadMedia(dir + "/movie_2", {}, true);
  ASSERT_TRUE(first.opened);
  ASSERT_TRUE(second.opened);
  EXPECT_EQ(first.frameMarks, ExpectedMarks(0, 19));
  EXPECT_EQ(second.frameMarks, ExpectedMarks(20, 29));
  // Without an audio input the files carry silence.
  EXPECT_EQ(first.audioStreams, 1);
  EXPECT_LT(first.audioRms, 0.001);
}

// The numbered names agree with the planned ones: only '/' separates folders, so a backslash is
// part of the file name and a dot before it starts the extension.
TEST(MpegMuxerNames, NumberedNamesFollowTheLastSlashOnly) {
  struct Case {
    const char* path;
    const char* second;
  } cases[] = {
      {"/out/movie.mp4", "/out/movie_2.mp4"},
      {"/out/take.2/movie", "/out/take.2/movie_2"},
      {"/out/back\\slash.mp4", "/out/back\\slash_2.mp4"},
      {"/out/v1.0\\take", "/out/v1_2.0\\take"},
  };
  for (const Case& c : cases) EXPECT_STREQ(NumberedOutputName(c.path, 2), c.second) << c.path;
}

// A counted run whose clip length came out as no time at all (an overflowed length) still writes
// numbered files: the plain name is the input's own name, perhaps a user's file, and stays as it is.
TEST(MpegMuxerRun, ACountedRunNumbersItsFirstFileWhateverItsDuration) {
  for (int duration : {0, INT_MIN}) {
    SCOPED_TRACE(duration);
    std::string dir = TestDir("mux_count_names");
    const std::string plain = dir + "/movie.mp4";
    { std::ofstream(plain) << "a file of the user's"; }
    MuxRig rig;
    rig.Add(0, VideoType(kWidth, kHeight, 24), VideoSteps(20));
    rig.Configure(plain);
    ASSERT_EQ(rig.muxer->SetSplitDuration(duration), S_OK);
    ASSERT_EQ(rig.muxer->SetSplitCount(2), S_OK);
    ASSERT_EQ(rig.Start(), S_OK);
    ASSERT_TRUE(rig.graph.WaitFor(EC_COMPLETE, 30000));
    rig.Stop();
    std::ifstream in(plain);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "a file of the user's");
    MediaReport first = ReadMedia(dir + "/movie_1.mp4", {}, true);
    ASSERT_TRUE(first.opened);
    EXPECT_EQ(first.frameMarks, ExpectedMarks(0, 19));
  }
}

TEST(MpegMuxerRun, SplitSizeStartsTheNextFileOnceTheBytesPassTheSize) {
  std::string dir = TestDir("mux_size");
  MuxRig rig;
  rig.Add(0, VideoType(kWidth, kHeight, 24), VideoSteps(700));
  rig.Add(1, AudioType(kAudioRate, 1), AudioSteps(700));
  rig.Configure(dir + "/movie.avi");
  // Uncompressed pictures of 7200 bytes make the size predictable.
  ASSERT_EQ(rig.muxer->SetOutputFormat("avi"), S_OK);
  ASSERT_EQ(rig.muxer->SetVideoCodecId(AV_CODEC_ID_RAWVIDEO, 0), S_OK);
  ASSERT_EQ(rig.muxer->SetAudioCodecId(AV_CODEC_ID_PCM_S16LE, 0, kAudioRate, 1), S_OK);
  ASSERT_EQ(rig.muxer->SetSplitSize(4096), S_OK);
  ASSERT_EQ(rig.Start(), S_OK);
  ASSERT_TRUE(rig.graph.WaitFor(EC_COMPLETE, 30000));
  rig.Stop();
  // The first file keeps the plain name; only later ones are numbered.
  MediaReport first = ReadMedia(dir + "/movie.avi", {}, true);
  MediaReport second = ReadMedia(dir + "/movie_2.avi", {}, true);
  ASSERT_TRUE(first.opened);
  ASSERT_TRUE(second.opened);
  // 4076 kB of pictures and sound: 4 076 000 / (7200 + 4410) bytes per frame.
  EXPECT_NEAR(first.frames, 351, 2);
  EXPECT_EQ(first.frameMarks, ExpectedMarks(0, first.frames - 1));
  EXPECT_EQ(second.frameMarks, ExpectedMarks(first.frames, 699));
  // Container overhead (chunk headers, index) comes on top of the encoded bytes.
  EXPECT_LT(std::filesystem::file_size(dir + "/movie.avi"), 4096000u * 102 / 100);
}

TEST(MpegMuxerRun, MpegPresetWritesAProgramStream) {
  std::string dir = TestDir("mux_mpeg");
  MuxRig rig;
  rig.Add(0, VideoType(kWidth, kHeight, 24), VideoSteps(25));
  rig.Add(1, AudioType(kAudioRate, 1), AudioSteps(25));
  ASSERT_EQ(rig.muxer->SetMpegPreset(0), S_OK);
  rig.Configure(dir + "/movie.avi");  // the preset came first, so the name ends in .mpg
  ASSERT_EQ(rig.muxer->SetFrameRate(25, 1), S_OK);
  ASSERT_EQ(rig.Start(), S_OK);
  ASSERT_TRUE(rig.graph.WaitFor(EC_COMPLETE, 30000));
  rig.Stop();
  MediaReport r = ReadMedia(dir + "/movie.mpg", {}, true);
  ASSERT_TRUE(r.opened);
  EXPECT_EQ(r.formatName, "mpeg");
  EXPECT_EQ(r.videoCodec, AV_CODEC_ID_MPEG1VIDEO);
  EXPECT_EQ(r.audioCodec, AV_CODEC_ID_MP2);
  // Pictures of 10 per second at 25 per second: each slot shows the last picture at or before it,
  // up to the end of the last one (2.5 s).
  std::vector<int> shown;
  for (int slot = 0; slot < 63; ++slot) shown.push_back(slot * 10 / 25);
  EXPECT_EQ(r.frameMarks, shown);
  EXPECT_NEAR(r.frameRate, 25.0, 0.01);
}

// The input's last picture lasts its stated length in whole slots of the output rate: a slot it
// covers less than half of is not shown (an input can state its last picture longer than its
// pictures' spacing, and the pictures would end a slot after the sound), yet a file whose only
// picture is shorter than half a slot still shows it.
TEST(MpegMuxerRun, TheLastPictureEndsOnTheNearestSlot) {
  struct Case {
    const char* name;
    int pictures;
    REFERENCE_TIME lastLength;
    int slots;  // at 25 per second
  };
  const Case cases[] = {
      {"stated 116 ms: 25.4 slots", 10, 1160000, 25},
      {"stated 124 ms: 25.6 slots", 10, 1240000, 26},
      {"one picture of 10 ms", 1, 100000, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir = TestDir("mux_last_slot");
    MuxRig rig;
    std::vector<SampleStep> steps = VideoSteps(c.pictures);
    steps.back().stop = steps.back().start + c.lastLength;
    rig.Add(0, VideoType(kWidth, kHeight, 24), std::move(steps));
    rig.Configure(dir + "/movie.mp4");
    ASSERT_EQ(rig.muxer->SetFrameRate(25, 1), S_OK);
    ASSERT_EQ(rig.Start(), S_OK);
    ASSERT_TRUE(rig.graph.WaitFor(EC_COMPLETE, 30000));
    rig.Stop();
    MediaReport r = ReadMedia(dir + "/movie.mp4", {}, true);
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.frames, c.slots);
  }
}

// Sound from 0 and the first picture 60 ms later, at the output's own rate (a feed whose times
// count from the sound): the file starts with that picture, so each picture fills its own slot and
// meets its sound, and the sound before it is no part of the file. Shown from 0 instead, every
// picture would come 40 ms late (the first filling two slots), and the sound would run 60 ms past
// the pictures.
TEST(MpegMuxerRun, AFirstPictureLessThanASlotAfterTheSoundStartsTheFile) {
  constexpr REFERENCE_TIME kDelay = 600000;  // 60 ms
  constexpr int kPictures = 20;
  std::string dir = TestDir("mux_first_picture_late");
  MuxRig rig;
  std::vector<SampleStep> pictures = VideoSteps(kPictures);
  for (SampleStep& step : pictures) {
    step.start += kDelay;
    step.stop += kDelay;
  }
  rig.Add(0, VideoType(kWidth, kHeight, 24), std::move(pictures));
  // Sound up to the last picture's end: 2.06 s in packets of 20 ms.
  rig.Add(1, AudioType(kAudioRate, 1), AudioSteps(103, SampleTimes::Both, kAudioRate / 50));
  rig.Configure(dir + "/movie.mp4");
  ASSERT_EQ(rig.Start(), S_OK);
  ASSERT_TRUE(rig.graph.WaitFor(EC_COMPLETE, 30000));
  rig.Stop();
  MediaReport r = ReadMedia(dir + "/movie.mp4", {}, true);
  ASSERT_TRUE(r.opened);
  EXPECT_EQ(r.frameMarks, ExpectedMarks(0, kPictures - 1));
  EXPECT_NEAR(static_cast<double>(r.audioSamples) / r.sampleRate, kPictures / static_cast<double>(kFps), 0.03);
}

// Damaged picture times reach the muxer as they are read: a time no input can have (beyond about
// 115 days either way) drops its picture, so no file is opened for it and no slot filled up to
// it; 20 pictures at 10 a second, split every 23 days.
TEST(MpegMuxerRun, APictureAtATimeNoInputHasIsDropped) {
  constexpr REFERENCE_TIME kDays116 = 116LL * 24 * 3600 * 10000000;
  struct Case {
    const char* name;
    int picture;  // the damaged one
    REFERENCE_TIME start, stop;
    std::vector<int> marks;
  };
  std::vector<int> withoutTen = ExpectedMarks(0, 19);
  withoutTen[10] = 9;  // the slot of the dropped picture shows the one before
  const Case cases[] = {
      {"a start 116 days on", 10, kDays116, kDays116 + kFrame, withoutTen},
      {"a start 116 days back", 10, -kDays116, -kDays116 + kFrame, withoutTen},
      {"the last picture ending 116 days on", 19, 19 * kFrame, kDays116, ExpectedMarks(0, 18)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir = TestDir("mux_damaged_time");
    MuxRig rig;
    std::vector<SampleStep> steps = VideoSteps(20);
    steps[c.picture].start = c.start;
    steps[c.picture].stop = c.stop;
    rig.Add(0, VideoType(kWidth, kHeight, 24), std::move(steps));
    rig.Configure(dir + "/movie.mp4");
    ASSERT_EQ(rig.muxer->SetSplitDuration(23 * 24 * 3600 * 1000), S_OK);
    ASSERT_EQ(rig.Start(), S_OK);
    ASSERT_TRUE(rig.graph.WaitFor(EC_COMPLETE, 60000));
    rig.Stop();
    MediaReport r = ReadMedia(dir + "/movie_1.mp4", {}, true);
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.frameMarks, c.marks);
    EXPECT_FALSE(FileExists(dir + "/movie_2.mp4"));
  }
}

// Times that jump a minute ahead between two pictures (a damaged stream that goes on from there):
// the picture before the jump fills at most ten seconds of slots, and the clock goes on from the
// next picture, so the file is not padded with a minute of one picture.
TEST(MpegMuxerRun, AJumpOfPictureTimesRepeatsOnePictureAtMostTenSeconds) {
  constexpr REFERENCE_TIME kJump = 60 * 10000000LL;
  std::string dir = TestDir("mux_time_jump");
  MuxRig rig;
  std::vector<SampleStep> steps = VideoSteps(20);
  for (int i = 10; i < 20; ++i) {
    steps[i].start += kJump;
    steps[i].stop += kJump;
  }
  rig.Add(0, VideoType(kWidth, kHeight, 24), std::move(steps));
  rig.Configure(dir + "/movie.mp4");
  ASSERT_EQ(rig.Start(), S_OK);
  ASSERT_TRUE(rig.graph.WaitFor(EC_COMPLETE, 60000));
  rig.Stop();
  MediaReport r = ReadMedia(dir + "/movie.mp4", {}, true);
  ASSERT_TRUE(r.opened);
  // Pictures 0-8 once, picture 9 in its own slot and ten seconds more, then 10-19 once each.
  std::vector<int> marks = ExpectedMarks(0, 8);
  marks.insert(marks.end(), 1 + 10 * kFps, 9);
  for (int i = 10; i < 20; ++i) marks.push_back(i);
  EXPECT_EQ(r.frameMarks, marks);
}

TEST(MpegMuxerRun, SamplesWithOnlyAStartTimeAreKept) {
  std::string dir = TestDir("mux_start_only");
  MuxRig rig;
  rig.Add(0, VideoType(kWidth, kHeight, 24), VideoSteps(20));
  rig.Add(1, AudioType(kAudioRate, 1), AudioSteps(20, SampleTimes::StartOnly));
  rig.Configure(dir + "/movie.mp4");
  ASSERT_EQ(rig.Start(), S_OK);
  ASSERT_TRUE(rig.graph.WaitFor(EC_COMPLETE, 30000));
  rig.Stop();
  MediaReport r = ReadMedia(dir + "/movie.mp4");
  EXPECT_EQ(r.frames, 20);
  EXPECT_NEAR(static_cast<double>(r.audioSamples) / r.sampleRate, 2.0, 0.1);
  EXPECT_GT(r.audioRms, 0.2);
}

struct AbortCase {
  const char* name;
  const char* format;
  int videoCodec;
  HRESULT hr;
  const wchar_t* videoName = nullptr;  // an encoder given by name
  const wchar_t* audioName = nullptr;
};

class MpegMuxerAbort : public ::testing::TestWithParam<AbortCase> {};

TEST_P(MpegMuxerAbort, EngineFailureEndsTheRunWithItsResult) {
  const AbortCase& c = GetParam();
  std::string dir = TestDir(std::string("mux_abort_") + c.name);
  MuxRig rig;
  rig.Add(0, VideoType(kWidth, kHeight, 24), VideoSteps(20));
  rig.Configure(dir + "/movie.bin");
  ASSERT_EQ(rig.muxer->SetOutputFormat(c.format), S_OK);
  if (c.videoCodec) {
    ASSERT_EQ(rig.muxer->SetVideoCodecId(c.videoCodec, 300000), S_OK);
  }
  if (c.videoName) {
    ASSERT_EQ(rig.muxer->SetVideoCodecName(c.videoName, 300000), S_OK);
  }
  if (c.audioName) {
    ASSERT_EQ(rig.muxer->SetAudioCodecName(c.audioName, 64000, 44100, 2), S_OK);
  }
  ASSERT_EQ(rig.Start(), S_OK);
  ASSERT_TRUE(rig.graph.WaitFor(EC_ERRORABORT, 30000));
  rig.Stop();
  auto events = rig.graph.Events();
  ASSERT_EQ(rig.graph.Count(EC_ERRORABORT), 1);
  EXPECT_EQ(rig.graph.Count(EC_COMPLETE), 0);
  for (const auto& e : events) {
    if (e.code == EC_ERRORABORT) {
      EXPECT_EQ(static_cast<HRESULT>(e.param1), c.hr);
    }
  }
  EXPECT_FALSE(rig.muxer->GetLastError().IsEmpty());
  EXPECT_FALSE(FileExists(dir + "/movie.bin"));
}

INSTANTIATE_TEST_SUITE_P(Failures, MpegMuxerAbort,
                         ::testing::Values(AbortCase{"unknown_format", "nosuchformat", 0, E_INVALIDARG},
                                           AbortCase{"no_encoder", "avi", AV_CODEC_ID_VP6F, E_UNEXPECTED},
                                           // A name FFmpeg does not know never falls back to a default.
                                           AbortCase{"unknown_video_name", "avi", 0, E_INVALIDARG, L"nosuchvideo"},
                                           AbortCase{"unknown_audio_name", "avi", 0, E_INVALIDARG, nullptr,
                                                     L"nosuchaudio"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MpegMuxerRun, StopMidRunClosesAPlayableFileAndSignalsTheEndFirst) {
  std::string dir = TestDir("mux_stop");
  MuxRig rig;
  rig.Add(0, VideoType(kWidth, kHeight, 24), VideoSteps(3000));
  rig.Add(1, AudioType(kAudioRate, 1), AudioSteps(3000));
  rig.Configure(dir + "/movie.mp4");
  ASSERT_EQ(rig.Start(), S_OK);
  LONGLONG position = 0;
  for (int i = 0; i < 3000 && position < 20 * kFrame; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    rig.muxer->GetCurrentPosition(&position);
  }
  ASSERT_GE(position, 20 * kFrame);
  rig.muxer->Stop();
  EXPECT_EQ(rig.graph.Count(EC_COMPLETE), 1);  // before Stop returned
  rig.Stop();
  MediaReport r = ReadMedia(dir + "/movie.mp4", {}, true);
  ASSERT_TRUE(r.opened);
  ASSERT_GE(r.frames, 20);
  EXPECT_EQ(r.frameMarks, ExpectedMarks(0, r.frames - 1));
}

TEST(MpegMuxerRun, ANewRunAfterStopStartsAgainAtFileOne) {
  std::string dir = TestDir("mux_rerun");
  MuxRig rig;
  rig.Add(0, VideoType(kWidth, kHeight, 24), VideoSteps(30));
  rig.Configure(dir + "/movie.mp4");
  ASSERT_EQ(rig.muxer->SetSplitDuration(2000), S_OK);
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(rig.Start(), S_OK);
    ASSERT_TRUE(rig.graph.WaitFor(EC_COMPLETE, 30000, run + 1));
    rig.Stop();
    EXPECT_EQ(rig.graph.Count(EC_COMPLETE), run + 1);
    EXPECT_EQ(ReadMedia(dir + "/movie_1.mp4").frames, 20) << "run " << run;
    EXPECT_EQ(ReadMedia(dir + "/movie_2.mp4").frames, 10) << "run " << run;
  }
}

// ---- Settings and seeking ----

TEST(MpegMuxerSettings, RangesAndStateChecks) {
  MuxRig rig;
  EXPECT_EQ(rig.muxer->SetMpegPreset(8), E_INVALIDARG);
  EXPECT_EQ(rig.muxer->SetMp4Format(6), E_INVALIDARG);
  EXPECT_EQ(rig.muxer->SetFrameRate(7, 1), E_INVALIDARG);
  EXPECT_EQ(rig.muxer->SetFrameRate(2500, 100), S_OK);
  EXPECT_EQ(rig.muxer->SetFrameRate(101, 1), E_INVALIDARG);
  EXPECT_EQ(rig.muxer->SetFrameRate(25, 0), E_INVALIDARG);
  EXPECT_EQ(rig.muxer->SetOutputSize(9, 100), E_INVALIDARG);
  EXPECT_EQ(rig.muxer->SetSplitSize(4095), E_INVALIDARG);
  EXPECT_EQ(rig.muxer->SetSplitSize(4096), S_OK);

  rig.Add(0, VideoType(kWidth, kHeight, 24), VideoSteps(3000));
  rig.Configure(TestDir("mux_settings") + "/movie.mp4");
  ASSERT_EQ(rig.Start(), S_OK);
  EXPECT_EQ(rig.muxer->SetOutputSize(100, 100), VFW_E_WRONG_STATE);
  EXPECT_EQ(rig.muxer->SetSplitDuration(1000), VFW_E_WRONG_STATE);
  EXPECT_EQ(rig.muxer->SetFileName(L"/tmp/other.mp4"), VFW_E_WRONG_STATE);
  EXPECT_EQ(rig.muxer->SetOutputSize(1, 1), E_INVALIDARG);  // checked before the state
  LONGLONG pos = 0;
  EXPECT_EQ(rig.muxer->SetPositions(&pos, AM_SEEKING_AbsolutePositioning, nullptr, 0), VFW_E_WRONG_STATE);
  EXPECT_EQ(rig.muxer->SetTitle(L"still taken"), S_OK);
}

TEST(MpegMuxerSettings, MpegPresetForcesTheMpgExtensionOnlyWhenSetFirst) {
  MuxRig rig;
  ASSERT_EQ(rig.muxer->SetFileName(L"/v/x.avi"), S_OK);
  EXPECT_STREQ(rig.muxer->GetFileName(), "/v/x.avi");
  ASSERT_EQ(rig.muxer->SetMpegPreset(1), S_OK);
  EXPECT_STREQ(rig.muxer->GetFileName(), "/v/x.avi");
  ASSERT_EQ(rig.muxer->SetFileName(L"/v/x.avi"), S_OK);
  EXPECT_STREQ(rig.muxer->GetFileName(), "/v/x.mpg");
  ASSERT_EQ(rig.muxer->SetFileName(L"/v/x.MPG"), S_OK);
  EXPECT_STREQ(rig.muxer->GetFileName(), "/v/x.MPG");
  ASSERT_EQ(rig.muxer->SetFileName(L"/v/x"), S_OK);
  EXPECT_STREQ(rig.muxer->GetFileName(), "/v/x.mpg");
}

// Pause refuses a name of 7 characters or fewer: it returns the failure, stays paused, starts no
// worker and writes nothing. (A graph that gets this failure stops again and returns it from its
// own Pause or Run: the split driver's tests show the message.)
TEST(MpegMuxerSettings, AShortFileNameFailsPauseAndLeavesTheFilterPausedWithoutAWorker) {
  const std::string dir = TestDir("mux_short_name");
  const std::string cwd = std::filesystem::current_path().string();
  std::filesystem::current_path(dir);
  {
    MuxRig rig;
    rig.Add(0, VideoType(kWidth, kHeight, 24), VideoSteps(5));
    ASSERT_EQ(rig.muxer->SetFileName(L"a.mpg"), S_OK);
    EXPECT_EQ(rig.muxer->Pause(), static_cast<HRESULT>(0x80040243));
    FILTER_STATE state = State_Stopped;
    rig.muxer->GetState(0, &state);
    EXPECT_EQ(state, State_Paused);
    EXPECT_FALSE(rig.muxer->ThreadExists());
    EXPECT_EQ(rig.muxer->Run(0), S_OK);
    EXPECT_FALSE(rig.muxer->ThreadExists());
    EXPECT_TRUE(rig.graph.Events().empty());
    EXPECT_EQ(rig.muxer->Stop(), S_OK);
    // Eight characters are enough.
    rig.Configure("abcd.mp4");
    EXPECT_EQ(rig.muxer->Pause(), S_OK);
    EXPECT_TRUE(rig.muxer->ThreadExists());
  }
  std::filesystem::current_path(cwd);
  EXPECT_FALSE(FileExists(dir + "/a.mpg"));
}

TEST(MpegMuxerSettings, SeekingAnswers) {
  MuxRig rig;
  IMediaSeeking* seeking = nullptr;
  ASSERT_EQ(rig.muxer->QueryInterface(UuidOf<IMediaSeeking>(), reinterpret_cast<void**>(&seeking)), S_OK);
  DWORD caps = 0x2C;
  EXPECT_EQ(seeking->CheckCapabilities(&caps), S_FALSE);
  EXPECT_EQ(caps, 0x2Cu);
  caps = 0x28;
  EXPECT_EQ(seeking->CheckCapabilities(&caps), S_OK);
  caps = 0x4;
  EXPECT_EQ(seeking->CheckCapabilities(&caps), E_FAIL);
  EXPECT_EQ(seeking->GetCapabilities(&caps), S_OK);
  EXPECT_EQ(caps, 0x28u);
  ExpectMediaTimeQuestions(seeking);
  // The muxer's own: a NULL format is an invalid one, and it converts nothing.
  EXPECT_EQ(seeking->SetTimeFormat(nullptr), E_INVALIDARG);
  LONGLONG target = 0;
  EXPECT_EQ(seeking->ConvertTimeFormat(&target, nullptr, 10, nullptr), E_NOTIMPL);
  EXPECT_EQ(seeking->GetStopPosition(nullptr), E_NOTIMPL);
  EXPECT_EQ(seeking->GetCurrentPosition(nullptr), E_POINTER);

  CTestSource* video = rig.Add(0, VideoType(kWidth, kHeight, 24), VideoSteps(1), 50000000);
  CTestSource* audio = rig.Add(1, AudioType(kAudioRate, 1), AudioSteps(1), 70000000);
  LONGLONG duration = 0;
  EXPECT_EQ(seeking->GetDuration(&duration), S_OK);
  EXPECT_EQ(duration, 70000000);
  LONGLONG start = 80000000;
  EXPECT_EQ(seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, 0), S_OK);
  EXPECT_EQ(video->lastSetPosition, 80000000);
  EXPECT_EQ(audio->lastSetPosition, 80000000);
  seeking->Release();
}

// ---- Input pins ----

// A sample from an allocator of its own, handed straight to a muxer pin.
struct SampleMaker {
  CMemAllocator* allocator;
  LONG length;
  explicit SampleMaker(LONG bytes = 16, LONG buffers = 200) : length(bytes) {
    HRESULT hr = S_OK;
    allocator = new CMemAllocator(nullptr, &hr);
    allocator->NonDelegatingAddRef();
    ALLOCATOR_PROPERTIES want{buffers, std::max<LONG>(bytes, 64), 1, 0}, got{};
    allocator->SetProperties(&want, &got);
    allocator->Commit();
  }
  ~SampleMaker() {
    allocator->Decommit();
    allocator->NonDelegatingRelease();
  }
  HRESULT Send(CBasePin* pin, REFERENCE_TIME start, SampleTimes times, bool sync, bool discontinuity = false) {
    IMediaSample* sample = nullptr;
    if (FAILED(allocator->GetBuffer(&sample, nullptr, nullptr, 0))) return E_FAIL;
    sample->SetActualDataLength(length);
    REFERENCE_TIME stop = start + kFrame;
    if (times == SampleTimes::Both) sample->SetTime(&start, &stop);
    if (times == SampleTimes::StartOnly) sample->SetTime(&start, nullptr);
    sample->SetSyncPoint(sync);
    sample->SetDiscontinuity(discontinuity);
    IMemInputPin* input = nullptr;
    pin->QueryInterface(UuidOf<IMemInputPin>(), reinterpret_cast<void**>(&input));
    HRESULT hr = input->Receive(sample);
    input->Release();
    sample->Release();
    return hr;
  }
};

struct PinRig : MuxRig {
  CMpegInputPin* video;
  CMpegInputPin* audio;
  PinRig(const std::string& name) {
    Add(0, VideoType(kWidth, kHeight, 24), {});
    Add(1, AudioType(kAudioRate, 1), {});
    Configure(TestDir(name) + "/movie.mp4");
    video = static_cast<CMpegInputPin*>(muxer->GetPin(0));
    audio = static_cast<CMpegInputPin*>(muxer->GetPin(1));
    // Paused, the worker takes nothing, so the queues can be looked at.
    EXPECT_EQ(muxer->Pause(), S_OK);
  }
  DWORD PopFlags(CMpegInputPin* pin, REFERENCE_TIME* start = nullptr, REFERENCE_TIME* stop = nullptr) {
    std::unique_ptr<CMuxPacket> p = pin->PopPacket();
    if (!p) return 0xFFFFFFFF;
    if (start) *start = p->rtStart;
    if (stop) *stop = p->rtStop;
    return p->dwFlags;
  }
};

TEST(MpegInputPin, FlagsOfQueuedPackets) {
  PinRig rig("pin_flags");
  SampleMaker maker;
  {
    ASSERT_EQ(maker.Send(rig.video, 10 * kFrame, SampleTimes::Both, true), S_OK);
    ASSERT_EQ(maker.Send(rig.video, 5 * kFrame, SampleTimes::Both, true), S_OK);  // starts before the latest
    ASSERT_EQ(maker.Send(rig.video, 11 * kFrame, SampleTimes::Both, false, true), S_OK);
    ASSERT_EQ(maker.Send(rig.video, 12 * kFrame, SampleTimes::None, true), S_OK);
    EXPECT_EQ(rig.PopFlags(rig.video), MUX_PACKET_TIME_VALID | MUX_PACKET_SYNC_POINT);
    EXPECT_EQ(rig.PopFlags(rig.video), MUX_PACKET_TIME_VALID | MUX_PACKET_LATE_SYNC);
    EXPECT_EQ(rig.PopFlags(rig.video), MUX_PACKET_TIME_VALID | MUX_PACKET_DISCONTINUITY);
    EXPECT_EQ(rig.PopFlags(rig.video), MUX_PACKET_SYNC_POINT);
  }
  // Uncompressed sound is always a sync point; a start alone gets the stop its bytes play to.
  ASSERT_EQ(maker.Send(rig.audio, 3 * kFrame, SampleTimes::StartOnly, false), S_OK);
  REFERENCE_TIME start = 0, stop = 0;
  EXPECT_EQ(rig.PopFlags(rig.audio, &start, &stop), MUX_PACKET_TIME_VALID | MUX_PACKET_SYNC_POINT);
  EXPECT_EQ(start, 3 * kFrame);
  EXPECT_EQ(stop, 3 * kFrame + 16 * 10000000LL / (kAudioRate * 2));
  // End of stream is a mark of its own.
  IPin* pin = rig.audio;
  ASSERT_EQ(pin->EndOfStream(), S_OK);
  EXPECT_EQ(rig.PopFlags(rig.audio), MUX_PACKET_END_OF_STREAM);
}

TEST(MpegInputPin, SegmentStartIsAddedToTheTimes) {
  PinRig rig("pin_segment");
  SampleMaker maker;
  IPin* pin = rig.video;
  ASSERT_EQ(pin->NewSegment(20000000, 90000000, 1.0), S_OK);
  ASSERT_EQ(maker.Send(rig.video, kFrame, SampleTimes::Both, true), S_OK);
  REFERENCE_TIME start = 0, stop = 0;
  rig.PopFlags(rig.video, &start, &stop);
  EXPECT_EQ(start, 20000000 + kFrame);
  EXPECT_EQ(stop, 20000000 + 2 * kFrame);
}

TEST(MpegInputPin, TheHundredAndFirstPacketWaitsThenIsQueued) {
  PinRig rig("pin_throttle");
  SampleMaker maker;
  for (int i = 0; i < 100; ++i) ASSERT_EQ(maker.Send(rig.video, i * kFrame, SampleTimes::Both, true), S_OK);
  auto before = std::chrono::steady_clock::now();
  ASSERT_EQ(maker.Send(rig.video, 100 * kFrame, SampleTimes::Both, true), S_OK);
  auto waited = std::chrono::steady_clock::now() - before;
  EXPECT_GE(waited, std::chrono::milliseconds(500));
  EXPECT_EQ(rig.video->QueuedPackets(), 101u);
  // Taking one out below the limit lets the next one through at once.
  rig.video->PopPacket();
  rig.video->PopPacket();
  before = std::chrono::steady_clock::now();
  ASSERT_EQ(maker.Send(rig.video, 101 * kFrame, SampleTimes::Both, true), S_OK);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
}

TEST(MpegInputPin, AQueueFullOfBytesHoldsTheProducerUntilThePinIsServed) {
  PinRig rig("pin_bytes");
  constexpr LONG kBig = MUX_QUEUE_BYTE_LIMIT / 4;
  SampleMaker maker(kBig, 8);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(maker.Send(rig.video, i * kFrame, SampleTimes::Both, true), S_OK);
  EXPECT_EQ(rig.video->QueuedBytes(), static_cast<size_t>(MUX_QUEUE_BYTE_LIMIT));
  // Far below 100 packets, but the byte limit holds the fifth one past the one-second rule.
  std::atomic<bool> queued{false};
  std::thread producer([&] {
    maker.Send(rig.video, 4 * kFrame, SampleTimes::Both, true);
    queued = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(1300));
  EXPECT_FALSE(queued);
  EXPECT_EQ(rig.video->QueuedPackets(), 4u);
  // Taking one out lets it through.
  rig.video->PopPacket();
  producer.join();
  EXPECT_EQ(rig.video->QueuedPackets(), 4u);
  // The muxer lets a held producer go on when it needs that pin's data; so does a stop.
  std::thread released([&] { maker.Send(rig.video, 5 * kFrame, SampleTimes::Both, true); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  rig.video->SignalQueue();
  released.join();
  EXPECT_EQ(rig.video->QueuedPackets(), 5u);
  std::thread stopped([&] { maker.Send(rig.video, 6 * kFrame, SampleTimes::Both, true); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  rig.muxer->Stop();
  stopped.join();
  EXPECT_EQ(rig.video->QueuedBytes(), 0u);
}

TEST(MpegInputPin, StopReleasesAWaitingProducerAndEmptiesTheQueue) {
  PinRig rig("pin_stop");
  SampleMaker maker;
  for (int i = 0; i < 100; ++i) ASSERT_EQ(maker.Send(rig.video, i * kFrame, SampleTimes::Both, true), S_OK);
  std::thread producer([&] { maker.Send(rig.video, 100 * kFrame, SampleTimes::Both, true); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  rig.muxer->Stop();
  producer.join();
  EXPECT_EQ(rig.video->QueuedPackets(), 0u);
  // Nothing of the stopped run is there when the next one starts.
  ASSERT_EQ(rig.muxer->Pause(), S_OK);
  EXPECT_EQ(rig.video->QueuedPackets(), 0u);
  EXPECT_EQ(rig.audio->QueuedPackets(), 0u);
}

TEST(MpegInputPin, AcceptsOnlyRgbPicturesAndSixteenBitSound) {
  MuxRig rig;
  CBasePin* video = rig.muxer->GetPin(0);
  CBasePin* audio = rig.muxer->GetPin(1);
  CMediaType rgb24 = VideoType(kWidth, kHeight, 24), rgb32 = VideoType(kWidth, kHeight, 32);
  EXPECT_EQ(video->CheckMediaType(&rgb24), S_OK);
  EXPECT_EQ(video->CheckMediaType(&rgb32), S_OK);
  CMediaType yuy2 = rgb24;
  yuy2.SetSubtype(&MEDIASUBTYPE_YUY2);
  EXPECT_EQ(video->CheckMediaType(&yuy2), E_INVALIDARG);
  CMediaType pcm16 = AudioType(44100, 2), pcm8 = AudioType(44100, 2, 8);
  EXPECT_EQ(audio->CheckMediaType(&pcm16), S_OK);
  EXPECT_EQ(audio->CheckMediaType(&pcm8), E_INVALIDARG);
  EXPECT_EQ(video->CheckMediaType(&pcm16), E_INVALIDARG);
  EXPECT_EQ(audio->CheckMediaType(&rgb24), E_INVALIDARG);
  // PCM blocks come in the short form without cbSize too; shorter blocks are refused.
  CMediaType shortForm = pcm16;
  shortForm.SetFormat(pcm16.Format(), 16);
  EXPECT_EQ(audio->CheckMediaType(&shortForm), S_OK);
  CMediaType cut = pcm16;
  cut.SetFormat(pcm16.Format(), 15);
  EXPECT_EQ(audio->CheckMediaType(&cut), E_INVALIDARG);
}

}  // namespace
