// An ASF file demultiplexed by the kit's engine and decoded: one output per video or audio
// stream, pictures as bottom-up RGB32 or RGB24 and sound as interleaved 16-bit PCM, handed out in
// file order. The WM ASF Reader filter and the reader object both read through it.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/dshow/mediatype.h"
#include "platform/kit/audio_decoder_core.h"
#include "platform/kit/demux_engine.h"
#include "platform/kit/video_decoder_core.h"

namespace wmsdk {

struct DecodedSample {
  size_t output = 0;
  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = 0;
  bool cleanPoint = true;
  std::vector<uint8_t> data;
};

class DecodedStreams {
 public:
  ~DecodedStreams();
  // Opens ASF bytes: VFW_E_UNSUPPORTED_STREAM for another format or no decodable stream.
  static HRESULT Open(std::unique_ptr<kit::ByteSource> bytes, std::unique_ptr<DecodedStreams>* out);

  size_t OutputCount() const { return m_outputs.size(); }
  bool IsVideo(size_t output) const { return m_outputs[output].video; }
  // The uncompressed type of an output; video may be asked as 24 or 32 bits.
  CMediaType OutputType(size_t output, int bitCount = 0) const;
  // The coded type of the output's stream in the file.
  const CMediaType& CodedType(size_t output) const { return m_outputs[output].coded; }
  // Pictures of later samples come at this depth (24 or 32).
  HRESULT SetVideoBits(size_t output, int bitCount);

  // The demultiplexer's length, else the header's (a file cut short: what it was made to be).
  REFERENCE_TIME Duration() const { return m_engine->Duration() > 0 ? m_engine->Duration() : m_headerDuration; }
  bool HasIndex() const { return m_indexed; }

  // Moves to the key frame at or before the time; samples before it are decoded, not handed out.
  HRESULT Seek(REFERENCE_TIME time);
  // S_OK with the next sample, S_FALSE at the end, E_ABORT after Abort.
  HRESULT Next(DecodedSample* sample);
  void Abort() { m_engine->Abort(); }

 private:
  struct Output {
    bool video = false;
    int stream = -1;  // engine stream
    CMediaType coded;
    kit::CodecInput input;
    int bits = 32;
    std::unique_ptr<kit::VideoDecoderCore> videoCore;
    std::unique_ptr<kit::AudioDecoderCore> audioCore;
  };
  DecodedStreams() = default;
  void Collect(size_t output);
  void ApplyVideoOutput(Output& o);

  std::unique_ptr<kit::DemuxEngine> m_engine;
  std::vector<Output> m_outputs;
  std::vector<int> m_outputOfStream;  // engine stream -> output or -1
  std::deque<DecodedSample> m_pending;
  REFERENCE_TIME m_from = 0;  // samples ending before this are dropped (after a seek)
  bool m_drained = false;
  bool m_indexed = false;
  REFERENCE_TIME m_headerDuration = 0;
};

}  // namespace wmsdk
