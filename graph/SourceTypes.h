// Source type bits: one per internal source row. The graph manager reports the bit of the row that
// loaded a file, and the same bits switch the internal splitters on (enabledSplitters). The kit
// families' bits are kept in the kit's table of families.
#pragma once

#include "platform/kit/format_families.h"
#include "platform/win/types.h"

inline constexpr DWORD SOURCE_TYPE_VTS = 0x4;
inline constexpr DWORD SOURCE_TYPE_FLIC = kit::SourceTypeOf(kit::FormatFamily::Flic);
inline constexpr DWORD SOURCE_TYPE_D2V = 0x10;
inline constexpr DWORD SOURCE_TYPE_DTSAC3 = kit::SourceTypeOf(kit::FormatFamily::DtsAc3);
inline constexpr DWORD SOURCE_TYPE_MATROSKA = kit::SourceTypeOf(kit::FormatFamily::Matroska);
inline constexpr DWORD SOURCE_TYPE_SHOUTCAST = kit::SourceTypeOf(kit::FormatFamily::Shoutcast);
inline constexpr DWORD SOURCE_TYPE_REALMEDIA = kit::SourceTypeOf(kit::FormatFamily::RealMedia);
inline constexpr DWORD SOURCE_TYPE_AVI = kit::SourceTypeOf(kit::FormatFamily::Avi);
inline constexpr DWORD SOURCE_TYPE_ROQ = kit::SourceTypeOf(kit::FormatFamily::RoQ);
inline constexpr DWORD SOURCE_TYPE_OGG = kit::SourceTypeOf(kit::FormatFamily::Ogg);
inline constexpr DWORD SOURCE_TYPE_NUT = kit::SourceTypeOf(kit::FormatFamily::Nut);
inline constexpr DWORD SOURCE_TYPE_MPEG = kit::SourceTypeOf(kit::FormatFamily::Mpeg);
inline constexpr DWORD SOURCE_TYPE_DIRAC = kit::SourceTypeOf(kit::FormatFamily::Dirac);
inline constexpr DWORD SOURCE_TYPE_MPA = kit::SourceTypeOf(kit::FormatFamily::Mpa);
inline constexpr DWORD SOURCE_TYPE_DSM = 0x20000;
inline constexpr DWORD SOURCE_TYPE_MP4 = kit::SourceTypeOf(kit::FormatFamily::Mp4);
inline constexpr DWORD SOURCE_TYPE_FLV = kit::SourceTypeOf(kit::FormatFamily::Flv);
inline constexpr DWORD SOURCE_TYPE_SWF = 0x200000;  // probe only; no row carries it
inline constexpr DWORD SOURCE_TYPE_WMASF = 0x400000;
inline constexpr DWORD SOURCE_TYPE_OTHER = 0x1000000;  // probe only; no row carries it
inline constexpr DWORD SOURCE_TYPE_SYSTEM = 0x2000000;
