// Shared pieces of the kit tests: the containers FFmpeg writes here with the kit family that
// reads each, fixtures, and damaged copies of a file.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/kit/demux_engine.h"
#include "tests/media/test_media.h"
#include "tests/platform/win/temp_dir.h"

namespace kit_test {

struct FormatCase {
  const char* container;  // testmedia muxer name
  kit::FormatFamily family;
};

inline constexpr FormatCase kFormatCases[] = {
    {"avi", kit::FormatFamily::Avi}, {"mp4", kit::FormatFamily::Mp4},           {"mov", kit::FormatFamily::Mp4},
    {"3gp", kit::FormatFamily::Mp4}, {"mpeg", kit::FormatFamily::Mpeg},         {"mpegts", kit::FormatFamily::Mpeg},
    {"flv", kit::FormatFamily::Flv}, {"matroska", kit::FormatFamily::Matroska}, {"ogg", kit::FormatFamily::Ogg},
    {"nut", kit::FormatFamily::Nut},
};

// Two seconds of 160x120 video at 25 frames per second and 44.1 kHz stereo sound.
scissel::testmedia::FixtureSpec SpecFor(const FormatCase& c);

// A fresh folder per test, removed afterwards.
class TempFolder : public TempDir {
 public:
  TempFolder() : TempDir("kit") {}
  std::string File(const std::string& name) const { return *this / name; }
};

// Copies of the file cut short at a few points and with bytes flipped all through it.
std::vector<std::string> DamagedCopies(const std::string& path, const TempFolder& folder);

}  // namespace kit_test
