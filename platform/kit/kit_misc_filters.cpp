/*
 * Passes AC3 and DTS audio from AVI files on under their published subtypes, and swallows text and
 * subtitle streams. The retagging filter accepts an input only when RetaggedSubtype maps it,
 * offers one output type built from the connected input, sizes buffers no smaller than upstream's
 * and copies each sample's bytes unchanged.
 */
#include "platform/kit/kit_misc_filters.h"

#include <algorithm>
#include <cstring>

#include "platform/kit/kit_uuids.h"

namespace {

// The published subtype an AVI audio tag stands for, or GUID_NULL.
GUID RetaggedSubtype(const CMediaType& mt) {
  // Only audio qualifies, and GUID_NULL doubles as the not-accepted answer for every caller.
  if (mt.majortype != MEDIATYPE_Audio) return GUID_NULL;
  if (mt.subtype == FourCCGuid(0x2000)) return MEDIASUBTYPE_DOLBY_AC3;
  if (mt.subtype == FourCCGuid(0x2001)) return MEDIASUBTYPE_DTS;
  return GUID_NULL;
}

}  // namespace

CAVI2AC3Filter::CAVI2AC3Filter(IUnknown* pUnk, HRESULT* phr)
    : CTransformFilter("CAVI2AC3Filter", pUnk, CLSID_AVI2AC3Filter) {
  if (phr) *phr = S_OK;
}

HRESULT CAVI2AC3Filter::CheckInputType(const CMediaType* mtIn) {
  if (!mtIn) return E_POINTER;
  return RetaggedSubtype(*mtIn) != GUID_NULL ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CAVI2AC3Filter::GetMediaType(int iPosition, CMediaType* pMediaType) {
  if (!pMediaType) return E_POINTER;
  // The output type is built from the input's current type, so it needs a connected input.
  if (!m_pInput || !m_pInput->IsConnected()) return E_UNEXPECTED;
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  const CMediaType& in = m_pInput->CurrentMediaType();
  *pMediaType = in;
  const GUID subtype = RetaggedSubtype(in);
  pMediaType->SetSubtype(&subtype);
  return S_OK;
}

HRESULT CAVI2AC3Filter::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) {
  if (!mtIn || !mtOut) return E_POINTER;
  const GUID subtype = RetaggedSubtype(*mtIn);
  return subtype != GUID_NULL && mtOut->majortype == MEDIATYPE_Audio && mtOut->subtype == subtype
             ? S_OK
             : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CAVI2AC3Filter::DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) {
  if (!pAllocator || !pprop) return E_POINTER;
  ALLOCATOR_PROPERTIES in{};
  if (IMemAllocator* upstream = m_pInput->PeekAllocator()) upstream->GetProperties(&in);
  // Each value is the largest of downstream's request, upstream's allocator and the floor; e.g. a
  // request of 1 buffer of 0 bytes with upstream at 4 buffers of 100000 bytes gives 8 buffers of
  // 100000 bytes.
  pprop->cBuffers = std::max<LONG>({pprop->cBuffers, in.cBuffers, 8});
  pprop->cbBuffer = std::max<LONG>({pprop->cbBuffer, in.cbBuffer, 64 * 1024});
  if (pprop->cbAlign < 1) pprop->cbAlign = 1;
  ALLOCATOR_PROPERTIES actual{};
  HRESULT hr = pAllocator->SetProperties(pprop, &actual);
  if (FAILED(hr)) return hr;
  // Fewer buffers than asked are tolerated, but smaller buffers fail the connection.
  return actual.cbBuffer >= pprop->cbBuffer ? S_OK : E_FAIL;
}

HRESULT CAVI2AC3Filter::Transform(IMediaSample* pIn, IMediaSample* pOut) {
  BYTE* src = nullptr;
  BYTE* dst = nullptr;
  if (FAILED(pIn->GetPointer(&src)) || FAILED(pOut->GetPointer(&dst))) return E_POINTER;
  const LONG length = pIn->GetActualDataLength();
  // An input longer than the output buffer is refused, not cut.
  if (length < 0 || length > pOut->GetSize()) return VFW_E_BUFFER_OVERFLOW;
  if (length > 0) std::memcpy(dst, src, static_cast<size_t>(length));
  pOut->SetActualDataLength(length);
  return S_OK;
}

CNullTextRenderer::CNullTextRenderer(IUnknown* pUnk, HRESULT* phr)
    : CBaseRenderer(CLSID_NullTextRenderer, "CNullTextRenderer", pUnk, phr) {}

HRESULT CNullTextRenderer::CheckMediaType(const CMediaType* pmt) {
  if (!pmt) return E_POINTER;
  const GUID& major = pmt->majortype;
  const GUID& sub = pmt->subtype;
  // A listed major accepts any subtype, and the listed subtypes are accepted under any major.
  if (major == MEDIATYPE_Text || major == MEDIATYPE_ScriptCommand || major == MEDIATYPE_Subtitle) return S_OK;
  if (sub == MEDIASUBTYPE_DVD_SUBPICTURE || sub == MEDIASUBTYPE_UTF8Subtitle || sub == MEDIASUBTYPE_BitmapSubtitle) {
    return S_OK;
  }
  return VFW_E_TYPE_NOT_ACCEPTED;
}
