/*
 * Encodes a graph's uncompressed pictures and 16-bit PCM into one file, with one input pin per
 * stream of the current profile. Pause from stopped opens the file (BeginFile), each pin's Receive
 * hands samples to WriteSample, and the last connected pin's EndOfStream lets EndOfInput finish
 * the file and send EC_COMPLETE. A failed write, an empty result, AbandonFile or a Stop before
 * every pin ended drops the file instead. m_csFilter guards configuration and state changes;
 * m_csWriter guards the encoder and the run's flags, and is the only lock the streaming threads
 * take; where both are held, m_csFilter is taken first.
 */
#include "platform/wmsdk/asf_writer_filter.h"

#include <algorithm>
#include <filesystem>

#include "platform/com/classes.h"
#include "platform/dshow/evcode.h"
#include "platform/win/text.h"
#include "platform/wmsdk/registration.h"

namespace {

// The system profile a writer starts with until it is configured.
constexpr size_t kDefaultProfile = 3;

// Ordinals are counted per kind, so a profile of video, audio, audio gives "Video Input 01",
// "Audio Input 01" and "Audio Input 02".
std::wstring PinName(const wmsdk::ProfileStream& s, int ordinal) {
  wchar_t text[32];
  std::swprintf(text, 32, L"%ls Input %02d", s.major == WMMEDIATYPE_Video ? L"Video" : L"Audio", ordinal);
  return text;
}

}  // namespace

// The upstream of the first pin answers seeking; the position is what was written.
class CWMAsfWriter::CSeeking : public CPosPassThru {
 public:
  CSeeking(CWMAsfWriter* writer, HRESULT* phr, IPin* pin)
      : CPosPassThru("CWMAsfWriter seeking", writer->GetOwner(), phr, pin), m_writer(writer) {}
  // Only the current position is answered here, from what the writer has written; every other
  // seeking call goes upstream of the pin given at construction.
  HRESULT GetCurrentPosition(LONGLONG* pCurrent) override {
    if (!pCurrent) return E_POINTER;
    *pCurrent = m_writer->Position();
    return S_OK;
  }

 private:
  CWMAsfWriter* m_writer;
};

// ---- input pin ----

CWMAsfWriterInputPin::CWMAsfWriterInputPin(CWMAsfWriter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName,
                                           size_t index, const wmsdk::ProfileStream& stream)
    : CBaseInputPin("CWMAsfWriterInputPin", pFilter, pLock, phr, pName),
      m_pWriter(pFilter),
      m_index(index),
      m_stream(stream) {}

HRESULT CWMAsfWriterInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IAMStreamConfig::kIID) return GetInterface(static_cast<IAMStreamConfig*>(this), ppv);
  return CBaseInputPin::NonDelegatingQueryInterface(riid, ppv);
}

// Accepts any type that converts to an input format whose major type matches this pin's profile
// stream; the subtype and format are left to the writer.
HRESULT CWMAsfWriterInputPin::CheckMediaType(const CMediaType* pmt) {
  if (!pmt) return E_POINTER;
  wmsdk::InputFormat f;
  if (FAILED(wmsdk::InputFormatFromType(*pmt, &f)) || f.major != m_stream.major) return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

// A single type is offered, at position 0. A GUID_NULL major type means the stream has no
// uncompressed type to offer, so nothing is proposed.
HRESULT CWMAsfWriterInputPin::GetMediaType(int iPosition, CMediaType* pMediaType) {
  if (!pMediaType) return E_POINTER;
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  *pMediaType = wmsdk::UncompressedInputType(m_stream);
  return pMediaType->majortype == GUID_NULL ? E_UNEXPECTED : S_OK;
}

HRESULT CWMAsfWriterInputPin::Receive(IMediaSample* pSample) {
  HRESULT hr = CBaseInputPin::Receive(pSample);
  if (hr != S_OK) return hr;
  // After this pin's end of stream, any further sample of the run is refused without an error.
  if (m_eos) return S_FALSE;
  return m_pWriter->WriteSample(m_index, pSample);
}

HRESULT CWMAsfWriterInputPin::EndOfStream() {
  HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  // Only the first end of stream of a run reaches the writer; ResetEnd in BeginFile rearms it for
  // the next run.
  if (m_eos) return S_OK;
  m_eos = true;
  return m_pWriter->EndOfInput();
}

HRESULT CWMAsfWriterInputPin::BeginFlush() { return CBaseInputPin::BeginFlush(); }
HRESULT CWMAsfWriterInputPin::EndFlush() { return CBaseInputPin::EndFlush(); }

HRESULT CWMAsfWriterInputPin::SetFormat(AM_MEDIA_TYPE*) { return E_NOTIMPL; }

HRESULT CWMAsfWriterInputPin::GetFormat(AM_MEDIA_TYPE** ppmt) {
  if (!ppmt) return E_POINTER;
  const CMediaType mt = wmsdk::UncompressedInputType(m_stream);
  if (mt.majortype == GUID_NULL) return E_UNEXPECTED;
  *ppmt = CreateMediaType(&mt);
  return *ppmt ? S_OK : E_OUTOFMEMORY;
}

HRESULT CWMAsfWriterInputPin::GetNumberOfCapabilities(int*, int*) { return E_NOTIMPL; }
HRESULT CWMAsfWriterInputPin::GetStreamCaps(int, AM_MEDIA_TYPE**, BYTE*) { return E_NOTIMPL; }

// ---- filter ----

CWMAsfWriter::CWMAsfWriter(IUnknown* pUnk, HRESULT* phr)
    : CBaseFilter("WM ASF Writer", pUnk, &m_csFilter, CLSID_WMAsfWriter) {
  IWMProfile* profile = nullptr;
  // A failure here or in BuildPins leaves the filter without pins and is reported only through
  // phr.
  HRESULT hr = wmsdk::CreateSystemProfile(kDefaultProfile, &profile);
  if (SUCCEEDED(hr)) hr = BuildPins(profile);
  SafeRelease(profile);
  if (phr) *phr = hr;
}

CWMAsfWriter::~CWMAsfWriter() {
  CAutoLock lock(&m_csWriter);
  // A file still in work when the filter goes away is dropped, never finished.
  m_writer.Abandon();
  m_seeking.reset();
  SafeRelease(m_pProfile);
}

HRESULT CWMAsfWriter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IFileSinkFilter::kIID || riid == IFileSinkFilter2::kIID)
    return GetInterface(static_cast<IFileSinkFilter2*>(this), ppv);
  if (riid == IConfigAsfWriter::kIID) return GetInterface(static_cast<IConfigAsfWriter*>(this), ppv);
  if (riid == IAsfWriterAbandon::kIID) return GetInterface(static_cast<IAsfWriterAbandon*>(this), ppv);
  // Seeking is offered only after BuildPins has succeeded at least once, since m_seeking exists
  // only then.
  if (riid == IMediaSeeking::kIID && m_seeking) return m_seeking->NonDelegatingQueryInterface(riid, ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

int CWMAsfWriter::GetPinCount() {
  CAutoLock lock(&m_csFilter);
  return static_cast<int>(m_pins.size());
}

CBasePin* CWMAsfWriter::GetPin(int n) {
  CAutoLock lock(&m_csFilter);
  return n >= 0 && static_cast<size_t>(n) < m_pins.size() ? m_pins[static_cast<size_t>(n)].get() : nullptr;
}

// Every new pin and the seeking object are built before anything is replaced, so any failure
// returns with the old pins, seeking object and profile untouched.
HRESULT CWMAsfWriter::BuildPins(IWMProfile* pProfile) {
  std::vector<wmsdk::ProfileStream> streams;
  HRESULT hr = wmsdk::ReadProfileStreams(pProfile, &streams);
  if (FAILED(hr)) return hr;
  std::vector<std::unique_ptr<CWMAsfWriterInputPin>> pins;
  int videos = 0, audios = 0;
  for (size_t i = 0; i < streams.size(); ++i) {
    const bool video = streams[i].major == WMMEDIATYPE_Video;
    // Each stream must be video or audio; one other stream refuses the whole profile.
    if (!video && streams[i].major != WMMEDIATYPE_Audio) return NS_E_INVALID_OUTPUT_FORMAT;
    const std::wstring name = PinName(streams[i], video ? ++videos : ++audios);
    hr = S_OK;
    pins.push_back(std::make_unique<CWMAsfWriterInputPin>(this, &m_csFilter, &hr, name.c_str(), i, streams[i]));
    if (FAILED(hr)) return hr;
  }
  if (pins.empty()) return NS_E_INVALID_OUTPUT_FORMAT;
  // Position questions go upstream of the video input when there is one.
  IPin* seekPin = pins[0].get();
  // The last video pin in profile order wins; with no video, the first pin answers.
  for (auto& p : pins)
    if (p->Stream().major == WMMEDIATYPE_Video) seekPin = p.get();
  hr = S_OK;
  auto seeking = std::make_unique<CSeeking>(this, &hr, seekPin);
  if (FAILED(hr)) return hr;
  // Old pins are kept alive instead of deleted, because the graph may still hold pointers to them.
  for (auto& p : m_pins) m_retiredPins.push_back(std::move(p));
  m_pins = std::move(pins);
  m_seeking = std::move(seeking);
  SafeRelease(m_pProfile);
  m_pProfile = pProfile;
  m_pProfile->AddRef();
  // Tells the graph that the pin set changed, so it enumerates the pins again.
  IncrementPinVersion();
  return S_OK;
}

HRESULT CWMAsfWriter::ConfigureFilterUsingProfile(IWMProfile* pProfile) {
  if (!pProfile) return E_POINTER;
  CAutoLock lock(&m_csFilter);
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  // Connected pins would be destroyed with their connections still standing, so reconfiguring
  // requires every pin to be disconnected first.
  for (auto& p : m_pins)
    if (p->IsConnected()) return VFW_E_ALREADY_CONNECTED;
  return BuildPins(pProfile);
}

HRESULT CWMAsfWriter::GetCurrentProfile(IWMProfile** ppProfile) {
  if (!ppProfile) return E_POINTER;
  CAutoLock lock(&m_csFilter);
  *ppProfile = m_pProfile;
  if (m_pProfile) m_pProfile->AddRef();
  return m_pProfile ? S_OK : E_FAIL;
}

HRESULT CWMAsfWriter::ConfigureFilterUsingProfileId(DWORD) { return E_NOTIMPL; }
HRESULT CWMAsfWriter::GetCurrentProfileId(DWORD*) { return E_NOTIMPL; }
HRESULT CWMAsfWriter::ConfigureFilterUsingProfileGuid(REFGUID) { return E_NOTIMPL; }
HRESULT CWMAsfWriter::GetCurrentProfileGuid(GUID*) { return E_NOTIMPL; }

// The file always gets an index: it is what makes it seekable.
HRESULT CWMAsfWriter::SetIndexMode(BOOL bIndexFile) { return bIndexFile ? S_OK : E_NOTIMPL; }
HRESULT CWMAsfWriter::GetIndexMode(BOOL* pbIndexFile) {
  if (!pbIndexFile) return E_POINTER;
  *pbIndexFile = TRUE;
  return S_OK;
}

HRESULT CWMAsfWriter::SetFileName(LPCOLESTR pszFileName, const AM_MEDIA_TYPE*) {
  if (!pszFileName) return E_POINTER;
  // An empty name is refused here, and BeginFile also refuses a run that has no name.
  if (!*pszFileName) return E_INVALIDARG;
  CAutoLock lock(&m_csFilter);
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  m_fileName = pszFileName;
  return S_OK;
}

HRESULT CWMAsfWriter::GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) {
  if (!ppszFileName) return E_POINTER;
  CAutoLock lock(&m_csFilter);
  *ppszFileName = nullptr;
  // No media type is kept for the file, so the caller always gets a zeroed one.
  if (pmt) *pmt = AM_MEDIA_TYPE{};
  if (m_fileName.empty()) return E_FAIL;
  // The caller frees the copy with CoTaskMemFree.
  auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((m_fileName.size() + 1) * sizeof(WCHAR)));
  if (!copy) return E_OUTOFMEMORY;
  m_fileName.copy(copy, m_fileName.size());
  copy[m_fileName.size()] = L'\0';
  *ppszFileName = copy;
  return S_OK;
}

HRESULT CWMAsfWriter::SetMode(DWORD dwFlags) {
  // AM_FILE_OVERWRITE is the only flag accepted; without it BeginFile refuses a name that already
  // exists.
  if (dwFlags & ~AM_FILE_OVERWRITE) return E_INVALIDARG;
  CAutoLock lock(&m_csFilter);
  m_mode = dwFlags;
  return S_OK;
}

HRESULT CWMAsfWriter::GetMode(DWORD* pdwFlags) {
  if (!pdwFlags) return E_POINTER;
  CAutoLock lock(&m_csFilter);
  *pdwFlags = m_mode;
  return S_OK;
}

HRESULT CWMAsfWriter::Pause() {
  CAutoLock lock(&m_csFilter);
  // The file is opened only on the move out of stopped, so going from running back to paused keeps
  // writing the same file.
  if (IsStopped()) {
    HRESULT hr = BeginFile();
    if (FAILED(hr)) return hr;
  }
  return CBaseFilter::Pause();
}

HRESULT CWMAsfWriter::Stop() {
  CAutoLock lock(&m_csFilter);
  // The base stop runs first, so the pins are inactive before the writer lock is taken.
  HRESULT hr = CBaseFilter::Stop();
  // The streaming threads are out of the encoder once the pins are inactive. A stop before every
  // input ended drops the file: what came until then is no whole clip (a failure upstream, in the
  // reader, a decoder or the render engine, reaches the writer only as this stop), and a file
  // under a clip's name must be one.
  CAutoLock writerLock(&m_csWriter);
  if (m_writer.IsOpen()) m_writer.Abandon();
  return hr;
}

HRESULT CWMAsfWriter::BeginFile() {
  if (m_fileName.empty()) return E_FAIL;
  const std::string path = WideToUtf8String(m_fileName.c_str());
  std::error_code ec;
  // With the non-throwing overload, a failed existence check counts as no file.
  if (!(m_mode & AM_FILE_OVERWRITE) && std::filesystem::exists(path, ec)) return HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
  std::vector<wmsdk::ProfileStream> streams;
  std::vector<wmsdk::InputFormat> inputs;
  for (auto& p : m_pins) {
    // Every pin's end flag is cleared, connected or not, so that EndOfInput and Position start the
    // run from zero ended pins.
    p->ResetEnd();
    if (!p->IsConnected()) continue;
    wmsdk::InputFormat f;
    HRESULT hr = wmsdk::InputFormatFromType(p->CurrentMediaType(), &f);
    if (FAILED(hr)) return hr;
    // Only connected pins get a writer stream, in pin order; WriteSample depends on this order to
    // map a pin to its stream.
    streams.push_back(p->Stream());
    inputs.push_back(f);
  }
  if (streams.empty()) return VFW_E_NOT_CONNECTED;
  CAutoLock writerLock(&m_csWriter);
  // These flags and times are reset for each run; AbandonFile may have left m_failed set from the
  // previous run.
  m_failed = false;
  m_completed = false;
  m_written = false;
  m_position = 0;
  m_pinTimes.assign(m_pins.size(), 0);
  return m_writer.Begin(path, streams, inputs);
}

HRESULT CWMAsfWriter::WriteSample(size_t pinIndex, IMediaSample* pSample) {
  BYTE* data = nullptr;
  if (FAILED(pSample->GetPointer(&data))) return E_POINTER;
  const LONG length = pSample->GetActualDataLength();
  REFERENCE_TIME start = 0, stop = 0;
  // A sample without a time is placed at the latest time written so far.
  if (FAILED(pSample->GetTime(&start, &stop))) start = m_position;
  CAutoLock lock(&m_csWriter);
  // After a failure or AbandonFile, samples are taken and dropped quietly (S_FALSE), so upstream
  // gets no errors for them.
  if (m_failed) return S_FALSE;
  if (!m_writer.IsOpen()) return VFW_E_WRONG_STATE;
  // The writer's stream of a pin: pins without a connection have none.
  size_t stream = 0;
  // The stream number is the count of connected pins before this one. For example, with pin 0
  // unconnected and pins 1 and 2 connected, pin 2 writes stream 1.
  for (size_t i = 0; i < pinIndex && i < m_pins.size(); ++i)
    if (m_pins[i]->IsConnected()) ++stream;
  HRESULT hr = m_writer.Write(stream, data, length > 0 ? static_cast<size_t>(length) : 0, start);
  if (FAILED(hr)) {
    Fail(hr);
    return hr;
  }
  m_position = m_writer.LatestTime();
  // A pin's time only moves forward, so a late, earlier-stamped sample cannot pull Position back.
  if (pinIndex < m_pinTimes.size()) m_pinTimes[pinIndex] = std::max(m_pinTimes[pinIndex], start);
  return S_OK;
}

HRESULT CWMAsfWriter::EndOfInput() {
  CAutoLock lock(&m_csWriter);
  // Every pin calls this on its own end of stream; only the call that finds all connected pins
  // ended goes on to finish the file.
  for (auto& p : m_pins)
    if (p->IsConnected() && !p->ReachedEnd()) return S_OK;
  // m_completed keeps a repeated last end from finishing the file twice.
  if (m_failed || m_completed) return S_OK;
  m_completed = true;
  HRESULT hr = FileIsAClip() ? m_writer.Finish() : E_FAIL;  // an empty file is no result
  if (FAILED(hr)) {
    Fail(hr);
    return hr;
  }
  m_written = true;
  NotifyEvent(EC_COMPLETE, S_OK, 0);
  return S_OK;
}

bool CWMAsfWriter::FileIsAClip() const {
  // The writer reports whether anything was written at all; a connected video pin also needs at
  // least one picture.
  if (!m_writer.WroteSomething()) return false;
  for (const auto& p : m_pins)
    if (p->IsConnected() && p->Stream().major == WMMEDIATYPE_Video && !m_writer.WrotePicture()) return false;
  return true;
}

HRESULT CWMAsfWriter::AbandonFile() {
  CAutoLock lock(&m_csWriter);
  // Failed, without an event: the samples still coming are refused quietly and no end completes.
  m_failed = true;
  if (!m_writer.IsOpen()) return S_FALSE;
  m_writer.Abandon();
  return S_OK;
}

HRESULT CWMAsfWriter::FileWritten() {
  CAutoLock lock(&m_csWriter);
  // Reports only on the last run; BeginFile clears the flag when a new file begins.
  return m_written ? S_OK : S_FALSE;
}

void CWMAsfWriter::Fail(HRESULT hr) {
  m_failed = true;
  m_writer.Abandon();
  // The graph hears of the failure through EC_ERRORABORT, carrying the writer's result; the file
  // is already dropped at this point.
  NotifyEvent(EC_ERRORABORT, hr, 0);
}

// How far the file is written: as far as its slowest stream that has not ended, since the sound,
// cheap to encode, runs far ahead of the pictures; once every stream has ended, all of it.
REFERENCE_TIME CWMAsfWriter::Position() {
  CAutoLock lock(&m_csWriter);
  // -1 marks that no connected, unended pin has been seen yet. For example, video written to 2 s
  // and audio to 5 s gives 2 s; once the video ends, the answer becomes 5 s.
  REFERENCE_TIME through = -1;
  for (size_t i = 0; i < m_pins.size() && i < m_pinTimes.size(); ++i) {
    if (!m_pins[i]->IsConnected() || m_pins[i]->ReachedEnd()) continue;
    through = through < 0 ? m_pinTimes[i] : std::min(through, m_pinTimes[i]);
  }
  return through < 0 ? m_position : through;
}
