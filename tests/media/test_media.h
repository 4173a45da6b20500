// Generated test media: small files made with FFmpeg's libraries whose pictures and sound say
// where in the source they come from, so a test can decode any output (a clip, a converted file,
// a bottom-up RGB sample from the streaming runtime) and tell which source frames and seconds it
// holds, and whether frames were dropped, repeated or reordered.
//
// Picture: every video frame paints its own index as a grid of 6 x 4 large black/white cells over
// the central 80% of the frame on a mid-grey background. Reading order is row by row:
//   cell 0 white, cell 1 black (markers: they set the threshold and reject non-pattern pictures),
//   cells 2..17 the index in binary (most significant bit first, white = 1),
//   cells 18..21 a check nibble (the XOR of the index's four nibbles, most significant bit first),
//   cell 22 black, cell 23 white (markers).
// The cells are placed in coordinates relative to the picture, and the reader samples only the
// middle half of each cell, so the index survives lossy coding, any resize or stretch, colour
// conversion and a shift of a few percent. Indices run from 0 to 65535.
//
// Sound: audio track t plays, during second k of the stream, a sine at ToneFrequency(k, t)
// (a table of 96 frequencies between 250 Hz and 3.8 kHz, 37 Hz apart, interleaved by track;
// seconds repeat every 48). A Goertzel filter bank over the table tells which second and track a
// block of decoded samples holds.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/avutil.h>
#include <libavutil/rational.h>
}

namespace scissel::testmedia {

// ---- Fixtures -------------------------------------------------------------------------------

// What to make. Codec ids left at AV_CODEC_ID_NONE take the container's default
// (DefaultVideoCodec / DefaultAudioCodec).
struct FixtureSpec {
  std::string container = "mp4";  // muxer short name: avi, mp4, mov, 3gp, mpeg (program stream),
                                  // mpegts, flv, matroska, ogg, nut, asf
  AVCodecID video = AV_CODEC_ID_NONE;
  AVCodecID audio = AV_CODEC_ID_NONE;
  int width = 160;
  int height = 120;
  AVRational frameRate = {25, 1};
  double seconds = 2.0;  // duration of every stream
  int sampleRate = 44100;
  int channels = 2;
  int gopFrames = 0;  // key frame interval; 0 = one second of frames
  bool noAudio = false;
  bool noVideo = false;
  bool secondAudio = false;  // a second audio track (same codec, track 1 tones)
  bool coverArt = false;     // an attached picture (mp4, matroska): a JPEG gradient
                             // that holds no frame index
  bool unindexed = false;    // asf only: written to a non-seekable output, so no index
                             // and no file size or duration in the header
  double startSeconds = 0;   // timestamp of the first frame and sample (e.g. 10 or 3600)
  int rotation = 0;          // mp4, mov, 3gp: degrees the pictures are turned clockwise for
                             // display (0, 90, 180, 270), as a phone stores a film held upright
  // The shape of a pixel, width over height, stated by the stream and the container (64:45 for a
  // 16:9 PAL DVD); 0/1: none.
  AVRational sampleAspect = {0, 1};
  std::string videoTag;      // the video's FOURCC in the file ("hvc1"); empty: the muxer's choice
  // Sync marks: the sound is silent but for a beep at the start of every second of the file's
  // time (kBeepSeconds long, at ToneFrequency(second)), so each beep's onset can be measured
  // against the painted picture shown at that time.
  bool beeps = false;
  double audioDelaySeconds = 0;     // the sound starts this much later than the pictures
  AVRational laterRate = {0, 1};    // from half the duration on, pictures come at this rate
  double pictureGapAtEndSeconds = 0;  // the pictures end this much before the sound
  // A third track that runs on trailingSeconds past the pictures and the sound: a subtitle (SRT in
  // matroska, timed text in mp4 and mov) with a line at 1 s and its last line ending then, or a
  // timecode track (mov) that lasts that long.
  enum class Trailing { kNone, kSubtitle, kTimecode };
  Trailing trailing = Trailing::kNone;
  double trailingSeconds = 0;
};

constexpr double kBeepSeconds = 0.15;

// Any failure to make or read media. MissingEncoder is thrown when this FFmpeg build lacks an
// encoder, muxer or decoder the work needs: tests catch it and skip (SCISSEL_FIXTURE_OR_SKIP).
struct MediaError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
struct MissingEncoder : MediaError {
  using MediaError::MediaError;
};

AVCodecID DefaultVideoCodec(const std::string& container);  // AV_CODEC_ID_NONE if unknown
AVCodecID DefaultAudioCodec(const std::string& container);

// Writes the file once per test run and returns its path. The folder is $SCISSEL_TEST_TMP when
// set, else a private temporary folder removed at exit. The name is derived from the fixture settings (and
// the generator build), files are written under a temporary name and renamed, so parallel test
// processes asking for the same spec share one complete file. Every file is probed after writing,
// so it holds exactly the streams asked for. Throws MediaError with a clear message on failure,
// std::invalid_argument for a contradictory spec (options the container cannot carry, a codec
// the container cannot hold).
std::string MakeFixture(const FixtureSpec& spec);

// In a GoogleTest body: `SCISSEL_FIXTURE_OR_SKIP(path, spec);` declares std::string path, or
// skips the test when an encoder is missing.
#define SCISSEL_FIXTURE_OR_SKIP(path, spec)                               \
  std::string path;                                                       \
  try {                                                                   \
    path = ::scissel::testmedia::MakeFixture(spec);                       \
  } catch (const ::scissel::testmedia::MissingEncoder& missingEncoder_) { \
    GTEST_SKIP() << missingEncoder_.what();                               \
  }

// ---- Frame index pattern --------------------------------------------------------------------

enum class PixelLayout {
  Gray8,   // one byte of luma per pixel
  Bgr24,   // packed B, G, R
  Bgrx32,  // packed B, G, R, X (or A)
};

// A picture in memory. stride is the (positive) distance between rows in memory; bottomUp means
// the first row in memory is the bottom row of the picture, as in a bitmap.
struct PictureView {
  const uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
  PixelLayout layout = PixelLayout::Gray8;
  bool bottomUp = false;
};

// Where the picture content lies inside a padded or letterboxed frame, in pixels from the top-left
// of the displayed picture (top-down, whatever the memory order).
struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Paints the pattern for `index` (0..65535) over the whole picture.
void PaintFrameIndex(uint8_t* data, int width, int height, int stride, PixelLayout layout, bool bottomUp, int index);

// Reads the index, or -1 when the picture holds no readable pattern.
int ReadFrameIndex(const uint8_t* gray, int width, int height, int stride);
// Tries the whole picture, then the area inside black bands at its edges (letterbox, padding).
int ReadFrameIndex(const PictureView& picture);
// Reads the pattern from the given content rectangle only.
int ReadFrameIndex(const PictureView& picture, const PixelRect& content);

// ---- Audio tones ----------------------------------------------------------------------------

constexpr int kToneSecondsCycle = 48;  // second k plays the same tone as second k + 48

double ToneFrequency(int second, int track = 0);

// Fills `frames` interleaved sample frames of `channels` channels (all channels carry the same
// tone), starting at sample frame `firstFrame` of the stream.
void PaintTone(int16_t* samples, int frames, int channels, int rate, int64_t firstFrame, int track = 0);

struct ToneRead {
  int second = -1;  // -1: silence, noise or a mix of tones
  int track = -1;
};
// Which tone a block of interleaved 16-bit samples holds (channels are mixed). `frames` counts
// sample frames (samples per channel). Blocks of 50 ms or more read reliably.
ToneRead ReadAudioTone(const int16_t* samples, int frames, int channels, int rate);
int ReadAudioSecond(const int16_t* samples, int frames, int channels, int rate);

// ---- Decoding and probing files -------------------------------------------------------------

struct DecodedFrame {
  int index = -1;      // painted index, -1 unreadable
  double seconds = 0;  // presentation time in the file (best effort), -1 if unknown
};
// Decodes every frame of the first video stream that is not an attached picture, in output order.
std::vector<DecodedFrame> DecodeFrames(const std::string& path);
std::vector<int> DecodeFrameIndices(const std::string& path);

// One stretch of decoded audio holding one tone; start and length in seconds from the first
// decoded sample.
struct ToneRun {
  int second = -1;
  int track = -1;
  double start = 0;
  double length = 0;
};
// Decodes audio stream number `audioStream` (counting audio streams only) and splits it into runs
// of one tone (read in 50 ms blocks; unreadable blocks at tone changes are left out).
std::vector<ToneRun> DecodeAudioRuns(const std::string& path, int audioStream = 0);
// The seconds of the runs at least 0.15 s long, in order: a clip cut from 10.5 s to 13 s gives
// {10, 11, 12}, a full 3 s file {0, 1, 2}.
std::vector<int> DecodeAudioSeconds(const std::string& path, int audioStream = 0);

// A beep of a beeps fixture as found in a file: the second it marks (its tone) and its onset,
// in seconds of the file's presentation time.
struct BeepOnset {
  int second = -1;
  double onset = 0;
};
// The beeps that start after a quiet stretch (a beep cut at a clip's start is left out).
std::vector<BeepOnset> DecodeBeeps(const std::string& path);
// The presentation time of the first and the end of the last decoded sample of the first audio
// stream, in seconds; {0, 0} without audio.
std::pair<double, double> DecodeAudioSpan(const std::string& path);
// The presentation time of the first sample of the first audio stream louder than 5% of full
// scale, in seconds; -1 when none is.
double DecodeFirstLoudSecond(const std::string& path);

struct StreamSummary {
  AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
  std::string codec;  // FFmpeg codec name ("h264", "aac", ...)
  bool attachedPicture = false;
  int width = 0;
  int height = 0;
  AVRational frameRate = {0, 1};  // average frame rate, 0/1 if unknown
  int sampleRate = 0;
  int channels = 0;
  int64_t packets = 0;          // packets read from the whole file (frames for video)
  double startSeconds = -1;     // -1 if unknown
  double durationSeconds = -1;  // -1 if unknown
  std::string codecTag;         // the FOURCC as stored, four characters ("hvc1"); empty if none
  int rotation = 0;             // video: clockwise display turn of its display matrix, 0..359
};

struct ProbeSummary {
  std::string container;        // demuxer short name ("mov,mp4,m4a,3gp,3g2,mj2", "avi", ...)
  double startSeconds = -1;     // -1 if unknown
  double durationSeconds = -1;  // -1 if unknown
  std::vector<StreamSummary> streams;

  int Count(AVMediaType type) const;                   // attached pictures are not counted as video
  const StreamSummary* First(AVMediaType type) const;  // first non-attached stream or null
};
ProbeSummary Probe(const std::string& path);
// How long the pictures of a Windows Media file last: the file states one length for all its
// streams, counted from the start of its sound, which begins before the pictures; -1 when unknown.
double AsfPicturesSeconds(const ProbeSummary& probe);

// ---- Damaged files --------------------------------------------------------------------------

// Rewrites an ASF file's header to claim a play length of `seconds` (its preroll kept); with
// zeroPackets, every data packet's bytes are zeroed as well, so none can be read.
void ClaimAsfDuration(const std::string& path, double seconds, bool zeroPackets = false);

// Adds shiftMs to the presentation time of every audio payload of an ASF file that plays at or
// after fromSeconds, as a writer whose 32-bit millisecond clock wrapped leaves them (2^32 ms is
// about 49.7 days). The number of payloads changed; throws MediaError when there is none.
int ShiftAsfAudioTimes(const std::string& path, double fromSeconds, uint32_t shiftMs);

// Moves every picture payload (or, with sound, every sound payload) of an ASF file that plays at
// or after fromSeconds to a stream its header does not name, so a reader skips it: that stream
// ends there, as in a file that lost its later packets, while its header keeps its length. The
// number of payloads moved; throws MediaError when there is none.
int DropAsfPayloadsFrom(const std::string& path, double fromSeconds, bool sound);

// A copy of an AVI (with sound) at `path` whose audio stream header says each sample lasts `scale`
// ticks of its rate: with the default a probe believes the file lasts some hundred million
// seconds; the claim grows with `scale`. Returns `path`; throws MediaError when the AVI has no
// audio stream header.
std::string AviClaimingYears(const std::string& avi, const std::string& path, uint32_t scale = 0x7FFFFFFF);

}  // namespace scissel::testmedia
