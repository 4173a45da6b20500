// Turns a finished ASF file into an unindexed one: header object and data object stay, the index
// objects after them go, and the file size in the file properties object is corrected. And damages
// one as a lying writer would: a header claiming more than the file holds.
#include "tests/media/internal.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace scissel::testmedia {
namespace {

using Guid = std::array<uint8_t, 16>;

// Object GUIDs as stored in the file (little-endian fields).
constexpr Guid kHeaderObject = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr Guid kDataObject = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                              0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr Guid kFilePropertiesObject = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                        0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr size_t kObjectHeader = 24;          // GUID + 64-bit size
constexpr size_t kHeaderObjectPreamble = 30;  // object header + count + two reserved bytes
// Offsets inside the file properties object.
constexpr size_t kFileSizeField = 40;
constexpr size_t kPlayDurationField = 64;  // 100 ns units, the preroll included
constexpr size_t kSendDurationField = 72;
constexpr size_t kPrerollField = 80;      // milliseconds
constexpr size_t kDataObjectHeader = 50;  // object header, file id, packet count, reserved
constexpr size_t kFlagsField = 88;
constexpr size_t kFilePropertiesSize = 104;
constexpr uint32_t kSeekableFlag = 0x2;

uint64_t ReadLe64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

void WriteLe64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

bool IsGuid(const uint8_t* p, const Guid& g) { return std::memcmp(p, g.data(), g.size()) == 0; }

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw MediaError("cannot open " + path);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return bytes;
}

// Size of the header object plus the data object, checked against the file.
uint64_t HeaderAndDataSize(const std::vector<uint8_t>& bytes, const std::string& path) {
  if (bytes.size() < kHeaderObjectPreamble || !IsGuid(bytes.data(), kHeaderObject)) {
    throw MediaError(path + " is not an ASF file");
  }
  const uint64_t headerSize = ReadLe64(bytes.data() + 16);
  if (headerSize < kHeaderObjectPreamble || headerSize > bytes.size() - kObjectHeader ||
      !IsGuid(bytes.data() + headerSize, kDataObject)) {
    throw MediaError(path + ": no data object after the ASF header");
  }
  const uint64_t dataSize = ReadLe64(bytes.data() + headerSize + 16);
  if (dataSize < kObjectHeader || dataSize > bytes.size() - headerSize) {
    throw MediaError(path + ": ASF data object size is out of range");
  }
  return headerSize + dataSize;
}

// Where the file properties object starts inside the header.
size_t FileProperties(const std::vector<uint8_t>& bytes, const std::string& path) {
  const uint64_t headerSize = ReadLe64(bytes.data() + 16);
  for (uint64_t at = kHeaderObjectPreamble; at + kObjectHeader <= headerSize;) {
    const uint64_t size = ReadLe64(bytes.data() + at + 16);
    if (size < kObjectHeader || size > headerSize - at) break;
    if (IsGuid(bytes.data() + at, kFilePropertiesObject) && size >= kFilePropertiesSize) return at;
    at += size;
  }
  throw MediaError(path + ": ASF header has no file properties object");
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw MediaError("cannot rewrite " + path);
}

}  // namespace

void StripAsfIndex(const std::string& path) {
  std::vector<uint8_t> bytes = ReadFile(path);
  const uint64_t keep = HeaderAndDataSize(bytes, path);
  // Correct the file size and clear the seekable flag, which promises an index.
  const size_t at = FileProperties(bytes, path);
  WriteLe64(bytes.data() + at + kFileSizeField, keep);
  bytes[at + kFlagsField] &= static_cast<uint8_t>(~kSeekableFlag);
  bytes.resize(keep);
  WriteFile(path, bytes);
}

void ClaimAsfDuration(const std::string& path, double seconds, bool zeroPackets) {
  std::vector<uint8_t> bytes = ReadFile(path);
  const uint64_t headerSize = ReadLe64(bytes.data() + 16);
  HeaderAndDataSize(bytes, path);
  const size_t at = FileProperties(bytes, path);
  const uint64_t preroll = ReadLe64(bytes.data() + at + kPrerollField) * 10000;
  const auto claimed = static_cast<uint64_t>(seconds * 1e7) + preroll;
  WriteLe64(bytes.data() + at + kPlayDurationField, claimed);
  WriteLe64(bytes.data() + at + kSendDurationField, claimed);
  // The packets keep their place (and the index its entries), but hold nothing readable.
  if (zeroPackets) {
    const uint64_t end = HeaderAndDataSize(bytes, path);
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(headerSize + kDataObjectHeader),
              bytes.begin() + static_cast<std::ptrdiff_t>(end), 0);
  }
  WriteFile(path, bytes);
}

bool AsfHasIndex(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadFile(path);
  return HeaderAndDataSize(bytes, path) < bytes.size();
}

}  // namespace scissel::testmedia
