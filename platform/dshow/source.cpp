/*
 * Push-source filter and its output streams. CSource keeps the streams in a vector with a matching
 * count, both guarded by its state lock, and each CSourceStream adds itself in its constructor and
 * removes itself in its destructor. Each stream is also a worker thread driven by commands: Active
 * commits the allocator, creates the thread and sends CMD_INIT and then CMD_PAUSE. On run or
 * pause, ThreadProc enters DoBufferProcessingLoop, which takes a buffer, has FillBuffer fill it
 * and delivers it until a stop arrives or the stream ends. Inactive decommits first and then stops
 * and exits the thread, because CMD_EXIT is only honoured outside the loop.
 */
#include "platform/dshow/source.h"

#include <algorithm>
#include <chrono>
#include <cwchar>
#include <string>
#include <thread>

#include "platform/com/classes.h"
#include "platform/dshow/evcode.h"
#include "platform/win/resource_failure.h"

// ---- CSource ----

CSource::CSource(const char* pName, IUnknown* lpunk, CLSID clsid, HRESULT*) : CSource(pName, lpunk, clsid) {}

// The filter's own state lock is handed to the base filter as its lock, so the pin list and the
// filter state are guarded by the same critical section.
CSource::CSource(const char* pName, IUnknown* lpunk, CLSID clsid) : CBaseFilter(pName, lpunk, &m_cStateLock, clsid) {}

CSource::~CSource() {
  // Each stream's destructor removes it from the list.
  while (!m_paStreams.empty()) delete m_paStreams.back();
}

int CSource::GetPinCount() {
  CAutoLock lock(&m_cStateLock);
  return m_iPins;
}

// Returns the stream pointer with no reference added; any n outside 0..m_iPins-1 gives nullptr.
CBasePin* CSource::GetPin(int n) {
  CAutoLock lock(&m_cStateLock);
  if (n < 0 || n >= m_iPins) return nullptr;
  return m_paStreams[static_cast<size_t>(n)];
}

// A numeric Id is tried first. For "2", wcstol stops at the terminator, so GetPin(1) gives the
// second stream. "2a" stops at 'a', "" leaves end at Id, and "0" maps to GetPin(-1), which is
// null; all three fall back to the base lookup.
HRESULT CSource::FindPin(LPCWSTR Id, IPin** ppPin) {
  if (!Id || !ppPin) return E_POINTER;
  // A source's pins may be named by their number ("1" is the first).
  wchar_t* end = nullptr;
  long n = std::wcstol(Id, &end, 10);
  if (end && *end == L'\0' && end != Id) {
    CBasePin* pin = GetPin(static_cast<int>(n) - 1);
    if (pin) {
      *ppPin = pin;
      pin->AddRef();
      return S_OK;
    }
  }
  return CBaseFilter::FindPin(Id, ppPin);
}

// Zero-based index, or -1 for a pin that is not one of this filter's streams; QueryId adds one to
// it.
int CSource::FindPinNumber(IPin* iPin) {
  CAutoLock lock(&m_cStateLock);
  for (int i = 0; i < m_iPins; ++i)
    if (static_cast<IPin*>(m_paStreams[static_cast<size_t>(i)]) == iPin) return i;
  return -1;
}

// m_iPins is recomputed from the vector each time so the two never drift apart, and the pin
// version is bumped in the base filter.
HRESULT CSource::AddPin(CSourceStream* pStream) {
  CAutoLock lock(&m_cStateLock);
  m_paStreams.push_back(pStream);
  m_iPins = static_cast<int>(m_paStreams.size());
  IncrementPinVersion();
  return S_OK;
}

// S_FALSE when the stream is not in the list, for example on a second removal; the count and
// version change only on an actual removal.
HRESULT CSource::RemovePin(CSourceStream* pStream) {
  CAutoLock lock(&m_cStateLock);
  auto it = std::find(m_paStreams.begin(), m_paStreams.end(), pStream);
  if (it == m_paStreams.end()) return S_FALSE;
  m_paStreams.erase(it);
  m_iPins = static_cast<int>(m_paStreams.size());
  IncrementPinVersion();
  return S_OK;
}

// ---- CSourceStream ----

CSourceStream::CSourceStream(const char* pObjectName, HRESULT* phr, CSource* pms, LPCWSTR pName)
    : CAMThread(phr), CBaseOutputPin(pObjectName, pms, pms->pStateLock(), phr, pName), m_pFilter(pms) {
  HRESULT hr = m_pFilter->AddPin(this);
  if (phr && FAILED(hr)) *phr = hr;
}

// A thread that is still alive is stopped before it is told to exit, because the buffer loop
// answers CMD_EXIT with E_UNEXPECTED. Only after that is the stream unlisted from the filter.
CSourceStream::~CSourceStream() {
  if (ThreadExists()) {
    Stop();
    Exit();
    Close();
  }
  m_pFilter->RemovePin(this);
}

// Accepts only a type equal to the single type given by GetMediaType(CMediaType*); any failure to
// produce that type rejects everything.
HRESULT CSourceStream::CheckMediaType(const CMediaType* pMediaType) {
  CAutoLock lock(m_pFilter->pStateLock());
  CMediaType mt;
  if (FAILED(GetMediaType(&mt))) return E_FAIL;
  return mt == *pMediaType ? S_OK : E_FAIL;
}

// Position 0 is the one type; 1 and above give VFW_S_NO_MORE_ITEMS and negatives give
// E_INVALIDARG.
HRESULT CSourceStream::GetMediaType(int iPosition, CMediaType* pMediaType) {
  CAutoLock lock(m_pFilter->pStateLock());
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  return GetMediaType(pMediaType);
}

// The Id is the one-based pin number, so it round-trips through CSource::FindPin. Index 0 becomes
// L"1" in 2 * sizeof(WCHAR) bytes of CoTaskMemAlloc'ed memory, which the caller frees.
HRESULT CSourceStream::QueryId(LPWSTR* Id) {
  if (!Id) return E_POINTER;
  int n = m_pFilter->FindPinNumber(this);
  if (n < 0) return VFW_E_NOT_FOUND;
  std::wstring text = std::to_wstring(n + 1);
  size_t bytes = (text.size() + 1) * sizeof(WCHAR);
  *Id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (!*Id) return E_OUTOFMEMORY;
  std::wmemcpy(*Id, text.c_str(), text.size() + 1);
  return S_OK;
}

// S_FALSE if the filter is already active. An unconnected stream gets no thread. A thread left
// over gives E_UNEXPECTED, and a failed Init takes the new thread down again. The closing Pause
// puts the thread into its buffer loop.
HRESULT CSourceStream::Active() {
  CAutoLock lock(m_pFilter->pStateLock());
  if (m_pFilter->IsActive()) return S_FALSE;
  if (!IsConnected()) return S_OK;
  HRESULT hr = CBaseOutputPin::Active();
  if (FAILED(hr)) return hr;
  if (ThreadExists()) return E_UNEXPECTED;
  if (!Create()) return kThreadStartFailed;
  hr = Init();
  if (FAILED(hr)) {
    Exit();
    Close();
    return hr;
  }
  return Pause();
}

// The flush brackets Stop so that a Deliver blocked downstream is released and the loop can
// return. Run then re-enters the loop, which calls OnThreadStartPlay again.
void CSourceStream::RestartAfterSeek() {
  if (!ThreadExists()) return;
  DeliverBeginFlush();
  Stop();  // the streaming thread leaves its loop
  DeliverEndFlush();
  Run();
}

HRESULT CSourceStream::Inactive() {
  CAutoLock lock(m_pFilter->pStateLock());
  if (!IsConnected()) return S_OK;
  // Decommit first: a thread waiting for a buffer wakes up with VFW_E_NOT_COMMITTED.
  HRESULT hr = CBaseOutputPin::Inactive();
  if (FAILED(hr)) return hr;
  if (ThreadExists()) {
    hr = Stop();
    if (FAILED(hr)) return hr;
    hr = Exit();
    if (FAILED(hr)) return hr;
    Close();
  }
  return S_OK;
}

// param is only read into *pCom when a request is pending.
BOOL CSourceStream::CheckRequest(Command* pCom) {
  DWORD param = 0;
  BOOL pending = CAMThread::CheckRequest(&param);
  if (pending && pCom) *pCom = static_cast<Command>(param);
  return pending;
}

// Until CMD_INIT arrives, every command is refused with E_UNEXPECTED. An OnThreadCreate failure is
// sent back as the reply to Init, and the thread ends with 1.
DWORD CSourceStream::ThreadProc() {
  Command com;
  do {
    com = GetRequest();
    if (com != CMD_INIT) Reply(static_cast<DWORD>(E_UNEXPECTED));
  } while (com != CMD_INIT);

  HRESULT hr = OnThreadCreate();
  if (FAILED(hr)) {
    OnThreadDestroy();
    Reply(static_cast<DWORD>(hr));
    return 1;
  }
  Reply(S_OK);

  for (;;) {
    com = GetRequest();
    switch (com) {
      case CMD_EXIT:
        Reply(S_OK);
        OnThreadDestroy();
        return 0;
      case CMD_RUN:
      case CMD_PAUSE: {
        // The reply comes before the loop, so the caller of Run or Pause continues while the
        // thread streams.
        Reply(S_OK);
        // Memory that cannot be had ends the run with its reason; the stream gets no end, so
        // nothing downstream takes what it had for the whole.
        const HRESULT thrown = ResultOrResourceFailure([this] { DoBufferProcessingLoop(); });
        if (FAILED(thrown)) m_pFilter->NotifyEvent(EC_ERRORABORT, thrown, 0);
        break;
      }
      // A stop that arrives outside the loop is only acknowledged.
      case CMD_STOP:
        Reply(S_OK);
        break;
      default:
        Reply(static_cast<DWORD>(E_NOTIMPL));
        break;
    }
  }
}

// Streams until a command is pending. Run and pause requests during play are acknowledged and
// streaming goes on. Stop ends the loop with S_FALSE. Any other command, CMD_EXIT included, gets
// E_UNEXPECTED and the loop keeps running.
HRESULT CSourceStream::DoBufferProcessingLoop() {
  Command com;
  OnThreadStartPlay();
  do {
    while (!CheckRequest(&com)) {
      IMediaSample* sample = nullptr;
      HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
      if (FAILED(hr)) {
        // Decommitted: a stop is on its way.
        std::this_thread::yield();
        // Sleeping only when still no request is pending avoids a busy spin while waiting for the
        // stop.
        if (!CheckRequest(&com)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      hr = FillBuffer(sample);
      if (hr == S_OK) {
        // On S_OK the loop returns S_OK without waiting for CMD_STOP; ThreadProc then acknowledges
        // the stop when it comes.
        hr = Deliver(sample);
        sample->Release();
        // Downstream refused (stopping, flushing or failing): it reports its own errors.
        if (hr != S_OK) return S_OK;
      } else if (hr == S_FALSE) {
        sample->Release();
        DeliverEndOfStream();
        return S_OK;
      } else {
        sample->Release();
        // The abort goes first, so the end of stream downstream is not taken for a completion.
        m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
        DeliverEndOfStream();
        return hr;
      }
    }
    if (com == CMD_RUN || com == CMD_PAUSE)
      Reply(S_OK);
    else if (com != CMD_STOP)
      Reply(static_cast<DWORD>(E_UNEXPECTED));
  } while (com != CMD_STOP);
  return S_FALSE;
}
