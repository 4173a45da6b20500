// Identities of the filter kit: its filter classes, the subtypes its sources give their container
// streams, and the media types of its pins that the streaming runtime does not publish. The format
// families' sources, splitters and stream subtypes are named here from the families' table.
#pragma once

#include "platform/dshow/uuids.h"
#include "platform/kit/format_families.h"

// Sources.
inline constexpr GUID CLSID_ShoutcastSource = kit::SourceClsidOf(kit::FormatFamily::Shoutcast);
inline constexpr GUID CLSID_AviSourceFilter = kit::SourceClsidOf(kit::FormatFamily::Avi);
inline constexpr GUID CLSID_MP4SourceFilter = kit::SourceClsidOf(kit::FormatFamily::Mp4);
inline constexpr GUID CLSID_FLVSourceFilter = kit::SourceClsidOf(kit::FormatFamily::Flv);
inline constexpr GUID CLSID_MatroskaSourceFilter = kit::SourceClsidOf(kit::FormatFamily::Matroska);
inline constexpr GUID CLSID_RealMediaSourceFilter = kit::SourceClsidOf(kit::FormatFamily::RealMedia);
inline constexpr GUID CLSID_FLICSource = kit::SourceClsidOf(kit::FormatFamily::Flic);
DEFINE_GUID_STR(CLSID_VTSReader, "{773EAEDE-D5EE-4FCE-9C8F-C4F53D0A2F73}");
inline constexpr GUID CLSID_RoQSourceFilter = kit::SourceClsidOf(kit::FormatFamily::RoQ);
inline constexpr GUID CLSID_OggSourceFilter = kit::SourceClsidOf(kit::FormatFamily::Ogg);
inline constexpr GUID CLSID_NutSourceFilter = kit::SourceClsidOf(kit::FormatFamily::Nut);
inline constexpr GUID CLSID_DiracSourceFilter = kit::SourceClsidOf(kit::FormatFamily::Dirac);
inline constexpr GUID CLSID_MpegSourceFilter = kit::SourceClsidOf(kit::FormatFamily::Mpeg);
inline constexpr GUID CLSID_DTSAC3Source = kit::SourceClsidOf(kit::FormatFamily::DtsAc3);
inline constexpr GUID CLSID_MpaSourceFilter = kit::SourceClsidOf(kit::FormatFamily::Mpa);

// Splitters and the AC3/DTS retagging filter.
DEFINE_GUID_STR(CLSID_AVI2AC3Filter, "{93230DD0-7B3C-4EFB-AFBB-DC380FEC9E6B}");
inline constexpr GUID CLSID_MatroskaSplitterFilter = kit::SplitterClsidOf(kit::FormatFamily::Matroska);
inline constexpr GUID CLSID_RealMediaSplitterFilter = kit::SplitterClsidOf(kit::FormatFamily::RealMedia);
inline constexpr GUID CLSID_RoQSplitterFilter = kit::SplitterClsidOf(kit::FormatFamily::RoQ);
inline constexpr GUID CLSID_OggSplitterFilter = kit::SplitterClsidOf(kit::FormatFamily::Ogg);
inline constexpr GUID CLSID_NutSplitterFilter = kit::SplitterClsidOf(kit::FormatFamily::Nut);
inline constexpr GUID CLSID_MpegSplitterFilter = kit::SplitterClsidOf(kit::FormatFamily::Mpeg);
inline constexpr GUID CLSID_DiracSplitterFilter = kit::SplitterClsidOf(kit::FormatFamily::Dirac);
inline constexpr GUID CLSID_MpaSplitterFilter = kit::SplitterClsidOf(kit::FormatFamily::Mpa);
inline constexpr GUID CLSID_MP4SplitterFilter = kit::SplitterClsidOf(kit::FormatFamily::Mp4);
inline constexpr GUID CLSID_FLVSplitterFilter = kit::SplitterClsidOf(kit::FormatFamily::Flv);

// Decoders and sinks.
DEFINE_GUID_STR(CLSID_Mpeg2DecFilter, "{39F498AF-1A09-4275-B193-673B0BA3D478}");
DEFINE_GUID_STR(CLSID_MpaDecFilter, "{3D446B6F-71DE-4437-BE15-8CE47174340F}");
DEFINE_GUID_STR(CLSID_RealVideoDecoder, "{238D0F23-5DC9-45A6-9BE2-666160C324DD}");
DEFINE_GUID_STR(CLSID_RealAudioDecoder, "{941A4793-A705-4312-8DFC-C11CA05F397E}");
DEFINE_GUID_STR(CLSID_RoQVideoDecoder, "{FBEFC5EC-ABA0-4E6C-ACA3-D05FDFEFB853}");
DEFINE_GUID_STR(CLSID_RoQAudioDecoder, "{226FAF85-E358-4502-8C98-F4224BE76953}");
DEFINE_GUID_STR(CLSID_DiracVideoDecoder, "{F78CF248-180E-4713-B107-B13F7B5C31E1}");
DEFINE_GUID_STR(CLSID_NullTextRenderer, "{655D7613-C26C-4A25-BBBD-3C9C516122CC}");
// The layer's generic decoders, in place of the codecs a Windows machine has installed.
DEFINE_GUID_STR(CLSID_KitVideoDecoder, "{9C3E1A52-5B0D-4E57-8F43-2B1F6A7C0D11}");
DEFINE_GUID_STR(CLSID_KitAudioDecoder, "{9C3E1A52-5B0D-4E57-8F43-2B1F6A7C0D12}");

// Classes named by the graph manager that have no counterpart here.
DEFINE_GUID_STR(CLSID_FfdshowVideoDecoder, "{04FE9017-F873-410E-871E-AB91661A4EF7}");
DEFINE_GUID_STR(CLSID_MPEG2Demultiplexer, "{AFB6C280-2C41-11D3-8A60-0000F81E0E4A}");
DEFINE_GUID_STR(CLSID_NetShowSource, "{6B6D0800-9ADA-11D0-A520-00A0D10129C0}");

// Subtypes of the container streams that the sources offer.
inline constexpr GUID MEDIASUBTYPE_MatroskaStream = kit::StreamSubtypeOf(kit::FormatFamily::Matroska);
inline constexpr GUID MEDIASUBTYPE_RealMediaStream = kit::StreamSubtypeOf(kit::FormatFamily::RealMedia);
inline constexpr GUID MEDIASUBTYPE_RoQStream = kit::StreamSubtypeOf(kit::FormatFamily::RoQ);
inline constexpr GUID MEDIASUBTYPE_OggStream = kit::StreamSubtypeOf(kit::FormatFamily::Ogg);
inline constexpr GUID MEDIASUBTYPE_NutStream = kit::StreamSubtypeOf(kit::FormatFamily::Nut);
inline constexpr GUID MEDIASUBTYPE_MpegStream = kit::StreamSubtypeOf(kit::FormatFamily::Mpeg);
inline constexpr GUID MEDIASUBTYPE_DiracStream = kit::StreamSubtypeOf(kit::FormatFamily::Dirac);
DEFINE_GUID_STR(MEDIASUBTYPE_DSMContainer, "{5E9C9EE0-2E4A-4F22-9906-7BBBB75AA2B6}");
inline constexpr GUID MEDIASUBTYPE_MP4Stream = kit::StreamSubtypeOf(kit::FormatFamily::Mp4);
inline constexpr GUID MEDIASUBTYPE_FLVStream = kit::StreamSubtypeOf(kit::FormatFamily::Flv);

// Elementary stream types of the kit's output pins.
DEFINE_GUID_STR(MEDIATYPE_Subtitle, "{E487EB08-6B26-4BE9-9DD3-993434D313FD}");
DEFINE_GUID_STR(MEDIASUBTYPE_UTF8Subtitle, "{7B57308F-5154-4C36-B903-52FE76E184FC}");
DEFINE_GUID_STR(MEDIASUBTYPE_BitmapSubtitle, "{DA5B82EE-6BD2-426F-BF1E-30112DA78AE1}");
DEFINE_GUID_STR(MEDIASUBTYPE_Vorbis2, "{8D2FD10B-5841-4A6B-8905-588FEC1ADED9}");
