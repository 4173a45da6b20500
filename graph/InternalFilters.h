// The filter classes that the internal table's rows construct: the filter kit's, and the
// program's own source filters.
#pragma once

#include "graph/FGFilter.h"
#include "graph/InternalFilterIds.h"
#include "platform/kit/kit_decoders.h"
#include "platform/kit/kit_misc_filters.h"
#include "platform/kit/kit_splitters.h"
#include "sourcefilters/d2v/D2VSource.h"
#include "sourcefilters/dsm/DSMSplitter.h"

// A kit family's source or splitter: its class id is in the families' table.
template <kit::FormatFamily F, CFFmpegSplitterFilter::Kind K>
struct CFGFilterInternalTraits<CKitFormatFilter<F, K>> {
  static CLSID Clsid() {
    return K == CFFmpegSplitterFilter::Kind::Source ? kit::SourceClsidOf(F) : kit::SplitterClsidOf(F);
  }
  static IBaseFilter* New(HRESULT* phr) { return NewInternalFilter<CKitFormatFilter<F, K>>(phr); }
};

SCISSEL_INTERNAL_FILTER(CShoutcastSource, CLSID_ShoutcastSource)
SCISSEL_INTERNAL_FILTER(CVTSReader, CLSID_VTSReader)
SCISSEL_INTERNAL_FILTER(CAVI2AC3Filter, CLSID_AVI2AC3Filter)
SCISSEL_INTERNAL_FILTER(CMpeg2DecFilter, CLSID_Mpeg2DecFilter)
SCISSEL_INTERNAL_FILTER(CMpaDecFilter, CLSID_MpaDecFilter)
SCISSEL_INTERNAL_FILTER(CRealVideoDecoder, CLSID_RealVideoDecoder)
SCISSEL_INTERNAL_FILTER(CRealAudioDecoder, CLSID_RealAudioDecoder)
SCISSEL_INTERNAL_FILTER(CRoQVideoDecoder, CLSID_RoQVideoDecoder)
SCISSEL_INTERNAL_FILTER(CRoQAudioDecoder, CLSID_RoQAudioDecoder)
SCISSEL_INTERNAL_FILTER(CDiracVideoDecoder, CLSID_DiracVideoDecoder)
SCISSEL_INTERNAL_FILTER(CNullTextRenderer, CLSID_NullTextRenderer)

// The program's own source filters.
SCISSEL_INTERNAL_FILTER(CDSMSourceFilter, fgclsid::CLSID_DSMSourceFilter)
SCISSEL_INTERNAL_FILTER(CD2VSource, fgclsid::CLSID_D2VSource)
SCISSEL_INTERNAL_FILTER(CDSMSplitterFilter, fgclsid::CLSID_DSMSplitterFilter)
