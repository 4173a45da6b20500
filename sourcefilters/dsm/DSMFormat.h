// The DSM container's constants and records: a file is a run of packets, each "DSMS", a byte of
// packet type (5 bits) and length size (3 bits), a big-endian payload length and the payload.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/dshow/reftime.h"

constexpr uint32_t DSM_SYNC_WORD = 0x44534D53;  // "DSMS"

enum DSM_PACKET_TYPE {
  DSM_PACKET_FILE_INFO = 0,
  DSM_PACKET_STREAM_INFO = 1,
  DSM_PACKET_MEDIA_TYPE = 2,
  DSM_PACKET_CHAPTERS = 3,
  DSM_PACKET_SAMPLE = 4,
  DSM_PACKET_SYNC_POINTS = 5,
  DSM_PACKET_RESOURCE = 6,
};

// The newest file-info version this reader understands.
constexpr int DSM_MAX_VERSION = 1;
// Bytes of a media type payload before its format block: stream id, three GUIDs, one flag word.
constexpr int64_t DSM_MEDIA_TYPE_FIXED_SIZE = 53;

// Times of a sample that carries none.
constexpr REFERENCE_TIME DSM_TIME_NONE_START = static_cast<REFERENCE_TIME>(0x8000000000000000ULL);
constexpr REFERENCE_TIME DSM_TIME_NONE_STOP = static_cast<REFERENCE_TIME>(0x8000000000000001ULL);

// One seek index entry: a time as stored in the samples and the byte offset of a packet from
// which playback can start at that time.
struct DSM_SYNC_POINT {
  REFERENCE_TIME rt = 0;
  int64_t fp = 0;
};

// Properties by their 4-character key; values converted to UTF-16.
using DSM_PROPERTY_MAP = std::map<std::string, std::wstring>;
