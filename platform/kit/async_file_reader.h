// IAsyncReader over a local file, used when a splitter loads a file by name instead of reading
// it from an upstream source's pin.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/dshow/strmif.h"
#include "platform/kit/byte_source.h"

class CAsyncFileReader : public CUnknown, public IAsyncReader {
 public:
  // *phr: S_OK, or VFW_E_NOT_FOUND when the file cannot be opened for reading.
  CAsyncFileReader(LPCWSTR fileName, HRESULT* phr);

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT RequestAllocator(IMemAllocator* pPreferred, ALLOCATOR_PROPERTIES* pProps, IMemAllocator** ppActual) override;
  HRESULT Request(IMediaSample* pSample, DWORD_PTR dwUser) override;
  HRESULT WaitForNext(DWORD dwTimeout, IMediaSample** ppSample, DWORD_PTR* pdwUser) override;
  HRESULT SyncReadAligned(IMediaSample* pSample) override;
  HRESULT SyncRead(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) override;
  HRESULT Length(LONGLONG* pTotal, LONGLONG* pAvailable) override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;

 private:
  std::unique_ptr<kit::ByteSource> m_file;
  std::mutex m_queueLock;
  std::deque<std::pair<IMediaSample*, DWORD_PTR>> m_requests;  // counted samples
  bool m_flushing = false;
};
