// Per-file state of one output stream of the encoding engine (internal to the engine).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

// FFmpeg's text for an error code ("No space left on device" and the like).
inline std::string AvErrorText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof(text));
  return text;
}

struct OUTPUT_STREAM {
  OUTPUT_STREAM() = default;
  OUTPUT_STREAM(const OUTPUT_STREAM&) = delete;
  OUTPUT_STREAM& operator=(const OUTPUT_STREAM&) = delete;
  ~OUTPUT_STREAM() {
    av_audio_fifo_free(pFifo);
    swr_free(&pResampler);
    sws_freeContext(pScaler);
    av_frame_free(&pFrame);
    av_packet_free(&pPacket);
    avcodec_free_context(&pCodec);
    // One buffer holds every plane of the conversion buffer.
    if (!resampled.empty()) av_freep(&resampled[0]);
  }

  int nStreamIndex = 0;
  AVStream* pStream = nullptr;  // owned by the output context
  AVCodecContext* pCodec = nullptr;
  bool bEncoding = false;       // the encoder was opened
  int64_t llSentCount = 0;      // pictures or samples sent to the encoder in this file
  AVPacket* pPacket = nullptr;  // reused for every packet the encoder gives
  AVFrame* pFrame = nullptr;    // reused picture or audio frame

  // Video: the scaler converts, resizes and moves the picture inside the padding in one pass.
  SwsContext* pScaler = nullptr;
  int nScaledHeight = 0;
  bool bPad = false;
  bool bFullRange = false;  // the encoder takes full-range YUV (the JPEG family)

  // Audio: 16-bit input becomes the encoder's layout, rate and sample format, then waits in the
  // FIFO for a whole encoder frame.
  SwrContext* pResampler = nullptr;
  AVAudioFifo* pFifo = nullptr;
  std::vector<uint8_t*> resampled;  // planes of the conversion buffer
  int nResampledCapacity = 0;       // samples per plane
  int64_t llSamplesQueued = 0;      // samples put into the FIFO in this file
  int64_t llInputSamples = 0;       // input samples taken in this file, gaps filled: the next one's place
  int64_t llLeadToDrop = 0;         // samples at the file's start still to give way to the encoder's delay
};
