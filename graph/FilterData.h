// The registry's "FilterData" bytes of a filter: its merit and the media types of its input pins.
// The bytes come from the registry, so every count and offset is checked against the size.
#pragma once

#include <vector>

#include "platform/win/guid.h"

struct CFilterDataInfo {
  DWORD merit = 0;
  std::vector<GUID> inputTypes;  // (major, subtype) pairs of the input pins, in order
};

// Version 2 layout, little-endian: version, merit, pin count, reserved; then per pin a 24-byte
// record (signature, flags, instances, type count, medium count, category offset) followed by its
// 16-byte type records (signature, reserved, major offset, subtype offset). False when the header
// is not a version 2 header of at least 8 bytes; otherwise what could be read before the first
// record that would run past the end.
bool ParseFilterDataBytes(const BYTE* data, size_t size, CFilterDataInfo* info);
