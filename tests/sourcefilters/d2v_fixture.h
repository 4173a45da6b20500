// Test fixtures for the D2V decoder: MPEG-2 streams encoded with FFmpeg's encoder, program
// streams muxed with libavformat, a scanner that derives a project file's GOP lines from a stream,
// a project writer and FFmpeg's own decode as the reference.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace d2vtest {

struct EncodeOptions {
  int width = 160;
  int height = 128;
  int frames = 30;
  bool yuv422 = false;
  int gop = 12;
  int bFrames = 2;
  bool interlaced = false;
  bool alternateScan = false;
  bool intraVlc = false;
  bool nonLinearQuant = false;
  int dcPrecisionBits = 8;  // 8..11
  bool mpeg1 = false;
};

struct Packet {
  std::vector<uint8_t> data;
  int64_t pts = 0, dts = 0;
  bool key = false;
};

// A decoded picture in planar form (chroma planes at their coded size).
struct Picture {
  int width = 0, height = 0, chromaWidth = 0, chromaHeight = 0;
  std::vector<uint8_t> y, u, v;
};

struct EncodedStream {
  EncodeOptions options;
  std::vector<Packet> packets;  // coded order
  std::vector<uint8_t> es;      // the elementary stream
};

EncodedStream Encode(const EncodeOptions& options);
// FFmpeg's decode of the packets, in display order.
std::vector<Picture> DecodeReference(const EncodedStream& stream);
// Muxes the packets with libavformat's "vob" or "mpeg" muxer; returns the file's bytes.
std::vector<uint8_t> MuxProgramStream(const EncodedStream& stream, const char* format);

struct ScannedPicture {
  int temporalReference = 0;
  int type = 0;
  int flags = 0;  // bit 0 repeat_first_field, bit 1 top_field_first
  int progressiveFrame = 1;
};
struct ScannedGop {
  uint64_t offset = 0;                   // file offset of the sequence or GOP header
  std::vector<ScannedPicture> pictures;  // display order
};
struct ScanResult {
  std::vector<ScannedGop> gops;
  bool alternateScan = false, intraVlc = false, nonLinearQuant = false;
  int dcPrecision = 0;
  bool sawPicture[4] = {};
};
// Finds the GOPs and pictures of an elementary stream (programStream false) or of the video
// 0xE0 of an MPEG-2 program stream (offsets are then those of the pack holding the GOP start).
ScanResult ScanStream(const std::vector<uint8_t>& file, bool programStream);

struct GopLine {
  int file = 0;
  uint64_t sector = 0;
  std::vector<int> flags;
};
struct ProjectLayout {
  std::vector<std::string> files;
  int streamType = 0;
  int idct = 4;
  int yuvRgbScale = 1;
  std::string luminanceLine = "Luminance=128,0";
  int crop[4] = {0, 0, 0, 0};
  int fieldOperation = 0;
  int frameRate = 25000;
  std::vector<GopLine> gops;
  bool endToken = true;
};
// GOP lines from a scan; GOPs that start in the sector of the previous line join that line.
std::vector<GopLine> GopLinesFrom(const ScanResult& scan, int file = 0);
std::string ProjectText(const ProjectLayout& layout);

// Scratch files in a folder of their own under the test's temporary folder, removed when the
// process ends.
std::string TempPath(const std::string& name);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
void WriteText(const std::string& path, const std::string& text);

// YUY2 rows of a picture as the decoder delivers them (4:2:0 chroma upsampled vertically with
// the progressive or the field-wise filter), cropped.
std::vector<uint8_t> ExpectedYUY2(const Picture& picture, bool progressive, const int crop[4]);

struct PlaneDiff {
  double psnr[3];  // Y, U, V
  int maxDiff[3];
};
PlaneDiff CompareYUY2(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);
// How close the decoder comes to FFmpeg's decode: IDCT rounding differs by a few levels at most,
// while a wrong vector, block or frame falls far below.
constexpr double kMinPsnr = 50.0;
constexpr int kMaxLevelDiff = 4;

// An encoded stream muxed as a program stream, with its project (all GOPs, IDCT 4) and FFmpeg's
// pictures, written under the scratch folder with the given base name.
struct ReadyProject {
  std::string project;
  std::string video;
  std::vector<Picture> reference;
};
ReadyProject MakeProgramStreamProject(const std::string& name, const EncodeOptions& options);

// What DecodeEverything saw: every call must give a decoded frame (all rows written, nothing
// written outside them) or a clean failure; anything else is listed as a fault.
struct DecodeSummary {
  bool opened = false;
  int decoded = 0;  // calls that delivered a frame
  int failed = 0;   // calls that refused
  std::vector<std::string> faults;
};
// Opens the project and, when it opens, decodes every frame in order and a few at random, each
// into a buffer of noise with room beside every row and after the last one.
DecodeSummary DecodeEverything(const std::string& projectText, uint32_t seed);
// Flips bytes (mostly single bits, half of them in the first 160 bytes).
void Damage(std::vector<uint8_t>& bytes, uint32_t seed);

// Frames in display order with their progressive flags, from a scan.
std::vector<int> ProgressiveFlags(const ScanResult& scan);

}  // namespace d2vtest
