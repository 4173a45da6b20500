// The kit's sources and splitters: the FFmpeg splitter with each class's own id and format
// family, from the families' table. Sources open a file through IFileSourceFilter::Load; splitters
// read their input pin.
#pragma once

#include "platform/kit/ffmpeg_splitter.h"
#include "platform/kit/kit_uuids.h"

// A family's source or splitter, as its row in the families' table describes it.
template <kit::FormatFamily F, CFFmpegSplitterFilter::Kind K>
class CKitFormatFilter : public CFFmpegSplitterFilter {
 public:
  CKitFormatFilter(IUnknown* pUnk, HRESULT* phr) : CFFmpegSplitterFilter(kit::FormatFamilyRowOf(F), K, pUnk, phr) {}
};
template <kit::FormatFamily F>
using CKitSource = CKitFormatFilter<F, CFFmpegSplitterFilter::Kind::Source>;
template <kit::FormatFamily F>
using CKitSplitter = CKitFormatFilter<F, CFFmpegSplitterFilter::Kind::Splitter>;

using CAviSourceFilter = CKitSource<kit::FormatFamily::Avi>;
using CMP4SourceFilter = CKitSource<kit::FormatFamily::Mp4>;
using CFLVSourceFilter = CKitSource<kit::FormatFamily::Flv>;
using CMatroskaSourceFilter = CKitSource<kit::FormatFamily::Matroska>;
using CRealMediaSourceFilter = CKitSource<kit::FormatFamily::RealMedia>;
using CFLICSource = CKitSource<kit::FormatFamily::Flic>;
using CRoQSourceFilter = CKitSource<kit::FormatFamily::RoQ>;
using COggSourceFilter = CKitSource<kit::FormatFamily::Ogg>;
using CNutSourceFilter = CKitSource<kit::FormatFamily::Nut>;
using CDiracSourceFilter = CKitSource<kit::FormatFamily::Dirac>;
using CMpegSourceFilter = CKitSource<kit::FormatFamily::Mpeg>;  // program and transport streams
using CDTSAC3Source = CKitSource<kit::FormatFamily::DtsAc3>;
using CMpaSourceFilter = CKitSource<kit::FormatFamily::Mpa>;

using CMatroskaSplitterFilter = CKitSplitter<kit::FormatFamily::Matroska>;
using CRealMediaSplitterFilter = CKitSplitter<kit::FormatFamily::RealMedia>;
using CRoQSplitterFilter = CKitSplitter<kit::FormatFamily::RoQ>;
using COggSplitterFilter = CKitSplitter<kit::FormatFamily::Ogg>;
using CNutSplitterFilter = CKitSplitter<kit::FormatFamily::Nut>;
using CMpegSplitterFilter = CKitSplitter<kit::FormatFamily::Mpeg>;
using CDiracSplitterFilter = CKitSplitter<kit::FormatFamily::Dirac>;
using CMpaSplitterFilter = CKitSplitter<kit::FormatFamily::Mpa>;
using CMP4SplitterFilter = CKitSplitter<kit::FormatFamily::Mp4>;
using CFLVSplitterFilter = CKitSplitter<kit::FormatFamily::Flv>;
// In place of the system AVI Splitter (CLSID_AviSplitter): its pins exist as soon as its input
// connects.
using CAviSplitterFilter = CKitSplitter<kit::FormatFamily::Avi>;

// MPEG or AAC audio over http. Load takes the URL; any other scheme is refused.
class CShoutcastSource : public CFFmpegSplitterFilter {
 public:
  CShoutcastSource(IUnknown* pUnk, HRESULT* phr);
  HRESULT Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) override;
};

// A DVD video title set: Load takes its information file (VTS_nn_0.IFO, which starts with
// "DVDVIDEO-VTS") and plays the title's VOB files beside it (VTS_nn_1.VOB, VTS_nn_2.VOB, ...)
// one after another as one MPEG program stream.
class CVTSReader : public CFFmpegSplitterFilter {
 public:
  CVTSReader(IUnknown* pUnk, HRESULT* phr);
  HRESULT Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) override;
};
