// Media information: the name mapping, the description text, the codec tables and the probe of
// generated files in every container.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <cstring>
#include <set>
#include <thread>

#include "engine/planning/CodecTables.h"
#include "engine/planning/MovieInfo.h"
#include "engine/planning/SplitTypes.h"
#include "tests/engine/MediaCheck.h"
#include "tests/media/test_media.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

using scissel::testmedia::FixtureSpec;

// Lists FFmpeg reader names and other spellings beside the type each must map to; anything else,
// including the empty name, falls to SOURCE_TYPE_OTHER.
TEST(ContainerTypeFromFormatName, MapsFormatNamesOntoSourceTypes) {
  struct Row {
    const char* names;
    int type;
  } rows[] = {
      {"mpeg", SOURCE_TYPE_MPEG},
      {"MPG", SOURCE_TYPE_MPEG},
      {"mov,mp4,m4a,3gp,3g2,mj2", SOURCE_TYPE_MP4},
      {"avi", SOURCE_TYPE_AVI},
      {"AVI", SOURCE_TYPE_OTHER},  // the substring tests are case-sensitive
      {"asf", SOURCE_TYPE_WMASF},
      {"ASF", SOURCE_TYPE_WMASF},
      {"flv", SOURCE_TYPE_FLV},
      {"swf", SOURCE_TYPE_SWF},
      {"mkv", SOURCE_TYPE_MATROSKA},
      {"MKV", SOURCE_TYPE_MATROSKA},
      {"matroska,webm", SOURCE_TYPE_OTHER},  // only the exact name "mkv" is Matroska, not FFmpeg's own
      {"matroska", SOURCE_TYPE_OTHER},
      {"mkv,webm", SOURCE_TYPE_OTHER},
      {"ogg", SOURCE_TYPE_OGG},
      {"rm", SOURCE_TYPE_REALMEDIA},
      {"mpegts", SOURCE_TYPE_OTHER},
      {"mpegvideo", SOURCE_TYPE_OTHER},
      {"nut", SOURCE_TYPE_OTHER},
      {"", SOURCE_TYPE_OTHER},
  };
  for (const Row& row : rows) EXPECT_EQ(ContainerTypeFromFormatName(row.names), row.type) << row.names;
  // A null name is treated like an unknown one rather than rejected.
  EXPECT_EQ(ContainerTypeFromFormatName(nullptr), static_cast<int>(SOURCE_TYPE_OTHER));
}

// A filled record shared by the description tests, each of which changes one field from it.
CMovieInfo SampleInfo() {
  CMovieInfo info;
  info.m_strFormat = "avi";
  info.m_fDuration = 12.34f;
  info.m_strVideoCodec = "FMP4";
  info.m_nWidth = 320;
  info.m_nHeight = 240;
  info.m_fFrameRate = 25.0f;
  info.m_nVideoBitRate = 872999;
  info.m_bHasAudio = true;
  info.m_strAudioCodec = "MP3";
  info.m_nChannels = 2;
  info.m_nSampleRate = 44100;
  info.m_nAudioBitRate = 128000;
  return info;
}

// A frame rate of 2.0 is still printed with two decimals, with the bit rate in whole kbps (872999
// truncates to 872). At 1.99 the text switches to Unknown fps and the raw 872999bps. A duration of
// 12.34 shows as 12.3s.
TEST(MovieInfoDescription, NumericAndUnknownFrameRateForms) {
  CMovieInfo info = SampleInfo();
  EXPECT_STREQ(info.GetDescription(),
               "Movie Type: avi, Duration: 12.3s\nVideo: FMP4, 320 * 240 ,  25.00fps, 872 kbps\r\n"
               "Audio: MP3, stereo, 44100Hz, 128000bps\n");
  info.m_fFrameRate = 2.0f;
  EXPECT_STREQ(info.GetDescription(),
               "Movie Type: avi, Duration: 12.3s\nVideo: FMP4, 320 * 240 ,  2.00fps, 872 kbps\r\n"
               "Audio: MP3, stereo, 44100Hz, 128000bps\n");
  info.m_fFrameRate = 1.99f;
  EXPECT_STREQ(info.GetDescription(),
               "Movie Type: avi, Duration: 12.3s\nVideo: FMP4, 320 * 240 ,  Unknown fps, 872999bps\r\n"
               "Audio: MP3, stereo, 44100Hz, 128000bps\n");
}

// One channel reads mono and six read stereo, as two do. Without audio, the whole audio line
// becomes No Audio Stream.
TEST(MovieInfoDescription, ChannelWordsAndMissingAudio) {
  CMovieInfo info = SampleInfo();
  info.m_nChannels = 1;
  EXPECT_NE(info.GetDescription().Find("Audio: MP3, mono, 44100Hz"), -1);
  info.m_nChannels = 6;
  EXPECT_NE(info.GetDescription().Find("Audio: MP3, stereo, 44100Hz"), -1);
  info.m_bHasAudio = false;
  EXPECT_STREQ(info.GetDescription(),
               "Movie Type: avi, Duration: 12.3s\nVideo: FMP4, 320 * 240 ,  25.00fps, 872 kbps\r\nNo Audio Stream\n");
}

TEST(MovieInfoRecord, InitialValues) {
  CMovieInfo info;
  EXPECT_EQ(info.m_nContainerType, 0);
  EXPECT_STREQ(info.m_strFormat, "Unknown Format");
  EXPECT_TRUE(info.m_strShortFormat.IsEmpty());
  EXPECT_FLOAT_EQ(info.m_fFrameRate, 25.0f);
  EXPECT_STREQ(info.m_strVideoCodec, "Unknown");
  EXPECT_STREQ(info.m_strAudioCodec, "Unknown");
  EXPECT_EQ(info.m_nBitsPerSample, 16);
  EXPECT_EQ(info.m_nChannels, 2);
}

// Walks both tables up to their zero codec id and checks that the linked FFmpeg knows each id as
// the matching media kind.
TEST(CodecTables, RowsNameRealCodecsOfTheRightKind) {
  int videoRows = 0, audioRows = 0;
  for (const VIDEO_CODEC_TAG* row = g_videoCodecTags; row->nCodecId; ++row, ++videoRows) {
    const AVCodecDescriptor* d = avcodec_descriptor_get(static_cast<AVCodecID>(row->nCodecId));
    ASSERT_NE(d, nullptr) << videoRows;
    EXPECT_EQ(d->type, AVMEDIA_TYPE_VIDEO) << d->name;
  }
  for (const AUDIO_CODEC_NAME* row = g_audioCodecNames; row->nCodecId; ++row, ++audioRows) {
    const AVCodecDescriptor* d = avcodec_descriptor_get(static_cast<AVCodecID>(row->nCodecId));
    // The skip still advances audioRows, because the count runs in the for header.
    if (row->nCodecId == AV_CODEC_ID_PCM_ZORK) continue;  // still an id, no longer described
    ASSERT_NE(d, nullptr) << row->pszName;
    EXPECT_EQ(d->type, AVMEDIA_TYPE_AUDIO) << row->pszName;
  }
  // Fixed row counts, so adding or removing a table row must change these numbers too.
  EXPECT_EQ(videoRows, 141);
  EXPECT_EQ(audioRows, 40);  // every audio row but one whose codec FFmpeg no longer has
}

// The text of a codec's first row is what the lookup returns. A codec absent from the table gives
// Unknown, and raw video gives an empty text.
TEST(CodecTables, FirstRowOfACodecNamesIt) {
  struct Row {
    AVCodecID id;
    const char* text;
  } video[] = {{AV_CODEC_ID_MPEG4, "FMP4"},      {AV_CODEC_ID_H264, "H264"},       {AV_CODEC_ID_MSMPEG4V3, "DIV3"},
               {AV_CODEC_ID_MPEG1VIDEO, "MPG1"}, {AV_CODEC_ID_MPEG2VIDEO, "MPG2"}, {AV_CODEC_ID_WMV3, "WMV3"},
               {AV_CODEC_ID_VP6F, "VP6F"},       {AV_CODEC_ID_DIRAC, "drac"},      {AV_CODEC_ID_DVVIDEO, "DVSD"},
               {AV_CODEC_ID_FLV1, "FLV1"},       {AV_CODEC_ID_RAWVIDEO, ""},       {AV_CODEC_ID_HEVC, "Unknown"}};
  for (const Row& row : video) EXPECT_STREQ(GetVideoCodecTag(row.id), row.text) << avcodec_get_name(row.id);
  Row audio[] = {{AV_CODEC_ID_PCM_S16LE, "PCM_S16"}, {AV_CODEC_ID_MP3, "MP3"},           {AV_CODEC_ID_AAC, "AAC"},
                 {AV_CODEC_ID_AC3, "AC3"},           {AV_CODEC_ID_RA_288, "Real Audio"}, {AV_CODEC_ID_FLAC, "FLAC"},
                 {AV_CODEC_ID_SONIC, "SONIC"},       {AV_CODEC_ID_WMAPRO, "WMAPRO"},     {AV_CODEC_ID_OPUS, "Unknown"}};
  for (const Row& row : audio) EXPECT_STREQ(GetAudioCodecName(row.id), row.text) << avcodec_get_name(row.id);
}

// A four-character code prints its bytes from the lowest up. 0x00003231 holds '1' then '2',
// followed by zero bytes, and gives 12. A zero tag gives an empty string, and a trailing space is
// kept. With the second argument true, the value is written as hexadecimal.
TEST(CodecTables, FormatCodecTag) {
  EXPECT_STREQ(FormatCodecTag(MAKEFOURCC('X', 'V', 'I', 'D'), false), "XVID");
  EXPECT_STREQ(FormatCodecTag(MAKEFOURCC('D', 'V', 'R', ' '), false), "DVR ");
  EXPECT_STREQ(FormatCodecTag(0x00003231, false), "12");
  EXPECT_STREQ(FormatCodecTag(0, false), "");
  EXPECT_STREQ(FormatCodecTag(0x10000001, true), "0x10000001");
}

// ---- Probing generated files ----

struct ProbeCase {
  // Container the fixture is written in; it is also the instance name.
  const char* container;
  int type;
  // Expected m_strFormat; for the mov family this is the first two names of FFmpeg's reader list.
  const char* format;
  // Expected m_strShortFormat, which must also name a writer.
  const char* shortName;
};

class ProbeContainer : public ::testing::TestWithParam<ProbeCase> {};

// Builds a 176 by 144 fixture in the container and checks the record against a separate FFmpeg
// summary of the same file. Codecs are compared by FFmpeg's names.
TEST_P(ProbeContainer, DescribesTheFile) {
  const ProbeCase& c = GetParam();
  FixtureSpec spec;
  spec.container = c.container;
  spec.width = 176;
  spec.height = 144;
  SCISSEL_FIXTURE_OR_SKIP(path, spec);
  scissel::testmedia::ProbeSummary summary = scissel::testmedia::Probe(path);
  const auto* video = summary.First(AVMEDIA_TYPE_VIDEO);
  const auto* audio = summary.First(AVMEDIA_TYPE_AUDIO);
  // Both kinds of stream must exist, else the expectations below have nothing to compare against.
  ASSERT_TRUE(video && audio);

  std::unique_ptr<CMovieInfo> info(ProbeMovieInfo(path.c_str()));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->m_nContainerType, c.type);
  EXPECT_STREQ(info->m_strFormat, c.format);
  EXPECT_STREQ(info->m_strShortFormat, c.shortName);
  EXPECT_STREQ(info->m_strFilePath, path.c_str());
  EXPECT_TRUE(info->m_bHasVideo);
  EXPECT_TRUE(info->m_bHasAudio);
  EXPECT_EQ(info->m_nWidth, 176);
  EXPECT_EQ(info->m_nHeight, 144);
  EXPECT_NEAR(info->m_fFrameRate, 25.0, 0.01);
  EXPECT_NEAR(info->m_fDuration, 2.0, 0.15);
  EXPECT_STREQ(avcodec_get_name(static_cast<AVCodecID>(info->m_nVideoCodecId)), video->codec.c_str());
  EXPECT_STREQ(avcodec_get_name(static_cast<AVCodecID>(info->m_nAudioCodecId)), audio->codec.c_str());
  // The display strings must be exactly what the tables give for the probed ids.
  EXPECT_STREQ(info->m_strVideoCodec, GetVideoCodecTag(info->m_nVideoCodecId));
  EXPECT_STREQ(info->m_strAudioCodec, GetAudioCodecName(info->m_nAudioCodecId));
  EXPECT_EQ(info->m_nSampleRate, 44100);
  EXPECT_EQ(info->m_nChannels, 2);
  EXPECT_GE(info->m_nVideoBitRate, 1000);
  // The short name must be a container the engine can write.
  EXPECT_NE(av_guess_format(info->m_strShortFormat, nullptr, nullptr), nullptr);
  EXPECT_EQ(info->GetDescription().Find("Movie Type: "), 0);
  EXPECT_NE(info->GetDescription().Find("176 * 144 ,  25.00fps"), -1);
}

// The lambda names each instance after its container, as in
// Containers/ProbeContainer.DescribesTheFile/mp4.
INSTANTIATE_TEST_SUITE_P(Containers, ProbeContainer,
                         ::testing::Values(ProbeCase{"avi", SOURCE_TYPE_AVI, "avi", "avi"},
                                           ProbeCase{"mp4", SOURCE_TYPE_MP4, "mov,mp4", "mp4"},
                                           ProbeCase{"mov", SOURCE_TYPE_MP4, "mov,mp4", "mov"},
                                           ProbeCase{"3gp", SOURCE_TYPE_MP4, "mov,mp4", "3gp"},
                                           ProbeCase{"mpeg", SOURCE_TYPE_MPEG, "mpeg", "mpeg"},
                                           // "ts" is no container name of its own: the whole name stays.
                                           ProbeCase{"mpegts", SOURCE_TYPE_OTHER, "mpegts", "mpegts"},
                                           ProbeCase{"flv", SOURCE_TYPE_FLV, "flv", "flv"},
                                           // FFmpeg names its reader "matroska,webm", never "mkv": no Matroska type.
                                           ProbeCase{"matroska", SOURCE_TYPE_OTHER, "matroska,webm", "matroska"},
                                           ProbeCase{"ogg", SOURCE_TYPE_OGG, "ogg", "ogg"},
                                           ProbeCase{"nut", SOURCE_TYPE_OTHER, "nut", "nut"},
                                           ProbeCase{"asf", SOURCE_TYPE_WMASF, "asf", "asf"}),
                         [](const auto& info) { return std::string(info.param.container); });

// Copies the fixture under a new name, making the folder first and replacing any earlier copy. It
// returns the new path so the path can be passed straight to the probe.
std::string CopyAs(const std::string& from, const std::string& to) {
  std::filesystem::create_directories(std::filesystem::path(to).parent_path());
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
  return to;
}

// Same mp4 bytes under different names. Only an exact lower-case extension on the file itself
// changes the short name, here to 3gp. Upper case, m4a, an extension on a folder or no extension
// at all leave mov, and the long format name never changes.
TEST(ProbeMovieInfo, ExtensionIsMatchedCaseSensitivelyAndOnlyInTheFileName) {
  FixtureSpec spec;
  spec.container = "mp4";
  SCISSEL_FIXTURE_OR_SKIP(path, spec);
  std::string dir = TestDir("probe_names");
  struct Row {
    std::string name;
    const char* shortName;
  } rows[] = {{"/clip.MP4", "mov"},
              {"/clip.m4a", "mov"},  // no writer is called m4a
              {"/my.mp4.folder/clip", "mov"},
              {"/clip", "mov"},
              {"/clip.3gp", "3gp"}};
  for (const Row& row : rows) {
    std::unique_ptr<CMovieInfo> info(ProbeMovieInfo(CopyAs(path, dir + row.name).c_str()));
    ASSERT_TRUE(info) << row.name;
    EXPECT_STREQ(info->m_strShortFormat, row.shortName) << row.name;
    EXPECT_STREQ(info->m_strFormat, "mov,mp4") << row.name;
  }
}

// The fixture adds a cover picture and a second audio track; the record must still give the real
// video's size and rate and the main audio's AAC.
TEST(ProbeMovieInfo, DescribesTheMainStreamsNotCoverArtOrALaterTrack) {
  FixtureSpec spec;
  spec.container = "mp4";
  spec.coverArt = true;
  spec.secondAudio = true;
  spec.width = 192;
  spec.height = 144;
  SCISSEL_FIXTURE_OR_SKIP(path, spec);
  std::unique_ptr<CMovieInfo> info(ProbeMovieInfo(path.c_str()));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->m_nWidth, 192);
  EXPECT_EQ(info->m_nHeight, 144);
  EXPECT_NEAR(info->m_fFrameRate, 25.0, 0.01);
  EXPECT_EQ(info->m_nAudioCodecId, AV_CODEC_ID_AAC);
}

// A film held upright on a phone is stored on its side with a display matrix: the record says
// how far the pictures are turned, clockwise, so the clips can say it too. The size stays the
// stored one.
TEST(ProbeMovieInfo, ReadsHowThePicturesAreTurnedForDisplay) {
  // The 0 case checks that an unturned file reads 0. Each pass is traced with its container and
  // angle, so a failure names it.
  struct Case {
    const char* container;
    int rotation;
  } cases[] = {{"mov", 90}, {"mp4", 270}, {"3gp", 180}, {"mov", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.container) + " " + std::to_string(c.rotation));
    FixtureSpec spec;
    spec.container = c.container;
    spec.rotation = c.rotation;
    SCISSEL_FIXTURE_OR_SKIP(path, spec);
    std::unique_ptr<CMovieInfo> info(ProbeMovieInfo(path.c_str()));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->m_nRotation, c.rotation);
    EXPECT_EQ(info->m_nWidth, spec.width);
    EXPECT_EQ(info->m_nHeight, spec.height);
  }
}

// 30000/1001 is about 29.97; the 0.01 tolerance rules out a reported 30.
TEST(ProbeMovieInfo, FrameRateOfNtscAndOfInterlacedCoding) {
  FixtureSpec spec;
  spec.container = "mpeg";
  spec.frameRate = {30000, 1001};
  SCISSEL_FIXTURE_OR_SKIP(path, spec);
  std::unique_ptr<CMovieInfo> info(ProbeMovieInfo(path.c_str()));
  ASSERT_TRUE(info);
  EXPECT_NEAR(info->m_fFrameRate, 29.97, 0.01);
}

// Writes two seconds of field-coded MPEG-2 at 25 frames (50 fields) per second.
std::string WriteInterlacedMpeg2(const std::string& path) {
  // A failed header write returns an empty path, which the caller asserts on.
  AVFormatContext* oc = nullptr;
  avformat_alloc_output_context2(&oc, nullptr, "mpegts", path.c_str());
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG2VIDEO);
  AVStream* st = avformat_new_stream(oc, nullptr);
  AVCodecContext* c = avcodec_alloc_context3(codec);
  c->width = 176;
  c->height = 144;
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  c->time_base = {1, 25};
  c->framerate = {25, 1};
  c->bit_rate = 500000;
  // Interlaced DCT and motion estimation make the encoder code each picture as a field pair.
  c->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
  c->field_order = AV_FIELD_TT;
  avcodec_open2(c, codec, nullptr);
  avcodec_parameters_from_context(st->codecpar, c);
  st->time_base = c->time_base;
  // The output context was only allocated, without an IO context, so the file is opened here
  // before the header is written.
  avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE);
  if (avformat_write_header(oc, nullptr) < 0) return std::string();
  AVFrame* frame = av_frame_alloc();
  frame->format = c->pix_fmt;
  frame->width = c->width;
  frame->height = c->height;
  av_frame_get_buffer(frame, 0);
  AVPacket* pkt = av_packet_alloc();
  // Runs 51 times: i from 0 to 49 sends a picture, and i = 50 sends null to flush the encoder, so
  // its delayed packets reach the file before the trailer.
  for (int i = 0; i <= 50; ++i) {
    AVFrame* send = nullptr;
    if (i < 50) {
      // The encoder may still hold the previous buffer, so the frame is made writable before it is
      // painted.
      av_frame_make_writable(frame);
      for (int plane = 0; plane < 3; ++plane)
        memset(frame->data[plane], 40 + i * 3, static_cast<size_t>(frame->linesize[plane]) * (plane ? 72 : 144));
      frame->pts = i;
      frame->interlaced_frame = 1;
      frame->top_field_first = 1;
      send = frame;
    }
    avcodec_send_frame(c, send);
    while (avcodec_receive_packet(c, pkt) == 0) {
      // The muxer may give the stream another time base when it writes the header, so packet times
      // are rescaled from the encoder's 1/25 s.
      av_packet_rescale_ts(pkt, c->time_base, st->time_base);
      pkt->stream_index = 0;
      av_interleaved_write_frame(oc, pkt);
    }
  }
  av_write_trailer(oc);
  av_packet_free(&pkt);
  av_frame_free(&frame);
  avcodec_free_context(&c);
  // The IO context was opened separately, so it is closed before the format context is freed.
  avio_closep(&oc->pb);
  avformat_free_context(oc);
  return path;
}

// The stream carries 50 fields per second; the record must give the 25 frames they form.
TEST(ProbeMovieInfo, FieldCodedVideoGivesItsFrameRateNotItsFieldRate) {
  std::string path = WriteInterlacedMpeg2(TestDir("probe_interlaced") + "/fields.ts");
  ASSERT_FALSE(path.empty());
  std::unique_ptr<CMovieInfo> info(ProbeMovieInfo(path.c_str()));
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->m_bHasVideo);
  EXPECT_FALSE(info->m_bHasAudio);
  EXPECT_NEAR(info->m_fFrameRate, 25.0, 0.01);
}

TEST(ProbeMovieInfo, InputWithoutAudio) {
  FixtureSpec spec;
  spec.container = "avi";
  spec.noAudio = true;
  SCISSEL_FIXTURE_OR_SKIP(path, spec);
  std::unique_ptr<CMovieInfo> info(ProbeMovieInfo(path.c_str()));
  ASSERT_TRUE(info);
  EXPECT_FALSE(info->m_bHasAudio);
  CString text = info->GetDescription();
  // No Audio Stream\n is 16 characters, so finding it at the length minus 16 means it ends the
  // text.
  EXPECT_EQ(text.Find("No Audio Stream\n"), text.GetLength() - 16);
}

// Probes a transport stream through a named pipe, where no file size is available, and expects the
// duration to be stored and printed as zero.
TEST(ProbeMovieInfo, UnknownDurationIsZeroNotAHugeNegativeNumber) {
  // Read through a pipe, a transport stream has no length FFmpeg could estimate.
  FixtureSpec spec;
  spec.container = "mpegts";
  SCISSEL_FIXTURE_OR_SKIP(path, spec);
  std::string fifo = TestDir("probe_pipe") + "/stream.ts";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  signal(SIGPIPE, SIG_IGN);  // the probe may stop reading before the writer is done
  // Opening a FIFO for writing blocks until a reader opens it, so the writer runs on its own
  // thread while the test opens the read end.
  std::thread writer([&] {
    int out = open(fifo.c_str(), O_WRONLY);
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buffer(4096);
    // The comma operator reads a chunk and then tests how many bytes it got. A failed write, as
    // after the reader has closed, ends the loop.
    while (out >= 0 && in.read(buffer.data(), buffer.size()), in.gcount() > 0)
      if (write(out, buffer.data(), static_cast<size_t>(in.gcount())) < 0) break;
    if (out >= 0) close(out);
  });
  const int fd = open(fifo.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  std::unique_ptr<CMovieInfo> info(ProbeMovieInfoFrom(fd, fifo.c_str()));
  // The read end is closed before join, so a writer blocked on a full pipe gets an error and
  // finishes instead of waiting.
  close(fd);
  writer.join();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->m_fDuration, 0.0f);
  EXPECT_NE(info->GetDescription().Find("Duration: 0.0s"), -1);
}

// A missing file, an empty path, a null path and 4096 copies of one byte each yield null rather
// than a record.
TEST(ProbeMovieInfo, FilesThatCannotBeReadGiveNull) {
  std::string dir = TestDir("probe_bad");
  EXPECT_EQ(ProbeMovieInfo((dir + "/missing.avi").c_str()), nullptr);
  EXPECT_EQ(ProbeMovieInfo(""), nullptr);
  EXPECT_EQ(ProbeMovieInfo(nullptr), nullptr);
  std::ofstream(dir + "/noise.avi") << std::string(4096, '\x5a');
  EXPECT_EQ(ProbeMovieInfo((dir + "/noise.avi").c_str()), nullptr);
}

}  // namespace
