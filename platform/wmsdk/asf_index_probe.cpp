/*
 * Reads only top-level ASF object heads and the file properties through a ByteSource at fixed
 * offsets, never the packets. AsfHeaderPlayDuration checks the header object and the data object
 * just after it, then walks the objects inside the header to find the file properties.
 * AsfFileHasIndex walks the top-level objects from offset 0, looking for either index object. Both
 * walks bound each object's size by what remains and stop after kMaxObjects, and any short read
 * gives the empty answer.
 */
#include "platform/wmsdk/asf_index_probe.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace wmsdk {
namespace {

// Object identities as they stand in the file.
constexpr uint8_t kHeaderObject[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                       0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr uint8_t kSimpleIndexObject[16] = {0x90, 0x08, 0x00, 0x33, 0xB1, 0xE5, 0xCF, 0x11,
                                            0x89, 0xF4, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xCB};
constexpr uint8_t kIndexObject[16] = {0xD3, 0x29, 0xE2, 0xD6, 0xDA, 0x35, 0xD1, 0x11,
                                      0x90, 0x34, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xBE};
constexpr uint8_t kFilePropertiesObject[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                               0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr uint8_t kDataObject[16] = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                     0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
// The data object's fixed head; its 64-bit packet count sits at kDataPacketsAt.
constexpr int64_t kDataObjectHead = 50;  // identity, size, file identity, packet count, reserved
constexpr int64_t kDataPacketsAt = 40;
// Caps each walk, so a file of many tiny objects cannot keep it going.
constexpr int kMaxObjects = 1000;
constexpr int64_t kHeaderPreamble = 30;            // identity, size, object count, two reserved bytes
constexpr int64_t kFilePropertiesSize = 104;       // the object with every fixed field
constexpr int64_t kPlayDurationAt = 64;            // from the object's start, 100 ns units
constexpr int64_t kPrerollAt = 80;                 // milliseconds
constexpr int64_t kFlagsAt = 88;                   // bit 0: a broadcast, whose lengths mean nothing
// One year in 100 ns units, the longest length taken as real.
constexpr int64_t kLongestLength = 365LL * 86400 * 10000000;
constexpr int64_t kObjectHeader = 24;  // identity and 64-bit size

// Numbers in the file are little-endian: the bytes 01 00 00 00 00 00 00 00 read as 1.
uint64_t ReadLe64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

int64_t AsfHeaderPlayDuration(kit::ByteSource& bytes) {
  uint8_t head[kHeaderPreamble];
  // Anything that does not begin with the header object at offset 0 has no length to give.
  if (bytes.ReadAt(0, head, kHeaderPreamble) != kHeaderPreamble || std::memcmp(head, kHeaderObject, 16) != 0) return 0;
  const uint64_t headerSize = ReadLe64(head + 16);
  // A data object that says it holds no packet leaves nothing to play, whatever the header says.
  uint8_t data[kDataObjectHead];
  // The first test keeps headerSize plus the data head within int64 before headerSize is used as
  // an offset; the data object must stand right after the header.
  if (headerSize > static_cast<uint64_t>(INT64_MAX) - kDataObjectHead ||
      bytes.ReadAt(static_cast<int64_t>(headerSize), data, kDataObjectHead) != kDataObjectHead ||
      std::memcmp(data, kDataObject, 16) != 0 || ReadLe64(data + kDataPacketsAt) == 0)
    return 0;
  const int64_t length = bytes.Length();
  // The walk stays inside the header, and also inside the file when its length is known; a length
  // of 0 or less leaves the header's own size as the limit.
  const uint64_t end = length > 0 ? std::min<uint64_t>(headerSize, static_cast<uint64_t>(length)) : headerSize;
  uint64_t pos = kHeaderPreamble;
  for (int n = 0; n < kMaxObjects && pos + kObjectHeader <= end; ++n) {
    uint8_t object[kFilePropertiesSize];
    if (bytes.ReadAt(static_cast<int64_t>(pos), object, kObjectHeader) != kObjectHeader) return 0;
    const uint64_t size = ReadLe64(object + 16);
    // A size under an object head would not move pos forward, and one past end would read outside
    // the header; either gives 0.
    if (size < static_cast<uint64_t>(kObjectHeader) || size > end - pos) return 0;
    if (std::memcmp(object, kFilePropertiesObject, 16) == 0) {
      if (size < static_cast<uint64_t>(kFilePropertiesSize) ||
          bytes.ReadAt(static_cast<int64_t>(pos), object, kFilePropertiesSize) != kFilePropertiesSize)
        return 0;
      // A broadcast's flag bit makes its play duration meaningless.
      if (object[kFlagsAt] & 1) return 0;
      const uint64_t play = ReadLe64(object + kPlayDurationAt);
      const uint64_t prerollMs = ReadLe64(object + kPrerollAt);
      // Checked in milliseconds before multiplying, so prerollMs * 10000 cannot overflow.
      if (prerollMs > static_cast<uint64_t>(kLongestLength) / 10000) return 0;
      const uint64_t preroll = prerollMs * 10000;
      // The play duration includes the preroll: 50000000 with a preroll of 3000 ms gives 50000000
      // - 30000000 = 20000000, two seconds.
      if (play <= preroll || play - preroll > static_cast<uint64_t>(kLongestLength)) return 0;
      return static_cast<int64_t>(play - preroll);
    }
    pos += size;
  }
  return 0;
}

// Walks from offset 0 through the header, the data object and whatever follows; only an index
// object's identity gives true.
bool AsfFileHasIndex(kit::ByteSource& bytes) {
  const int64_t length = bytes.Length();
  if (length < kObjectHeader) return false;
  int64_t pos = 0;
  for (int n = 0; n < kMaxObjects && pos + kObjectHeader <= length; ++n) {
    uint8_t head[kObjectHeader];
    if (bytes.ReadAt(pos, head, kObjectHeader) != kObjectHeader) return false;
    // A file that does not start with the header object is not taken as ASF.
    if (n == 0 && std::memcmp(head, kHeaderObject, 16) != 0) return false;
    if (std::memcmp(head, kSimpleIndexObject, 16) == 0 || std::memcmp(head, kIndexObject, 16) == 0) return true;
    const uint64_t size = ReadLe64(head + 16);
    // A size of 0 (a data object of unknown length) or one past the end ends the walk.
    if (size < static_cast<uint64_t>(kObjectHeader) || size > static_cast<uint64_t>(length - pos)) return false;
    pos += static_cast<int64_t>(size);
  }
  return false;
}

}  // namespace wmsdk
