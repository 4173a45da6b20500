// Reads the legacy index ("idx1") of an AVI file: where a player finds each chunk, and so which
// slot each picture is shown in. A picture chunk of no bytes is an empty slot: the picture
// before it stays on screen for it.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

// The byte sizes of the index's picture entries ("##dc", "##db") in slot order; empty when the
// file is no AVI or has no index.
inline std::vector<uint32_t> AviPictureEntrySizes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto word = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
  };
  std::vector<uint32_t> sizes;
  if (bytes.size() < 12 || std::string(bytes.data(), 4) != "RIFF" || std::string(bytes.data() + 8, 4) != "AVI ")
    return sizes;
  // The top-level chunks of the first RIFF list; the index is one of them.
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const uint32_t length = word(at + 4);
    if (std::string(bytes.data() + at, 4) == "idx1") {
      for (size_t entry = at + 8; entry + 16 <= at + 8 + length && entry + 16 <= bytes.size(); entry += 16) {
        const std::string type(bytes.data() + entry + 2, 2);
        if (type == "dc" || type == "db") sizes.push_back(word(entry + 12));
      }
      break;
    }
    at += 8 + length + (length & 1);
  }
  return sizes;
}
