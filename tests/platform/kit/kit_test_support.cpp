/*
 * Builds the fixture spec that each format case is generated from, and writes damaged copies of a
 * media file into a temporary folder. The copies are three truncations followed by two copies with
 * randomly flipped bytes, and their paths are returned in that order.
 */
#include "tests/platform/kit/kit_test_support.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace kit_test {

// Only the container varies per case, so every format's fixture carries the same 160x120,
// two-second content.
scissel::testmedia::FixtureSpec SpecFor(const FormatCase& c) {
  scissel::testmedia::FixtureSpec spec;
  spec.container = c.container;
  spec.width = 160;
  spec.height = 120;
  spec.seconds = 2.0;
  return spec;
}

std::vector<std::string> DamagedCopies(const std::string& path, const TempFolder& folder) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> out;
  auto write = [&](const std::string& name, const char* data, size_t size) {
    const std::string file = folder.File(name);
    std::ofstream(file, std::ios::binary).write(data, static_cast<std::streamsize>(size));
    out.push_back(file);
  };
  // Truncates at 3, 40 and 75 percent of the size, rounded down. A 10000-byte file gives cuts of
  // 300, 4000 and 7500 bytes.
  for (size_t percent : {3, 40, 75}) write("cut" + std::to_string(percent), bytes.data(), bytes.size() * percent / 100);
  // The fixed seed flips the same bytes on every run, so a failing case can be reproduced.
  std::mt19937 random(1234);
  for (int copy = 0; copy < 2; ++copy) {
    std::vector<char> flipped = bytes;
    // The first copy keeps the headers and damages the payload, the second damages anything.
    const size_t from = copy == 0 ? std::min<size_t>(flipped.size(), 4096) : 0;
    // For a file of 4096 bytes or fewer, the first copy starts at its end and comes out unchanged.
    for (size_t i = from; i < flipped.size(); ++i) {
      // About one byte in 200 is chosen. It is XORed with a value from 1 to 255, never 0, so a
      // chosen byte always differs from the original.
      if (random() % 200 == 0) flipped[i] = static_cast<char>(flipped[i] ^ static_cast<char>(1 + random() % 255));
    }
    write("flip" + std::to_string(copy), flipped.data(), flipped.size());
  }
  return out;
}

}  // namespace kit_test
