// Byte-stream sources: File Source (Async) over a local file and File Source (URL) over http(s).
// Each offers IFileSourceFilter and one output pin "Output" of type (Stream, detected subtype)
// that downstream parsers read through IAsyncReader.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "platform/dshow/basefilter.h"

// Random access to the bytes of a file or a resource.
class CByteSource {
 public:
  virtual ~CByteSource() = default;
  // Reads up to length bytes at pos; *got is how many came (fewer only at the end).
  virtual HRESULT ReadAt(LONGLONG pos, LONG length, BYTE* buffer, LONG* got) = 0;
  virtual LONGLONG Size() = 0;
};

class CAsyncReaderFilter;

class CAsyncOutputPin : public CBasePin, public IAsyncReader {
 public:
  CAsyncOutputPin(CAsyncReaderFilter* filter, CCritSec* lock, HRESULT* phr);
  ~CAsyncOutputPin() override;

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT CheckConnect(IPin* pPin) override;
  // IPin and IAsyncReader share these: an output pin is never flushed as a pin, so they are the
  // reader's flush (pending requests fail, WaitForNext returns at once).
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;

  // IAsyncReader
  HRESULT RequestAllocator(IMemAllocator* pPreferred, ALLOCATOR_PROPERTIES* pProps, IMemAllocator** ppActual) override;
  HRESULT Request(IMediaSample* pSample, DWORD_PTR dwUser) override;
  HRESULT WaitForNext(DWORD dwTimeout, IMediaSample** ppSample, DWORD_PTR* pdwUser) override;
  HRESULT SyncReadAligned(IMediaSample* pSample) override;
  HRESULT SyncRead(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) override;
  HRESULT Length(LONGLONG* pTotal, LONGLONG* pAvailable) override;

 private:
  HRESULT ReadSample(IMediaSample* pSample);
  struct Done {
    IMediaSample* sample;  // counted
    DWORD_PTR user;
    HRESULT hr;
  };
  CAsyncReaderFilter* m_reader;
  std::mutex m_mutex;
  std::condition_variable m_cond;
  std::deque<Done> m_done;
  bool m_flushing = false;
};

class CAsyncReaderFilter : public CBaseFilter, public IFileSourceFilter {
 public:
  CAsyncReaderFilter(const char* pName, IUnknown* pUnk, REFCLSID clsid, HRESULT* phr);
  ~CAsyncReaderFilter() override;

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // The pin exists once a file is loaded.
  int GetPinCount() override;
  CBasePin* GetPin(int n) override;

  // A second Load is refused (VFW_E_ALREADY_CONNECTED-like: E_UNEXPECTED).
  HRESULT Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) override;
  HRESULT GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) override;

  CByteSource* Source() { return m_source.get(); }
  const CMediaType& StreamType() const { return m_type; }

 protected:
  virtual HRESULT Open(const std::wstring& name, std::unique_ptr<CByteSource>* source) = 0;

 private:
  CCritSec m_lock;
  std::unique_ptr<CByteSource> m_source;
  std::unique_ptr<CAsyncOutputPin> m_pin;
  std::wstring m_fileName;
  CMediaType m_type;
};

// File Source (Async): a local file, read with positioned reads.
class CFileSourceAsync : public CAsyncReaderFilter {
 public:
  CFileSourceAsync(IUnknown* pUnk, HRESULT* phr);

 protected:
  HRESULT Open(const std::wstring& name, std::unique_ptr<CByteSource>* source) override;
};

// File Source (URL): http and https resources through FFmpeg's I/O (no other protocol).
class CFileSourceURL : public CAsyncReaderFilter {
 public:
  CFileSourceURL(IUnknown* pUnk, HRESULT* phr);

 protected:
  HRESULT Open(const std::wstring& name, std::unique_ptr<CByteSource>* source) override;
};

// The stream subtype of a file from its first bytes (AVI, WAVE, MPEG-1 system), or GUID_NULL.
GUID DetectStreamSubtype(const BYTE* head, size_t size);
