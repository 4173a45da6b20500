#include "platform/wmsdk/asf_index_probe.h"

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
constexpr int kMaxObjects = 1000;
constexpr int64_t kObjectHeader = 24;  // identity and 64-bit size

uint64_t ReadLe64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

bool AsfFileHasIndex(kit::ByteSource& bytes) {
  const int64_t length = bytes.Length();
  if (length < kObjectHeader) return false;
  int64_t pos = 0;
  for (int n = 0; n < kMaxObjects && pos + kObjectHeader <= length; ++n) {
    uint8_t head[kObjectHeader];
    if (bytes.ReadAt(pos, head, kObjectHeader) != kObjectHeader) return false;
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
