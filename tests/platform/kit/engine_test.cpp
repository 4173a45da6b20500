// The FFmpeg pieces under every kit filter, run without the streaming runtime: demultiplexing
// restricted to a format family, the media types offered for each stream read back by the
// decoders, RGB and PCM output, seeking, and damaged input.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/kit/audio_decoder_core.h"
#include "platform/kit/codec_types.h"
#include "platform/kit/demux_engine.h"
#include "platform/kit/kit_uuids.h"
#include "platform/kit/video_decoder_core.h"
#include "tests/media/test_media.h"
#include "tests/platform/kit/kit_test_support.h"

using namespace kit;
namespace media = scissel::testmedia;

// Damaged input makes FFmpeg complain loudly; the tests check the outcome instead.
const bool kQuietFfmpeg = (av_log_set_level(AV_LOG_QUIET), true);

namespace {

// Holds what DecodeAll collected: the frame number read from each picture with its start time,
// interleaved 16-bit samples with the audio decoder's rate and channel count, the start of the
// first audio block, and the number of packets read.
struct Decoded {
  std::vector<int> frames;
  std::vector<REFERENCE_TIME> frameTimes;
  std::vector<int16_t> pcm;
  int rate = 0;
  int channels = 0;
  REFERENCE_TIME firstAudio = kNoTime;
  int packets = 0;
};

// Moves a time back by the segment start and keeps kNoTime unchanged; for example, 12000000
// shifted by 10000000 becomes 2000000.
REFERENCE_TIME Shift(REFERENCE_TIME t, REFERENCE_TIME by) { return t == kNoTime ? t : t - by; }

// Pulls every packet through the decoders, as the filters of a graph would.
Decoded DecodeAll(DemuxEngine& engine, int bitCount = 32, REFERENCE_TIME segmentStart = 0) {
  Decoded out;
  // Indexed by stream number. Packets of a stream whose slot stays empty are read but dropped.
  std::vector<std::unique_ptr<VideoDecoderCore>> video(static_cast<size_t>(engine.StreamCount()));
  std::vector<std::unique_ptr<AudioDecoderCore>> audio(static_cast<size_t>(engine.StreamCount()));
  int width = 0, height = 0;
  for (int s = 0; s < engine.StreamCount(); ++s) {
    CMediaType mt;
    if (!MediaTypeForStream(*engine.Stream(s), &mt)) continue;
    CodecInput in;
    if (!CodecInputFromMediaType(mt, &in)) continue;
    if (in.kind == AVMEDIA_TYPE_VIDEO && !video[0]) {
      auto core = std::make_unique<VideoDecoderCore>();
      width = in.width;
      height = in.height;
      // Output size, bit depth and stride (the DIB row width for that depth) are set before Open.
      core->SetOutput(width, height, bitCount, DibWidthBytes(width, static_cast<WORD>(bitCount)));
      if (SUCCEEDED(core->Open(in))) video[static_cast<size_t>(s)] = std::move(core);
    } else if (in.kind == AVMEDIA_TYPE_AUDIO && out.rate == 0) {
      auto core = std::make_unique<AudioDecoderCore>();
      if (SUCCEEDED(core->Open(in))) {
        out.rate = core->SampleRate();
        out.channels = core->Channels();
        audio[static_cast<size_t>(s)] = std::move(core);
      }
    }
  }
  // One buffer holds the whole picture, stride times height, and is reused for every frame.
  std::vector<uint8_t> picture(static_cast<size_t>(DibWidthBytes(width, static_cast<WORD>(bitCount)) * height));
  auto takeVideo = [&](VideoDecoderCore& core) {
    REFERENCE_TIME start, stop;
    while (core.ReceiveFrame(&start, &stop)) {
      // Frames that start before the segment start (negative after Shift) are decoded but not
      // collected.
      if (start < 0) continue;
      ASSERT_EQ(core.ConvertTo(picture.data(), picture.size()), S_OK);
      media::PictureView view{picture.data(),
                              width,
                              height,
                              DibWidthBytes(width, static_cast<WORD>(bitCount)),
                              bitCount == 32 ? media::PixelLayout::Bgrx32 : media::PixelLayout::Bgr24,
                              true};
      // The frame number painted into the test picture is read back from the converted image.
      out.frames.push_back(media::ReadFrameIndex(view));
      out.frameTimes.push_back(start);
    }
  };
  auto takeAudio = [&](AudioDecoderCore& core) {
    std::vector<uint8_t> block;
    REFERENCE_TIME start, stop;
    while (core.Receive(&block, &start, &stop)) {
      // Only the first block's start is recorded.
      if (out.firstAudio == kNoTime) out.firstAudio = start;
      const auto* s = reinterpret_cast<const int16_t*>(block.data());
      // block holds bytes, two per 16-bit sample.
      out.pcm.insert(out.pcm.end(), s, s + block.size() / 2);
    }
  };
  DemuxPacket packet;
  // Reading stops at the first result other than S_OK; the 100000 cap stops a reader that never
  // ends.
  for (int n = 0; n < 100000; ++n) {
    HRESULT hr = engine.ReadPacket(&packet);
    if (hr != S_OK) break;
    ++out.packets;
    const auto s = static_cast<size_t>(packet.stream);
    if (video[s]) {
      video[s]->Send(packet.data.data(), packet.data.size(), Shift(packet.start, segmentStart), packet.syncPoint);
      takeVideo(*video[s]);
    } else if (audio[s]) {
      audio[s]->Send(packet.data.data(), packet.data.size(), Shift(packet.start, segmentStart));
      takeAudio(*audio[s]);
    }
  }
  // Drain releases the frames and samples the decoders still hold after the last packet, and the
  // take functions then collect them.
  for (auto& v : video) {
    if (v) {
      v->Drain();
      takeVideo(*v);
    }
  }
  for (auto& a : audio) {
    if (a) {
      a->Drain();
      takeAudio(*a);
    }
  }
  return out;
}

// Returns null when opening fails; hr, when given, receives the result either way.
std::unique_ptr<DemuxEngine> OpenFile(const std::string& path, FormatFamily family, HRESULT* hr = nullptr) {
  std::unique_ptr<DemuxEngine> engine;
  HRESULT r = DemuxEngine::Open(OpenFileByteSource(path), family, &engine);
  if (hr) *hr = r;
  return engine;
}

// Interleaved samples divided by channels and rate: 176400 samples in stereo at 44100 Hz is 2.0 s.
// Returns zero when no audio decoder was opened.
double PcmSeconds(const Decoded& d) {
  return d.rate && d.channels ? static_cast<double>(d.pcm.size()) / d.channels / d.rate : 0;
}

class EngineFormats : public ::testing::TestWithParam<kit_test::FormatCase> {};

TEST_P(EngineFormats, DecodesEveryFrameInOrderAndAllTheSound) {
  const auto& c = GetParam();
  SCISSEL_FIXTURE_OR_SKIP(path, kit_test::SpecFor(c));
  HRESULT hr = E_FAIL;
  auto engine = OpenFile(path, c.family, &hr);
  ASSERT_EQ(hr, S_OK) << c.container;
  // Duration is in 100 ns units, so dividing by 1e7 gives seconds.
  EXPECT_NEAR(engine->Duration() / 1e7, 2.0, 0.15);
  Decoded d = DecodeAll(*engine);
  // 50 frames in 2 s is 25 frames per second; each picture carries its own number, 0 to 49.
  ASSERT_EQ(d.frames.size(), 50u) << c.container;
  for (int i = 0; i < 50; ++i) EXPECT_EQ(d.frames[static_cast<size_t>(i)], i) << c.container << " frame " << i;
  // Times start at 0 with the container's start removed; video may start a little after audio.
  EXPECT_GE(d.frameTimes.front(), 0);
  // 1500000 is 0.15 s.
  EXPECT_LT(d.frameTimes.front(), 1500000);
  // 49 frame intervals at 25 fps span 1.96 s.
  EXPECT_NEAR((d.frameTimes[49] - d.frameTimes[0]) / 1e7, 1.96, 0.05);
  EXPECT_EQ(d.channels, 2);
  EXPECT_EQ(d.rate, 44100);
  EXPECT_NEAR(PcmSeconds(d), 2.0, 0.08) << c.container;
  // At 44100 Hz, half is 4410 samples per channel.
  const int half = d.rate / 10;  // 0.1 s blocks in the middle of each second
  // The second read starts 1.5 s in, at rate * 3 / 2 * channels = 132300 samples; this asserts
  // that the offset lies inside the samples.
  ASSERT_GT(d.pcm.size(), static_cast<size_t>(d.rate * 3 / 2 * d.channels));
  // Starting 0.5 s in, the tone must identify second 0; starting 1.5 s in, second 1.
  EXPECT_EQ(media::ReadAudioSecond(&d.pcm[static_cast<size_t>(d.rate / 2 * d.channels)], half, d.channels, d.rate), 0);
  EXPECT_EQ(media::ReadAudioSecond(&d.pcm[static_cast<size_t>(d.rate * 3 / 2 * d.channels)], half, d.channels, d.rate),
            1);
}

TEST_P(EngineFormats, SeekToTheMiddleStartsThere) {
  const auto& c = GetParam();
  SCISSEL_FIXTURE_OR_SKIP(path, kit_test::SpecFor(c));
  auto engine = OpenFile(path, c.family);
  ASSERT_TRUE(engine);
  // 10000000 is 1 s.
  ASSERT_EQ(engine->Seek(10000000), S_OK);
  // Output is 24-bit, and times are shifted by the 1 s seek point, so frames before it are not
  // collected.
  Decoded d = DecodeAll(*engine, 24, 10000000);
  ASSERT_FALSE(d.frames.empty());
  // The frame shown at 1 s: 25, or 24 where the file's own times put it there.
  EXPECT_NEAR(d.frames.front(), 25, 1) << c.container;
  EXPECT_GE(d.frameTimes.front(), 0);
  // 400000 is 0.04 s, one frame interval at 25 fps.
  EXPECT_LT(d.frameTimes.front(), 400000);
  EXPECT_EQ(d.frames.back(), 49);
  // About one second of audio remains after the seek point.
  EXPECT_NEAR(PcmSeconds(d), 1.0, 0.08) << c.container;
  EXPECT_GE(d.firstAudio, 0);
}

// Each test is named after its container string.
INSTANTIATE_TEST_SUITE_P(Containers, EngineFormats, ::testing::ValuesIn(kit_test::kFormatCases),
                         [](const auto& info) { return std::string(info.param.container); });

TEST(DemuxEngine, EachFamilyRefusesTheOthersFormats) {
  SCISSEL_FIXTURE_OR_SKIP(mp4, kit_test::SpecFor({"mp4", FormatFamily::Mp4}));
  SCISSEL_FIXTURE_OR_SKIP(avi, kit_test::SpecFor({"avi", FormatFamily::Avi}));
  // An MP4 file is refused by every other family with VFW_E_UNSUPPORTED_STREAM, and below an AVI
  // file is refused by the Mp4 family.
  for (FormatFamily f : {FormatFamily::Avi, FormatFamily::Mpeg, FormatFamily::Matroska, FormatFamily::Mpa,
                         FormatFamily::DtsAc3, FormatFamily::Flv}) {
    HRESULT hr = S_OK;
    EXPECT_FALSE(OpenFile(mp4, f, &hr));
    EXPECT_EQ(hr, VFW_E_UNSUPPORTED_STREAM);
  }
  HRESULT hr = S_OK;
  EXPECT_FALSE(OpenFile(avi, FormatFamily::Mp4, &hr));
  EXPECT_EQ(hr, VFW_E_UNSUPPORTED_STREAM);
  // A null source is refused with E_POINTER.
  EXPECT_EQ(DemuxEngine::Open(nullptr, FormatFamily::Avi, nullptr), E_POINTER);
  std::unique_ptr<DemuxEngine> none;
  // A file: URL given to OpenUrl with the Shoutcast family is refused with E_INVALIDARG.
  EXPECT_EQ(DemuxEngine::OpenUrl("file:///etc/passwd", FormatFamily::Shoutcast, &none), E_INVALIDARG);
}

// A picture of two fields keeps each field's colour: its 4:2:0 colour lines alternate between the
// fields, so a conversion of the whole picture would give every line some of the other field's
// colour. Here the top field is red and the bottom field blue, coded as fields by FFmpeg.
TEST(VideoDecoderCore, PictureOfTwoFieldsKeepsEachFieldsColour) {
  // The process id in the name keeps concurrent runs from sharing a file.
  const std::string path =
      (std::filesystem::temp_directory_path() / ("scissel-fields-" + std::to_string(::getpid()) + ".mpg")).string();
  const std::string command =
      "ffmpeg -v error -y -f lavfi -i \"color=black:s=64x64:r=50:d=0.4,format=yuv420p,"
      "geq=lum='if(mod(N,2),41,81)':cb='if(mod(N,2),240,90)':cr='if(mod(N,2),110,240)'\" "
      "-vf tinterlace=mode=interleave_top -c:v mpeg2video -flags +ildct+ilme -top 1 -q:v 2 '" +
      path + "' </dev/null >/dev/null 2>&1";
  // The test skips when ffmpeg is missing or cannot write the file.
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "ffmpeg cannot write an interlaced MPEG-2 file here";
  auto engine = OpenFile(path, FormatFamily::Mpeg);
  // The temporary file is removed right after opening, whether or not opening succeeded.
  std::filesystem::remove(path);
  ASSERT_TRUE(engine);
  CMediaType mt;
  CodecInput in;
  ASSERT_TRUE(MediaTypeForStream(*engine->Stream(0), &mt));
  ASSERT_TRUE(CodecInputFromMediaType(mt, &in));
  ASSERT_EQ(in.kind, AVMEDIA_TYPE_VIDEO);
  VideoDecoderCore core;
  // 32-bit rows use four bytes per pixel.
  const int stride = DibWidthBytes(in.width, 32);
  core.SetOutput(in.width, in.height, 32, stride, false);
  ASSERT_EQ(core.Open(in), S_OK);
  std::vector<uint8_t> picture(static_cast<size_t>(stride) * in.height);
  bool converted = false;
  DemuxPacket packet;
  // Packets are fed until the first frame comes out and converts.
  while (!converted && engine->ReadPacket(&packet) == S_OK) {
    core.Send(packet.data.data(), packet.data.size(), packet.start, packet.syncPoint);
    REFERENCE_TIME start, stop;
    if (core.ReceiveFrame(&start, &stop)) converted = core.ConvertTo(picture.data(), picture.size()) == S_OK;
  }
  ASSERT_TRUE(converted);
  // Every line of the middle of the picture: B, G, R, X bytes.
  for (int y = 8; y < in.height - 8; ++y) {
    // The pixel at the horizontal centre of line y sits y * stride plus width / 2 * 4 bytes into
    // the buffer.
    const uint8_t* pixel = &picture[static_cast<size_t>(y) * stride + static_cast<size_t>(in.width / 2) * 4];
    // Even lines belong to the red top field and odd lines to the blue bottom field; in BGRX order
    // red is byte 2 and blue is byte 0.
    const bool topField = y % 2 == 0;
    EXPECT_GT(topField ? pixel[2] : pixel[0], 200) << "line " << y;
    EXPECT_LT(topField ? pixel[0] : pixel[2], 50) << "line " << y;
  }
}

TEST(DemuxEngine, ContainerStartTimeIsSubtracted) {
  media::FixtureSpec spec = kit_test::SpecFor({"matroska", FormatFamily::Matroska});
  // The fixture's timestamps start at 10 s, and the engine must remove that start so times begin
  // near zero.
  spec.startSeconds = 10;
  SCISSEL_FIXTURE_OR_SKIP(path, spec);
  auto engine = OpenFile(path, FormatFamily::Matroska);
  ASSERT_TRUE(engine);
  Decoded d = DecodeAll(*engine);
  ASSERT_EQ(d.frames.size(), 50u);
  // 1000000 is 0.1 s. Audio must begin within 300000, which is 0.03 s.
  EXPECT_LT(d.frameTimes.front(), 1000000);
  EXPECT_GE(d.firstAudio, 0);
  EXPECT_LT(d.firstAudio, 300000);
}

// Damaged files: truncated at several points and with bytes flipped all through. Opening may
// fail; when it succeeds, reading ends cleanly. Run under the sanitizers.
class DamagedInput : public ::testing::TestWithParam<kit_test::FormatCase> {};

TEST_P(DamagedInput, TruncatedAndFlippedFilesOpenOrFailCleanly) {
  const auto& c = GetParam();
  SCISSEL_FIXTURE_OR_SKIP(path, kit_test::SpecFor(c));
  kit_test::TempFolder folder;
  // Each damaged copy either fails to open with a failure code or is read to its end.
  for (const auto& damaged : kit_test::DamagedCopies(path, folder)) {
    HRESULT hr = S_OK;
    auto engine = OpenFile(damaged, c.family, &hr);
    if (!engine) {
      EXPECT_TRUE(FAILED(hr)) << damaged;
      continue;
    }
    Decoded d = DecodeAll(*engine);
    // At most 60 frames, a margin over the intact file's 50.
    EXPECT_LE(d.frames.size(), 60u) << damaged;
    // Reading runs again after a 1 s seek; its result is not checked, only that it ends.
    engine->Seek(10000000);
    DecodeAll(*engine);
  }
}

INSTANTIATE_TEST_SUITE_P(Containers, DamagedInput, ::testing::ValuesIn(kit_test::kFormatCases),
                         [](const auto& info) { return std::string(info.param.container); });

TEST(CodecTypes, DamagedFormatBlocksAreRefusedOrBounded) {
  CMediaType mt;
  mt.SetType(&MEDIATYPE_Video);
  mt.SetSubtype(&MEDIASUBTYPE_MPEG2_VIDEO);
  mt.SetFormatType(&FORMAT_MPEG2Video);
  CodecInput in;
  // Too short for the header.
  mt.AllocFormatBuffer(100);
  EXPECT_FALSE(CodecInputFromMediaType(mt, &in));
  // A sequence header length far past the end of the block.
  auto* mvi = reinterpret_cast<MPEG2VIDEOINFO*>(mt.AllocFormatBuffer(offsetof(MPEG2VIDEOINFO, dwSequenceHeader) + 8));
  mvi->hdr.bmiHeader.biWidth = 160;
  mvi->hdr.bmiHeader.biHeight = 120;
  mvi->cbSequenceHeader = 0x7FFFFFFF;
  ASSERT_TRUE(CodecInputFromMediaType(mt, &in));
  EXPECT_EQ(in.extradata.size(), 8u);
  EXPECT_EQ(in.codec, AV_CODEC_ID_MPEG2VIDEO);
  // Pictures of no or absurd size.
  mvi = reinterpret_cast<MPEG2VIDEOINFO*>(mt.Format());
  // Width 0 and width 100000 are both refused.
  mvi->hdr.bmiHeader.biWidth = 0;
  EXPECT_FALSE(CodecInputFromMediaType(mt, &in));
  mvi->hdr.bmiHeader.biWidth = 100000;
  EXPECT_FALSE(CodecInputFromMediaType(mt, &in));
  // Audio with a cbSize past the block.
  CMediaType a;
  a.SetType(&MEDIATYPE_Audio);
  const GUID aac = FourCCGuid(0xFF);
  a.SetSubtype(&aac);
  a.SetFormatType(&FORMAT_WaveFormatEx);
  // Two bytes follow the WAVEFORMATEX while cbSize claims 60000; only those 2 become extradata.
  auto* wfx = reinterpret_cast<WAVEFORMATEX*>(a.AllocFormatBuffer(sizeof(WAVEFORMATEX) + 2));
  wfx->nChannels = 2;
  wfx->nSamplesPerSec = 44100;
  wfx->cbSize = 60000;
  ASSERT_TRUE(CodecInputFromMediaType(a, &in));
  EXPECT_EQ(in.codec, AV_CODEC_ID_AAC);
  EXPECT_EQ(in.extradata.size(), 2u);
  // Zero channels make the audio block unusable.
  wfx->nChannels = 0;
  EXPECT_FALSE(CodecInputFromMediaType(a, &in));
}

TEST(CodecTypes, TableSubtypesMapToTheirCodecs) {
  // Each row pairs a major type and subtype with the codec the conversion must pick.
  struct Case {
    GUID major, subtype;
    AVCodecID codec;
  } cases[] = {
      {MEDIATYPE_Audio, FourCCGuid(0x55), AV_CODEC_ID_MP3},
      {MEDIATYPE_Audio, FourCCGuid(0x50), AV_CODEC_ID_MP2},
      {MEDIATYPE_Audio, MEDIASUBTYPE_DOLBY_AC3, AV_CODEC_ID_AC3},
      {MEDIATYPE_Audio, FourCCGuid(0x2001), AV_CODEC_ID_DTS},
      {MEDIATYPE_Audio, FourCCGuid(MAKEFOURCC('m', 'p', '4', 'a')), AV_CODEC_ID_AAC},
      {MEDIATYPE_Audio, MEDIASUBTYPE_Vorbis2, AV_CODEC_ID_VORBIS},
      {MEDIATYPE_Audio, FourCCGuid(MAKEFOURCC('C', 'O', 'O', 'K')), AV_CODEC_ID_COOK},
      {MEDIATYPE_Audio, FourCCGuid(MAKEFOURCC('R', 'o', 'Q', 'A')), AV_CODEC_ID_ROQ_DPCM},
      {MEDIATYPE_Video, FourCCGuid(MAKEFOURCC('R', 'V', '4', '0')), AV_CODEC_ID_RV40},
      {MEDIATYPE_Video, FourCCGuid(MAKEFOURCC('v', 'c', 'r', 'd')), AV_CODEC_ID_DIRAC},
      {MEDIATYPE_Video, FourCCGuid(MAKEFOURCC('X', 'V', 'I', 'D')), AV_CODEC_ID_MPEG4},
      {MEDIATYPE_Video, MEDIASUBTYPE_MPEG1Payload, AV_CODEC_ID_MPEG1VIDEO},
  };
  for (const auto& c : cases) {
    CMediaType mt;
    mt.SetType(&c.major);
    mt.SetSubtype(&c.subtype);
    // Video gets a 176x144 VIDEOINFOHEADER and audio a mono 22050 Hz WAVEFORMATEX, because the
    // conversion refuses zero sizes and zero channel counts, as the test above shows.
    if (c.major == MEDIATYPE_Video) {
      mt.SetFormatType(&FORMAT_VideoInfo);
      auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
      vih->bmiHeader.biWidth = 176;
      vih->bmiHeader.biHeight = 144;
    } else {
      mt.SetFormatType(&FORMAT_WaveFormatEx);
      auto* wfx = reinterpret_cast<WAVEFORMATEX*>(mt.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
      wfx->nChannels = 1;
      wfx->nSamplesPerSec = 22050;
    }
    CodecInput in;
    ASSERT_TRUE(CodecInputFromMediaType(mt, &in)) << GuidToString(c.subtype);
    EXPECT_EQ(in.codec, c.codec) << GuidToString(c.subtype);
  }
}

}  // namespace
