/*
 * Implements the seeking objects that filters use. The time-only seeker accepts nothing but media
 * time and converts by copying. The pass-through forwards every IMediaSeeking call to the
 * connected peer pin. Its renderer variant overrides the current position with the media time of
 * the last rendered sample, then a pending seek target, then what upstream reports. The source
 * seeker keeps start, stop and rate under the filter's lock and applies changes through
 * ChangeStart, ChangeStop and ChangeRate after the lock is released.
 */
#include "platform/dshow/seeking.h"

// Keeps only the asked bits that are available: asked 0x7 of available 0x5 leaves 0x5 and gives
// S_FALSE, asked 0x8 leaves 0 and gives E_FAIL, and asked 0 stays 0 and gives S_OK.
HRESULT MaskCapabilities(DWORD* pCapabilities, DWORD available) {
  if (!pCapabilities) return E_POINTER;
  DWORD asked = *pCapabilities;
  *pCapabilities &= available;
  return *pCapabilities == asked ? S_OK : (*pCapabilities ? S_FALSE : E_FAIL);
}

// ---- CMediaTimeSeeking ----

HRESULT CMediaTimeSeeking::IsFormatSupported(const GUID* pFormat) {
  if (!pFormat) return E_POINTER;
  return IsMediaTimeFormat(pFormat) ? S_OK : S_FALSE;
}

HRESULT CMediaTimeSeeking::IsUsingTimeFormat(const GUID* pFormat) { return IsFormatSupported(pFormat); }

HRESULT CMediaTimeSeeking::QueryPreferredFormat(GUID* pFormat) {
  if (!pFormat) return E_POINTER;
  *pFormat = TIME_FORMAT_MEDIA_TIME;
  return S_OK;
}

HRESULT CMediaTimeSeeking::GetTimeFormat(GUID* pFormat) { return QueryPreferredFormat(pFormat); }

HRESULT CMediaTimeSeeking::SetTimeFormat(const GUID* pFormat) {
  if (!pFormat) return E_POINTER;
  return IsMediaTimeFormat(pFormat) ? S_OK : E_INVALIDARG;
}

HRESULT CMediaTimeSeeking::ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                             const GUID* pSourceFormat) {
  if (!pTarget) return E_POINTER;
  // A null format stands for the current one, which is always media time, so the value passes
  // through unchanged.
  const bool targetOk = !pTargetFormat || IsMediaTimeFormat(pTargetFormat);
  const bool sourceOk = !pSourceFormat || IsMediaTimeFormat(pSourceFormat);
  if (!targetOk || !sourceOk) return E_INVALIDARG;
  *pTarget = Source;
  return S_OK;
}

// ---- CPosPassThru ----

CPosPassThru::CPosPassThru(const char* pName, IUnknown* pUnk, HRESULT*, IPin* pPin)
    : CUnknown(pName, pUnk), m_pPin(pPin) {}

HRESULT CPosPassThru::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IMediaSeeking::kIID) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CPosPassThru::GetPeerSeeking(IMediaSeeking** ppMS) {
  *ppMS = nullptr;
  if (!m_pPin) return E_NOTIMPL;
  IPin* peer = nullptr;
  if (FAILED(m_pPin->ConnectedTo(&peer)) || !peer) return VFW_E_NOT_CONNECTED;
  HRESULT hr = peer->QueryInterface(IMediaSeeking::kIID, reinterpret_cast<void**>(ppMS));
  peer->Release();
  // Any failure of the query, not only E_NOINTERFACE, is reported as E_NOTIMPL.
  return FAILED(hr) ? E_NOTIMPL : S_OK;
}

// Looks the peer up afresh on each call, so a reconnected pin is followed. Returns the peer's
// result, or the lookup's failure.
#define SCISSEL_FORWARD_SEEKING(call) \
  IMediaSeeking* ms = nullptr;        \
  HRESULT hr = GetPeerSeeking(&ms);   \
  if (FAILED(hr)) return hr;          \
  hr = ms->call;                      \
  ms->Release();                      \
  return hr

HRESULT CPosPassThru::GetCapabilities(DWORD* p) { SCISSEL_FORWARD_SEEKING(GetCapabilities(p)); }
HRESULT CPosPassThru::CheckCapabilities(DWORD* p) { SCISSEL_FORWARD_SEEKING(CheckCapabilities(p)); }
HRESULT CPosPassThru::IsFormatSupported(const GUID* p) { SCISSEL_FORWARD_SEEKING(IsFormatSupported(p)); }
HRESULT CPosPassThru::QueryPreferredFormat(GUID* p) { SCISSEL_FORWARD_SEEKING(QueryPreferredFormat(p)); }
HRESULT CPosPassThru::GetTimeFormat(GUID* p) { SCISSEL_FORWARD_SEEKING(GetTimeFormat(p)); }
HRESULT CPosPassThru::IsUsingTimeFormat(const GUID* p) { SCISSEL_FORWARD_SEEKING(IsUsingTimeFormat(p)); }
HRESULT CPosPassThru::SetTimeFormat(const GUID* p) { SCISSEL_FORWARD_SEEKING(SetTimeFormat(p)); }
HRESULT CPosPassThru::GetDuration(LONGLONG* p) { SCISSEL_FORWARD_SEEKING(GetDuration(p)); }
HRESULT CPosPassThru::GetStopPosition(LONGLONG* p) { SCISSEL_FORWARD_SEEKING(GetStopPosition(p)); }
HRESULT CPosPassThru::GetCurrentPosition(LONGLONG* p) { SCISSEL_FORWARD_SEEKING(GetCurrentPosition(p)); }
HRESULT CPosPassThru::ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                        const GUID* pSourceFormat) {
  SCISSEL_FORWARD_SEEKING(ConvertTimeFormat(pTarget, pTargetFormat, Source, pSourceFormat));
}
HRESULT CPosPassThru::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) {
  SCISSEL_FORWARD_SEEKING(SetPositions(pCurrent, dwCurrentFlags, pStop, dwStopFlags));
}
HRESULT CPosPassThru::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) {
  SCISSEL_FORWARD_SEEKING(GetPositions(pCurrent, pStop));
}
HRESULT CPosPassThru::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) {
  SCISSEL_FORWARD_SEEKING(GetAvailable(pEarliest, pLatest));
}
HRESULT CPosPassThru::SetRate(double d) { SCISSEL_FORWARD_SEEKING(SetRate(d)); }
HRESULT CPosPassThru::GetRate(double* p) { SCISSEL_FORWARD_SEEKING(GetRate(p)); }
HRESULT CPosPassThru::GetPreroll(LONGLONG* p) { SCISSEL_FORWARD_SEEKING(GetPreroll(p)); }

#undef SCISSEL_FORWARD_SEEKING

// ---- CRendererPosPassThru ----

CRendererPosPassThru::CRendererPosPassThru(const char* pName, IUnknown* pUnk, HRESULT* phr, IPin* pPin)
    : CPosPassThru(pName, pUnk, phr, pPin) {}

HRESULT CRendererPosPassThru::RegisterMediaTime(IMediaSample* pMediaSample) {
  REFERENCE_TIME start = 0, stop = 0;
  HRESULT hr = pMediaSample->GetTime(&start, &stop);
  if (FAILED(hr)) return hr;
  return RegisterMediaTime(start, stop);
}

HRESULT CRendererPosPassThru::RegisterMediaTime(LONGLONG start, LONGLONG stop) {
  CAutoLock lock(&m_PositionLock);
  // Sample times are relative to the segment; the segment start makes them media positions.
  LONGLONG segment = 0;
  if (m_pPin) {
    // The segment start comes only from a pin that is a CBasePin; a null or other pin adds 0.
    // Example: a sample starting at 2s in a segment that starts at 10s is recorded as 12s.
    if (auto* pin = dynamic_cast<CBasePin*>(m_pPin)) segment = pin->CurrentStartTime();
  }
  m_StartMedia = start + segment;
  m_EndMedia = stop + segment;
  // A rendered sample ends any reset or pending seek, so the current position comes from this
  // sample again.
  m_bReset = false;
  m_bPending = false;
  return S_OK;
}

HRESULT CRendererPosPassThru::ResetMediaTime() {
  CAutoLock lock(&m_PositionLock);
  // Only the first reset after rendering saves the last rendered start. A later reset keeps the
  // pending value, which may be a seek target from SetPositions.
  if (!m_bReset) {
    m_Pending = m_StartMedia;
    m_bPending = true;
  }
  m_bReset = true;
  return S_OK;
}

HRESULT CRendererPosPassThru::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                                           DWORD dwStopFlags) {
  LONGLONG before = 0;
  const DWORD positioning = dwCurrentFlags & AM_SEEKING_PositioningBitsMask;
  // The relative base must be read before the seek moves the position. Example: at 5s, a relative
  // 2s seek records 7s as pending.
  if (positioning == AM_SEEKING_RelativePositioning) GetCurrentPosition(&before);
  HRESULT hr = CPosPassThru::SetPositions(pCurrent, dwCurrentFlags, pStop, dwStopFlags);
  // Incremental or no positioning leaves the tracked position alone.
  if (SUCCEEDED(hr) && pCurrent &&
      (positioning == AM_SEEKING_AbsolutePositioning || positioning == AM_SEEKING_RelativePositioning)) {
    CAutoLock lock(&m_PositionLock);
    m_Pending = positioning == AM_SEEKING_AbsolutePositioning ? *pCurrent : before + *pCurrent;
    m_bPending = true;
    m_bReset = true;
  }
  return hr;
}

HRESULT CRendererPosPassThru::EOS() {
  LONGLONG stop = 0;
  // At end of stream the position becomes the stop position; if upstream cannot give it, the last
  // sample's times stay.
  if (SUCCEEDED(GetStopPosition(&stop))) {
    CAutoLock lock(&m_PositionLock);
    m_StartMedia = m_EndMedia = stop;
    m_bReset = false;
  }
  return S_OK;
}

HRESULT CRendererPosPassThru::GetCurrentPosition(LONGLONG* pCurrent) {
  if (!pCurrent) return E_POINTER;
  {
    CAutoLock lock(&m_PositionLock);
    // Priority: the last rendered sample, then a pending seek target, then upstream.
    if (!m_bReset) {
      *pCurrent = m_StartMedia;
      return S_OK;
    }
    if (m_bPending) {
      *pCurrent = m_Pending;
      return S_OK;
    }
  }
  // Nothing rendered yet: where upstream is, or else where it was asked to start.
  HRESULT hr = CPosPassThru::GetCurrentPosition(pCurrent);
  if (SUCCEEDED(hr)) return hr;
  LONGLONG stop = 0;
  // A source seeker answers the current position with E_NOTIMPL, so its start from GetPositions is
  // used instead. If both fail, the first failure is returned.
  HRESULT hrPositions = GetPositions(pCurrent, &stop);
  return SUCCEEDED(hrPositions) ? S_OK : hr;
}

// ---- CSourceSeeking ----

CSourceSeeking::CSourceSeeking(const char*, IUnknown*, HRESULT*, CCritSec* pLock)
    : m_rtDuration(static_cast<REFERENCE_TIME>(0)),
      m_rtStart(static_cast<REFERENCE_TIME>(0)),
      m_rtStop(static_cast<REFERENCE_TIME>(0)),
      m_dwSeekingCaps(AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards | AM_SEEKING_CanSeekAbsolute |
                      AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration),
      m_pLock(pLock) {}

HRESULT CSourceSeeking::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IMediaSeeking::kIID) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
  *ppv = nullptr;
  return E_NOINTERFACE;
}

HRESULT CSourceSeeking::GetDuration(LONGLONG* pDuration) {
  if (!pDuration) return E_POINTER;
  CAutoLock lock(m_pLock);
  *pDuration = m_rtDuration;
  return S_OK;
}

HRESULT CSourceSeeking::GetStopPosition(LONGLONG* pStop) {
  if (!pStop) return E_POINTER;
  CAutoLock lock(m_pLock);
  *pStop = m_rtStop;
  return S_OK;
}

HRESULT CSourceSeeking::GetCurrentPosition(LONGLONG*) {
  // The renderer knows where playback is; a source only knows where it started.
  return E_NOTIMPL;
}

// The capabilities set in the constructor leave out getting the current position, which matches
// GetCurrentPosition.
HRESULT CSourceSeeking::GetCapabilities(DWORD* pCapabilities) {
  if (!pCapabilities) return E_POINTER;
  *pCapabilities = m_dwSeekingCaps;
  return S_OK;
}

HRESULT CSourceSeeking::CheckCapabilities(DWORD* pCapabilities) {
  if (!pCapabilities) return E_POINTER;
  return MaskCapabilities(pCapabilities, m_dwSeekingCaps);
}

HRESULT CSourceSeeking::SetPositions(LONGLONG* pCurrent, DWORD CurrentFlags, LONGLONG* pStop, DWORD StopFlags) {
  DWORD startBits = CurrentFlags & AM_SEEKING_PositioningBitsMask;
  DWORD stopBits = StopFlags & AM_SEEKING_PositioningBitsMask;
  // A positioning flag with a null pointer fails before any state changes.
  if (startBits && !pCurrent) return E_POINTER;
  if (stopBits && !pStop) return E_POINTER;
  bool startChanged = false, stopChanged = false;
  {
    CAutoLock lock(m_pLock);
    if (startBits) {
      // Absolute takes the value and relative adds it to the current start. Incremental computes
      // the current start but never stores it, so it changes nothing.
      REFERENCE_TIME start = startBits == AM_SEEKING_AbsolutePositioning   ? *pCurrent
                             : startBits == AM_SEEKING_RelativePositioning ? m_rtStart + *pCurrent
                                                                           : m_rtStart.m_time;
      if (startBits != AM_SEEKING_IncrementalPositioning) {
        m_rtStart = start;
        startChanged = true;
      }
    }
    if (stopBits) {
      // An incremental stop is relative to the start, taken after any start change above: start
      // absolute 10s with stop incremental 5s gives stop 15s.
      REFERENCE_TIME stop = stopBits == AM_SEEKING_AbsolutePositioning   ? *pStop
                            : stopBits == AM_SEEKING_RelativePositioning ? m_rtStop + *pStop
                                                                         : m_rtStart + *pStop;
      m_rtStop = stop;
      stopChanged = true;
    }
    // ReturnTime writes the stored values back while still under the lock.
    if (startChanged && (CurrentFlags & AM_SEEKING_ReturnTime)) *pCurrent = m_rtStart;
    if (stopChanged && (StopFlags & AM_SEEKING_ReturnTime)) *pStop = m_rtStop;
  }
  // Outside the lock: the change may stop and restart the streaming thread.
  HRESULT hr = S_OK;
  // ChangeStop runs only if ChangeStart succeeded; the new times stay stored either way.
  if (startChanged) hr = ChangeStart();
  if (SUCCEEDED(hr) && stopChanged) hr = ChangeStop();
  return hr;
}

HRESULT CSourceSeeking::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) {
  CAutoLock lock(m_pLock);
  if (pCurrent) *pCurrent = m_rtStart;
  if (pStop) *pStop = m_rtStop;
  return S_OK;
}

HRESULT CSourceSeeking::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) {
  CAutoLock lock(m_pLock);
  // The whole stream, from 0 to the duration, counts as available.
  if (pEarliest) *pEarliest = 0;
  if (pLatest) *pLatest = m_rtDuration;
  return S_OK;
}

HRESULT CSourceSeeking::SetRate(double dRate) {
  // Zero and negative rates are rejected before anything is stored.
  if (dRate <= 0.0) return E_INVALIDARG;
  {
    CAutoLock lock(m_pLock);
    // Stored before ChangeRate so the change sees the new rate; it stays stored if ChangeRate
    // fails.
    m_dRateSeeking = dRate;
  }
  return ChangeRate();
}

HRESULT CSourceSeeking::GetRate(double* pdRate) {
  if (!pdRate) return E_POINTER;
  CAutoLock lock(m_pLock);
  *pdRate = m_dRateSeeking;
  return S_OK;
}

HRESULT CSourceSeeking::GetPreroll(LONGLONG* pPreroll) {
  if (!pPreroll) return E_POINTER;
  *pPreroll = 0;
  return S_OK;
}
