/*
 * Provides a demultiplexing filter base. Input comes from an upstream pin's IAsyncReader, or from
 * a file opened by Load, which is offered only when there is no input pin. BuildOutputPins parses
 * the input and adds one output pin per track number. A worker thread runs Demultiplex, which
 * calls the DemuxStart, SeekToTime and StreamPackets hooks; packets come back through
 * DeliverPacket, which routes them by track into each pin's bounded queue. Each output pin has its
 * own delivery thread that sends segments, samples and end of stream downstream. Stops and seeks
 * run under the filter lock in a fixed order: flush every pin, send CMD_EXIT or CMD_SEEK to the
 * worker and wait for its reply, then end the flush.
 */
#include "platform/kit/base_splitter.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/com/classes.h"
#include "platform/dshow/seeking.h"
#include "platform/kit/async_file_reader.h"
#include "platform/kit/format_block.h"
#include "platform/dshow/evcode.h"
#include "platform/win/resource_failure.h"
#include "platform/win/threads.h"

namespace {

// Bounds of one pin's queue: enough to ride out a slow consumer for a few seconds of media,
// small enough that a stalled one cannot take all memory.
constexpr size_t kMaxQueuedItems = 400;
constexpr size_t kMaxQueuedBytes = 48 * 1024 * 1024;
// Delivery buffers are never made larger than this; a larger packet gets a buffer of its own.
constexpr size_t kMaxPooledPacket = 64 * 1024 * 1024;

// A sample over its own buffer, outside any allocator, for a packet larger than the buffers the
// pins agreed on; it frees itself when its last reference goes.
class COwnedSample final : public CMediaSample {
 public:
  explicit COwnedSample(size_t cb) : CMediaSample("COwnedSample", nullptr, nullptr), m_storage(cb) {
    SetPointer(m_storage.data(), static_cast<LONG>(cb));
  }

 private:
  std::vector<BYTE> m_storage;
};

// Reported only when the duration is known; see GetCapabilities.
constexpr DWORD kSeekingCaps = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards |
                               AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;

// Absolute positioning replaces the time, while relative and incremental positioning both add to
// it: a current time of 50000000 with a value of -10000000 gives 40000000. No positioning, or a
// null value, keeps the current time.
REFERENCE_TIME ApplyPositioning(REFERENCE_TIME current, const LONGLONG* value, DWORD flags) {
  if (!value) return current;
  switch (flags & AM_SEEKING_PositioningBitsMask) {
    case AM_SEEKING_AbsolutePositioning:
      return *value;
    case AM_SEEKING_RelativePositioning:
    case AM_SEEKING_IncrementalPositioning:
      return current + *value;
    default:
      return current;
  }
}

}  // namespace

// ---- CBaseSplitterInputPin ----

CBaseSplitterInputPin::CBaseSplitterInputPin(const char* pName, CBaseSplitterFilter* pFilter, CCritSec* pLock,
                                             HRESULT* phr)
    : CBaseInputPin(pName, pFilter, pLock, phr, L"Input"), m_pSplitter(pFilter) {}

HRESULT CBaseSplitterInputPin::CheckMediaType(const CMediaType* pmt) {
  // Any subtype of MEDIATYPE_Stream is accepted; whether the splitter can parse the data is
  // decided later, in CompleteConnect.
  return pmt && pmt->majortype == MEDIATYPE_Stream ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CBaseSplitterInputPin::CheckConnect(IPin* pPin) {
  HRESULT hr = CBasePin::CheckConnect(pPin);
  if (FAILED(hr)) return hr;
  CComPtr<IAsyncReader> reader;
  // The peer must expose IAsyncReader, since the splitter pulls its data instead of being pushed
  // samples.
  return SUCCEEDED(pPin->QueryInterface(&reader)) && reader ? S_OK : E_NOINTERFACE;
}

HRESULT CBaseSplitterInputPin::BreakConnect() {
  // The output pins are torn down before the reader is dropped. If DeleteOutputs fails (the filter
  // is not stopped), the base disconnect is skipped, but m_pAsyncReader is still cleared.
  HRESULT hr = m_pSplitter->BreakInputConnect();
  m_pAsyncReader = nullptr;
  return SUCCEEDED(hr) ? CBasePin::BreakConnect() : hr;
}

HRESULT CBaseSplitterInputPin::CompleteConnect(IPin* pReceivePin) {
  HRESULT hr = CBasePin::CompleteConnect(pReceivePin);
  if (FAILED(hr)) return hr;
  CComPtr<IAsyncReader> reader;
  if (FAILED(pReceivePin->QueryInterface(&reader)) || !reader) return E_NOINTERFACE;
  hr = m_pSplitter->CompleteInputConnect(reader);
  if (FAILED(hr)) return hr;  // refuses input the splitter cannot parse
  // The reader is kept only after BuildOutputPins has accepted it.
  m_pAsyncReader = reader;
  return S_OK;
}

// ---- CBaseSplitterOutputPin ----

CBaseSplitterOutputPin::CBaseSplitterOutputPin(const std::vector<CMediaType>& mts, LPCWSTR pName, CBaseFilter* pFilter,
                                               CCritSec* pLock, HRESULT* phr)
    : CBaseOutputPin("CBaseSplitterOutputPin", pFilter, pLock, phr, pName), m_mts(mts) {}

// m_exit is set under the lock before the notify, so a delivery thread waiting on the condition
// sees it; the join then waits out any delivery in progress.
CBaseSplitterOutputPin::~CBaseSplitterOutputPin() {
  {
    std::lock_guard lock(m_queueLock);
    m_exit = true;
  }
  m_queueChanged.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

CBaseSplitterFilter* CBaseSplitterOutputPin::Splitter() { return static_cast<CBaseSplitterFilter*>(m_pFilter); }

HRESULT CBaseSplitterOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
  if (riid == IDSMPropertyBag::kIID) return GetInterface(static_cast<IDSMPropertyBag*>(this), ppv);
  if (riid == IPropertyBag::kIID) return GetInterface(static_cast<IPropertyBag*>(this), ppv);
  return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBaseSplitterOutputPin::CheckMediaType(const CMediaType* pmt) {
  if (!pmt) return E_POINTER;
  for (const auto& mt : m_mts) {
    // A query with a GUID_NULL format type matches on the major type and subtype alone.
    if (mt.majortype == pmt->majortype && mt.subtype == pmt->subtype &&
        (pmt->formattype == GUID_NULL || mt.formattype == pmt->formattype)) {
      return S_OK;
    }
  }
  return VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CBaseSplitterOutputPin::GetMediaType(int iPosition, CMediaType* pmt) {
  if (!pmt) return E_POINTER;
  if (iPosition < 0) return E_INVALIDARG;
  // A position past the end returns VFW_S_NO_MORE_ITEMS, which ends the enumeration.
  if (static_cast<size_t>(iPosition) >= m_mts.size()) return VFW_S_NO_MORE_ITEMS;
  *pmt = m_mts[static_cast<size_t>(iPosition)];
  return S_OK;
}

HRESULT CBaseSplitterOutputPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProperties) {
  if (!pAlloc || !pProperties) return E_POINTER;
  // Compressed samples: the largest packet the file's index lists, generous blocks otherwise; a
  // larger packet still goes out, in a buffer of its own.
  LONG size = 1024 * 1024;
  // When the index gives a largest packet of 3 MB, buffers are 3 MB; a 100 KB largest packet still
  // gets the 1 MB floor, and a 200 MB one is capped at 64 MB. Packets larger than the buffer go
  // through COwnedSample in DeliverData. Without an index, a fixed sample size of up to 64 MB can
  // raise the floor.
  if (m_cbLargestPacket > 0) {
    size = static_cast<LONG>(std::clamp<size_t>(m_cbLargestPacket, size, kMaxPooledPacket));
  } else if (m_mt.lSampleSize > 0) {
    size = std::max<LONG>(size, static_cast<LONG>(std::min<ULONG>(m_mt.lSampleSize, 64u * 1024 * 1024)));
  }
  // At least 8 buffers are asked for, and a larger count or size from the caller is kept.
  pProperties->cBuffers = std::max<LONG>(pProperties->cBuffers, 8);
  pProperties->cbBuffer = std::max(pProperties->cbBuffer, size);
  if (pProperties->cbAlign < 1) pProperties->cbAlign = 1;
  ALLOCATOR_PROPERTIES actual{};
  HRESULT hr = pAlloc->SetProperties(pProperties, &actual);
  if (FAILED(hr)) return hr;
  // The allocator may grant less than was asked; buffers smaller than requested fail the
  // negotiation.
  return actual.cbBuffer >= pProperties->cbBuffer && actual.cBuffers >= 1 ? S_OK : E_FAIL;
}

HRESULT CBaseSplitterOutputPin::Active() {
  HRESULT hr = CBaseOutputPin::Active();
  if (FAILED(hr)) return hr;
  {
    std::lock_guard lock(m_queueLock);
    // Flags and items left over from a previous run are reset before the delivery thread starts.
    m_exit = false;
    m_aborted = false;
    m_flushing = false;
    m_queue.clear();
    m_queuedBytes = 0;
  }
  m_taking = true;
  m_refused = false;
  m_broken = false;
  // The delivery thread is started once and lives until Inactive or the destructor joins it. If it
  // cannot be started, the base Inactive undoes the base Active that already succeeded.
  if (!m_thread.joinable()) {
    try {
      m_thread = std::thread([this] {
        NameCurrentThread("splitter");
        DeliveryThread();
      });
    } catch (const std::system_error& error) {
      CBaseOutputPin::Inactive();
      return HResultOfSystemError(error);
    }
  }
  return S_OK;
}

HRESULT CBaseSplitterOutputPin::Inactive() {
  {
    std::lock_guard lock(m_queueLock);
    m_exit = true;
    // Bumping the generation means a refusal from a delivery already in progress no longer
    // matches, so it cannot stop the pin from taking packets in the next run.
    ++m_generation;
  }
  m_queueChanged.notify_all();
  // Decommitting wakes a delivery blocked in GetDeliveryBuffer.
  HRESULT hr = CBaseOutputPin::Inactive();
  // The join comes after the decommit, because a delivery blocked waiting for a buffer would
  // otherwise never return and the join would wait forever.
  if (m_thread.joinable()) m_thread.join();
  std::lock_guard lock(m_queueLock);
  m_queue.clear();
  m_queuedBytes = 0;
  return hr;
}

void CBaseSplitterOutputPin::PushItem(Item item, bool wait) {
  std::unique_lock lock(m_queueLock);
  // With no delivery thread, or after Inactive, items are discarded instead of being queued where
  // nothing would consume them.
  if (!m_thread.joinable() || m_exit) return;  // not streaming: nothing to deliver to
  if (wait) {
    // Only packets wait for room; segment and end-of-stream markers pass wait=false and are queued
    // regardless of the limits. An exit, flush or abort ends the wait, and the packet is dropped.
    m_queueChanged.wait(lock, [&] {
      return m_exit || m_flushing || m_aborted || (m_queue.size() < kMaxQueuedItems && m_queuedBytes < kMaxQueuedBytes);
    });
    if (m_exit || m_flushing || m_aborted) return;
  }
  // The limits are checked before the push, so one packet can overshoot them: 47 MB queued plus a
  // 10 MB packet gives 57 MB. Markers count only toward the item limit.
  if (item.packet) m_queuedBytes += item.packet->data.size();
  m_queue.push_back(std::move(item));
  lock.unlock();
  m_queueChanged.notify_all();
}

HRESULT CBaseSplitterOutputPin::QueuePacket(std::unique_ptr<Packet> p) {
  // The second check catches a refusal that the delivery thread recorded while this call was
  // waiting for room.
  if (!m_taking) return S_FALSE;
  Item item;
  item.packet = std::move(p);
  PushItem(std::move(item), true);
  return m_taking ? S_OK : S_FALSE;
}

void CBaseSplitterOutputPin::QueueNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  // A new segment reopens a pin that stopped taking packets in the previous segment.
  m_taking = true;
  m_refused = false;
  Item item;
  item.kind = Item::Segment;
  item.start = tStart;
  item.stop = tStop;
  item.rate = dRate;
  PushItem(std::move(item), false);
}

void CBaseSplitterOutputPin::QueueEndOfStream() {
  Item item;
  item.kind = Item::EndOfStream;
  PushItem(std::move(item), false);
}

void CBaseSplitterOutputPin::AbortQueue() {
  {
    std::lock_guard lock(m_queueLock);
    // Aborting wakes a demux thread waiting in PushItem for room, and every later waiting push
    // returns at once until DeliverEndFlush or Active clears the flag. Unlike a flush, it neither
    // clears the queue nor holds the delivery thread.
    m_aborted = true;
  }
  m_queueChanged.notify_all();
}

HRESULT CBaseSplitterOutputPin::DeliverBeginFlush() {
  {
    std::lock_guard lock(m_queueLock);
    m_flushing = true;
    // While flushing, the delivery thread's wait stays blocked even if items arrive, and the
    // generation bump voids refusals from a delivery in progress.
    ++m_generation;
    m_queue.clear();
    m_queuedBytes = 0;
  }
  m_queueChanged.notify_all();
  // The base flush is passed on only to a connected peer.
  return IsConnected() ? CBaseOutputPin::DeliverBeginFlush() : S_OK;
}

HRESULT CBaseSplitterOutputPin::DeliverEndFlush() {
  {
    std::lock_guard lock(m_queueLock);
    m_flushing = false;
    // Markers pushed without waiting during the flush are dropped here too, so a stale segment or
    // end of stream never follows the flush.
    m_aborted = false;
    m_queue.clear();
    m_queuedBytes = 0;
  }
  m_taking = true;
  m_refused = false;
  return IsConnected() ? CBaseOutputPin::DeliverEndFlush() : S_OK;
}

void CBaseSplitterOutputPin::DeliveryThread() {
  for (;;) {
    Item item;
    unsigned generation = 0;
    {
      std::unique_lock lock(m_queueLock);
      // A non-empty queue is not taken while flushing; only m_exit ends the wait regardless of the
      // queue.
      m_queueChanged.wait(lock, [&] { return m_exit || (!m_queue.empty() && !m_flushing); });
      if (m_exit) return;
      item = std::move(m_queue.front());
      m_queue.pop_front();
      if (item.packet) m_queuedBytes -= std::min(m_queuedBytes, item.packet->data.size());
      // The generation is read under the same lock as the pop, tying any refusal to the segment
      // this item belongs to.
      generation = m_generation;
    }
    // Popping freed room, so a PushItem waiting on the limits is woken.
    m_queueChanged.notify_all();
    // After a resource failure the pin keeps draining its queue without delivering, so a producer
    // waiting for room is not stuck.
    if (m_broken) continue;
    HRESULT hr = S_OK;
    // What the filters downstream do with the item runs on this thread: memory they cannot have
    // ends the run here with its reason, and this pin delivers nothing more.
    const HRESULT thrown = ResultOrResourceFailure([&] {
      switch (item.kind) {
        case Item::Segment:
          hr = CBaseOutputPin::DeliverNewSegment(item.start, item.stop, item.rate);
          break;
        case Item::EndOfStream:
          hr = CBaseOutputPin::DeliverEndOfStream();
          break;
        case Item::Data:
          // After a refusal in this segment, data is dropped, but segment and end-of-stream
          // markers still go out.
          if (!m_refused) hr = DeliverData(*item.packet);
          break;
      }
    });
    if (FAILED(thrown)) {
      // The graph gets EC_ERRORABORT with the failure's code; m_broken is cleared again only by
      // Active.
      m_pFilter->NotifyEvent(EC_ERRORABORT, thrown, 0);
      m_broken = true;
      std::lock_guard lock(m_queueLock);
      m_refused = true;
      m_taking = false;
      continue;
    }
    // Any data result other than S_OK, S_FALSE included, counts as downstream refusing the
    // segment.
    if (item.kind == Item::Data && hr != S_OK) {
      std::lock_guard lock(m_queueLock);
      if (generation == m_generation) {  // downstream wants no more of this segment
        m_refused = true;
        m_taking = false;
      }
    }
  }
}

HRESULT CBaseSplitterOutputPin::DeliverData(const Packet& p) {
  IMediaSample* sample = nullptr;
  HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
  // A failure to get a buffer is returned here, and DeliveryThread treats it as a refusal of the
  // segment.
  if (FAILED(hr) || !sample) return FAILED(hr) ? hr : E_FAIL;
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  // A packet larger than the pooled buffer, or a buffer without memory, is copied into a
  // COwnedSample of exactly its size. Its AddRef supplies the single reference that the Release
  // after Deliver drops.
  if (!data || static_cast<LONGLONG>(p.data.size()) > sample->GetSize()) {
    sample->Release();
    try {
      sample = new COwnedSample(p.data.size());
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    sample->AddRef();
    sample->GetPointer(&data);
  }
  if (!p.data.empty()) std::memcpy(data, p.data.data(), p.data.size());
  sample->SetActualDataLength(static_cast<LONG>(p.data.size()));
  if (p.rtStart != Packet::INVALID_TIME) {
    REFERENCE_TIME start = p.rtStart;
    // A missing or backwards stop becomes start + 1, so the sample still has a non-empty span:
    // start 400000 with no stop gets stop 400001.
    REFERENCE_TIME stop = p.rtStop != Packet::INVALID_TIME && p.rtStop >= p.rtStart ? p.rtStop : p.rtStart + 1;
    sample->SetTime(&start, &stop);
  } else {
    sample->SetTime(nullptr, nullptr);
  }
  sample->SetSyncPoint(p.bSyncPoint);
  sample->SetDiscontinuity(p.bDiscontinuity);
  hr = Deliver(sample);
  sample->Release();
  return hr;
}

HRESULT CBaseSplitterOutputPin::GetCapabilities(DWORD* p) { return Splitter()->GetCapabilities(p); }
HRESULT CBaseSplitterOutputPin::CheckCapabilities(DWORD* p) { return Splitter()->CheckCapabilities(p); }
HRESULT CBaseSplitterOutputPin::GetDuration(LONGLONG* p) { return Splitter()->GetDuration(p); }
HRESULT CBaseSplitterOutputPin::GetStopPosition(LONGLONG* p) { return Splitter()->GetStopPosition(p); }
HRESULT CBaseSplitterOutputPin::GetCurrentPosition(LONGLONG* p) { return Splitter()->GetCurrentPosition(p); }
HRESULT CBaseSplitterOutputPin::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                                             DWORD dwStopFlags) {
  // The pin passes itself, so the filter can recognise the same graph-wide seek arriving through
  // each pin.
  return Splitter()->SetPositionsFromPin(this, pCurrent, dwCurrentFlags, pStop, dwStopFlags);
}
HRESULT CBaseSplitterOutputPin::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) {
  return Splitter()->GetPositions(pCurrent, pStop);
}
HRESULT CBaseSplitterOutputPin::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) {
  return Splitter()->GetAvailable(pEarliest, pLatest);
}
HRESULT CBaseSplitterOutputPin::SetRate(double dRate) { return Splitter()->SetRate(dRate); }
HRESULT CBaseSplitterOutputPin::GetRate(double* pdRate) { return Splitter()->GetRate(pdRate); }
HRESULT CBaseSplitterOutputPin::GetPreroll(LONGLONG* p) { return Splitter()->GetPreroll(p); }

// ---- CBaseSplitterFilter ----

CBaseSplitterFilter::CBaseSplitterFilter(const char* pName, IUnknown* pUnk, HRESULT* phr, const CLSID& clsid)
    : CBaseFilter(pName, pUnk, this, clsid) {
  HRESULT hr = S_OK;
  // The input pin is created here, and its creation result becomes the constructor's result.
  m_pInput = std::make_unique<CBaseSplitterInputPin>("CBaseSplitterInputPin", this, this, &hr);
  if (phr) *phr = hr;
}

// The demux and the pin queues are aborted first, so a worker blocked in reading or in PushItem
// can reach GetRequest and answer CMD_EXIT. Setting m_flushDone releases a worker waiting in
// WaitUntilReadyOrRequest.
void CBaseSplitterFilter::StopDemuxThread() {
  if (!ThreadExists()) return;
  AbortDemux();
  for (auto& pin : m_pOutputs) pin->AbortQueue();
  m_flushDone = true;
  CallWorker(CMD_EXIT);
  Close();
}

CBaseSplitterFilter::~CBaseSplitterFilter() {
  // A filter released while running stops its threads first.
  StopDemuxThread();
  for (auto& pin : m_pOutputs) {
    // A pin's Inactive joins its delivery thread, so those threads end before the pins are
    // destroyed.
    if (pin->IsConnected()) pin->Inactive();
  }
}

HRESULT CBaseSplitterFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  // The file-source interface is offered only when the filter has no input pin.
  if (riid == IID_IFileSourceFilter && !m_pInput) return GetInterface(static_cast<IFileSourceFilter*>(this), ppv);
  if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
  if (riid == IDSMPropertyBag::kIID) return GetInterface(static_cast<IDSMPropertyBag*>(this), ppv);
  if (riid == IPropertyBag::kIID) return GetInterface(static_cast<IPropertyBag*>(this), ppv);
  if (riid == IDSMResourceBag::kIID) return GetInterface(static_cast<IDSMResourceBag*>(this), ppv);
  if (riid == IDSMChapterBag::kIID) return GetInterface(static_cast<IDSMChapterBag*>(this), ppv);
  if (riid == IKeyFrameInfo::kIID) return GetInterface(static_cast<IKeyFrameInfo*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

int CBaseSplitterFilter::GetPinCount() {
  CAutoLock lock(this);
  // When there is an input pin it takes index 0, and the output pins follow it.
  return (m_pInput ? 1 : 0) + static_cast<int>(m_pOutputs.size());
}

CBasePin* CBaseSplitterFilter::GetPin(int n) {
  CAutoLock lock(this);
  if (n < 0) return nullptr;
  if (m_pInput) {
    if (n == 0) return m_pInput.get();
    --n;
  }
  return static_cast<size_t>(n) < m_pOutputs.size() ? m_pOutputs[static_cast<size_t>(n)].get() : nullptr;
}

std::vector<CBaseSplitterOutputPin*> CBaseSplitterFilter::ConnectedOutputs() {
  std::vector<CBaseSplitterOutputPin*> pins;
  for (auto& pin : m_pOutputs) {
    if (pin->IsConnected()) pins.push_back(pin.get());
  }
  return pins;
}

HRESULT CBaseSplitterFilter::AddOutputPin(DWORD TrackNumber, std::unique_ptr<CBaseSplitterOutputPin> pPin) {
  CAutoLock lock(this);
  if (!pPin) return E_POINTER;
  // Each track number maps to one pin; for a duplicate, the pin passed in is destroyed when pPin
  // goes out of scope.
  if (m_pPinMap.count(TrackNumber)) return E_INVALIDARG;
  m_pPinMap[TrackNumber] = pPin.get();
  m_pOutputs.push_back(std::move(pPin));
  IncrementPinVersion();
  return S_OK;
}

HRESULT CBaseSplitterFilter::DeleteOutputs() {
  CAutoLock lock(this);
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  for (auto& pin : m_pOutputs) {
    CComPtr<IPin> peer;
    // Each peer is disconnected before the pin's own side. The pins move to m_retiredPins instead
    // of being destroyed here.
    if (SUCCEEDED(pin->ConnectedTo(&peer)) && peer) peer->Disconnect();
    pin->Disconnect();
    m_retiredPins.push_back(std::move(pin));
  }
  m_pOutputs.clear();
  m_pPinMap.clear();
  IncrementPinVersion();
  return S_OK;
}

CBaseSplitterOutputPin* CBaseSplitterFilter::GetOutputPin(DWORD TrackNumber) {
  auto it = m_pPinMap.find(TrackNumber);
  return it == m_pPinMap.end() ? nullptr : it->second;
}

HRESULT CBaseSplitterFilter::DeliverPacket(std::unique_ptr<Packet> p) {
  if (!p) return E_POINTER;
  CBaseSplitterOutputPin* pin = GetOutputPin(p->TrackNumber);
  // Packets for a track with no pin, with an unconnected pin, or with a pin that has stopped
  // taking are dropped.
  if (pin && pin->IsConnected() && pin->IsTaking()) {
    if (p->rtStart != Packet::INVALID_TIME) {
      // m_rtCurrent tracks the latest start seen, in file time, before the segment start is
      // subtracted.
      if (p->rtStart > m_rtCurrent) m_rtCurrent = p->rtStart;
      // Only a stop set before the end cuts a stream: some streams run a little past the
      // container's duration.
      const REFERENCE_TIME stop = m_rtStop;
      // With a duration of 100 s and a stop of 60 s, a packet at 60.5 s ends that pin's stream; a
      // stop equal to the duration cuts nothing.
      if (stop < m_rtDuration && p->rtStart > stop) {
        pin->StopTaking();  // past the segment's stop: this stream is done
        p.reset();
      } else {
        // Times become relative to the segment start sent with NewSegment: after a seek to 30 s, a
        // packet at 31 s goes out at 1 s.
        p->rtStart -= m_rtStart;
        if (p->rtStop != Packet::INVALID_TIME) p->rtStop -= m_rtStart;
      }
    }
    if (p) pin->QueuePacket(std::move(p));
  }
  for (auto& out : m_pOutputs) {
    if (out->IsConnected() && out->IsTaking()) return S_OK;
  }
  // S_FALSE reports that no connected pin still takes packets.
  return S_FALSE;
}

HRESULT CBaseSplitterFilter::CompleteInputConnect(IAsyncReader* pReader) {
  CAutoLock lock(this);
  // Old pins are removed first so a reconnect rebuilds them from scratch, and a failed parse
  // leaves no pins behind.
  DeleteOutputs();
  HRESULT hr = BuildOutputPins(pReader);
  if (FAILED(hr)) {
    DeleteOutputs();
    return hr;
  }
  m_pSyncReader = pReader;
  return S_OK;
}

HRESULT CBaseSplitterFilter::BreakInputConnect() {
  CAutoLock lock(this);
  m_pSyncReader = nullptr;
  return DeleteOutputs();
}

HRESULT CBaseSplitterFilter::Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE*) {
  if (!pszFileName) return E_POINTER;
  CAutoLock lock(this);
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  HRESULT hr = S_OK;
  // The reader starts with no reference, and the query gives reader the one that frees it on every
  // return, including the failure just below.
  auto* file = new CAsyncFileReader(pszFileName, &hr);
  CComPtr<IAsyncReader> reader;
  file->NonDelegatingQueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&reader.p));
  if (FAILED(hr)) return hr;
  DeleteOutputs();
  hr = BuildOutputPins(reader);
  if (FAILED(hr)) {
    DeleteOutputs();
    return hr;
  }
  m_pSyncReader = reader;
  // The name is stored only after a successful parse; GetCurFile returns it.
  m_fn = pszFileName;
  return S_OK;
}

HRESULT CBaseSplitterFilter::GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) {
  if (!ppszFileName) return E_POINTER;
  CAutoLock lock(this);
  // The name and its terminator are copied into CoTaskMemAlloc memory, which the caller frees; of
  // the media type, only majortype is set.
  const size_t bytes = (m_fn.size() + 1) * sizeof(WCHAR);
  *ppszFileName = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
  if (!*ppszFileName) return E_OUTOFMEMORY;
  std::memcpy(*ppszFileName, m_fn.c_str(), bytes);
  if (pmt) {
    *pmt = AM_MEDIA_TYPE{};
    pmt->majortype = MEDIATYPE_Stream;
  }
  return S_OK;
}

HRESULT CBaseSplitterFilter::Pause() {
  CAutoLock lock(this);
  const FILTER_STATE before = m_State;
  HRESULT hr = CBaseFilter::Pause();
  if (FAILED(hr)) return hr;
  // The worker is created only when leaving the stopped state. m_flushDone is set first so its
  // first segment does not wait for a flush end.
  if (before == State_Stopped) {
    m_flushDone = true;
    if (!ThreadExists() && !Create()) return kThreadStartFailed;
  }
  return hr;
}

HRESULT CBaseSplitterFilter::Stop() {
  {
    CAutoLock lock(this);
    if (ThreadExists()) {
      // The flush releases delivery threads and a worker blocked in reading or in PushItem before
      // CMD_EXIT waits for the reply; ending the flush after Close leaves the pins ready for the
      // next run.
      DeliverBeginFlush();
      CallWorker(CMD_EXIT);
      Close();
      DeliverEndFlush();
    }
  }
  return CBaseFilter::Stop();
}

void CBaseSplitterFilter::DeliverBeginFlush() {
  // Clearing m_flushDone makes a worker reaching WaitUntilReadyOrRequest hold back its new segment
  // until DeliverEndFlush. The demux is aborted before the pins flush so the worker stops
  // producing.
  m_flushDone = false;
  AbortDemux();
  for (auto& pin : m_pOutputs) {
    pin->AbortQueue();
    pin->DeliverBeginFlush();
  }
}

void CBaseSplitterFilter::DeliverEndFlush() {
  for (auto& pin : m_pOutputs) pin->DeliverEndFlush();
  m_flushDone = true;
  // Wakes a worker waiting for m_flushDone.
  WakeWorker();
}

DWORD CBaseSplitterFilter::ThreadProc() {
  DWORD code = 0;
  const HRESULT hr = ResultOrResourceFailure([&] { code = Demultiplex(); });
  if (SUCCEEDED(hr)) return code;
  // Memory that cannot be had ends the run with its reason; the pins get no end of stream, so
  // nothing downstream takes the cut-off input for a whole one.
  NotifyEvent(EC_ERRORABORT, hr, 0);
  // After the failure the worker only answers requests, so a later CallWorker from Stop or a seek
  // still gets its reply.
  return WaitForExit();
}

// Every request is answered with S_OK, so no CallWorker caller is left blocked.
DWORD CBaseSplitterFilter::WaitForExit() {
  for (;;) {
    const DWORD cmd = GetRequest();
    Reply(S_OK);
    if (cmd == CMD_EXIT) return 0;
  }
}

DWORD CBaseSplitterFilter::Demultiplex() {
  // If DemuxStart fails, each connected pin gets end of stream at once so downstream does not
  // wait; the worker then only answers requests.
  if (!DemuxStart()) {
    for (auto* pin : ConnectedOutputs()) pin->QueueEndOfStream();
    return WaitForExit();
  }
  // A cmd of -1 marks the first pass: there is no request to answer, and streaming starts at
  // m_rtNewStart.
  for (DWORD cmd = static_cast<DWORD>(-1);; cmd = GetRequest()) {
    if (cmd == CMD_EXIT) {
      Reply(S_OK);
      return 0;
    }
    m_rtStart = m_rtNewStart;
    m_rtStop = m_rtNewStop;
    m_rtCurrent = m_rtStart;  // a seek waits for this thread's reply, so no seek runs now
    SeekToTime(m_rtStart);
    // The reply comes after SeekToTime, so a seeking caller in CallWorker is released only once
    // the reader has moved.
    if (cmd != static_cast<DWORD>(-1)) Reply(S_OK);
    // A stop or seek may begin its flush before this thread got here and then wait for it: a
    // pending request ends the wait as well as the flush's end does.
    if (!WaitUntilReadyOrRequest([this] { return m_flushDone.load(); })) continue;
    const auto pins = ConnectedOutputs();
    for (auto* pin : pins) pin->QueueNewSegment(m_rtStart, m_rtStop, m_dRate);
    StreamPackets();
    // If StreamPackets returned because a seek or exit is pending, no end of stream is queued,
    // since the flush discards the segment anyway. Otherwise the data ran out, each pin gets end
    // of stream, and the loop blocks in GetRequest.
    if (!CheckRequest()) {
      for (auto* pin : pins) pin->QueueEndOfStream();
    }
  }
}

// IMediaSeeking

HRESULT CBaseSplitterFilter::GetCapabilities(DWORD* pCapabilities) {
  if (!pCapabilities) return E_POINTER;
  *pCapabilities = m_rtDuration > 0 ? kSeekingCaps : (AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanGetStopPos);
  return S_OK;
}

HRESULT CBaseSplitterFilter::CheckCapabilities(DWORD* pCapabilities) {
  if (!pCapabilities) return E_POINTER;
  DWORD caps = 0;
  GetCapabilities(&caps);
  return MaskCapabilities(pCapabilities, caps);
}

HRESULT CBaseSplitterFilter::GetDuration(LONGLONG* pDuration) {
  if (!pDuration) return E_POINTER;
  *pDuration = m_rtDuration;
  return S_OK;
}

HRESULT CBaseSplitterFilter::GetStopPosition(LONGLONG* pStop) {
  if (!pStop) return E_POINTER;
  *pStop = m_rtNewStop;
  return S_OK;
}

HRESULT CBaseSplitterFilter::GetCurrentPosition(LONGLONG* pCurrent) {
  if (!pCurrent) return E_POINTER;
  *pCurrent = m_rtCurrent;
  return S_OK;
}

HRESULT CBaseSplitterFilter::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                                          DWORD dwStopFlags) {
  return SetPositionsInternal(this, pCurrent, dwCurrentFlags, pStop, dwStopFlags);
}

HRESULT CBaseSplitterFilter::SetPositionsFromPin(CBaseSplitterOutputPin* pin, LONGLONG* pCurrent, DWORD dwCurrentFlags,
                                                 LONGLONG* pStop, DWORD dwStopFlags) {
  return SetPositionsInternal(pin, pCurrent, dwCurrentFlags, pStop, dwStopFlags);
}

HRESULT CBaseSplitterFilter::SetPositionsInternal(void* source, LONGLONG* pCurrent, DWORD dwCurrentFlags,
                                                  LONGLONG* pStop, DWORD dwStopFlags) {
  CAutoLock lock(this);
  if (m_rtDuration <= 0 && (dwCurrentFlags & AM_SEEKING_PositioningBitsMask)) return E_NOTIMPL;
  // The start moves relative to the last packet time seen, and the stop moves relative to the
  // requested stop.
  REFERENCE_TIME start = ApplyPositioning(m_rtCurrent.load(), pCurrent, dwCurrentFlags);
  REFERENCE_TIME stop = ApplyPositioning(m_rtNewStop, pStop, dwStopFlags);
  // With a duration of 100 s, an absolute start of 120 s becomes 100 s, and a stop below the start
  // is raised to it.
  start = std::clamp<REFERENCE_TIME>(start, 0, std::max<REFERENCE_TIME>(m_rtDuration, 0));
  if (stop < start) stop = start;
  if (dwCurrentFlags & AM_SEEKING_ReturnTime && pCurrent) *pCurrent = start;
  if (dwStopFlags & AM_SEEKING_ReturnTime && pStop) *pStop = stop;
  const bool moveStart = (dwCurrentFlags & AM_SEEKING_PositioningBitsMask) != AM_SEEKING_NoPositioning;
  if (!moveStart && stop == m_rtNewStop) return S_OK;
  // One graph-wide seek reaches the filter once through each connected pin.
  if (source != this && source != m_lastSeekSource && start == m_rtNewStart && stop == m_rtNewStop) return S_OK;
  // Remembering the source lets the same pin, or the filter itself, repeat an identical seek and
  // have it run. If pin A seeks to 10 s, it runs; pin B's identical seek is skipped; A's repeat
  // runs again.
  m_lastSeekSource = source;
  if (!moveStart) {
    m_rtNewStop = stop;  // only the end moves: no need to restart
    // A shorter stop takes effect on packets still being read, with no flush and no new segment.
    m_rtStop = stop;
    return S_OK;
  }
  m_rtNewStart = start;
  m_rtCurrent = start;
  m_rtNewStop = stop;
  // With no worker, only the positions are stored, and Demultiplex uses them once Pause starts it.
  // Otherwise CMD_SEEK blocks until the worker has sought and replied, and the end of the flush
  // then lets the new segment go out.
  if (ThreadExists()) {
    DeliverBeginFlush();
    CallWorker(CMD_SEEK);
    DeliverEndFlush();
  }
  return S_OK;
}

HRESULT CBaseSplitterFilter::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) {
  if (pCurrent) *pCurrent = m_rtCurrent;
  if (pStop) *pStop = m_rtNewStop;
  return S_OK;
}

HRESULT CBaseSplitterFilter::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) {
  if (pEarliest) *pEarliest = 0;
  if (pLatest) *pLatest = m_rtDuration;
  return S_OK;
}

HRESULT CBaseSplitterFilter::SetRate(double dRate) {
  // The rate must be positive; it reaches downstream with the next segment that Demultiplex
  // queues.
  if (dRate <= 0) return E_INVALIDARG;
  CAutoLock lock(this);
  m_dRate = dRate;
  return S_OK;
}

HRESULT CBaseSplitterFilter::GetRate(double* pdRate) {
  if (!pdRate) return E_POINTER;
  *pdRate = m_dRate;
  return S_OK;
}

HRESULT CBaseSplitterFilter::GetPreroll(LONGLONG* pllPreroll) {
  if (!pllPreroll) return E_POINTER;
  *pllPreroll = 0;
  return S_OK;
}

// No key frame list is provided, and the count is always 0.
HRESULT CBaseSplitterFilter::GetKeyFrameCount(UINT& nKFs) {
  nKFs = 0;
  return E_NOTIMPL;
}

HRESULT CBaseSplitterFilter::GetKeyFrames(const GUID*, REFERENCE_TIME*, UINT& nKFs) {
  nKFs = 0;
  return E_NOTIMPL;
}
