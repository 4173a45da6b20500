// One sample queued by a muxer input pin: its times, flags and a copy of its bytes.
#pragma once

#include <cstdint>
#include <memory>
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
// faults on every frame). Every buffer comes back when its packet ends, also those of packets a
// stop or a flush throws away, so the pictures of one file serve the next.
class CMuxBufferPool {
 public:
  // A spare buffer (empty, with its capacity kept), or a new empty one.
  std::vector<BYTE> Take() {
    std::lock_guard lock(m_mutex);
    if (m_spare.empty()) return {};
    std::vector<BYTE> buffer = std::move(m_spare.back());
    m_spare.pop_back();
    m_cbSpare -= buffer.capacity();
    return buffer;
  }
  void Give(std::vector<BYTE>&& buffer) {
    std::lock_guard lock(m_mutex);
    const size_t capacity = buffer.capacity();
    if (capacity == 0 || m_spare.size() >= kMaxSpare || m_cbSpare + capacity > kMaxSpareBytes) return;
    buffer.clear();
    m_spare.push_back(std::move(buffer));
    m_cbSpare += capacity;
  }

 private:
  // Enough for every buffer a pin has in flight: its queue (bounded by packets and bytes) and the
  // engine's stages. Buffers are only ever kept here instead of being in flight, so the spares add
  // nothing to the largest amount of memory a run takes.
  static constexpr size_t kMaxSpare = 128;
  static constexpr size_t kMaxSpareBytes = size_t{64} << 20;
  std::mutex m_mutex;
  std::vector<std::vector<BYTE>> m_spare;
  size_t m_cbSpare = 0;
};

struct CMuxPacket {
  CMuxPacket() = default;
  CMuxPacket(const CMuxPacket&) = default;
  CMuxPacket(CMuxPacket&&) = default;
  CMuxPacket& operator=(const CMuxPacket&) = default;
  CMuxPacket& operator=(CMuxPacket&&) = default;
  ~CMuxPacket() { ReturnBuffer(); }

  CMpegInputPin* pPin = nullptr;
  std::shared_ptr<CMuxBufferPool> pBuffers;  // where the data buffer goes back; none: it is freed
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
