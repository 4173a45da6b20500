#include "platform/des/clip_readers.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/dshow/formats.h"
#include "platform/kit/byte_source.h"
#include "platform/kit/codec_types.h"
#include "platform/win/output_file.h"
#include "platform/win/text.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace des {
namespace {

// A gap in a file's audio shorter than this is taken for jitter in its time stamps, not silence.
constexpr int kAudioGapDivisor = 50;  // 20 ms
// Silence goes to the resampler in blocks of this many source frames.
constexpr int64_t kSilenceBlockFrames = 4096;
// How long a picture shows when neither it nor its file says.
constexpr REFERENCE_TIME kDefaultFrameTime = 400000;  // 25 per second

int64_t TimeToSamples(REFERENCE_TIME t, int rate) { return av_rescale(t, rate, 10000000); }

// Why the file could not be opened for reading: another file, or the file changed, at its name;
// else the system's own reason (too many files open, access denied), a file that is gone being
// one not found.
HRESULT OpenFailure(int nErrno) {
  if (nErrno == ESTALE || nErrno == ELOOP) return kFileChanged;
  return nErrno == ENOENT ? VFW_E_NOT_FOUND : HResultFromErrno(nErrno, VFW_E_NOT_FOUND);
}

}  // namespace

HRESULT OpenMediaFile(const std::wstring& path, std::unique_ptr<kit::DemuxEngine>* out, const FILE_SNAPSHOT& file) {
  if (!out) return E_POINTER;
  const std::string name = WideToUtf8String(path);
  if (name.empty()) return VFW_E_NOT_FOUND;
  int nErrno = 0;
  if (!kit::OpenFileByteSource(name, file, &nErrno)) return OpenFailure(nErrno);
  // Every family of the kit's table that reads files (the stream family reads only from http); the
  // first that accepts the file wins.
  for (const kit::FormatFamilyRow& row : kit::kFormatFamilies) {
    if (row.family == kit::FormatFamily::Shoutcast) continue;
    std::unique_ptr<kit::ByteSource> bytes = kit::OpenFileByteSource(name, file, &nErrno);
    if (!bytes) return OpenFailure(nErrno);
    if (SUCCEEDED(kit::DemuxEngine::Open(std::move(bytes), row.family, out))) {
      (*out)->CountFromFirstPicture();  // clip times count from the first picture
      return S_OK;
    }
  }
  return VFW_E_UNSUPPORTED_STREAM;
}

// ---- StreamReader ----

HRESULT StreamReader::OpenStream(const std::wstring& path, const FILE_SNAPSHOT& file, AVMediaType kind,
                                 kit::CodecInput* input) {
  m_demux.reset();
  m_stream = -1;
  HRESULT hr = OpenMediaFile(path, &m_demux, file);
  if (FAILED(hr)) return hr;
  for (int n = 0; n < m_demux->StreamCount(); ++n) {
    const AVStream* st = m_demux->Stream(n);
    if (st->codecpar->codec_type != kind) continue;
    CMediaType mt;
    if (!kit::MediaTypeForStream(*st, &mt) || !kit::CodecInputFromMediaType(mt, input)) continue;
    m_stream = n;
    m_frameRate = st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0 ? st->avg_frame_rate : st->r_frame_rate;
    if (m_frameRate.num <= 0 || m_frameRate.den <= 0) m_frameRate = AVRational{0, 1};
    return S_OK;
  }
  m_demux.reset();
  return VFW_E_UNSUPPORTED_STREAM;
}

HRESULT StreamReader::SeekStream(REFERENCE_TIME mediaTime) {
  if (!m_demux) return E_UNEXPECTED;
  m_fileEnd = m_soundEnd = kit::kNoTime;
  m_soundPacket = 0;
  return m_demux->Seek(std::max<REFERENCE_TIME>(0, mediaTime));
}

bool StreamReader::StartsAfter(REFERENCE_TIME start, REFERENCE_TIME t) const {
  // A time on the grid is exact but for the clip's own times, kept in 32-bit floats; one off it
  // may be stamped a rounding step (half a millisecond) late.
  const REFERENCE_TIME slack = OnFrameGrid(start) == start && m_frameRate.num > 0 ? 100 : 5000;
  return start - slack > t;
}

REFERENCE_TIME StreamReader::OnFrameGrid(REFERENCE_TIME t) const {
  if (t == kit::kNoTime || m_frameRate.num <= 0) return t;
  // Times count from the first picture, itself rounded: a picture may lie a whole millisecond off.
  constexpr REFERENCE_TIME kResolution = 10000;
  const AVRational unit{1, 10000000};
  const int64_t frame = av_rescale_q_rnd(t, unit, av_inv_q(m_frameRate), AV_ROUND_NEAR_INF);
  const REFERENCE_TIME grid = av_rescale_q_rnd(frame, av_inv_q(m_frameRate), unit, AV_ROUND_NEAR_INF);
  const REFERENCE_TIME frameTime = av_rescale_q(1, av_inv_q(m_frameRate), unit);
  return std::llabs(t - grid) <= std::min(kResolution, frameTime / 4) ? grid : t;
}

HRESULT StreamReader::NextPacket(kit::DemuxPacket* packet) {
  for (;;) {
    HRESULT hr = m_demux->ReadPacket(packet);
    if (hr != S_OK) return hr;
    // Every stream's packets say how far the file goes, whichever stream is read.
    const bool sound =
        packet->stream >= 0 && m_demux->Stream(packet->stream)->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
    for (REFERENCE_TIME t : {packet->start, packet->stop}) {
      if (t != kit::kNoTime && (m_fileEnd == kit::kNoTime || t > m_fileEnd)) m_fileEnd = t;
      if (sound && t != kit::kNoTime && (m_soundEnd == kit::kNoTime || t > m_soundEnd)) m_soundEnd = t;
    }
    if (sound && packet->start != kit::kNoTime && packet->stop != kit::kNoTime && packet->stop == m_soundEnd)
      m_soundPacket = packet->stop - packet->start;
    if (packet->stream == m_stream) return S_OK;
  }
}

// ---- VideoClipReader ----

HRESULT VideoClipReader::Open(const std::wstring& path, double defaultFps, int width, int height, int bitCount,
                              bool bottomUp, const FILE_SNAPSHOT& file) {
  if (width <= 0 || height <= 0 || (bitCount != 24 && bitCount != 32)) return E_INVALIDARG;
  kit::CodecInput input;
  HRESULT hr = OpenStream(path, file, AVMEDIA_TYPE_VIDEO, &input);
  if (FAILED(hr)) return hr;
  if (input.avgTimePerFrame <= 0 && defaultFps > 0) input.avgTimePerFrame = std::llround(1e7 / defaultFps);
  m_frameTime = input.avgTimePerFrame > 0 ? input.avgTimePerFrame : kDefaultFrameTime;
  const int stride = DibWidthBytes(width, static_cast<WORD>(bitCount));
  m_decoder.SetOutput(width, height, bitCount, stride, bottomUp);
  hr = m_decoder.Open(input);
  if (FAILED(hr)) return hr;
  m_picture.assign(static_cast<size_t>(stride) * static_cast<size_t>(height), 0);
  m_havePicture = m_havePending = m_ended = false;
  return S_OK;
}

HRESULT VideoClipReader::Seek(REFERENCE_TIME mediaTime) {
  HRESULT hr = SeekStream(mediaTime);
  if (FAILED(hr)) return hr;
  m_decoder.Flush();
  m_havePicture = m_havePending = m_ended = false;
  return S_OK;
}

HRESULT VideoClipReader::ReceiveNext() {
  REFERENCE_TIME start = 0, stop = 0;
  HRESULT hr = Decode(
      m_decoder, [&] { return m_decoder.ReceiveFrame(&start, &stop); },
      [&](const kit::DemuxPacket& p) { m_decoder.Send(p.data.data(), p.data.size(), p.start, p.syncPoint); });
  if (hr != S_OK) return hr;
  m_havePending = true;
  m_pendingStart = OnFrameGrid(start);
  m_pendingStop = stop > start ? OnFrameGrid(stop) : m_pendingStart + m_frameTime;
  return S_OK;
}

HRESULT VideoClipReader::PictureAt(REFERENCE_TIME mediaTime, uint8_t* dst, size_t size) {
  if (!m_demux || !dst) return E_UNEXPECTED;
  if (size < m_picture.size()) return VFW_E_BUFFER_OVERFLOW;
  for (;;) {
    if (!m_havePending) {
      HRESULT hr = ReceiveNext();
      if (FAILED(hr)) return hr;
      if (hr == S_FALSE) break;
    }
    if (StartsAfter(m_pendingStart, mediaTime) && m_havePicture) break;
    HRESULT hr = m_decoder.ConvertTo(m_picture.data(), m_picture.size());
    if (FAILED(hr)) return hr;
    m_havePending = false;
    const bool late = StartsAfter(m_pendingStart, mediaTime);
    m_havePicture = true;
    m_pictureStop = m_pendingStop;
    if (late) break;  // the first frame lies after the position: it shows until its own time
  }
  // Past the last picture's time the pictures have ended; a hold would freeze it for as long as a
  // damaged header claims.
  if (!m_havePicture || (m_ended && !m_havePending && mediaTime >= m_pictureStop)) return S_FALSE;
  std::memcpy(dst, m_picture.data(), m_picture.size());
  return S_OK;
}

HRESULT VideoClipReader::LastPicture(uint8_t* dst, size_t size) {
  if (!dst) return E_POINTER;
  if (size < m_picture.size()) return VFW_E_BUFFER_OVERFLOW;
  if (!m_havePicture) return S_FALSE;
  std::memcpy(dst, m_picture.data(), m_picture.size());
  return S_OK;
}

// ---- PictureTimes ----

HRESULT PictureTimes::Open(const std::wstring& path, const FILE_SNAPSHOT& file) {
  kit::CodecInput input;
  return OpenStream(path, file, AVMEDIA_TYPE_VIDEO, &input);
}

HRESULT PictureTimes::StartAt(REFERENCE_TIME mediaTime, REFERENCE_TIME* pStart, bool* pbLater) {
  if (!pStart || !pbLater) return E_POINTER;
  *pStart = mediaTime;
  *pbLater = false;
  if (!m_demux) return E_UNEXPECTED;
  // From a key frame a second before, to a second after: reordered pictures come out of order.
  constexpr REFERENCE_TIME kMargin = 10000000;
  HRESULT hr = SeekStream(mediaTime - kMargin);
  if (FAILED(hr)) return hr;
  m_ended = false;
  bool found = false;
  REFERENCE_TIME stop = kit::kNoTime;
  for (;;) {
    kit::DemuxPacket packet;
    hr = NextPacket(&packet);
    if (FAILED(hr)) return hr;
    if (hr == S_FALSE) break;
    if (packet.start == kit::kNoTime) continue;
    packet.start = OnFrameGrid(packet.start);
    packet.stop = OnFrameGrid(packet.stop);
    if (StartsAfter(packet.start, mediaTime)) {
      *pbLater = true;
      if (packet.start > mediaTime + kMargin) break;
    } else if (!found || packet.start > *pStart) {
      *pStart = packet.start;
      stop = packet.stop;
      found = true;
    }
  }
  // After the last picture, it is shown at the time only while it lasts (a header may claim more
  // than the file holds).
  if (found && !*pbLater && (stop == kit::kNoTime || stop <= mediaTime)) found = false;
  if (!found) *pStart = mediaTime;
  return found ? S_OK : S_FALSE;
}

// ---- AudioClipReader ----

HRESULT AudioClipReader::Open(const std::wstring& path, int rate, int channels, const FILE_SNAPSHOT& file) {
  if (rate <= 0 || channels <= 0 || channels > 8) return E_INVALIDARG;
  kit::CodecInput input;
  HRESULT hr = OpenStream(path, file, AVMEDIA_TYPE_AUDIO, &input);
  if (FAILED(hr)) return hr;
  hr = m_decoder.Open(input);
  if (FAILED(hr)) return hr;
  m_inRate = m_decoder.SampleRate();
  m_inChannels = m_decoder.Channels();
  if (m_inRate <= 0 || m_inChannels <= 0) return VFW_E_UNSUPPORTED_STREAM;
  m_outRate = rate;
  m_outChannels = channels;
  AVChannelLayout inLayout{}, outLayout{};
  av_channel_layout_default(&inLayout, m_inChannels);
  av_channel_layout_default(&outLayout, m_outChannels);
  SwrContext* swr = nullptr;
  int r = swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, m_outRate, &inLayout, AV_SAMPLE_FMT_S16, m_inRate, 0,
                              nullptr);
  av_channel_layout_uninit(&inLayout);
  av_channel_layout_uninit(&outLayout);
  m_swr.reset(swr);
  if (r < 0 || !swr || swr_init(swr) < 0) return E_FAIL;
  return Seek(0);
}

HRESULT AudioClipReader::Seek(REFERENCE_TIME mediaTime) {
  HRESULT hr = SeekStream(mediaTime);
  if (FAILED(hr)) return hr;
  m_decoder.Flush();
  swr_init(m_swr.get());  // drops what the resampler held
  m_nextSample = TimeToSamples(std::max<REFERENCE_TIME>(0, mediaTime), m_inRate);
  m_silenceLeft = 0;
  m_afterSilence.clear();
  m_out.clear();
  m_outRead = 0;
  m_ended = m_flushed = false;
  return S_OK;
}

HRESULT AudioClipReader::Resample(const int16_t* in, int frames) {
  const int capacity = swr_get_out_samples(m_swr.get(), frames);
  if (capacity < 0) return E_FAIL;
  if (capacity == 0) return S_OK;
  const size_t old = m_out.size();
  m_out.resize(old + static_cast<size_t>(capacity) * static_cast<size_t>(m_outChannels));
  uint8_t* out[1] = {reinterpret_cast<uint8_t*>(m_out.data() + old)};
  const uint8_t* src[1] = {reinterpret_cast<const uint8_t*>(in)};
  const int got = swr_convert(m_swr.get(), out, capacity, in ? src : nullptr, frames);
  if (got < 0) {
    m_out.resize(old);
    return E_FAIL;
  }
  m_out.resize(old + static_cast<size_t>(got) * static_cast<size_t>(m_outChannels));
  return S_OK;
}

HRESULT AudioClipReader::Refill() {
  if (m_silenceLeft > 0) {
    // A block of the gap's silence; the samples after it once it is all out.
    const int64_t n = std::min(m_silenceLeft, kSilenceBlockFrames);
    const std::vector<int16_t> silence(static_cast<size_t>(n) * static_cast<size_t>(m_inChannels), 0);
    m_silenceLeft -= n;
    return Resample(silence.data(), static_cast<int>(n));
  }
  if (!m_afterSilence.empty()) {
    const std::vector<int16_t> held = std::move(m_afterSilence);
    m_afterSilence.clear();
    return Resample(held.data(), static_cast<int>(held.size() / static_cast<size_t>(m_inChannels)));
  }
  std::vector<uint8_t> pcm;
  REFERENCE_TIME start = 0, stop = 0;
  HRESULT hr = Decode(
      m_decoder, [&] { return m_decoder.Receive(&pcm, &start, &stop); },
      [&](const kit::DemuxPacket& p) { m_decoder.Send(p.data.data(), p.data.size(), p.start); });
  if (hr != S_OK) return hr;
  const size_t frameBytes = static_cast<size_t>(m_inChannels) * 2;
  int64_t frames = static_cast<int64_t>(pcm.size() / frameBytes);
  int64_t first = TimeToSamples(start, m_inRate);
  const auto* samples = reinterpret_cast<const int16_t*>(pcm.data());
  if (first < m_nextSample) {
    // Decoded from before the position (a seek lands on an earlier packet): cut the lead-in.
    const int64_t cut = std::min(frames, m_nextSample - first);
    samples += cut * m_inChannels;
    frames -= cut;
    first += cut;
  } else if (first - m_nextSample > m_inRate / kAudioGapDivisor) {
    // The file's audio pauses: the gap is silence, so what follows stays in time. The silence is
    // made a block at a time, only as far as the clip reads: a gap past the clip's end ends its sound.
    m_silenceLeft = kit::SilenceForSoundGap(first - m_nextSample, m_inRate);
    m_nextSample = first;
    if (frames <= 0) return S_OK;
    m_nextSample += frames;
    m_afterSilence.assign(samples, samples + frames * m_inChannels);
    return S_OK;
  }
  if (frames <= 0) return S_OK;
  m_nextSample += frames;
  return Resample(samples, static_cast<int>(frames));
}

HRESULT AudioClipReader::Read(int16_t* dst, int frames, int* got) {
  if (!dst || !got) return E_POINTER;
  *got = 0;
  if (frames < 0) return E_INVALIDARG;
  if (!m_swr) return E_UNEXPECTED;
  const size_t wanted = static_cast<size_t>(frames) * static_cast<size_t>(m_outChannels);
  while (m_out.size() - m_outRead < wanted) {
    // Keep the buffer from growing without bound: drop what was read before refilling.
    if (m_outRead > 0) {
      m_out.erase(m_out.begin(), m_out.begin() + static_cast<std::ptrdiff_t>(m_outRead));
      m_outRead = 0;
    }
    HRESULT hr = Refill();
    if (FAILED(hr)) return hr;
    if (hr == S_FALSE) {
      if (m_flushed) break;
      m_flushed = true;  // the resampler's last samples
      hr = Resample(nullptr, 0);
      if (FAILED(hr)) return hr;
    }
  }
  const size_t n = std::min(wanted, m_out.size() - m_outRead);
  // Nothing at all may be left (a file whose sound ends before the clip): no copy then, as the
  // empty buffer has no storage.
  if (n > 0) std::memcpy(dst, m_out.data() + m_outRead, n * sizeof(int16_t));
  m_outRead += n;
  *got = static_cast<int>(n / static_cast<size_t>(m_outChannels));
  return S_OK;
}

}  // namespace des
