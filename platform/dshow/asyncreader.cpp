/*
 * Serves a file's bytes to downstream parsers through IAsyncReader. Load asks the subclass's Open
 * for a CByteSource, takes the given media type or detects the subtype from the first 16 bytes,
 * then creates the single output pin. Every read the pin makes goes through that source. Request
 * reads at once and queues the sample with its result in m_done, and WaitForNext hands the samples
 * out in order. BeginFlush wakes waiters and makes queued samples come back failed until EndFlush.
 * Sample times are byte offsets multiplied by UNITS.
 */
#include "platform/dshow/asyncreader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <new>

#include "platform/com/classes.h"
#include "platform/win/file_snapshot.h"
#include "platform/win/text.h"

// The RIFF test needs 12 bytes because the form type sits at bytes 8 to 11. A 5-byte head skips it
// but can still match the four-byte test below; anything unmatched yields GUID_NULL.
GUID DetectStreamSubtype(const BYTE* head, size_t size) {
  if (size >= 12 && std::memcmp(head, "RIFF", 4) == 0) {
    if (std::memcmp(head + 8, "AVI ", 4) == 0) return MEDIASUBTYPE_Avi;
    if (std::memcmp(head + 8, "WAVE", 4) == 0) return MEDIASUBTYPE_WAVE;
  }
  if (size >= 4 && head[0] == 0 && head[1] == 0 && head[2] == 1 && head[3] == 0xBA) return MEDIASUBTYPE_MPEG1System;
  return GUID_NULL;
}

// ---- CAsyncOutputPin ----

CAsyncOutputPin::CAsyncOutputPin(CAsyncReaderFilter* filter, CCritSec* lock, HRESULT* phr)
    : CBasePin("Async output pin", filter, lock, phr, L"Output", PINDIR_OUTPUT), m_reader(filter) {}

// Samples still queued as done hold the reference Request added, and nobody will collect them now.
CAsyncOutputPin::~CAsyncOutputPin() {
  for (Done& d : m_done) d.sample->Release();
}

HRESULT CAsyncOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IAsyncReader::kIID) return GetInterface(static_cast<IAsyncReader*>(this), ppv);
  return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CAsyncOutputPin::CheckMediaType(const CMediaType* pmt) {
  const CMediaType& ours = m_reader->StreamType();
  // The major type must match exactly; the subtype test below is looser.
  if (*pmt->Type() != *ours.Type()) return VFW_E_TYPE_NOT_ACCEPTED;
  // An unknown subtype of ours connects as whatever the parser asks for.
  if (*ours.Subtype() != GUID_NULL && *pmt->Subtype() != GUID_NULL && *pmt->Subtype() != *ours.Subtype())
    return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT CAsyncOutputPin::GetMediaType(int iPosition, CMediaType* pMediaType) {
  if (iPosition < 0) return E_INVALIDARG;
  // Only position 0 exists; every higher position ends the enumeration.
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  *pMediaType = m_reader->StreamType();
  return S_OK;
}

HRESULT CAsyncOutputPin::CheckConnect(IPin* pPin) {
  // The reader pushes nothing: the peer pulls through IAsyncReader, so no IMemInputPin is needed.
  return CBasePin::CheckConnect(pPin);
}

HRESULT CAsyncOutputPin::RequestAllocator(IMemAllocator* pPreferred, ALLOCATOR_PROPERTIES* pProps,
                                          IMemAllocator** ppActual) {
  if (!pProps || !ppActual) return E_POINTER;
  ALLOCATOR_PROPERTIES request = *pProps;
  // A zero alignment is raised to 1 before either allocator sees the request.
  if (request.cbAlign == 0) request.cbAlign = 1;
  ALLOCATOR_PROPERTIES actual{};
  // The peer's allocator wins when it accepts the properties, and the caller gets a reference of
  // its own. If it refuses, a new CMemAllocator is tried instead.
  if (pPreferred && SUCCEEDED(pPreferred->SetProperties(&request, &actual))) {
    pPreferred->AddRef();
    *ppActual = pPreferred;
    return S_OK;
  }
  HRESULT hr = S_OK;
  auto* alloc = new (std::nothrow) CMemAllocator("Async reader allocator", nullptr, &hr);
  if (!alloc) return E_OUTOFMEMORY;
  // This is the allocator's only reference: it passes to the caller on success and is dropped on
  // failure.
  alloc->NonDelegatingAddRef();
  hr = alloc->SetProperties(&request, &actual);
  if (FAILED(hr)) {
    alloc->NonDelegatingRelease();
    return hr;
  }
  *ppActual = alloc;
  return S_OK;
}

HRESULT CAsyncOutputPin::ReadSample(IMediaSample* pSample) {
  REFERENCE_TIME start = 0, stop = 0;
  if (FAILED(pSample->GetTime(&start, &stop))) return E_INVALIDARG;
  // For example, start 10*UNITS and stop 30*UNITS read 20 bytes at offset 10. The span must fit in
  // the sample's buffer, and the integer division drops sub-unit remainders.
  LONGLONG pos = start / UNITS, end = stop / UNITS;
  if (pos < 0 || end < pos || end - pos > pSample->GetSize()) return E_INVALIDARG;
  BYTE* buffer = nullptr;
  pSample->GetPointer(&buffer);
  LONG got = 0;
  HRESULT hr = m_reader->Source()->ReadAt(pos, static_cast<LONG>(end - pos), buffer, &got);
  if (FAILED(hr)) return hr;
  pSample->SetActualDataLength(got);
  // A read past the end gets fewer bytes. For example, 20 asked and 8 got at offset 10 set the
  // stop to 18*UNITS and return S_FALSE.
  if (got < end - pos) {
    // The sample's times say what it really holds.
    REFERENCE_TIME realStop = (pos + got) * UNITS;
    pSample->SetTime(&start, &realStop);
    return S_FALSE;
  }
  return S_OK;
}

HRESULT CAsyncOutputPin::Request(IMediaSample* pSample, DWORD_PTR dwUser) {
  if (!pSample) return E_POINTER;
  if (!m_reader->Source()) return VFW_E_NOT_CONNECTED;
  {
    std::lock_guard lock(m_mutex);
    if (m_flushing) return VFW_E_WRONG_STATE;
  }
  // Local reads are quick: the request is served at once and queued as done.
  HRESULT hr = ReadSample(pSample);
  // Only a malformed sample is refused here. Read failures and S_FALSE are queued with the sample
  // so WaitForNext reports them to the caller.
  if (hr == E_INVALIDARG) return hr;
  std::lock_guard lock(m_mutex);
  // The queue keeps the sample alive until WaitForNext passes this reference on or the destructor
  // drops it.
  pSample->AddRef();
  m_done.push_back(Done{pSample, dwUser, hr});
  m_cond.notify_all();
  return S_OK;
}

HRESULT CAsyncOutputPin::WaitForNext(DWORD dwTimeout, IMediaSample** ppSample, DWORD_PTR* pdwUser) {
  if (!ppSample || !pdwUser) return E_POINTER;
  *ppSample = nullptr;
  *pdwUser = 0;
  std::unique_lock lock(m_mutex);
  // The wait ends on a finished sample or a flush. A timeout leaves both outputs null.
  auto ready = [this] { return !m_done.empty() || m_flushing; };
  if (dwTimeout == INFINITE)
    m_cond.wait(lock, ready);
  else if (!m_cond.wait_for(lock, std::chrono::milliseconds(dwTimeout), ready))
    return VFW_E_TIMEOUT;
  if (m_done.empty()) return VFW_E_WRONG_STATE;  // flushing with nothing left
  Done d = m_done.front();
  m_done.pop_front();
  *ppSample = d.sample;  // the queue's reference goes to the caller
  *pdwUser = d.user;
  // While flushing the caller gets its sample back with a failure.
  return m_flushing ? VFW_E_WRONG_STATE : d.hr;
}

HRESULT CAsyncOutputPin::SyncReadAligned(IMediaSample* pSample) {
  if (!pSample) return E_POINTER;
  if (!m_reader->Source()) return VFW_E_NOT_CONNECTED;
  return ReadSample(pSample);
}

HRESULT CAsyncOutputPin::SyncRead(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) {
  if (!pBuffer) return E_POINTER;
  if (llPosition < 0 || lLength < 0) return E_INVALIDARG;
  if (!m_reader->Source()) return VFW_E_NOT_CONNECTED;
  LONG got = 0;
  HRESULT hr = m_reader->Source()->ReadAt(llPosition, lLength, pBuffer, &got);
  if (FAILED(hr)) return hr;
  if (got < lLength) {
    // The tail past the end is zeroed. For example, 100 asked and 60 got zero the last 40 bytes.
    std::memset(pBuffer + got, 0, static_cast<size_t>(lLength - got));
    return S_FALSE;
  }
  return S_OK;
}

HRESULT CAsyncOutputPin::Length(LONGLONG* pTotal, LONGLONG* pAvailable) {
  if (!pTotal || !pAvailable) return E_POINTER;
  if (!m_reader->Source()) return VFW_E_NOT_CONNECTED;
  *pTotal = *pAvailable = m_reader->Source()->Size();
  return S_OK;
}

HRESULT CAsyncOutputPin::BeginFlush() {
  std::lock_guard lock(m_mutex);
  m_flushing = true;
  m_cond.notify_all();
  return S_OK;
}

HRESULT CAsyncOutputPin::EndFlush() {
  std::lock_guard lock(m_mutex);
  // Samples still queued stay queued and are handed out normally after the flush ends.
  m_flushing = false;
  return S_OK;
}

// ---- CAsyncReaderFilter ----

CAsyncReaderFilter::CAsyncReaderFilter(const char* pName, IUnknown* pUnk, REFCLSID clsid, HRESULT* phr)
    : CBaseFilter(pName, pUnk, &m_lock, clsid) {}

CAsyncReaderFilter::~CAsyncReaderFilter() = default;

HRESULT CAsyncReaderFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IFileSourceFilter::kIID) return GetInterface(static_cast<IFileSourceFilter*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

int CAsyncReaderFilter::GetPinCount() { return m_pin ? 1 : 0; }

CBasePin* CAsyncReaderFilter::GetPin(int n) { return n == 0 ? m_pin.get() : nullptr; }

HRESULT CAsyncReaderFilter::Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) {
  if (!pszFileName) return E_POINTER;
  CAutoLock lock(&m_lock);
  // A filter keeps its first source; a second Load fails while one exists.
  if (m_source) return E_UNEXPECTED;
  std::unique_ptr<CByteSource> source;
  HRESULT hr = Open(pszFileName, &source);
  if (FAILED(hr)) return hr;
  CMediaType type;
  if (pmt) {
    type = *pmt;
  } else {
    type.InitMediaType();
    type.SetType(&MEDIATYPE_Stream);
    // got can be below 16 for a short file, and it is passed as the size, so detection only looks
    // at bytes really read. A failed read leaves got at what came.
    BYTE head[16] = {};
    LONG got = 0;
    source->ReadAt(0, sizeof(head), head, &got);
    GUID subtype = DetectStreamSubtype(head, static_cast<size_t>(got));
    type.SetSubtype(&subtype);
  }
  // The filter's state is set only after the pin exists. If allocation fails, m_source stays empty
  // and a later Load can still succeed.
  m_pin.reset(new (std::nothrow) CAsyncOutputPin(this, &m_lock, &hr));
  if (!m_pin) return E_OUTOFMEMORY;
  m_source = std::move(source);
  m_type = type;
  m_fileName = pszFileName;
  // The pin count has just gone from 0 to 1.
  IncrementPinVersion();
  return S_OK;
}

HRESULT CAsyncReaderFilter::GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) {
  if (!ppszFileName) return E_POINTER;
  CAutoLock lock(&m_lock);
  *ppszFileName = nullptr;
  if (!m_source) return E_FAIL;
  // The size counts the terminating null, so the copy is terminated. The caller owns the
  // CoTaskMemAlloc block, and on failure the output stays null.
  size_t bytes = (m_fileName.size() + 1) * sizeof(wchar_t);
  *ppszFileName = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
  if (!*ppszFileName) return E_OUTOFMEMORY;
  std::memcpy(*ppszFileName, m_fileName.c_str(), bytes);
  if (pmt) return CopyMediaType(pmt, &m_type);
  return S_OK;
}

// ---- local files ----

namespace {

class FileByteSource : public CByteSource {
 public:
  explicit FileByteSource(int fd, LONGLONG size) : m_fd(fd), m_size(size) {}
  ~FileByteSource() override { close(m_fd); }
  // pread may return fewer bytes than asked, so it loops. EINTR is retried, and a zero return at
  // end of file stops with S_OK and a short *got.
  HRESULT ReadAt(LONGLONG pos, LONG length, BYTE* buffer, LONG* got) override {
    *got = 0;
    while (*got < length) {
      ssize_t n = pread(m_fd, buffer + *got, static_cast<size_t>(length - *got), static_cast<off_t>(pos + *got));
      if (n < 0) {
        if (errno == EINTR) continue;
        return HRESULT_FROM_WIN32(ERROR_READ_FAULT_CODE);
      }
      if (n == 0) break;
      *got += static_cast<LONG>(n);
    }
    return S_OK;
  }
  LONGLONG Size() override { return m_size; }

 private:
  static constexpr DWORD ERROR_READ_FAULT_CODE = 30;
  int m_fd;
  LONGLONG m_size;
};

}  // namespace

CFileSourceAsync::CFileSourceAsync(IUnknown* pUnk, HRESULT* phr)
    : CAsyncReaderFilter("File Source (Async)", pUnk, CLSID_AsyncReader, phr) {}

HRESULT CFileSourceAsync::Open(const std::wstring& name, std::unique_ptr<CByteSource>* source) {
  std::string path = WideToUtf8String(name);
  // A run's input is read only while its name still holds the file loaded.
  int fd = OpenForReading(path.c_str());
  // Open failures are mapped by errno, and any errno not listed becomes path not found.
  if (fd < 0) {
    if (errno == ESTALE) return HRESULT_FROM_WIN32(ERROR_FILE_INVALID);
    // A name that leads to no regular file (a pipe, a device, a folder) names no file to read.
    if (errno == ENOENT || errno == EINVAL) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    if (errno == EACCES) return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
  }
  struct stat st {};
  // A descriptor that opened but is not a regular file is closed and refused. The size is fixed
  // here, at open time.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  // The descriptor belongs to FileByteSource only once it is built, and its destructor closes it.
  // Until then, failure closes it here.
  source->reset(new (std::nothrow) FileByteSource(fd, st.st_size));
  if (!*source) {
    close(fd);
    return E_OUTOFMEMORY;
  }
  return S_OK;
}
