// The engine's input description from the media types of the muxer's pins.
#include "engine/encoding/EncodeEngine.h"
#include "engine/shared/WaveFormat.h"
#include "platform/dshow/mediatype.h"
#include "platform/kit/format_block.h"

void CEncodeEngine::SetInputFormat(const AM_MEDIA_TYPE* pVideo, const AM_MEDIA_TYPE* pAudio, bool bHasAudio) {
  if (const BITMAPINFOHEADER* bih = pVideo ? kit::BitmapHeaderOf(*pVideo) : nullptr)
    SetInputVideo(bih->biWidth, bih->biHeight, bih->biBitCount);
  else
    SetInputVideo(0, 0, 24);  // no picture: opening the file reports it
  WAVEFORMATEX wfx{};
  if (bHasAudio && pAudio && ReadWaveFormat(*pAudio, &wfx))
    SetInputAudio(true, static_cast<int>(wfx.nSamplesPerSec), wfx.nChannels);
  else
    SetInputAudio(bHasAudio, 0, 0);
}
