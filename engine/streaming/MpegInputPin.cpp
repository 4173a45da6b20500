/*
 * Takes RGB video or 16-bit PCM audio samples for the muxer and turns each one into a CMuxPacket
 * in this pin's queue. Receive copies the bytes into a buffer from the pin's pool, adds the
 * segment start to the times and sets the flags. QueuePacket holds the producer while the queue is
 * full, and the muxer drains the queue through PeekPacket and PopPacket, which set the queue event
 * again. Active and Inactive empty the queue and switch m_bAccepting under m_csQueue. m_csReceive
 * puts Receive, EndOfStream and NewSegment in order.
 */
#include "engine/streaming/MpegInputPin.h"

#include <chrono>

#include "engine/streaming/MpegMuxer.h"
#include "engine/streaming/UpstreamSeeking.h"
#include "engine/shared/WaveFormat.h"
#include "platform/kit/format_block.h"

CMpegInputPin::CMpegInputPin(LPCWSTR pName, CMpegMuxer* pMuxer, CCritSec* pLock, HRESULT* phr, BOOL bVideo)
    : CBaseInputPin("CMpegInputPin", pMuxer, pLock, phr, pName),
      m_bVideo(bVideo),
      m_rtLatestStart(MUX_PACKET_NO_TIME),
      m_rtUpstreamDuration(0),
      m_bAccepting(false),
      m_evQueue(TRUE),
      m_pMuxer(pMuxer) {}

CMpegInputPin::~CMpegInputPin() {
  CAutoLock lock(&m_csQueue);
  m_queue.clear();
}

HRESULT CMpegInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  return CBaseInputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CMpegInputPin::CheckMediaType(const CMediaType* pmt) {
  if (!pmt) return E_POINTER;
  if (m_bVideo) {
    if (pmt->majortype == MEDIATYPE_Video &&
        (pmt->formattype == FORMAT_VideoInfo || pmt->formattype == FORMAT_VideoInfo2) &&
        (pmt->subtype == MEDIASUBTYPE_RGB32 || pmt->subtype == MEDIASUBTYPE_RGB24))
      return S_OK;
    return E_INVALIDARG;
  }
  WAVEFORMATEX wfx{};
  if (ReadWaveFormat(*pmt, &wfx) && wfx.wFormatTag == WAVE_FORMAT_PCM && pmt->majortype == MEDIATYPE_Audio &&
      pmt->subtype == MEDIASUBTYPE_PCM && wfx.wBitsPerSample == 16)
    return S_OK;
  return E_INVALIDARG;
}

HRESULT CMpegInputPin::CompleteConnect(IPin* pReceivePin) {
  m_rtUpstreamDuration = 0;
  if (IMediaSeeking* pSeeking = UpstreamSeeking(pReceivePin, true)) {
    LONGLONG duration = 0;
    // A failed query or a duration that is not positive leaves 0.
    if (SUCCEEDED(pSeeking->GetDuration(&duration)) && duration > 0) m_rtUpstreamDuration = duration;
    pSeeking->Release();
  }
  return S_OK;
}

HRESULT CMpegInputPin::Active() {
  {
    // Packets of an earlier run never reach this one.
    CAutoLock lock(&m_csQueue);
    m_queue.clear();
    m_cbQueued = 0;
    // Set under the same lock as the clear, so QueuePacket's check under that lock sees either the
    // old run or the new one, never a mix.
    m_bAccepting = true;
  }
  m_rtLatestStart = MUX_PACKET_NO_TIME;
  // The queue is empty, so the event is set: it is reset only while the queue is full.
  m_evQueue.Set();
  return CBaseInputPin::Active();
}

HRESULT CMpegInputPin::Inactive() {
  {
    CAutoLock lock(&m_csQueue);
    m_bAccepting = false;
    m_queue.clear();
    m_cbQueued = 0;
  }
  // Wakes a producer held in QueuePacket so it sees that streaming has stopped and drops its
  // packet.
  m_evQueue.Set();
  return CBaseInputPin::Inactive();
}

HRESULT CMpegInputPin::BeginFlush() {
  HRESULT hr = CBaseInputPin::BeginFlush();
  m_evQueue.Set();  // a producer held by a full queue sees the flush at once
  return hr;
}

HRESULT CMpegInputPin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  CAutoLock lock(&m_csReceive);
  return CBaseInputPin::NewSegment(tStart, tStop, dRate);
}

REFERENCE_TIME CMpegInputPin::DeriveStop(REFERENCE_TIME rtStart, LONG cbData) const {
  // A sample with a start only lasts as long as its bytes play (sound) or one frame (pictures).
  const CMediaType& mt = CurrentMediaType();
  WAVEFORMATEX wfx{};
  if (!m_bVideo && ReadWaveFormat(mt, &wfx) && wfx.nAvgBytesPerSec > 0)
    return rtStart + static_cast<REFERENCE_TIME>(cbData) * 10000000 / wfx.nAvgBytesPerSec;
  if (m_bVideo) {
    const REFERENCE_TIME frame = kit::AvgTimePerFrameOf(mt);
    if (frame > 0) return rtStart + frame;
  }
  // One unit keeps the stop after the start when no duration can be derived.
  return rtStart + 1;
}

HRESULT CMpegInputPin::Receive(IMediaSample* pSample) {
  CAutoLock lock(&m_csReceive);
  HRESULT hr = CBaseInputPin::Receive(pSample);
  // Anything but S_OK from the base checks is passed back as it is, and nothing is queued.
  if (hr != S_OK) return hr;

  auto packet = std::make_unique<CMuxPacket>();
  packet->pPin = this;
  packet->pBuffers = m_buffers;
  packet->bVideo = m_bVideo != FALSE;
  BYTE* pData = nullptr;
  // A sample whose bytes cannot be reached is accepted but dropped.
  if (FAILED(pSample->GetPointer(&pData)) || !pData) return S_OK;
  LONG length = pSample->GetActualDataLength();
  if (length > 0) {
    // The pool buffer keeps its earlier capacity, so assign copies the bytes without allocating
    // when the size matches.
    packet->data = m_buffers->Take();
    packet->data.assign(pData, pData + length);
  }

  // Each sample of uncompressed audio counts as a sync point, whatever the sample says.
  if (pSample->IsSyncPoint() == S_OK || (!m_bVideo && !CurrentMediaType().IsTemporalCompressed()))
    packet->dwFlags |= MUX_PACKET_SYNC_POINT;
  REFERENCE_TIME start = 0, stop = 0;
  HRESULT hrTime = pSample->GetTime(&start, &stop);
  if (hrTime == VFW_S_NO_STOP_TIME) stop = DeriveStop(start, length);
  if (hrTime == S_OK || hrTime == VFW_S_NO_STOP_TIME) {
    packet->dwFlags |= MUX_PACKET_TIME_VALID;
    packet->rtStart = start + m_tStart;
    packet->rtStop = stop + m_tStart;
    // m_rtLatestStart starts at the lowest time, so the first timed packet is never late. Example:
    // latest start 400000 and a sync sample at 300000 gives LATE_SYNC instead of SYNC_POINT.
    if ((packet->dwFlags & MUX_PACKET_SYNC_POINT) && packet->rtStart < m_rtLatestStart) {
      packet->dwFlags &= ~MUX_PACKET_SYNC_POINT;
      packet->dwFlags |= MUX_PACKET_LATE_SYNC;
    }
    if (packet->rtStart > m_rtLatestStart) m_rtLatestStart = packet->rtStart;
  }
  if (pSample->IsDiscontinuity() == S_OK) packet->dwFlags |= MUX_PACKET_DISCONTINUITY;
  QueuePacket(std::move(packet));
  return S_OK;
}

HRESULT CMpegInputPin::EndOfStream() {
  CAutoLock lock(&m_csReceive);
  auto packet = std::make_unique<CMuxPacket>();
  packet->pPin = this;
  // Carries no bytes and no time; it goes through the same queue, so it comes after every packet
  // received before it.
  packet->dwFlags = MUX_PACKET_END_OF_STREAM;
  QueuePacket(std::move(packet));
  return S_OK;
}

void CMpegInputPin::QueuePacket(std::unique_ptr<CMuxPacket> pPacket) {
  // Held while the queue is full: up to about a second past 100 packets, then queued anyway; past
  // the byte limit until the muxer takes packets or lets the producer go on (it does whenever it
  // waits for the other pin). The queue event wakes the wait at once on either, and on a stop or
  // a flush.
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(1001);
  while (m_pMuxer->IsStreaming() && !IsFlushing()) {
    if (OverByteLimit()) {
      // Past the byte limit there is no deadline: only the event or a stop or flush ends the wait.
      if (m_evQueue.Wait(INFINITE)) break;
      continue;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Stops waiting once the second is up or the event is set, and the packet is then queued.
    if (left <= 0 || m_evQueue.Wait(static_cast<DWORD>(left))) break;
  }
  // A packet dropped here gives its buffer back to the pool as it is destroyed.
  if (!m_pMuxer->IsStreaming() || IsFlushing()) return;
  {
    CAutoLock lock(&m_csQueue);
    // Checked again under the queue lock: a Stop in between has already emptied the queue.
    if (!m_bAccepting) return;
    m_cbQueued += pPacket->data.size();
    m_queue.push_back(std::move(pPacket));
    // Reset while full so the next producer waits; PopPacket sets the event again once there is
    // room.
    if (QueueFull()) m_evQueue.Reset();
  }
  // Called after the queue lock is released.
  m_pMuxer->WakeForWork();
}

bool CMpegInputPin::OverByteLimit() {
  CAutoLock lock(&m_csQueue);
  return m_cbQueued >= MUX_QUEUE_BYTE_LIMIT;
}

std::unique_ptr<CMuxPacket> CMpegInputPin::PopPacket() {
  CAutoLock lock(&m_csQueue);
  if (m_queue.empty()) return nullptr;
  std::unique_ptr<CMuxPacket> packet = std::move(m_queue.front());
  m_queue.pop_front();
  m_cbQueued -= packet->data.size();
  if (!QueueFull()) m_evQueue.Set();
  return packet;
}

// Reads the head packet's flags and start without removing it, so the muxer can decide before it
// pops.
bool CMpegInputPin::PeekPacket(DWORD* pdwFlags, REFERENCE_TIME* prtStart) {
  CAutoLock lock(&m_csQueue);
  if (m_queue.empty()) return false;
  *pdwFlags = m_queue.front()->dwFlags;
  *prtStart = m_queue.front()->rtStart;
  return true;
}

size_t CMpegInputPin::QueuedPackets() {
  CAutoLock lock(&m_csQueue);
  return m_queue.size();
}

size_t CMpegInputPin::QueuedBytes() {
  CAutoLock lock(&m_csQueue);
  return m_cbQueued;
}
