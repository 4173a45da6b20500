/*
 * Implements the frame-by-frame output stream: the streaming thread calls FillBuffer for each
 * sample, while the CSourceSeeking Change callbacks move the start, stop and rate it reads, all
 * under m_cSharedState.
 */
#include "platform/kit/source_templates.h"

#include <algorithm>

CBaseStream::CBaseStream(const char* pName, CSource* pParent, HRESULT* phr)
    : CSourceStream(pName, phr, pParent, L"Output"), CSourceSeeking(pName, nullptr, phr, &m_cSharedState) {}

HRESULT CBaseStream::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  // Seeking goes to the CSourceSeeking base, and every other interface to the pin's.
  if (riid == IID_IMediaSeeking) return CSourceSeeking::NonDelegatingQueryInterface(riid, ppv);
  return CSourceStream::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CBaseStream::FillBuffer(IMediaSample* pSample) {
  if (!pSample) return E_POINTER;
  CAutoLock lock(&m_cSharedState);
  if (m_AvgTimePerFrame <= 0 || m_rtPosition >= m_rtStop) return S_FALSE;
  BYTE* data = nullptr;
  HRESULT hr = pSample->GetPointer(&data);
  if (FAILED(hr)) return hr;
  LONG len = pSample->GetSize();
  // The frame number is the position over the frame duration; e.g. 400000 units per frame at
  // position 10000000 asks for frame 25.
  hr = FillFrame(pSample, m_rtPosition / m_AvgTimePerFrame, data, &len);
  if (hr != S_OK) return hr;
  const double rate = m_dRateSeeking > 0 ? m_dRateSeeking : 1.0;
  // Sample times count from 0 since the last seek and shrink with the rate; at rate 2.0 a sample
  // time of 800000 gives 400000 to 600000.
  REFERENCE_TIME start = static_cast<REFERENCE_TIME>(m_rtSampleTime / rate);
  REFERENCE_TIME stop = static_cast<REFERENCE_TIME>((m_rtSampleTime + m_AvgTimePerFrame) / rate);
  pSample->SetTime(&start, &stop);
  pSample->SetSyncPoint(TRUE);
  pSample->SetActualDataLength(len);
  m_rtSampleTime += m_AvgTimePerFrame;
  m_rtPosition += m_AvgTimePerFrame;
  return S_OK;
}

HRESULT CBaseStream::OnThreadStartPlay() {
  REFERENCE_TIME start, stop;
  double rate;
  {
    CAutoLock lock(&m_cSharedState);
    start = m_rtStart;
    stop = m_rtStop;
    rate = m_dRateSeeking;
  }
  // Sent outside the lock, from values copied under it.
  return DeliverNewSegment(start, stop, rate);
}

HRESULT CBaseStream::ChangeStart() {
  {
    CAutoLock lock(&m_cSharedState);
    m_rtStart = std::clamp<REFERENCE_TIME>(m_rtStart, 0, m_rtDuration);
    m_rtSampleTime = 0;
    m_rtPosition = m_rtStart;
  }
  RestartAfterSeek();
  return S_OK;
}

HRESULT CBaseStream::ChangeStop() {
  {
    CAutoLock lock(&m_cSharedState);
    if (m_rtStop > m_rtDuration) m_rtStop = m_rtDuration;
    if (m_rtPosition < m_rtStop) return S_OK;
  }
  RestartAfterSeek();
  return S_OK;
}

HRESULT CBaseStream::ChangeRate() {
  {
    CAutoLock lock(&m_cSharedState);
    // A rate of zero or below is reset to 1.0 and refused.
    if (m_dRateSeeking <= 0) {
      m_dRateSeeking = 1.0;
      return E_INVALIDARG;
    }
    m_rtSampleTime = 0;
    m_rtStart = m_rtPosition;
  }
  RestartAfterSeek();
  return S_OK;
}
