// One sample queued by a muxer input pin: its times, flags and a copy of its bytes.
#pragma once

#include <cstdint>
#include <mutex>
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

// Spare packet buffers of one pin: a buffer the engine is done with comes back here and takes the
// next sample of the same size without a new allocation (a fresh picture-sized buffer costs page
// faults on every frame).
class CMuxBufferPool {
 public:
  // A spare buffer (empty, with its capacity kept), or a new empty one.
  std::vector<BYTE> Take() {
    std::lock_guard lock(m_mutex);
    if (m_spare.empty()) return {};
    std::vector<BYTE> buffer = std::move(m_spare.back());
    m_spare.pop_back();
    return buffer;
  }
  void Give(std::vector<BYTE>&& buffer) {
    std::lock_guard lock(m_mutex);
    if (m_spare.size() >= kMaxSpare || buffer.capacity() == 0) return;
    buffer.clear();
    m_spare.push_back(std::move(buffer));
  }

 private:
  // Enough to cover the buffers on their way back from the engine's stages.
  static constexpr size_t kMaxSpare = 4;
  std::mutex m_mutex;
  std::vector<std::vector<BYTE>> m_spare;
};

struct CMuxPacket {
  CMpegInputPin* pPin = nullptr;
  CMuxBufferPool* pBuffers = nullptr;  // where the data buffer goes back; none: it is freed
  bool bVideo = false;
  REFERENCE_TIME rtStart = MUX_PACKET_NO_TIME;
  REFERENCE_TIME rtStop = MUX_PACKET_NO_TIME;
  std::vector<BYTE> data;
  DWORD dwFlags = 0;

  // Hands the data buffer back to its pin once the bytes have been used.
  void ReturnBuffer() {
    if (pBuffers) pBuffers->Give(std::move(data));
    data = {};
  }
};
