// FFmpeg audio decoding into interleaved 16-bit PCM at the rate and channel count the input type
// announces, the output every kit audio decoder offers. Samples before time 0 (the part of a seek
// segment that precedes its start) are cut off.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/kit/codec_types.h"
#include "platform/kit/ffmpeg_ptr.h"
#include "platform/win/types.h"

namespace kit {

// The silence, in sample frames at `rate`, that a gap in a file's sound is played as: the gap
// itself up to a minute. A longer gap is a damaged time (a clock that wrapped, a jump of weeks), not
// a pause; it is closed at a minute, so no silence is ever sized by a time read from a file.
inline int64_t SilenceForSoundGap(int64_t gapFrames, int rate) {
  return std::clamp<int64_t>(gapFrames, 0, int64_t{60} * rate);
}

class AudioDecoderCore {
 public:
  AudioDecoderCore() = default;
  AudioDecoderCore(const AudioDecoderCore&) = delete;
  AudioDecoderCore& operator=(const AudioDecoderCore&) = delete;
  ~AudioDecoderCore() { av_channel_layout_uninit(&m_swrInLayout); }

  // VFW_E_TYPE_NOT_ACCEPTED when FFmpeg has no decoder for the input.
  HRESULT Open(const CodecInput& input);
  bool IsOpen() const { return m_ctx != nullptr; }
  int SampleRate() const { return m_rate; }
  int Channels() const { return m_channels; }

  // A decode error in one sample drops it (S_FALSE); the stream goes on.
  HRESULT Send(const uint8_t* data, size_t size, REFERENCE_TIME start);
  void Drain();
  void Flush();
  // The next block of PCM (whole sample frames) with its times; false when none is ready.
  bool Receive(std::vector<uint8_t>* pcm, REFERENCE_TIME* start, REFERENCE_TIME* stop);

 private:
  HRESULT Convert(std::vector<uint8_t>* pcm);

  CodecContextPtr m_ctx;
  FramePtr m_frame;
  PacketPtr m_packet;
  SwrPtr m_swr;
  AVChannelLayout m_swrInLayout{};
  int m_swrInRate = 0;
  int m_swrInFormat = -1;
  int m_rate = 0;
  int m_channels = 0;
  REFERENCE_TIME m_next = 0;
  bool m_haveNext = false;
};

}  // namespace kit
