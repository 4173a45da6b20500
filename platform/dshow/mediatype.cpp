/*
 * Implements the free helpers that copy, create and free AM_MEDIA_TYPE values, and CMediaType,
 * which owns its format block. Every format block comes from CoTaskMemAlloc and goes back through
 * CoTaskMemFree, and each copy holds its own pUnk reference, so FreeMediaType undoes exactly what
 * CopyMediaType adds. CMediaType copies through Set or CopyMediaType, moves take over the block
 * and null the source, and the destructor frees through FreeMediaType. MatchesPartial and
 * IsPartiallySpecified treat GUID_NULL fields as wildcards.
 */
#include "platform/dshow/mediatype.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/com/classes.h"

void FreeMediaType(AM_MEDIA_TYPE& mt) {
  if (mt.pbFormat) CoTaskMemFree(mt.pbFormat);
  // The fields are cleared so a repeated call, or the destructor of a moved-from type, frees
  // nothing twice.
  mt.pbFormat = nullptr;
  mt.cbFormat = 0;
  if (mt.pUnk) mt.pUnk->Release();
  mt.pUnk = nullptr;
}

void DeleteMediaType(AM_MEDIA_TYPE* pmt) {
  if (!pmt) return;
  FreeMediaType(*pmt);
  CoTaskMemFree(pmt);
}

HRESULT CopyMediaType(AM_MEDIA_TYPE* dst, const AM_MEDIA_TYPE* src) {
  if (!dst || !src) return E_POINTER;
  // Without this, the self copy would replace the block pointer by a fresh copy and take an extra
  // pUnk reference, losing the original block.
  if (dst == src) return S_OK;
  *dst = *src;
  // The shallow copy above shares src's block pointer; here it becomes a private block, or is
  // cleared when either the size or the pointer is missing, so a size without bytes never
  // survives.
  if (src->cbFormat && src->pbFormat) {
    dst->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(src->cbFormat));
    if (!dst->pbFormat) {
      dst->cbFormat = 0;
      // pUnk is cleared too, so a failed copy holds no reference that a later FreeMediaType would
      // release.
      dst->pUnk = nullptr;
      return E_OUTOFMEMORY;
    }
    std::memcpy(dst->pbFormat, src->pbFormat, src->cbFormat);
  } else {
    dst->pbFormat = nullptr;
    dst->cbFormat = 0;
  }
  // The copy shares src's pUnk, so it takes its own reference, which FreeMediaType later releases.
  if (dst->pUnk) dst->pUnk->AddRef();
  return S_OK;
}

HRESULT CreateAudioMediaType(const WAVEFORMATEX* pwfx, AM_MEDIA_TYPE* pmt, BOOL bSetFormat) {
  if (!pwfx || !pmt) return E_POINTER;
  *pmt = AM_MEDIA_TYPE{};
  pmt->majortype = MEDIATYPE_Audio;
  pmt->subtype = FourCCGuid(pwfx->wFormatTag);
  pmt->formattype = FORMAT_WaveFormatEx;
  pmt->bFixedSizeSamples = TRUE;
  pmt->lSampleSize = pwfx->nBlockAlign;
  if (bSetFormat) {
    // Example: a WAVEFORMATEX with cbSize 22 gives a block of sizeof(WAVEFORMATEX) + 22 bytes, so
    // pwfx must point at that many readable bytes.
    const ULONG length = static_cast<ULONG>(sizeof(WAVEFORMATEX)) + pwfx->cbSize;
    pmt->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(length));
    if (!pmt->pbFormat) return E_OUTOFMEMORY;
    std::memcpy(pmt->pbFormat, pwfx, length);
    pmt->cbFormat = length;
  }
  return S_OK;
}

AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* src) {
  if (!src) return nullptr;
  // CopyMediaType overwrites every field of the raw allocation, so its uninitialised contents are
  // never read; the block can be freed by DeleteMediaType.
  auto* pmt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  if (!pmt) return nullptr;
  if (FAILED(CopyMediaType(pmt, src))) {
    CoTaskMemFree(pmt);
    return nullptr;
  }
  return pmt;
}

// The base is value-initialised first, so InitMediaType finds null pbFormat and pUnk and frees
// nothing.
CMediaType::CMediaType() : AM_MEDIA_TYPE{} { InitMediaType(); }

CMediaType::CMediaType(const GUID* type) : CMediaType() {
  if (type) majortype = *type;
}

// The defaults from the delegated constructor own nothing, so the copy overwrites them without a
// leak; on failure the type is reset and the error goes only to phr, which success leaves
// untouched.
CMediaType::CMediaType(const AM_MEDIA_TYPE& mt, HRESULT* phr) : CMediaType() {
  HRESULT hr = CopyMediaType(this, &mt);
  if (FAILED(hr)) InitMediaType();
  if (phr && FAILED(hr)) *phr = hr;
}

CMediaType::CMediaType(const CMediaType& mt, HRESULT* phr) : CMediaType(static_cast<const AM_MEDIA_TYPE&>(mt), phr) {}

// The source's owned pointers are cleared so only this object frees the block and releases pUnk.
CMediaType::CMediaType(CMediaType&& mt) noexcept : AM_MEDIA_TYPE(mt) {
  mt.pbFormat = nullptr;
  mt.cbFormat = 0;
  mt.pUnk = nullptr;
}

CMediaType::~CMediaType() { FreeMediaType(*this); }

CMediaType& CMediaType::operator=(const CMediaType& mt) {
  Set(mt);
  return *this;
}

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& mt) {
  Set(mt);
  return *this;
}

CMediaType& CMediaType::operator=(CMediaType&& mt) noexcept {
  if (this != &mt) {
    FreeMediaType(*this);
    static_cast<AM_MEDIA_TYPE&>(*this) = mt;
    mt.pbFormat = nullptr;
    mt.cbFormat = 0;
    mt.pUnk = nullptr;
  }
  return *this;
}

bool CMediaType::operator==(const CMediaType& mt) const {
  // Sample size and the fixed-size and temporal flags are ignored; memcmp runs only when both
  // lengths are equal and non-zero.
  return majortype == mt.majortype && subtype == mt.subtype && formattype == mt.formattype && cbFormat == mt.cbFormat &&
         (cbFormat == 0 || std::memcmp(pbFormat, mt.pbFormat, cbFormat) == 0);
}

HRESULT CMediaType::Set(const CMediaType& mt) { return Set(static_cast<const AM_MEDIA_TYPE&>(mt)); }

HRESULT CMediaType::Set(const AM_MEDIA_TYPE& mt) {
  if (&mt == this) return S_OK;
  // Copy first so that a failed copy leaves this type as it was.
  AM_MEDIA_TYPE copy{};
  HRESULT hr = CopyMediaType(&copy, &mt);
  if (FAILED(hr)) return hr;
  FreeMediaType(*this);
  // The copy's block and pUnk reference now belong to this object, so copy is not freed.
  static_cast<AM_MEDIA_TYPE&>(*this) = copy;
  return S_OK;
}

BOOL CMediaType::IsValid() const { return majortype != GUID_NULL; }

// Zero means variable size: only the flag changes, lSampleSize keeps its old value.
void CMediaType::SetSampleSize(ULONG size) {
  if (size == 0) {
    SetVariableSize();
  } else {
    bFixedSizeSamples = TRUE;
    lSampleSize = size;
  }
}

BOOL CMediaType::SetFormat(const BYTE* format, ULONG length) {
  if (length == 0) {
    ResetFormatBuffer();
    return TRUE;
  }
  BYTE* block = static_cast<BYTE*>(CoTaskMemAlloc(length));
  if (!block) return FALSE;
  if (format)
    std::memcpy(block, format, length);
  else
    std::memset(block, 0, length);
  // The old block is freed only once the new one is ready, so a failed allocation leaves the type
  // unchanged; a null format gives a zeroed block, which AllocFormatBuffer uses.
  ResetFormatBuffer();
  pbFormat = block;
  cbFormat = length;
  return TRUE;
}

BYTE* CMediaType::AllocFormatBuffer(ULONG length) {
  if (length == 0) return nullptr;
  // A block of the same length is reused and zeroed rather than reallocated.
  if (cbFormat == length && pbFormat) {
    std::memset(pbFormat, 0, length);
    return pbFormat;
  }
  return SetFormat(nullptr, length) ? pbFormat : nullptr;
}

BYTE* CMediaType::ReallocFormatBuffer(ULONG length) {
  if (length == 0) return nullptr;
  if (length == cbFormat && pbFormat) return pbFormat;
  BYTE* block = static_cast<BYTE*>(CoTaskMemAlloc(length));
  if (!block) return nullptr;
  std::memset(block, 0, length);
  // Example: growing 16 bytes to 40 keeps the 16 and adds 24 zero bytes; shrinking to 8 keeps the
  // first 8.
  if (pbFormat) std::memcpy(block, pbFormat, std::min(length, cbFormat));
  ResetFormatBuffer();
  pbFormat = block;
  cbFormat = length;
  return pbFormat;
}

void CMediaType::ResetFormatBuffer() {
  if (pbFormat) CoTaskMemFree(pbFormat);
  pbFormat = nullptr;
  cbFormat = 0;
}

// Defaults are fixed-size one-byte samples and null GUIDs, which IsValid reports as invalid.
void CMediaType::InitMediaType() {
  ResetFormatBuffer();
  if (pUnk) pUnk->Release();
  pUnk = nullptr;
  majortype = GUID_NULL;
  subtype = GUID_NULL;
  formattype = GUID_NULL;
  bFixedSizeSamples = TRUE;
  bTemporalCompression = FALSE;
  lSampleSize = 1;
}

// partial must not be null; format bytes are compared only when partial names a format type, and
// then the lengths must match exactly.
BOOL CMediaType::MatchesPartial(const CMediaType* partial) const {
  if (partial->majortype != GUID_NULL && majortype != partial->majortype) return FALSE;
  if (partial->subtype != GUID_NULL && subtype != partial->subtype) return FALSE;
  if (partial->formattype != GUID_NULL) {
    if (formattype != partial->formattype) return FALSE;
    if (cbFormat != partial->cbFormat) return FALSE;
    if (cbFormat && std::memcmp(pbFormat, partial->pbFormat, cbFormat) != 0) return FALSE;
  }
  return TRUE;
}

BOOL CMediaType::IsPartiallySpecified() const {
  return majortype == GUID_NULL || subtype == GUID_NULL || formattype == GUID_NULL;
}

// For BI_RGB and BI_BITFIELDS the bit count picks the subtype, 16 bits giving RGB565 only with bit
// fields; other compressions go through FourCCGuid. Example: 16-bit BI_RGB gives RGB555, 12-bit
// BI_RGB gives GUID_NULL.
GUID GetBitmapSubtype(const BITMAPINFOHEADER* bih) {
  if (!bih) return GUID_NULL;
  if (bih->biCompression == BI_RGB || bih->biCompression == BI_BITFIELDS) {
    switch (bih->biBitCount) {
      case 1:
        return MEDIASUBTYPE_RGB1;
      case 4:
        return MEDIASUBTYPE_RGB4;
      case 8:
        return MEDIASUBTYPE_RGB8;
      case 16:
        return bih->biCompression == BI_BITFIELDS ? MEDIASUBTYPE_RGB565 : MEDIASUBTYPE_RGB555;
      case 24:
        return MEDIASUBTYPE_RGB24;
      case 32:
        return MEDIASUBTYPE_RGB32;
      default:
        return GUID_NULL;
    }
  }
  return FourCCGuid(bih->biCompression);
}
