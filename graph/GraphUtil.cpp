/*
 * Wraps COM queries on filters, pins and graphs into helpers that return values and fall back to
 * empty or null results instead of error codes. Every enumeration is copied into a vector of held
 * references, either by EnumAll or by the media-type loop, and is capped at kMaxEnumerated items.
 * An out-of-memory HRESULT goes to ThrowIfOutOfMemory; any other failure just ends the walk.
 * CountPins, FirstPin, UpstreamFilter and PinTypePairs are built from FilterPins, PinHasDirection,
 * ConnectedPin and PinMediaTypes.
 */
#include "graph/GraphUtil.h"

#include <algorithm>

#include "platform/kit/utilities.h"
#include "platform/win/resource_failure.h"

namespace graphutil {

namespace {
// Bounds the walks over enumerators that misbehave and never end.
constexpr size_t kMaxEnumerated = 100000;

// Everything an IEnumPins or IEnumFilters hands out, one at a time.
template <class T, class E>
std::vector<CComPtr<T>> EnumAll(E* pEnum) {
  std::vector<CComPtr<T>> items;
  for (size_t i = 0; pEnum && i < kMaxEnumerated; ++i) {
    T* p = nullptr;
    ULONG fetched = 0;
    // One item per call; S_FALSE at the end, or any failure, leaves the loop through the check
    // below.
    const HRESULT hr = pEnum->Next(1, &p, &fetched);
    ThrowIfOutOfMemory(hr);
    if (hr != S_OK || !p) break;
    CComPtr<T> held;
    // Attach adopts the reference that Next already added instead of adding another, so each
    // stored pointer holds the enumerator's one reference.
    held.Attach(p);
    items.push_back(held);
  }
  return items;
}
}  // namespace

CComPtr<IBaseFilter> PinOwner(IPin* pPin) { return CComPtr<IBaseFilter>(PinOwnerFilter(pPin)); }

CLSID FilterClsid(IBaseFilter* pBF) {
  CLSID clsid = GUID_NULL;
  // A null filter or a failed GetClassID both give GUID_NULL, even if the call wrote part of
  // clsid.
  if (!pBF || FAILED(pBF->GetClassID(&clsid))) return GUID_NULL;
  return clsid;
}

std::wstring FilterName(IBaseFilter* pBF) { return FilterDisplayName(pBF).GetString(); }

std::wstring PinName(IPin* pPin) {
  PIN_INFO info{};
  if (!pPin || FAILED(pPin->QueryPinInfo(&info))) return {};
  // QueryPinInfo hands back a referenced owner filter; only the name is wanted here, so that
  // reference is dropped at once.
  if (info.pFilter) info.pFilter->Release();
  // Forces a terminator so the string is built from inside the fixed-size array.
  info.achName[MAX_PIN_NAME - 1] = L'\0';
  return info.achName;
}

bool PinHasDirection(IPin* pPin, PIN_DIRECTION dir) {
  PIN_DIRECTION actual;
  // A null pin or a failed query both give false, so an unknown direction looks the same as the
  // other direction.
  return pPin && SUCCEEDED(pPin->QueryDirection(&actual)) && actual == dir;
}

CComPtr<IPin> ConnectedPin(IPin* pPin) {
  CComPtr<IPin> pConnected;
  // When ConnectedTo fails, for example on a free pin, the result is forced to null.
  if (pPin && FAILED(pPin->ConnectedTo(&pConnected))) pConnected.Release();
  return pConnected;
}

std::vector<CComPtr<IPin>> FilterPins(IBaseFilter* pBF) {
  CComPtr<IEnumPins> pEP;
  if (!pBF) return {};
  const HRESULT hr = pBF->EnumPins(&pEP);
  ThrowIfOutOfMemory(hr);
  if (FAILED(hr)) return {};
  return EnumAll<IPin>(pEP.p);
}

int CountPins(IBaseFilter* pBF, PIN_DIRECTION dir) {
  int count = 0;
  for (auto& pPin : FilterPins(pBF))
    if (PinHasDirection(pPin, dir)) ++count;
  return count;
}

CComPtr<IPin> FirstPin(IBaseFilter* pBF, PIN_DIRECTION dir) {
  for (auto& pPin : FilterPins(pBF))
    if (PinHasDirection(pPin, dir)) return pPin;
  return {};
}

CComPtr<IBaseFilter> UpstreamFilter(IBaseFilter* pBF) {
  for (auto& pPin : FilterPins(pBF)) {
    if (!PinHasDirection(pPin, PINDIR_INPUT)) continue;
    // Only the first connected input pin in enumeration order counts; later inputs are never
    // looked at.
    if (CComPtr<IPin> pConnected = ConnectedPin(pPin)) return PinOwner(pConnected);
  }
  return {};
}

std::vector<CComPtr<IBaseFilter>> EnumFilterList(IEnumFilters* pEF) { return EnumAll<IBaseFilter>(pEF); }

std::vector<CComPtr<IBaseFilter>> GraphFilters(IFilterGraph* pFG) {
  CComPtr<IEnumFilters> pEF;
  if (!pFG) return {};
  const HRESULT hr = pFG->EnumFilters(&pEF);
  ThrowIfOutOfMemory(hr);
  if (FAILED(hr)) return {};
  return EnumFilterList(pEF);
}

std::vector<CMediaType> PinMediaTypes(IPin* pPin) {
  std::vector<CMediaType> types;
  CComPtr<IEnumMediaTypes> pEM;
  if (!pPin) return types;
  HRESULT hr = pPin->EnumMediaTypes(&pEM);
  ThrowIfOutOfMemory(hr);
  if (FAILED(hr) || !pEM) return types;
  for (size_t i = 0; i < kMaxEnumerated; ++i) {
    AM_MEDIA_TYPE* pmt = nullptr;
    ULONG fetched = 0;
    hr = pEM->Next(1, &pmt, &fetched);
    ThrowIfOutOfMemory(hr);
    if (hr != S_OK || !pmt) break;
    // The type is copied into a CMediaType before DeleteMediaType frees the enumerator's
    // allocation.
    types.emplace_back(*pmt);
    DeleteMediaType(pmt);
  }
  return types;
}

std::vector<GUID> PinTypePairs(IPin* pPin) {
  std::vector<GUID> pairs;
  for (const CMediaType& mt : PinMediaTypes(pPin)) {
    bool seen = false;
    // pairs holds major and subtype in alternate slots, so the scan steps by two. For example,
    // (Video,H264), (Video,H264), (Video,HEVC) gives [Video,H264,Video,HEVC].
    for (size_t i = 0; i + 1 < pairs.size(); i += 2)
      if (pairs[i] == mt.majortype && pairs[i + 1] == mt.subtype) seen = true;
    if (!seen) {
      pairs.push_back(mt.majortype);
      pairs.push_back(mt.subtype);
    }
  }
  return pairs;
}

}  // namespace graphutil
