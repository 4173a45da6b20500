// Interlaced input through the driver: pictures that hold two fields of different moments keep
// them, coded as fields and with their order stated, where the output codec can code fields and
// the picture keeps its height; elsewhere they are made whole pictures, so no clip combs. The
// inputs are truly interlaced (a 50 or 59.94 fps film woven into pictures of two fields by FFmpeg's
// own filter) and every clip is read back with FFmpeg's field detector and its stated order.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/SplitRunOutput.h"

namespace fs = std::filesystem;

namespace {

// What FFmpeg's command line prints of one command (its standard error too); "" when it fails.
std::string CommandOutput(const std::string& command) {
  std::string output;
  FILE* pipe = popen((command + " 2>&1 </dev/null").c_str(), "r");
  if (!pipe) return "";
  char line[4096];
  while (fgets(line, sizeof line, pipe)) output += line;
  return pclose(pipe) == 0 ? output : "";
}

struct InterlacedInput {
  const char* file;  // name, whose extension chooses the container
  const char* size;  // WxH
  const char* fieldRate;
  bool topFirst;
  const char* codec;  // FFmpeg's encoder, told to code fields where it can
};

// A film at the field rate, each two pictures woven into one of two fields (the first picture's
// lines in the first field), coded as fields with the order stated; two seconds with sound.
std::string MakeInterlaced(const InterlacedInput& in, const std::string& folder) {
  const std::string path = folder + in.file;
  const std::string codec = in.codec;
  const std::string fields = std::string(" -flags +ildct+ilme -top ") + (in.topFirst ? "1" : "0");
  const std::string command = std::string("ffmpeg -v error -y -f lavfi -i testsrc2=size=") + in.size +
                              ":rate=" + in.fieldRate +
                              " -f lavfi -i sine=sample_rate=48000 -t 2 -vf tinterlace=mode=" +
                              (in.topFirst ? "interleave_top" : "interleave_bottom") + " -c:v " + codec + fields +
                              " -b:v 6M -c:a " + (codec == "mpeg2video" ? "mp2" : "aac") + " " + Quote(path);
  return CommandOutput(command).empty() && fs::exists(path) ? path : "";
}

struct FieldsSeen {
  int top = 0, bottom = 0, whole = 0, undetermined = 0;
  int Pictures() const { return top + bottom + whole + undetermined; }
};

// FFmpeg's field detector over every picture of the file (its verdict over several pictures).
FieldsSeen DetectFields(const std::string& path) {
  const std::string log = CommandOutput("ffmpeg -hide_banner -nostats -i " + Quote(path) + " -an -vf idet -f null -");
  FieldsSeen seen;
  const size_t at = log.find("Multi frame detection:");
  if (at != std::string::npos)
    std::sscanf(log.c_str() + at, "Multi frame detection: TFF: %d BFF: %d Progressive: %d Undetermined: %d", &seen.top,
                &seen.bottom, &seen.whole, &seen.undetermined);
  return seen;
}

// The field order the file states for its video ("tt", "bb", "progressive", "unknown").
std::string StatedFieldOrder(const std::string& path) {
  std::string order = CommandOutput(
      "ffprobe -v error -select_streams v:0 -show_entries stream=field_order "
      "-of default=nw=1:nk=1 " +
      Quote(path));
  // A transport stream names its streams twice, once in its program.
  return order.substr(0, order.find_first_of("\r\n"));
}

enum class Expect { kTopFirst, kBottomFirst, kWhole };

struct FieldsCase {
  const char* name;
  InterlacedInput input;
  std::vector<std::string> args;  // mode and size after --input and --output
  size_t clips;
  Expect expect;
};

void PrintTo(const FieldsCase& c, std::ostream* os) { *os << c.name; }

const std::vector<std::string> kTwoClips = {"--mode", "count", "--clips", "2"};

std::vector<FieldsCase> Cases() {
  const InterlacedInput pal{"pal.mpg", "720x576", "50", true, "mpeg2video"};
  std::vector<std::string> resized = kTwoClips;
  resized.insert(resized.end(), {"--resize", "stretch", "--width", "352", "--height", "288"});
  std::vector<std::string> palSize = kTwoClips;  // the input's own size, given as a size
  palSize.insert(palSize.end(), {"--resize", "keep", "--width", "720", "--height", "576"});
  return {
      {"ps_576_top_first", pal, kTwoClips, 2, Expect::kTopFirst},
      {"ps_576_given_its_own_size", pal, palSize, 2, Expect::kTopFirst},
      {"ts_480_bottom_first",
       {"ntsc.ts", "720x480", "60000/1001", false, "mpeg2video"},
       kTwoClips,
       2,
       Expect::kBottomFirst},
      {"mp4_h264_top_first", {"h264.mp4", "720x576", "50", true, "libx264"}, kTwoClips, 2, Expect::kTopFirst},
      // Scaled in height: the fields are made whole pictures before the scaler mixes their lines.
      {"ps_576_resized", pal, resized, 2, Expect::kWhole},
  };
}

class SplitFields : public ::testing::TestWithParam<FieldsCase> {};

TEST_P(SplitFields, ClipsKeepTheFieldsOrMakeWholePictures) {
  const FieldsCase& c = GetParam();
  const std::string input = MakeInterlaced(c.input, FreshFolder("split-fields", std::string(c.name) + "-input"));
  if (input.empty()) GTEST_SKIP() << "ffmpeg cannot write " << c.input.file << " here";
  // The input is what it claims: two fields in every picture, in the order it states.
  const FieldsSeen source = DetectFields(input);
  ASSERT_GT(source.Pictures(), 40);
  ASSERT_GT(c.input.topFirst ? source.top : source.bottom, source.Pictures() * 9 / 10);
  ASSERT_EQ(StatedFieldOrder(input), c.input.topFirst ? "tt" : "bb");

  const std::string folder = FreshFolder("split-fields", c.name);
  std::vector<std::string> args{"--input", input, "--output", folder};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const RunResult run = RunSplit(args);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  ASSERT_EQ(run.written.size(), c.clips) << run.output;

  int pictures = 0;
  for (const std::string& clip : run.written) {
    SCOPED_TRACE(clip);
    const FieldsSeen seen = DetectFields(clip);
    pictures += seen.Pictures();
    ASSERT_GT(seen.Pictures(), 15);
    const std::string stated = StatedFieldOrder(clip);
    switch (c.expect) {
      case Expect::kTopFirst:
        EXPECT_EQ(stated, "tt");
        EXPECT_GT(seen.top, seen.Pictures() * 9 / 10);
        EXPECT_EQ(seen.bottom, 0);
        break;
      case Expect::kBottomFirst:
        EXPECT_EQ(stated, "bb");
        EXPECT_GT(seen.bottom, seen.Pictures() * 9 / 10);
        EXPECT_EQ(seen.top, 0);
        break;
      case Expect::kWhole:
        EXPECT_EQ(stated, "progressive");
        // Whole pictures: the detector finds no fields of different moments in them.
        EXPECT_LE(seen.top + seen.bottom, seen.Pictures() / 10)
            << "top first " << seen.top << ", bottom first " << seen.bottom << ", whole " << seen.whole;
        break;
    }
  }
  // Every picture once: the deinterlacer gives back the last picture of each clip it holds.
  EXPECT_EQ(pictures, source.Pictures());
}

INSTANTIATE_TEST_SUITE_P(Inputs, SplitFields, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<FieldsCase>& info) { return std::string(info.param.name); });

}  // namespace
