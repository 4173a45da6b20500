// The registry's binary form of a filter description ("FilterData", version 2): a 16-byte header
// (version, merit, pin count, reserved), then per pin a 24-byte record (signature "0pi3", flags,
// instances, type count, medium count, category offset), its 16-byte type records (signature
// "0ty3", reserved, major offset, subtype offset) and 4-byte medium offsets; GUIDs and mediums
// sit in a pool after the pins and are addressed by their offset from the start.
#pragma once

#include <vector>

#include "platform/dshow/mapper.h"

// Encodes a version 1 or 2 description; E_INVALIDARG for anything else or missing arrays.
HRESULT EncodeFilterData(const REGFILTER2& filter, std::vector<BYTE>* bytes);

// Decodes version 2 bytes into one CoTaskMemAlloc'ed block that starts with a REGFILTER2*
// pointing into itself. Every count and offset is checked against the size; damaged data gives
// VFW_E_INVALID_FILE_FORMAT and nothing is allocated.
HRESULT DecodeFilterData(const BYTE* data, size_t size, BYTE** block);
