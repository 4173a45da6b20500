/*
 * Serves IAsyncReader from a kit::ByteSource opened by name. Request only queues a counted sample
 * with its cookie. WaitForNext later pops it and does the read synchronously on the caller's
 * thread, so requests complete in the order they were made. SyncReadAligned turns the sample's
 * time stamps into a byte range, and SyncRead fills the buffer, padding a short read with zeros.
 * BeginFlush drops every queued sample and refuses new requests until EndFlush; one mutex guards
 * both the queue and the flushing flag.
 */
#include "platform/kit/async_file_reader.h"

#include <cstring>

#include "platform/dshow/allocator.h"
#include "platform/dshow/reftime.h"
#include "platform/win/text.h"

CAsyncFileReader::CAsyncFileReader(LPCWSTR fileName, HRESULT* phr) : CUnknown("CAsyncFileReader", nullptr) {
  if (fileName) m_file = kit::OpenFileByteSource(WideToUtf8String(fileName));
  // m_file stays null for a null name or a failed open, and SyncRead and Length dereference it, so
  // the object is only usable after *phr reports S_OK.
  if (phr) *phr = m_file ? S_OK : VFW_E_NOT_FOUND;
}

HRESULT CAsyncFileReader::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IAsyncReader) return GetInterface(static_cast<IAsyncReader*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CAsyncFileReader::RequestAllocator(IMemAllocator* pPreferred, ALLOCATOR_PROPERTIES* pProps,
                                           IMemAllocator** ppActual) {
  if (!pProps || !ppActual) return E_POINTER;
  *ppActual = nullptr;
  // A preferred allocator is used as it is, with an extra reference; otherwise a new CMemAllocator
  // is made. Either way the pointer handed back carries one reference that the caller owns.
  IMemAllocator* alloc = pPreferred;
  HRESULT hr = S_OK;
  if (alloc) {
    alloc->AddRef();
  } else {
    auto* mem = new CMemAllocator(nullptr, &hr);
    mem->NonDelegatingAddRef();
    alloc = mem;
  }
  // The alignment is raised in the caller's own structure, so the caller sees 1 where it passed 0.
  if (pProps->cbAlign < 1) pProps->cbAlign = 1;
  ALLOCATOR_PROPERTIES actual{};
  hr = alloc->SetProperties(pProps, &actual);
  if (FAILED(hr)) {
    alloc->Release();
    return hr;
  }
  *ppActual = alloc;
  return S_OK;
}

HRESULT CAsyncFileReader::Request(IMediaSample* pSample, DWORD_PTR dwUser) {
  if (!pSample) return E_POINTER;
  std::lock_guard lock(m_queueLock);
  if (m_flushing) return VFW_E_WRONG_STATE;
  pSample->AddRef();
  m_requests.emplace_back(pSample, dwUser);
  return S_OK;
}

HRESULT CAsyncFileReader::WaitForNext(DWORD, IMediaSample** ppSample, DWORD_PTR* pdwUser) {
  if (!ppSample || !pdwUser) return E_POINTER;
  *ppSample = nullptr;
  std::pair<IMediaSample*, DWORD_PTR> next{};
  {
    std::lock_guard lock(m_queueLock);
    // dwTimeout is ignored and this never blocks: an empty queue answers at once, with WRONG_STATE
    // while flushing so the caller stops waiting, and with TIMEOUT otherwise.
    if (m_requests.empty()) return m_flushing ? VFW_E_WRONG_STATE : VFW_E_TIMEOUT;
    next = m_requests.front();
    m_requests.pop_front();
  }
  *ppSample = next.first;  // the reference taken by Request passes to the caller
  *pdwUser = next.second;
  // A flush that begins after the pop still hands the sample back, unread, so the caller can
  // release its reference.
  return m_flushing ? VFW_E_WRONG_STATE : SyncReadAligned(next.first);
}

HRESULT CAsyncFileReader::SyncReadAligned(IMediaSample* pSample) {
  if (!pSample) return E_POINTER;
  REFERENCE_TIME start = 0, stop = 0;
  if (FAILED(pSample->GetTime(&start, &stop))) return VFW_E_SAMPLE_TIME_NOT_SET;
  // Sample times carry byte offsets scaled by UNITS: start 4096*UNITS and stop 8192*UNITS read
  // 4096 bytes from offset 4096.
  const LONGLONG pos = start / UNITS;
  const LONGLONG length = (stop - start) / UNITS;
  BYTE* buffer = nullptr;
  if (FAILED(pSample->GetPointer(&buffer)) || length < 0 || length > pSample->GetSize()) return E_INVALIDARG;
  HRESULT hr = SyncRead(pos, static_cast<LONG>(length), buffer);
  const LONGLONG total = m_file->Length();
  // After a short read the actual length is what lies before the end of the file: with a total of
  // 5000, pos 4096 and length 4096, got is 904, and a position at or past the end gives 0.
  const LONGLONG got = hr == S_OK ? length : std::max<LONGLONG>(0, std::min(length, total - pos));
  pSample->SetActualDataLength(static_cast<LONG>(got));
  return hr;
}

HRESULT CAsyncFileReader::SyncRead(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) {
  if (!pBuffer) return E_POINTER;
  if (llPosition < 0 || lLength < 0) return E_INVALIDARG;
  const int64_t got = m_file->ReadAt(llPosition, pBuffer, lLength);
  if (got < 0) return E_FAIL;
  // The rest of the buffer is zeroed, and S_FALSE tells the caller that the range ran past the end
  // of the file.
  if (got < lLength) {
    std::memset(pBuffer + got, 0, static_cast<size_t>(lLength - got));
    return S_FALSE;
  }
  return S_OK;
}

HRESULT CAsyncFileReader::Length(LONGLONG* pTotal, LONGLONG* pAvailable) {
  if (!pTotal || !pAvailable) return E_POINTER;
  const int64_t length = m_file->Length();
  if (length < 0) return E_FAIL;
  *pTotal = *pAvailable = length;
  return S_OK;
}

HRESULT CAsyncFileReader::BeginFlush() {
  std::deque<std::pair<IMediaSample*, DWORD_PTR>> dropped;
  {
    std::lock_guard lock(m_queueLock);
    m_flushing = true;
    // The queue is swapped out under the lock and its samples are released outside it, so Release
    // calls never run while m_queueLock is held.
    dropped.swap(m_requests);
  }
  for (auto& r : dropped) r.first->Release();
  return S_OK;
}

HRESULT CAsyncFileReader::EndFlush() {
  std::lock_guard lock(m_queueLock);
  m_flushing = false;
  return S_OK;
}
