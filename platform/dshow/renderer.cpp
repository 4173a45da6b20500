/*
 * Implements a base renderer filter with one input pin, "In", whose calls are forwarded to the
 * filter. Stop, Pause and Run change m_State under m_InterfaceLock and bump m_stateEpoch to wake
 * waiters; Receive, on the streaming thread, blocks in WaitForRenderTime on m_waitMutex until the
 * sample's start time, a pause still, a frame step or a state change, then renders under
 * m_RendererLock. End of stream waits for the last sample's stop time and raises EC_COMPLETE once,
 * at once when running or at the next Run; stop and flush clear those flags.
 */
#include "platform/dshow/renderer.h"

#include <algorithm>
#include <chrono>
#include <cwchar>
#include <new>

// ---- CRendererInputPin ----

CRendererInputPin::CRendererInputPin(CBaseRenderer* pRenderer, HRESULT* phr, LPCWSTR Name)
    : CBaseInputPin("Renderer pin", pRenderer, &pRenderer->m_InterfaceLock, phr, Name), m_pRenderer(pRenderer) {}

// The renderer's disconnect work runs first; if it fails the base pin keeps its connection.
HRESULT CRendererInputPin::BreakConnect() {
  HRESULT hr = m_pRenderer->BreakConnect();
  if (FAILED(hr)) return hr;
  return CBaseInputPin::BreakConnect();
}

HRESULT CRendererInputPin::CompleteConnect(IPin* pReceivePin) {
  HRESULT hr = m_pRenderer->CompleteConnect(pReceivePin);
  if (FAILED(hr)) return hr;
  return CBaseInputPin::CompleteConnect(pReceivePin);
}

// The pin records the type before the renderer sees it, so a renderer failure leaves the pin's
// type set.
HRESULT CRendererInputPin::SetMediaType(const CMediaType* pmt) {
  HRESULT hr = CBaseInputPin::SetMediaType(pmt);
  if (FAILED(hr)) return hr;
  return m_pRenderer->SetMediaType(pmt);
}

HRESULT CRendererInputPin::CheckMediaType(const CMediaType* pmt) { return m_pRenderer->CheckMediaType(pmt); }

// Streaming starts in Pause through OnStartStreaming, not here.
HRESULT CRendererInputPin::Active() { return S_OK; }

HRESULT CRendererInputPin::Inactive() { return CBaseInputPin::Inactive(); }

HRESULT CRendererInputPin::Receive(IMediaSample* pSample) { return m_pRenderer->Receive(pSample); }

HRESULT CRendererInputPin::EndOfStream() {
  HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  return m_pRenderer->EndOfStream();
}

// The base pin's flush state is set before the renderer wakes its waiters; EndFlush undoes them in
// reverse order.
HRESULT CRendererInputPin::BeginFlush() {
  CBaseInputPin::BeginFlush();
  return m_pRenderer->BeginFlush();
}

HRESULT CRendererInputPin::EndFlush() {
  HRESULT hr = m_pRenderer->EndFlush();
  CBaseInputPin::EndFlush();
  return hr;
}

HRESULT CRendererInputPin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  CBasePin::NewSegment(tStart, tStop, dRate);
  return m_pRenderer->NewSegment(tStart, tStop, dRate);
}

// ---- CBaseRenderer ----

CBaseRenderer::CBaseRenderer(REFCLSID RenderClass, const char* pName, IUnknown* pUnk, HRESULT* phr)
    : CBaseFilter(pName, pUnk, &m_InterfaceLock, RenderClass) {
  // With nothrow a failed allocation leaves m_pInputPin null and reports E_OUTOFMEMORY through
  // phr.
  m_pInputPin.reset(new (std::nothrow) CRendererInputPin(this, phr, L"In"));
  if (!m_pInputPin && phr) *phr = E_OUTOFMEMORY;
}

CBaseRenderer::~CBaseRenderer() = default;

HRESULT CBaseRenderer::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IMediaSeeking::kIID) {
    CAutoLock lock(&m_InterfaceLock);
    // The seeking object is created on first request under the interface lock and kept for later
    // queries, media times and end of stream.
    if (!m_pPosition) {
      HRESULT hr = S_OK;
      m_pPosition.reset(new (std::nothrow)
                            CRendererPosPassThru("Renderer seeking", GetOwner(), &hr, m_pInputPin.get()));
      if (!m_pPosition) return E_OUTOFMEMORY;
    }
    return m_pPosition->NonDelegatingQueryInterface(riid, ppv);
  }
  if (riid == IAMFilterMiscFlags::kIID) return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

CBasePin* CBaseRenderer::GetPin(int n) { return n == 0 ? m_pInputPin.get() : nullptr; }

HRESULT CBaseRenderer::FindPin(LPCWSTR Id, IPin** ppPin) {
  if (!Id || !ppPin) return E_POINTER;
  if (std::wcscmp(Id, L"In") == 0) {
    *ppPin = m_pInputPin.get();
    (*ppPin)->AddRef();
    return S_OK;
  }
  *ppPin = nullptr;
  return VFW_E_NOT_FOUND;
}

// Waiters compare m_stateEpoch with the value they saw, so each bump releases every one of them.
void CBaseRenderer::WakeWaiters() {
  std::lock_guard lock(m_waitMutex);
  ++m_stateEpoch;
  m_waitCond.notify_all();
}

HRESULT CBaseRenderer::Stop() {
  CAutoLock lock(&m_InterfaceLock);
  if (m_State == State_Stopped) return S_OK;
  m_State = State_Stopped;
  // A Receive held in pause or waiting for its time returns now.
  WakeWaiters();
  m_pInputPin->Inactive();
  {
    // Taking m_RendererLock waits for a DoRenderSample in progress before OnStopStreaming runs.
    CAutoLock renderLock(&m_RendererLock);
    if (m_bStreaming) {
      m_bStreaming = false;
      OnStopStreaming();
    }
  }
  m_bEOS = false;
  m_bEOSDelivered = false;
  m_bAbort = false;
  {
    std::lock_guard wait(m_waitMutex);
    m_bStillShown = false;
    m_stepFrames = 0;
  }
  if (m_pPosition) m_pPosition->ResetMediaTime();
  return S_OK;
}

HRESULT CBaseRenderer::GetState(DWORD dwMSecs, FILTER_STATE* State) {
  if (!State) return E_POINTER;
  *State = m_State;
  // Only a connected renderer that renders while paused has a still to wait for; others answer at
  // once.
  if (m_State != State_Paused || !RenderWhilePaused() || !m_pInputPin->IsConnected()) return S_OK;
  std::unique_lock lock(m_waitMutex);
  auto cued = [&] { return m_bStillShown || m_bEOS || m_State != State_Paused || m_bFlushing; };
  if (dwMSecs == INFINITE)
    m_waitCond.wait(lock, cued);
  else
    m_waitCond.wait_for(lock, std::chrono::milliseconds(dwMSecs), cued);
  *State = m_State;
  // VFW_S_STATE_INTERMEDIATE when the timeout passed before a still, end of stream, state change
  // or flush.
  return cued() ? S_OK : VFW_S_STATE_INTERMEDIATE;
}

HRESULT CBaseRenderer::Pause() {
  CAutoLock lock(&m_InterfaceLock);
  if (m_State == State_Paused) return S_OK;
  if (m_State == State_Stopped) {
    if (m_pInputPin->IsConnected()) {
      HRESULT hr = OnStartStreaming();
      if (FAILED(hr)) return hr;
      m_bStreaming = true;
    }
    m_bEOS = false;
    m_bEOSDelivered = false;
    m_bAbort = false;
  }
  m_State = State_Paused;
  WakeWaiters();
  // An unconnected renderer has nothing to wait for: it is complete at once when run.
  if (!m_pInputPin->IsConnected()) m_bEOS = true;
  return S_OK;
}

HRESULT CBaseRenderer::Run(REFERENCE_TIME StartTime) {
  CAutoLock lock(&m_InterfaceLock);
  if (m_State == State_Running) return S_OK;
  if (m_State == State_Stopped) {
    // Running from stop passes through Pause so streaming starts first.
    HRESULT hr = Pause();
    if (FAILED(hr)) return hr;
  }
  {
    std::lock_guard wait(m_waitMutex);
    m_tStart = StartTime;
  }
  m_State = State_Running;
  WakeWaiters();
  // An end of stream received while paused is reported now.
  if (m_bEOS) SendEndOfStream();
  return S_OK;
}

HRESULT CBaseRenderer::WaitForRenderTime(IMediaSample* pMediaSample, bool* inPause) {
  *inPause = false;
  std::unique_lock lock(m_waitMutex);
  LONG epoch = m_stateEpoch;
  // The loop rechecks state after every wake, which may be a timeout, a state change or a spurious
  // wake.
  for (;;) {
    if (m_State == State_Stopped || m_bFlushing) return S_FALSE;
    if (m_State == State_Paused) {
      // In pause a sample passes when a step is pending, or as the first still of the pause when
      // the renderer renders while paused.
      if (m_stepFrames > 0 || (RenderWhilePaused() && !m_bStillShown)) {
        *inPause = true;
        return S_OK;
      }
      // Held until run, stop, flush or a frame step.
      m_waitCond.wait(lock, [&] { return m_stateEpoch != epoch; });
      epoch = m_stateEpoch;
      continue;
    }
    REFERENCE_TIME start = 0, stop = 0;
    IReferenceClock* clock = m_pClock;
    // Without a clock or a time stamp the sample is rendered at once.
    if (!clock || FAILED(pMediaSample->GetTime(&start, &stop))) return S_OK;
    REFERENCE_TIME now = 0;
    if (FAILED(clock->GetTime(&now))) return S_OK;
    REFERENCE_TIME due = m_tStart + start;
    if (now >= due) return S_OK;
    // Sleeps in slices of at most 50 ms: 2,000,000 units (200 ms) away gives four waits, each
    // followed by a fresh clock read.
    auto wait = std::chrono::microseconds((due - now) / 10);
    if (m_waitCond.wait_for(lock, std::min(wait, std::chrono::microseconds(50000)),
                            [&] { return m_stateEpoch != epoch; }))
      epoch = m_stateEpoch;
  }
}

HRESULT CBaseRenderer::StepFrames(DWORD frames) {
  if (frames == 0) return E_INVALIDARG;
  // Steps are accepted only in pause; the epoch bump releases a Receive held there.
  if (m_State != State_Paused) return VFW_E_WRONG_STATE;
  std::lock_guard lock(m_waitMutex);
  m_stepFrames = frames;
  ++m_stateEpoch;
  m_waitCond.notify_all();
  return S_OK;
}

void CBaseRenderer::CancelFrameStep() {
  std::lock_guard lock(m_waitMutex);
  m_stepFrames = 0;
}

HRESULT CBaseRenderer::Receive(IMediaSample* pMediaSample) {
  HRESULT hr = m_pInputPin->CBaseInputPin::Receive(pMediaSample);
  if (hr != S_OK) return hr;
  if (m_bEOS) return VFW_E_SAMPLE_REJECTED_EOS;
  if (m_bAbort) return VFW_E_RUNTIME_ERROR;
  // Preroll samples are accepted without waiting or rendering.
  if (m_pInputPin->SampleProps()->dwSampleFlags & AM_SAMPLE_PREROLL) return S_OK;
  bool inPause = false;
  hr = WaitForRenderTime(pMediaSample, &inPause);
  // A wait ended by stop or flush drops the sample: VFW_E_WRONG_STATE when stopped, S_FALSE
  // otherwise.
  if (hr != S_OK) return m_State == State_Stopped ? VFW_E_WRONG_STATE : S_FALSE;
  CAutoLock renderLock(&m_RendererLock);
  // Checked again because Stop may have run between the wait and taking the lock.
  if (m_State == State_Stopped) return VFW_E_WRONG_STATE;
  REFERENCE_TIME start = 0, stop = 0;
  if (SUCCEEDED(pMediaSample->GetTime(&start, &stop))) {
    m_lastSampleTime = start;
    m_lastSampleStop = stop;
    if (m_pPosition) m_pPosition->RegisterMediaTime(start, stop);
  }
  hr = DoRenderSample(pMediaSample);
  if (FAILED(hr)) {
    // A renderer that cannot go on stops the graph's playback: tell the application.
    m_bAbort = true;
    NotifyEvent(EC_ERRORABORT, hr, 0);
    return hr;
  }
  if (inPause) {
    bool stepDone = false;
    {
      std::lock_guard lock(m_waitMutex);
      // The still of a new position is the frame a step starts from, not one of its frames.
      const bool still = RenderWhilePaused() && !m_bStillShown;
      m_bStillShown = true;
      if (!still && m_stepFrames > 0) stepDone = --m_stepFrames == 0;
      m_waitCond.notify_all();  // a GetState waiting for the still
    }
    // Example: StepFrames(2) after the still lets two frames render, and the second brings
    // m_stepFrames to 0 and sends the event, outside m_waitMutex.
    if (stepDone) NotifyEvent(EC_STEP_COMPLETE, FALSE, 0);
  }
  return S_OK;
}

void CBaseRenderer::SendEndOfStream() {
  // m_bEOSDelivered makes EC_COMPLETE fire once until stop or flush clears it; an aborted renderer
  // sends none.
  if (m_bEOSDelivered || m_bAbort) return;
  m_bEOSDelivered = true;
  if (m_pPosition) m_pPosition->EOS();
  NotifyEvent(EC_COMPLETE, S_OK, 0);
}

void CBaseRenderer::WaitForEndTime() {
  std::unique_lock lock(m_waitMutex);
  LONG epoch = m_stateEpoch;
  for (;;) {
    IReferenceClock* clock = m_pClock;
    if (m_State != State_Running || m_bFlushing || !clock) return;
    REFERENCE_TIME now = 0;
    if (FAILED(clock->GetTime(&now))) return;
    // Example: a start of 1000 and a last stop of 500000 make the stream due to end at clock
    // 501000.
    REFERENCE_TIME due = m_tStart + m_lastSampleStop;
    if (now >= due) return;
    auto wait = std::chrono::microseconds((due - now) / 10);
    if (m_waitCond.wait_for(lock, std::min(wait, std::chrono::microseconds(50000)),
                            [&] { return m_stateEpoch != epoch; }))
      return;  // stopped, paused or flushed meanwhile
  }
}

HRESULT CBaseRenderer::EndOfStream() {
  // The stream ends when its last sample has been presented for its whole duration; the wait
  // holds no filter lock, so a stop can interrupt it.
  WaitForEndTime();
  CAutoLock lock(&m_InterfaceLock);
  if (m_State == State_Stopped) return S_OK;
  m_bEOS = true;
  // Sent now when running, or when run from pause.
  if (m_State == State_Running) SendEndOfStream();
  return S_OK;
}

HRESULT CBaseRenderer::BeginFlush() {
  {
    std::lock_guard lock(m_waitMutex);
    m_bFlushing = true;
    ++m_stateEpoch;
    m_waitCond.notify_all();
  }
  return S_OK;
}

HRESULT CBaseRenderer::EndFlush() {
  // Holding m_RendererLock keeps a sample from being rendered while the flags are reset.
  CAutoLock renderLock(&m_RendererLock);
  {
    std::lock_guard lock(m_waitMutex);
    m_bFlushing = false;
    m_bStillShown = false;
  }
  m_bEOS = false;
  m_bEOSDelivered = false;
  m_bAbort = false;
  if (m_pPosition) m_pPosition->ResetMediaTime();
  return S_OK;
}
