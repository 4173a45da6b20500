// Every container and option makes a file that decodes back to the frames and seconds it was
// made from, and probes as what was asked for.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numeric>

#include "tests/media/internal.h"
#include "tests/media/test_media.h"

namespace scissel::testmedia {
namespace {

// Expected sequence 0..n-1, e.g. Iota(3) is {0, 1, 2}: the frame numbers, or the per-second tones,
// a fixture of that length must decode back to.
std::vector<int> Iota(int n) {
  std::vector<int> v(n);
  std::iota(v.begin(), v.end(), 0);
  return v;
}

// One EveryContainer row: what MakeFixture is asked to write and what Probe must report. A row
// that sets only the names gives a 160x120, 25 fps, 44.1 kHz stereo fixture with the container's
// default codecs.
struct ContainerCase {
  const char* container;
  // Compared with probe.container, the demuxer name, which is shared by mp4, mov and 3gp.
  const char* demuxer;                 // what the probe calls it
  AVCodecID video = AV_CODEC_ID_NONE;  // NONE: the container's default
  AVCodecID audio = AV_CODEC_ID_NONE;
  AVRational frameRate = {25, 1};
  int sampleRate = 44100;
  int channels = 2;
  int width = 160;
  int height = 120;
};

// gtest prints failing parameters through this; avcodec_get_name also names AV_CODEC_ID_NONE, so
// rows with default codecs print too.
void PrintTo(const ContainerCase& c, std::ostream* os) {
  *os << c.container << " " << avcodec_get_name(c.video) << "/" << avcodec_get_name(c.audio) << " " << c.width << "x"
      << c.height << " " << c.frameRate.num << "/" << c.frameRate.den << " fps " << c.sampleRate << " Hz x"
      << c.channels;
}

class EveryContainer : public testing::TestWithParam<ContainerCase> {};

TEST_P(EveryContainer, DecodesBackToItsFramesAndSeconds) {
  const ContainerCase& c = GetParam();
  FixtureSpec spec;
  spec.container = c.container;
  spec.video = c.video;
  spec.audio = c.audio;
  spec.frameRate = c.frameRate;
  spec.sampleRate = c.sampleRate;
  spec.channels = c.channels;
  spec.width = c.width;
  spec.height = c.height;
  spec.seconds = 3;
  SCISSEL_FIXTURE_OR_SKIP(path, spec);

  // Expected picture count from the rate, e.g. 3 s at 30000/1001 fps is 89.91, rounded to 90; at
  // 2/1 fps it is 6.
  const int frames = static_cast<int>(std::lround(3 * av_q2d(c.frameRate)));
  // Each decoded picture carries its painted index, so the list must be exactly 0..frames-1:
  // nothing lost, doubled or reordered.
  EXPECT_EQ(DecodeFrameIndices(path), Iota(frames));
  EXPECT_EQ(DecodeAudioSeconds(path), Iota(3));

  const ProbeSummary probe = Probe(path);
  EXPECT_EQ(probe.container, c.demuxer);
  ASSERT_EQ(probe.Count(AVMEDIA_TYPE_VIDEO), 1);
  ASSERT_EQ(probe.Count(AVMEDIA_TYPE_AUDIO), 1);
  const StreamSummary& video = *probe.First(AVMEDIA_TYPE_VIDEO);
  const StreamSummary& audio = *probe.First(AVMEDIA_TYPE_AUDIO);
  // A NONE codec in the row falls back on DefaultVideoCodec, which gives MPEG-4 part 2 for the
  // H.264 containers on builds without libx264, so the expectation follows the build.
  EXPECT_EQ(video.codec, avcodec_get_name(c.video != AV_CODEC_ID_NONE ? c.video : DefaultVideoCodec(c.container)));
  EXPECT_EQ(audio.codec, avcodec_get_name(c.audio != AV_CODEC_ID_NONE ? c.audio : DefaultAudioCodec(c.container)));
  EXPECT_EQ(video.width, c.width);
  EXPECT_EQ(video.height, c.height);
  EXPECT_EQ(video.packets, frames);
  EXPECT_EQ(audio.sampleRate, c.sampleRate);
  EXPECT_EQ(audio.channels, c.channels);
  EXPECT_NEAR(probe.durationSeconds, 3, 0.25);
}

// Rows 0 to 10 cover each container with its default codecs; the rest use positional fields in the
// order video, audio, frameRate, sampleRate, channels, width, height, e.g. the 175x143 avi row has
// odd picture sizes.
INSTANTIATE_TEST_SUITE_P(
    Media, EveryContainer,
    testing::Values(
        ContainerCase{"avi", "avi"}, ContainerCase{"mp4", "mov,mp4,m4a,3gp,3g2,mj2"},
        ContainerCase{"mov", "mov,mp4,m4a,3gp,3g2,mj2"}, ContainerCase{"3gp", "mov,mp4,m4a,3gp,3g2,mj2"},
        ContainerCase{"mpeg", "mpeg"}, ContainerCase{"mpegts", "mpegts"}, ContainerCase{"flv", "flv"},
        ContainerCase{"matroska", "matroska,webm"}, ContainerCase{"ogg", "ogg"}, ContainerCase{"nut", "nut"},
        ContainerCase{"asf", "asf"},
        // Other codecs, rates and layouts the later tests lean on.
        ContainerCase{"mpegts", "mpegts", AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_MP2},
        ContainerCase{"mpeg", "mpeg", AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_MP2, {30000, 1001}, 48000},
        ContainerCase{"avi", "avi", AV_CODEC_ID_MPEG4, AV_CODEC_ID_PCM_U8, {25, 1}, 22050, 1},
        ContainerCase{"mp4", "mov,mp4,m4a,3gp,3g2,mj2", AV_CODEC_ID_MPEG4, AV_CODEC_ID_AAC, {30, 1}, 48000, 1},
        ContainerCase{"flv", "flv", AV_CODEC_ID_H264, AV_CODEC_ID_AAC},
        ContainerCase{"mpegts", "mpegts", AV_CODEC_ID_H264, AV_CODEC_ID_AAC, {30000, 1001}, 48000, 2, 352, 288},
        ContainerCase{"avi", "avi", AV_CODEC_ID_MPEG4, AV_CODEC_ID_MP3, {25, 1}, 44100, 2, 175, 143},
        ContainerCase{"mp4", "mov,mp4,m4a,3gp,3g2,mj2", AV_CODEC_ID_MJPEG, AV_CODEC_ID_AAC, {2, 1}}),
    [](const testing::TestParamInfo<ContainerCase>& info) {
      // Several rows share a container, so the row index keeps names unique, e.g. mpegts_11 for
      // the MPEG-2/MP2 transport stream row.
      return std::string(info.param.container) + "_" + std::to_string(info.index);
    });

// The expectations here, 50 frames and seconds 0 and 1, assume the default spec runs two seconds
// at 25 fps.
TEST(Fixture, NoAudioAndNoVideo) {
  FixtureSpec spec;
  spec.noAudio = true;
  SCISSEL_FIXTURE_OR_SKIP(silent, spec);
  ProbeSummary probe = Probe(silent);
  EXPECT_EQ(probe.Count(AVMEDIA_TYPE_AUDIO), 0);
  EXPECT_EQ(probe.Count(AVMEDIA_TYPE_VIDEO), 1);
  EXPECT_EQ(DecodeFrameIndices(silent), Iota(50));

  // Reset to defaults so noAudio from the first half does not carry over: noAudio and noVideo
  // together are refused by Resolve.
  spec = FixtureSpec{};
  spec.container = "avi";
  spec.noVideo = true;
  SCISSEL_FIXTURE_OR_SKIP(blind, spec);
  probe = Probe(blind);
  EXPECT_EQ(probe.Count(AVMEDIA_TYPE_VIDEO), 0);
  EXPECT_EQ(probe.Count(AVMEDIA_TYPE_AUDIO), 1);
  EXPECT_EQ(DecodeAudioSeconds(blind), Iota(2));
}

// With secondAudio the second stream is painted with track 1's tones, so each run read back must
// name its own track, and asking for a third track must throw.
TEST(Fixture, SecondAudioTrackPlaysItsOwnTones) {
  for (const char* container : {"matroska", "mp4"}) {
    SCOPED_TRACE(container);
    FixtureSpec spec;
    spec.container = container;
    spec.secondAudio = true;
    SCISSEL_FIXTURE_OR_SKIP(path, spec);
    EXPECT_EQ(Probe(path).Count(AVMEDIA_TYPE_AUDIO), 2);
    for (int track : {0, 1}) {
      const std::vector<ToneRun> runs = DecodeAudioRuns(path, track);
      ASSERT_FALSE(runs.empty());
      for (const auto& run : runs) EXPECT_EQ(run.track, track);
      EXPECT_EQ(DecodeAudioSeconds(path, track), Iota(2));
    }
    EXPECT_THROW(DecodeAudioRuns(path, 2), MediaError);
  }
}

// Only mp4 and matroska have coverArt set in kContainers; exactly one stream must be flagged as an
// attached picture while the video count stays at one.
TEST(Fixture, CoverArtIsAnAttachedPictureBesideTheVideo) {
  for (const char* container : {"mp4", "matroska"}) {
    SCOPED_TRACE(container);
    FixtureSpec spec;
    spec.container = container;
    spec.coverArt = true;
    SCISSEL_FIXTURE_OR_SKIP(path, spec);
    const ProbeSummary probe = Probe(path);
    int covers = 0;
    for (const auto& s : probe.streams) covers += s.attachedPicture;
    EXPECT_EQ(covers, 1);
    EXPECT_EQ(probe.Count(AVMEDIA_TYPE_VIDEO), 1);
    EXPECT_EQ(DecodeFrameIndices(path), Iota(50));  // the cover is not decoded as a frame
  }
}

// The same spec is made twice, the second name gaining -unindexed; AsfHasIndex is true when bytes
// follow the data object, so the stripped copy must end right after it and still decode fully.
TEST(Fixture, UnindexedAsfHasNoIndexButStillPlays) {
  FixtureSpec spec;
  spec.container = "asf";
  SCISSEL_FIXTURE_OR_SKIP(indexed, spec);
  spec.unindexed = true;
  SCISSEL_FIXTURE_OR_SKIP(unindexed, spec);
  EXPECT_TRUE(AsfHasIndex(indexed));
  EXPECT_FALSE(AsfHasIndex(unindexed));
  EXPECT_EQ(DecodeFrameIndices(unindexed), Iota(50));
  EXPECT_EQ(DecodeAudioSeconds(unindexed), Iota(2));
  EXPECT_NEAR(Probe(unindexed).durationSeconds, 2, 0.25);
}

// One-hour offsets check that large start times survive in both containers; the 1.5 s tolerance
// applies to both the probed start and the first picture's time.
TEST(Fixture, StartOffsetMovesTheFirstTimestamp) {
  for (double start : {10.0, 3600.0}) {
    for (const char* container : {"mpegts", "mp4"}) {
      SCOPED_TRACE(testing::Message() << container << " at " << start);
      FixtureSpec spec;
      spec.container = container;
      spec.startSeconds = start;
      SCISSEL_FIXTURE_OR_SKIP(path, spec);
      const ProbeSummary probe = Probe(path);
      EXPECT_NEAR(probe.startSeconds, start, 1.5);
      const std::vector<DecodedFrame> frames = DecodeFrames(path);
      ASSERT_EQ(frames.size(), 50u);
      EXPECT_EQ(frames.front().index, 0);
      EXPECT_NEAR(frames.front().seconds, start, 1.5);
      EXPECT_EQ(DecodeAudioSeconds(path), Iota(2));
    }
  }
}

// A second MakeFixture for the same spec returns the published path without rewriting it, so the
// write time is unchanged; any change to the spec, here seconds 2.5, gives another name.
TEST(Fixture, IsMadeOncePerSpecAndNamedAfterIt) {
  FixtureSpec spec;
  spec.container = "nut";
  SCISSEL_FIXTURE_OR_SKIP(first, spec);
  const auto written = std::filesystem::last_write_time(first);
  EXPECT_EQ(MakeFixture(spec), first);
  EXPECT_EQ(std::filesystem::last_write_time(first), written);
  // The readable part of the name, built by FixtureName: nut's default codecs MPEG-4 and MP2 and
  // the default 160x120 size.
  EXPECT_NE(first.find("nut-mpeg4-mp2-160x120"), std::string::npos) << first;
  spec.seconds = 2.5;
  EXPECT_NE(MakeFixture(spec), first);
}

// Each call changes one field of a default spec. Errors visible in the spec itself are
// std::invalid_argument, a codec the build cannot encode is MissingEncoder.
TEST(Fixture, ContradictorySpecsAndMissingEncodersFailClearly) {
  auto make = [](auto change) {
    FixtureSpec spec;
    change(spec);
    return MakeFixture(spec);
  };
  // Not a name in kContainers, so Resolve refuses it.
  EXPECT_THROW(make([](FixtureSpec& s) { s.container = "wav-ish"; }), std::invalid_argument);
  EXPECT_THROW(make([](FixtureSpec& s) { s.noAudio = s.noVideo = true; }), std::invalid_argument);
  EXPECT_THROW(make([](FixtureSpec& s) {
                 s.container = "avi";
                 // Resolve allows unindexed only for asf, the one container StripAsfIndex can
                 // rewrite.
                 s.unindexed = true;
               }),
               std::invalid_argument);
  EXPECT_THROW(make([](FixtureSpec& s) {
                 // mov has its coverArt flag cleared in kContainers.
                 s.container = "mov";
                 s.coverArt = true;
               }),
               std::invalid_argument);
  // Fails the !(s.seconds > 0) bound in Resolve.
  EXPECT_THROW(make([](FixtureSpec& s) { s.seconds = 0; }), std::invalid_argument);
  // Streams a container cannot hold: refused up front, or found missing after writing.
  EXPECT_THROW(make([](FixtureSpec& s) { s.audio = AV_CODEC_ID_WMAV2; }), std::invalid_argument);
  // Refused either up front by CheckMuxerTakes or after writing by CheckWritten; both throw
  // std::invalid_argument.
  EXPECT_THROW(make([](FixtureSpec& s) {
                 s.container = "mpegts";
                 s.audio = AV_CODEC_ID_PCM_S16LE;
               }),
               std::invalid_argument);
  // Expects this build to have no AMR-NB encoder, which RequireEncoder reports as MissingEncoder.
  EXPECT_THROW(make([](FixtureSpec& s) {
                 s.container = "3gp";
                 s.audio = AV_CODEC_ID_AMR_NB;
               }),
               MissingEncoder);
  // An encoder that exists but refuses the settings says which and why.
  auto message = [&](auto change) -> std::string {
    // Returns the MediaError's text, or "no error" when nothing is thrown; other exception types
    // propagate and fail the test.
    try {
      make(change);
    } catch (const MediaError& e) {
      return e.what();
    }
    return "no error";
  };
  // mpeg's default audio is MP2, whose encoder does not list 11025 Hz, so AddAudio's message names
  // the encoder.
  EXPECT_NE(message([](FixtureSpec& s) {
              s.container = "mpeg";
              s.sampleRate = 11025;
            }).find("mp2"),
            std::string::npos);
  // Only when mp4 defaults to H.264, i.e. libx264 exists: an odd width for 4:2:0 is refused when
  // the encoder opens, and OpenEncoder's message names it.
  if (DefaultVideoCodec("mp4") == AV_CODEC_ID_H264) {
    EXPECT_NE(message([](FixtureSpec& s) { s.width = 161; }).find("libx264"), std::string::npos);
  }
  // A missing input file must surface as MediaError.
  EXPECT_THROW(Probe("/nonexistent/file.mp4"), MediaError);
}

}  // namespace
}  // namespace scissel::testmedia
