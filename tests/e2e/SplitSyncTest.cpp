// Every clip in sync and on its frame, through the driver: inputs whose pictures carry their frame
// number and whose sound is a beep at the start of every second are split, and each clip is read
// back. A clip planned at input time P starts at C, the start of the picture shown at P: it must
// show, at its output time t, the last input picture whose time is at or before C + t, and each
// beep of second k must sound at output time k - C, as near as it does in the input (2 ms, and a
// container's whole audio frames); the sound and the pictures of a clip end together, at the start
// of the picture shown at its planned end, and no picture is in two clips (nor, where the output
// keeps the input's rate, in none).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/AviIndex.h"
#include "tests/e2e/ClipSync.h"
#include "tests/e2e/SplitRunOutput.h"
#include "tests/media/test_media.h"

namespace fs = std::filesystem;
using scissel::testmedia::FixtureSpec;

namespace {

struct SyncCase {
  const char* name;
  FixtureSpec spec;
  const char* extension;              // the input's name in the case's folder
  std::vector<std::string> args;      // mode and its values
  std::vector<double> cuts;           // input time at which each clip starts (the run's whole ms);
                                      // empty for a count: clips of the input's length / count
  double containerFrames = 0;         // extra sound tolerance where the container keeps whole frames (s)
  bool sameRate = true;               // the output keeps the input's frame rate
  double beepTolerance = -1;          // a beep against its picture where the whole frames do not widen it (s)
  double slot = 0;                    // the output's slot length where it has its own rate (s)
  double flashTolerance = 0.02;       // then: a beep against its flash, beyond the input's (s)
  double edgeTolerance = -1;          // the sound's start and end against the pictures' (s)
};

void PrintTo(const SyncCase& c, std::ostream* os) { *os << c.name; }

FixtureSpec Marked(const char* container, double seconds, AVRational rate, int sampleRate, int channels) {
  FixtureSpec spec;
  spec.container = container;
  spec.seconds = seconds;
  spec.frameRate = rate;
  spec.sampleRate = sampleRate;
  spec.channels = channels;
  spec.beeps = true;
  return spec;
}

// An AVI clip's MPEG audio starts with its encoder's priming (under a frame), which the container
// does not record.
constexpr double kMpegAudioFrame = 1152.0 / 44100;

std::vector<SyncCase> Cases() {
  std::vector<SyncCase> cases;
  {
    // The sound begins 2 s after the pictures (an edit list in MP4, later block times in MKV).
    FixtureSpec mp4 = Marked("mp4", 8, {25, 1}, 44100, 2);
    mp4.audioDelaySeconds = 2;
    cases.push_back({"mp4_late_audio_count", mp4, ".mp4", {"--mode", "count", "--clips", "2"}, {}});
    FixtureSpec mkv = Marked("matroska", 8, {25, 1}, 44100, 2);
    mkv.audioDelaySeconds = 2;
    mkv.audio = AV_CODEC_ID_AAC;
    cases.push_back({"mkv_late_audio_duration", mkv, ".mkv", {"--mode", "duration", "--seconds", "3"}, {0, 3, 6}});
  }
  cases.push_back({"mp4_50fps_count", Marked("mp4", 8, {50, 1}, 44100, 2), ".mp4",
                   {"--mode", "count", "--clips", "3"}, {}, 0, false});
  cases.push_back({"mp4_60fps_selection", Marked("mp4", 8, {60, 1}, 48000, 2), ".mp4",
                   {"--mode", "selection", "--start", "2.7", "--stop", "6.3"}, {2.7}, 0, false});
  // Cuts inside a 60 fps picture's time, written at 30 fps.
  cases.push_back({"mp4_60fps_count", Marked("mp4", 8, {60, 1}, 48000, 2), ".mp4",
                   {"--mode", "count", "--clips", "3"}, {}, 0, false});
  // Cuts inside a picture's time: each clip starts at the start of the picture shown at its cut.
  cases.push_back({"mp4_25fps_selection_inside_picture", Marked("mp4", 9, {25, 1}, 44100, 2), ".mp4",
                   {"--mode", "selection", "--start", "5.5", "--stop", "7.9"}, {5.5}});
  {
    // MPEG-4 in AVI at 12.5 fps: a picture lasts 80 ms.
    FixtureSpec avi = Marked("avi", 16, {25, 2}, 44100, 2);
    avi.audio = AV_CODEC_ID_MP2;
    cases.push_back({"avi_12fps_selection", avi, ".avi", {"--mode", "selection", "--start", "5.5", "--stop", "9.3"},
                     {5.5}, kMpegAudioFrame});
    cases.push_back({"avi_12fps_count", avi, ".avi", {"--mode", "count", "--clips", "3"}, {}, kMpegAudioFrame});
    cases.push_back({"avi_12fps_duration", avi, ".avi", {"--mode", "duration", "--seconds", "7"}, {0, 7, 14},
                     kMpegAudioFrame});
  }
  {
    FixtureSpec avi = Marked("avi", 8, {25, 1}, 44100, 2);
    avi.audio = AV_CODEC_ID_MP2;
    cases.push_back({"avi_25fps_count", avi, ".avi", {"--mode", "count", "--clips", "3"}, {}, kMpegAudioFrame});
  }
  {
    // MP3 in AVI, whose sound plays from the file's start with its encoder's delay in front: the
    // pictures fill consecutive slots from the first, and each beep sounds where the input has it.
    FixtureSpec slow = Marked("avi", 16, {25, 2}, 44100, 2);
    slow.audio = AV_CODEC_ID_MP3;
    cases.push_back({"avi_mp3_12fps_selection", slow, ".avi",
                     {"--mode", "selection", "--start", "5.5", "--stop", "9.3"}, {5.5}, kMpegAudioFrame, true, 0.002});
    cases.push_back({"avi_mp3_12fps_duration", slow, ".avi", {"--mode", "duration", "--seconds", "7"}, {0, 7, 14},
                     kMpegAudioFrame, true, 0.002});
    FixtureSpec pal = Marked("avi", 8, {25, 1}, 44100, 2);
    pal.audio = AV_CODEC_ID_MP3;
    cases.push_back({"avi_mp3_25fps_count", pal, ".avi", {"--mode", "count", "--clips", "3"}, {}, kMpegAudioFrame,
                     true, 0.002});
  }
  cases.push_back({"mp4_8khz_mono_duration", Marked("mp4", 8.5, {25, 1}, 8000, 1), ".mp4",
                   {"--mode", "duration", "--seconds", "3"}, {0, 3, 6}});
  {
    // Windows Media clips come at the profile's 30 pictures a second and keep whole 2048-sample
    // audio frames; the file keeps times in whole milliseconds.
    constexpr double kWma = 2048.0 / 44100, kSlot = 1.0 / 30, kEdge = 0.005;
    const auto wmv = [&](const char* name, FixtureSpec spec, std::vector<std::string> args, std::vector<double> cuts,
                         double flash) {
      cases.push_back({name, spec, ".wmv", std::move(args), std::move(cuts), kWma, true, -1, kSlot, flash, kEdge});
    };
    const FixtureSpec pal = Marked("asf", 8, {25, 1}, 44100, 2);
    wmv("wmv_duration", pal, {"--mode", "duration", "--seconds", "3"}, {0, 3, 6}, 0.02);
    wmv("wmv_selection", pal, {"--mode", "selection", "--start", "2.5", "--stop", "5.7"}, {2.5}, 0.02);
    wmv("wmv_count", pal, {"--mode", "count", "--clips", "3"}, {}, 0.02);
    wmv("wmv_selection_inside_picture", pal, {"--mode", "selection", "--start", "2.55", "--stop", "5.75"}, {2.55},
        0.02);
    // A selection whose start lies inside a picture's time, its sound to be cut with it.
    wmv("wmv_25fps_selection_5_5_to_13", Marked("asf", 14, {25, 1}, 44100, 2),
        {"--mode", "selection", "--start", "5.5", "--stop", "13"}, {5.5}, 0.02);
    // NTSC rates: picture times of 33/34 ms (42/41 ms) steps, written at 30 per second.
    const FixtureSpec ntsc = Marked("asf", 8, {30000, 1001}, 44100, 2);
    wmv("wmv_29_97_count", ntsc, {"--mode", "count", "--clips", "3"}, {}, 0.02);
    wmv("wmv_29_97_selection", ntsc, {"--mode", "selection", "--start", "1.3", "--stop", "6.45"}, {1.3}, 0.02);
    // Past 16 s into a clip the 30 per second slots have gained half a picture on the input's:
    // there the one picture that is shown twice must be shown twice once, not alternately.
    wmv("wmv_29_97_long_selection", Marked("asf", 20, {30000, 1001}, 44100, 2),
        {"--mode", "selection", "--start", "0.5", "--stop", "19.5"}, {0.5}, 0.02);
    const FixtureSpec film = Marked("asf", 8, {24000, 1001}, 44100, 2);
    wmv("wmv_23_976_count", film, {"--mode", "count", "--clips", "3"}, {}, 0.04);
    wmv("wmv_23_976_selection", film, {"--mode", "selection", "--start", "1.3", "--stop", "6.45"}, {1.3}, 0.04);
  }
  {
    // The pictures start 80 ms after the container's start (reordered H.264 pictures).
    FixtureSpec flv = Marked("flv", 9, {25, 1}, 44100, 2);
    flv.video = AV_CODEC_ID_H264;
    flv.audio = AV_CODEC_ID_AAC;
    cases.push_back({"flv_h264_count", flv, ".flv", {"--mode", "count", "--clips", "3"}, {}, 1024.0 / 44100});
    cases.push_back({"flv_h264_count_2", flv, ".flv", {"--mode", "count", "--clips", "2"}, {}, 1024.0 / 44100});
  }
  {
    // The sound's first frame is stamped before the start (its encoder's priming frame).
    FixtureSpec h263 = Marked("3gp", 9, {15, 1}, 16000, 1);
    h263.video = AV_CODEC_ID_H263;
    h263.width = 176;
    h263.height = 144;
    cases.push_back({"3gp_h263_16khz_count", h263, ".3gp", {"--mode", "count", "--clips", "3"}, {}});
  }
  {
    // 25 then 30 fps; the last picture is stored as long as a 25 fps one, past the sound's end.
    FixtureSpec vfr = Marked("mp4", 8, {25, 1}, 44100, 2);
    vfr.laterRate = {30, 1};
    cases.push_back({"mp4_vfr_25_30_duration", vfr, ".mp4", {"--mode", "duration", "--seconds", "3"},
                     {0, 3, 6}, 0, false});
  }
  return cases;
}

class SplitSync : public ::testing::TestWithParam<SyncCase> {};

TEST_P(SplitSync, EveryClipStartsOnItsCutPictureAndKeepsTheInputsSync) {
  const SyncCase& c = GetParam();
  SCISSEL_FIXTURE_OR_SKIP(fixture, c.spec);
  const std::string in = FreshFolder("split-sync", std::string(c.name) + "-in");
  const std::string input = in + "movie" + c.extension;
  fs::copy_file(fixture, input);
  const std::string out = FreshFolder("split-sync", std::string(c.name) + "-out");

  const ClipSyncInput marks = ReadClipSyncInput(input, c.spec.audioDelaySeconds);
  ASSERT_TRUE(marks.problem.empty()) << marks.problem;

  // A count cuts the input's length as its container states it into equal clips of whole ms.
  std::vector<double> cuts = c.cuts;
  if (cuts.empty()) {
    const int count = std::stoi(c.args.back());
    const double clipMs = std::trunc(scissel::testmedia::Probe(input).durationSeconds / count * 1000);
    for (int k = 0; k < count; ++k) cuts.push_back(k * clipMs / 1000);
  }

  std::vector<std::string> args{"--input", input, "--output", out};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const RunResult run = RunSplit(args);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  ASSERT_EQ(run.written.size(), cuts.size()) << run.output;

  // A selection ends at the start of the picture shown at its stop.
  const auto stop = std::find(c.args.begin(), c.args.end(), "--stop");
  for (size_t clip = 0; clip < cuts.size(); ++clip) {
    ClipPlan plan;
    plan.cut = cuts[clip];
    plan.end = clip + 1 < cuts.size() ? cuts[clip + 1] : stop != c.args.end() ? std::stod(*(stop + 1)) : -1;
    plan.lastClip = clip + 1 == cuts.size() && stop == c.args.end();
    plan.containerFrames = c.containerFrames;
    plan.beepTolerance = c.beepTolerance;
    plan.slot = c.slot;
    plan.flashTolerance = c.flashTolerance;
    plan.edgeTolerance = c.edgeTolerance;
    const std::vector<std::string> faults = ClipSyncFaults(marks, run.written[clip], plan);
    EXPECT_TRUE(faults.empty()) << run.written[clip] << ":\n" << JoinLines(faults);
    // An AVI shows its pictures slot by slot as its index lists them: an empty entry keeps the
    // picture before it on screen a slot longer and every later one a slot late.
    if (std::string(c.extension) == ".avi") {
      const std::vector<uint32_t> entries = AviPictureEntrySizes(run.written[clip]);
      EXPECT_FALSE(entries.empty()) << run.written[clip] << " has no index";
      const auto empty = std::find(entries.begin(), entries.end(), 0u);
      EXPECT_EQ(empty, entries.end()) << run.written[clip] << ": the index's picture entry "
                                      << (empty - entries.begin()) << " of " << entries.size() << " is empty";
    }
  }
  const std::vector<std::string> seams = ClipSeamFaults(run.written, c.sameRate);
  EXPECT_TRUE(seams.empty()) << JoinLines(seams);
}

auto CaseName(const ::testing::TestParamInfo<SyncCase>& info) { return std::string(info.param.name); }

INSTANTIATE_TEST_SUITE_P(Inputs, SplitSync, ::testing::ValuesIn(Cases()), CaseName);

}  // namespace
