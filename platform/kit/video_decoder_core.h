// FFmpeg video decoding into bottom-up RGB24 or RGB32 pictures with DWORD-aligned rows, the
// output every kit video decoder offers. Times are in 100 ns units.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/kit/codec_types.h"
#include "platform/kit/ffmpeg_ptr.h"
#include "platform/win/types.h"

namespace kit {

class VideoDecoderCore {
 public:
  // VFW_E_TYPE_NOT_ACCEPTED when FFmpeg has no decoder for the input.
  HRESULT Open(const CodecInput& input);
  bool IsOpen() const { return m_ctx != nullptr; }
  void Close();

  // Picture written by ConvertTo: width x height, bitCount 24 or 32, stride bytes between rows,
  // bottom-up (a bitmap's order) unless told otherwise.
  void SetOutput(int width, int height, int bitCount, int stride, bool bottomUp = true);
  size_t OutputSize() const { return static_cast<size_t>(m_outStride) * static_cast<size_t>(m_outHeight); }

  // Hands one compressed sample to the decoder (start may be the no-time value). A decode error
  // in one sample is not fatal: the sample is dropped and S_FALSE returned.
  HRESULT Send(const uint8_t* data, size_t size, REFERENCE_TIME start, bool syncPoint);
  // Asks the decoder for its remaining pictures (end of stream).
  void Drain();
  // Drops buffered pictures (flush, seek).
  void Flush();
  // Takes the next decoded picture; false when none is ready.
  bool ReceiveFrame(REFERENCE_TIME* start, REFERENCE_TIME* stop);
  // Writes the received picture bottom-up into dst (at least stride x height bytes).
  HRESULT ConvertTo(uint8_t* dst, size_t size);

 private:
  CodecContextPtr m_ctx;
  FramePtr m_frame;
  PacketPtr m_packet;
  SwsPtr m_sws;
  int m_outWidth = 0, m_outHeight = 0, m_outBits = 32, m_outStride = 0;
  bool m_bottomUp = true;
  REFERENCE_TIME m_frameDuration = 0;
  REFERENCE_TIME m_next = 0;
  bool m_haveNext = false;
};

}  // namespace kit
