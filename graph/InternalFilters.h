// The filter classes that the internal table's rows construct. A class that this build does not
// have yet is stood in for by CUnavailableFilter: its rows stay in the table (their order and
// merits matter) but creating one fails cleanly with REGDB_E_CLASSNOTREG.
#pragma once

#include "graph/FGFilter.h"
#include "graph/InternalFilterIds.h"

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

namespace fgrows {

using CShoutcastSource = CUnavailableFilter<&CLSID_ShoutcastSource>;
using CAviSourceFilter = CUnavailableFilter<&CLSID_AviSourceFilter>;
using CMP4SourceFilter = CUnavailableFilter<&CLSID_MP4SourceFilter>;
using CFLVSourceFilter = CUnavailableFilter<&CLSID_FLVSourceFilter>;
using CMatroskaSourceFilter = CUnavailableFilter<&CLSID_MatroskaSourceFilter>;
using CRealMediaSourceFilter = CUnavailableFilter<&CLSID_RealMediaSourceFilter>;
using CDSMSourceFilter = CUnavailableFilter<&fgclsid::CLSID_DSMSourceFilter>;
using CFLICSource = CUnavailableFilter<&CLSID_FLICSource>;
using CVTSReader = CUnavailableFilter<&CLSID_VTSReader>;
using CD2VSource = CUnavailableFilter<&fgclsid::CLSID_D2VSource>;
using CRoQSourceFilter = CUnavailableFilter<&CLSID_RoQSourceFilter>;
using COggSourceFilter = CUnavailableFilter<&CLSID_OggSourceFilter>;
using CNutSourceFilter = CUnavailableFilter<&CLSID_NutSourceFilter>;
using CDiracSourceFilter = CUnavailableFilter<&CLSID_DiracSourceFilter>;
using CMpegSourceFilter = CUnavailableFilter<&CLSID_MpegSourceFilter>;
using CDTSAC3Source = CUnavailableFilter<&CLSID_DTSAC3Source>;
using CMpaSourceFilter = CUnavailableFilter<&CLSID_MpaSourceFilter>;
using CAVI2AC3Filter = CUnavailableFilter<&CLSID_AVI2AC3Filter>;
using CMatroskaSplitterFilter = CUnavailableFilter<&CLSID_MatroskaSplitterFilter>;
using CRealMediaSplitterFilter = CUnavailableFilter<&CLSID_RealMediaSplitterFilter>;
using CRoQSplitterFilter = CUnavailableFilter<&CLSID_RoQSplitterFilter>;
using COggSplitterFilter = CUnavailableFilter<&CLSID_OggSplitterFilter>;
using CNutSplitterFilter = CUnavailableFilter<&CLSID_NutSplitterFilter>;
using CMpegSplitterFilter = CUnavailableFilter<&CLSID_MpegSplitterFilter>;
using CDiracSplitterFilter = CUnavailableFilter<&CLSID_DiracSplitterFilter>;
using CMpaSplitterFilter = CUnavailableFilter<&CLSID_MpaSplitterFilter>;
using CDSMSplitterFilter = CUnavailableFilter<&fgclsid::CLSID_DSMSplitterFilter>;
using CMP4SplitterFilter = CUnavailableFilter<&CLSID_MP4SplitterFilter>;
using CFLVSplitterFilter = CUnavailableFilter<&CLSID_FLVSplitterFilter>;
using CMpeg2DecFilter = CUnavailableFilter<&CLSID_Mpeg2DecFilter>;
using CMpaDecFilter = CUnavailableFilter<&CLSID_MpaDecFilter>;
using CRealVideoDecoder = CUnavailableFilter<&CLSID_RealVideoDecoder>;
using CRealAudioDecoder = CUnavailableFilter<&CLSID_RealAudioDecoder>;
using CRoQVideoDecoder = CUnavailableFilter<&CLSID_RoQVideoDecoder>;
using CRoQAudioDecoder = CUnavailableFilter<&CLSID_RoQAudioDecoder>;
using CDiracVideoDecoder = CUnavailableFilter<&CLSID_DiracVideoDecoder>;
using CNullTextRenderer = CUnavailableFilter<&CLSID_NullTextRenderer>;

}  // namespace fgrows
