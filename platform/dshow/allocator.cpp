/*
 * Provides memory-backed media samples and a pooled allocator for them. CMemAllocator carves one
 * aligned block into m_lCount samples, each pointing at its own slice, while CBaseAllocator owns
 * every sample in m_all and lends them out from m_free. Calls go SetProperties, then Commit, which
 * allocates, then cycles of GetBuffer and Release, then Decommit. A pooled sample whose count
 * reaches zero returns through ReleaseBuffer instead of being deleted. One mutex and condition
 * variable guard the pool and wake waiters in GetBuffer, and memory is freed only once no sample
 * is outstanding.
 */
#include "platform/dshow/allocator.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

// ---- CMediaSample ----

CMediaSample::CMediaSample(const char*, CBaseAllocator* pAllocator, HRESULT* phr, BYTE* pBuffer, LONG length)
    : m_pBuffer(pBuffer), m_cbBuffer(length), m_pAllocator(pAllocator) {
  // A negative length is reported through phr; the sample still stores the values it was given.
  if (length < 0 && phr) *phr = VFW_E_BUFFER_OVERFLOW;
}

CMediaSample::~CMediaSample() {
  if (m_pMediaType) DeleteMediaType(m_pMediaType);
}

HRESULT CMediaSample::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // IUnknown maps to the IMediaSample base, so identity comparisons see one pointer.
  if (riid == IMediaSample::kIID || riid == IID_IUnknown) {
    *ppv = static_cast<IMediaSample*>(this);
  } else if (riid == IMediaSample2::kIID) {
    *ppv = static_cast<IMediaSample2*>(this);
  } else {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG CMediaSample::AddRef() { return static_cast<ULONG>(++m_cRef); }

ULONG CMediaSample::Release() {
  // At zero a pooled sample is not deleted: the allocator owns it in m_all and puts it back on the
  // free list. Only a sample with no allocator deletes itself.
  LONG left = --m_cRef;
  if (left == 0) {
    if (m_pAllocator) {
      // Back to the free list; ReleaseBuffer also resets the properties.
      m_pAllocator->ReleaseBuffer(this);
    } else {
      delete this;
    }
  }
  return static_cast<ULONG>(left);
}

HRESULT CMediaSample::SetPointer(BYTE* ptr, LONG cBytes) {
  // Replacing the buffer also marks all of it as valid data.
  if (cBytes < 0) return VFW_E_BUFFER_OVERFLOW;
  m_pBuffer = ptr;
  m_cbBuffer = cBytes;
  m_lActual = cBytes;
  return S_OK;
}

HRESULT CMediaSample::GetPointer(BYTE** ppBuffer) {
  if (!ppBuffer) return E_POINTER;
  *ppBuffer = m_pBuffer;
  return S_OK;
}

LONG CMediaSample::GetSize() { return m_cbBuffer; }

HRESULT CMediaSample::GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) {
  // Without a stop time the end is reported as start + 1 with VFW_S_NO_STOP_TIME, so start 400000
  // gives end 400001. With neither flag set the call fails with VFW_E_SAMPLE_TIME_NOT_SET.
  if (!(m_dwFlags & Sample_StopValid)) {
    if (!(m_dwFlags & Sample_TimeValid)) return VFW_E_SAMPLE_TIME_NOT_SET;
    if (pTimeStart) *pTimeStart = m_Start;
    if (pTimeEnd) *pTimeEnd = m_Start + 1;
    return VFW_S_NO_STOP_TIME;
  }
  if (pTimeStart) *pTimeStart = m_Start;
  if (pTimeEnd) *pTimeEnd = m_End;
  return S_OK;
}

HRESULT CMediaSample::SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) {
  // A null start clears both times; a start without an end leaves the stop flag cleared.
  if (!pTimeStart) {
    m_dwFlags &= ~(Sample_TimeValid | Sample_StopValid);
    return S_OK;
  }
  m_Start = *pTimeStart;
  m_dwFlags |= Sample_TimeValid;
  if (pTimeEnd) {
    m_End = *pTimeEnd;
    m_dwFlags |= Sample_StopValid;
  } else {
    m_dwFlags &= ~Sample_StopValid;
  }
  return S_OK;
}

HRESULT CMediaSample::IsSyncPoint() { return (m_dwFlags & Sample_SyncPoint) ? S_OK : S_FALSE; }
HRESULT CMediaSample::SetSyncPoint(BOOL b) {
  // Each setter changes only its own flag bit and keeps the others.
  m_dwFlags = b ? (m_dwFlags | Sample_SyncPoint) : (m_dwFlags & ~Sample_SyncPoint);
  return S_OK;
}
HRESULT CMediaSample::IsPreroll() { return (m_dwFlags & Sample_Preroll) ? S_OK : S_FALSE; }
HRESULT CMediaSample::SetPreroll(BOOL b) {
  m_dwFlags = b ? (m_dwFlags | Sample_Preroll) : (m_dwFlags & ~Sample_Preroll);
  return S_OK;
}
HRESULT CMediaSample::IsDiscontinuity() { return (m_dwFlags & Sample_Discontinuity) ? S_OK : S_FALSE; }
HRESULT CMediaSample::SetDiscontinuity(BOOL b) {
  m_dwFlags = b ? (m_dwFlags | Sample_Discontinuity) : (m_dwFlags & ~Sample_Discontinuity);
  return S_OK;
}

LONG CMediaSample::GetActualDataLength() { return m_lActual; }

HRESULT CMediaSample::SetActualDataLength(LONG length) {
  // The valid length must lie in 0..buffer size, so a 4096-byte buffer accepts 4096 but not 4097.
  if (length < 0 || length > m_cbBuffer) return VFW_E_BUFFER_OVERFLOW;
  m_lActual = length;
  return S_OK;
}

HRESULT CMediaSample::GetMediaType(AM_MEDIA_TYPE** ppMediaType) {
  if (!ppMediaType) return E_POINTER;
  // A copy is made only while the type-changed flag is set and a type is stored; the caller owns
  // and deletes the copy.
  if (!(m_dwFlags & Sample_TypeChanged) || !m_pMediaType) {
    *ppMediaType = nullptr;
    return S_FALSE;
  }
  *ppMediaType = CreateMediaType(m_pMediaType);
  return *ppMediaType ? S_OK : E_OUTOFMEMORY;
}

HRESULT CMediaSample::SetMediaType(AM_MEDIA_TYPE* pMediaType) {
  // The old type is dropped first, so a failed copy leaves the sample with no type and with the
  // flag cleared.
  if (m_pMediaType) {
    DeleteMediaType(m_pMediaType);
    m_pMediaType = nullptr;
  }
  if (!pMediaType) {
    m_dwFlags &= ~Sample_TypeChanged;
    return S_OK;
  }
  m_pMediaType = CreateMediaType(pMediaType);
  if (!m_pMediaType) {
    m_dwFlags &= ~Sample_TypeChanged;
    return E_OUTOFMEMORY;
  }
  m_dwFlags |= Sample_TypeChanged;
  return S_OK;
}

HRESULT CMediaSample::GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) {
  if (!(m_dwFlags & Sample_MediaTimeValid)) return VFW_E_MEDIA_TIME_NOT_SET;
  if (pTimeStart) *pTimeStart = m_MediaStart;
  if (pTimeEnd) *pTimeEnd = m_MediaEnd;
  return S_OK;
}

HRESULT CMediaSample::SetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) {
  if (!pTimeStart) {
    m_dwFlags &= ~Sample_MediaTimeValid;
    return S_OK;
  }
  // Setting needs both ends; a null start alone clears the media times.
  if (!pTimeEnd) return E_POINTER;
  m_MediaStart = *pTimeStart;
  m_MediaEnd = *pTimeEnd;
  m_dwFlags |= Sample_MediaTimeValid;
  return S_OK;
}

HRESULT CMediaSample::GetProperties(DWORD cbProperties, BYTE* pbProperties) {
  // A zero size copies nothing and succeeds.
  if (cbProperties == 0) return S_OK;
  if (!pbProperties) return E_POINTER;
  AM_SAMPLE2_PROPERTIES props{};
  // Only the first cbProperties bytes, at most the whole struct, are written, so a caller with a
  // shorter struct gets a prefix of it. The media-time flag is left out of the reported flags, and
  // the type pointer is the sample's own, not a copy.
  props.cbData = std::min<DWORD>(cbProperties, sizeof(props));
  props.dwSampleFlags = m_dwFlags & ~Sample_MediaTimeValid;
  props.dwTypeSpecificFlags = m_dwTypeSpecificFlags;
  props.pbBuffer = m_pBuffer;
  props.cbBuffer = m_cbBuffer;
  props.lActual = m_lActual;
  props.tStart = m_Start;
  props.tStop = m_End;
  props.dwStreamId = m_dwStreamId;
  props.pMediaType = (m_dwFlags & Sample_TypeChanged) ? m_pMediaType : nullptr;
  std::memcpy(pbProperties, &props, props.cbData);
  return S_OK;
}

HRESULT CMediaSample::SetProperties(DWORD cbProperties, const BYTE* pbProperties) {
  if (cbProperties == 0) return S_OK;
  if (!pbProperties) return E_POINTER;
  AM_SAMPLE2_PROPERTIES props{};
  std::memcpy(&props, pbProperties, std::min<DWORD>(cbProperties, sizeof(props)));
  if (props.dwSampleFlags & AM_SAMPLE_TYPECHANGED) {
    HRESULT hr = SetMediaType(props.pMediaType);
    if (FAILED(hr)) return hr;
  }
  // A different buffer pointer is refused; null keeps the current one.
  if (props.pbBuffer && props.pbBuffer != m_pBuffer) return E_INVALIDARG;
  if (props.lActual < 0 || props.lActual > m_cbBuffer) return VFW_E_BUFFER_OVERFLOW;
  m_lActual = props.lActual;
  // The media-time flag keeps its current value whatever the caller sends, and the type-changed
  // flag is dropped when no type is stored.
  m_dwFlags = (props.dwSampleFlags & ~Sample_MediaTimeValid) | (m_dwFlags & Sample_MediaTimeValid);
  if (!m_pMediaType) m_dwFlags &= ~Sample_TypeChanged;
  m_dwTypeSpecificFlags = props.dwTypeSpecificFlags;
  m_Start = props.tStart;
  m_End = props.tStop;
  m_dwStreamId = props.dwStreamId;
  return S_OK;
}

void CMediaSample::ResetProperties() {
  // Runs as a sample returns to the pool, so the next borrower starts with no flags, no valid
  // times and no type.
  m_dwFlags = 0;
  m_dwTypeSpecificFlags = 0;
  m_dwStreamId = AM_STREAM_MEDIA;
  if (m_pMediaType) {
    DeleteMediaType(m_pMediaType);
    m_pMediaType = nullptr;
  }
}

// ---- CBaseAllocator ----

CBaseAllocator::CBaseAllocator(const char* pName, IUnknown* pUnk, HRESULT* phr) : CUnknown(pName, pUnk) {}

CBaseAllocator::~CBaseAllocator() = default;

HRESULT CBaseAllocator::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IMemAllocator::kIID) return GetInterface(static_cast<IMemAllocator*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBaseAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) {
  if (!pRequest || !pActual) return E_POINTER;
  std::lock_guard lock(m_mutex);
  // Properties change only while decommitted and with no samples out. A zero cbAlign means 1; any
  // other value must be a positive power of two, so 16 passes and 24 fails with VFW_E_BADALIGN.
  if (m_bCommitted) return VFW_E_ALREADY_COMMITTED;
  if (m_lOutstanding > 0) return VFW_E_BUFFERS_OUTSTANDING;
  if (pRequest->cBuffers < 0 || pRequest->cbBuffer < 0 || pRequest->cbPrefix < 0) return E_INVALIDARG;
  LONG align = pRequest->cbAlign == 0 ? 1 : pRequest->cbAlign;
  if (align < 0 || (align & (align - 1)) != 0) return VFW_E_BADALIGN;
  m_lCount = pRequest->cBuffers;
  m_lSize = pRequest->cbBuffer;
  m_lAlignment = align;
  m_lPrefix = pRequest->cbPrefix;
  // m_bChanged makes the next Commit rebuild the samples.
  m_bChanged = true;
  *pActual = {m_lCount, m_lSize, m_lAlignment, m_lPrefix};
  return S_OK;
}

HRESULT CBaseAllocator::GetProperties(ALLOCATOR_PROPERTIES* pProps) {
  if (!pProps) return E_POINTER;
  std::lock_guard lock(m_mutex);
  *pProps = {m_lCount, m_lSize, m_lAlignment, m_lPrefix};
  return S_OK;
}

HRESULT CBaseAllocator::Commit() {
  std::lock_guard lock(m_mutex);
  // A second commit changes nothing. Memory is rebuilt only when none exists or the properties
  // changed; a commit after a Decommit that is still waiting on samples reuses the existing ones
  // and cancels the pending free.
  if (m_bCommitted) return S_OK;
  if (m_lCount <= 0 || m_lSize <= 0) return VFW_E_SIZENOTSET;
  m_bDecommitInProgress = false;
  if (m_all.empty() || m_bChanged) {
    if (m_lOutstanding > 0) return VFW_E_BUFFERS_OUTSTANDING;
    // The borrowed pointers in m_free go first, then m_all destroys the samples, then Free
    // releases the block they point into.
    m_free.clear();
    m_all.clear();
    Free();
    HRESULT hr = Alloc();
    if (FAILED(hr)) return hr;
    m_bChanged = false;
  }
  m_bCommitted = true;
  return S_OK;
}

HRESULT CBaseAllocator::Decommit() {
  std::lock_guard lock(m_mutex);
  if (!m_bCommitted) return S_OK;
  m_bCommitted = false;
  // Waiters in GetBuffer wake and fail; memory goes once every sample has come back.
  m_cond.notify_all();
  // With samples out, freeing waits for ReleaseBuffer of the last one.
  if (m_lOutstanding == 0) {
    m_free.clear();
    m_all.clear();
    Free();
  } else {
    m_bDecommitInProgress = true;
  }
  return S_OK;
}

HRESULT CBaseAllocator::GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME*, REFERENCE_TIME*, DWORD dwFlags) {
  if (!ppBuffer) return E_POINTER;
  *ppBuffer = nullptr;
  std::unique_lock lock(m_mutex);
  for (;;) {
    // This is checked on every wake, so a Decommit ends the wait with VFW_E_NOT_COMMITTED;
    // AM_GBF_NOWAIT returns VFW_E_TIMEOUT instead of blocking.
    if (!m_bCommitted) return VFW_E_NOT_COMMITTED;
    if (!m_free.empty()) break;
    if (dwFlags & AM_GBF_NOWAIT) return VFW_E_TIMEOUT;
    m_cond.wait(lock);
  }
  CMediaSample* sample = m_free.back();
  m_free.pop_back();
  ++m_lOutstanding;
  // The borrower gets one reference and a full-length valid size; the flags were reset when the
  // sample came back.
  sample->m_cRef = 1;
  sample->m_lActual = sample->m_cbBuffer;
  // An outstanding sample keeps its allocator alive.
  NonDelegatingAddRef();
  *ppBuffer = sample;
  return S_OK;
}

HRESULT CBaseAllocator::ReleaseBuffer(IMediaSample* pBuffer) {
  if (!pBuffer) return E_POINTER;
  auto* sample = static_cast<CMediaSample*>(pBuffer);
  {
    std::lock_guard lock(m_mutex);
    // Resetting, counting and the deferred free happen under the lock, so the last sample returned
    // after a Decommit frees the memory.
    sample->ResetProperties();
    m_free.push_back(sample);
    --m_lOutstanding;
    if (m_bDecommitInProgress && m_lOutstanding == 0) {
      m_bDecommitInProgress = false;
      m_free.clear();
      m_all.clear();
      Free();
    }
    m_cond.notify_one();
  }
  // The reference taken in GetBuffer is dropped after the lock scope ends, since it may be the
  // last one and destroy the allocator along with its mutex.
  NonDelegatingRelease();
  return S_OK;
}

BOOL CBaseAllocator::IsCommitted() const {
  std::lock_guard lock(m_mutex);
  return m_bCommitted;
}

void CBaseAllocator::AddFreeSample(std::unique_ptr<CMediaSample> sample) {
  // m_free borrows the raw pointer while m_all owns the sample.
  m_free.push_back(sample.get());
  m_all.push_back(std::move(sample));
}

// ---- CMemAllocator ----

CMemAllocator::CMemAllocator(const char* pName, IUnknown* pUnk, HRESULT* phr) : CBaseAllocator(pName, pUnk, phr) {}

CMemAllocator::~CMemAllocator() {
  // Samples are destroyed before the block they point into.
  std::lock_guard lock(m_mutex);
  m_free.clear();
  m_all.clear();
  Free();
}

HRESULT CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) {
  if (!pRequest || !pActual) return E_POINTER;
  ALLOCATOR_PROPERTIES adjusted = *pRequest;
  // Each buffer (with its prefix) starts on an aligned address.
  LONG align = adjusted.cbAlign == 0 ? 1 : adjusted.cbAlign;
  if (align > 0 && (align & (align - 1)) == 0) {
    // Rounds the prefix plus the buffer up to the alignment and gives the extra to the buffer.
    // cbBuffer 1001 with prefix 0 and align 16 becomes 1008, while cbBuffer 1000 with prefix 8
    // stays 1000, since 1008 is already a multiple. A bad alignment skips this step and the base
    // call rejects it.
    LONGLONG total = static_cast<LONGLONG>(adjusted.cbBuffer) + adjusted.cbPrefix;
    LONGLONG rounded = (total + align - 1) / align * align;
    if (rounded > 0x7FFFFFFF) return E_OUTOFMEMORY;
    adjusted.cbBuffer = static_cast<LONG>(rounded - adjusted.cbPrefix);
  }
  return CBaseAllocator::SetProperties(&adjusted, pActual);
}

HRESULT CMemAllocator::Alloc() {
  LONGLONG stride = static_cast<LONGLONG>(m_lSize) + m_lPrefix;
  LONGLONG total = stride * m_lCount;
  // The stride is size plus prefix, and totals that are not positive or exceed 2^34 bytes are
  // refused. The alignment is raised to at least that of max_align_t, and the byte count is
  // rounded to a multiple of it, as aligned_alloc needs.
  if (total <= 0 || total > (1LL << 34)) return E_OUTOFMEMORY;
  size_t align = static_cast<size_t>(std::max<LONG>(m_lAlignment, alignof(std::max_align_t)));
  size_t bytes = (static_cast<size_t>(total) + align - 1) / align * align;
  m_pBuffer = static_cast<BYTE*>(std::aligned_alloc(align, bytes));
  if (!m_pBuffer) return E_OUTOFMEMORY;
  for (LONG i = 0; i < m_lCount; ++i) {
    HRESULT hr = S_OK;
    auto sample = std::unique_ptr<CMediaSample>(
        new (std::nothrow) CMediaSample("CMediaSample", this, &hr, m_pBuffer + i * stride + m_lPrefix, m_lSize));
    if (!sample) return E_OUTOFMEMORY;
    AddFreeSample(std::move(sample));
  }
  return S_OK;
}

void CMemAllocator::Free() {
  // std::free on null does nothing, so Free may run when no block exists.
  std::free(m_pBuffer);
  m_pBuffer = nullptr;
}
