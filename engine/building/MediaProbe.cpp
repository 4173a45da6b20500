// The second way of describing an input: open it with its source filter, read the media types
// the filter offers and the graph's duration, instead of FFmpeg's reading of the file.
#include <cwctype>
#include <string>

#include "engine/building/GraphConverter.h"
#include "engine/planning/MovieInfo.h"
#include "graph/GraphUtil.h"
#include "platform/dshow/mediatype.h"
#include "platform/dshow/uuids.h"
#include "platform/win/text.h"

HRESULT CGraphConverter::GetMediaInfo(const CString& strPath, CMovieInfo* pInfo) {
  if (!pInfo) return E_POINTER;
  const std::wstring path = Utf8ToWide(strPath.GetString());
  CComPtr<IBaseFilter> pSource;
  int sourceType = 0;
  HRESULT hr = AddSourceFilterEx(path.c_str(), path.c_str(), &pSource, &sourceType);
  if (FAILED(hr)) return hr;

  // The last matching type over all output pins wins.
  CMediaType video, audio;
  bool hasVideo = false, hasAudio = false;
  for (auto& pPin : graphutil::FilterPins(pSource)) {
    if (!graphutil::PinHasDirection(pPin, PINDIR_OUTPUT)) continue;
    std::wstring name = graphutil::PinName(pPin);
    for (wchar_t& c : name) c = static_cast<wchar_t>(std::towlower(c));
    const bool subtitle = name.find(L"subtitle") != std::wstring::npos;
    for (const CMediaType& mt : graphutil::PinMediaTypes(pPin)) {
      if ((mt.majortype == MEDIATYPE_Video || mt.majortype == MEDIATYPE_MPEG2_PES ||
           mt.majortype == MEDIATYPE_DVD_ENCRYPTED_PACK) &&
          !subtitle) {
        video = mt;
        hasVideo = true;
      } else if (mt.majortype == MEDIATYPE_Audio) {
        audio = mt;
        hasAudio = true;
      }
    }
  }

  pInfo->m_nContainerType = sourceType;
  pInfo->SetFromMediaTypes(hasVideo ? &video : nullptr, hasAudio ? &audio : nullptr);

  CComQIPtr<IMediaSeeking> pSeeking(static_cast<IGraphBuilder2*>(this));
  if (pSeeking) {
    LONGLONG duration = 0;
    pSeeking->GetDuration(&duration);
    pInfo->m_fDuration = static_cast<float>((duration / 10000) / 1000.0);
  }
  return hr;
}
