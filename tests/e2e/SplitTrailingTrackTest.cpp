// A track that is not cut and runs on after the film (a subtitle whose last line ends later, a
// timecode track longer than the pictures) leaves the run's length alone: the clips are planned
// on the pictures and the sound, a count gives even clips, a duration no clip past the film, a
// selection that reaches past the film ends with it, and every run is a success. Each clip is read
// back (picture numbers, beeps) as in the sync tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/ClipSync.h"
#include "tests/e2e/SplitRunOutput.h"
#include "tests/media/test_media.h"

namespace fs = std::filesystem;
using scissel::testmedia::FixtureSpec;

namespace {

constexpr double kFilmSeconds = 8;

struct TrailingCase {
  const char* name;
  const char* container;
  const char* extension;
  FixtureSpec::Trailing trailing;
  double trailingSeconds;
};

void PrintTo(const TrailingCase& c, std::ostream* os) { *os << c.name; }

FixtureSpec Film(const TrailingCase& c) {
  FixtureSpec spec;
  spec.container = c.container;
  spec.seconds = kFilmSeconds;
  spec.beeps = true;
  spec.trailing = c.trailing;
  spec.trailingSeconds = c.trailingSeconds;
  // Matroska's own sound (Vorbis) has no fixed frame to measure the sound's end against.
  if (spec.container == "matroska") spec.audio = AV_CODEC_ID_AAC;
  return spec;
}

// The film's length as its pictures and sound give it, from the input's first picture.
double FilmLength(const ClipSyncInput& marks, const std::string& input) {
  const std::vector<scissel::testmedia::DecodedFrame>& pictures = marks.source;
  const double zero = pictures.front().seconds;
  const double pictureEnd = 2 * pictures.back().seconds - pictures[pictures.size() - 2].seconds - zero;
  return std::max(pictureEnd, scissel::testmedia::DecodeAudioSpan(input).second - zero);
}

class TrailingTrack : public ::testing::TestWithParam<TrailingCase> {};

TEST_P(TrailingTrack, EveryModeCutsTheFilmAsIfTheTrackWereNotThere) {
  const TrailingCase& c = GetParam();
  SCISSEL_FIXTURE_OR_SKIP(fixture, Film(c));
  // The container counts the track: that is what the run must not plan on.
  ASSERT_GT(scissel::testmedia::Probe(fixture).durationSeconds, kFilmSeconds + c.trailingSeconds - 0.1);
  const ClipSyncInput marks = ReadClipSyncInput(fixture, 0);
  ASSERT_TRUE(marks.problem.empty()) << marks.problem;
  const double film = FilmLength(marks, fixture);
  ASSERT_NEAR(film, kFilmSeconds, 0.1);

  struct Mode {
    const char* name;
    std::vector<std::string> args;
    std::vector<double> cuts;  // where each clip starts
  };
  // A count cuts the film's length into clips of whole milliseconds; a selection that reaches
  // past the film ends with it.
  const double third = std::trunc(film / 3 * 1000) / 1000;
  const Mode modes[] = {
      {"count", {"--mode", "count", "--clips", "3"}, {0, third, 2 * third}},
      {"duration", {"--mode", "duration", "--seconds", "3"}, {0, 3, 6}},
      {"selection", {"--mode", "selection", "--start", "5", "--stop", "9.5"}, {5}},
  };
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.name);
    const std::string in = FreshFolder("split-trailing", std::string(c.name) + "-" + m.name + "-in");
    const std::string input = in + "movie" + c.extension;
    fs::copy_file(fixture, input);
    std::vector<std::string> args{"--input", input, "--output",
                                  FreshFolder("split-trailing", std::string(c.name) + "-" + m.name + "-out")};
    args.insert(args.end(), m.args.begin(), m.args.end());
    const RunResult run = RunSplit(args);
    if (run.exitCode != 0 || run.written.size() != m.cuts.size()) {
      ADD_FAILURE() << "exit " << run.exitCode << ", " << run.written.size() << " clips:\n" << run.output;
      continue;  // the other modes still run
    }
    for (size_t k = 0; k < m.cuts.size(); ++k) {
      ClipPlan plan;
      plan.cut = m.cuts[k];
      plan.end = k + 1 < m.cuts.size() ? m.cuts[k + 1] : -1;
      plan.lastClip = k + 1 == m.cuts.size();
      const std::vector<std::string> faults = ClipSyncFaults(marks, run.written[k], plan);
      EXPECT_TRUE(faults.empty()) << run.written[k] << ":\n" << JoinLines(faults);
    }
    // The last clip ends with the film's last picture.
    const std::vector<scissel::testmedia::DecodedFrame> last = scissel::testmedia::DecodeFrames(run.written.back());
    ASSERT_FALSE(last.empty());
    EXPECT_EQ(last.back().index, marks.source.back().index) << run.written.back();
    const std::vector<std::string> seams = ClipSeamFaults(run.written, true);
    EXPECT_TRUE(seams.empty()) << JoinLines(seams);
  }
}

const TrailingCase kCases[] = {
    {"mkv_srt", "matroska", ".mkv", FixtureSpec::Trailing::kSubtitle, 3},
    {"mp4_timed_text", "mp4", ".mp4", FixtureSpec::Trailing::kSubtitle, 3},
    // Even a little past the film: 1.6 s is past the second a run may end short of its plan.
    {"mov_timecode", "mov", ".mov", FixtureSpec::Trailing::kTimecode, 1.6},
};

INSTANTIATE_TEST_SUITE_P(Inputs, TrailingTrack, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
