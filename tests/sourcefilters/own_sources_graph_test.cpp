// The program's own sources through the graph manager as the split uses it: DSM files and D2V
// projects chosen by their check bytes with their source types, rendered, described by the media
// probe, and the graph_probe driver on them and on a file FFmpeg wrote.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/building/GraphConverter.h"
#include "engine/planning/MovieInfo.h"
#include "graph/FGManagerCustom.h"
#include "graph/GraphUtil.h"
#include "graph/SourceTypes.h"
#include "platform/dshow/runtime.h"
#include "platform/kit/registration.h"
#include "platform/win/text.h"
#include "tests/media/test_media.h"
#include "tests/platform/kit/kit_test_support.h"
#include "tests/sourcefilters/d2v_fixture.h"
#include "tests/sourcefilters/dsm_writer.h"

namespace {

namespace media = scissel::testmedia;

// This runs once at static initialisation. The OwnSources tests assert it first, so a failed
// registration fails them before they touch a graph.
const bool kRuntime = SUCCEEDED(RegisterStreamingRuntime()) && SUCCEEDED(RegisterFilterKit());

template <class T>
struct Released {
  // This deleter drops the reference taken at creation instead of deleting the object.
  void operator()(T* p) const { p->NonDelegatingRelease(); }
};

std::unique_ptr<CFGManagerCustom, Released<CFGManagerCustom>> MakeCustom() {
  auto* p = new CFGManagerCustom("GraphConverter", nullptr, ~0u, ~0u);
  // One reference is taken at once, so the unique_ptr's release balances it.
  p->NonDelegatingAddRef();
  return std::unique_ptr<CFGManagerCustom, Released<CFGManagerCustom>>(p);
}

const d2vtest::ReadyProject& Project() {
  // The project is built on first use and then shared by every test that calls Project().
  static const d2vtest::ReadyProject p = [] {
    d2vtest::EncodeOptions o;
    o.frames = 30;
    return d2vtest::MakeProgramStreamProject("graph", o);
  }();
  return p;
}

// A DSM file under a name without a known extension: only its check bytes can choose it.
std::string DsmFile(const kit_test::TempFolder& folder) {
  const std::string path = folder.File("painted.bin");
  dsmtest::WriteBytes(path, dsmtest::MakeFixture(dsmtest::FixtureOptions{}).bytes);
  return path;
}

struct Opened {
  // type and outputs stay 0 when no source filter comes back.
  int type = 0;
  int outputs = 0;
  HRESULT hr = E_FAIL;
};

Opened OpenThroughManager(const std::string& path) {
  Opened o;
  auto graph = MakeCustom();
  const std::wstring name = Utf8ToWide(path);
  CComPtr<IBaseFilter> source;
  o.hr = graph->AddSourceFilterEx(name.c_str(), name.c_str(), &source, &o.type);
  if (source) o.outputs = graphutil::CountPins(source, PINDIR_OUTPUT);
  return o;
}

TEST(OwnSources, ChosenByCheckBytesWithTheirSourceTypes) {
  ASSERT_TRUE(kRuntime);
  kit_test::TempFolder folder;
  const Opened dsm = OpenThroughManager(DsmFile(folder));
  EXPECT_EQ(dsm.hr, S_OK);
  EXPECT_EQ(dsm.type, static_cast<int>(SOURCE_TYPE_DSM));
  // The default fixture has a video and an audio stream, so the filter shows two pins.
  EXPECT_EQ(dsm.outputs, 2);
  // The project under another extension still opens by its signature.
  const std::string renamed = folder.File("project.txt");
  // The temporary folder is fresh, so copy_file does not meet an existing target.
  std::filesystem::copy_file(Project().project, renamed);
  for (const std::string& path : {Project().project, renamed}) {
    const Opened d2v = OpenThroughManager(path);
    EXPECT_EQ(d2v.hr, S_OK) << path;
    EXPECT_EQ(d2v.type, static_cast<int>(SOURCE_TYPE_D2V)) << path;
    EXPECT_EQ(d2v.outputs, 1) << path;
  }
}

TEST(OwnSources, RenderFileRendersThem) {
  ASSERT_TRUE(kRuntime);
  kit_test::TempFolder folder;
  struct Case {
    std::string path;
    int renderers;
  };
  // The DSM fixture should end in two renderers, video and audio, and the project in one.
  for (const Case& c : {Case{DsmFile(folder), 2}, Case{Project().project, 1}}) {
    auto graph = MakeCustom();
    ASSERT_EQ(graph->RenderFile(Utf8ToWide(c.path).c_str(), nullptr), S_OK) << c.path;
    int renderers = 0;
    for (auto& filter : graphutil::GraphFilters(graph.get())) {
      // A filter with no output pins is counted as a renderer.
      if (graphutil::CountPins(filter, PINDIR_OUTPUT) == 0) ++renderers;
    }
    EXPECT_EQ(renderers, c.renderers) << c.path;
    EXPECT_EQ(graph->GetDeadEndCount(), 0u) << c.path;
  }
}

TEST(OwnSources, TheMediaProbeDescribesAProject) {
  ASSERT_TRUE(kRuntime);
  std::unique_ptr<CGraphConverter, Released<CGraphConverter>> converter(new CGraphConverter(nullptr));
  converter->NonDelegatingAddRef();
  CMovieInfo info;
  ASSERT_EQ(converter->GetMediaInfo(Project().project.c_str(), &info), S_OK);
  EXPECT_TRUE(info.m_bHasVideo);
  EXPECT_FALSE(info.m_bHasAudio);
  EXPECT_EQ(info.m_nContainerType, static_cast<int>(SOURCE_TYPE_D2V));
  EXPECT_EQ(info.m_nWidth, 160);
  EXPECT_EQ(info.m_nHeight, 128);
  EXPECT_NEAR(info.m_fFrameRate, 25.0, 0.01);
  // The expected duration is 28 frames at 0.04 s each, although the project was encoded from 30.
  EXPECT_NEAR(info.m_fDuration, 28 * 0.04, 0.01);
}

// ---- the graph_probe driver

struct ProbeRun {
  // exitCode stays -1 when popen fails or the probe did not exit normally.
  int exitCode = -1;
  std::vector<std::string> lines;
  bool Has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
};

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  // Each single quote becomes '\'' (close, escaped quote, reopen), so a'b becomes 'a'\''b'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

ProbeRun Probe(const std::vector<std::string>& args) {
  std::string command = Quote(GRAPH_PROBE_PATH);
  for (const auto& arg : args) command += " " + Quote(arg);
  // stderr is discarded, so lines holds only the probe's stdout.
  command += " 2>/dev/null";
  ProbeRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char line[4096];
  // A line longer than 4095 characters arrives as several entries.
  while (fgets(line, sizeof line, pipe)) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    run.lines.push_back(text);
  }
  const int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string Joined(const ProbeRun& run) {
  std::string all;
  for (const auto& l : run.lines) all += l + "\n";
  return all;
}

TEST(GraphProbe, DescribesAndCountsADsmFile) {
  kit_test::TempFolder folder;
  const std::string path = DsmFile(folder);
  const ProbeRun run = Probe({"--input", path, "--frames", "1000"});
  ASSERT_EQ(run.exitCode, 0) << Joined(run);
  // 50 frames at 0.04 s gives 2.000 s, and 2 s at 44100 gives 88200 audio samples.
  for (const char* line : {"source_type SOURCE_TYPE_DSM", "pin Picture (English) video RGB24 64x48",
                           "pin Sound audio PCM 44100 2", "duration 2.000", "video_frames 50", "audio_samples 88200"}) {
    EXPECT_TRUE(run.Has(line)) << line << "\n" << Joined(run);
  }
  // The first frames as pictures that still carry their painted index.
  const std::string dump = folder.File("frames");
  std::filesystem::create_directory(dump);
  ASSERT_EQ(Probe({"--input", path, "--frames", "3", "--dump", dump}).exitCode, 0);
  for (int i = 0; i < 3; ++i) {
    char name[32];
    // Frame files are numbered from zero with five digits, so the first is frame_00000.ppm.
    std::snprintf(name, sizeof name, "/frame_%05d.ppm", i);
    std::ifstream in(dump + name, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    // Skips the single whitespace byte after the maximum value, where the PPM pixel data starts.
    in.get();
    std::vector<uint8_t> rgb((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(magic, "P6");
    ASSERT_EQ(rgb.size(), static_cast<size_t>(w) * h * 3);
    EXPECT_EQ(media::ReadFrameIndex(media::PictureView{rgb.data(), w, h, w * 3, media::PixelLayout::Bgr24, false}), i);
  }
  // With --frames 3, no fourth picture may be written.
  EXPECT_FALSE(std::filesystem::exists(dump + "/frame_00003.ppm"));
}

TEST(GraphProbe, DescribesAndCountsAProject) {
  const ProbeRun run = Probe({"--input", Project().project, "--frames", "1000"});
  ASSERT_EQ(run.exitCode, 0) << Joined(run);
  for (const char* line : {"source_type SOURCE_TYPE_D2V", "pin Output video YUY2 160x128", "duration 1.120",
                           "video_frames 28", "audio_samples 0"}) {
    EXPECT_TRUE(run.Has(line)) << line << "\n" << Joined(run);
  }
}

TEST(GraphProbe, DescribesAFileFFmpegWrote) {
  media::FixtureSpec spec;
  spec.container = "matroska";
  SCISSEL_FIXTURE_OR_SKIP(path, spec);
  const ProbeRun run = Probe({"--input", path, "--frames", "10"});
  ASSERT_EQ(run.exitCode, 0) << Joined(run);
  EXPECT_TRUE(run.Has("source_type SOURCE_TYPE_MATROSKA")) << Joined(run);
  EXPECT_TRUE(run.Has("video_frames 10")) << Joined(run);
  ASSERT_GE(run.lines.size(), 4u);
  // rfind with start 0 checks for a prefix: the second output line must begin with "pin ".
  EXPECT_EQ(run.lines[1].rfind("pin ", 0), 0u);
}

TEST(GraphProbe, RefusalsAndFailures) {
  kit_test::TempFolder folder;
  const std::string junk = folder.File("junk.xyz");
  // Three hundred bytes of 0x11 match no known container.
  dsmtest::WriteBytes(junk, dsmtest::Bytes(300, 0x11));
  // Missing options, a missing file, zero frames and a missing dump folder are each refused with
  // exit code 2.
  EXPECT_EQ(Probe({}).exitCode, 2);
  EXPECT_EQ(Probe({"--input"}).exitCode, 2);
  EXPECT_EQ(Probe({"--input", folder.File("missing.dsm")}).exitCode, 2);
  EXPECT_EQ(Probe({"--input", junk, "--frames", "0"}).exitCode, 2);
  EXPECT_EQ(Probe({"--input", junk, "--frames", "2", "--dump", folder.File("nowhere")}).exitCode, 2);
  // Bytes nobody can parse open as a plain file reader, which has nothing to render.
  const ProbeRun junkRun = Probe({"--input", junk});
  EXPECT_EQ(junkRun.exitCode, 0);
  EXPECT_TRUE(junkRun.Has("source_type SOURCE_TYPE_SYSTEM")) << Joined(junkRun);
  // Asking for frames from a source with nothing to render exits 1.
  EXPECT_EQ(Probe({"--input", junk, "--frames", "2"}).exitCode, 1);
}

}  // namespace
