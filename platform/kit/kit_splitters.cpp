#include "platform/kit/kit_splitters.h"

#include "platform/win/text.h"

CShoutcastSource::CShoutcastSource(IUnknown* pUnk, HRESULT* phr)
    : CFFmpegSplitterFilter("CShoutcastSource", pUnk, phr, CLSID_ShoutcastSource, kit::FormatFamily::Shoutcast,
                            Kind::Source) {}

HRESULT CShoutcastSource::Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE*) {
  if (!pszFileName) return E_POINTER;
  CAutoLock lock(this);
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  std::unique_ptr<kit::DemuxEngine> engine;
  HRESULT hr = kit::DemuxEngine::OpenUrl(WideToUtf8String(pszFileName), Family(), &engine);
  if (FAILED(hr)) return hr;
  DeleteOutputs();
  hr = BuildFromEngine(std::move(engine));
  if (FAILED(hr)) {
    DeleteOutputs();
    return hr;
  }
  m_fn = pszFileName;
  return S_OK;
}

CVTSReader::CVTSReader(IUnknown* pUnk, HRESULT* phr)
    : CFFmpegSplitterFilter("CVTSReader", pUnk, phr, CLSID_VTSReader, kit::FormatFamily::Mpeg, Kind::Source) {
  if (phr) *phr = E_NOTIMPL;
}
