// An IAsyncReader over bytes in memory, for reader tests; it can report only part of the file
// as available (a file still being downloaded).
#pragma once

#include <cstring>
#include <vector>

#include "platform/dshow/strmif.h"

namespace dsmtest {

// This class adds only IAsyncReader to what CUnknown answers. Only SyncRead, Length and the flush
// calls succeed, and every other call returns E_NOTIMPL.
class CMemoryReader : public CUnknown, public IAsyncReader {
 public:
  // A negative available means the whole buffer. Any other value is stored as given, without
  // checking it against the size.
  explicit CMemoryReader(std::vector<uint8_t> bytes, LONGLONG available = -1)
      : CUnknown("CMemoryReader", nullptr),
        m_bytes(std::move(bytes)),
        m_available(available < 0 ? static_cast<LONGLONG>(m_bytes.size()) : available) {}
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IAsyncReader) return GetInterface(static_cast<IAsyncReader*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }
  HRESULT RequestAllocator(IMemAllocator*, ALLOCATOR_PROPERTIES*, IMemAllocator**) override { return E_NOTIMPL; }
  HRESULT Request(IMediaSample*, DWORD_PTR) override { return E_NOTIMPL; }
  HRESULT WaitForNext(DWORD, IMediaSample**, DWORD_PTR*) override { return E_NOTIMPL; }
  HRESULT SyncReadAligned(IMediaSample*) override { return E_NOTIMPL; }
  HRESULT SyncRead(LONGLONG pos, LONG len, BYTE* buf) override {
    if (pos < 0 || len < 0 || !buf) return E_INVALIDARG;
    const auto size = static_cast<LONGLONG>(m_bytes.size());
    // A read past the end copies only what is left and returns S_FALSE: pos 95 with len 10 on 100
    // bytes copies 5. The available limit is not applied to reads.
    const LONGLONG n = pos >= size ? 0 : std::min<LONGLONG>(len, size - pos);
    if (n > 0) std::memcpy(buf, m_bytes.data() + pos, static_cast<size_t>(n));
    return n == len ? S_OK : S_FALSE;
  }
  HRESULT Length(LONGLONG* total, LONGLONG* available) override {
    *total = static_cast<LONGLONG>(m_bytes.size());
    *available = m_available;
    return S_OK;
  }
  HRESULT BeginFlush() override { return S_OK; }
  HRESULT EndFlush() override { return S_OK; }

 private:
  std::vector<uint8_t> m_bytes;
  LONGLONG m_available;
};

}  // namespace dsmtest
