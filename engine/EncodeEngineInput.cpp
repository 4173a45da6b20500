// The engine's input description from the media types of the muxer's pins.
#include "engine/EncodeEngine.h"
#include "platform/dshow/mediatype.h"
#include "platform/kit/format_block.h"

void CEncodeEngine::SetInputFormat(const AM_MEDIA_TYPE* pVideo, const AM_MEDIA_TYPE* pAudio, bool bHasAudio) {
  if (const BITMAPINFOHEADER* bih = pVideo ? kit::BitmapHeaderOf(*pVideo) : nullptr)
    SetInputVideo(bih->biWidth, bih->biHeight, bih->biBitCount);
  else
    SetInputVideo(0, 0, 24);  // no picture: opening the file reports it
  const WAVEFORMATEX* wfx = nullptr;
  if (bHasAudio && pAudio && pAudio->pbFormat && pAudio->formattype == FORMAT_WaveFormatEx &&
      pAudio->cbFormat >= sizeof(WAVEFORMATEX) - sizeof(WORD))
    wfx = reinterpret_cast<const WAVEFORMATEX*>(pAudio->pbFormat);
  if (wfx)
    SetInputAudio(true, static_cast<int>(wfx->nSamplesPerSec), wfx->nChannels);
  else
    SetInputAudio(bHasAudio, 0, 0);
}
