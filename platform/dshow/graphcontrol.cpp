// Run control, the clock and the event queue of the filter graph.
#include <algorithm>
#include <chrono>
#include <new>

#include "platform/atl/comptr.h"
#include "platform/dshow/filtergraph.h"
#include "platform/dshow/refclock.h"
#include "platform/win/messages.h"
#include "platform/win/resource_failure.h"

namespace {

// Lead time between the run command and stream time 0, so sources can fill the pipeline.
constexpr REFERENCE_TIME kRunLeadTime = 10 * MILLISECONDS;

bool HasConnectedInput(IBaseFilter* filter, bool* hasOutputs) {
  bool connectedInput = false;
  *hasOutputs = false;
  CComPtr<IEnumPins> pins;
  if (FAILED(filter->EnumPins(&pins)) || !pins) return false;
  for (int guard = 0; guard < 10000; ++guard) {
    CComPtr<IPin> pin;
    if (pins->Next(1, &pin, nullptr) != S_OK || !pin) break;
    PIN_DIRECTION dir;
    if (FAILED(pin->QueryDirection(&dir))) continue;
    if (dir == PINDIR_OUTPUT) {
      *hasOutputs = true;
      continue;
    }
    CComPtr<IPin> peer;
    if (SUCCEEDED(pin->ConnectedTo(&peer)) && peer) connectedInput = true;
  }
  return connectedInput;
}

}  // namespace

// A sink ends a stream: a renderer by its own account, or a filter with connected inputs and no
// output pins at all (a muxer or writer).
static bool IsSink(IBaseFilter* filter) {
  CComQIPtr<IAMFilterMiscFlags> flags(filter);
  if (flags && (flags->GetMiscFlags() & AM_FILTER_MISC_FLAGS_IS_RENDERER)) return true;
  bool hasOutputs = false;
  return HasConnectedInput(filter, &hasOutputs) && !hasOutputs;
}

// ---- clock ----

HRESULT CFilterGraph::SetSyncSource(IReferenceClock* pClock) {
  CAutoLock lock(&m_lock);
  if (m_state != State_Stopped) return VFW_E_NOT_STOPPED;
  if (pClock) pClock->AddRef();
  SafeRelease(m_clock);
  m_clock = pClock;
  m_clockChosen = true;
  HRESULT hr = S_OK;
  for (Entry& e : m_filters) {
    HRESULT h = e.filter->SetSyncSource(m_clock);
    if (FAILED(h) && SUCCEEDED(hr)) hr = h;
  }
  return hr;
}

HRESULT CFilterGraph::GetSyncSource(IReferenceClock** pClock) {
  if (!pClock) return E_POINTER;
  CAutoLock lock(&m_lock);
  *pClock = m_clock;
  if (m_clock) m_clock->AddRef();
  return S_OK;
}

HRESULT CFilterGraph::SetDefaultSyncSource() {
  CAutoLock lock(&m_lock);
  // A filter that provides a clock (the audio renderer) drives the graph; else the system clock.
  CComPtr<IReferenceClock> clock;
  for (Entry& e : m_filters) {
    if (SUCCEEDED(e.filter->QueryInterface(IReferenceClock::kIID, reinterpret_cast<void**>(&clock))) && clock) break;
    clock.Release();
  }
  if (!clock) {
    HRESULT hr = S_OK;
    auto* system = new (std::nothrow) CSystemClock(nullptr, &hr);
    if (!system) return E_OUTOFMEMORY;
    system->NonDelegatingQueryInterface(IReferenceClock::kIID, reinterpret_cast<void**>(&clock));
  }
  return SetSyncSource(clock);
}

// ---- state ----

HRESULT CFilterGraph::ChangeState(FILTER_STATE target) {
  CAutoLock lock(&m_lock);
  if (target != State_Stopped && m_state == State_Stopped) {
    if (!m_clockChosen) {
      HRESULT hr = SetDefaultSyncSource();
      if (FAILED(hr)) return hr;
    }
    ArmCompletion();
  }
  if (target == State_Running && m_state == State_Stopped) {
    HRESULT hr = ChangeState(State_Paused);
    if (FAILED(hr)) return hr;
  }
  if (target == State_Paused && m_state == State_Running && m_clock) {
    REFERENCE_TIME now = 0;
    m_clock->GetTime(&now);
    m_pausedStreamTime = now - m_runStart;
  }
  if (target == State_Running) {
    REFERENCE_TIME now = 0;
    if (m_clock) m_clock->GetTime(&now);
    // Resuming keeps stream time continuous; a first run starts stream time a little ahead.
    m_runStart = m_hasRun ? now - m_pausedStreamTime : now + kRunLeadTime;
    m_hasRun = true;
  }
  std::vector<IBaseFilter*> filters;
  HRESULT hr = ResultOrResourceFailure([&] { filters = FiltersSinkFirst(); });
  if (FAILED(hr)) {
    if (target != State_Stopped) return hr;
    // Memory for the order ran out: a stop must still end every thread (a graph released while it
    // runs stops from its destructor), so the filters stop in the order they were added.
    for (Entry& e : m_filters) e.filter->Stop();
  }
  for (IBaseFilter* f : filters) {
    HRESULT h = target == State_Stopped ? f->Stop() : target == State_Paused ? f->Pause() : f->Run(m_runStart);
    if (FAILED(h) && SUCCEEDED(hr)) hr = h;
    // Stopping goes on through failures so that every thread ends; starting stops at the first.
    if (FAILED(h) && target != State_Stopped) break;
  }
  ReleaseAll(filters);
  if (FAILED(hr) && target != State_Stopped) {
    ChangeState(State_Stopped);
    return hr;
  }
  m_state = target;
  if (target == State_Stopped) {
    m_hasRun = false;
    m_pausedStreamTime = 0;
    std::lock_guard events(m_eventMutex);
    m_pendingSinks.clear();
    m_completionArmed = false;
  }
  return hr;
}

HRESULT CFilterGraph::Run() { return ChangeState(State_Running); }
HRESULT CFilterGraph::Run(REFERENCE_TIME) { return ChangeState(State_Running); }
HRESULT CFilterGraph::Pause() { return ChangeState(State_Paused); }
HRESULT CFilterGraph::Stop() { return ChangeState(State_Stopped); }

HRESULT CFilterGraph::StopWhenReady() {
  // Cue: pause so that the renderers show the picture at the current position, wait (bounded)
  // until they have it, then stop with that picture left on screen.
  constexpr DWORD kCueWaitMs = 3000;
  {
    CAutoLock lock(&m_lock);
    if (m_state != State_Paused) {
      HRESULT hr = ChangeState(State_Paused);
      if (FAILED(hr)) return hr;
    }
  }
  FILTER_STATE state;
  GetState(kCueWaitMs, &state);
  return Stop();
}

HRESULT CFilterGraph::GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* State) {
  if (!State) return E_POINTER;
  HRESULT result = S_OK;
  std::vector<IBaseFilter*> filters = Snapshot();
  for (IBaseFilter* f : filters) {
    FILTER_STATE fs;
    HRESULT hr = f->GetState(dwMilliSecsTimeout, &fs);
    if (FAILED(hr)) {
      result = hr;
      break;
    }
    if (hr == VFW_S_STATE_INTERMEDIATE) result = hr;
  }
  ReleaseAll(filters);
  CAutoLock lock(&m_lock);
  *State = m_state;
  return result;
}

HRESULT CFilterGraph::GetState(LONG msTimeout, OAFilterState* pfs) {
  if (!pfs) return E_POINTER;
  FILTER_STATE fs;
  HRESULT hr = GetState(msTimeout < 0 ? INFINITE : static_cast<DWORD>(msTimeout), &fs);
  *pfs = fs;
  return hr;
}

// ---- events ----

void CFilterGraph::ArmCompletion() {
  std::vector<IBaseFilter*> filters = Snapshot();
  std::vector<PendingSink> sinks;
  for (IBaseFilter* f : filters) {
    if (!IsSink(f)) continue;
    IUnknown* identity = nullptr;
    f->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity));
    if (identity) identity->Release();  // the graph holds the filter, so the identity stays valid
    sinks.push_back(PendingSink{f, identity});
  }
  std::lock_guard lock(m_eventMutex);
  m_pendingSinks = sinks;
  m_completionArmed = !sinks.empty();
  m_completionResult = S_OK;
  m_completionCode = 0;
  ReleaseAll(filters);
}

void CFilterGraph::QueueEvent(LONG code, LONG_PTR p1, LONG_PTR p2) {
  HWND hwnd = nullptr;
  UINT msg = 0;
  LONG_PTR instance = 0;
  {
    std::lock_guard lock(m_eventMutex);
    if (m_notifyFlags & AM_MEDIAEVENT_NONOTIFY) return;
    m_events.push_back(Event{code, p1, p2});
    m_eventCond.notify_all();
    hwnd = m_notifyWindow;
    msg = m_notifyMessage;
    instance = m_notifyInstance;
  }
  // Posted outside every lock: the window layer may run its own code while queueing.
  if (hwnd) PostMessage(hwnd, msg, 0, instance);
}

HRESULT CFilterGraph::Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) {
  if (EventCode == EC_COMPLETE) {
    auto* sender = reinterpret_cast<IBaseFilter*>(EventParam2);
    // The sender's identity, taken before the event lock: the same filter may reach us through
    // another of its interfaces (an aggregated filter).
    IUnknown* identity = nullptr;
    if (sender && SUCCEEDED(sender->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity))) && identity)
      identity->Release();  // the graph holds the filter
    HRESULT result;
    {
      std::lock_guard lock(m_eventMutex);
      if (!m_completionArmed) return S_OK;
      auto it = std::find_if(m_pendingSinks.begin(), m_pendingSinks.end(),
                             [&](const PendingSink& p) { return p.filter == sender; });
      if (it == m_pendingSinks.end() && identity)
        it = std::find_if(m_pendingSinks.begin(), m_pendingSinks.end(),
                          [&](const PendingSink& p) { return p.identity == identity; });
      if (it == m_pendingSinks.end() && sender == nullptr) it = m_pendingSinks.begin();
      // A filter that is not a pending sink (or one that already completed) does not count.
      if (it == m_pendingSinks.end()) return S_OK;
      m_pendingSinks.erase(it);
      if (FAILED(static_cast<HRESULT>(EventParam1)) && SUCCEEDED(m_completionResult))
        m_completionResult = static_cast<HRESULT>(EventParam1);
      if (!m_pendingSinks.empty()) return S_OK;
      m_completionArmed = false;
      m_completionCode = EC_COMPLETE;
      result = m_completionResult;
      m_eventCond.notify_all();
    }
    QueueEvent(EC_COMPLETE, result, 0);
    return S_OK;
  }
  if (EventCode == EC_ERRORABORT || EventCode == EC_USERABORT || EventCode == EC_STREAM_ERROR_STOPPED) {
    std::lock_guard lock(m_eventMutex);
    if (m_completionCode == 0) m_completionCode = EventCode;
    m_completionArmed = false;
    m_eventCond.notify_all();
  }
  QueueEvent(EventCode, EventParam1, EventParam2);
  return S_OK;
}

HRESULT CFilterGraph::GetEventHandle(OAEVENT*) { return E_NOTIMPL; }

HRESULT CFilterGraph::GetEvent(LONG* lEventCode, LONG_PTR* lParam1, LONG_PTR* lParam2, LONG msTimeout) {
  if (!lEventCode || !lParam1 || !lParam2) return E_POINTER;
  std::unique_lock lock(m_eventMutex);
  auto ready = [this] { return !m_events.empty(); };
  if (msTimeout < 0)
    m_eventCond.wait(lock, ready);
  else if (!m_eventCond.wait_for(lock, std::chrono::milliseconds(msTimeout), ready))
    return E_ABORT;
  Event e = m_events.front();
  m_events.pop_front();
  *lEventCode = e.code;
  *lParam1 = e.param1;
  *lParam2 = e.param2;
  return S_OK;
}

HRESULT CFilterGraph::WaitForCompletion(LONG msTimeout, LONG* pEvCode) {
  if (!pEvCode) return E_POINTER;
  *pEvCode = 0;
  {
    CAutoLock lock(&m_lock);
    if (m_state != State_Running) return VFW_E_WRONG_STATE;
  }
  std::unique_lock lock(m_eventMutex);
  auto done = [this] { return m_completionCode != 0; };
  if (msTimeout < 0)
    m_eventCond.wait(lock, done);
  else if (!m_eventCond.wait_for(lock, std::chrono::milliseconds(msTimeout), done))
    return E_ABORT;
  *pEvCode = m_completionCode;
  return S_OK;
}

HRESULT CFilterGraph::CancelDefaultHandling(LONG) { return E_NOTIMPL; }
HRESULT CFilterGraph::RestoreDefaultHandling(LONG) { return E_NOTIMPL; }
// No event of this runtime carries an allocated parameter.
HRESULT CFilterGraph::FreeEventParams(LONG, LONG_PTR, LONG_PTR) { return S_OK; }

HRESULT CFilterGraph::SetNotifyWindow(OAHWND hwnd, LONG lMsg, LONG_PTR lInstanceData) {
  std::lock_guard lock(m_eventMutex);
  m_notifyWindow = reinterpret_cast<HWND>(hwnd);
  m_notifyMessage = static_cast<UINT>(lMsg);
  m_notifyInstance = lInstanceData;
  return S_OK;
}

HRESULT CFilterGraph::SetNotifyFlags(LONG lNoNotifyFlags) {
  if (lNoNotifyFlags != 0 && lNoNotifyFlags != AM_MEDIAEVENT_NONOTIFY) return E_INVALIDARG;
  std::lock_guard lock(m_eventMutex);
  m_notifyFlags = lNoNotifyFlags;
  if (lNoNotifyFlags) m_events.clear();
  return S_OK;
}

HRESULT CFilterGraph::GetNotifyFlags(LONG* lplNoNotifyFlags) {
  if (!lplNoNotifyFlags) return E_POINTER;
  std::lock_guard lock(m_eventMutex);
  *lplNoNotifyFlags = m_notifyFlags;
  return S_OK;
}
