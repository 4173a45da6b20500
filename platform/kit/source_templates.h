// Source templates: CBaseSource<T>, a push source whose IFileSourceFilter::Load creates its one
// output stream T on the file name, and CBaseStream, an output stream that produces one sample
// per frame and seeks by position.
#pragma once

#include <cstring>
#include <new>
#include <string>

#include "platform/com/classes.h"
#include "platform/dshow/seeking.h"
#include "platform/dshow/source.h"

template <class TStream>
class CBaseSource : public CSource, public IFileSourceFilter, public IAMFilterMiscFlags {
 public:
  CBaseSource(const char* pName, IUnknown* lpunk, HRESULT* phr, const CLSID& clsid) : CSource(pName, lpunk, clsid) {
    if (phr) *phr = S_OK;
  }

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IFileSourceFilter) return GetInterface(static_cast<IFileSourceFilter*>(this), ppv);
    if (riid == IAMFilterMiscFlags::kIID) return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
    // The stream's seeking on the filter too, as the kit's splitters have it: a graph that holds
    // only the source can still tell its duration.
    if (riid == IID_IMediaSeeking && GetPinCount() > 0) return GetPin(0)->NonDelegatingQueryInterface(riid, ppv);
    return CSource::NonDelegatingQueryInterface(riid, ppv);
  }

  // Creates the stream on the file name. A stream whose construction failed stays attached as
  // the filter's pin (the graph manager removes a filter whose load failed).
  HRESULT Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE*) override {
    if (!pszFileName) return E_POINTER;
    CAutoLock lock(&m_cStateLock);
    if (GetPinCount() > 0) return VFW_E_ALREADY_CONNECTED;
    HRESULT hr = S_OK;
    auto* stream = new (std::nothrow) TStream(pszFileName, this, &hr);
    if (!stream) return E_OUTOFMEMORY;
    if (FAILED(hr)) return hr;
    m_fn = pszFileName;
    return S_OK;
  }

  HRESULT GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) override {
    if (!ppszFileName) return E_POINTER;
    const size_t bytes = (m_fn.size() + 1) * sizeof(WCHAR);
    *ppszFileName = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (!*ppszFileName) return E_OUTOFMEMORY;
    std::memcpy(*ppszFileName, m_fn.c_str(), bytes);
    if (pmt) *pmt = AM_MEDIA_TYPE{};
    return S_OK;
  }

  ULONG GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_SOURCE; }

 protected:
  std::wstring m_fn;
};

class CBaseStream : public CSourceStream, public CSourceSeeking {
 public:
  CBaseStream(const char* pName, CSource* pParent, HRESULT* phr);

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

 protected:
  // One frame into the sample's buffer: S_OK with *len set, S_FALSE to end the stream.
  virtual HRESULT FillFrame(IMediaSample* pSample, LONGLONG frameNumber, BYTE* data, LONG* len) = 0;

  // Under the shared state lock: stamps each frame with the sample time (divided by the rate)
  // and one frame's duration, marks it a sync point and advances; S_FALSE at or past the stop.
  HRESULT FillBuffer(IMediaSample* pSample) override;
  HRESULT OnThreadStartPlay() override;
  HRESULT ChangeStart() override;
  HRESULT ChangeStop() override;
  HRESULT ChangeRate() override;

  REFERENCE_TIME m_AvgTimePerFrame = 0;
  REFERENCE_TIME m_rtSampleTime = 0;
  REFERENCE_TIME m_rtPosition = 0;
  CCritSec m_cSharedState;
};
