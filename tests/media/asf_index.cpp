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
constexpr Guid kStreamPropertiesObject = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                          0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr Guid kAudioMedia = {0x40, 0x9E, 0x69, 0xF8, 0x4D, 0x5B, 0xCF, 0x11,
                              0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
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
constexpr size_t kPacketSizeField = 92;      // the minimum data packet size: all packets have it
constexpr size_t kStreamTypeField = 24;      // in the stream properties object
constexpr size_t kStreamFlagsField = 72;     // its low 7 bits: the stream number
constexpr uint32_t kSeekableFlag = 0x2;

uint64_t ReadLe64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

void WriteLe64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t ReadLe32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

void WriteLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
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

// The stream numbers of the header's audio streams.
std::vector<int> AudioStreamNumbers(const std::vector<uint8_t>& bytes) {
  std::vector<int> numbers;
  const uint64_t headerSize = ReadLe64(bytes.data() + 16);
  for (uint64_t at = kHeaderObjectPreamble; at + kObjectHeader <= headerSize;) {
    const uint64_t size = ReadLe64(bytes.data() + at + 16);
    if (size < kObjectHeader || size > headerSize - at) break;
    if (IsGuid(bytes.data() + at, kStreamPropertiesObject) && size >= kStreamFlagsField + 2 &&
        IsGuid(bytes.data() + at + kStreamTypeField, kAudioMedia))
      numbers.push_back(bytes[at + kStreamFlagsField] & 0x7F);
    at += size;
  }
  return numbers;
}

// A field of 0, 1, 2 or 4 bytes as the length type bits give it.
uint32_t ReadField(uint8_t*& p, int lengthType) {
  uint32_t v = 0;
  switch (lengthType & 3) {
    case 1: v = p[0]; p += 1; break;
    case 2: v = static_cast<uint32_t>(p[0] | p[1] << 8); p += 2; break;
    case 3: v = ReadLe32(p); p += 4; break;
    default: break;
  }
  return v;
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

namespace {

// Calls onPayload(stream number byte, replicated data, its length) for every payload of every data
// packet of an ASF file (held in bytes); throws MediaError for packets it cannot walk.
template <class OnPayload>
void ForEachPayload(std::vector<uint8_t>& bytes, const std::string& path, OnPayload onPayload) {
  const uint64_t headerSize = ReadLe64(bytes.data() + 16);
  const uint64_t end = HeaderAndDataSize(bytes, path);
  const uint32_t packetSize = ReadLe32(bytes.data() + FileProperties(bytes, path) + kPacketSizeField);
  if (packetSize == 0) throw MediaError(path + ": no fixed packet size");
  for (uint64_t packet = headerSize + kDataObjectHeader; packet + packetSize <= end; packet += packetSize) {
    uint8_t* p = bytes.data() + packet;
    uint8_t* const packetEnd = p + packetSize;
    if (*p & 0x80) p += 1 + (*p & 0x0F);  // error correction data
    const uint8_t lengthFlags = *p++;
    const uint8_t propertyFlags = *p++;
    ReadField(p, lengthFlags >> 5);  // packet length
    ReadField(p, lengthFlags >> 1);  // sequence
    const uint32_t padding = ReadField(p, lengthFlags >> 3);
    p += 6;  // send time, duration
    const bool multiple = lengthFlags & 1;
    int payloads = 1, payloadLengthType = 0;
    if (multiple) {
      payloads = *p & 0x3F;
      payloadLengthType = *p++ >> 6;
    }
    for (int k = 0; k < payloads && p < packetEnd; ++k) {
      uint8_t& stream = *p++;
      ReadField(p, propertyFlags >> 4);  // media object number
      ReadField(p, propertyFlags >> 2);  // offset into the media object
      const uint32_t replicated = ReadField(p, propertyFlags);
      if (replicated == 1) throw MediaError(path + ": compressed payloads are not rewritten");
      onPayload(stream, p, replicated);
      p += replicated;
      const uint32_t length =
          multiple ? ReadField(p, payloadLengthType) : static_cast<uint32_t>(packetEnd - p) - padding;
      p += length;
    }
  }
}

// The payload's presentation time in ms from the file's start (the preroll taken off), or -1.
int64_t PayloadTime(const uint8_t* replicated, uint32_t length, uint32_t preroll) {
  return length >= 8 ? static_cast<int64_t>(ReadLe32(replicated + 4)) - preroll : -1;
}

uint32_t PrerollMs(const std::vector<uint8_t>& bytes, const std::string& path) {
  return static_cast<uint32_t>(ReadLe64(bytes.data() + FileProperties(bytes, path) + kPrerollField));
}

// Calls edit(stream number byte, replicated data) for every payload of the sound streams (or of
// the others) that plays at or after fromSeconds, and writes the file back. The number edited;
// throws MediaError when there is none.
template <class Edit>
int EditPayloadsFrom(const std::string& path, double fromSeconds, bool sound, Edit edit) {
  std::vector<uint8_t> bytes = ReadFile(path);
  const uint32_t preroll = PrerollMs(bytes, path);
  const std::vector<int> audio = AudioStreamNumbers(bytes);
  const auto from = static_cast<int64_t>(fromSeconds * 1000);
  int edited = 0;
  ForEachPayload(bytes, path, [&](uint8_t& stream, uint8_t* replicated, uint32_t length) {
    if ((std::find(audio.begin(), audio.end(), stream & 0x7F) != audio.end()) != sound) return;
    if (PayloadTime(replicated, length, preroll) < from) return;
    edit(stream, replicated);
    ++edited;
  });
  if (edited == 0) throw MediaError(path + ": no payload of that kind at or after the time given");
  WriteFile(path, bytes);
  return edited;
}

}  // namespace

int ShiftAsfAudioTimes(const std::string& path, double fromSeconds, uint32_t shiftMs) {
  return EditPayloadsFrom(path, fromSeconds, true, [&](uint8_t&, uint8_t* replicated) {
    WriteLe32(replicated + 4, ReadLe32(replicated + 4) + shiftMs);  // the presentation time
  });
}

int DropAsfPayloadsFrom(const std::string& path, double fromSeconds, bool sound) {
  return EditPayloadsFrom(path, fromSeconds, sound, [](uint8_t& stream, uint8_t*) {
    stream = static_cast<uint8_t>((stream & 0x80) | 0x7F);  // a stream the header does not name
  });
}

bool AsfHasIndex(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadFile(path);
  return HeaderAndDataSize(bytes, path) < bytes.size();
}

}  // namespace scissel::testmedia
