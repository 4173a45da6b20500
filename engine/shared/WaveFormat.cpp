#include "engine/shared/WaveFormat.h"

#include <algorithm>
#include <cstring>

namespace {

// wFormatTag up to wBitsPerSample: the whole of the short PCM form.
constexpr size_t kShortForm = offsetof(WAVEFORMATEX, cbSize);

}  // namespace

bool ReadWaveFormat(const AM_MEDIA_TYPE& mt, WAVEFORMATEX* out) {
  if (mt.formattype != FORMAT_WaveFormatEx || !mt.pbFormat || mt.cbFormat < kShortForm) return false;
  WAVEFORMATEX wfx{};
  std::memcpy(&wfx, mt.pbFormat, std::min<size_t>(mt.cbFormat, sizeof(WAVEFORMATEX)));
  *out = wfx;
  return true;
}
