// One sample queued by a muxer input pin: its times, flags and a copy of its bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win/types.h"

class CMpegInputPin;

// Flags of a queued packet.
enum : DWORD {
  MUX_PACKET_TIME_VALID = 0x1,
  MUX_PACKET_SYNC_POINT = 0x2,
  MUX_PACKET_DISCONTINUITY = 0x4,
  MUX_PACKET_END_OF_STREAM = 0x8,
  MUX_PACKET_LATE_SYNC = 0x10,  // a sync sample that starts before the latest start of its pin
};

inline constexpr REFERENCE_TIME MUX_PACKET_NO_TIME = INT64_MIN;

struct CMuxPacket {
  CMpegInputPin* pPin = nullptr;
  bool bVideo = false;
  REFERENCE_TIME rtStart = MUX_PACKET_NO_TIME;
  REFERENCE_TIME rtStop = MUX_PACKET_NO_TIME;
  std::vector<BYTE> data;
  DWORD dwFlags = 0;
};
