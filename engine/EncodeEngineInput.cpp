// The engine's input description from the media types of the muxer's pins.
#include "engine/EncodeEngine.h"
#include "platform/dshow/mediatype.h"

namespace {

// The bitmap header inside a video format block, or nullptr when the block is missing or short.
const BITMAPINFOHEADER* BitmapHeaderOf(const AM_MEDIA_TYPE* mt) {
  if (!mt || !mt->pbFormat) return nullptr;
  if (mt->formattype == FORMAT_VideoInfo && mt->cbFormat >= sizeof(VIDEOINFOHEADER))
    return &reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat)->bmiHeader;
  if (mt->formattype == FORMAT_VideoInfo2 && mt->cbFormat >= sizeof(VIDEOINFOHEADER2))
    return &reinterpret_cast<const VIDEOINFOHEADER2*>(mt->pbFormat)->bmiHeader;
  return nullptr;
}

}  // namespace

void CEncodeEngine::SetInputFormat(const AM_MEDIA_TYPE* pVideo, const AM_MEDIA_TYPE* pAudio, bool bHasAudio) {
  if (const BITMAPINFOHEADER* bih = BitmapHeaderOf(pVideo))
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
