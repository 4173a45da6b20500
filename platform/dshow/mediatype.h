// Media types: the plain AM_MEDIA_TYPE that crosses interfaces, and CMediaType, which owns its
// format block and copies deeply. Format blocks are allocated with CoTaskMemAlloc so that a type
// handed out through an interface can be freed by DeleteMediaType on the other side.
#pragma once

#include "platform/com/unknown.h"
#include "platform/dshow/formats.h"
#include "platform/dshow/uuids.h"

struct AM_MEDIA_TYPE {
  GUID majortype;
  GUID subtype;
  BOOL bFixedSizeSamples;
  BOOL bTemporalCompression;
  ULONG lSampleSize;
  GUID formattype;
  IUnknown* pUnk;
  ULONG cbFormat;
  BYTE* pbFormat;
};
using PAM_MEDIA_TYPE = AM_MEDIA_TYPE*;

// Frees the format block (and the pUnk reference) of a type; the structure itself stays.
void FreeMediaType(AM_MEDIA_TYPE& mt);
// Frees a type created by CreateMediaType or handed out by an enumerator or a sample.
void DeleteMediaType(AM_MEDIA_TYPE* pmt);
// Deep copy into *dst (which must hold no format block). E_OUTOFMEMORY leaves dst empty.
HRESULT CopyMediaType(AM_MEDIA_TYPE* dst, const AM_MEDIA_TYPE* src);
// A new CoTaskMemAlloc'ed deep copy, or nullptr when memory runs out.
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* src);

class CMediaType : public AM_MEDIA_TYPE {
 public:
  CMediaType();
  explicit CMediaType(const GUID* majortype);
  CMediaType(const AM_MEDIA_TYPE& mt, HRESULT* phr = nullptr);
  CMediaType(const CMediaType& mt, HRESULT* phr = nullptr);
  CMediaType(CMediaType&& mt) noexcept;
  ~CMediaType();

  CMediaType& operator=(const CMediaType& mt);
  CMediaType& operator=(const AM_MEDIA_TYPE& mt);
  CMediaType& operator=(CMediaType&& mt) noexcept;
  // Same major type, subtype, format type and format bytes.
  bool operator==(const CMediaType& mt) const;
  bool operator!=(const CMediaType& mt) const { return !(*this == mt); }

  HRESULT Set(const CMediaType& mt);
  HRESULT Set(const AM_MEDIA_TYPE& mt);
  BOOL IsValid() const;

  const GUID* Type() const { return &majortype; }
  void SetType(const GUID* t) { majortype = *t; }
  const GUID* Subtype() const { return &subtype; }
  void SetSubtype(const GUID* t) { subtype = *t; }
  const GUID* FormatType() const { return &formattype; }
  void SetFormatType(const GUID* t) { formattype = *t; }

  BOOL IsFixedSize() const { return bFixedSizeSamples; }
  BOOL IsTemporalCompressed() const { return bTemporalCompression; }
  ULONG GetSampleSize() const { return IsFixedSize() ? lSampleSize : 0; }
  void SetSampleSize(ULONG size);
  void SetVariableSize() { bFixedSizeSamples = FALSE; }
  void SetTemporalCompression(BOOL compressed) { bTemporalCompression = compressed; }

  BYTE* Format() const { return pbFormat; }
  ULONG FormatLength() const { return cbFormat; }
  // Replaces the format block by a copy of the bytes; FALSE when memory runs out.
  BOOL SetFormat(const BYTE* format, ULONG length);
  // A zero-filled block of the given length (replacing the old one), or nullptr.
  BYTE* AllocFormatBuffer(ULONG length);
  // Grows or shrinks the block keeping its leading bytes; new bytes are zero. nullptr on failure.
  BYTE* ReallocFormatBuffer(ULONG length);
  void ResetFormatBuffer();
  void InitMediaType();

  // True when every non-null field of this (partial) type equals the other's.
  BOOL MatchesPartial(const CMediaType* partial) const;
  BOOL IsPartiallySpecified() const;
};

// The audio type of a wave format: the subtype named by its format tag, fixed-size samples of its
// block alignment and, with bSetFormat, a copy of the format (and its cbSize extra bytes) as the
// format block. pmt must hold no format block.
HRESULT CreateAudioMediaType(const WAVEFORMATEX* pwfx, AM_MEDIA_TYPE* pmt, BOOL bSetFormat);

// The subtype of an uncompressed bitmap header (RGB8..RGB32), or GUID_NULL.
GUID GetBitmapSubtype(const BITMAPINFOHEADER* bih);

static_assert(offsetof(AM_MEDIA_TYPE, formattype) == 44);
