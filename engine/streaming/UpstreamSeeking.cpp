/*
 * Looks up IMediaSeeking on an upstream pin or on its owning filter, in the order the caller
 * picks, falling back to the other.
 */
#include "engine/streaming/UpstreamSeeking.h"

#include "platform/kit/utilities.h"

namespace {

IMediaSeeking* SeekingOf(IUnknown* pObject) {
  IMediaSeeking* pSeeking = nullptr;
  // A null object and a failed query both give nullptr, so callers test one value.
  if (!pObject || FAILED(pObject->QueryInterface(UuidOf<IMediaSeeking>(), reinterpret_cast<void**>(&pSeeking))))
    return nullptr;
  return pSeeking;
}

IMediaSeeking* SeekingOfOwner(IPin* pPin) { return SeekingOf(PinOwnerFilter(pPin)); }

}  // namespace

IMediaSeeking* UpstreamSeeking(IPin* pUpstream, bool filterFirst) {
  if (!pUpstream) return nullptr;
  IMediaSeeking* pSeeking = filterFirst ? SeekingOfOwner(pUpstream) : SeekingOf(pUpstream);
  if (!pSeeking) pSeeking = filterFirst ? SeekingOf(pUpstream) : SeekingOfOwner(pUpstream);
  return pSeeking;
}
