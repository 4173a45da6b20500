// Seeking of the filter graph: positions are those of the sinks, which pass requests upstream.
#include <algorithm>

#include "platform/atl/comptr.h"
#include "platform/dshow/filtergraph.h"
#include "platform/dshow/seeking.h"

std::vector<CComPtr<IMediaSeeking>> CFilterGraph::SeekingSinks() {
  std::vector<IBaseFilter*> filters = Snapshot();
  std::vector<CComPtr<IMediaSeeking>> sinks;
  for (IBaseFilter* f : filters) {
    // A sink here: a renderer, or a filter none of whose outputs is connected.
    bool feedsOthers = false;
    CComPtr<IEnumPins> pins;
    if (SUCCEEDED(f->EnumPins(&pins)) && pins) {
      for (int guard = 0; guard < 10000; ++guard) {
        CComPtr<IPin> pin;
        if (pins->Next(1, &pin, nullptr) != S_OK || !pin) break;
        PIN_DIRECTION dir;
        CComPtr<IPin> peer;
        if (SUCCEEDED(pin->QueryDirection(&dir)) && dir == PINDIR_OUTPUT && SUCCEEDED(pin->ConnectedTo(&peer)) && peer)
          feedsOthers = true;
      }
    }
    CComPtr<IMediaSeeking> ms;
    if (!feedsOthers && SUCCEEDED(f->QueryInterface(IMediaSeeking::kIID, reinterpret_cast<void**>(&ms.p))) && ms)
      sinks.push_back(std::move(ms));
  }
  ReleaseAll(filters);
  return sinks;
}

namespace {

// Asks every sink in turn; ask(sink) returns false to stop. The graph's answer is E_NOTIMPL when
// no sink seeks, else what the asking folded into hr.
template <class Ask>
HRESULT AskEverySink(const std::vector<CComPtr<IMediaSeeking>>& sinks, Ask ask) {
  if (sinks.empty()) return E_NOTIMPL;
  for (IMediaSeeking* s : sinks)
    if (!ask(s)) break;
  return S_OK;
}

// The latest of the times the sinks give (durations, stop positions): sinks that cannot tell are
// passed over; E_NOTIMPL when none tells.
HRESULT LatestOverSinks(const std::vector<CComPtr<IMediaSeeking>>& sinks, LONGLONG* pTime,
                        HRESULT (IMediaSeeking::*get)(LONGLONG*)) {
  HRESULT hr = E_NOTIMPL;
  LONGLONG latest = 0;
  AskEverySink(sinks, [&](IMediaSeeking* s) {
    LONGLONG t = 0;
    if (SUCCEEDED((s->*get)(&t))) {
      latest = hr == S_OK ? std::max(latest, t) : t;
      hr = S_OK;
    }
    return true;
  });
  if (SUCCEEDED(hr)) *pTime = latest;
  return hr;
}

// Tells every sink the same thing: the graph succeeds when one sink did (the last success is
// returned), else it gives the first sink's failure.
template <class Tell>
HRESULT TellEverySink(const std::vector<CComPtr<IMediaSeeking>>& sinks, Tell tell) {
  HRESULT hr = E_NOTIMPL;
  AskEverySink(sinks, [&](IMediaSeeking* s) {
    const HRESULT h = tell(s);
    if (SUCCEEDED(h) || hr == E_NOTIMPL) hr = h;
    return true;
  });
  return hr;
}

}  // namespace

HRESULT CFilterGraph::GetCapabilities(DWORD* pCapabilities) {
  if (!pCapabilities) return E_POINTER;
  // What every sink can do; nothing once one cannot tell.
  DWORD caps = ~0u;
  HRESULT hr = S_OK;
  const HRESULT asked = AskEverySink(SeekingSinks(), [&](IMediaSeeking* s) {
    DWORD c = 0;
    hr = s->GetCapabilities(&c);
    caps = SUCCEEDED(hr) ? caps & c : 0;
    return SUCCEEDED(hr);
  });
  if (FAILED(asked)) return asked;
  *pCapabilities = caps;
  return hr;
}

HRESULT CFilterGraph::CheckCapabilities(DWORD* pCapabilities) {
  if (!pCapabilities) return E_POINTER;
  DWORD caps = 0;
  HRESULT hr = GetCapabilities(&caps);
  if (FAILED(hr)) return hr;
  return MaskCapabilities(pCapabilities, caps);
}

HRESULT CFilterGraph::GetDuration(LONGLONG* pDuration) {
  if (!pDuration) return E_POINTER;
  return LatestOverSinks(SeekingSinks(), pDuration, &IMediaSeeking::GetDuration);
}

HRESULT CFilterGraph::GetStopPosition(LONGLONG* pStop) {
  if (!pStop) return E_POINTER;
  return LatestOverSinks(SeekingSinks(), pStop, &IMediaSeeking::GetStopPosition);
}

HRESULT CFilterGraph::GetCurrentPosition(LONGLONG* pCurrent) {
  if (!pCurrent) return E_POINTER;
  // The first sink that can tell.
  HRESULT hr = E_NOTIMPL;
  AskEverySink(SeekingSinks(), [&](IMediaSeeking* s) { return FAILED(hr = s->GetCurrentPosition(pCurrent)); });
  return hr;
}

HRESULT CFilterGraph::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) {
  CAutoLock lock(&m_lock);
  auto sinks = SeekingSinks();
  if (sinks.empty()) return E_NOTIMPL;
  // While running the graph pauses around the seek, so stream time restarts with the new segment.
  bool wasRunning = m_state == State_Running;
  if (wasRunning) ChangeState(State_Paused);
  // Each sink gets its own copy of the times: a sink may write back where it landed.
  HRESULT hr = TellEverySink(sinks, [&](IMediaSeeking* s) {
    LONGLONG cur = pCurrent ? *pCurrent : 0, stop = pStop ? *pStop : 0;
    return s->SetPositions(pCurrent ? &cur : nullptr, dwCurrentFlags, pStop ? &stop : nullptr, dwStopFlags);
  });
  if ((dwCurrentFlags & AM_SEEKING_PositioningBitsMask) != AM_SEEKING_NoPositioning) {
    // Sinks complete again after a seek.
    ArmCompletion();
    m_hasRun = false;
    m_pausedStreamTime = 0;
  }
  if (wasRunning) {
    HRESULT h = ChangeState(State_Running);
    if (SUCCEEDED(hr) && FAILED(h)) hr = h;
  }
  return hr;
}

HRESULT CFilterGraph::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) {
  HRESULT hr = S_OK;
  if (pCurrent) hr = GetCurrentPosition(pCurrent);
  if (SUCCEEDED(hr) && pStop) hr = GetStopPosition(pStop);
  return hr;
}

HRESULT CFilterGraph::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) {
  if (pEarliest) *pEarliest = 0;
  if (pLatest) return GetDuration(pLatest);
  return S_OK;
}

HRESULT CFilterGraph::SetRate(double dRate) {
  if (dRate <= 0.0) return E_INVALIDARG;
  return TellEverySink(SeekingSinks(), [&](IMediaSeeking* s) { return s->SetRate(dRate); });
}

HRESULT CFilterGraph::GetRate(double* pdRate) {
  if (!pdRate) return E_POINTER;
  // The first sink's rate: every sink was told the same.
  HRESULT hr = E_NOTIMPL;
  AskEverySink(SeekingSinks(), [&](IMediaSeeking* s) {
    hr = s->GetRate(pdRate);
    return false;
  });
  return hr;
}

HRESULT CFilterGraph::GetPreroll(LONGLONG* pllPreroll) {
  if (!pllPreroll) return E_POINTER;
  *pllPreroll = 0;
  return S_OK;
}
