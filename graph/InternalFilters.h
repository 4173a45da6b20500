// The filter classes that the internal table's rows construct: the filter kit's, and the
// program's own source filters. A class that this build does not have yet is stood in for by
// CUnavailableFilter: its rows stay in the table (their order and merits matter) but creating one
// fails cleanly with REGDB_E_CLASSNOTREG.
#pragma once

#include "graph/FGFilter.h"
#include "graph/InternalFilterIds.h"
#include "platform/kit/kit_decoders.h"
#include "platform/kit/kit_misc_filters.h"
#include "platform/kit/kit_splitters.h"
#include "sourcefilters/d2v/D2VSource.h"
#include "sourcefilters/dsm/DSMSplitter.h"

template <const GUID* pClsid>
struct CUnavailableFilter {};

template <const GUID* pClsid>
struct CFGFilterInternalTraits<CUnavailableFilter<pClsid>> {
  static CLSID Clsid() { return *pClsid; }
  static IBaseFilter* New(HRESULT* phr) {
    *phr = REGDB_E_CLASSNOTREG;
    return nullptr;
  }
};

SCISSEL_INTERNAL_FILTER(CShoutcastSource, CLSID_ShoutcastSource)
SCISSEL_INTERNAL_FILTER(CAviSourceFilter, CLSID_AviSourceFilter)
SCISSEL_INTERNAL_FILTER(CMP4SourceFilter, CLSID_MP4SourceFilter)
SCISSEL_INTERNAL_FILTER(CFLVSourceFilter, CLSID_FLVSourceFilter)
SCISSEL_INTERNAL_FILTER(CMatroskaSourceFilter, CLSID_MatroskaSourceFilter)
SCISSEL_INTERNAL_FILTER(CRealMediaSourceFilter, CLSID_RealMediaSourceFilter)
SCISSEL_INTERNAL_FILTER(CFLICSource, CLSID_FLICSource)
SCISSEL_INTERNAL_FILTER(CVTSReader, CLSID_VTSReader)
SCISSEL_INTERNAL_FILTER(CRoQSourceFilter, CLSID_RoQSourceFilter)
SCISSEL_INTERNAL_FILTER(COggSourceFilter, CLSID_OggSourceFilter)
SCISSEL_INTERNAL_FILTER(CNutSourceFilter, CLSID_NutSourceFilter)
SCISSEL_INTERNAL_FILTER(CDiracSourceFilter, CLSID_DiracSourceFilter)
SCISSEL_INTERNAL_FILTER(CMpegSourceFilter, CLSID_MpegSourceFilter)
SCISSEL_INTERNAL_FILTER(CDTSAC3Source, CLSID_DTSAC3Source)
SCISSEL_INTERNAL_FILTER(CMpaSourceFilter, CLSID_MpaSourceFilter)
SCISSEL_INTERNAL_FILTER(CAVI2AC3Filter, CLSID_AVI2AC3Filter)
SCISSEL_INTERNAL_FILTER(CMatroskaSplitterFilter, CLSID_MatroskaSplitterFilter)
SCISSEL_INTERNAL_FILTER(CRealMediaSplitterFilter, CLSID_RealMediaSplitterFilter)
SCISSEL_INTERNAL_FILTER(CRoQSplitterFilter, CLSID_RoQSplitterFilter)
SCISSEL_INTERNAL_FILTER(COggSplitterFilter, CLSID_OggSplitterFilter)
SCISSEL_INTERNAL_FILTER(CNutSplitterFilter, CLSID_NutSplitterFilter)
SCISSEL_INTERNAL_FILTER(CMpegSplitterFilter, CLSID_MpegSplitterFilter)
SCISSEL_INTERNAL_FILTER(CDiracSplitterFilter, CLSID_DiracSplitterFilter)
SCISSEL_INTERNAL_FILTER(CMpaSplitterFilter, CLSID_MpaSplitterFilter)
SCISSEL_INTERNAL_FILTER(CMP4SplitterFilter, CLSID_MP4SplitterFilter)
SCISSEL_INTERNAL_FILTER(CFLVSplitterFilter, CLSID_FLVSplitterFilter)
SCISSEL_INTERNAL_FILTER(CMpeg2DecFilter, CLSID_Mpeg2DecFilter)
SCISSEL_INTERNAL_FILTER(CMpaDecFilter, CLSID_MpaDecFilter)
SCISSEL_INTERNAL_FILTER(CRealVideoDecoder, CLSID_RealVideoDecoder)
SCISSEL_INTERNAL_FILTER(CRealAudioDecoder, CLSID_RealAudioDecoder)
SCISSEL_INTERNAL_FILTER(CRoQVideoDecoder, CLSID_RoQVideoDecoder)
SCISSEL_INTERNAL_FILTER(CRoQAudioDecoder, CLSID_RoQAudioDecoder)
SCISSEL_INTERNAL_FILTER(CDiracVideoDecoder, CLSID_DiracVideoDecoder)
SCISSEL_INTERNAL_FILTER(CNullTextRenderer, CLSID_NullTextRenderer)

// The MPEG source and splitter are told the class id they are created under.
template <>
inline IBaseFilter* CFGFilterInternalTraits<CMpegSourceFilter>::New(HRESULT* phr) {
  return NewInternalFilter<CMpegSourceFilter>(phr, CLSID_MpegSourceFilter);
}
template <>
inline IBaseFilter* CFGFilterInternalTraits<CMpegSplitterFilter>::New(HRESULT* phr) {
  return NewInternalFilter<CMpegSplitterFilter>(phr, CLSID_MpegSplitterFilter);
}

// The program's own source filters.
SCISSEL_INTERNAL_FILTER(CDSMSourceFilter, fgclsid::CLSID_DSMSourceFilter)
SCISSEL_INTERNAL_FILTER(CD2VSource, fgclsid::CLSID_D2VSource)
SCISSEL_INTERNAL_FILTER(CDSMSplitterFilter, fgclsid::CLSID_DSMSplitterFilter)
