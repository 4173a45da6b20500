// Reads an output file back with FFmpeg for the engine and muxer tests: streams, codecs, sizes,
// every decoded frame, the decoded audio and pixels of chosen frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DecodedPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // packed R, G, B, top row first
  const uint8_t* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

struct MediaReport {
  bool opened = false;
  std::string formatName;
  int videoStreams = 0;
  int audioStreams = 0;
  int videoCodec = 0;  // AVCodecID
  int audioCodec = 0;
  uint32_t videoTag = 0;
  int width = 0;
  int height = 0;
  double frameRate = 0;
  int64_t videoBitRate = 0;
  int64_t audioBitRate = 0;
  int sampleRate = 0;
  int channels = 0;
  int frames = 0;                        // decoded pictures
  int64_t audioSamples = 0;              // decoded samples per channel
  double audioRms = 0;                   // of the first channel, full scale 1.0
  double audioCrossingsPerSecond = 0;    // sign changes of the first channel / 2 per second
  std::vector<DecodedPicture> pictures;  // the pictures asked for, in order
  std::vector<int> frameMarks;           // the mark painted into each decoded picture
};

// keepFrames: decoded picture numbers to keep as RGB. Marks are read when readMarks is set.
MediaReport ReadMedia(const std::string& path, const std::vector<int>& keepFrames = {}, bool readMarks = false);

// Unique scratch folder for one test, removed by nothing (lives in the build tree).
std::string TestDir(const std::string& name);
bool FileExists(const std::string& path);
