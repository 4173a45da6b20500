/*
 * Finds IMediaSeeking on an upstream pin or on the filter that owns it, trying the preferred one
 * first and the other second; the caller owns the reference returned.
 */
#include "engine/UpstreamSeeking.h"

namespace {

IMediaSeeking* SeekingOf(IUnknown* pObject) {
  IMediaSeeking* pSeeking = nullptr;
  if (!pObject || FAILED(pObject->QueryInterface(UuidOf<IMediaSeeking>(), reinterpret_cast<void**>(&pSeeking))))
    return nullptr;
  return pSeeking;
}

IMediaSeeking* SeekingOfOwner(IPin* pPin) {
  PIN_INFO info{};
  if (FAILED(pPin->QueryPinInfo(&info)) || !info.pFilter) return nullptr;
  IMediaSeeking* pSeeking = SeekingOf(info.pFilter);
  // Drops the reference QueryPinInfo added; the seeking interface holds its own.
  info.pFilter->Release();
  return pSeeking;
}

}  // namespace

IMediaSeeking* UpstreamSeeking(IPin* pUpstream, bool filterFirst) {
  if (!pUpstream) return nullptr;
  IMediaSeeking* pSeeking = filterFirst ? SeekingOfOwner(pUpstream) : SeekingOf(pUpstream);
  if (!pSeeking) pSeeking = filterFirst ? SeekingOf(pUpstream) : SeekingOfOwner(pUpstream);
  return pSeeking;
}
