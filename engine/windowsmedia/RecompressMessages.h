// What the index copy posts to its window: WM_RECOMPRESS_NOTIFY with RECOMPRESS_PROGRESS while it
// copies and RECOMPRESS_DONE at its end.
#pragma once

#include "platform/win/types.h"

inline constexpr UINT WM_RECOMPRESS_NOTIFY = 0x0C08;
inline constexpr WPARAM RECOMPRESS_PROGRESS = 1976;
inline constexpr WPARAM RECOMPRESS_DONE = 76;
