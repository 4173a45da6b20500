// Input pin of the muxer filter: copies every sample into a packet queue that the muxer's worker
// empties in time order across its pins.
#pragma once

#include <deque>
#include <memory>

#include "engine/MuxPacket.h"
#include "platform/dshow/amthread.h"
#include "platform/dshow/basefilter.h"

class CMpegMuxer;

// A producer runs freely below this many queued packets and is held for a while above it.
inline constexpr size_t MUX_QUEUE_SOFT_LIMIT = 100;

class CMpegInputPin : public CBaseInputPin {
 public:
  CMpegInputPin(LPCWSTR pName, CMpegMuxer* pMuxer, CCritSec* pLock, HRESULT* phr, BOOL bVideo);
  ~CMpegInputPin() override;

  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;
  HRESULT Active() override;
  HRESULT Inactive() override;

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

  BOOL IsVideo() const { return m_bVideo; }
  REFERENCE_TIME GetUpstreamDuration() const { return m_rtUpstreamDuration; }

 private:
  REFERENCE_TIME DeriveStop(REFERENCE_TIME rtStart, LONG cbData) const;

  BOOL m_bVideo;
  CCritSec m_csReceive;
  REFERENCE_TIME m_rtLatestStart;
  REFERENCE_TIME m_rtUpstreamDuration;
  CCritSec m_csQueue;
  std::deque<std::unique_ptr<CMuxPacket>> m_queue;
  bool m_bAccepting;  // between Active and Inactive, under the queue lock
  CAMEvent m_evQueue;
  CMpegMuxer* m_pMuxer;
};
