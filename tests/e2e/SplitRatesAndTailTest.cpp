// Frame rates and the end of the sound, through the driver on generated inputs whose pictures carry
// their number and whose sound beeps at the start of every second: NTSC inputs are written at their
// exact rates in every output family with no picture lost or doubled (above 30 fps at 30, each slot
// showing the picture on screen at its time); a 29.97 fps MPEG-2 transport
// stream splits in every mode; and the sound that outlasts the pictures is written in every mode,
// with the last picture held for it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "tests/e2e/ClipSync.h"
#include "tests/e2e/SplitRunOutput.h"
#include "tests/media/test_media.h"

namespace fs = std::filesystem;
using scissel::testmedia::FixtureSpec;

namespace {

FixtureSpec Marked(const char* container, double seconds, AVRational rate) {
  FixtureSpec spec;
  spec.container = container;
  spec.seconds = seconds;
  spec.frameRate = rate;
  spec.beeps = true;
  return spec;
}

// The rate the file states for its first video stream (from its time scale, or the frame length
// Matroska keeps), else the one its times suggest; {0, 1} when it has no video.
AVRational StatedRate(const std::string& path) {
  AVFormatContext* ctx = nullptr;
  if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0) return {0, 1};
  AVRational rate{0, 1};
  if (avformat_find_stream_info(ctx, nullptr) >= 0)
    for (unsigned i = 0; i < ctx->nb_streams; ++i)
      if (ctx->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        rate =
            ctx->streams[i]->avg_frame_rate.num > 0 ? ctx->streams[i]->avg_frame_rate : ctx->streams[i]->r_frame_rate;
        break;
      }
  avformat_close_input(&ctx);
  return rate;
}

struct Split {
  std::string input;
  RunResult run;
};

Split RunOn(const std::string& fixture, const std::string& name, const char* extension, std::vector<std::string> mode) {
  Split s;
  const std::string in = FreshFolder("split-rates", name + "-in");
  s.input = in + "movie" + extension;
  fs::copy_file(fixture, s.input);
  std::vector<std::string> args{"--input", s.input, "--output", FreshFolder("split-rates", name + "-out")};
  args.insert(args.end(), mode.begin(), mode.end());
  s.run = RunSplit(args);
  return s;
}

// Faults of a clip's pictures: a picture number that does not follow the one before by `step`, or
// by one less where `orOneLess` (a picture lost or one in its place), or repeat it (as an input
// whose own times leave a slot empty gives it).
std::string PictureSteps(const std::vector<scissel::testmedia::DecodedFrame>& pictures, int step,
                         bool orOneLess = false) {
  for (size_t k = 1; k < pictures.size(); ++k) {
    const int by = pictures[k].index - pictures[k - 1].index;
    if (by != step && by != 0 && !(orOneLess && by == step - 1))
      return "picture " + std::to_string(pictures[k].index) + " follows " + std::to_string(pictures[k - 1].index);
  }
  return "";
}

// The first of a clip's pictures that is not the input's picture on screen at its time, counted
// from the clip's first picture: one that starts after it (beyond the half millisecond a picture
// may lie off its slot, and a quarter for rounding) or has already given way to the next (the clip
// runs ahead of or behind the input).
std::string PicturesOffTheirTime(const std::vector<scissel::testmedia::DecodedFrame>& pictures, AVRational inputRate) {
  const double picture = av_q2d(av_inv_q(inputRate));
  for (const scissel::testmedia::DecodedFrame& p : pictures) {
    const double lag = (p.seconds - pictures.front().seconds) - (p.index - pictures.front().index) * picture;
    if (lag < -0.00075 || lag > picture - 0.00025)
      return "picture " + std::to_string(p.index) + " is shown " + std::to_string(std::lround(lag * 1e6)) +
             " us after its time";
  }
  return "";
}

// A mode of a run and the clips it writes.
struct Mode {
  const char* name;
  std::vector<std::string> args;
  size_t clips;
};

// ---- NTSC rates ----

struct RateCase {
  const char* name;
  FixtureSpec spec;
  const char* extension;
  AVRational written;    // the clips' rate
  int step;              // the clips show every step-th input picture
  bool ceiling = false;  // written at the 30 fps ceiling: each slot shows the picture on screen at its
                         // time, now and then the one before the step-th
};

void PrintTo(const RateCase& c, std::ostream* os) { *os << c.name; }

std::vector<RateCase> RateCases() {
  std::vector<RateCase> cases;
  // One per output family: the MP4 family, the input's own container, MPEG program streams.
  for (auto [container, extension] :
       {std::pair{"mp4", ".mp4"}, {"mov", ".mov"}, {"matroska", ".mkv"}, {"avi", ".avi"}, {"mpeg", ".mpg"}}) {
    cases.push_back({"", Marked(container, 4, {24000, 1001}), extension, {24000, 1001}, 1});
    cases.back().name = container;
  }
  cases.push_back({"mp4_29_97", Marked("mp4", 4, {30000, 1001}), ".mp4", {30000, 1001}, 1});
  // The slower rates of the family in every output family that holds them (MPEG-1 codes neither).
  for (auto [name, container, extension] : {std::tuple{"mp4_14_985", "mp4", ".mp4"},
                                            {"mov_14_985", "mov", ".mov"},
                                            {"matroska_14_985", "matroska", ".mkv"},
                                            {"avi_14_985", "avi", ".avi"}})
    cases.push_back({name, Marked(container, 4, {15000, 1001}), extension, {15000, 1001}, 1});
  cases.push_back({"matroska_11_988", Marked("matroska", 4, {12000, 1001}), ".mkv", {12000, 1001}, 1});
  // Above the 30 fps ceiling the clips are written at 30: the slots run a thousandth faster than
  // every second picture, so now and then a slot shows the picture just before it.
  cases.push_back({"mp4_59_94", Marked("mp4", 4, {60000, 1001}), ".mp4", {30, 1}, 2, true});
  return cases;
}

class NtscRates : public ::testing::TestWithParam<RateCase> {};

TEST_P(NtscRates, ClipsAreWrittenAtTheExactRateWithEveryPictureKept) {
  const RateCase& c = GetParam();
  SCISSEL_FIXTURE_OR_SKIP(fixture, c.spec);
  const Split s = RunOn(fixture, std::string("ntsc-") + c.name, c.extension, {"--mode", "count", "--clips", "2"});
  ASSERT_EQ(s.run.exitCode, 0) << s.run.output;
  ASSERT_EQ(s.run.written.size(), 2u) << s.run.output;
  for (const std::string& clip : s.run.written) {
    const AVRational rate = StatedRate(clip);
    EXPECT_EQ(av_cmp_q(rate, c.written), 0) << clip << ": " << rate.num << "/" << rate.den;
    const std::vector<scissel::testmedia::DecodedFrame> pictures = scissel::testmedia::DecodeFrames(clip);
    const std::string fault = PictureSteps(pictures, c.step, c.ceiling);
    EXPECT_TRUE(fault.empty()) << clip << ": " << fault;
    if (c.ceiling) {
      const std::string drift = PicturesOffTheirTime(pictures, c.spec.frameRate);
      EXPECT_TRUE(drift.empty()) << clip << ": " << drift;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Families, NtscRates, ::testing::ValuesIn(RateCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A long clip at 14.985 fps ----

// 14.985 fps (15000/1001) cut whole for 209 s: every picture once, in its slot, and each beep
// within 20 ms of its flash as the input has it, to the clip's end. Written at 749/50 (hundredths)
// the pictures fell 0.33 ms a second behind the sound, 20 ms after a minute, until one was dropped
// after 200 s. Tiny pictures and mono sound keep the run short (below 44.1 kHz the coded tones'
// onsets wander by milliseconds).
TEST(LongNtscClip, A14985FpsClipKeepsEveryPictureInSyncToItsEnd) {
  FixtureSpec spec = Marked("mp4", 210, {15000, 1001});
  spec.width = 64;
  spec.height = 48;
  spec.sampleRate = 44100;
  spec.channels = 1;
  SCISSEL_FIXTURE_OR_SKIP(fixture, spec);
  const Split s = RunOn(fixture, "long-14-985", ".mp4", {"--mode", "selection", "--start", "0", "--stop", "209"});
  ASSERT_EQ(s.run.exitCode, 0) << s.run.output;
  ASSERT_EQ(s.run.written.size(), 1u) << s.run.output;
  const std::string& clip = s.run.written.front();
  EXPECT_EQ(av_cmp_q(StatedRate(clip), spec.frameRate), 0) << clip;

  const ClipSyncInput marks = ReadClipSyncInput(s.input, 0);
  ASSERT_TRUE(marks.problem.empty()) << marks.problem;
  ClipPlan plan;
  plan.end = 209;
  plan.slot = av_q2d(av_inv_q(spec.frameRate));
  const std::vector<std::string> faults = ClipSyncFaults(marks, clip, plan);
  EXPECT_TRUE(faults.empty()) << clip << ":\n" << JoinLines(faults);
}

// ---- The broadcast recording ----

// MPEG-2 video 720x480 at 29.97 fps with AC-3 sound in a transport stream, in every mode.
TEST(MpegTransportStream, A2997FpsRecordingSplitsInEveryMode) {
  FixtureSpec spec = Marked("mpegts", 5, {30000, 1001});
  spec.video = AV_CODEC_ID_MPEG2VIDEO;
  spec.audio = AV_CODEC_ID_AC3;
  spec.width = 720;
  spec.height = 480;
  spec.sampleRate = 48000;
  SCISSEL_FIXTURE_OR_SKIP(fixture, spec);
  const Mode modes[] = {
      {"count", {"--mode", "count", "--clips", "2"}, 2},
      {"duration", {"--mode", "duration", "--seconds", "2"}, 2},
      {"selection", {"--mode", "selection", "--start", "1.2", "--stop", "3.5"}, 1},
  };
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.name);
    const Split s = RunOn(fixture, std::string("ts-") + m.name, ".ts", m.args);
    if (s.run.exitCode != 0 || s.run.written.size() != m.clips) {
      ADD_FAILURE() << "exit " << s.run.exitCode << ", " << s.run.written.size() << " clips:\n" << s.run.output;
      continue;  // the other modes still run
    }
    for (const std::string& clip : s.run.written) {
      const scissel::testmedia::ProbeSummary probe = scissel::testmedia::Probe(clip);
      const scissel::testmedia::StreamSummary* video = probe.First(AVMEDIA_TYPE_VIDEO);
      ASSERT_TRUE(video) << clip;
      EXPECT_EQ(video->codec, "mpeg2video") << clip;
      EXPECT_EQ(video->width, 720) << clip;
      EXPECT_EQ(video->height, 480) << clip;
      EXPECT_EQ(av_cmp_q(StatedRate(clip), AVRational{30000, 1001}), 0) << clip;
      EXPECT_TRUE(probe.First(AVMEDIA_TYPE_AUDIO)) << clip;
      const std::string fault = PictureSteps(scissel::testmedia::DecodeFrames(clip), 1);
      EXPECT_TRUE(fault.empty()) << clip << ": " << fault;
    }
  }
}

// ---- Sound after the last picture ----

// Pictures for 6 s and sound for 8 s: in every mode the clip cut after the last picture is
// written, holds that picture for its sound, and beeps at 7 s where the input does (the beep of
// 6 s, cut at the clip's start, is not measured); a clip whose pictures end inside it does not end
// the run. The graph path (MP4) and the Windows Media path alike.
TEST(SoundAfterTheLastPicture, EveryModeWritesItWithTheLastPictureHeld) {
  for (auto [container, extension] : {std::pair{"mp4", ".mp4"}, {"asf", ".wmv"}}) {
    SCOPED_TRACE(container);
    FixtureSpec spec = Marked(container, 8, {25, 1});
    spec.pictureGapAtEndSeconds = 2;
    SCISSEL_FIXTURE_OR_SKIP(fixture, spec);
    const std::vector<scissel::testmedia::DecodedFrame> input = scissel::testmedia::DecodeFrames(fixture);
    ASSERT_EQ(input.size(), 150u);
    // Where the input's sound ends (its last frame padded as its encoder keeps whole frames).
    const double soundEnds = scissel::testmedia::DecodeAudioSpan(fixture).second - input.front().seconds;
    const Mode modes[] = {
        {"duration", {"--mode", "duration", "--seconds", "2"}, 4},
        {"count", {"--mode", "count", "--clips", "4"}, 4},
        // The fourth clip's pictures end inside it while its sound goes on: a fifth still follows.
        {"count", {"--mode", "count", "--clips", "5"}, 5},
        {"selection", {"--mode", "selection", "--start", "6", "--stop", "8"}, 1},
    };
    for (const Mode& m : modes) {
      SCOPED_TRACE(m.name);
      const Split s =
          RunOn(fixture, std::string("tail-") + container + "-" + m.name + std::to_string(m.clips), extension, m.args);
      if (s.run.exitCode != 0 || s.run.written.size() != m.clips) {
        ADD_FAILURE() << "exit " << s.run.exitCode << ", " << s.run.written.size() << " clips:\n" << s.run.output;
        continue;  // the other modes still run
      }
      const std::string& tail = s.run.written.back();
      // A count cuts the length the container states (with a Windows Media file's sound frames).
      const double cut = std::string(m.name) == "count"
                             ? scissel::testmedia::Probe(s.input).durationSeconds * (m.clips - 1) / m.clips
                             : 6;

      const std::vector<scissel::testmedia::DecodedFrame> pictures = scissel::testmedia::DecodeFrames(tail);
      ASSERT_GT(pictures.size(), 1u) << tail;
      for (const scissel::testmedia::DecodedFrame& p : pictures) EXPECT_EQ(p.index, input.back().index) << tail;
      const double zero = pictures.front().seconds;
      const double slot = (pictures.back().seconds - zero) / static_cast<double>(pictures.size() - 1);
      const double pictureEnd = pictures.back().seconds - zero + slot;
      const auto [soundStart, soundEnd] = scissel::testmedia::DecodeAudioSpan(tail);
      EXPECT_NEAR(soundEnd - soundStart, soundEnds - cut, 0.05) << tail;
      EXPECT_NEAR(pictureEnd, soundEnd - zero, 0.05) << tail;  // the picture is held for the sound

      std::vector<int> seconds;
      for (const scissel::testmedia::BeepOnset& beep : scissel::testmedia::DecodeBeeps(tail)) {
        seconds.push_back(beep.second);
        EXPECT_NEAR(beep.onset - zero, beep.second - cut, 0.03) << tail << ": the beep of second " << beep.second;
      }
      EXPECT_EQ(seconds, std::vector<int>{7}) << tail;
    }
  }
}

}  // namespace
