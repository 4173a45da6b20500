// Source type bits: one per internal source row. The graph manager reports the bit of the row that
// loaded a file, and the same bits switch the internal splitters on (enabledSplitters).
#pragma once

#include "platform/win/types.h"

inline constexpr DWORD SOURCE_TYPE_VTS = 0x4;
inline constexpr DWORD SOURCE_TYPE_FLIC = 0x8;
inline constexpr DWORD SOURCE_TYPE_D2V = 0x10;
inline constexpr DWORD SOURCE_TYPE_DTSAC3 = 0x20;
inline constexpr DWORD SOURCE_TYPE_MATROSKA = 0x40;
inline constexpr DWORD SOURCE_TYPE_SHOUTCAST = 0x80;
inline constexpr DWORD SOURCE_TYPE_REALMEDIA = 0x100;
inline constexpr DWORD SOURCE_TYPE_AVI = 0x200;
inline constexpr DWORD SOURCE_TYPE_ROQ = 0x800;
inline constexpr DWORD SOURCE_TYPE_OGG = 0x1000;
inline constexpr DWORD SOURCE_TYPE_NUT = 0x2000;
inline constexpr DWORD SOURCE_TYPE_MPEG = 0x4000;
inline constexpr DWORD SOURCE_TYPE_DIRAC = 0x8000;
inline constexpr DWORD SOURCE_TYPE_MPA = 0x10000;
inline constexpr DWORD SOURCE_TYPE_DSM = 0x20000;
inline constexpr DWORD SOURCE_TYPE_MP4 = 0x80000;
inline constexpr DWORD SOURCE_TYPE_FLV = 0x100000;
inline constexpr DWORD SOURCE_TYPE_SWF = 0x200000;  // probe only; no row carries it
inline constexpr DWORD SOURCE_TYPE_WMASF = 0x400000;
inline constexpr DWORD SOURCE_TYPE_OTHER = 0x1000000;  // probe only; no row carries it
inline constexpr DWORD SOURCE_TYPE_SYSTEM = 0x2000000;
