// The wave format of an audio media type, read with bounds checks. A PCM block may be the short
// 16-byte form without the cbSize field; every field the engine reads lies in those 16 bytes.
#pragma once

#include "platform/dshow/mediatype.h"

// Fills *out from a FORMAT_WaveFormatEx block of at least 16 bytes (cbSize 0 when the block has
// none); false for any other type or a shorter block.
bool ReadWaveFormat(const AM_MEDIA_TYPE& mt, WAVEFORMATEX* out);
