// Library-internal pieces shared by the media library's files (and its own tests).
#pragma once

#include <string>

#include "tests/media/test_media.h"

namespace scissel::testmedia {

constexpr int kMaxFrameIndex = 0xFFFF;

struct PatternLevels {
  uint8_t black = 0;
  uint8_t white = 255;
  uint8_t background = 128;
};

// Video luma range (16..235) used for YUV frames.
constexpr PatternLevels kLimitedRangeLevels{16, 235, 126};

// Paints with chosen grey levels, so the fixture writer can paint straight into a luma plane.
void PaintFrameIndexLevels(uint8_t* data, int width, int height, int stride, PixelLayout layout, bool bottomUp,
                           int index, const PatternLevels& levels);

// Build time of the picture and sound generators: part of fixture names, so a file made by an
// older build found in a shared fixture folder is not mistaken for a current one.
const char* PatternBuildStamp();
const char* ToneBuildStamp();
inline std::string GeneratorBuildStamp() { return std::string(PatternBuildStamp()) + ToneBuildStamp(); }

// ASF: FFmpeg writes the simple index even to a non-seekable output, so an unindexed file is made
// by cutting the file after its data object and correcting the file size in the header.
void StripAsfIndex(const std::string& path);
// True when an ASF file holds an index object after its data object.
bool AsfHasIndex(const std::string& path);

// Lowers FFmpeg's log level from its chatty default to errors only.
void QuietFfmpegLog();

}  // namespace scissel::testmedia
