// Whole splits through the driver split_run on generated inputs of every container the graph
// path reads: the files written and their names, each clip's length, the source frames each holds
// (read back from the painted frame indices), both streams, and the output container and codecs.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/SplitRunOutput.h"
#include "tests/media/test_media.h"

namespace fs = std::filesystem;
using scissel::testmedia::FixtureSpec;

namespace {

std::string OutputFolder(const std::string& name) { return FreshFolder("split-e2e", name); }

// What a case splits and what it expects.
struct SplitCase {
  const char* name;
  FixtureSpec spec;
  std::vector<std::string> args;      // mode and options after --input and --output
  std::vector<double> bounds;         // clip boundaries in seconds: clip k runs from bounds[k] to bounds[k+1]
  std::vector<std::string> suffixes;  // file name after the input's base name
  const char* container;              // FFmpeg demuxer name of the output
  const char* videoCodec;
  const char* audioCodec;
  int width = 0, height = 0;  // 0: the input's size
  int rotation = 0;            // the clips' clockwise display turn: the input's
  const char* videoTag = nullptr;  // the clips' video FOURCC, when it matters
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

FixtureSpec Spec(const char* container, double seconds, AVRational rate = {25, 1}) {
  FixtureSpec spec;
  spec.container = container;
  spec.seconds = seconds;
  spec.frameRate = rate;
  return spec;
}

std::vector<SplitCase> Cases() {
  std::vector<SplitCase> cases;
  cases.push_back({"avi_count",
                   Spec("avi", 9),
                   {"--mode", "count", "--clips", "3"},
                   {0, 3, 6, 9},
                   {"_1.avi", "_2.avi", "_3.avi"},
                   "avi",
                   "mpeg4",
                   "mp3"});
  {
    // An odd picture size is written one pixel smaller, as the encoders of 4:2:0 pictures need.
    FixtureSpec spec = Spec("avi", 4);
    spec.width = 165;
    spec.height = 123;
    SplitCase c{"avi_odd_size",
                spec,
                {"--mode", "count", "--clips", "2"},
                {0, 2, 4},
                {"_1.avi", "_2.avi"},
                "avi",
                "mpeg4",
                "mp3",
                164,
                122};
    cases.push_back(c);
  }
  // Every 4 s of 10 s: the 2 s remainder is a clip of its own.
  cases.push_back({"mpeg_duration",
                   Spec("mpeg", 10),
                   {"--mode", "duration", "--seconds", "4"},
                   {0, 4, 8, 10},
                   {"_1.mpg", "_2.mpg", "_3.mpg"},
                   "mpeg",
                   "mpeg2video",
                   "mp2"});
  {
    SplitCase c{"mpeg_ntsc_stretch",
                Spec("mpeg", 6, {30000, 1001}),
                {"--mode", "count", "--clips", "2", "--resize", "stretch", "--width", "178", "--height", "146"},
                {0, 3, 6},
                {"_1.mpg", "_2.mpg"},
                "mpeg",
                "mpeg2video",
                "mp2",
                176,
                144};
    cases.push_back(c);
  }
  {
    SplitCase c{"mp4_selection_keep",
                Spec("mp4", 8),
                {"--mode", "selection", "--start", "2.5", "--stop", "6", "--resize", "keep", "--width", "160",
                 "--height", "160"},
                {2.5, 6},
                {"_clip.mp4"},
                "mov,mp4,m4a,3gp,3g2,mj2",
                "h264",
                "aac",
                160,
                160};
    cases.push_back(c);
  }
  {
    SplitCase c{"3gp_count_stretch",
                Spec("3gp", 6),
                {"--mode", "count", "--clips", "2", "--resize", "stretch", "--width", "128", "--height", "96"},
                {0, 3, 6},
                {"_1.3gp", "_2.3gp"},
                "mov,mp4,m4a,3gp,3g2,mj2",
                "h264",
                "aac",
                128,
                96};
    cases.push_back(c);
  }
  cases.push_back({"flv_duration",
                   Spec("flv", 7),
                   {"--mode", "duration", "--seconds", "3"},
                   {0, 3, 7},
                   {"_1.flv", "_2.flv"},
                   "flv",
                   "flv1",
                   "mp3"});
  cases.push_back({"mkv_count",
                   Spec("matroska", 6),
                   {"--mode", "count", "--clips", "2"},
                   {0, 3, 6},
                   {"_1.mkv", "_2.mkv"},
                   "matroska,webm",
                   "h264",
                   "vorbis"});
  {
    FixtureSpec spec = Spec("mpegts", 6);
    spec.startSeconds = 10;
    cases.push_back({"mpegts_start_offset",
                     spec,
                     {"--mode", "count", "--clips", "2"},
                     {0, 3, 6},
                     {"_1.ts", "_2.ts"},
                     "mpegts",
                     "h264",
                     "aac"});
  }
  cases.push_back({"ogg_selection",
                   Spec("ogg", 8),
                   {"--mode", "selection", "--start", "1", "--stop", "5"},
                   {1, 5},
                   {"_clip.ogg"},
                   "ogg",
                   "theora",
                   "vorbis"});
  {
    // The selection of the dialog's example, on a longer input.
    FixtureSpec spec = Spec("mp4", 30);
    spec.width = 96;
    spec.height = 64;
    cases.push_back({"selection_10_to_25_5",
                     spec,
                     {"--mode", "selection", "--start", "10", "--stop", "25.5"},
                     {10, 25.5},
                     {"_clip.mp4"},
                     "mov,mp4,m4a,3gp,3g2,mj2",
                     "h264",
                     "aac"});
  }
  {
    // Motion JPEG with PCM sound, as cameras write it: the encoder takes only full-range pictures.
    FixtureSpec spec = Spec("avi", 5);
    spec.video = AV_CODEC_ID_MJPEG;
    spec.audio = AV_CODEC_ID_PCM_S16LE;
    spec.width = 640;
    spec.height = 480;
    const std::vector<std::string> twoClips{"_1.avi", "_2.avi"};
    cases.push_back({"avi_mjpeg_pcm_count", spec, {"--mode", "count", "--clips", "2"}, {0, 2.5, 5}, twoClips, "avi",
                     "mjpeg", "pcm_s16le"});
    cases.push_back({"avi_mjpeg_pcm_duration", spec, {"--mode", "duration", "--seconds", "3"}, {0, 3, 5}, twoClips,
                     "avi", "mjpeg", "pcm_s16le"});
    cases.push_back({"avi_mjpeg_pcm_selection_resized",
                     spec,
                     {"--mode", "selection", "--start", "1", "--stop", "4", "--resize", "keep", "--width", "320",
                      "--height", "320"},
                     {1, 4},
                     {"_clip.avi"},
                     "avi",
                     "mjpeg",
                     "pcm_s16le",
                     320,
                     320});
  }
  {
    // A phone's film held upright: stored on its side, with a display matrix that turns it.
    FixtureSpec spec = Spec("mov", 6);
    spec.rotation = 90;
    SplitCase count{"mov_turned_90_count", spec, {"--mode", "count", "--clips", "2"}, {0, 3, 6}, {"_1.mov", "_2.mov"},
                    "mov,mp4,m4a,3gp,3g2,mj2", "h264", "aac"};
    count.rotation = 90;
    cases.push_back(count);
    SplitCase selection{"mov_turned_90_selection",
                        spec,
                        {"--mode", "selection", "--start", "1.5", "--stop", "4.5"},
                        {1.5, 4.5},
                        {"_clip.mov"},
                        "mov,mp4,m4a,3gp,3g2,mj2",
                        "h264",
                        "aac"};
    selection.rotation = 90;
    cases.push_back(selection);
    spec.container = "mp4";
    spec.rotation = 270;
    SplitCase duration{"mp4_turned_270_duration", spec, {"--mode", "duration", "--seconds", "4"}, {0, 4, 6},
                       {"_1.mp4", "_2.mp4"}, "mov,mp4,m4a,3gp,3g2,mj2", "h264", "aac"};
    duration.rotation = 270;
    cases.push_back(duration);
  }
  {
    // HEVC tagged hvc1, the tag every player takes; the writer's own choice is hev1.
    FixtureSpec spec = Spec("mp4", 4);
    spec.video = AV_CODEC_ID_HEVC;
    spec.videoTag = "hvc1";
    SplitCase mp4{"mp4_hevc_hvc1_count", spec, {"--mode", "count", "--clips", "2"}, {0, 2, 4}, {"_1.mp4", "_2.mp4"},
                  "mov,mp4,m4a,3gp,3g2,mj2", "hevc", "aac"};
    mp4.videoTag = "hvc1";
    cases.push_back(mp4);
    spec.container = "mov";
    SplitCase mov{"mov_hevc_hvc1_selection", spec, {"--mode", "selection", "--start", "1", "--stop", "3"}, {1, 3},
                  {"_clip.mov"}, "mov,mp4,m4a,3gp,3g2,mj2", "hevc", "aac"};
    mov.videoTag = "hvc1";
    cases.push_back(mov);
  }
  {
    // ProRes takes no 4:2:0 pictures at all: the encoder's own first format is used.
    FixtureSpec spec = Spec("mov", 4);
    spec.video = AV_CODEC_ID_PRORES;
    cases.push_back({"mov_prores_count", spec, {"--mode", "count", "--clips", "2"}, {0, 2, 4}, {"_1.mov", "_2.mov"},
                     "mov,mp4,m4a,3gp,3g2,mj2", "prores", "aac"});
  }
  return cases;
}

class SplitEndToEnd : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitEndToEnd, WritesThePlannedClips) {
  const SplitCase& c = GetParam();
  SCISSEL_FIXTURE_OR_SKIP(input, c.spec);
  const std::string folder = OutputFolder(c.name);
  std::vector<std::string> args{"--input", input, "--output", folder};
  args.insert(args.end(), c.args.begin(), c.args.end());
  RunResult run = RunSplit(args);
  ASSERT_EQ(run.exitCode, 0) << run.output;

  const std::string base = folder + fs::path(input).stem().string();
  ASSERT_EQ(run.written.size(), c.suffixes.size()) << run.output;
  for (size_t i = 0; i < c.suffixes.size(); ++i) EXPECT_EQ(run.written[i], base + c.suffixes[i]);
  // Nothing else was written.
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(folder)) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, c.suffixes.size());

  const double fps = av_q2d(c.spec.frameRate);
  const double inputEnd = static_cast<double>(scissel::testmedia::DecodeFrameIndices(input).size()) / fps;
  for (size_t i = 0; i < run.written.size(); ++i) {
    SCOPED_TRACE(run.written[i]);
    const auto probe = scissel::testmedia::Probe(run.written[i]);
    EXPECT_EQ(probe.container, c.container);
    ASSERT_EQ(probe.Count(AVMEDIA_TYPE_VIDEO), 1);
    ASSERT_EQ(probe.Count(AVMEDIA_TYPE_AUDIO), 1);
    const auto* video = probe.First(AVMEDIA_TYPE_VIDEO);
    const auto* audio = probe.First(AVMEDIA_TYPE_AUDIO);
    EXPECT_EQ(video->codec, c.videoCodec);
    EXPECT_EQ(audio->codec, c.audioCodec);
    EXPECT_EQ(video->width, c.width ? c.width : c.spec.width);
    EXPECT_EQ(video->height, c.height ? c.height : c.spec.height);
    if (video->frameRate.num > 0) EXPECT_NEAR(av_q2d(video->frameRate), fps, 0.01);
    EXPECT_EQ(video->rotation, c.rotation);
    if (c.videoTag) EXPECT_EQ(video->codecTag, c.videoTag);

    // The clip holds the source frames of its planned time, within one frame at either end.
    std::vector<int> indices = scissel::testmedia::DecodeFrameIndices(run.written[i]);
    ASSERT_FALSE(indices.empty());
    // Where the input's own times hold its first picture longer than one frame (a container whose
    // second picture comes a frame late), the first clip shows it that long.
    if (i == 0 && indices.size() > 2 && indices[0] == indices[1]) indices.erase(indices.begin());
    const double start = c.bounds[i];
    // A clip that runs to the input's end holds its last picture whole: an input of 6 s at
    // 29.97 fps holds 180 pictures, 6.006 s. The picture shown at a cut opens the next clip, so
    // that clip counts from the cut to the input's real end, not to its round length.
    const double stop = c.bounds[i + 1] == c.spec.seconds ? inputEnd : c.bounds[i + 1];
    EXPECT_NEAR(indices.front(), start * fps, 1.01);
    EXPECT_NEAR(indices.back(), stop * fps - 1, 1.01);
    EXPECT_NEAR(indices.size() / fps, stop - start, 1.01 / fps);
    for (size_t k = 1; k < indices.size(); ++k) {
      ASSERT_EQ(indices[k], indices[k - 1] + 1) << "frame " << k << " of the clip";
    }
    // The sound of the same seconds.
    const std::vector<int> seconds = scissel::testmedia::DecodeAudioSeconds(run.written[i]);
    ASSERT_FALSE(seconds.empty());
    EXPECT_NEAR(seconds.front(), std::floor(start), 1);
    EXPECT_NEAR(seconds.back(), std::ceil(stop) - 1, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, SplitEndToEnd, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

// ---- What the driver refuses, as the dialog does when it loads an input ----

TEST(SplitRunRefuses, InputsTheDialogRefuses) {
  const std::string folder = OutputFolder("refusals");
  struct Case {
    std::string input;
    std::string message;
  };
  std::vector<Case> cases{{folder + "missing.avi", "cannot read the input file"},
                          {folder, "Invalid source video, it's a directory"}};
  // What is no regular file is named for what it is: a pipe, a device (through a link), a socket.
  const auto notRegular = [&](const std::string& path, const char* kind) {
    cases.push_back({path, "cannot read the input file '" + path + "': it is not a regular file but " + kind});
  };
  ASSERT_EQ(mkfifo((folder + "pipe.avi").c_str(), 0644), 0);
  notRegular(folder + "pipe.avi", "a named pipe (FIFO)");
  fs::create_symlink("/dev/null", folder + "device.avi");
  notRegular(folder + "device.avi", "a character device");
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = folder + "socket.avi";
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
  ASSERT_EQ(bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  notRegular(socketPath, "a socket");
  {
    const std::string text = folder + "text.avi";
    FILE* f = fopen(text.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("not a video at all\n", f);
    fclose(f);
    cases.push_back({text, "is not a video file that can be read"});
  }
  FixtureSpec spec = Spec("mp4", 2);
  spec.noAudio = true;
  try {
    cases.push_back({scissel::testmedia::MakeFixture(spec), "needs both a video and an audio stream"});
    spec.noAudio = false;
    spec.noVideo = true;
    cases.push_back({scissel::testmedia::MakeFixture(spec), "needs both a video and an audio stream"});
  } catch (const scissel::testmedia::MissingEncoder&) {
  }
  const std::string out = OutputFolder("refusals-out");
  for (const Case& c : cases) {
    RunResult run = RunSplit({"--input", c.input, "--output", out, "--mode", "count"});
    EXPECT_EQ(run.exitCode, 2) << c.input;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
  }
  EXPECT_TRUE(fs::is_empty(out));
  close(sock);
}

TEST(SplitRunRefuses, BadRequests) {
  FixtureSpec spec = Spec("avi", 4);
  SCISSEL_FIXTURE_OR_SKIP(input, spec);
  const std::string out = OutputFolder("bad-requests");
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--mode", "selection", "--start", "1", "--stop", "2.5"}, "at least 2 seconds"},
      {{"--mode", "selection", "--start", "5", "--stop", "9"}, "outside the input"},
      {{"--mode", "count", "--clips", "1"}, "out of range"},
      {{"--mode", "sideways"}, "not 'sideways'"},
      {{"--mode", "count", "--resize", "stretch"}, "needs --width and --height"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"--input", input, "--output", out};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult run = RunSplit(args);
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
  }
  RunResult run = RunSplit({"--input", input, "--output", out + "missing/", "--mode", "count"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.output.find("output folder"), std::string::npos) << run.output;
  EXPECT_TRUE(fs::is_empty(out));
}

// ---- Windows Media input: clip by clip through the timeline path ----

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An indexed input is split as it is; an unindexed one is first copied into an indexed file beside
// it, which the split reads. Either way the input stays as it was, and every clip is a Windows
// Media file with one video and one audio stream, the clips adding up to the input's length.
TEST(TimelineSplit, IndexedAndUnindexedWindowsMedia) {
  struct Case {
    const char* name;
    bool unindexed;
    int clips;
  } cases[] = {{"wmv_indexed", false, 2}, {"wmv_unindexed", true, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureSpec spec = Spec("asf", 6);
    spec.unindexed = c.unindexed;
    SCISSEL_FIXTURE_OR_SKIP(fixture, spec);
    // A private copy, so the index copy lands in this test's folder.
    const std::string in = OutputFolder(std::string(c.name) + "-in");
    const std::string input = in + "movie.wmv";
    fs::copy_file(fixture, input);
    const std::string before = ReadBytes(input);
    const std::string out = OutputFolder(std::string(c.name) + "-out");

    RunResult run =
        RunSplit({"--input", input, "--output", out, "--mode", "count", "--clips", std::to_string(c.clips)});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ASSERT_EQ(run.written.size(), static_cast<size_t>(c.clips)) << run.output;
    double total = 0;
    for (int i = 0; i < c.clips; ++i) {
      EXPECT_EQ(run.written[static_cast<size_t>(i)], out + "movie_" + std::to_string(i + 1) + ".wmv");
      const auto probe = scissel::testmedia::Probe(run.written[static_cast<size_t>(i)]);
      EXPECT_EQ(probe.container, "asf");
      EXPECT_EQ(probe.Count(AVMEDIA_TYPE_VIDEO), 1);
      EXPECT_EQ(probe.Count(AVMEDIA_TYPE_AUDIO), 1);
      total += scissel::testmedia::AsfPicturesSeconds(probe);
    }
    EXPECT_NEAR(total, 6.0, 0.5);
    EXPECT_TRUE(ReadBytes(input) == before) << "the input was changed";
    EXPECT_EQ(fs::exists(in + "movie_idx.wmv"), c.unindexed);
  }
}

}  // namespace
