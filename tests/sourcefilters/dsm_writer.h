// A small DSM writer for test fixtures (no tool here writes the format): packets of every kind,
// written with a chosen length-field size, and a fixture maker for files whose video frames
// paint their own index and whose sound plays one tone per second.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dshow/mediatype.h"

namespace dsmtest {

using Bytes = std::vector<uint8_t>;
using Properties = std::vector<std::pair<std::string, std::string>>;

class DsmWriter {
 public:
  // One packet; lengthSize 0 takes the fewest bytes the length needs, 1..8 forces that many.
  void Packet(int type, const Bytes& payload, int lengthSize = 0);
  void FileInfo(int version, const Properties& props, int lengthSize = 0);
  void StreamInfo(uint8_t id, const Properties& props, int lengthSize = 0);
  void MediaType(uint8_t id, const AM_MEDIA_TYPE& mt, int lengthSize = 0);
  // Times are absolute; the writer codes the deltas.
  void Chapters(const std::vector<std::pair<int64_t, std::string>>& marks);
  // No start: a sample without time stamp.
  void Sample(uint8_t id, bool sync, std::optional<int64_t> start, int64_t duration, const Bytes& data,
              int lengthSize = 0);
  // (time, file position) entries; the writer codes the deltas.
  void SyncPoints(const std::vector<std::pair<int64_t, int64_t>>& entries);
  void Resource(int compression, const std::string& name, const std::string& desc, const std::string& mime,
                const Bytes& data);
  // Bytes that are no packet (never holding the sync word).
  void Garbage(size_t n, uint32_t seed);

  size_t Size() const { return bytes.size(); }
  Bytes bytes;
};

// Payload builders, for packets a test wants to damage or write by hand.
Bytes SamplePayload(uint8_t id, bool sync, std::optional<int64_t> start, int64_t duration, const Bytes& data);
Bytes MediaTypePayload(uint8_t id, const AM_MEDIA_TYPE& mt);
Bytes SyncPointPayload(const std::vector<std::pair<int64_t, int64_t>>& entries);

// Media types the fixtures use: bottom-up RGB24 video and 16-bit PCM.
CMediaType VideoType(int width, int height, int64_t avgTimePerFrame);
CMediaType AudioType(int rate, int channels);
CMediaType TextType();

struct FixtureOptions {
  int frames = 50;
  int width = 64;
  int height = 48;
  int64_t frameDuration = 400000;  // 25 frames per second
  bool audio = true;               // 16-bit stereo at 44.1 kHz, one packet per frame
  int keyEvery = 10;               // video key frames
  bool index = true;               // one entry per key frame, at the end of the file
  bool garbage = true;             // junk between the samples
  int64_t firstTime = 0;           // time stamp of the first samples
  uint8_t videoId = 2, audioId = 7;
  Properties videoProps = {{"NAME", "Picture"}, {"LANG", "eng"}};
  Properties audioProps = {{"NAME", "Sound"}};
  bool chapter = true;  // "Middle" at half the length
  bool font = true;     // a TrueType font resource and a text resource
};

struct Fixture {
  Bytes bytes;
  std::vector<int64_t> keyFramePositions;  // of the video key frames, in order
};
Fixture MakeFixture(const FixtureOptions& options);

// The smallest font file the kit's installer accepts: a TrueType header and nothing else.
Bytes TinyFont();

// Writes the bytes to a file.
void WriteBytes(const std::string& path, const Bytes& bytes);

}  // namespace dsmtest
