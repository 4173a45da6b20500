// The kit's sources and splitters: the FFmpeg splitter with each class's own id and format
// family. Sources open a file through IFileSourceFilter::Load; splitters read their input pin.
#pragma once

#include "platform/kit/ffmpeg_splitter.h"
#include "platform/kit/kit_uuids.h"

#define SCISSEL_KIT_FFMPEG_FILTER(Class, Clsid, FamilyName, KindName)                                          \
  class Class : public CFFmpegSplitterFilter {                                                                 \
   public:                                                                                                     \
    Class(IUnknown* pUnk, HRESULT* phr)                                                                        \
        : CFFmpegSplitterFilter(#Class, pUnk, phr, Clsid, kit::FormatFamily::FamilyName, Kind::KindName) {}    \
  }

SCISSEL_KIT_FFMPEG_FILTER(CAviSourceFilter, CLSID_AviSourceFilter, Avi, Source);
SCISSEL_KIT_FFMPEG_FILTER(CMP4SourceFilter, CLSID_MP4SourceFilter, Mp4, Source);
SCISSEL_KIT_FFMPEG_FILTER(CFLVSourceFilter, CLSID_FLVSourceFilter, Flv, Source);
SCISSEL_KIT_FFMPEG_FILTER(CMatroskaSourceFilter, CLSID_MatroskaSourceFilter, Matroska, Source);
SCISSEL_KIT_FFMPEG_FILTER(CRealMediaSourceFilter, CLSID_RealMediaSourceFilter, RealMedia, Source);
SCISSEL_KIT_FFMPEG_FILTER(CFLICSource, CLSID_FLICSource, Flic, Source);
SCISSEL_KIT_FFMPEG_FILTER(CRoQSourceFilter, CLSID_RoQSourceFilter, RoQ, Source);
SCISSEL_KIT_FFMPEG_FILTER(COggSourceFilter, CLSID_OggSourceFilter, Ogg, Source);
SCISSEL_KIT_FFMPEG_FILTER(CNutSourceFilter, CLSID_NutSourceFilter, Nut, Source);
SCISSEL_KIT_FFMPEG_FILTER(CDiracSourceFilter, CLSID_DiracSourceFilter, Dirac, Source);
SCISSEL_KIT_FFMPEG_FILTER(CDTSAC3Source, CLSID_DTSAC3Source, DtsAc3, Source);
SCISSEL_KIT_FFMPEG_FILTER(CMpaSourceFilter, CLSID_MpaSourceFilter, Mpa, Source);

SCISSEL_KIT_FFMPEG_FILTER(CMatroskaSplitterFilter, CLSID_MatroskaSplitterFilter, Matroska, Splitter);
SCISSEL_KIT_FFMPEG_FILTER(CRealMediaSplitterFilter, CLSID_RealMediaSplitterFilter, RealMedia, Splitter);
SCISSEL_KIT_FFMPEG_FILTER(CRoQSplitterFilter, CLSID_RoQSplitterFilter, RoQ, Splitter);
SCISSEL_KIT_FFMPEG_FILTER(COggSplitterFilter, CLSID_OggSplitterFilter, Ogg, Splitter);
SCISSEL_KIT_FFMPEG_FILTER(CNutSplitterFilter, CLSID_NutSplitterFilter, Nut, Splitter);
SCISSEL_KIT_FFMPEG_FILTER(CDiracSplitterFilter, CLSID_DiracSplitterFilter, Dirac, Splitter);
SCISSEL_KIT_FFMPEG_FILTER(CMpaSplitterFilter, CLSID_MpaSplitterFilter, Mpa, Splitter);
SCISSEL_KIT_FFMPEG_FILTER(CMP4SplitterFilter, CLSID_MP4SplitterFilter, Mp4, Splitter);
SCISSEL_KIT_FFMPEG_FILTER(CFLVSplitterFilter, CLSID_FLVSplitterFilter, Flv, Splitter);
// In place of the system AVI Splitter (CLSID_AviSplitter): its pins exist as soon as its input
// connects.
SCISSEL_KIT_FFMPEG_FILTER(CAviSplitterFilter, CLSID_AviSplitter, Avi, Splitter);

#undef SCISSEL_KIT_FFMPEG_FILTER

// MPEG program and transport streams; both forms take the class id they are created under.
class CMpegSourceFilter : public CFFmpegSplitterFilter {
 public:
  CMpegSourceFilter(IUnknown* pUnk, HRESULT* phr, const CLSID& clsid = CLSID_MpegSourceFilter)
      : CFFmpegSplitterFilter("CMpegSourceFilter", pUnk, phr, clsid, kit::FormatFamily::Mpeg, Kind::Source) {}
};
class CMpegSplitterFilter : public CFFmpegSplitterFilter {
 public:
  CMpegSplitterFilter(IUnknown* pUnk, HRESULT* phr, const CLSID& clsid = CLSID_MpegSplitterFilter)
      : CFFmpegSplitterFilter("CMpegSplitterFilter", pUnk, phr, clsid, kit::FormatFamily::Mpeg, Kind::Splitter) {}
};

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
