// Constants shared by the media probe, the split graph and the dialogs: container type bits,
// split modes and resize modes.
#pragma once

#include "platform/win/types.h"

// Container type bits: one per internal source of the graph manager. The probe maps FFmpeg
// format names onto the same bits, with SWF and OTHER for names that have no source of their own.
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
inline constexpr DWORD SOURCE_TYPE_MPEGAUDIO = 0x10000;
inline constexpr DWORD SOURCE_TYPE_DSM = 0x20000;
inline constexpr DWORD SOURCE_TYPE_MP4 = 0x80000;
inline constexpr DWORD SOURCE_TYPE_FLV = 0x100000;
inline constexpr DWORD SOURCE_TYPE_SWF = 0x200000;
inline constexpr DWORD SOURCE_TYPE_WMASF = 0x400000;
inline constexpr DWORD SOURCE_TYPE_OTHER = 0x1000000;
inline constexpr DWORD SOURCE_TYPE_REGISTRY = 0x2000000;

// How a split request cuts the input.
enum {
  SPLIT_BY_COUNT = 0,
  SPLIT_BY_DURATION = 1,
  SPLIT_BY_SELECTION = 2,
};

// How the output size is reached from the input size.
enum {
  RESIZE_STRETCH = 0,
  RESIZE_NONE = 1,
  RESIZE_KEEP_RATIO = 2,
};
