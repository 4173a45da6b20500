// The shape of the picture through split_run: inputs whose pixels are not square (a 16:9 DVD, an
// MP4 with a pasp box, an AVI of PAL DV's shape, a Matroska file with a display size) give clips
// that are shown at the input's shape in every resize mode. Read back as people check it: ffprobe's
// sample and display aspect, and the picture inside the padding of the first decoded frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/SplitRunOutput.h"
#include "tests/media/test_media.h"

using scissel::testmedia::FixtureSpec;

namespace {

std::string CommandOutput(const std::string& command) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return text;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  pclose(pipe);
  return text;
}

// ffprobe's key=value lines for the first video stream.
std::map<std::string, std::string> ProbeVideo(const std::string& path) {
  const std::string text = CommandOutput(
      "ffprobe -v error -select_streams v:0 -show_entries "
      "stream=width,height,sample_aspect_ratio,display_aspect_ratio -of default=nw=1 " +
      Quote(path));
  std::map<std::string, std::string> entries;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) entries[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return entries;
}

// "64:45" as a number; a square pixel for what ffprobe prints when the file states none.
double Ratio(const std::string& text) {
  int num = 0, den = 0;
  if (std::sscanf(text.c_str(), "%d:%d", &num, &den) != 2 || num <= 0 || den <= 0) return 1.0;
  return static_cast<double>(num) / den;
}

// The rectangle of the first picture that is not black padding: the fixture's picture is grey at
// its edges, the padding black.
struct Content {
  int width = 0, height = 0;
};
Content PictureInsidePadding(const std::string& path, int width, int height) {
  const std::string gray =
      CommandOutput("ffmpeg -v error -i " + Quote(path) + " -frames:v 1 -f rawvideo -pix_fmt gray -");
  Content content;
  if (width <= 0 || height <= 0 || gray.size() != static_cast<size_t>(width) * height) return content;
  auto at = [&](int x, int y) { return static_cast<unsigned char>(gray[static_cast<size_t>(y) * width + x]); };
  int top = height, bottom = -1, left = width, right = -1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (at(x, y) > 60) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        left = std::min(left, x);
        right = std::max(right, x);
      }
  if (bottom >= top && right >= left) content = {right - left + 1, bottom - top + 1};
  return content;
}

struct AspectInput {
  const char* name;
  const char* container;
  AVCodecID video;
  int width, height;
  AVRational sampleAspect;  // 0/1: the input states none
};

struct ResizeCase {
  const char* name;
  std::vector<std::string> args;
};

const AspectInput kInputs[] = {
    {"mpeg2_ps_dvd_16x9", "mpeg", AV_CODEC_ID_MPEG2VIDEO, 720, 576, {64, 45}},
    {"h264_mp4_pasp_4x3", "mp4", AV_CODEC_ID_NONE, 320, 240, {4, 3}},
    {"mpeg4_avi_pal_dv_shape", "avi", AV_CODEC_ID_MPEG4, 360, 288, {16, 15}},
    {"mkv_ntsc_wide", "matroska", AV_CODEC_ID_NONE, 352, 240, {40, 33}},
    {"mp4_square", "mp4", AV_CODEC_ID_NONE, 320, 180, {0, 1}},
};

const ResizeCase kResizes[] = {
    {"none", {"--resize", "none"}},
    {"keep", {"--resize", "keep", "--width", "320", "--height", "240"}},
    {"stretch", {"--resize", "stretch", "--width", "320", "--height", "240"}},
};

TEST(SplitAspect, ClipsAreShownAtTheInputsShape) {
  for (const AspectInput& in : kInputs) {
    FixtureSpec spec;
    spec.container = in.container;
    spec.video = in.video;
    spec.width = in.width;
    spec.height = in.height;
    spec.sampleAspect = in.sampleAspect;
    spec.seconds = 4;
    SCISSEL_FIXTURE_OR_SKIP(input, spec);
    const double inputSar = in.sampleAspect.num > 0 ? av_q2d(in.sampleAspect) : 1.0;
    const double inputShape = in.width * inputSar / in.height;
    // The fixture states what the case says: ffprobe reads the shape back from the input itself.
    ASSERT_NEAR(Ratio(ProbeVideo(input)["sample_aspect_ratio"]), inputSar, 1e-6) << in.name;

    for (const ResizeCase& resize : kResizes) {
      SCOPED_TRACE(std::string(in.name) + " resize " + resize.name);
      const std::string folder = FreshFolder("split-aspect", std::string(in.name) + "-" + resize.name);
      std::vector<std::string> args{"--input",   input,     "--output", folder,   "--mode",
                                    "selection", "--start", "1",        "--stop", "3"};
      args.insert(args.end(), resize.args.begin(), resize.args.end());
      const RunResult run = RunSplit(args);
      ASSERT_EQ(run.exitCode, 0) << run.output;
      ASSERT_EQ(run.written.size(), 1u) << run.output;

      std::map<std::string, std::string> clip = ProbeVideo(run.written[0]);
      const int width = std::atoi(clip["width"].c_str());
      const int height = std::atoi(clip["height"].c_str());
      const double sar = Ratio(clip["sample_aspect_ratio"]);
      const bool none = std::string(resize.name) == "none";
      const bool stretch = std::string(resize.name) == "stretch";
      // "none" keeps the stored size and states the input's pixel shape; the others are square-pixel
      // at the asked size.
      EXPECT_EQ(width, none ? in.width : 320);
      EXPECT_EQ(height, none ? in.height : 240);
      EXPECT_NEAR(sar, none ? inputSar : 1.0, 0.01) << "sample_aspect_ratio=" << clip["sample_aspect_ratio"];
      // A file that states no shape ("N/A") is shown at its stored size.
      const std::string& dar = clip["display_aspect_ratio"];
      EXPECT_NEAR(dar == "N/A" ? static_cast<double>(width) / height : Ratio(dar), width * sar / height, 0.02)
          << "display_aspect_ratio=" << dar;

      // The picture as shown: the input's shape ("keep" pads it inside the asked size), or the
      // asked shape for a stretched one.
      const Content content = PictureInsidePadding(run.written[0], width, height);
      ASSERT_GT(content.width, 0);
      const double shown = content.width * sar / content.height;
      EXPECT_NEAR(shown, stretch ? 320.0 / 240 : inputShape, 0.03 * inputShape)
          << "picture " << content.width << "x" << content.height << " in " << width << "x" << height;
    }
  }
}

}  // namespace
