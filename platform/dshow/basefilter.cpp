/*
 * Implements the base filter and pins: filter state changes that activate or deactivate connected
 * pins, connection by media type negotiation, the pin and media type enumerators, and the output
 * and input halves of sample transport. On the pin asked to connect, Connect leads to
 * AgreeMediaType, then TryMediaTypes, then AttemptConnection, which calls the peer's
 * ReceiveConnection. Both sides run CheckConnect, CheckMediaType, SetMediaType and
 * CompleteConnect, and any failed step calls BreakConnect. Output pins fetch IMemInputPin in
 * CheckConnect and settle an allocator in CompleteConnect; Active commits it when the filter
 * pauses from stopped, and Inactive decommits it on Stop.
 */
#include "platform/dshow/basefilter.h"

#include <cstring>
#include <cwchar>
#include <new>

#include "platform/com/classes.h"
#include "platform/win/resource_failure.h"

// Copies at most cch-1 characters, so with cch 4 and "Audio" the result is "Aud"; a null src gives
// an empty string, and dst is left untouched only when it is null or cch is 0.
void CopyWideName(WCHAR* dst, size_t cch, const WCHAR* src) {
  if (!dst || cch == 0) return;
  size_t i = 0;
  if (src)
    for (; i + 1 < cch && src[i]; ++i) dst[i] = src[i];
  dst[i] = L'\0';
}

// ---- CBaseFilter ----

CBaseFilter::CBaseFilter(const char* pName, IUnknown* pUnk, CCritSec* pLock, REFCLSID clsid)
    : CUnknown(pName, pUnk), m_clsid(clsid), m_pLock(pLock) {}

// The HRESULT is ignored; this form only forwards to the constructor above.
CBaseFilter::CBaseFilter(const char* pName, IUnknown* pUnk, CCritSec* pLock, REFCLSID clsid, HRESULT*)
    : CBaseFilter(pName, pUnk, pLock, clsid) {}

// Drops the clock reference taken in SetSyncSource.
CBaseFilter::~CBaseFilter() { SafeRelease(m_pClock); }

HRESULT CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IBaseFilter::kIID) return GetInterface(static_cast<IBaseFilter*>(this), ppv);
  if (riid == IMediaFilter::kIID) return GetInterface(static_cast<IMediaFilter*>(this), ppv);
  if (riid == IPersist::kIID) return GetInterface(static_cast<IPersist*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBaseFilter::GetClassID(CLSID* pClsID) {
  if (!pClsID) return E_POINTER;
  *pClsID = m_clsid;
  return S_OK;
}

HRESULT CBaseFilter::GetState(DWORD, FILTER_STATE* State) {
  if (!State) return E_POINTER;
  *State = m_State;
  return S_OK;
}

HRESULT CBaseFilter::SetSyncSource(IReferenceClock* pClock) {
  CAutoLock lock(m_pLock);
  // AddRef comes before releasing the old clock, so setting the same clock again cannot free it in
  // between.
  if (pClock) pClock->AddRef();
  SafeRelease(m_pClock);
  m_pClock = pClock;
  return S_OK;
}

// With no clock set, the result is S_OK with *pClock null.
HRESULT CBaseFilter::GetSyncSource(IReferenceClock** pClock) {
  if (!pClock) return E_POINTER;
  CAutoLock lock(m_pLock);
  *pClock = m_pClock;
  if (m_pClock) m_pClock->AddRef();
  return S_OK;
}

HRESULT CBaseFilter::Stop() {
  CAutoLock lock(m_pLock);
  HRESULT hr = S_OK;
  // Pins go inactive only on a real move out of paused or running. Every connected pin is visited
  // even after a failure; the first failure is returned, and the state still becomes stopped.
  if (m_State != State_Stopped) {
    for (int i = 0, n = GetPinCount(); i < n; ++i) {
      CBasePin* pin = GetPin(i);
      if (pin && pin->IsConnected()) {
        HRESULT hrTmp = pin->Inactive();
        if (FAILED(hrTmp) && SUCCEEDED(hr)) hr = hrTmp;
      }
    }
  }
  m_State = State_Stopped;
  return hr;
}

HRESULT CBaseFilter::Pause() {
  CAutoLock lock(m_pLock);
  // Pins are activated only when leaving stopped, so pausing from running changes just the state;
  // the first failing pin ends the call with its error and m_State as it was.
  if (m_State == State_Stopped) {
    for (int i = 0, n = GetPinCount(); i < n; ++i) {
      CBasePin* pin = GetPin(i);
      if (pin && pin->IsConnected()) {
        HRESULT hr = pin->Active();
        if (FAILED(hr)) return hr;
      }
    }
  }
  m_State = State_Paused;
  return S_OK;
}

HRESULT CBaseFilter::Run(REFERENCE_TIME tStart) {
  CAutoLock lock(m_pLock);
  // m_tStart is set first, so StreamTime uses the new base as soon as pins start running.
  m_tStart = tStart;
  if (m_State == State_Stopped) {
    // Pause takes m_pLock again while it is held here, and it activates the pins before they are
    // told to run.
    HRESULT hr = Pause();
    if (FAILED(hr)) return hr;
  }
  // When already running, pins are not told again; only m_State is rewritten.
  if (m_State != State_Running) {
    for (int i = 0, n = GetPinCount(); i < n; ++i) {
      CBasePin* pin = GetPin(i);
      if (pin && pin->IsConnected()) {
        HRESULT hr = pin->Run(tStart);
        if (FAILED(hr)) return hr;
      }
    }
  }
  m_State = State_Running;
  return S_OK;
}

HRESULT CBaseFilter::StreamTime(CRefTime& rtStream) {
  if (!m_pClock) return VFW_E_NO_CLOCK;
  REFERENCE_TIME now = 0;
  HRESULT hr = m_pClock->GetTime(&now);
  if (FAILED(hr)) return hr;
  // A clock at 50,000,000 with a run start of 20,000,000 gives a stream time of 30,000,000, which
  // is 3 seconds in 100 ns units; no lock is taken.
  rtStream = now - m_tStart;
  return S_OK;
}

// *ppEnum is cleared first, so it stays null unless the enumerator is built.
HRESULT CBaseFilter::EnumPins(IEnumPins** ppEnum) {
  if (!ppEnum) return E_POINTER;
  *ppEnum = nullptr;
  // The enumerator takes a snapshot of the pins, which needs memory too.
  return ResultOrResourceFailure([&] {
    *ppEnum = new CEnumPins(this, nullptr);
    return S_OK;
  });
}

HRESULT CBaseFilter::FindPin(LPCWSTR Id, IPin** ppPin) {
  if (!Id || !ppPin) return E_POINTER;
  CAutoLock lock(m_pLock);
  for (int i = 0, n = GetPinCount(); i < n; ++i) {
    CBasePin* pin = GetPin(i);
    // Names must match exactly, case included; the first match is returned with a reference added,
    // and no match gives VFW_E_NOT_FOUND with *ppPin null.
    if (pin && std::wcscmp(pin->Name(), Id) == 0) {
      *ppPin = pin;
      pin->AddRef();
      return S_OK;
    }
  }
  *ppPin = nullptr;
  return VFW_E_NOT_FOUND;
}

HRESULT CBaseFilter::QueryFilterInfo(FILTER_INFO* pInfo) {
  if (!pInfo) return E_POINTER;
  CopyWideName(pInfo->achName, MAX_FILTER_NAME, m_pName.c_str());
  // The caller gets a counted graph reference to release; the name comes from JoinFilterGraph and
  // is cut to MAX_FILTER_NAME-1 characters.
  pInfo->pGraph = m_pGraph;
  if (m_pGraph) m_pGraph->AddRef();
  return S_OK;
}

HRESULT CBaseFilter::JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) {
  CAutoLock lock(m_pLock);
  m_pGraph = pGraph;
  // The sink is cleared before it is looked up again, so leaving a graph with a null pGraph also
  // drops it.
  m_pSink = nullptr;
  if (pGraph) {
    // The sink is the graph itself, so the reference is not kept (the graph owns this filter).
    IMediaEventSink* sink = nullptr;
    if (SUCCEEDED(pGraph->QueryInterface(IMediaEventSink::kIID, reinterpret_cast<void**>(&sink))) && sink) {
      m_pSink = sink;
      sink->Release();
    }
  }
  // A null name is stored as empty.
  m_pName = pName ? pName : L"";
  return S_OK;
}

HRESULT CBaseFilter::QueryVendorInfo(LPWSTR*) { return E_NOTIMPL; }

HRESULT CBaseFilter::NotifyEvent(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) {
  IMediaEventSink* sink = m_pSink;
  if (!sink) return E_NOTIMPL;
  // EC_COMPLETE always names this filter as param2, replacing whatever the caller passed; with no
  // sink, the event is dropped with E_NOTIMPL.
  if (EventCode == EC_COMPLETE) EventParam2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
  return sink->Notify(EventCode, EventParam1, EventParam2);
}

// ---- CBasePin ----

CBasePin::CBasePin(const char* pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT*, LPCWSTR pName,
                   PIN_DIRECTION dir)
    : CUnknown(pObjectName, nullptr), m_pName(pName ? pName : L""), m_dir(dir), m_pLock(pLock), m_pFilter(pFilter) {}

CBasePin::~CBasePin() { SafeRelease(m_Connected); }

HRESULT CBasePin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IPin::kIID) return GetInterface(static_cast<IPin*>(this), ppv);
  if (riid == IQualityControl::kIID) return GetInterface(static_cast<IQualityControl*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// Reference counts go to the filter, so a pin held as m_Connected or handed out by FindPin keeps
// the whole filter alive.
ULONG CBasePin::NonDelegatingAddRef() { return m_pFilter->AddRef(); }
ULONG CBasePin::NonDelegatingRelease() { return m_pFilter->Release(); }

HRESULT CBasePin::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) {
  if (!pReceivePin) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (m_Connected) return VFW_E_ALREADY_CONNECTED;
  // Connecting while paused or running is allowed only after SetReconnectWhenActive(true).
  if (!IsStopped() && !m_bCanReconnectWhenActive) return VFW_E_NOT_STOPPED;
  CMediaType partial;
  if (pmt) partial = *pmt;
  // A fully specified type is tried alone; a partial or null type instead filters the enumerated
  // types in AgreeMediaType.
  HRESULT hr = AgreeMediaType(pReceivePin, pmt ? &partial : nullptr);
  if (FAILED(hr)) return hr;
  return S_OK;
}

HRESULT CBasePin::AgreeMediaType(IPin* pReceivePin, const CMediaType* pmt) {
  if (pmt && !pmt->IsPartiallySpecified()) return AttemptConnection(pReceivePin, pmt);
  HRESULT hrFailure = VFW_E_NO_ACCEPTABLE_TYPES;
  for (int pass = 0; pass < 2; ++pass) {
    // Pass 0 uses this pin's types when m_bTryMyTypesFirst is set and the peer's otherwise, and
    // pass 1 uses the other side; with the default false, the receiving pin's list goes first.
    bool mine = (pass == 0) == m_bTryMyTypesFirst;
    IEnumMediaTypes* types = nullptr;
    HRESULT hr = mine ? EnumMediaTypes(&types) : pReceivePin->EnumMediaTypes(&types);
    // A side whose enumeration fails is skipped rather than ending the negotiation.
    if (SUCCEEDED(hr) && types) {
      hr = TryMediaTypes(pReceivePin, pmt, types);
      types->Release();
      if (SUCCEEDED(hr)) return S_OK;
      // Keep the most telling failure: a refusal beats "no types".
      if (hr != E_FAIL && hr != VFW_E_NO_ACCEPTABLE_TYPES) hrFailure = hr;
    }
  }
  // The result stays VFW_E_NO_ACCEPTABLE_TYPES only when every attempt returned E_FAIL or that
  // code; otherwise it is the last more specific error from either pass.
  return hrFailure;
}

HRESULT CBasePin::TryMediaTypes(IPin* pReceivePin, const CMediaType* pmt, IEnumMediaTypes* pEnum) {
  HRESULT hrFailure = VFW_E_NO_ACCEPTABLE_TYPES;
  // Every enumerated type is tried; the count is bounded so a broken enumerator cannot spin.
  for (int guard = 0; guard < 100000; ++guard) {
    AM_MEDIA_TYPE* mt = nullptr;
    ULONG fetched = 0;
    // Anything other than S_OK with exactly one non-null type ends the list, including the
    // end-of-list S_FALSE and enumerator errors.
    if (pEnum->Next(1, &mt, &fetched) != S_OK || fetched != 1 || !mt) break;
    CMediaType candidate(*mt);
    // The enumerator's copy is freed at once, and the candidate keeps its own.
    DeleteMediaType(mt);
    // With a partial type, candidates that differ in its specified fields are skipped without an
    // attempt.
    if (pmt && !candidate.MatchesPartial(pmt)) continue;
    HRESULT hr = AttemptConnection(pReceivePin, &candidate);
    if (SUCCEEDED(hr)) return hr;
    // E_FAIL counts as a plain mismatch and never replaces a more specific error.
    if (hr != E_FAIL) hrFailure = hr;
  }
  return hrFailure;
}

// Each failed step undoes this pin's side with BreakConnect; steps after the peer is recorded also
// release m_Connected, and a CompleteConnect failure disconnects the peer as well.
HRESULT CBasePin::AttemptConnection(IPin* pReceivePin, const CMediaType* pmt) {
  HRESULT hr = CheckConnect(pReceivePin);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  hr = CheckMediaType(pmt);
  // Only an exact S_OK accepts a type; another success code such as S_FALSE becomes
  // VFW_E_TYPE_NOT_ACCEPTED.
  if (hr != S_OK) {
    BreakConnect();
    return SUCCEEDED(hr) ? VFW_E_TYPE_NOT_ACCEPTED : hr;
  }
  // A side that could not have memory or a thread for the type did not refuse it: that ends the
  // connecting, instead of reading as one more type or filter that does not fit.
  hr = SetMediaType(pmt);
  if (FAILED(hr)) {
    BreakConnect();
    // BreakConnect has already run, so the pin is back to unconnected before a resource failure
    // can leave by exception.
    ThrowIfResourceFailure(hr);
    return hr;
  }
  // From here m_Connected holds its own reference, and every later failure path releases it.
  m_Connected = pReceivePin;
  m_Connected->AddRef();
  hr = pReceivePin->ReceiveConnection(this, pmt);
  if (FAILED(hr)) {
    SafeRelease(m_Connected);
    BreakConnect();
    ThrowIfResourceFailure(hr);
    return hr;
  }
  hr = CompleteConnect(pReceivePin);
  if (FAILED(hr)) {
    // The peer has already accepted the connection, so it is disconnected before this side drops
    // its half.
    pReceivePin->Disconnect();
    SafeRelease(m_Connected);
    BreakConnect();
    ThrowIfResourceFailure(hr);
    return hr;
  }
  return S_OK;
}

// Runs the same checks as AttemptConnection but never calls ThrowIfResourceFailure, so every
// failure returns to the connecting pin as an HRESULT.
HRESULT CBasePin::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) {
  if (!pConnector || !pmt) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (m_Connected) return VFW_E_ALREADY_CONNECTED;
  if (!IsStopped() && !m_bCanReconnectWhenActive) return VFW_E_NOT_STOPPED;
  HRESULT hr = CheckConnect(pConnector);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  // The type is copied once, and that copy is what the checks see and SetMediaType stores.
  CMediaType mt(*pmt);
  hr = CheckMediaType(&mt);
  if (hr != S_OK) {
    BreakConnect();
    return SUCCEEDED(hr) ? VFW_E_TYPE_NOT_ACCEPTED : hr;
  }
  hr = SetMediaType(&mt);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  m_Connected = pConnector;
  m_Connected->AddRef();
  // A CompleteConnect failure undoes only this side; the connecting pin gets the error and cleans
  // up its own.
  hr = CompleteConnect(pConnector);
  if (FAILED(hr)) {
    SafeRelease(m_Connected);
    BreakConnect();
    return hr;
  }
  return S_OK;
}

HRESULT CBasePin::Disconnect() {
  CAutoLock lock(m_pLock);
  // Disconnecting needs a stopped filter; DisconnectInternal skips this check.
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  return DisconnectInternal();
}

HRESULT CBasePin::DisconnectInternal() {
  // An unconnected pin gives S_FALSE; if BreakConnect fails, the peer reference is kept and the
  // pin stays connected.
  if (!m_Connected) return S_FALSE;
  HRESULT hr = BreakConnect();
  if (FAILED(hr)) return hr;
  SafeRelease(m_Connected);
  return S_OK;
}

HRESULT CBasePin::ConnectedTo(IPin** pPin) {
  // *pPin is written before the check, so it is null when unconnected; no lock is taken.
  if (!pPin) return E_POINTER;
  *pPin = m_Connected;
  if (!m_Connected) return VFW_E_NOT_CONNECTED;
  m_Connected->AddRef();
  return S_OK;
}

HRESULT CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* pmt) {
  if (!pmt) return E_POINTER;
  CAutoLock lock(m_pLock);
  // When unconnected, the output type is zeroed, so the caller has nothing to free.
  if (!m_Connected) {
    *pmt = {};
    return VFW_E_NOT_CONNECTED;
  }
  return CopyMediaType(pmt, &m_mt);
}

HRESULT CBasePin::QueryPinInfo(PIN_INFO* pInfo) {
  if (!pInfo) return E_POINTER;
  // The filter pointer carries a reference the caller must release.
  pInfo->pFilter = m_pFilter;
  m_pFilter->AddRef();
  pInfo->dir = m_dir;
  CopyWideName(pInfo->achName, MAX_PIN_NAME, m_pName.c_str());
  return S_OK;
}

HRESULT CBasePin::QueryDirection(PIN_DIRECTION* pPinDir) {
  if (!pPinDir) return E_POINTER;
  *pPinDir = m_dir;
  return S_OK;
}

HRESULT CBasePin::QueryId(LPWSTR* Id) {
  if (!Id) return E_POINTER;
  // The terminator is copied too, so a 5-character name needs 12 bytes with 2-byte WCHAR; the
  // caller frees the string with CoTaskMemFree.
  size_t bytes = (m_pName.size() + 1) * sizeof(WCHAR);
  *Id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (!*Id) return E_OUTOFMEMORY;
  std::memcpy(*Id, m_pName.c_str(), bytes);
  return S_OK;
}

HRESULT CBasePin::QueryAccept(const AM_MEDIA_TYPE* pmt) {
  if (!pmt) return E_POINTER;
  CMediaType mt(*pmt);
  HRESULT hr = CheckMediaType(&mt);
  // Any result other than S_OK, failures included, is reported as S_FALSE.
  return hr == S_OK ? S_OK : S_FALSE;
}

// The enumerator walks GetMediaType, which by default returns E_UNEXPECTED, so a pin that does not
// override it lists no types.
HRESULT CBasePin::EnumMediaTypes(IEnumMediaTypes** ppEnum) {
  if (!ppEnum) return E_POINTER;
  *ppEnum = new (std::nothrow) CEnumMediaTypes(this, nullptr);
  return *ppEnum ? S_OK : E_OUTOFMEMORY;
}

HRESULT CBasePin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }
HRESULT CBasePin::EndOfStream() { return S_OK; }

// Only records the segment; nothing is passed downstream here.
HRESULT CBasePin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  m_tStart = tStart;
  m_tStop = tStop;
  m_dRate = dRate;
  return S_OK;
}

HRESULT CBasePin::Notify(IBaseFilter*, Quality) { return E_NOTIMPL; }

HRESULT CBasePin::SetSink(IQualityControl* piqc) {
  m_pQSink = piqc;  // not counted: the sink outlives the connection
  return S_OK;
}

HRESULT CBasePin::SetMediaType(const CMediaType* pmt) {
  // Returns whatever m_mt.Set reports, so a failed set fails the connection step.
  HRESULT hr = m_mt.Set(*pmt);
  return hr;
}

HRESULT CBasePin::CheckConnect(IPin* pPin) {
  PIN_DIRECTION dir;
  HRESULT hr = pPin->QueryDirection(&dir);
  if (FAILED(hr)) return hr;
  // Only the direction is checked: two inputs or two outputs give VFW_E_INVALID_DIRECTION, and a
  // failing QueryDirection is passed on.
  return dir == m_dir ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::BreakConnect() { return S_OK; }
HRESULT CBasePin::CompleteConnect(IPin*) { return S_OK; }
HRESULT CBasePin::GetMediaType(int, CMediaType*) { return E_UNEXPECTED; }

// ---- CEnumPins ----

CEnumPins::CEnumPins(CBaseFilter* pFilter, CEnumPins* pEnumPins) : m_pFilter(pFilter) {
  // The filter reference keeps the pins' owner alive for as long as the enumerator lives.
  m_pFilter->AddRef();
  if (pEnumPins) {
    // A clone copies the snapshot, position and version, and adds its own reference to each pin,
    // so the two enumerators can be released in any order.
    m_pins = pEnumPins->m_pins;
    m_Position = pEnumPins->m_Position;
    m_Version = pEnumPins->m_Version;
    for (IPin* pin : m_pins) pin->AddRef();
  } else {
    TakeSnapshot();
  }
}

CEnumPins::~CEnumPins() {
  for (IPin* pin : m_pins) pin->Release();
  m_pFilter->Release();
}

void CEnumPins::TakeSnapshot() {
  // The version is read with the pins, so a later change to the pin set makes Next and Skip return
  // VFW_E_ENUM_OUT_OF_SYNC.
  m_Version = m_pFilter->GetPinVersion();
  for (int i = 0, n = m_pFilter->GetPinCount(); i < n; ++i)
    if (CBasePin* pin = m_pFilter->GetPin(i)) {
      pin->AddRef();
      m_pins.push_back(pin);
    }
}

HRESULT CEnumPins::Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) {
  if (!ppPins) return E_POINTER;
  // A changed pin version refuses the call without moving the position.
  if (m_Version != m_pFilter->GetPinVersion()) return VFW_E_ENUM_OUT_OF_SYNC;
  return NextOfSnapshot(m_pins, &m_Position, cPins, ppPins, pcFetched);
}

HRESULT CEnumPins::Skip(ULONG cPins) {
  if (m_Version != m_pFilter->GetPinVersion()) return VFW_E_ENUM_OUT_OF_SYNC;
  return SkipInSnapshot(m_pins.size(), &m_Position, cPins);
}

HRESULT CEnumPins::Reset() {
  // A reset takes a fresh snapshot, so callers can recover from VFW_E_ENUM_OUT_OF_SYNC.
  for (IPin* pin : m_pins) pin->Release();
  m_pins.clear();
  TakeSnapshot();
  m_Position = 0;
  return S_OK;
}

HRESULT CEnumPins::Clone(IEnumPins** ppEnum) {
  if (!ppEnum) return E_POINTER;
  *ppEnum = new (std::nothrow) CEnumPins(m_pFilter, this);
  return *ppEnum ? S_OK : E_OUTOFMEMORY;
}

// ---- CEnumMediaTypes ----

CEnumMediaTypes::CEnumMediaTypes(CBasePin* pPin, CEnumMediaTypes* pEnum) : m_pPin(pPin) {
  m_pPin->AddRef();
  // A clone keeps the original's position and version; a new enumerator starts at 0 with the pin's
  // current version.
  m_Position = pEnum ? pEnum->m_Position : 0;
  m_Version = pEnum ? pEnum->m_Version : pPin->GetMediaTypeVersion();
}

CEnumMediaTypes::~CEnumMediaTypes() { m_pPin->Release(); }

HRESULT CEnumMediaTypes::Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched) {
  if (!ppMediaTypes) return E_POINTER;
  // Fetching more than one type needs pcFetched, so the caller can learn how many arrived.
  if (cMediaTypes > 1 && !pcFetched) return E_INVALIDARG;
  if (m_Version != m_pPin->GetMediaTypeVersion()) return VFW_E_ENUM_OUT_OF_SYNC;
  ULONG fetched = 0;
  while (fetched < cMediaTypes) {
    CMediaType mt;
    HRESULT hr = m_pPin->GetMediaType(m_Position, &mt);
    // The list ends at the first position where GetMediaType does not return S_OK.
    if (hr != S_OK) break;
    ++m_Position;
    AM_MEDIA_TYPE* copy = CreateMediaType(&mt);
    if (!copy) break;
    ppMediaTypes[fetched++] = copy;
  }
  if (pcFetched) *pcFetched = fetched;
  // A short fetch gives S_FALSE; asking for 3 when 2 types remain returns those 2 with S_FALSE.
  return fetched == cMediaTypes ? S_OK : S_FALSE;
}

// Unlike Next, Skip does not check the version; skipping past the end returns S_FALSE with the
// position at the end.
HRESULT CEnumMediaTypes::Skip(ULONG cMediaTypes) {
  for (ULONG i = 0; i < cMediaTypes; ++i) {
    CMediaType mt;
    if (m_pPin->GetMediaType(m_Position, &mt) != S_OK) return S_FALSE;
    ++m_Position;
  }
  return S_OK;
}

HRESULT CEnumMediaTypes::Reset() {
  m_Position = 0;
  m_Version = m_pPin->GetMediaTypeVersion();
  return S_OK;
}

HRESULT CEnumMediaTypes::Clone(IEnumMediaTypes** ppEnum) {
  if (!ppEnum) return E_POINTER;
  *ppEnum = new (std::nothrow) CEnumMediaTypes(m_pPin, this);
  return *ppEnum ? S_OK : E_OUTOFMEMORY;
}

// ---- CBaseOutputPin ----

CBaseOutputPin::CBaseOutputPin(const char* pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                               LPCWSTR pName)
    : CBasePin(pObjectName, pFilter, pLock, phr, pName, PINDIR_OUTPUT) {}

CBaseOutputPin::~CBaseOutputPin() {
  SafeRelease(m_pAllocator);
  SafeRelease(m_pInputPin);
}

HRESULT CBaseOutputPin::CheckConnect(IPin* pPin) {
  HRESULT hr = CBasePin::CheckConnect(pPin);
  if (FAILED(hr)) return hr;
  // Any IMemInputPin from an earlier attempt is released before asking the new peer; a peer
  // without IMemInputPin gives VFW_E_NO_TRANSPORT.
  SafeRelease(m_pInputPin);
  hr = pPin->QueryInterface(IMemInputPin::kIID, reinterpret_cast<void**>(&m_pInputPin));
  return FAILED(hr) ? VFW_E_NO_TRANSPORT : S_OK;
}

HRESULT CBaseOutputPin::CompleteConnect(IPin*) {
  if (!m_pInputPin) return VFW_E_NO_TRANSPORT;
  // Runs after the peer has accepted the type, so allocator agreement sees the final type; a
  // failure here makes AttemptConnection disconnect the peer.
  return DecideAllocator(m_pInputPin, &m_pAllocator);
}

HRESULT CBaseOutputPin::BreakConnect() {
  // The allocator is decommitted before both references are dropped, leaving the pin as it was
  // before CheckConnect.
  if (m_pAllocator) {
    m_pAllocator->Decommit();
    SafeRelease(m_pAllocator);
  }
  SafeRelease(m_pInputPin);
  return S_OK;
}

HRESULT CBaseOutputPin::InitAllocator(IMemAllocator** ppAlloc) {
  HRESULT hr = S_OK;
  auto* alloc = new (std::nothrow) CMemAllocator("CMemAllocator", nullptr, &hr);
  if (!alloc) return E_OUTOFMEMORY;
  alloc->NonDelegatingAddRef();
  *ppAlloc = alloc;
  return S_OK;
}

HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) {
  // Requirements the input pin leaves at zero, as CBaseInputPin's E_NOTIMPL does, get a cbAlign of
  // at least 1 before DecideBufferSize sees them.
  SafeRelease(*ppAlloc);
  ALLOCATOR_PROPERTIES prop{};
  pPin->GetAllocatorRequirements(&prop);
  if (prop.cbAlign == 0) prop.cbAlign = 1;

  // The input pin's allocator is tried first; if it is missing, or DecideBufferSize or
  // NotifyAllocator rejects it, the pin's own allocator from InitAllocator gets the same
  // requirements.
  HRESULT hr = pPin->GetAllocator(ppAlloc);
  if (SUCCEEDED(hr) && *ppAlloc) {
    hr = DecideBufferSize(*ppAlloc, &prop);
    if (SUCCEEDED(hr)) {
      hr = pPin->NotifyAllocator(*ppAlloc, FALSE);
      if (SUCCEEDED(hr)) return S_OK;
    }
  }
  SafeRelease(*ppAlloc);
  hr = InitAllocator(ppAlloc);
  if (SUCCEEDED(hr)) {
    hr = DecideBufferSize(*ppAlloc, &prop);
    if (SUCCEEDED(hr)) {
      hr = pPin->NotifyAllocator(*ppAlloc, FALSE);
      if (SUCCEEDED(hr)) return S_OK;
    }
  }
  // If both attempts fail, *ppAlloc is null and the last error is returned.
  SafeRelease(*ppAlloc);
  return hr;
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime,
                                          DWORD dwFlags) {
  if (!m_pAllocator) return E_NOINTERFACE;
  return m_pAllocator->GetBuffer(ppSample, pStartTime, pEndTime, dwFlags);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample* pSample) {
  // Samples go through the IMemInputPin fetched in CheckConnect, with no state check here; the
  // input pin's Receive does that.
  if (!m_pInputPin) return VFW_E_NOT_CONNECTED;
  return m_pInputPin->Receive(pSample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream() {
  if (!m_Connected) return VFW_E_NOT_CONNECTED;
  return m_Connected->EndOfStream();
}

HRESULT CBaseOutputPin::DeliverBeginFlush() {
  if (!m_Connected) return VFW_E_NOT_CONNECTED;
  return m_Connected->BeginFlush();
}

HRESULT CBaseOutputPin::DeliverEndFlush() {
  if (!m_Connected) return VFW_E_NOT_CONNECTED;
  return m_Connected->EndFlush();
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  if (!m_Connected) return VFW_E_NOT_CONNECTED;
  return m_Connected->NewSegment(tStart, tStop, dRate);
}

HRESULT CBaseOutputPin::Active() {
  // Called by the filter's Pause when leaving stopped; committing needs the allocator agreed in
  // CompleteConnect.
  if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
  return m_pAllocator->Commit();
}

HRESULT CBaseOutputPin::Inactive() {
  // The runtime error flag is cleared even when there is no allocator, so the next run starts
  // clean.
  m_bRunTimeError = false;
  if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
  return m_pAllocator->Decommit();
}

// ---- CBaseInputPin ----

CBaseInputPin::CBaseInputPin(const char* pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                             LPCWSTR pName)
    : CBasePin(pObjectName, pFilter, pLock, phr, pName, PINDIR_INPUT) {}

CBaseInputPin::~CBaseInputPin() { SafeRelease(m_pAllocator); }

HRESULT CBaseInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IMemInputPin::kIID) return GetInterface(static_cast<IMemInputPin*>(this), ppv);
  return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBaseInputPin::GetAllocator(IMemAllocator** ppAllocator) {
  if (!ppAllocator) return E_POINTER;
  CAutoLock lock(m_pLock);
  // The allocator is created on the first request and kept; each call adds one reference for the
  // caller.
  if (!m_pAllocator) {
    HRESULT hr = S_OK;
    auto* alloc = new (std::nothrow) CMemAllocator("CMemAllocator", nullptr, &hr);
    if (!alloc) return E_OUTOFMEMORY;
    alloc->NonDelegatingAddRef();
    m_pAllocator = alloc;
  }
  *ppAllocator = m_pAllocator;
  m_pAllocator->AddRef();
  return S_OK;
}

HRESULT CBaseInputPin::NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) {
  if (!pAllocator) return E_POINTER;
  CAutoLock lock(m_pLock);
  // AddRef comes before release, so notifying the same allocator twice keeps it alive; bReadOnly
  // is kept for IsReadOnly.
  pAllocator->AddRef();
  SafeRelease(m_pAllocator);
  m_pAllocator = pAllocator;
  m_bReadOnly = bReadOnly;
  return S_OK;
}

HRESULT CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }

HRESULT CBaseInputPin::CheckStreaming() {
  // The order sets priority: stopped wins over flushing, and flushing (a quiet S_FALSE) wins over
  // a runtime error.
  if (IsStopped()) return VFW_E_WRONG_STATE;
  if (m_bFlushing) return S_FALSE;
  if (m_bRunTimeError) return VFW_E_RUNTIME_ERROR;
  return S_OK;
}

HRESULT CBaseInputPin::Receive(IMediaSample* pSample) {
  if (!pSample) return E_POINTER;
  HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  IMediaSample2* sample2 = nullptr;
  // IMediaSample2 gives all properties in one call, with sizeof(m_SampleProps) bounding the copy.
  if (SUCCEEDED(pSample->QueryInterface(IMediaSample2::kIID, reinterpret_cast<void**>(&sample2))) && sample2) {
    hr = sample2->GetProperties(sizeof(m_SampleProps), reinterpret_cast<BYTE*>(&m_SampleProps));
    sample2->Release();
    if (FAILED(hr)) return hr;
  } else {
    // A foreign sample: read its properties one by one.
    m_SampleProps = {};
    m_SampleProps.cbData = sizeof(m_SampleProps);
    hr = pSample->GetTime(&m_SampleProps.tStart, &m_SampleProps.tStop);
    if (SUCCEEDED(hr)) {
      m_SampleProps.dwSampleFlags |= AM_SAMPLE_TIMEVALID;
      // GetTime's S_OK means both times are valid; another success code means only the start is
      // valid, so only AM_SAMPLE_TIMEVALID is set.
      if (hr == S_OK) m_SampleProps.dwSampleFlags |= AM_SAMPLE_STOPVALID;
    }
    if (pSample->IsSyncPoint() == S_OK) m_SampleProps.dwSampleFlags |= AM_SAMPLE_SPLICEPOINT;
    if (pSample->IsPreroll() == S_OK) m_SampleProps.dwSampleFlags |= AM_SAMPLE_PREROLL;
    if (pSample->IsDiscontinuity() == S_OK) m_SampleProps.dwSampleFlags |= AM_SAMPLE_DATADISCONTINUITY;
    m_SampleProps.lActual = pSample->GetActualDataLength();
    m_SampleProps.cbBuffer = pSample->GetSize();
    pSample->GetPointer(&m_SampleProps.pbBuffer);
  }
  // A sample carrying a new type must pass CheckMediaType; if it does, m_mt takes that type for
  // the samples that follow.
  if (m_SampleProps.dwSampleFlags & AM_SAMPLE_TYPECHANGED) {
    // A type-changed flag without a type is refused but does not set the runtime error.
    if (!m_SampleProps.pMediaType) return VFW_E_INVALIDMEDIATYPE;
    CMediaType mt(*m_SampleProps.pMediaType);
    hr = CheckMediaType(&mt);
    if (hr != S_OK) {
      // The stream cannot go on with a type the pin refuses: report it to the graph.
      m_bRunTimeError = true;
      EndOfStream();
      m_pFilter->NotifyEvent(EC_ERRORABORT, VFW_E_TYPE_NOT_ACCEPTED, 0);
      return VFW_E_INVALIDMEDIATYPE;
    }
    m_mt = mt;
  }
  return S_OK;
}

HRESULT CBaseInputPin::ReceiveMultiple(IMediaSample** pSamples, LONG nSamples, LONG* nSamplesProcessed) {
  if (!pSamples || !nSamplesProcessed) return E_POINTER;
  HRESULT hr = S_OK;
  *nSamplesProcessed = 0;
  // Stops at the first result other than S_OK, including a flushing S_FALSE, and returns it;
  // *nSamplesProcessed counts only accepted samples, for example 2 of 5 when the third is refused.
  while (nSamples-- > 0) {
    hr = Receive(pSamples[*nSamplesProcessed]);
    if (hr != S_OK) break;
    ++*nSamplesProcessed;
  }
  return hr;
}

// S_OK here tells the caller that Receive may block.
HRESULT CBaseInputPin::ReceiveCanBlock() { return S_OK; }

HRESULT CBaseInputPin::BeginFlush() {
  // From now until EndFlush, CheckStreaming makes Receive return S_FALSE.
  m_bFlushing = true;
  return S_OK;
}

HRESULT CBaseInputPin::EndFlush() {
  m_bFlushing = false;
  // Clearing the runtime error lets a flush resume a stream halted by a refused type change.
  m_bRunTimeError = false;
  return S_OK;
}

HRESULT CBaseInputPin::BreakConnect() {
  if (m_pAllocator) {
    m_pAllocator->Decommit();
    SafeRelease(m_pAllocator);
  }
  return S_OK;
}

HRESULT CBaseInputPin::Inactive() {
  // Stop clears both flags, so a filter restarted after an error accepts samples again; the
  // allocator is decommitted only when one was notified or created.
  m_bRunTimeError = false;
  m_bFlushing = false;
  if (m_pAllocator) return m_pAllocator->Decommit();
  return S_OK;
}

// Adds no checks of its own, only CBasePin's direction test.
HRESULT CBaseInputPin::CheckConnect(IPin* pPin) { return CBasePin::CheckConnect(pPin); }
