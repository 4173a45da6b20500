/*
 * Turns an ASF byte source into decoded samples, with one output per video or audio stream whose
 * codec opens. Open checks the bytes for an index and a header duration, hands them to the demux
 * engine, and maps each engine stream to an output, or to -1 when the stream is skipped. Next
 * reads packets, feeds each one to its output's decoder, and queues what Collect receives from it;
 * at the end of input it drains every decoder once. Seek clears the queue, flushes the decoders
 * and sets the time below which samples are dropped.
 */
#include "platform/wmsdk/decoded_streams.h"

#include "platform/kit/codec_types.h"
#include "platform/wmsdk/asf_index_probe.h"
#include "platform/wmsdk/profiles.h"

namespace wmsdk {

DecodedStreams::~DecodedStreams() = default;

HRESULT DecodedStreams::Open(std::unique_ptr<kit::ByteSource> bytes, std::unique_ptr<DecodedStreams>* out) {
  if (!bytes || !out) return E_POINTER;
  std::unique_ptr<DecodedStreams> d(new DecodedStreams);
  // The index and header duration are read from the bytes before ownership of them moves to the
  // engine on the next line.
  d->m_indexed = AsfFileHasIndex(*bytes);
  d->m_headerDuration = AsfHeaderPlayDuration(*bytes);
  HRESULT hr = kit::DemuxEngine::Open(std::move(bytes), kit::FormatFamily::Asf, &d->m_engine);
  if (FAILED(hr)) return hr;
  d->m_outputOfStream.assign(static_cast<size_t>(d->m_engine->StreamCount()), -1);
  for (int s = 0; s < d->m_engine->StreamCount(); ++s) {
    const AVStream& st = *d->m_engine->Stream(s);
    const AVMediaType kind = st.codecpar->codec_type;
    if (kind != AVMEDIA_TYPE_VIDEO && kind != AVMEDIA_TYPE_AUDIO) continue;
    Output o;
    o.video = kind == AVMEDIA_TYPE_VIDEO;
    o.stream = s;
    if (!kit::MediaTypeForStream(st, &o.coded) || !kit::CodecInputFromMediaType(o.coded, &o.input)) continue;
    if (o.video) {
      o.videoCore = std::make_unique<kit::VideoDecoderCore>();
      // A stream whose decoder fails to open stays mapped to -1, so its packets are skipped and it
      // gets no output.
      if (FAILED(o.videoCore->Open(o.input))) continue;
      d->ApplyVideoOutput(o);
    } else {
      o.audioCore = std::make_unique<kit::AudioDecoderCore>();
      if (FAILED(o.audioCore->Open(o.input)) || o.input.channels < 1 || o.input.sampleRate < 1) continue;
    }
    // The map entry is set only after every check has passed, so it always names an existing
    // output.
    d->m_outputOfStream[static_cast<size_t>(s)] = static_cast<int>(d->m_outputs.size());
    d->m_outputs.push_back(std::move(o));
  }
  if (d->m_outputs.empty()) return VFW_E_UNSUPPORTED_STREAM;
  *out = std::move(d);
  return S_OK;
}

CMediaType DecodedStreams::OutputType(size_t output, int bitCount) const {
  const Output& o = m_outputs[output];
  if (o.video) {
    // A bit count of 0 uses the output's stored depth, which starts at 32 until SetVideoBits
    // changes it.
    const WORD bits = static_cast<WORD>(bitCount ? bitCount : o.bits);
    return VideoInfoType(bits == 24 ? MEDIASUBTYPE_RGB24 : MEDIASUBTYPE_RGB32, BI_RGB, bits, o.input.width,
                         o.input.height, o.input.avgTimePerFrame, 0);
  }
  // Block alignment is two bytes per channel. For stereo at 44100 Hz, that is 4 bytes and 176400
  // bytes per second.
  const WORD align = static_cast<WORD>(o.input.channels * 2);
  return WaveType(MEDIASUBTYPE_PCM, WAVE_FORMAT_PCM, o.input.sampleRate, o.input.channels, 16,
                  static_cast<DWORD>(o.input.sampleRate) * align, align);
}

HRESULT DecodedStreams::SetVideoBits(size_t output, int bitCount) {
  if (output >= m_outputs.size() || !m_outputs[output].video) return E_INVALIDARG;
  if (bitCount != 24 && bitCount != 32) return VFW_E_TYPE_NOT_ACCEPTED;
  m_outputs[output].bits = bitCount;
  ApplyVideoOutput(m_outputs[output]);
  return S_OK;
}

void DecodedStreams::ApplyVideoOutput(Output& o) {
  // The row stride is the DIB row width for this depth, rounded by DibWidthBytes; the buffer size
  // of each converted frame follows from it.
  o.videoCore->SetOutput(o.input.width, o.input.height, o.bits,
                         static_cast<int>(DibWidthBytes(o.input.width, static_cast<WORD>(o.bits))), true);
}

HRESULT DecodedStreams::Seek(REFERENCE_TIME time) {
  m_pending.clear();
  m_drained = false;
  // A negative time is treated as 0.
  m_from = time > 0 ? time : 0;
  for (Output& o : m_outputs) {
    if (o.videoCore) o.videoCore->Flush();
    if (o.audioCore) o.audioCore->Flush();
  }
  return m_engine->Seek(m_from);
}

void DecodedStreams::Collect(size_t output) {
  Output& o = m_outputs[output];
  // The same sample is reused for every frame; each push stores its current contents, and the next
  // frame refills it.
  DecodedSample s;
  s.output = output;
  if (o.video) {
    while (o.videoCore->ReceiveFrame(&s.start, &s.stop)) {
      if (s.start < m_from) continue;  // before the seek target: decoded only as a reference
      s.data.resize(o.videoCore->OutputSize());
      // A frame that fails to convert is dropped, and the loop goes on to the next frame.
      if (FAILED(o.videoCore->ConvertTo(s.data.data(), s.data.size()))) continue;
      m_pending.push_back(s);
    }
  } else {
    while (o.audioCore->Receive(&s.data, &s.start, &s.stop)) {
      // Audio is dropped only when it ends at or before the target, so a block that straddles it
      // is kept. For example, with a target of 10 s, a block from 9.9 s to 10.1 s is handed out.
      if (s.stop <= m_from || s.data.empty()) continue;
      m_pending.push_back(s);
    }
  }
}

HRESULT DecodedStreams::Next(DecodedSample* sample) {
  if (!sample) return E_POINTER;
  for (;;) {
    if (!m_pending.empty()) {
      *sample = std::move(m_pending.front());
      m_pending.pop_front();
      return S_OK;
    }
    if (m_drained) return S_FALSE;
    kit::DemuxPacket packet;
    const HRESULT hr = m_engine->ReadPacket(&packet);
    if (hr == E_ABORT) return E_ABORT;
    // Any result other than S_OK or E_ABORT, whether an end or an error, ends the input; each
    // decoder is then drained once, and m_drained makes the later calls return S_FALSE once the
    // queue is empty.
    if (hr != S_OK) {
      // The end: whatever the decoders still hold.
      m_drained = true;
      for (size_t i = 0; i < m_outputs.size(); ++i) {
        if (m_outputs[i].videoCore) m_outputs[i].videoCore->Drain();
        if (m_outputs[i].audioCore) m_outputs[i].audioCore->Drain();
        Collect(i);
      }
      continue;
    }
    // Packets of out-of-range streams, and of streams without an output, are skipped.
    if (packet.stream < 0 || static_cast<size_t>(packet.stream) >= m_outputOfStream.size()) continue;
    const int output = m_outputOfStream[static_cast<size_t>(packet.stream)];
    if (output < 0) continue;
    Output& o = m_outputs[static_cast<size_t>(output)];
    if (o.video)
      o.videoCore->Send(packet.data.data(), packet.data.size(), packet.start, packet.syncPoint);
    else
      o.audioCore->Send(packet.data.data(), packet.data.size(), packet.start);
    Collect(static_cast<size_t>(output));
  }
}

}  // namespace wmsdk
