// Seeking of the filter graph: positions are those of the sinks, which pass requests upstream.
#include <algorithm>

#include "platform/atl/comptr.h"
#include "platform/dshow/filtergraph.h"
#include "platform/dshow/seeking.h"

std::vector<IMediaSeeking*> CFilterGraph::SeekingSinks() {
  std::vector<IBaseFilter*> filters = Snapshot();
  std::vector<IMediaSeeking*> sinks;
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
    IMediaSeeking* ms = nullptr;
    if (!feedsOthers && SUCCEEDED(f->QueryInterface(IMediaSeeking::kIID, reinterpret_cast<void**>(&ms))) && ms)
      sinks.push_back(ms);
  }
  ReleaseAll(filters);
  return sinks;
}

namespace {
void ReleaseSeeking(std::vector<IMediaSeeking*>& sinks) {
  for (IMediaSeeking* s : sinks) s->Release();
  sinks.clear();
}
}  // namespace

HRESULT CFilterGraph::GetCapabilities(DWORD* pCapabilities) {
  if (!pCapabilities) return E_POINTER;
  auto sinks = SeekingSinks();
  if (sinks.empty()) return E_NOTIMPL;
  // What every sink can do.
  DWORD caps = ~0u;
  HRESULT hr = S_OK;
  for (IMediaSeeking* s : sinks) {
    DWORD c = 0;
    HRESULT h = s->GetCapabilities(&c);
    if (FAILED(h)) {
      hr = h;
      caps = 0;
      break;
    }
    caps &= c;
  }
  ReleaseSeeking(sinks);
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

HRESULT CFilterGraph::IsFormatSupported(const GUID* pFormat) {
  if (!pFormat) return E_POINTER;
  return *pFormat == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

HRESULT CFilterGraph::QueryPreferredFormat(GUID* pFormat) {
  if (!pFormat) return E_POINTER;
  *pFormat = TIME_FORMAT_MEDIA_TIME;
  return S_OK;
}

HRESULT CFilterGraph::GetTimeFormat(GUID* pFormat) { return QueryPreferredFormat(pFormat); }

HRESULT CFilterGraph::IsUsingTimeFormat(const GUID* pFormat) { return IsFormatSupported(pFormat); }

HRESULT CFilterGraph::SetTimeFormat(const GUID* pFormat) {
  if (!pFormat) return E_POINTER;
  return *pFormat == TIME_FORMAT_MEDIA_TIME ? S_OK : E_INVALIDARG;
}

HRESULT CFilterGraph::GetDuration(LONGLONG* pDuration) {
  if (!pDuration) return E_POINTER;
  auto sinks = SeekingSinks();
  HRESULT hr = E_NOTIMPL;
  LONGLONG longest = 0;
  for (IMediaSeeking* s : sinks) {
    LONGLONG d = 0;
    if (SUCCEEDED(s->GetDuration(&d))) {
      longest = std::max(longest, d);
      hr = S_OK;
    }
  }
  ReleaseSeeking(sinks);
  if (SUCCEEDED(hr)) *pDuration = longest;
  return hr;
}

HRESULT CFilterGraph::GetStopPosition(LONGLONG* pStop) {
  if (!pStop) return E_POINTER;
  auto sinks = SeekingSinks();
  HRESULT hr = E_NOTIMPL;
  LONGLONG latest = 0;
  for (IMediaSeeking* s : sinks) {
    LONGLONG t = 0;
    if (SUCCEEDED(s->GetStopPosition(&t))) {
      latest = hr == S_OK ? std::max(latest, t) : t;
      hr = S_OK;
    }
  }
  ReleaseSeeking(sinks);
  if (SUCCEEDED(hr)) *pStop = latest;
  return hr;
}

HRESULT CFilterGraph::GetCurrentPosition(LONGLONG* pCurrent) {
  if (!pCurrent) return E_POINTER;
  auto sinks = SeekingSinks();
  HRESULT hr = E_NOTIMPL;
  for (IMediaSeeking* s : sinks)
    if (SUCCEEDED(hr = s->GetCurrentPosition(pCurrent))) break;
  ReleaseSeeking(sinks);
  return hr;
}

HRESULT CFilterGraph::ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                        const GUID* pSourceFormat) {
  return ConvertMediaTimeFormat(pTarget, pTargetFormat, Source, pSourceFormat);
}

HRESULT CFilterGraph::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) {
  CAutoLock lock(&m_lock);
  auto sinks = SeekingSinks();
  if (sinks.empty()) return E_NOTIMPL;
  // While running the graph pauses around the seek, so stream time restarts with the new segment.
  bool wasRunning = m_state == State_Running;
  if (wasRunning) ChangeState(State_Paused);
  HRESULT hr = E_NOTIMPL;
  for (IMediaSeeking* s : sinks) {
    LONGLONG cur = pCurrent ? *pCurrent : 0, stop = pStop ? *pStop : 0;
    HRESULT h = s->SetPositions(pCurrent ? &cur : nullptr, dwCurrentFlags, pStop ? &stop : nullptr, dwStopFlags);
    if (SUCCEEDED(h) || hr == E_NOTIMPL) hr = h;
  }
  ReleaseSeeking(sinks);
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
  auto sinks = SeekingSinks();
  HRESULT hr = E_NOTIMPL;
  for (IMediaSeeking* s : sinks) {
    HRESULT h = s->SetRate(dRate);
    if (SUCCEEDED(h) || hr == E_NOTIMPL) hr = h;
  }
  ReleaseSeeking(sinks);
  return hr;
}

HRESULT CFilterGraph::GetRate(double* pdRate) {
  if (!pdRate) return E_POINTER;
  auto sinks = SeekingSinks();
  HRESULT hr = sinks.empty() ? E_NOTIMPL : sinks.front()->GetRate(pdRate);
  ReleaseSeeking(sinks);
  return hr;
}

HRESULT CFilterGraph::GetPreroll(LONGLONG* pllPreroll) {
  if (!pllPreroll) return E_POINTER;
  *pllPreroll = 0;
  return S_OK;
}
