// A split that cannot have one more thread or one more piece of memory, as under an address-space
// limit: the run ends as any failure does (a text that says why, exit 1), the whole clips stay,
// each named, and nothing unfinished or hidden is left. A shim preloaded into the driver takes the
// thread or the memory away at a chosen call once the run has begun writing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/SplitRunOutput.h"
#include "tests/media/test_media.h"

namespace {

constexpr const char* kNoMemory = "Not enough memory";

// The allocations of a Matroska input's graph build, counted from its first look at the input:
// the build makes about 480, and those from 400 on render the source's streams (where a lost pin
// list or type list once read as "no decoder"). Each run past the build splits the whole input,
// so the sweep keeps to that stretch.
constexpr int kFirstRenderAllocation = 400;
constexpr int kLastBuildAllocation = 520;

// The folder holds exactly the clips the run named, each of them whole: 2 s of 25 pictures a
// second, every picture in order (a Windows Media clip, written at its profile's rate, shows some
// of them twice).
void ExpectOnlyNamedWholeClips(const std::string& out, const RunResult& run) {
  std::vector<std::string> named;
  for (const auto& path : run.written) named.push_back(std::filesystem::path(path).filename().string());
  std::sort(named.begin(), named.end());
  EXPECT_EQ(FolderNames(out), named) << run.output;
  for (const auto& path : run.written) {
    std::vector<int> pictures = scissel::testmedia::DecodeFrameIndices(path);
    pictures.erase(std::unique(pictures.begin(), pictures.end()), pictures.end());
    EXPECT_NEAR(static_cast<double>(pictures.size()), 50.0, 1.0) << path << " is not whole";
  }
}

RunResult SplitFailing(const std::string& input, const std::string& out, const std::string& failure) {
  setenv("LD_PRELOAD", RESOURCE_FAILURE_PRELOAD_PATH, 1);
  setenv("SCISSEL_FAIL", failure.c_str(), 1);
  setenv("SCISSEL_FAIL_OPENED", input.c_str(), 1);
  setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
  RunResult run = RunSplit({"--input", input, "--output", out, "--mode", "count", "--clips", "3"});
  unsetenv("LD_PRELOAD");
  unsetenv("SCISSEL_FAIL");
  unsetenv("SCISSEL_FAIL_OPENED");
  return run;
}

TEST(SplitOutOfResources, AFailedThreadOrAllocationEndsTheRunWithItsReasonAndKeepsOnlyWholeClips) {
  scissel::testmedia::FixtureSpec spec;
  spec.seconds = 6;
  SCISSEL_FIXTURE_OR_SKIP(input, spec);
  struct Case {
    const char* failure;
    bool certain;  // the call lands inside the run for sure: the run must fail with the reason
  };
  const Case cases[] = {
      // The first clip's three encoding threads, then threads of later clips.
      {"thread:1", true},
      {"thread:2", true},
      {"thread:3", true},
      {"thread:4", false},
      {"thread:8", false},
      // Memory at the first clip's start, then deeper into its run, where any thread may meet it
      // (the first clip is committed after about 900 allocations here).
      {"new:1", true},
      {"new:2", true},
      {"new:40", false},
      {"new:400", false},
      {"new:700", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failure);
    std::string name = c.failure;
    std::replace(name.begin(), name.end(), ':', '-');
    const std::string out = FreshFolder("out-of-resources", name);
    const RunResult run = SplitFailing(input, out, c.failure);
    // Never an abort or a crash: the run ends with a code of its own.
    ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 1) << run.exitCode << "\n" << run.output;
    if (c.certain) EXPECT_EQ(run.exitCode, 1) << run.output;
    if (run.exitCode == 1) {
      EXPECT_NE(run.output.find(kNoMemory), std::string::npos) << run.output;
    } else {
      EXPECT_EQ(run.written.size(), 3u) << run.output;
    }
    ExpectOnlyNamedWholeClips(out, run);
  }
}

// Memory that runs out while the graph is built, at each allocation of the stretch that renders the
// input's streams (counted from the build's first look at the input, its second open; the first
// is the load): the run says memory ran out, never
// that a decoder or a codecs package is missing, and leaves nothing in the folder. A Matroska input
// is the one whose failed build would add the codec hint.
TEST(SplitOutOfResources, AnAllocationFailingWhileTheGraphIsBuiltSaysMemoryRanOut) {
  scissel::testmedia::FixtureSpec spec;
  spec.container = "matroska";
  spec.seconds = 6;
  SCISSEL_FIXTURE_OR_SKIP(input, spec);
  int failedBuilds = 0;
  for (int n = kFirstRenderAllocation; n <= kLastBuildAllocation; ++n) {
    const std::string failure = "new-from-open:2:" + std::to_string(n);
    SCOPED_TRACE(failure);
    const std::string out = FreshFolder("out-of-resources", "build-" + std::to_string(n));
    const RunResult run = SplitFailing(input, out, failure);
    ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 1) << run.exitCode << "\n" << run.output;
    EXPECT_EQ(run.output.find("codecs package"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("no suitable video decoder"), std::string::npos) << run.output;
    if (run.output.find("the split graph could not be built") == std::string::npos) {
      ExpectOnlyNamedWholeClips(out, run);
      continue;
    }
    ++failedBuilds;
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find(kNoMemory), std::string::npos) << run.output;
    EXPECT_EQ(FolderNames(out), std::vector<std::string>{}) << run.output;
  }
  // The sweep reached into the build (else it proves nothing).
  EXPECT_GT(failedBuilds, 0);
}

// What the shim prints on standard error once it has failed the call it was asked to fail.
constexpr const char* kFailureInjected = "resource_failure_preload: failed";
constexpr const char* kNoThread = "A thread could not be started (Resource temporarily unavailable)";

// A thread that cannot be started at each start from the graph's build on (counted from the
// build's first look at the input): while the decoders open, as the graph pauses, and as each clip's
// encoders start. The run names the lost thread, never a missing decoder or codec package nor an
// input that ended early; it keeps only whole clips it named, and nothing unfinished.
TEST(SplitOutOfResources, AThreadThatCannotStartIsNamedWhereverTheGraphMeetsIt) {
  constexpr int kLastThreadStart = 14;  // into the second clip's encoders
  for (const char* container : {"mp4", "avi", "matroska"}) {
    SCOPED_TRACE(container);
    scissel::testmedia::FixtureSpec spec;
    spec.container = container;
    spec.seconds = 6;
    SCISSEL_FIXTURE_OR_SKIP(input, spec);
    int failed = 0;
    for (int n = 1; n <= kLastThreadStart; ++n) {
      const std::string failure = "thread-from-open:2:" + std::to_string(n);
      SCOPED_TRACE(failure);
      const std::string out = FreshFolder("out-of-resources", std::string(container) + "-thread-" + std::to_string(n));
      const RunResult run = SplitFailing(input, out, failure);
      ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 1) << run.exitCode << "\n" << run.output;
      ExpectOnlyNamedWholeClips(out, run);
      if (run.output.find(kFailureInjected) == std::string::npos) {
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.written.size(), 3u) << run.output;
        continue;
      }
      ++failed;
      EXPECT_EQ(run.exitCode, 1) << run.output;
      EXPECT_NE(run.output.find(kNoThread), std::string::npos) << run.output;
      for (const char* wrong : {"no suitable video decoder", "codecs package", "ended early"})
        EXPECT_EQ(run.output.find(wrong), std::string::npos) << run.output;
    }
    // The sweep reached the build's threads and the run's (else it proves nothing).
    EXPECT_GT(failed, 8);
  }
}

// Memory that runs out as a clip is finished, at each of the first calls after its file got its
// final name, on both paths: a clip left in the folder is a clip the run names as written, and a
// clip it says was not written is not there.
TEST(SplitOutOfResources, AnAllocationFailingAsAClipIsFinishedLeavesOnlyClipsNamedWritten) {
  for (const char* container : {"asf", "avi"}) {
    SCOPED_TRACE(container);
    scissel::testmedia::FixtureSpec spec;
    spec.container = container;
    spec.seconds = 6;
    SCISSEL_FIXTURE_OR_SKIP(input, spec);
    int failed = 0;
    for (int n = 1; n <= 12; ++n) {
      const std::string failure = "new-after-commit:" + std::to_string(n);
      SCOPED_TRACE(failure);
      const std::string out = FreshFolder("out-of-resources", std::string(container) + "-after-commit-" + std::to_string(n));
      const RunResult run = SplitFailing(input, out, failure);
      ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 1) << run.exitCode << "\n" << run.output;
      if (run.output.find(kFailureInjected) != std::string::npos) ++failed;
      ExpectOnlyNamedWholeClips(out, run);
      // The run's own list of what it kept, and the clip it says it lost, agree with the folder.
      std::string list;
      for (const auto& path : run.written) list += (list.empty() ? "" : ", ") + path;
      if (run.output.find("finished clips: ") != std::string::npos)
        EXPECT_NE(run.output.find("finished clips: " + (list.empty() ? "none" : list) + "\n"), std::string::npos)
            << run.output;
      const std::string lostMark = "The clip '";
      if (const size_t lost = run.output.find(lostMark); lost != std::string::npos) {
        const size_t from = lost + lostMark.size();
        const std::string path = run.output.substr(from, run.output.find("' was not written", from) - from);
        EXPECT_FALSE(std::filesystem::exists(path)) << run.output;
      }
    }
    // Each of the calls lands after the first clip got its name, in the run: a sweep where none
    // failed would pass on whole runs alone.
    EXPECT_EQ(failed, 12);
  }
}

// Memory that runs out on the Windows Media path, at allocations stepped through the run (counted
// from its first temporary file): for an unindexed input that is the index copy's, whose samples
// come from the reader's own thread; for an indexed one the first clip's, from where the sweep
// reaches the timeline's build, the render engine's threads and the writer's end of each clip. The
// program never aborts, says memory ran out and which clips stay, leaves no temporary file, and
// every file under a clip's name is a clip the run names as written, whole.
TEST(SplitOutOfResources, MemoryRunningOutOnTheWindowsMediaPathSaysSoAndKeepsOnlyWholeNamedClips) {
  struct Sweep {
    bool unindexed;
    int last, step;
  };
  for (const Sweep& sweep : {Sweep{true, 1900, 127}, Sweep{false, 2300, 83}}) {
    SCOPED_TRACE(sweep.unindexed ? "unindexed" : "indexed");
    scissel::testmedia::FixtureSpec spec;
    spec.container = "asf";
    spec.seconds = 6;
    spec.unindexed = sweep.unindexed;
    SCISSEL_FIXTURE_OR_SKIP(fixture, spec);
    int failedRuns = 0, runs = 0;
    for (int n = 1; n <= sweep.last; n += sweep.step) {
      const std::string failure = "new:" + std::to_string(n);
      SCOPED_TRACE(failure);
      const std::string folder =
          FreshFolder("out-of-resources", std::string(sweep.unindexed ? "wm-copy-" : "wm-") + std::to_string(n));
      // The index copy is written beside the input.
      const std::string input = folder + "movie.wmv", out = folder + "out/";
      std::filesystem::copy_file(fixture, input);
      std::filesystem::create_directory(out);
      const RunResult run = SplitFailing(input, out, failure);
      ++runs;
      ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 1) << run.exitCode << "\n" << run.output;
      if (run.exitCode == 1) {
        ++failedRuns;
        EXPECT_NE(run.output.find(kNoMemory), std::string::npos) << run.output;
        // A clip that could not be built names its reason and the clips that stay.
        const size_t built = run.output.find("could not be built (0x8007000e): ");
        if (built != std::string::npos) {
          EXPECT_EQ(run.output.find("): \n", built), std::string::npos) << run.output;
          EXPECT_NE(run.output.find("finished clips: ", built), std::string::npos) << run.output;
        }
      } else {
        EXPECT_EQ(run.written.size(), 3u) << run.output;
      }
      ExpectOnlyNamedWholeClips(out, run);
      // Nothing unfinished or hidden stays beside the input: at most the finished index copy.
      for (const auto& e : std::filesystem::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(name == "movie.wmv" || name == "out" || name == "movie_idx.wmv") << name << "\n" << run.output;
      }
    }
    // The failure took effect: most stepped allocations lie inside the run.
    EXPECT_GT(failedRuns * 2, runs);
  }
}

}  // namespace
