/*
 * Makes the times of the media samples of a stream non-decreasing in place, while samples of other
 * streams go past unchanged. Transform shifts a sample that starts before the previous stop so
 * that it starts there, and one starting at 0 clears the previous stop. A one-row class table
 * registers the filter so it can be created by its class id.
 */
#include "engine/streaming/MediaTimeCheckFilter.h"

#include <new>

#include "platform/dshow/uuids.h"

CMediaTimeCheckFilter::CMediaTimeCheckFilter(LPUNKNOWN outer, HRESULT* result)
    : CTransInPlaceFilter("Media Time Checker", outer, CLSID_MediaTimeCheckFilter, result, true) {}

CUnknown* CMediaTimeCheckFilter::CreateInstance(LPUNKNOWN outer, HRESULT* result) {
  // With nothrow, a failed allocation reaches the caller as E_OUTOFMEMORY in result rather than as
  // an exception.
  auto* filter = new (std::nothrow) CMediaTimeCheckFilter(outer, result);
  if (!filter && result) *result = E_OUTOFMEMORY;
  return filter;
}

HRESULT CMediaTimeCheckFilter::CheckInputType(const CMediaType* mtIn) { return mtIn ? S_OK : E_POINTER; }

HRESULT CMediaTimeCheckFilter::Receive(IMediaSample* pSample) {
  if (!pSample) return E_POINTER;
  // Samples of other streams (not media) pass untouched.
  if (InputPin()->SampleProps()->dwStreamId != AM_STREAM_MEDIA) {
    if (!OutputPin()->IsConnected()) return S_OK;
    return OutputPin()->Deliver(pSample);
  }
  return CTransInPlaceFilter::Receive(pSample);
}

HRESULT CMediaTimeCheckFilter::Transform(IMediaSample* pSample) {
  if (!pSample) return E_POINTER;
  CAutoLock lock(&m_csTime);
  REFERENCE_TIME start = 0, stop = 0;
  // A sample without times has nothing to order: it passes as it is.
  if (pSample->GetTime(&start, &stop) != S_OK) return S_OK;
  // Without this reset, a new sequence starting at 0 would be moved to follow the end of the old
  // one.
  if (start == 0) m_rtLastStop = 0;
  // Example: previous stop 400, sample 300 to 350, which becomes 400 to 450 and keeps its duration
  // of 50.
  if (start < m_rtLastStop) {
    stop = m_rtLastStop + (stop - start);
    start = m_rtLastStop;
  }
  m_rtLastStop = stop;
  return pSample->SetTime(&start, &stop);
}

namespace {
// Two unrendered single pins, the second marked as output, with no media types listed.
const REGFILTERPINS kTimeCheckPins[] = {
    {const_cast<LPWSTR>(L"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, L"", 0, nullptr},
    {const_cast<LPWSTR>(L"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, L"", 0, nullptr},
};
}  // namespace

const REGFILTER2& MediaTimeCheckFilterSetup() {
  // Built once on first use; the table stores this object's address, so it must live as long as
  // the program.
  static const REGFILTER2 setup = [] {
    REGFILTER2 r{};
    r.dwVersion = 1;
    r.dwMerit = MERIT_DO_NOT_USE;
    r.cPins = 2;
    r.rgPins = kTimeCheckPins;
    return r;
  }();
  return setup;
}

const CFactoryTemplate g_Templates[] = {
    {L"Media Time Checker", &CLSID_MediaTimeCheckFilter, CMediaTimeCheckFilter::CreateInstance, nullptr,
     &MediaTimeCheckFilterSetup()},
};
const int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

HRESULT RegisterFilterClassTable() { return RegisterFactoryTemplates(g_Templates, g_cTemplates); }
