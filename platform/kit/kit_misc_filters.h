// The kit's small filters: the AC3/DTS-in-AVI retagging filter and the null renderer of text
// and subtitle streams.
#pragma once

#include "platform/dshow/renderer.h"
#include "platform/dshow/transform.h"

// Audio of wave format tag 0x2000 (AC3) or 0x2001 (DTS), as AVI files carry it, passed on
// unchanged as MEDIASUBTYPE_DOLBY_AC3 or MEDIASUBTYPE_DTS.
class CAVI2AC3Filter : public CTransformFilter {
 public:
  CAVI2AC3Filter(IUnknown* pUnk, HRESULT* phr);
  HRESULT CheckInputType(const CMediaType* mtIn) override;
  HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
  HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) override;
};

// Takes text, script command and subtitle streams and drops them, so that rendering a file
// with subtitles completes. Exactly these types: any type of the Text, ScriptCommand or
// Subtitle majors, and the DVD subpicture and kit subtitle subtypes.
class CNullTextRenderer : public CBaseRenderer {
 public:
  CNullTextRenderer(IUnknown* pUnk, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT DoRenderSample(IMediaSample*) override { return S_OK; }
};
