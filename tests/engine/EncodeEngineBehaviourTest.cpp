// The encoding engine's geometry, its argument checks, its error texts and its handling of bad or
// unusual input.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/encoding/EncodeEngine.h"
#include "platform/dshow/mediatype.h"
#include "tests/engine/MediaCheck.h"
#include "tests/engine/Synthetic.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

// Each colour's channels differ by 170 or more, far beyond ExpectColour's default tolerance of 24,
// so a swapped or mixed channel cannot pass as the right colour.
const Rgb kWhite{255, 255, 255}, kRed{220, 30, 30}, kGreen{30, 200, 30}, kBlue{30, 30, 220};

// An engine writing uncompressed video and PCM into AVI, so pixels survive for checking.
struct RawOutput {
  CEncodeEngine engine;
  std::string path;
  // The input picture as given to SetInputVideo. Open passes bottom-up rows as a positive height
  // and top-down rows as a negative one.
  int inputWidth, inputHeight, bits;
  bool bottomUp;

  int videoCodec = AV_CODEC_ID_RAWVIDEO;  // or a coded one whose pictures keep their levels
  // Raw video takes 0; PadPixels sets 8000000 for a coded case.
  int videoBitRate = 0;

  // The output is out.avi in the test's own folder from TestDir(name), so the tests write distinct
  // files.
  RawOutput(const std::string& name, int w, int h, int bitCount = 24, bool bottomUpRows = true)
      : path(TestDir(name) + "/out.avi"), inputWidth(w), inputHeight(h), bits(bitCount), bottomUp(bottomUpRows) {}

  // The calls run in a fixed order: path, input video, input audio, source rect, codecs, and
  // finally SetCustomFormat("avi"). Only that last result is returned; it is the call the
  // crop-everything test expects to fail. left, right, top and bottom are edges of the kept part
  // in input pixels, so 0, 720, 0, 576 keeps a whole 720 × 576 picture. keepRatio 1 asks for black
  // bands rather than a stretched picture. The output sound is always 44.1 kHz stereo PCM;
  // withAudio only says whether sound comes in.
  HRESULT Open(int outWidth, int outHeight, int left, int right, int top, int bottom, int keepRatio,
               bool withAudio = false) {
    engine.SetOutputPath(path.c_str());
    engine.SetInputVideo(inputWidth, bottomUp ? inputHeight : -inputHeight, bits);
    engine.SetInputAudio(withAudio, 44100, 2);
    engine.SetSourceRect(left, right, top, bottom, keepRatio);
    engine.SetVideoCodec(videoCodec, nullptr, videoBitRate, outWidth, outHeight, 25, 1);
    engine.SetAudioCodec(AV_CODEC_ID_PCM_S16LE, nullptr, 0, 44100, 2);
    return engine.SetCustomFormat("avi");
  }

  // Makes one picture of the input size, row order and depth, coloured by colour(x, y). The crop
  // test relies on y counting from the top, so y 0 is the top row whatever the row order.
  HRESULT Picture(const std::function<Rgb(int, int)>& colour) {
    CMuxPacket p = VideoPacket(MakePicture(inputWidth, inputHeight, bits, bottomUp, colour));
    return engine.EncodePacket(&p);
  }
};

// pic.At gives the pixel's red, green and blue bytes in that order. Each channel is checked on its
// own within the tolerance, which absorbs conversion to and from the coded format.
void ExpectColour(const DecodedPicture& pic, int x, int y, Rgb want, int tolerance = 24) {
  const uint8_t* p = pic.At(x, y);
  EXPECT_NEAR(p[0], want.r, tolerance) << "red at " << x << "," << y;
  EXPECT_NEAR(p[1], want.g, tolerance) << "green at " << x << "," << y;
  EXPECT_NEAR(p[2], want.b, tolerance) << "blue at " << x << "," << y;
}

const Rgb kBlack{0, 0, 0};

// Keeping the ratio of 720 × 576 inside 320 × 240 fits the height: 720 × 240 / 576 = 300 columns
// of picture. The 320 − 300 = 20 spare columns split into 10 on each side, and no rows are spare.
// AbortOutput drops the output, since no header was ever written.
TEST(EncodeEngineGeometry, KeepRatioPaddingOfTheWorkedExample) {
  RawOutput out("pad_example", 720, 576);
  ASSERT_EQ(out.Open(320, 240, 0, 720, 0, 576, 1), S_OK) << out.engine.GetLastError().GetString();
  EXPECT_EQ(out.engine.GetPadLeft(), 10);
  EXPECT_EQ(out.engine.GetPadRight(), 10);
  EXPECT_EQ(out.engine.GetPadTop(), 0);
  EXPECT_EQ(out.engine.GetFrameWidth(), 300);
  EXPECT_EQ(out.engine.GetFrameHeight(), 240);
  out.engine.AbortOutput();
}

struct PadCase {
  const char* name;
  int inW, inH, outW, outH;
  int padLeft, padTop;  // expected bands on each side
  int codec = AV_CODEC_ID_RAWVIDEO;
  int tolerance = 24;  // of each colour channel
};

class PadPixels : public ::testing::TestWithParam<PadCase> {};

// One all-white picture is encoded into an output of outW × outH, then decoded back. Bands must
// read black, the picture white, and the centre white in every case.
TEST_P(PadPixels, BandsAreBlackAndThePictureFillsTheRest) {
  const PadCase& c = GetParam();
  RawOutput out(std::string("pad_") + c.name, c.inW, c.inH);
  out.videoCodec = c.codec;
  // The coded cases get 8000000 bits a second; raw video takes no rate.
  out.videoBitRate = c.codec == AV_CODEC_ID_RAWVIDEO ? 0 : 8000000;
  ASSERT_EQ(out.Open(c.outW, c.outH, 0, c.inW, 0, c.inH, 1), S_OK) << out.engine.GetLastError().GetString();
  ASSERT_EQ(out.engine.WriteHeader(), S_OK);
  ASSERT_EQ(out.Picture([](int, int) { return kWhite; }), S_OK);
  ASSERT_EQ(out.engine.CloseOutput(), S_OK);
  MediaReport r = ReadMedia(out.path, {0});
  ASSERT_EQ(r.pictures.size(), 1u);
  const DecodedPicture& pic = r.pictures[0];
  ASSERT_EQ(pic.width, c.outW);
  ASSERT_EQ(pic.height, c.outH);
  // Inside the bands: black; just inside the picture: white; the far bands mirror the near ones.
  const int t = c.tolerance;
  // Samples are taken two pixels from each band edge, so a soft edge from scaling or coding misses
  // them. For pillarbox, padLeft is 12 and the width is 320. The left band is columns 0–11 and the
  // right band is columns 308–319, so x 10 and x 309 must be black. x 14 and x 305 fall inside the
  // picture and must be white.
  if (c.padLeft) {
    ExpectColour(pic, c.padLeft - 2, c.outH / 2, kBlack, t);
    ExpectColour(pic, c.outW - c.padLeft + 1, c.outH / 2, kBlack, t);
    ExpectColour(pic, c.padLeft + 2, c.outH / 2, kWhite, t);
    ExpectColour(pic, c.outW - c.padLeft - 3, c.outH / 2, kWhite, t);
  }
  // For letterbox, padTop is 60 and the height is 240. The bands are rows 0–59 and 180–239, so y
  // 58 and y 181 must be black, while y 62 and y 177 must be white.
  if (c.padTop) {
    ExpectColour(pic, c.outW / 2, c.padTop - 2, kBlack, t);
    ExpectColour(pic, c.outW / 2, c.outH - c.padTop + 1, kBlack, t);
    ExpectColour(pic, c.outW / 2, c.padTop + 2, kWhite, t);
    ExpectColour(pic, c.outW / 2, c.outH - c.padTop - 3, kWhite, t);
  }
  ExpectColour(pic, c.outW / 2, c.outH / 2, kWhite, t);
}

// The letterbox bands follow from the sizes: 320 × 120 keeps its size at a width of 320, leaving
// (240 − 120) / 2 = 60 rows above and below. Each case is named after its name field.
INSTANTIATE_TEST_SUITE_P(Bands, PadPixels,
                         ::testing::Values(
                             // 240 * 352 < 320 * 288: fitted to the height, bands left and right.
                             PadCase{"pillarbox", 352, 288, 320, 240, 12, 0},
                             // 240 * 320 > 320 * 120: fitted to the width, bands above and below.
                             PadCase{"letterbox", 320, 120, 320, 240, 0, 60},
                             // Motion JPEG codes full-range levels: white stays 255 and the
                             // bands 0, not the 235 and 16 of video range.
                             PadCase{"letterbox_mjpeg", 320, 120, 320, 240, 0, 60, AV_CODEC_ID_MJPEG, 6}),
                         [](const auto& info) { return std::string(info.param.name); });

struct CropCase {
  const char* name;
  int bits;
  bool bottomUp;
};

class CropPixels : public ::testing::TestWithParam<CropCase> {};

// keepRatio 0 gives no scaling and no bands: 320 − 32 by 240 − 16 is exactly the 288 × 224 output.
TEST_P(CropPixels, CroppedBandsAreGoneAndTheTopStaysOnTop) {
  const CropCase& c = GetParam();
  RawOutput out(std::string("crop_") + c.name, 320, 240, c.bits, c.bottomUp);
  // Red band of 32 columns on the left and green band of 16 rows on top are cut away; the lower
  // half of what stays is white so that a flipped picture would show.
  ASSERT_EQ(out.Open(288, 224, 32, 320, 16, 240, 0), S_OK) << out.engine.GetLastError().GetString();
  // The rect's left and top edges become the crop amounts as they stand: 32 and 16.
  EXPECT_EQ(out.engine.GetCropLeft(), 32);
  EXPECT_EQ(out.engine.GetCropTop(), 16);
  ASSERT_EQ(out.engine.WriteHeader(), S_OK);
  ASSERT_EQ(out.Picture([](int x, int y) {
    if (x < 32) return kRed;
    if (y < 16) return kGreen;
    return y < 128 ? kBlue : kWhite;
  }),
            S_OK);
  ASSERT_EQ(out.engine.CloseOutput(), S_OK);
  MediaReport r = ReadMedia(out.path, {0});
  ASSERT_EQ(r.pictures.size(), 1u);
  const DecodedPicture& pic = r.pictures[0];
  ASSERT_EQ(pic.width, 288);
  ASSERT_EQ(pic.height, 224);
  // Output row 0 is input row 16, which is blue because 16 < 128. Output row 223 is input row 239,
  // which is white. A flipped picture would swap them. Red at x 0 would mean the left band had
  // survived.
  ExpectColour(pic, 0, 0, kBlue);
  ExpectColour(pic, 287, 0, kBlue);
  ExpectColour(pic, 0, 223, kWhite);
  ExpectColour(pic, 287, 223, kWhite);
}

// Bottom-up 24-bit, top-down 32-bit and bottom-up 32-bit inputs.
INSTANTIATE_TEST_SUITE_P(Layouts, CropPixels,
                         ::testing::Values(CropCase{"bottom_up_24", 24, true}, CropCase{"top_down_32", 32, false},
                                           CropCase{"bottom_up_32", 32, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// With keepRatio 0, the one-pixel left and top crops stay 1, and the test expects the right and
// bottom crops to come out 0. With keepRatio 1, each crop of 3 (3, 352 − 349, 3, 288 − 285)
// becomes the even 2.
TEST(EncodeEngineGeometry, SourceRectRoundsOnlyWhatTheKeepRatioFlagSays) {
  CEncodeEngine engine;
  engine.SetInputVideo(352, 288, 24);
  engine.SetSourceRect(1, 351, 1, 287, 0);
  EXPECT_EQ(engine.GetCropLeft(), 1);
  EXPECT_EQ(engine.GetCropTop(), 1);
  EXPECT_EQ(engine.GetCropRight(), 0);
  EXPECT_EQ(engine.GetCropBottom(), 0);
  engine.SetSourceRect(3, 349, 3, 285, 1);
  EXPECT_EQ(engine.GetCropLeft(), 2);
  EXPECT_EQ(engine.GetCropTop(), 2);
  EXPECT_EQ(engine.GetCropRight(), 2);
  EXPECT_EQ(engine.GetCropBottom(), 2);
}

// The rect's right edge 352 and bottom edge 288 lie past the 320 × 240 picture. The right and
// bottom crops stop at 0, and all 320 columns are kept: column 2 stays red and column 317 blue.
TEST(EncodeEngineGeometry, RectFromALargerProbedSizeUsesTheWholeSmallerPicture) {
  RawOutput out("crop_larger_rect", 320, 240);
  // The probe said 352 x 288 but the decoder delivers 320 x 240: no negative bands.
  ASSERT_EQ(out.Open(320, 240, 0, 352, 0, 288, 0), S_OK) << out.engine.GetLastError().GetString();
  EXPECT_EQ(out.engine.GetCropRight(), 0);
  EXPECT_EQ(out.engine.GetCropBottom(), 0);
  ASSERT_EQ(out.engine.WriteHeader(), S_OK);
  ASSERT_EQ(out.Picture([](int x, int) { return x < 160 ? kRed : kBlue; }), S_OK);
  ASSERT_EQ(out.engine.CloseOutput(), S_OK);
  MediaReport r = ReadMedia(out.path, {0});
  ASSERT_EQ(r.pictures.size(), 1u);
  ExpectColour(r.pictures[0], 2, 120, kRed);
  ExpectColour(r.pictures[0], 317, 120, kBlue);
}

// A rect of zero width and height fails SetCustomFormat with E_FAIL and this text. No output file
// is created and none stays open.
TEST(EncodeEngineGeometry, ARectThatCropsEverythingIsAnErrorAndLeavesNoFile) {
  RawOutput out("crop_everything", 320, 240);
  EXPECT_EQ(out.Open(320, 240, 0, 0, 0, 0, 0), E_FAIL);
  EXPECT_STREQ(out.engine.GetLastError(), "error cropping picture\n");
  EXPECT_FALSE(FileExists(out.path));
  EXPECT_FALSE(out.engine.IsOutputOpen());
}

// first is a separate engine that is opened at 32 bits and then dropped. second's engine is told
// of 32 bits and then 24. Green at the centre and at the last pixel (159, 119) appears only if
// that last depth, 24, is the one used for the pixels.
TEST(EncodeEngineInput, ThirtyTwoBitInputDoesNotStickIntoALater24BitConnection) {
  RawOutput first("depth_32", 160, 120, 32);
  ASSERT_EQ(first.Open(160, 120, 0, 160, 0, 120, 0), S_OK);
  first.engine.AbortOutput();
  // The same engine, now told of 24-bit pictures.
  RawOutput second("depth_24", 160, 120, 24);
  second.engine.SetInputVideo(160, 120, 32);
  second.engine.SetInputVideo(160, 120, 24);
  ASSERT_EQ(second.Open(160, 120, 0, 160, 0, 120, 0), S_OK);
  ASSERT_EQ(second.engine.WriteHeader(), S_OK);
  ASSERT_EQ(second.Picture([](int, int) { return kGreen; }), S_OK);
  ASSERT_EQ(second.engine.CloseOutput(), S_OK);
  MediaReport r = ReadMedia(second.path, {0});
  ASSERT_EQ(r.pictures.size(), 1u);
  ExpectColour(r.pictures[0], 80, 60, kGreen);
  ExpectColour(r.pictures[0], 159, 119, kGreen);
}

// SetInputFormat takes the input from the two media types. The picture comes from VIDEOINFOHEADER:
// 160 wide, with a negative height meaning 120 top-down rows, at 32 bits. The sound comes from
// WAVEFORMATEX: mono 16-bit PCM at 32 kHz.
TEST(EncodeEngineInput, InputFormatComesFromThePinsMediaTypes) {
  CMediaType video(&MEDIATYPE_Video);
  video.SetSubtype(&MEDIASUBTYPE_RGB32);
  video.SetFormatType(&FORMAT_VideoInfo);
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(video.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  vih->bmiHeader.biWidth = 160;
  vih->bmiHeader.biHeight = -120;  // top-down
  vih->bmiHeader.biBitCount = 32;
  CMediaType audio(&MEDIATYPE_Audio);
  audio.SetFormatType(&FORMAT_WaveFormatEx);
  auto* wfx = reinterpret_cast<WAVEFORMATEX*>(audio.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
  wfx->wFormatTag = WAVE_FORMAT_PCM;
  wfx->nChannels = 1;
  wfx->nSamplesPerSec = 32000;
  wfx->wBitsPerSample = 16;

  std::string path = TestDir("input_format") + "/a.avi";
  CEncodeEngine engine;
  engine.SetOutputPath(path.c_str());
  engine.SetInputFormat(&video, &audio, true);
  engine.SetSourceRect(0, 160, 0, 120, 0);
  EXPECT_EQ(engine.GetCropRight(), 0);
  EXPECT_EQ(engine.GetCropBottom(), 0);
  engine.SetVideoCodec(AV_CODEC_ID_RAWVIDEO, nullptr, 0, 160, 120, 25, 1);
  engine.SetAudioCodec(AV_CODEC_ID_PCM_S16LE, nullptr, 0, 32000, 1);
  ASSERT_EQ(engine.SetCustomFormat("avi"), S_OK) << engine.GetLastError().GetString();
  ASSERT_EQ(engine.WriteHeader(), S_OK);
  // The rows are made top-down (false), matching the negative height, with red above y 60 and blue
  // below. The checks at y 10 and y 110 would swap if the rows were read the other way.
  CMuxPacket v = VideoPacket(MakePicture(160, 120, 32, false, [](int, int y) { return y < 60 ? kRed : kBlue; }));
  ASSERT_EQ(engine.EncodePacket(&v), S_OK);
  // One second of mono 32 kHz audio passes unchanged.
  CMuxPacket a = AudioPacket(MakeTone(32000, 1, 32000, 440.0));
  // The output codec matches the input at 32 kHz mono PCM, so exactly 32000 samples must come
  // back.
  ASSERT_EQ(engine.EncodePacket(&a), S_OK);
  ASSERT_EQ(engine.CloseOutput(), S_OK);
  MediaReport r = ReadMedia(path, {0});
  ASSERT_EQ(r.pictures.size(), 1u);
  ExpectColour(r.pictures[0], 80, 10, kRed);
  ExpectColour(r.pictures[0], 80, 110, kBlue);
  EXPECT_EQ(r.audioSamples, 32000);
  EXPECT_EQ(r.channels, 1);
}

// cut is a copy of a whole picture that keeps only half its bytes. The engine skips it with
// S_FALSE rather than failing the file, and the pictures before and after it still arrive: 2
// frames.
TEST(EncodeEngineInput, AShortPictureIsSkippedWithoutReadingPastIt) {
  RawOutput out("short_picture", 160, 120);
  ASSERT_EQ(out.Open(160, 120, 0, 160, 0, 120, 0), S_OK);
  ASSERT_EQ(out.engine.WriteHeader(), S_OK);
  CMuxPacket whole = VideoPacket(MakePicture(160, 120, 24, true, [](int, int) { return kBlue; }));
  CMuxPacket cut = whole;
  cut.data.resize(cut.data.size() / 2);
  EXPECT_EQ(out.engine.EncodePacket(&whole), S_OK);
  EXPECT_EQ(out.engine.EncodePacket(&cut), S_FALSE);
  EXPECT_EQ(out.engine.EncodePacket(&whole), S_OK);
  ASSERT_EQ(out.engine.CloseOutput(), S_OK);
  EXPECT_EQ(ReadMedia(out.path).frames, 2);
}

TEST(EncodeEngineInput, ALargeAudioPacketUpsampledIntoAFrameCodecIsKeptWhole) {
  // Two seconds of 22.05 kHz stereo in one packet become 88 200 samples of 44.1 kHz float audio.
  std::string path = TestDir("large_audio") + "/out.mp4";
  CEncodeEngine engine;
  engine.SetOutputPath(path.c_str());
  engine.SetInputVideo(160, 120, 24);
  engine.SetInputAudio(true, 22050, 2);
  engine.SetSourceRect(0, 160, 0, 120, 0);
  engine.SetVideoCodec(-1, "mpeg4", 400000, 160, 120, 25, 1);
  engine.SetAudioCodec(-1, "aac", 128000, 44100, 2);
  ASSERT_EQ(engine.SetMp4Format(4), S_OK) << engine.GetLastError().GetString();
  ASSERT_EQ(engine.WriteHeader(), S_OK);
  for (int i = 0; i < 50; ++i) {
    CMuxPacket v = VideoPacket(MakeMarkedPicture(160, 120, 24, true, i));
    ASSERT_EQ(engine.EncodePacket(&v), S_OK);
  }
  // 44100 samples at 22050 Hz make the two seconds.
  CMuxPacket a = AudioPacket(MakeTone(22050, 2, 44100, 440.0));
  ASSERT_EQ(engine.EncodePacket(&a), S_OK) << engine.GetLastError().GetString();
  ASSERT_EQ(engine.CloseOutput(), S_OK);
  MediaReport r = ReadMedia(path);
  // The length is checked as samples over rate, within 0.05 of 2 s, and the pitch as 440 crossings
  // a second. A packet cut to one frame of the codec would show as a far shorter length.
  EXPECT_NEAR(static_cast<double>(r.audioSamples) / r.sampleRate, 2.0, 0.05);
  EXPECT_NEAR(r.audioCrossingsPerSecond, 440.0, 20.0);
  EXPECT_EQ(r.frames, 50);
}

// One engine writes two files: 1 s at 25 pictures a second, then 0.5 s. A picture's sound is 44100
// × seconds / frames samples: 44100 / 25 = 1764 in the first file and 22050 / 12 = 1837 in the
// second. Neither is a multiple of 1152. Sound held over from the first file would push the second
// past 0.5 s ± 0.03.
TEST(EncodeEngineInput, TheNextFileStartsWithoutTheAudioOfThePreviousOne) {
  std::string dir = TestDir("two_files");
  CEncodeEngine engine;
  engine.SetInputVideo(160, 120, 24);
  engine.SetInputAudio(true, 44100, 2);
  engine.SetSourceRect(0, 160, 0, 120, 0);
  double seconds[2] = {1.0, 0.5};
  for (int file = 0; file < 2; ++file) {
    std::string path = dir + "/part" + std::to_string(file) + ".mkv";
    engine.SetOutputPath(path.c_str());
    engine.SetVideoCodec(AV_CODEC_ID_MPEG4, nullptr, 400000, 160, 120, 25, 1);
    engine.SetAudioCodec(AV_CODEC_ID_MP2, nullptr, 128000, 44100, 2);
    ASSERT_EQ(engine.SetCustomFormat("matroska"), S_OK) << engine.GetLastError().GetString();
    ASSERT_EQ(engine.WriteHeader(), S_OK);
    // 0.5 × 25 = 12.5 truncates to 12 pictures in the second file.
    int frames = static_cast<int>(seconds[file] * 25);
    for (int i = 0; i < frames; ++i) {
      CMuxPacket v = VideoPacket(MakeMarkedPicture(160, 120, 24, true, i));
      ASSERT_EQ(engine.EncodePacket(&v), S_OK);
      // 1000 samples per picture: not a whole number of 1152-sample frames.
      CMuxPacket a = AudioPacket(MakeTone(44100, 2, static_cast<int>(44100 * seconds[file] / frames), 440.0));
      ASSERT_EQ(engine.EncodePacket(&a), S_OK);
    }
    ASSERT_EQ(engine.CloseOutput(), S_OK);
    MediaReport r = ReadMedia(path);
    EXPECT_EQ(r.frames, frames);
    EXPECT_NEAR(static_cast<double>(r.audioSamples) / 44100, seconds[file], 0.03) << "file " << file;
  }
}

// No sound comes in, yet an AAC track of 24 kHz stereo is configured. Each file must get one audio
// track as long as its pictures: 40 pictures make 1.6 s and 60 make 2.4 s. The track must also be
// silent, with an RMS below 0.001.
TEST(EncodeEngineInput, WithoutAudioInputTheSilenceFollowsThePictures) {
  std::string dir = TestDir("silence_two_files");
  CEncodeEngine engine;
  engine.SetInputVideo(160, 120, 32);
  engine.SetInputAudio(false, 0, 0);
  engine.SetSourceRect(0, 160, 0, 120, 0);
  for (int file = 0; file < 2; ++file) {
    std::string path = dir + "/part" + std::to_string(file) + ".mp4";
    engine.SetOutputPath(path.c_str());
    engine.SetVideoCodec(-1, "mpeg4", 400000, 160, 120, 25, 1);
    engine.SetAudioCodec(-1, "aac", 64000, 24000, 2);
    ASSERT_EQ(engine.SetMp4Format(4), S_OK);
    ASSERT_EQ(engine.WriteHeader(), S_OK);
    for (int i = 0; i < 40 + 20 * file; ++i) {
      CMuxPacket v = VideoPacket(MakeMarkedPicture(160, 120, 32, true, i));
      ASSERT_EQ(engine.EncodePacket(&v), S_OK);
    }
    ASSERT_EQ(engine.CloseOutput(), S_OK);
    MediaReport r = ReadMedia(path);
    EXPECT_EQ(r.audioStreams, 1);
    EXPECT_EQ(r.sampleRate, 24000);
    EXPECT_EQ(r.channels, 2);
    EXPECT_NEAR(static_cast<double>(r.audioSamples) / 24000, (40 + 20 * file) / 25.0, 0.05);
    EXPECT_LT(r.audioRms, 0.001);
  }
}

// Each of these is refused with E_INVALIDARG, and none opens the output. The rejected values are a
// rate of 7/1, a rate of 801/8, mode 2, a width of 0 and preset 6.
TEST(EncodeEngineSettings, MpegFormatChecksModeSizeAndRate) {
  std::string dir = TestDir("mpeg_format");
  CEncodeEngine engine;
  engine.SetInputVideo(352, 288, 24);
  engine.SetInputAudio(false, 0, 0);
  engine.SetSourceRect(0, 352, 0, 288, 0);
  engine.SetOutputPath((dir + "/a.mpg").c_str());
  EXPECT_EQ(engine.SetMpegFormat(0, 352, 288, 7, 1), E_INVALIDARG);
  EXPECT_EQ(engine.SetMpegFormat(0, 352, 288, 801, 8), E_INVALIDARG);
  EXPECT_EQ(engine.SetMpegFormat(2, 352, 288, 25, 1), E_INVALIDARG);
  EXPECT_EQ(engine.SetMpegFormat(0, 0, 288, 25, 1), E_INVALIDARG);
  EXPECT_EQ(engine.SetMpegPreset(6), E_INVALIDARG);
  EXPECT_FALSE(engine.IsOutputOpen());
  // 100 frames per second passes the argument check; MPEG-1 itself has no such rate.
  EXPECT_EQ(engine.SetMpegFormat(0, 352, 288, 800, 8), E_UNEXPECTED);
  EXPECT_EQ(engine.SetMpegFormat(0, 352, 288, 200, 8), S_OK) << engine.GetLastError().GetString();
  // Drops the output opened by the successful call before any header.
  engine.AbortOutput();
}

TEST(EncodeEngineSettings, NtscRateGivenInHundredthsBecomesTheMpegRate) {
  // 29.97 frames per second arrive as 2997/100, which MPEG-2 cannot code.
  std::string path = TestDir("mpeg_ntsc_hundredths") + "/a.mpg";
  CEncodeEngine engine;
  engine.SetInputVideo(320, 240, 24);
  engine.SetInputAudio(true, 44100, 2);
  engine.SetSourceRect(0, 320, 0, 240, 0);
  engine.SetOutputPath(path.c_str());
  ASSERT_EQ(engine.SetMpegFormat(1, 320, 240, 2997, 100), S_OK) << engine.GetLastError().GetString();
  ASSERT_EQ(engine.WriteHeader(), S_OK);
  for (int i = 0; i < 15; ++i) {
    CMuxPacket v = VideoPacket(MakeMarkedPicture(320, 240, 24, true, i));
    ASSERT_EQ(engine.EncodePacket(&v), S_OK);
  }
  ASSERT_EQ(engine.CloseOutput(), S_OK);
  MediaReport r = ReadMedia(path);
  EXPECT_EQ(r.frames, 15);
  // 2997/100 must come out as the standard 30000/1001, about 29.97003, within 0.001.
  EXPECT_NEAR(r.frameRate, 30000.0 / 1001, 0.001);
}

// 10 pictures a second is not an MPEG-1 rate. The codec open fails with FFmpeg's reason appended
// to the text, and no file stays behind.
TEST(EncodeEngineSettings, AnMpegRateFarFromTheStandardOnesIsRefusedNotSpedUp) {
  std::string path = TestDir("mpeg_odd_rate") + "/a.mpg";
  CEncodeEngine engine;
  engine.SetInputVideo(320, 240, 24);
  engine.SetInputAudio(false, 0, 0);
  engine.SetSourceRect(0, 320, 0, 240, 0);
  engine.SetOutputPath(path.c_str());
  EXPECT_EQ(engine.SetMpegFormat(0, 320, 240, 10, 1), E_UNEXPECTED);
  EXPECT_STREQ(engine.GetLastError(),
               "Error while opening codec for stream #0.0 - maybe incorrect parameters such as bit_rate, rate, width "
               "or height (mpeg1video 320x240: Invalid argument)\n");
  EXPECT_FALSE(FileExists(path));
}

// "DivX" in mixed case must pick the MPEG-4 encoder and tag the stream 'divx'. The libmp3lame name
// gives MP3 sound.
TEST(EncodeEngineSettings, DivxByNameInAnyCaseEncodesMpeg4WithTheDivxTag) {
  std::string path = TestDir("divx") + "/a.avi";
  CEncodeEngine engine;
  engine.SetInputVideo(160, 120, 24);
  engine.SetInputAudio(false, 0, 0);
  engine.SetSourceRect(0, 160, 0, 120, 0);
  engine.SetOutputPath(path.c_str());
  ASSERT_EQ(engine.SetVideoCodec(-1, "DivX", 400000, 160, 120, 25, 1), S_OK);
  ASSERT_EQ(engine.SetAudioCodec(-1, "libmp3lame", 128000, 44100, 2), S_OK);
  ASSERT_EQ(engine.SetCustomFormat("avi"), S_OK) << engine.GetLastError().GetString();
  ASSERT_EQ(engine.WriteHeader(), S_OK);
  CMuxPacket v = VideoPacket(MakeMarkedPicture(160, 120, 24, true, 0));
  ASSERT_EQ(engine.EncodePacket(&v), S_OK);
  ASSERT_EQ(engine.CloseOutput(), S_OK);
  MediaReport r = ReadMedia(path);
  EXPECT_EQ(r.videoCodec, AV_CODEC_ID_MPEG4);
  EXPECT_EQ(r.videoTag, MAKEFOURCC('d', 'i', 'v', 'x'));
  EXPECT_EQ(r.audioCodec, AV_CODEC_ID_MP3);
}

// The lookup is by encoder name: "mpeg4" exists, but as a video encoder, so the audio call refuses
// it too. The frame width stays 352, the value a fresh engine reports, so the refused call's width
// of 2 never took effect.
TEST(EncodeEngineSettings, UnknownEncoderNamesAreRefusedAndChangeNothing) {
  CEncodeEngine engine;
  EXPECT_EQ(engine.SetVideoCodec(-1, "nosuchenc", 1, 2, 3, 25, 1), E_INVALIDARG);
  EXPECT_EQ(engine.SetAudioCodec(-1, "nosuchenc", 1, 2, 3), E_INVALIDARG);
  EXPECT_EQ(engine.SetAudioCodec(-1, "mpeg4", 1, 2, 3), E_INVALIDARG);  // a video encoder
  EXPECT_EQ(engine.GetFrameWidth(), 352);
}

struct FailureCase {
  const char* name;
  const char* format;
  int videoCodec;
  int audioCodec;
  int audioBitRate;
  bool missingFolder;
  // The result expected from SetCustomFormat.
  HRESULT openResult;
  const char* text;  // %s: the path
  const char* path = nullptr;  // a path of its own instead of one in the test's folder
};

class EncodeEngineFailure : public ::testing::TestWithParam<FailureCase> {};

// The path is the test folder's out.bin, or out.bin in a folder that does not exist, or the case's
// own path. c.text is a printf format with %s for that path.
TEST_P(EncodeEngineFailure, OpeningFailsWithTheTextAndLeavesNoFile) {
  const FailureCase& c = GetParam();
  std::string dir = TestDir(std::string("fail_") + c.name);
  std::string path = c.path ? c.path : dir + (c.missingFolder ? "/missing/out.bin" : "/out.bin");
  CEncodeEngine engine;
  engine.SetOutputPath(path.c_str());
  engine.SetInputVideo(160, 120, 24);
  engine.SetInputAudio(true, 44100, 2);
  engine.SetSourceRect(0, 160, 0, 120, 0);
  engine.SetVideoCodec(c.videoCodec, nullptr, 400000, 160, 120, 25, 1);
  engine.SetAudioCodec(c.audioCodec, nullptr, c.audioBitRate, 44100, 2);
  EXPECT_EQ(engine.SetCustomFormat(c.format), c.openResult);
  char text[512];
  std::snprintf(text, sizeof text, c.text, path.c_str());
  // The text, then the reason the system or FFmpeg gave.
  EXPECT_EQ(std::string(engine.GetLastError().GetString()).rfind(text, 0), 0u) << engine.GetLastError().GetString();
  EXPECT_FALSE(engine.IsOutputOpen());
  EXPECT_FALSE(FileExists(path));
}

// As the texts show, stream #0.0 is the video and #0.1 the sound. bad_audio_rate asks MP2 for
// 127000 bits a second and fails at the codec open. missing_folder and cannot_create both return
// the Win32 path-not-found result.
INSTANTIATE_TEST_SUITE_P(
    Texts, EncodeEngineFailure,
    ::testing::Values(
        FailureCase{"no_video_encoder", "avi", AV_CODEC_ID_VP6F, AV_CODEC_ID_MP2, 128000, false, E_UNEXPECTED,
                    "Unsupported codec for output stream #0.0\n"},
        FailureCase{"no_audio_encoder", "avi", AV_CODEC_ID_MPEG4, AV_CODEC_ID_WMAPRO, 128000, false, E_UNEXPECTED,
                    "Unsupported codec for output stream #0.1\n"},
        FailureCase{"bad_audio_rate", "avi", AV_CODEC_ID_MPEG4, AV_CODEC_ID_MP2, 127000, false, E_UNEXPECTED,
                    "Error while opening codec for stream #0.1 - maybe incorrect parameters such as bit_rate, rate, "
                    "width or height (mp2: "},
        // The system's reason gives the result, so that its text says what happened.
        FailureCase{"missing_folder", "avi", AV_CODEC_ID_MPEG4, AV_CODEC_ID_MP2, 128000, true,
                    HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), "Could not open '%s': the output folder '"},
        // A folder that exists but where nobody can make a file: the folder is named.
        FailureCase{"cannot_create", "avi", AV_CODEC_ID_MPEG4, AV_CODEC_ID_MP2, 128000, false,
                    HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND),
                    "Could not open '%s': no file can be made in the folder '/proc/self': ", "/proc/self/out.bin"},
        FailureCase{"unknown_format", "nosuchformat", AV_CODEC_ID_MPEG4, AV_CODEC_ID_MP2, 128000, false, E_INVALIDARG,
                    "Unknown output format 'nosuchformat'\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EncodeEngineFailures, AHeaderTheContainerRefusesRemovesTheFile) {
  // Flash video carries no AC-3 sound.
  std::string path = TestDir("header_refused") + "/a.flv";
  CEncodeEngine engine;
  engine.SetOutputPath(path.c_str());
  engine.SetInputVideo(160, 120, 24);
  engine.SetInputAudio(false, 0, 0);
  engine.SetSourceRect(0, 160, 0, 120, 0);
  engine.SetVideoCodec(AV_CODEC_ID_FLV1, nullptr, 400000, 160, 120, 25, 1);
  engine.SetAudioCodec(AV_CODEC_ID_AC3, nullptr, 192000, 44100, 2);
  ASSERT_EQ(engine.SetCustomFormat("flv"), S_OK);
  // The header write fails with E_UNEXPECTED and this text. The file left open by SetCustomFormat
  // then goes with AbortOutput.
  EXPECT_EQ(engine.WriteHeader(), E_UNEXPECTED);
  EXPECT_EQ(std::string(engine.GetLastError().GetString())
                .rfind("Could not write header for output file (incorrect codec paramters ?): ", 0),
            0u);
  engine.AbortOutput();
  EXPECT_FALSE(FileExists(path));
}

// Whatever holds the file name is only replaced once the file is complete: no link is written
// through, and a file that never completed leaves nothing behind.
TEST(EncodeEngineOutputFile, AppearsUnderItsNameOnlyWhenComplete) {
  // a.mp4 starts as a relative symbolic link to elsewhere.bin, which holds "keep me". The text
  // must survive every write made under a.mp4's name.
  const std::string dir = TestDir("final_name");
  const std::string path = dir + "/a.mp4", target = dir + "/elsewhere.bin";
  std::FILE* f = std::fopen(target.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fputs("keep me", f);
  std::fclose(f);
  ASSERT_EQ(symlink("elsewhere.bin", path.c_str()), 0);
  // Configures the engine and writes 10 pictures. An ASSERT failing in this lambda returns only
  // from the lambda, not from the test.
  auto open = [&](CEncodeEngine& engine) {
    engine.SetOutputPath(path.c_str());
    engine.SetInputVideo(160, 120, 24);
    engine.SetInputAudio(true, 44100, 2);
    engine.SetSourceRect(0, 160, 0, 120, 0);
    engine.SetVideoCodec(-1, "mpeg4", 400000, 160, 120, 25, 1);
    engine.SetAudioCodec(-1, "aac", 64000, 44100, 2);
    ASSERT_EQ(engine.SetMp4Format(4), S_OK) << engine.GetLastError().GetString();
    ASSERT_EQ(engine.WriteHeader(), S_OK);
    for (int i = 0; i < 10; ++i) {
      CMuxPacket v = VideoPacket(MakeMarkedPicture(160, 120, 24, true, i));
      ASSERT_EQ(engine.EncodePacket(&v), S_OK);
    }
  };
  // Names beginning with '.' count 100 each, so a hidden temporary file cannot hide in the total.
  // A result of 2 means two visible entries and nothing else.
  auto entries = [&] {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir))
      n += e.path().filename().string()[0] == '.' ? 100 : 1;
    return n;
  };
  {
    // Aborted, and destroyed with a file open as after a failed run: nothing of it stays.
    CEncodeEngine aborted, destroyed;
    open(aborted);
    aborted.AbortOutput();
    // destroyed leaves the block with its file still open, so its destructor has to clean up.
    open(destroyed);
  }
  EXPECT_EQ(entries(), 2);  // the link and its target, no temporary file
  EXPECT_TRUE(std::filesystem::is_symlink(path));

  CEncodeEngine engine;
  open(engine);
  EXPECT_TRUE(std::filesystem::is_symlink(path));  // still the old entry while the file is written
  ASSERT_EQ(engine.CloseOutput(), S_OK);
  // After CloseOutput the name holds the new file instead of the link. elsewhere.bin still reads
  // "keep me", so the link was replaced rather than written through.
  EXPECT_FALSE(std::filesystem::is_symlink(path));
  MediaReport r = ReadMedia(path);
  ASSERT_TRUE(r.opened);
  EXPECT_EQ(r.frames, 10);
  std::ifstream kept(target);
  std::string text;
  std::getline(kept, text);
  EXPECT_EQ(text, "keep me");
  EXPECT_EQ(entries(), 2);

  // The input of the run is never an output, through any link.
  ASSERT_EQ(symlink("a.mp4", (dir + "/b.mp4").c_str()), 0);
  CEncodeEngine guarded;
  // b.mp4 links to a.mp4, which is the protected input. SetMp4Format must refuse with
  // E_ACCESSDENIED and name the reason, and a.mp4 must keep its 10 frames.
  guarded.SetProtectedInput(path.c_str());
  guarded.SetOutputPath((dir + "/b.mp4").c_str());
  guarded.SetInputVideo(160, 120, 24);
  guarded.SetInputAudio(true, 44100, 2);
  guarded.SetSourceRect(0, 160, 0, 120, 0);
  guarded.SetVideoCodec(-1, "mpeg4", 400000, 160, 120, 25, 1);
  guarded.SetAudioCodec(-1, "aac", 64000, 44100, 2);
  EXPECT_EQ(guarded.SetMp4Format(4), E_ACCESSDENIED);
  EXPECT_NE(std::string(guarded.GetLastError().GetString()).find("it is the input file"), std::string::npos);
  EXPECT_EQ(ReadMedia(path).frames, 10);
}

// Writes past `bytes` fail with EFBIG, as on a full disk, while the guard lives (each test runs in a
// process of its own).
class FileSizeLimit {
 public:
  // Ignoring SIGXFSZ makes a write past the limit fail with EFBIG instead of ending the process.
  // Only the soft limit is lowered, and m_set records whether that worked. The destructor puts
  // back the limits read here.
  explicit FileSizeLimit(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &m_saved);
    struct rlimit limit = m_saved;
    limit.rlim_cur = bytes;
    m_set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_saved); }
  bool IsSet() const { return m_set; }

 private:
  struct rlimit m_saved {};
  bool m_set = false;
};

// Counts only regular files, not folders or links.
int FilesIn(const std::string& dir) {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) n += entry.is_regular_file() ? 1 : 0;
  return n;
}

// A file whose end cannot be written (the disk fills as the index and the patched header go out)
// is a failure, not a clip: nothing appears under its name.
TEST(EncodeEngineFailures, AFileWhoseEndCannotBeWrittenFailsAndLeavesNoFile) {
  RawOutput out("end_refused", 160, 120);
  ASSERT_EQ(out.Open(160, 120, 0, 160, 0, 120, 0), S_OK) << out.engine.GetLastError().GetString();
  ASSERT_EQ(out.engine.WriteHeader(), S_OK);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(out.Picture([](int, int) { return kGreen; }), S_OK);
  ASSERT_EQ(out.engine.WaitForEncoders(), S_OK);  // every picture is handed to the writer first
  {
    // With a 1-byte limit, the remaining writes of the file's end fail, as the "File too large"
    // text shows.
    FileSizeLimit full(1);
    ASSERT_TRUE(full.IsSet());
    EXPECT_TRUE(FAILED(out.engine.CloseOutput()));
  }
  const std::string text = out.engine.GetLastError().GetString();
  EXPECT_NE(text.find(out.path), std::string::npos) << text;
  EXPECT_NE(text.find("File too large"), std::string::npos) << text;
  EXPECT_FALSE(FileExists(out.path));
  // The folder must hold no regular file at all: neither the final name nor a temporary one.
  EXPECT_EQ(FilesIn(std::filesystem::path(out.path).parent_path()), 0) << "a temporary file was left";
}

// Sound that cannot be written fails the file as pictures do, instead of a clip that ends up
// without its sound.
TEST(EncodeEngineFailures, AnAudioWriteErrorFailsTheFile) {
  RawOutput out("audio_refused", 160, 120);
  ASSERT_EQ(out.Open(160, 120, 0, 160, 0, 120, 0, true), S_OK) << out.engine.GetLastError().GetString();
  ASSERT_EQ(out.engine.WriteHeader(), S_OK);
  HRESULT hr = S_OK;
  {
    FileSizeLimit full(1);
    ASSERT_TRUE(full.IsSet());
    // Sound only, one second a packet: more than the writer holds back while it waits for pictures.
    for (int second = 0; second < 15 && SUCCEEDED(hr); ++second) {
      // The last argument starts each second's tone where the previous one ended, at second ×
      // 44100 samples.
      CMuxPacket a = AudioPacket(MakeTone(44100, 2, 44100, 440.0, second * 44100));
      hr = out.engine.EncodePacket(&a);
    }
    // If every packet was taken, the write failure surfaces when the engine waits for its
    // encoders.
    if (SUCCEEDED(hr)) hr = out.engine.WaitForEncoders();
  }
  EXPECT_EQ(hr, E_UNEXPECTED);
  const std::string text = out.engine.GetLastError().GetString();
  EXPECT_EQ(text.rfind("Write audio packet failed, code ", 0), 0u) << text;
  EXPECT_NE(text.find("File too large"), std::string::npos) << text;
  out.engine.AbortOutput();
  EXPECT_FALSE(FileExists(out.path));
}

// A fresh engine has no output. A packet is refused with E_UNEXPECTED and a null one with
// E_POINTER, while closing with nothing open still succeeds.
TEST(EncodeEngineFailures, PacketsWithoutAnOpenFileAreRefused) {
  CEncodeEngine engine;
  CMuxPacket v = VideoPacket(std::vector<BYTE>(16));
  EXPECT_EQ(engine.EncodePacket(&v), E_UNEXPECTED);
  EXPECT_EQ(engine.EncodePacket(nullptr), E_POINTER);
  EXPECT_EQ(engine.CloseOutput(), S_OK);
}

}  // namespace

// Files ended while the encoding threads are busy: the threads end, the unfinished file goes, and
// the next file of the same engine starts clean (the sanitizer build catches a thread that outlives
// what it uses).
TEST(EncodeEnginePipeline, AFileEndedMidStreamLeavesNoThreadBehind) {
  // Each of six rounds opens a file with sound enabled but sends only pictures. It hands over 12
  // pictures whose red part widens by 20 columns each time, then aborts while they may still be in
  // flight. No file may stay behind.
  RawOutput out("pipeline_abort", 320, 240);
  for (int round = 0; round < 6; ++round) {
    ASSERT_EQ(out.Open(320, 240, 0, 320, 0, 240, 0, true), S_OK) << out.engine.GetLastError().GetString();
    ASSERT_EQ(out.engine.WriteHeader(), S_OK);
    for (int i = 0; i < 12; ++i) ASSERT_EQ(out.Picture([&](int x, int) { return x < i * 20 ? kRed : kBlue; }), S_OK);
    out.engine.AbortOutput();
    EXPECT_FALSE(std::filesystem::exists(out.path));
  }
  // A complete file still holds every picture handed over.
  ASSERT_EQ(out.Open(320, 240, 0, 320, 0, 240, 0), S_OK);
  ASSERT_EQ(out.engine.WriteHeader(), S_OK);
  for (int i = 0; i < 30; ++i) ASSERT_EQ(out.Picture([](int, int) { return kGreen; }), S_OK);
  ASSERT_EQ(out.engine.CloseOutput(), S_OK) << out.engine.GetLastError().GetString();
  EXPECT_EQ(ReadMedia(out.path).frames, 30);
}
