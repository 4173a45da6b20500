// The kit's format families in one table, one row each: which of FFmpeg's demuxers belong to the
// family, the file extensions its source is also taken by, the class ids and names of its source
// and splitter, the stream subtype its splitter's input takes and the source-type bit the graph
// manager reports for it. The demux engine's family check, the kit's source and splitter classes,
// its registration and the graph manager's kit rows all read this table, so a new family is a new
// enumerator and a new row.
#pragma once

#include <string_view>

#include "platform/dshow/uuids.h"
#include "platform/win/types.h"

namespace kit {

enum class FormatFamily {
  Avi,
  Mp4,
  Flv,
  Matroska,
  RealMedia,
  Flic,
  RoQ,
  Ogg,
  Nut,
  Dirac,
  Mpeg,  // program and transport streams
  DtsAc3,
  Mpa,        // raw MPEG audio
  Shoutcast,  // MPEG or AAC audio over http
  Asf,        // Windows Media (read by the editing layer; no kit filter)
};

// A source or splitter class of a family; name null when the family has none.
struct FamilyClass {
  const char* name;
  GUID clsid;
};

struct FormatFamilyRow {
  FormatFamily family;
  const char* demuxers[3];       // FFmpeg demuxer names
  const wchar_t* extensions[3];  // extensions the graph manager takes the source by
  FamilyClass source;
  bool ownSourceClass;  // the source is written out as a class of its own
  FamilyClass splitter;
  GUID streamSubtype;  // MEDIATYPE_Stream subtype of the splitter's input
  DWORD sourceType;    // the graph manager's source-type bit; 0 for none
};

inline constexpr FormatFamilyRow kFormatFamilies[] = {
    {FormatFamily::Avi,
     {"avi"},
     {},
     {"CAviSourceFilter", MakeGuid("{CEA8DEFF-0AF7-4DB9-9A38-FB3C3AEFC0DE}")},
     false,
     // In place of the system AVI Splitter: its class id is the system's.
     {"CAviSplitterFilter", CLSID_AviSplitter},
     MEDIASUBTYPE_Avi,
     0x200},
    {FormatFamily::Mp4,
     {"mov,mp4,m4a,3gp,3g2,mj2"},
     {L".mov"},
     {"CMP4SourceFilter", MakeGuid("{3CCC052E-BDEE-408A-BEA7-90914EF2964B}")},
     false,
     {"CMP4SplitterFilter", MakeGuid("{61F47056-E400-43D3-AF1E-AB7DFFD4C4AD}")},
     MakeGuid("{08E22ADA-B715-45ED-9D20-7B87750301D4}"),
     0x80000},
    {FormatFamily::Flv,
     {"flv", "live_flv"},
     {},
     {"CFLVSourceFilter", MakeGuid("{C9ECE7B3-1D8E-41F5-9F24-B255DF16C087}")},
     false,
     {"CFLVSplitterFilter", MakeGuid("{47E792CF-0BBE-4F7A-859C-194B0768650A}")},
     MakeGuid("{F2FAC0F1-3852-4670-AAC0-9051D400AC54}"),
     0x100000},
    {FormatFamily::Matroska,
     {"matroska,webm"},
     {},
     {"CMatroskaSourceFilter", MakeGuid("{0A68C3B5-9164-4A54-AFAF-995B2FF0E0D4}")},
     false,
     {"CMatroskaSplitterFilter", MakeGuid("{149D2E01-C32E-4939-80F6-C07B81015A7A}")},
     MakeGuid("{1AC0BEBD-4D2B-45AD-BCEB-F2C41C5E3788}"),
     0x40},
    {FormatFamily::RealMedia,
     {"rm"},
     {},
     {"CRealMediaSourceFilter", MakeGuid("{765035B3-5944-4A94-806B-20EE3415F26F}")},
     false,
     {"CRealMediaSplitterFilter", MakeGuid("{E21BE468-5C18-43EB-B0CC-DB93A847D769}")},
     MakeGuid("{57428EC6-C2B2-44A2-AA9C-28F0B6A5C48E}"),
     0x100},
    {FormatFamily::Flic,
     {"flic"},
     {L".fli", L".flc"},
     {"CFLICSource", MakeGuid("{17DB5CF6-39BB-4D5B-B0AA-BEBA44673AD4}")},
     false,
     {nullptr, GUID_NULL},
     GUID_NULL,
     0x8},
    {FormatFamily::RoQ,
     {"roq"},
     {},
     {"CRoQSourceFilter", MakeGuid("{02B8E5C2-4E1F-45D3-9A8E-B8F1EDE6DE09}")},
     false,
     {"CRoQSplitterFilter", MakeGuid("{C73DF7C1-21F2-44C7-A430-D35FB9BB298F}")},
     MakeGuid("{48B93619-A959-45D9-B5FD-E12A67A96CF1}"),
     0x800},
    {FormatFamily::Ogg,
     {"ogg"},
     {},
     {"COggSourceFilter", MakeGuid("{6D3688CE-3E9D-42F4-92CA-8A11119D25CD}")},
     false,
     {"COggSplitterFilter", MakeGuid("{9FF48807-E133-40AA-826F-9B2959E5232D}")},
     MakeGuid("{D2855FA9-61A7-4DB0-B979-71F297C17A04}"),
     0x1000},
    {FormatFamily::Nut,
     {"nut"},
     {},
     {"CNutSourceFilter", MakeGuid("{918B5A9F-DFED-4532-83A9-9B16D83ED73F}")},
     false,
     {"CNutSplitterFilter", MakeGuid("{90514D6A-76B7-4405-88A8-B4B1EF6061C6}")},
     MakeGuid("{5EB7173E-AA71-4A54-BDD1-1CA57D20405F}"),
     0x2000},
    {FormatFamily::Dirac,
     {"dirac"},
     {},
     {"CDiracSourceFilter", MakeGuid("{09E7F58E-71A1-419D-B0A0-E524AE1454A9}")},
     false,
     {"CDiracSplitterFilter", MakeGuid("{5899CFB9-948F-4869-A999-5544ECB38BA5}")},
     MakeGuid("{A29DA00F-A22B-40EA-98DE-2F7FECADA5DE}"),
     0x8000},
    {FormatFamily::Mpeg,
     {"mpeg", "mpegts"},
     {},
     {"CMpegSourceFilter", MakeGuid("{1365BE7A-C86A-473C-9A41-C0A6E82C9FA3}")},
     false,
     {"CMpegSplitterFilter", MakeGuid("{DC257063-045F-4BE2-BD5B-E12279C464F0}")},
     MakeGuid("{0E3A2342-F6E2-4C91-BDAE-87C71EAD0D63}"),
     0x4000},
    {FormatFamily::DtsAc3,
     {"ac3", "eac3", "dts"},
     {L".ac3", L".dts"},
     {"CDTSAC3Source", MakeGuid("{B4A7BE85-551D-4594-BDC7-832B09185041}")},
     false,
     {nullptr, GUID_NULL},
     GUID_NULL,
     0x20},
    {FormatFamily::Mpa,
     {"mp3"},
     {},
     {"CMpaSourceFilter", MakeGuid("{59A0DB73-0287-4C9A-9D3C-8CFF39F8E5DB}")},
     false,
     {"CMpaSplitterFilter", MakeGuid("{0E9D4BF7-CBCB-46C7-BD80-4EF223A3DC2B}")},
     MEDIASUBTYPE_MPEG1Audio,
     0x10000},
    {FormatFamily::Shoutcast,
     {"mp3", "aac"},
     {},
     {"CShoutcastSource", MakeGuid("{68F540E9-766F-44D2-AB07-E26CC6D27A79}")},
     true,
     {nullptr, GUID_NULL},
     GUID_NULL,
     0x80},
    {FormatFamily::Asf, {"asf"}, {}, {nullptr, GUID_NULL}, false, {nullptr, GUID_NULL}, GUID_NULL, 0},
};

// The row of a family (rows are kept in the order of the enumeration).
constexpr const FormatFamilyRow& FormatFamilyRowOf(FormatFamily family) {
  return kFormatFamilies[static_cast<int>(family)];
}

constexpr GUID SourceClsidOf(FormatFamily family) { return FormatFamilyRowOf(family).source.clsid; }
constexpr GUID SplitterClsidOf(FormatFamily family) { return FormatFamilyRowOf(family).splitter.clsid; }
constexpr GUID StreamSubtypeOf(FormatFamily family) { return FormatFamilyRowOf(family).streamSubtype; }
constexpr DWORD SourceTypeOf(FormatFamily family) { return FormatFamilyRowOf(family).sourceType; }

constexpr bool RowsFollowTheEnumeration() {
  int i = 0;
  for (const FormatFamilyRow& row : kFormatFamilies)
    if (static_cast<int>(row.family) != i++) return false;
  return true;
}
static_assert(RowsFollowTheEnumeration(), "one row per family, in the enumeration's order");

// True when FFmpeg's demuxer of that name belongs to the family.
constexpr bool FamilyAccepts(FormatFamily family, const char* demuxerName) {
  if (!demuxerName) return false;
  for (const char* name : FormatFamilyRowOf(family).demuxers)
    if (name && std::string_view(name) == demuxerName) return true;
  return false;
}

}  // namespace kit
