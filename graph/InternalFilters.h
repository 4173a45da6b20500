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

using CShoutcastSource = CUnavailableFilter<&fgclsid::CLSID_ShoutcastSource>;
using CAviSourceFilter = CUnavailableFilter<&fgclsid::CLSID_AviSourceFilter>;
using CMP4SourceFilter = CUnavailableFilter<&fgclsid::CLSID_MP4SourceFilter>;
using CFLVSourceFilter = CUnavailableFilter<&fgclsid::CLSID_FLVSourceFilter>;
using CMatroskaSourceFilter = CUnavailableFilter<&fgclsid::CLSID_MatroskaSourceFilter>;
using CRealMediaSourceFilter = CUnavailableFilter<&fgclsid::CLSID_RealMediaSourceFilter>;
using CDSMSourceFilter = CUnavailableFilter<&fgclsid::CLSID_DSMSourceFilter>;
using CFLICSource = CUnavailableFilter<&fgclsid::CLSID_FLICSource>;
using CVTSReader = CUnavailableFilter<&fgclsid::CLSID_VTSReader>;
using CD2VSource = CUnavailableFilter<&fgclsid::CLSID_D2VSource>;
using CRoQSourceFilter = CUnavailableFilter<&fgclsid::CLSID_RoQSourceFilter>;
using COggSourceFilter = CUnavailableFilter<&fgclsid::CLSID_OggSourceFilter>;
using CNutSourceFilter = CUnavailableFilter<&fgclsid::CLSID_NutSourceFilter>;
using CDiracSourceFilter = CUnavailableFilter<&fgclsid::CLSID_DiracSourceFilter>;
using CMpegSourceFilter = CUnavailableFilter<&fgclsid::CLSID_MpegSourceFilter>;
using CDTSAC3Source = CUnavailableFilter<&fgclsid::CLSID_DTSAC3Source>;
using CMpaSourceFilter = CUnavailableFilter<&fgclsid::CLSID_MpaSourceFilter>;
using CAVI2AC3Filter = CUnavailableFilter<&fgclsid::CLSID_AVI2AC3Filter>;
using CMatroskaSplitterFilter = CUnavailableFilter<&fgclsid::CLSID_MatroskaSplitterFilter>;
using CRealMediaSplitterFilter = CUnavailableFilter<&fgclsid::CLSID_RealMediaSplitterFilter>;
using CRoQSplitterFilter = CUnavailableFilter<&fgclsid::CLSID_RoQSplitterFilter>;
using COggSplitterFilter = CUnavailableFilter<&fgclsid::CLSID_OggSplitterFilter>;
using CNutSplitterFilter = CUnavailableFilter<&fgclsid::CLSID_NutSplitterFilter>;
using CMpegSplitterFilter = CUnavailableFilter<&fgclsid::CLSID_MpegSplitterFilter>;
using CDiracSplitterFilter = CUnavailableFilter<&fgclsid::CLSID_DiracSplitterFilter>;
using CMpaSplitterFilter = CUnavailableFilter<&fgclsid::CLSID_MpaSplitterFilter>;
using CDSMSplitterFilter = CUnavailableFilter<&fgclsid::CLSID_DSMSplitterFilter>;
using CMP4SplitterFilter = CUnavailableFilter<&fgclsid::CLSID_MP4SplitterFilter>;
using CFLVSplitterFilter = CUnavailableFilter<&fgclsid::CLSID_FLVSplitterFilter>;
using CMpeg2DecFilter = CUnavailableFilter<&fgclsid::CLSID_Mpeg2DecFilter>;
using CMpaDecFilter = CUnavailableFilter<&fgclsid::CLSID_MpaDecFilter>;
using CRealVideoDecoder = CUnavailableFilter<&fgclsid::CLSID_RealVideoDecoder>;
using CRealAudioDecoder = CUnavailableFilter<&fgclsid::CLSID_RealAudioDecoder>;
using CRoQVideoDecoder = CUnavailableFilter<&fgclsid::CLSID_RoQVideoDecoder>;
using CRoQAudioDecoder = CUnavailableFilter<&fgclsid::CLSID_RoQAudioDecoder>;
using CDiracVideoDecoder = CUnavailableFilter<&fgclsid::CLSID_DiracVideoDecoder>;
using CNullTextRenderer = CUnavailableFilter<&fgclsid::CLSID_NullTextRenderer>;

}  // namespace fgrows
