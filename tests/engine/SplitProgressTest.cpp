// The progress window's text and bar, and the stall rule, as a run's position moves.
#include <gtest/gtest.h>

#include "engine/planning/SplitTypes.h"
#include "engine/running/SplitProgress.h"

namespace {

constexpr LONGLONG kSecond = 10000000;

struct ProgressCase {
  const char* what;
  SPLIT_FOLLOW follow;
  double seconds;  // position
  const char* text;
  int percent;
};

SPLIT_FOLLOW Follow(int mode, bool timeline, bool seeked, double start, double stop, float length, int count, int index,
                    double duration) {
  SPLIT_FOLLOW f;
  f.nSplitMode = mode;
  f.bTimeline = timeline;
  f.bSeeked = seeked;
  f.dClipStart = start;
  f.dClipStop = stop;
  f.fClipLength = length;
  f.nClipCount = count;
  f.nClipIndex = index;
  f.dDuration = duration;
  return f;
}

void PrintTo(const ProgressCase& c, std::ostream* os) { *os << c.what; }

class Progress : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(Progress, TextAndBar) {
  const ProgressCase& c = GetParam();
  const SPLIT_PROGRESS p = ComputeProgress(c.follow, static_cast<LONGLONG>(c.seconds * kSecond));
  EXPECT_STREQ(p.strText, c.text) << c.what;
  EXPECT_EQ(p.nPercent, c.percent) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Progress,
    ::testing::Values(
        // Graph path: the clip follows the position, the bar the whole input.
        ProgressCase{"count, graph", Follow(SPLIT_BY_COUNT, false, false, 0, 20, 20, 3, 1, 60), 45,
                     "Split 3 of 3 clips", 76},
        ProgressCase{"count, graph, start", Follow(SPLIT_BY_COUNT, false, false, 0, 20, 20, 3, 1, 60), 0,
                     "Split 1 of 3 clips", 1},
        ProgressCase{"duration, graph, past the end", Follow(SPLIT_BY_DURATION, false, false, 0, 10, 10, 6, 1, 61.5),
                     70, "Split 6 of 6 clips", 100},
        // Timeline path: the clip is the events', the bar the clip's own.
        ProgressCase{"count, timeline", Follow(SPLIT_BY_COUNT, true, false, 0, 2, 2, 3, 2, 6), 1, "Split 2 of 3 clips",
                     51},
        // Selection: the text counts from the selection's start when the source was seeked.
        ProgressCase{"selection, graph, seeked", Follow(SPLIT_BY_SELECTION, false, true, 10, 30, 20, 1, 1, 60), 15,
                     "Processing clip at 5.00 seconds", 26},
        ProgressCase{"selection, graph, not seeked", Follow(SPLIT_BY_SELECTION, false, false, 10, 30, 20, 1, 1, 60), 15,
                     "Processing clip at 15.00 seconds", 51},
        ProgressCase{"selection, timeline", Follow(SPLIT_BY_SELECTION, true, false, 10, 30, 20, 1, 1, 60), 5,
                     "Processing clip at 5.00 seconds", 26}));

// Ticks at the given positions (seconds) on an input of 10 s; the tick that ends the run, or 0.
int EndingTick(const std::vector<double>& positions) {
  CStallRule rule;
  for (size_t i = 0; i < positions.size(); ++i)
    if (rule.Tick(static_cast<LONGLONG>(positions[i] * kSecond), 10.0)) return static_cast<int>(i + 1);
  return 0;
}

TEST(StallRule, EndsARunStandingPastTheLastSecondOnItsSixthStandingTick) {
  // Moving up to 9.5 s, then standing there.
  EXPECT_EQ(EndingTick({7, 8, 9, 9.5, 9.5, 9.5, 9.5, 9.5, 9.5, 9.5, 9.5}), 10);
  // Standing before the last second is no stall.
  EXPECT_EQ(EndingTick(std::vector<double>(30, 5.0)), 0);
  // Standing ticks count over the whole run, also when the position moved between them.
  EXPECT_EQ(EndingTick({9.2, 9.2, 9.2, 9.3, 9.3, 9.3, 9.4, 9.4, 9.4}), 9);
}

TEST(StallRule, LeavesASlowLastClipThatStillMovesToFinish) {
  // A slow encoder on the last clip: the position creeps on past the last second for a long time.
  std::vector<double> creeping;
  for (int i = 0; i < 40; ++i) creeping.push_back(9.05 + i * 0.02);
  EXPECT_EQ(EndingTick(creeping), 0);
}

TEST(StallRule, CountsTheTicksWithoutMovementInARow) {
  CStallRule rule;
  rule.Tick(1 * kSecond, 10);
  rule.Tick(1 * kSecond, 10);
  rule.Tick(1 * kSecond, 10);
  EXPECT_EQ(rule.IdleTicks(), 2);
  rule.Tick(2 * kSecond, 10);
  EXPECT_EQ(rule.IdleTicks(), 0);
}

}  // namespace
