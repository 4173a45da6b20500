// The encoding engine end to end: synthetic pictures and PCM in, files read back with FFmpeg.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/encoding/EncodeEngine.h"
#include "tests/engine/MediaCheck.h"
#include "tests/engine/Synthetic.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

// One row per output format: the first group of fields drives OpenCase and the picture and audio
// loop, and the expect* fields are checked against what ReadMedia finds in the written file.
struct EncodeCase {
  const char* name;
  // OpenCase branches on this value: the MPEG family calls SetMpegFormat or SetMpegPreset, the MP4
  // family calls SetMp4Format with index, and any other value calls SetCustomFormat with
  // shortName.
  int family;             // ENCODE_FAMILY_*
  unsigned index;         // MPEG mode or MP4 brand
  // This also becomes the output file's extension; rows with null write "out.bin".
  const char* shortName;  // custom formats
  // For the MPEG family this and the other codec fields are never read, because OpenCase returns
  // before any codec setter.
  int videoCodec;         // family 1 and 2; AV_CODEC_ID_NONE with a name
  const char* videoName;
  int audioCodec;
  const char* audioName;
  int audioBitRate, audioSampleRate, audioChannels;
  int bits;  // input picture depth
  // OpenCase turns false into a negative input height (-240) and true into a positive one, and
  // MakeMarkedPicture receives the same flag so the pixel rows match.
  bool bottomUp;
  // With 0 the engine gets audio disabled, no audio packets are sent, and the test expects a
  // near-silent track lasting kFrames / expectFps seconds.
  int inputRate, inputChannels;  // 0: no audio input (silence)
  // expected
  AVCodecID expectVideo, expectAudio;
  int expectWidth, expectHeight;
  // Compared within 0.01, so the NTSC rows give 30000.0 / 1001 (about 29.97) rather than 30.
  double expectFps;
  int expectSampleRate;
  // Used only as a ceiling: the test requires the encoded video bits to stay below twice this
  // value, e.g. 800000 allows under 1,600,000 bits, or 200,000 bytes.
  int expectVideoBitRate;
  // The PCM row expects the exact uncompressed rate, 44100 * 2 channels * 16 bits = 1411200.
  int expectAudioBitRate;  // 0: the codec's rate varies
};

// OpenCase passes this to SetVideoCodec for the MP4 and custom families, which is why those rows
// all expect 800000; the MPEG rows carry their own figure because that path never uses this
// constant.
constexpr int kVideoBitRate = 800000;

// MPEG indexes 0 and 1 go to SetMpegFormat, and indexes 2 to 7 go to SetMpegPreset(index - 2), so
// "vcd_pal" at index 2 opens preset 0.
const EncodeCase kCases[] = {
    {"mpeg1",
     ENCODE_FAMILY_MPEG,
     0,
     nullptr,
     0,
     nullptr,
     0,
     nullptr,
     0,
     0,
     0,
     24,
     true,
     44100,
     2,
     AV_CODEC_ID_MPEG1VIDEO,
     AV_CODEC_ID_MP2,
     320,
     240,
     25,
     44100,
     1700000,
     224000},
    {"mpeg2",
     ENCODE_FAMILY_MPEG,
     1,
     nullptr,
     0,
     nullptr,
     0,
     nullptr,
     0,
     0,
     0,
     32,
     false,
     22050,
     1,
     AV_CODEC_ID_MPEG2VIDEO,
     AV_CODEC_ID_MP2,
     320,
     240,
     25,
     44100,
     4200000,
     224000},
    {"vcd_pal",
     ENCODE_FAMILY_MPEG,
     2,
     nullptr,
     0,
     nullptr,
     0,
     nullptr,
     0,
     0,
     0,
     32,
     true,
     44100,
     2,
     AV_CODEC_ID_MPEG1VIDEO,
     AV_CODEC_ID_MP2,
     352,
     288,
     25,
     44100,
     1150000,
     224000},
    {"vcd_ntsc",
     ENCODE_FAMILY_MPEG,
     3,
     nullptr,
     0,
     nullptr,
     0,
     nullptr,
     0,
     0,
     0,
     24,
     false,
     48000,
     2,
     AV_CODEC_ID_MPEG1VIDEO,
     AV_CODEC_ID_MP2,
     352,
     240,
     30000.0 / 1001,
     44100,
     1150000,
     224000},
    {"svcd_pal",
     ENCODE_FAMILY_MPEG,
     4,
     nullptr,
     0,
     nullptr,
     0,
     nullptr,
     0,
     0,
     0,
     24,
     true,
     0,
     0,
     AV_CODEC_ID_MPEG2VIDEO,
     AV_CODEC_ID_MP2,
     480,
     576,
     25,
     44100,
     2040000,
     224000},
    {"svcd_ntsc",
     ENCODE_FAMILY_MPEG,
     5,
     nullptr,
     0,
     nullptr,
     0,
     nullptr,
     0,
     0,
     0,
     32,
     true,
     44100,
     2,
     AV_CODEC_ID_MPEG2VIDEO,
     AV_CODEC_ID_MP2,
     480,
     480,
     30000.0 / 1001,
     44100,
     2040000,
     224000},
    {"dvd_pal",
     ENCODE_FAMILY_MPEG,
     6,
     nullptr,
     0,
     nullptr,
     0,
     nullptr,
     0,
     0,
     0,
     32,
     true,
     44100,
     2,
     AV_CODEC_ID_MPEG2VIDEO,
     AV_CODEC_ID_AC3,
     720,
     576,
     25,
     48000,
     6000000,
     448000},
    {"dvd_ntsc",
     ENCODE_FAMILY_MPEG,
     7,
     nullptr,
     0,
     nullptr,
     0,
     nullptr,
     0,
     0,
     0,
     24,
     false,
     0,
     0,
     AV_CODEC_ID_MPEG2VIDEO,
     AV_CODEC_ID_AC3,
     720,
     480,
     30000.0 / 1001,
     48000,
     6000000,
     448000},
    {"brand_3gp",
     ENCODE_FAMILY_MP4,
     0,
     nullptr,
     -1,
     "mpeg4",
     -1,
     "aac",
     64000,
     24000,
     2,
     24,
     true,
     44100,
     2,
     AV_CODEC_ID_MPEG4,
     AV_CODEC_ID_AAC,
     320,
     240,
     25,
     24000,
     800000,
     0},
    {"brand_3g2",       ENCODE_FAMILY_MP4, 1,   nullptr, -1, "mpeg4", -1,     "aac", 64000, 24000, 1, 32, true, 8000, 1,
     AV_CODEC_ID_MPEG4, AV_CODEC_ID_AAC,   320, 240,     25, 24000,   800000, 0},
    {"brand_psp",
     ENCODE_FAMILY_MP4,
     2,
     nullptr,
     -1,
     "mpeg4",
     -1,
     "aac",
     96000,
     48000,
     2,
     24,
     false,
     44100,
     2,
     AV_CODEC_ID_MPEG4,
     AV_CODEC_ID_AAC,
     320,
     240,
     25,
     48000,
     800000,
     0},
    {"brand_ipod",
     ENCODE_FAMILY_MP4,
     3,
     nullptr,
     AV_CODEC_ID_H264,
     nullptr,
     -1,
     "aac",
     128000,
     44100,
     2,
     32,
     true,
     0,
     0,
     AV_CODEC_ID_H264,
     AV_CODEC_ID_AAC,
     320,
     240,
     25,
     44100,
     800000,
     0},
    {"brand_mp4",
     ENCODE_FAMILY_MP4,
     4,
     nullptr,
     -1,
     "mpeg4",
     -1,
     "aac",
     64000,
     24000,
     2,
     32,
     true,
     44100,
     2,
     AV_CODEC_ID_MPEG4,
     AV_CODEC_ID_AAC,
     320,
     240,
     25,
     24000,
     800000,
     0},
    {"brand_mov",
     ENCODE_FAMILY_MP4,
     5,
     nullptr,
     AV_CODEC_ID_H264,
     nullptr,
     AV_CODEC_ID_AC3,
     nullptr,
     192000,
     48000,
     2,
     24,
     true,
     44100,
     2,
     AV_CODEC_ID_H264,
     AV_CODEC_ID_AC3,
     320,
     240,
     25,
     48000,
     800000,
     192000},
    {"custom_avi",
     ENCODE_FAMILY_CUSTOM,
     0,
     "avi",
     AV_CODEC_ID_MPEG4,
     nullptr,
     AV_CODEC_ID_MP3,
     nullptr,
     128000,
     44100,
     2,
     24,
     true,
     44100,
     2,
     AV_CODEC_ID_MPEG4,
     AV_CODEC_ID_MP3,
     320,
     240,
     25,
     44100,
     800000,
     128000},
    {"custom_flv",
     ENCODE_FAMILY_CUSTOM,
     0,
     "flv",
     AV_CODEC_ID_FLV1,
     nullptr,
     AV_CODEC_ID_MP3,
     nullptr,
     64000,
     22050,
     1,
     32,
     true,
     44100,
     2,
     AV_CODEC_ID_FLV1,
     AV_CODEC_ID_MP3,
     320,
     240,
     25,
     22050,
     800000,
     64000},
    {"custom_matroska",
     ENCODE_FAMILY_CUSTOM,
     0,
     "matroska",
     AV_CODEC_ID_H264,
     nullptr,
     AV_CODEC_ID_VORBIS,
     nullptr,
     96000,
     44100,
     2,
     24,
     false,
     44100,
     2,
     AV_CODEC_ID_H264,
     AV_CODEC_ID_VORBIS,
     320,
     240,
     25,
     44100,
     800000,
     0},
    {"custom_mpegts",
     ENCODE_FAMILY_CUSTOM,
     0,
     "mpegts",
     AV_CODEC_ID_MPEG2VIDEO,
     nullptr,
     AV_CODEC_ID_MP2,
     nullptr,
     128000,
     48000,
     2,
     32,
     true,
     44100,
     2,
     AV_CODEC_ID_MPEG2VIDEO,
     AV_CODEC_ID_MP2,
     320,
     240,
     25,
     48000,
     800000,
     128000},
    {"custom_asf",
     ENCODE_FAMILY_CUSTOM,
     0,
     "asf",
     AV_CODEC_ID_WMV2,
     nullptr,
     AV_CODEC_ID_WMAV2,
     nullptr,
     64000,
     44100,
     2,
     24,
     true,
     44100,
     2,
     AV_CODEC_ID_WMV2,
     AV_CODEC_ID_WMAV2,
     320,
     240,
     25,
     44100,
     800000,
     0},
    {"custom_nut",
     ENCODE_FAMILY_CUSTOM,
     0,
     "nut",
     AV_CODEC_ID_MPEG4,
     nullptr,
     AV_CODEC_ID_PCM_S16LE,
     nullptr,
     0,
     44100,
     2,
     32,
     false,
     0,
     0,
     AV_CODEC_ID_MPEG4,
     AV_CODEC_ID_PCM_S16LE,
     320,
     240,
     25,
     44100,
     800000,
     1411200},
};

// 25 pictures at the 25/1 rate requested in OpenCase make exactly one second of input video.
constexpr int kInputWidth = 320, kInputHeight = 240, kFrames = 25;

// Opens the file of one case; returns the engine's result.
HRESULT OpenCase(CEncodeEngine& engine, const EncodeCase& c, const std::string& path) {
  // The path must be set before the format call at the end, since that call's result is what the
  // test asserts as the open result.
  engine.SetOutputPath(path.c_str());
  // The sign of the height carries the row order: a top-down case sends -240.
  engine.SetInputVideo(kInputWidth, c.bottomUp ? kInputHeight : -kInputHeight, c.bits);
  // Audio is enabled only when the case has an input rate, so rows with 0 pass enabled=false with
  // rate and channels of 0.
  engine.SetInputAudio(c.inputRate > 0, c.inputRate, c.inputChannels);
  // The source rectangle covers the whole 320x240 input picture.
  engine.SetSourceRect(0, kInputWidth, 0, kInputHeight, 0);
  // This branch returns the format call's result directly, so the codec setters below are skipped
  // for MPEG.
  if (c.family == ENCODE_FAMILY_MPEG)
    return c.index < 2 ? engine.SetMpegFormat(c.index, 320, 240, 25, 1) : engine.SetMpegPreset(c.index - 2);
  // A codec name wins over an id: with a name the id sent is -1, while "brand_ipod" sends
  // AV_CODEC_ID_H264 with a null name.
  engine.SetVideoCodec(c.videoName ? -1 : c.videoCodec, c.videoName, kVideoBitRate, 320, 240, 25, 1);
  engine.SetAudioCodec(c.audioName ? -1 : c.audioCodec, c.audioName, c.audioBitRate, c.audioSampleRate,
                       c.audioChannels);
  // Only this call's result is returned; the results of SetVideoCodec and SetAudioCodec are not
  // checked here.
  return c.family == ENCODE_FAMILY_MP4 ? engine.SetMp4Format(c.index) : engine.SetCustomFormat(c.shortName);
}

// Lets gtest print a failing parameter as its case name instead of a raw byte dump of the struct.
void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.name; }

class EncodeCaseTest : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeCaseTest, WritesBothStreamsWithEveryFrameAndTheAudioSent) {
  const EncodeCase& c = GetParam();
  // For example, "custom_avi" writes "case_custom_avi/out.avi", and every MPEG or MP4 row writes
  // "out.bin".
  std::string path = TestDir(std::string("case_") + c.name) + "/out." + (c.shortName ? c.shortName : "bin");
  CEncodeEngine engine;
  // On failure the engine's last error text is streamed into the assertion message, as on each
  // engine call below.
  ASSERT_EQ(OpenCase(engine, c, path), S_OK) << engine.GetLastError().GetString();
  ASSERT_EQ(engine.WriteHeader(), S_OK) << engine.GetLastError().GetString();

  // One second of pictures; the audio comes in packets of uneven size, one after each picture.
  int64_t audioSent = 0;
  for (int i = 0; i < kFrames; ++i) {
    CMuxPacket video = VideoPacket(MakeMarkedPicture(kInputWidth, kInputHeight, c.bits, c.bottomUp, i));
    ASSERT_EQ(engine.EncodePacket(&video), S_OK) << engine.GetLastError().GetString();
    if (c.inputRate > 0) {
      // The target is the running total of samples owed after picture i, so each packet sends only
      // the difference and the total reaches exactly inputRate after the last picture without
      // rounding drift: at 44100 Hz, i = 0 gives 1764 and i = 24 gives 44100.
      int64_t target = static_cast<int64_t>(c.inputRate) * (i + 1) / kFrames;
      CMuxPacket audio =
          AudioPacket(MakeTone(c.inputRate, c.inputChannels, static_cast<int>(target - audioSent), 440.0, audioSent));
      audioSent = target;
      ASSERT_EQ(engine.EncodePacket(&audio), S_OK) << engine.GetLastError().GetString();
    }
  }
  // The output must be closed before ReadMedia opens the file, and GetVideoBytes is read only
  // after the close.
  ASSERT_EQ(engine.CloseOutput(), S_OK) << engine.GetLastError().GetString();
  int64_t videoBytes = engine.GetVideoBytes();
  // CloseOutput is expected to leave no output open.
  EXPECT_FALSE(engine.IsOutputOpen());

  MediaReport r = ReadMedia(path, {}, true);
  ASSERT_TRUE(r.opened);
  EXPECT_EQ(r.videoStreams, 1);
  EXPECT_EQ(r.audioStreams, 1);
  EXPECT_EQ(r.videoCodec, c.expectVideo);
  EXPECT_EQ(r.audioCodec, c.expectAudio);
  EXPECT_EQ(r.width, c.expectWidth);
  EXPECT_EQ(r.height, c.expectHeight);
  EXPECT_NEAR(r.frameRate, c.expectFps, 0.01);
  EXPECT_EQ(r.sampleRate, c.expectSampleRate);
  // Every picture sent is in the file, in order.
  ASSERT_EQ(r.frames, kFrames);
  // Picture i was built with mark i, so this checks that no picture was dropped, duplicated or
  // reordered.
  for (int i = 0; i < kFrames; ++i) EXPECT_EQ(r.frameMarks[i], i) << "picture " << i;
  // One second of sound (or of silence), give or take the codec's framing.
  double seconds = c.inputRate > 0 ? 1.0 : kFrames / c.expectFps;
  EXPECT_NEAR(static_cast<double>(r.audioSamples) / r.sampleRate, seconds, 0.08);
  if (c.inputRate > 0) {
    // A 440 Hz tone should come back loud, with an RMS above 0.2, and with about 440 zero
    // crossings per second, give or take 30.
    EXPECT_GT(r.audioRms, 0.2);
    EXPECT_NEAR(r.audioCrossingsPerSecond, 440.0, 30.0);
  } else {
    // Without input the track must be near silence, with an RMS below 0.01.
    EXPECT_LT(r.audioRms, 0.01);
  }
  // The video encoders run by bit rate with a wide tolerance, so one second of noisy pictures stays
  // below twice the budget; constant-rate audio codecs report exactly theirs.
  EXPECT_GT(videoBytes, 0);
  // videoBytes * 8 is the video bits for one second, so it compares directly with a
  // bits-per-second figure.
  EXPECT_LT(static_cast<double>(videoBytes) * 8, 2.0 * c.expectVideoBitRate);
  if (c.expectAudioBitRate > 0) {
    // Exact equality is checked only for codecs with a fixed rate; rows with 0 skip it.
    EXPECT_EQ(r.audioBitRate, c.expectAudioBitRate);
  }
}

// The generator names each test after its case, so every name in kCases must be unique and use
// only letters, digits and underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(AllFamilies, EncodeCaseTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<EncodeCase>& info) { return std::string(info.param.name); });

}  // namespace
