// Input pin of the muxer filter: copies every sample into a packet queue that the muxer's worker
// empties in time order across its pins.
#pragma once

#include <deque>
#include <memory>

#include "engine/shared/MuxPacket.h"
#include "platform/dshow/amthread.h"
#include "platform/dshow/basefilter.h"

class CMpegMuxer;

// A producer runs freely below this many queued packets and is held for a while above it.
inline constexpr size_t MUX_QUEUE_SOFT_LIMIT = 100;
// ... and is held without a time limit while its queue holds this many bytes, until the muxer
// takes packets or needs the other pin's data: 100 raw pictures would be 0.6 GB at 1080p and
// 13 GB at 8K. A single packet is always queued when the queue is empty.
inline constexpr size_t MUX_QUEUE_BYTE_LIMIT = 32 << 20;

class CMpegInputPin : public CBaseInputPin {
 public:
  CMpegInputPin(LPCWSTR pName, CMpegMuxer* pMuxer, CCritSec* pLock, HRESULT* phr, BOOL bVideo);
  ~CMpegInputPin() override;

  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;
  HRESULT Active() override;
  HRESULT Inactive() override;

  HRESULT BeginFlush() override;
  HRESULT EndOfStream() override;
  HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;
  HRESULT Receive(IMediaSample* pSample) override;

  // Queues the packet, or frees it when the muxer no longer streams.
  void QueuePacket(std::unique_ptr<CMuxPacket> pPacket);
  // Removes the head of the queue, or returns nothing when it is empty.
  std::unique_ptr<CMuxPacket> PopPacket();
  // Flags and start of the head packet under the queue lock; false when the queue is empty.
  bool PeekPacket(DWORD* pdwFlags, REFERENCE_TIME* prtStart);
  // Lets a producer waiting on a full queue go on.
  void SignalQueue() { m_evQueue.Set(); }
  size_t QueuedPackets();
  size_t QueuedBytes();

  BOOL IsVideo() const { return m_bVideo; }
  REFERENCE_TIME GetUpstreamDuration() const { return m_rtUpstreamDuration; }

 private:
  REFERENCE_TIME DeriveStop(REFERENCE_TIME rtStart, LONG cbData) const;
  bool QueueFull() const { return m_queue.size() >= MUX_QUEUE_SOFT_LIMIT || m_cbQueued >= MUX_QUEUE_BYTE_LIMIT; }
  bool OverByteLimit();

  BOOL m_bVideo;
  CCritSec m_csReceive;
  REFERENCE_TIME m_rtLatestStart;
  REFERENCE_TIME m_rtUpstreamDuration;
  CCritSec m_csQueue;
  std::deque<std::unique_ptr<CMuxPacket>> m_queue;
  size_t m_cbQueued = 0;  // data bytes of the queued packets
  std::shared_ptr<CMuxBufferPool> m_buffers = std::make_shared<CMuxBufferPool>();
  bool m_bAccepting;  // between Active and Inactive, under the queue lock
  CAMEvent m_evQueue;
  CMpegMuxer* m_pMuxer;
};
