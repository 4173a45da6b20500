/*
 * Implements the asynchronous reader: one worker thread per open file carries out the Open, Start,
 * Stop and Close commands posted under m_lock. It reports each command through the application's
 * callback with OnStatus, and Deliver streams decoded samples through OnSample. Commands pass
 * through a single slot: Post writes m_command and bumps the m_posted ticket, then, unless called
 * from the worker, waits until m_done reaches that ticket or the thread exits. Open and Start post
 * without waiting, and any newer ticket ends a delivery in progress. Once a file is open, the
 * decoded streams supply output types, formats and header attributes, and a profile object built
 * from them answers the IWMProfile calls.
 */
#include "platform/wmsdk/wm_reader.h"

#include <chrono>
#include <cstring>
#include <new>

#include "platform/kit/byte_source.h"
#include "platform/win/resource_failure.h"
#include "platform/win/text.h"
#include "platform/wmsdk/media_props.h"
#include "platform/wmsdk/nss_buffer.h"
#include "platform/wmsdk/profiles.h"
#include "platform/win/threads.h"

// The first two arguments are ignored. Each call makes a reader with one reference for the caller.
HRESULT WMCreateReader(IUnknown*, DWORD, IWMReader** ppReader) {
  if (!ppReader) return E_POINTER;
  *ppReader = nullptr;
  auto* obj = new (std::nothrow) CWMReader;
  if (!obj) return E_OUTOFMEMORY;
  obj->NonDelegatingAddRef();
  *ppReader = obj;
  return S_OK;
}

CWMReader::CWMReader() : CUnknown("CWMReader", nullptr) {}

CWMReader::~CWMReader() { Shutdown(); }

// Asks a live worker to exit by posting Exit directly, bypassing Post so that no new thread is
// started. It joins the thread before dropping the callback and profile references.
void CWMReader::Shutdown() {
  {
    std::unique_lock lock(m_lock);
    if (m_thread.joinable() && !m_exited) {
      m_command = Command::Exit;
      ++m_posted;
      m_changed.notify_all();
    }
  }
  if (m_thread.joinable()) {
    // Released from its own callback: the thread finishes on its own.
    if (OnWorker())
      m_thread.detach();
    else
      m_thread.join();
  }
  SafeRelease(m_callback);
  SafeRelease(m_callbackAdvanced);
  SafeRelease(m_profile);
}

HRESULT CWMReader::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IWMReader::kIID) return GetInterface(static_cast<IWMReader*>(this), ppv);
  if (riid == IWMReaderAdvanced::kIID || riid == IWMReaderAdvanced2::kIID)
    return GetInterface(static_cast<IWMReaderAdvanced2*>(this), ppv);
  if (riid == IWMHeaderInfo::kIID) return GetInterface(static_cast<IWMHeaderInfo*>(this), ppv);
  if (riid == IWMProfile::kIID) return GetInterface(static_cast<IWMProfile*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// ---- the worker ----

void CWMReader::JoinFinishedThread() {
  // Reaps a thread that has exited so that a new one can be started. The ticket counters go back
  // to 0 because the next thread's seen count starts at 0. Nothing happens while the thread runs
  // or when called on the worker itself.
  if (m_thread.joinable() && m_exited && !OnWorker()) {
    m_thread.join();
    m_exited = false;
    m_posted = m_done = 0;
  }
}

HRESULT CWMReader::StartThread() {
  // A thread that cannot be had (or the memory to start one) is the caller's failure, not the
  // program's end.
  return ResultOrResourceFailure([this] {
    m_thread = std::thread([this] {
      NameCurrentThread("wm-reader");
      ThreadProc();
    });
  });
}

// The caller must hold the lock on m_lock; the wait releases it. For example, with m_posted at 3 a
// Stop gets ticket 4, and the caller sleeps until the worker sets m_done to 4. On the worker
// itself the call returns at once, because that wait would never end.
HRESULT CWMReader::Post(std::unique_lock<std::mutex>& lock, Command command) {
  JoinFinishedThread();
  if (!m_thread.joinable())
    if (const HRESULT hr = StartThread(); FAILED(hr)) return hr;
  m_command = command;
  const unsigned ticket = ++m_posted;
  m_changed.notify_all();
  if (!OnWorker()) m_changed.wait(lock, [&] { return m_done >= ticket || m_exited; });
  return S_OK;
}

void CWMReader::ThreadProc() {
  std::unique_lock lock(m_lock);
  unsigned seen = 0;
  for (;;) {
    // seen is the last ticket taken. If two commands are posted before the worker wakes, only the
    // later command in the slot runs, and m_done jumps to the later ticket, which ends both waits.
    m_changed.wait(lock, [&] { return m_posted != seen; });
    seen = m_posted;
    const Command command = m_command;
    m_command = Command::None;
    // Exit and Close both end the thread. The callback pointers are taken out under the lock, and
    // they are used and released with the lock dropped.
    if (command == Command::Exit || command == Command::Close) {
      IWMReaderCallback* callback = m_callback;
      IWMReaderCallbackAdvanced* advanced = m_callbackAdvanced;
      m_callback = nullptr;
      m_callbackAdvanced = nullptr;
      lock.unlock();
      // The last word may find no memory: the thread ends all the same.
      if (command == Command::Close && callback)
        ResultOrResourceFailure(
            [&] { return callback->OnStatus(WMT_CLOSED, S_OK, WMT_TYPE_DWORD, nullptr, m_context); });
      SafeRelease(callback);
      SafeRelease(advanced);
      lock.lock();
      m_done = seen;
      // m_exited lets Post's waiters and JoinFinishedThread see that the thread is done, even
      // though no further command will be served.
      m_exited = true;
      m_changed.notify_all();
      return;
    }
    // Commands run without the lock, so callbacks may call back into the reader.
    lock.unlock();
    RunCommand(command, seen);
    lock.lock();
    m_done = seen;
    m_changed.notify_all();
  }
}

void CWMReader::RunCommand(Command command, unsigned ticket) {
  // Nothing thrown on this thread may end the program: memory or a thread that cannot be had
  // (here or in the callback's own work) becomes the failed step the callback hears of, and the
  // samples stop there.
  WMT_STATUS step = WMT_ERROR;
  // step is the status a failure is reported as. During Start it is WMT_STARTED until the seek
  // result has been reported, and WMT_ERROR for failures while delivering.
  const HRESULT hr = ResultOrResourceFailure([&] {
    if (command == Command::Open) {
      step = WMT_OPENED;
      Status(WMT_OPENED, DoOpen());
    } else if (command == Command::Start) {
      step = WMT_STARTED;
      HRESULT started = m_streams->Seek(m_start);
      Status(WMT_STARTED, started);
      step = WMT_ERROR;
      if (SUCCEEDED(started)) Deliver(ticket);
    } else if (command == Command::Stop) {
      step = WMT_STOPPED;
      Status(WMT_STOPPED, S_OK);
    }
  });
  if (SUCCEEDED(hr)) return;
  // The report itself may find no memory either: the caller's wait then ends on its own limit.
  ResultOrResourceFailure([&] { Status(step, hr); });
}

void CWMReader::Status(WMT_STATUS status, HRESULT hr) {
  if (m_callback) m_callback->OnStatus(status, hr, WMT_TYPE_DWORD, nullptr, m_context);
}

std::wstring CWMReader::ConnectionName(bool video, size_t output) {
  // The name is the kind plus the output index: video output 0 gives Video0, and audio output 1
  // gives Audio1.
  return (video ? L"Video" : L"Audio") + std::to_wstring(output);
}

// Opens the file and decodes its streams outside the lock, then publishes the streams, output
// types and profile together under the lock, so m_open never becomes true with a part missing. An
// unsupported stream is reported as NS_E_INVALID_DATA.
HRESULT CWMReader::DoOpen() {
  auto bytes = kit::OpenFileByteSource(WideToUtf8String(m_url));
  if (!bytes) return NS_E_FILE_OPEN_FAILED;
  std::unique_ptr<wmsdk::DecodedStreams> streams;
  HRESULT hr = wmsdk::DecodedStreams::Open(std::move(bytes), &streams);
  if (FAILED(hr)) return hr == VFW_E_UNSUPPORTED_STREAM ? NS_E_INVALID_DATA : hr;
  std::vector<wmsdk::ProfileStream> profileStreams;
  std::vector<CMediaType> types;
  for (size_t i = 0; i < streams->OutputCount(); ++i) {
    wmsdk::ProfileStream s;
    s.major = streams->IsVideo(i) ? WMMEDIATYPE_Video : WMMEDIATYPE_Audio;
    // Stream numbers are the output index plus one, so the first output is stream 1. The stream
    // and connection names are the same.
    s.number = static_cast<WORD>(i + 1);
    s.name = ConnectionName(streams->IsVideo(i), i);
    s.connection = s.name;
    s.compressed = streams->CodedType(i);
    if (const auto* wfx = reinterpret_cast<const WAVEFORMATEX*>(s.compressed.pbFormat);
        !streams->IsVideo(i) && wfx && s.compressed.cbFormat >= sizeof(WAVEFORMATEX)) {
      // Only audio gets a bit rate, from its average bytes per second: 4000 bytes per second gives
      // 32000. Video keeps 0.
      s.bitrate = wfx->nAvgBytesPerSec * 8;
    }
    profileStreams.push_back(std::move(s));
    types.push_back(streams->OutputType(i));
  }
  IWMProfile* profile = nullptr;
  hr = wmsdk::CreateProfile(m_url, std::move(profileStreams), &profile);
  if (FAILED(hr)) return hr;
  std::lock_guard lock(m_lock);
  m_streams = std::move(streams);
  m_outputTypes = std::move(types);
  SafeRelease(m_profile);
  m_profile = profile;
  m_open = true;
  return S_OK;
}

void CWMReader::Deliver(unsigned ticket) {
  const auto wallStart = std::chrono::steady_clock::now();
  wmsdk::DecodedSample s;
  for (;;) {
    bool more = m_streams->Next(&s) == S_OK;
    // A stop time counts only when it lies past the start. Start sets m_stop to 0 for a zero
    // duration, which means play to the end.
    if (more && m_stop > m_start && s.start >= m_stop) more = false;
    {
      std::unique_lock lock(m_lock);
      for (;;) {
        if (m_posted != ticket) return;  // stopped, restarted or closed: no end of file
        // Without a user clock, or once the samples have run out, nothing waits here. With a user
        // clock, a sample at or beyond m_deliverUntil blocks until DeliverTime raises the limit.
        if (!more || !m_userClock || s.start < m_deliverUntil) break;
        // Everything up to the delivered time is out: say so once, then wait for more time.
        if (m_deliverAsked) {
          m_deliverAsked = false;
          const QWORD until = static_cast<QWORD>(m_deliverUntil);
          lock.unlock();
          if (m_callbackAdvanced) m_callbackAdvanced->OnTime(until, m_context);
          lock.lock();
          continue;
        }
        // The wait is woken by DeliverTime, SetUserProvidedClock or any new post, and the loop
        // checks the ticket first.
        m_changed.wait(lock);
      }
    }
    if (!more) break;
    if (!m_userClock) {
      // This is real-time pacing: each sample waits until its offset from the start, divided by
      // the rate, has passed on the wall clock. At rate 2, a sample 4 s after the start goes out 2
      // s after delivery began.
      const double seconds = static_cast<double>(s.start - m_start) / 1e7 / (m_rate > 0 ? m_rate : 1.0f);
      std::this_thread::sleep_until(wallStart + std::chrono::duration<double>(seconds));
    }
    INSSBuffer* buffer = nullptr;
    const DWORD length = static_cast<DWORD>(s.data.size());
    // A sample that cannot be handed over ends the delivery: a copy missing it is no copy.
    if (const HRESULT made = CNSSBuffer::Create(std::move(s.data), length, &buffer); FAILED(made)) {
      Status(WMT_ERROR, made);
      return;
    }
    // A negative start time is clamped to 0, and a stop that is not after the start gives a
    // duration of 0.
    const QWORD time = s.start > 0 ? static_cast<QWORD>(s.start) : 0;
    const QWORD duration = s.stop > s.start ? static_cast<QWORD>(s.stop - s.start) : 0;
    if (m_callback)
      m_callback->OnSample(static_cast<DWORD>(s.output), time, duration, WM_SF_CLEANPOINT, buffer, m_context);
    // The reader drops its own reference after OnSample, so a callback that keeps the buffer must
    // take its own reference.
    buffer->Release();
  }
  // This is reached only when the samples run out or pass the stop time. A newer command returns
  // earlier, without WMT_EOF.
  Status(WMT_EOF, S_OK);
}

// ---- IWMReader ----

HRESULT CWMReader::Open(const WCHAR* pwszURL, IWMReaderCallback* pCallback, void* pvContext) {
  if (!pwszURL || !pCallback) return E_INVALIDARG;
  std::unique_lock lock(m_lock);
  // A call from the worker is refused, because that thread is the one that would serve it.
  if (OnWorker()) return NS_E_INVALID_REQUEST;
  JoinFinishedThread();
  // A second Open is refused until Close, or until a finished thread has been reaped.
  if (m_open || m_callback || m_thread.joinable()) return NS_E_INVALID_REQUEST;
  m_url = pwszURL;
  m_callback = pCallback;
  m_callback->AddRef();
  // The advanced callback is optional; without it, OnTime is never sent.
  if (FAILED(pCallback->QueryInterface(&m_callbackAdvanced))) m_callbackAdvanced = nullptr;
  m_context = pvContext;
  // The answer comes through the callback; the call does not wait for it.
  if (const HRESULT hr = StartThread(); FAILED(hr)) {
    SafeRelease(m_callback);
    SafeRelease(m_callbackAdvanced);
    return hr;
  }
  m_command = Command::Open;
  ++m_posted;
  m_changed.notify_all();
  return S_OK;
}

HRESULT CWMReader::Close() {
  std::unique_lock lock(m_lock);
  // Close needs a live worker. The flags are cleared before posting, so calls that check them fail
  // while the close runs.
  if (!m_thread.joinable() || m_exited) return NS_E_INVALID_REQUEST;
  m_delivering = false;
  m_open = false;
  const HRESULT hr = Post(lock, Command::Close);
  // On a caller's thread the exited worker is joined at once, so a later Open can start a fresh
  // thread. On the worker itself the join is left to a later call.
  if (!OnWorker()) JoinFinishedThread();
  return hr;
}

HRESULT CWMReader::GetOutputCount(DWORD* pcOutputs) {
  if (!pcOutputs) return E_POINTER;
  std::lock_guard lock(m_lock);
  if (!m_open) return NS_E_INVALID_REQUEST;
  *pcOutputs = static_cast<DWORD>(m_outputTypes.size());
  return S_OK;
}

HRESULT CWMReader::GetOutputProps(DWORD dwOutputNum, IWMOutputMediaProps** ppOutput) {
  if (!ppOutput) return E_POINTER;
  *ppOutput = nullptr;
  std::lock_guard lock(m_lock);
  if (!m_open) return NS_E_INVALID_REQUEST;
  if (dwOutputNum >= m_outputTypes.size()) return E_INVALIDARG;
  const CMediaType& mt = m_outputTypes[dwOutputNum];
  // The props carry the current output type, which SetOutputProps may have switched.
  return CWMMediaProps::Create(mt, ConnectionName(mt.majortype == MEDIATYPE_Video, dwOutputNum), ppOutput);
}

HRESULT CWMReader::SetOutputProps(DWORD dwOutputNum, IWMOutputMediaProps* pOutput) {
  if (!pOutput) return E_POINTER;
  CMediaType mt;
  HRESULT hr = wmsdk::ReadMediaType(pOutput, &mt);
  if (FAILED(hr)) return hr;
  std::lock_guard lock(m_lock);
  if (!m_open) return NS_E_INVALID_REQUEST;
  // Formats are fixed while delivery runs, until Stop or Close clears m_delivering.
  if (m_delivering) return NS_E_INVALID_REQUEST;
  if (dwOutputNum >= m_outputTypes.size()) return E_INVALIDARG;
  // The formats offered: the video output's two depths, the sound as it is.
  const int formats = m_streams->IsVideo(dwOutputNum) ? 2 : 1;
  for (int f = 0; f < formats; ++f) {
    // Video format 0 is 32 bits and format 1 is 24. The requested type must equal one of them
    // exactly, and a match also switches the decoder's video depth.
    const CMediaType offered = m_streams->IsVideo(dwOutputNum) ? m_streams->OutputType(dwOutputNum, f == 0 ? 32 : 24)
                                                               : m_streams->OutputType(dwOutputNum);
    if (offered == mt) {
      if (m_streams->IsVideo(dwOutputNum)) m_streams->SetVideoBits(dwOutputNum, f == 0 ? 32 : 24);
      m_outputTypes[dwOutputNum] = offered;
      return S_OK;
    }
  }
  return NS_E_INVALID_OUTPUT_FORMAT;
}

HRESULT CWMReader::GetOutputFormatCount(DWORD dwOutputNumber, DWORD* pcFormats) {
  if (!pcFormats) return E_POINTER;
  std::lock_guard lock(m_lock);
  if (!m_open) return NS_E_INVALID_REQUEST;
  if (dwOutputNumber >= m_outputTypes.size()) return E_INVALIDARG;
  *pcFormats = m_streams->IsVideo(dwOutputNumber) ? 2 : 1;
  return S_OK;
}

HRESULT CWMReader::GetOutputFormat(DWORD dwOutputNumber, DWORD dwFormatNumber, IWMOutputMediaProps** ppProps) {
  if (!ppProps) return E_POINTER;
  *ppProps = nullptr;
  std::lock_guard lock(m_lock);
  if (!m_open) return NS_E_INVALID_REQUEST;
  if (dwOutputNumber >= m_outputTypes.size()) return E_INVALIDARG;
  const bool video = m_streams->IsVideo(dwOutputNumber);
  if (dwFormatNumber >= (video ? 2u : 1u)) return E_INVALIDARG;
  const CMediaType mt = video ? m_streams->OutputType(dwOutputNumber, dwFormatNumber == 0 ? 32 : 24)
                              : m_streams->OutputType(dwOutputNumber);
  return CWMMediaProps::Create(mt, ConnectionName(video, dwOutputNumber), ppProps);
}

HRESULT CWMReader::Start(QWORD cnsStart, QWORD cnsDuration, float fRate, void* pvContext) {
  if (fRate <= 0) return E_INVALIDARG;
  std::unique_lock lock(m_lock);
  if (!m_open) return NS_E_INVALID_REQUEST;
  if (OnWorker()) return NS_E_INVALID_REQUEST;  // a restart from a callback would wait on itself
  // A running delivery is stopped first and waited for. Post drops the lock while waiting, so
  // m_open is checked again afterwards, since a Close may have run in the meantime.
  if (m_delivering)
    if (const HRESULT hr = Post(lock, Command::Stop); FAILED(hr)) return hr;
  if (!m_open) return NS_E_INVALID_REQUEST;
  m_start = static_cast<REFERENCE_TIME>(cnsStart);
  // For example, a start of 50000000 with a duration of 20000000 stops at 70000000, and a duration
  // of 0 plays to the end.
  m_stop = cnsDuration ? m_start + static_cast<REFERENCE_TIME>(cnsDuration) : 0;
  m_rate = fRate;
  m_context = pvContext;
  // The user-clock state is reset, so a new run waits for a fresh DeliverTime.
  m_deliverUntil = 0;
  m_deliverAsked = false;
  m_delivering = true;
  // Started asynchronously: WMT_STARTED follows on the reader's thread.
  m_command = Command::Start;
  ++m_posted;
  m_changed.notify_all();
  return S_OK;
}

HRESULT CWMReader::Stop() {
  std::unique_lock lock(m_lock);
  if (!m_open) return NS_E_INVALID_REQUEST;
  m_delivering = false;
  // Unless called from the worker, the call returns only after the worker has served the Stop and
  // sent WMT_STOPPED.
  return Post(lock, Command::Stop);
}

// Pausing is not offered: a user clock gives the same control.
HRESULT CWMReader::Pause() { return E_NOTIMPL; }
HRESULT CWMReader::Resume() { return E_NOTIMPL; }

// ---- IWMReaderAdvanced2 ----

HRESULT CWMReader::SetUserProvidedClock(BOOL fUserClock) {
  std::lock_guard lock(m_lock);
  m_userClock = fUserClock != FALSE;
  // The notify lets a delivery waiting on the user clock check again at once.
  m_changed.notify_all();
  return S_OK;
}

HRESULT CWMReader::GetUserProvidedClock(BOOL* pfUserClock) {
  if (!pfUserClock) return E_POINTER;
  std::lock_guard lock(m_lock);
  *pfUserClock = m_userClock;
  return S_OK;
}

HRESULT CWMReader::DeliverTime(QWORD cnsTime) {
  std::lock_guard lock(m_lock);
  if (!m_userClock) return NS_E_INVALID_REQUEST;
  m_deliverUntil = static_cast<REFERENCE_TIME>(cnsTime);
  // m_deliverAsked makes Deliver send one OnTime when it reaches this time. Another call before
  // then only moves the limit.
  m_deliverAsked = true;
  m_changed.notify_all();
  return S_OK;
}

HRESULT CWMReader::SetOutputSetting(DWORD dwOutputNum, LPCWSTR pszName, WMT_ATTR_DATATYPE Type, const BYTE* pValue,
                                    WORD cbLength) {
  if (!pszName || (cbLength && !pValue)) return E_POINTER;
  std::lock_guard lock(m_lock);
  if (!m_open) return NS_E_INVALID_REQUEST;
  if (dwOutputNum >= m_outputTypes.size()) return E_INVALIDARG;
  // Setting the same name again for the same output replaces the earlier type and value.
  m_settings[{dwOutputNum, pszName}] = {Type, std::vector<BYTE>(pValue, pValue + cbLength)};
  return S_OK;
}

HRESULT CWMReader::GetOutputSetting(DWORD dwOutputNum, LPCWSTR pszName, WMT_ATTR_DATATYPE* pType, BYTE* pValue,
                                    WORD* pcbLength) {
  // This works even when no file is open. A null pValue asks for the size, and a short buffer gets
  // ASF_E_BUFFERTOOSMALL along with the size needed.
  if (!pszName || !pType || !pcbLength) return E_POINTER;
  std::lock_guard lock(m_lock);
  auto it = m_settings.find({dwOutputNum, pszName});
  if (it == m_settings.end()) return ASF_E_NOTFOUND;
  const WORD size = static_cast<WORD>(it->second.second.size());
  *pType = it->second.first;
  if (pValue) {
    if (*pcbLength < size) {
      *pcbLength = size;
      return ASF_E_BUFFERTOOSMALL;
    }
    if (size) std::memcpy(pValue, it->second.second.data(), size);
  }
  *pcbLength = size;
  return S_OK;
}

// ---- IWMHeaderInfo ----

HRESULT CWMReader::GetAttributeCount(WORD wStreamNum, WORD* pcAttributes) {
  if (!pcAttributes) return E_POINTER;
  std::lock_guard lock(m_lock);
  if (!m_open) return NS_E_INVALID_REQUEST;
  *pcAttributes = wStreamNum == 0 ? 2 : 0;
  return S_OK;
}

HRESULT CWMReader::GetAttributeByName(WORD* pwStreamNum, LPCWSTR pszName, WMT_ATTR_DATATYPE* pType, BYTE* pValue,
                                      WORD* pcbLength) {
  if (!pwStreamNum || !pszName || !pType || !pcbLength) return E_POINTER;
  std::lock_guard lock(m_lock);
  if (!m_open) return NS_E_INVALID_REQUEST;
  if (*pwStreamNum != 0) return ASF_E_NOTFOUND;
  BYTE value[8] = {};
  WORD size = 0;
  if (std::wstring(pszName) == L"Duration") {
    // A negative duration is reported as 0, and the value is the QWORD's 8 bytes.
    const QWORD duration = static_cast<QWORD>(std::max<REFERENCE_TIME>(m_streams->Duration(), 0));
    std::memcpy(value, &duration, sizeof duration);
    size = sizeof duration;
    *pType = WMT_TYPE_QWORD;
  } else if (std::wstring(pszName) == L"Seekable") {
    // Seekable is whatever the decoded streams report through HasIndex.
    const BOOL seekable = m_streams->HasIndex();
    std::memcpy(value, &seekable, sizeof seekable);
    size = sizeof seekable;
    *pType = WMT_TYPE_BOOL;
  } else {
    return ASF_E_NOTFOUND;
  }
  if (pValue) {
    if (*pcbLength < size) {
      *pcbLength = size;
      return ASF_E_BUFFERTOOSMALL;
    }
    std::memcpy(pValue, value, size);
  }
  *pcbLength = size;
  return S_OK;
}

// Header attributes cannot be changed.
HRESULT CWMReader::SetAttribute(WORD, LPCWSTR, WMT_ATTR_DATATYPE, const BYTE*, WORD) { return NS_E_INVALID_REQUEST; }

// ---- IWMProfile ----

#define SCISSEL_READER_PROFILE(call)         \
  IWMProfile* profile = nullptr;             \
  {                                          \
    std::lock_guard lock(m_lock);            \
    profile = m_profile;                     \
    if (profile) profile->AddRef();          \
  }                                          \
  if (!profile) return NS_E_INVALID_REQUEST; \
  const HRESULT hr = profile->call;          \
  profile->Release();                        \
  return hr

// Each call takes a reference to the profile under the lock and calls it without the lock, so
// DoOpen replacing m_profile cannot free it mid-call. Before the first open the answer is
// NS_E_INVALID_REQUEST.
HRESULT CWMReader::GetVersion(WMT_VERSION* p) { SCISSEL_READER_PROFILE(GetVersion(p)); }
HRESULT CWMReader::GetName(WCHAR* name, DWORD* pcch) { SCISSEL_READER_PROFILE(GetName(name, pcch)); }
HRESULT CWMReader::GetDescription(WCHAR* text, DWORD* pcch) { SCISSEL_READER_PROFILE(GetDescription(text, pcch)); }
HRESULT CWMReader::GetStreamCount(DWORD* p) { SCISSEL_READER_PROFILE(GetStreamCount(p)); }
HRESULT CWMReader::GetStream(DWORD i, IWMStreamConfig** pp) { SCISSEL_READER_PROFILE(GetStream(i, pp)); }
HRESULT CWMReader::GetStreamByNumber(WORD n, IWMStreamConfig** pp) { SCISSEL_READER_PROFILE(GetStreamByNumber(n, pp)); }

#undef SCISSEL_READER_PROFILE
