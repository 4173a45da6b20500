// Turns a finished ASF file into an unindexed one: header object and data object stay, the index
// objects after them go, and the file size in the file properties object is corrected.
#include "tests/media/internal.h"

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

}  // namespace

void StripAsfIndex(const std::string& path) {
  std::vector<uint8_t> bytes = ReadFile(path);
  const uint64_t keep = HeaderAndDataSize(bytes, path);
  const uint64_t headerSize = ReadLe64(bytes.data() + 16);
  // Walk the header's sub-objects to the file properties object: correct the file size and
  // clear the seekable flag, which promises an index.
  bool patched = false;
  for (uint64_t at = kHeaderObjectPreamble; at + kObjectHeader <= headerSize;) {
    const uint64_t size = ReadLe64(bytes.data() + at + 16);
    if (size < kObjectHeader || size > headerSize - at) break;
    if (IsGuid(bytes.data() + at, kFilePropertiesObject) && size >= kFilePropertiesSize) {
      WriteLe64(bytes.data() + at + kFileSizeField, keep);
      bytes[at + kFlagsField] &= static_cast<uint8_t>(~kSeekableFlag);
      patched = true;
      break;
    }
    at += size;
  }
  if (!patched) throw MediaError(path + ": ASF header has no file properties object");
  bytes.resize(keep);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw MediaError("cannot rewrite " + path);
}

bool AsfHasIndex(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadFile(path);
  return HeaderAndDataSize(bytes, path) < bytes.size();
}

}  // namespace scissel::testmedia
