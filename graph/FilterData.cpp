/*
 * Parses a registered filter-data blob into its merit and the major and subtype GUIDs of its input
 * pins. The blob must start with a version dword of 2 and a merit. Fixed-size pin and type records
 * follow, and each type record holds offsets to GUIDs elsewhere in the blob. A truncated blob
 * still returns true with whatever was read.
 */
#include "graph/FilterData.h"

#include <cstring>

#include "platform/dshow/mapper.h"

namespace {

// Little-endian; the caller keeps offset + 4 within the data.
DWORD ReadDword(const BYTE* data, size_t offset) {
  return static_cast<DWORD>(data[offset]) | (static_cast<DWORD>(data[offset + 1]) << 8) |
         (static_cast<DWORD>(data[offset + 2]) << 16) | (static_cast<DWORD>(data[offset + 3]) << 24);
}

// The 16 bytes at offset as a GUID in its stored (little-endian) layout.
GUID ReadGuid(const BYTE* data, size_t offset) {
  GUID g{};
  g.Data1 = ReadDword(data, offset);
  g.Data2 = static_cast<WORD>(data[offset + 4] | (data[offset + 5] << 8));
  g.Data3 = static_cast<WORD>(data[offset + 6] | (data[offset + 7] << 8));
  std::memcpy(g.Data4, data + offset + 8, 8);
  return g;
}

constexpr size_t kPinRecordSize = 24;
constexpr size_t kTypeRecordSize = 16;
constexpr size_t kGuidSize = 16;

}  // namespace

bool ParseFilterDataBytes(const BYTE* data, size_t size, CFilterDataInfo* info) {
  info->inputTypes.clear();
  if (!data || size < 8 || ReadDword(data, 0) != 2) return false;
  info->merit = ReadDword(data, 4);
  // A blob of 8 to 15 bytes yields the merit and no types.
  if (size < 16) return true;

  const ULONGLONG pinCount = ReadDword(data, 8);
  ULONGLONG pos = 16;  // 64-bit so that no sum below can wrap
  for (ULONGLONG pin = 0; pin < pinCount; ++pin) {
    if (pos + kPinRecordSize > size) break;
    const bool output = (ReadDword(data, pos + 4) & REG_PINFLAG_B_OUTPUT) != 0;
    const ULONGLONG typeCount = ReadDword(data, pos + 12);
    pos += kPinRecordSize;
    for (ULONGLONG type = 0; type < typeCount; ++type) {
      if (pos + kTypeRecordSize > size) return true;
      const ULONGLONG majorOffset = ReadDword(data, pos + 8);
      const ULONGLONG subtypeOffset = ReadDword(data, pos + 12);
      const ULONGLONG recordEnd = pos + kTypeRecordSize;
      // Both offsets must point past the current record and leave 16 bytes before the end. Types
      // failing this test, and all types of output pins, are skipped.
      const bool valid = majorOffset >= recordEnd && subtypeOffset >= recordEnd && majorOffset + kGuidSize <= size &&
                         subtypeOffset + kGuidSize <= size;
      if (valid && !output) {
        info->inputTypes.push_back(ReadGuid(data, static_cast<size_t>(majorOffset)));
        info->inputTypes.push_back(ReadGuid(data, static_cast<size_t>(subtypeOffset)));
      }
      pos = recordEnd;
    }
  }
  return true;
}
