/*
 * Turns a set of profile streams and matching raw inputs into one ASF file through FFmpeg. Begin
 * opens, for each profile stream, an encoder, a scaler or resampler, and a muxer stream; it then
 * creates the temporary file and writes the header. Write converts each picture or block of
 * samples and passes it to that stream's encoder, whose packets go to the muxer. Finish drains the
 * audio FIFOs and the encoders, writes the trailer and commits the file. Any failure of Begin or
 * Finish ends in Abandon, which frees the FFmpeg objects and discards the file; Write and Finish
 * without an open Begin return E_UNEXPECTED.
 */
#include "platform/wmsdk/asf_file_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/kit/format_block.h"
#include "platform/win/output_file.h"
#include "platform/win/resource_failure.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

namespace wmsdk {
namespace {

// Audio format tags and video compression codes matched against the profile's compressed types to
// pick an encoder; kKeyFrameSeconds sets the keyframe spacing in seconds.
constexpr WORD WAVE_FORMAT_WMAUDIO1 = 0x0160;
constexpr WORD WAVE_FORMAT_WMAUDIO2 = 0x0161;
constexpr DWORD FOURCC_WMV1 = 0x31564D57;
constexpr DWORD FOURCC_WMV2 = 0x32564D57;
constexpr int kKeyFrameSeconds = 2;

// The file layer's errors are system error numbers; its reason (disk full, access denied...)
// reaches the caller as the matching result.
HRESULT FromAvError(int err) { return err < 0 && err > -4096 ? HResultFromErrno(AVUNERROR(err)) : E_FAIL; }

// An encoder's failure: its codec's error, unless it was memory that could not be had.
HRESULT CodecError(int err, bool video) {
  // ENOMEM is told apart so that a lack of memory reports E_OUTOFMEMORY; every other negative code
  // becomes the codec error of the stream's kind.
  if (err == AVERROR(ENOMEM)) return E_OUTOFMEMORY;
  return video ? NS_E_VIDEO_CODEC_ERROR : NS_E_AUDIO_CODEC_ERROR;
}

}  // namespace

// Checks the type against the limits the writer can convert and fills a local copy, so *out is
// written only when every check passes.
HRESULT InputFormatFromType(const AM_MEDIA_TYPE& mt, InputFormat* out) {
  if (!out) return E_POINTER;
  InputFormat f;
  f.major = mt.majortype;
  if (mt.majortype == MEDIATYPE_Video) {
    const BITMAPINFOHEADER* bih = kit::BitmapHeaderOf(mt);
    // bits stays 0 for any subtype other than RGB24 or RGB32, which the check below refuses; the
    // header's bit count must also agree with the subtype.
    const int bits = mt.subtype == MEDIASUBTYPE_RGB24 ? 24 : mt.subtype == MEDIASUBTYPE_RGB32 ? 32 : 0;
    // A negative biHeight marks a top-down picture, so both signs are allowed up to 16384 rows; a
    // zero height or a width of 0 or less is refused.
    if (!bits || !bih || bih->biBitCount != bits || bih->biCompression != BI_RGB || bih->biWidth <= 0 ||
        bih->biWidth > 16384 || bih->biHeight == 0 || std::abs(bih->biHeight) > 16384) {
      return VFW_E_TYPE_NOT_ACCEPTED;
    }
    f.width = bih->biWidth;
    f.height = std::abs(bih->biHeight);
    f.bitCount = bits;
    // A positive height means bottom-up rows, which WriteVideo reads from the last row with a
    // negative stride.
    f.bottomUp = bih->biHeight > 0;
  } else if (mt.majortype == MEDIATYPE_Audio) {
    const WAVEFORMATEX* wfx = kit::WaveFormatOf(mt);
    // Only 16-bit PCM with 1 to 8 channels at 1000 to 192000 Hz is accepted; the resampler later
    // converts it to the encoder's own layout and rate.
    if (mt.subtype != MEDIASUBTYPE_PCM || !wfx || wfx->wFormatTag != WAVE_FORMAT_PCM || wfx->wBitsPerSample != 16 ||
        wfx->nChannels < 1 || wfx->nChannels > 8 || wfx->nSamplesPerSec < 1000 || wfx->nSamplesPerSec > 192000) {
      return VFW_E_TYPE_NOT_ACCEPTED;
    }
    f.sampleRate = static_cast<int>(wfx->nSamplesPerSec);
    f.channels = wfx->nChannels;
  } else {
    // Any other major type, GUID_NULL included, is refused.
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  *out = f;
  return S_OK;
}

// Memory that cannot be had fails the call like any other failure: the file in work goes, and no
// caller's thread is ended by what it threw.
HRESULT AsfFileWriter::Begin(const std::string& path, const std::vector<ProfileStream>& streams,
                             const std::vector<InputFormat>& inputs) {
  // A second Begin while a file is open is refused rather than replacing the open context and
  // file.
  if (m_oc) return E_UNEXPECTED;
  // BeginFile abandons on its own failures; this Abandon also covers a failure reported by the
  // wrapper instead of by BeginFile's result.
  const HRESULT hr = ResultOrResourceFailure([&] { return BeginFile(path, streams, inputs); });
  if (FAILED(hr)) Abandon();
  return hr;
}

// A failed Write does not abandon the file: the caller may go on writing, or call Finish or
// Abandon.
HRESULT AsfFileWriter::Write(size_t index, const uint8_t* data, size_t size, REFERENCE_TIME start) {
  return ResultOrResourceFailure([&] { return WriteSample(index, data, size, start); });
}

HRESULT AsfFileWriter::Finish() {
  // A failed Finish abandons, so it leaves no partial file at the target's name.
  const HRESULT hr = ResultOrResourceFailure([this] { return FinishFile(); });
  if (FAILED(hr)) Abandon();
  return hr;
}

HRESULT AsfFileWriter::BeginFile(const std::string& path, const std::vector<ProfileStream>& streams,
                                 const std::vector<InputFormat>& inputs) {
  // These refusals come before any allocation, so there is nothing to clean up.
  if (path.empty()) return E_INVALIDARG;
  // streams[i] is fed by inputs[i], so the two lists must have the same nonzero length.
  if (streams.empty() || streams.size() != inputs.size()) return NS_E_INVALID_OUTPUT_FORMAT;
  m_latest = 0;
  m_wrote = m_wrotePicture = false;
  // An ASF muxer context with no file attached yet; m_oc is kept null on failure so IsOpen and the
  // later calls see no file.
  int err = avformat_alloc_output_context2(&m_oc, nullptr, "asf", nullptr);
  if (err < 0 || !m_oc) {
    m_oc = nullptr;
    return E_OUTOFMEMORY;
  }
  m_streams.clear();
  // Each Stream starts default-built before OpenVideo or OpenAudio fills it; the loop stops at the
  // first failure, leaving later entries empty for Close.
  m_streams.resize(streams.size());
  HRESULT hr = S_OK;
  for (size_t i = 0; i < streams.size() && SUCCEEDED(hr); ++i) {
    Stream& s = m_streams[i];
    s.profile = streams[i];
    s.input = inputs[i];
    // A profile stream fed by an input of another major type is refused before its encoder opens.
    if (s.profile.major != s.input.major)
      hr = NS_E_INVALID_INPUT_FORMAT;
    else
      hr = s.profile.major == WMMEDIATYPE_Video ? OpenVideo(s) : OpenAudio(s);
  }
  // The file is created only once every encoder is open, so a refused setting leaves no file.
  FILE_ERROR fileError;
  // A failed create carries the system error number, so the caller gets, for example, access
  // denied as that result.
  if (SUCCEEDED(hr) && !m_file.Create(path, &fileError)) hr = HResultFromErrno(fileError.nErrno);
  if (SUCCEEDED(hr)) {
    // Written through the descriptor that created the file: its name is never opened again.
    err = m_io.Open(m_file.Descriptor());
    if (err < 0) hr = FromAvError(err);
    m_oc->pb = m_io.Context();
    // AVFMT_FLAG_CUSTOM_IO marks the I/O context as the caller's, so freeing m_oc leaves m_io's
    // context for m_io.Close.
    m_oc->flags |= AVFMT_FLAG_CUSTOM_IO;
  }
  if (SUCCEEDED(hr)) {
    // The header is written only after every stream has been added to m_oc, since the muxer takes
    // the stream list from it.
    err = avformat_write_header(m_oc, nullptr);
    if (err < 0) hr = FromAvError(err);
  }
  // Any failure frees the encoders and drops the temporary file, so a refused Begin leaves m_oc
  // null and no file.
  if (FAILED(hr)) Abandon();
  return hr;
}

HRESULT AsfFileWriter::OpenVideo(Stream& s) {
  const BITMAPINFOHEADER* bih = kit::BitmapHeaderOf(s.profile.compressed);
  // The output picture is limited to 4096 in each direction, tighter than the 16384 accepted for
  // input; the scaler resizes from one to the other.
  if (!bih || bih->biWidth <= 0 || bih->biWidth > 4096 || bih->biHeight == 0 || std::abs(bih->biHeight) > 4096)
    return NS_E_INVALID_OUTPUT_FORMAT;
  AVCodecID id = AV_CODEC_ID_NONE;
  // Only the two compression codes above choose an encoder; any other code, or a build without
  // that encoder, gives NS_E_VIDEO_CODEC_NOT_INSTALLED.
  if (bih->biCompression == FOURCC_WMV2)
    id = AV_CODEC_ID_WMV2;
  else if (bih->biCompression == FOURCC_WMV1)
    id = AV_CODEC_ID_WMV1;
  const AVCodec* codec = id != AV_CODEC_ID_NONE ? avcodec_find_encoder(id) : nullptr;
  if (!codec) return NS_E_VIDEO_CODEC_NOT_INSTALLED;
  REFERENCE_TIME frameTime = kit::AvgTimePerFrameOf(s.profile.compressed);
  if (frameTime <= 0) frameTime = 333333;
  // Frames per second from a time per frame in 100 ns units: 400000 gives 10000000 / 400000 = 25,
  // a rate of 25/1; denominators up to 1001000 let fractional rates be approximated closely.
  AVRational rate = av_d2q(10000000.0 / static_cast<double>(frameTime), 1001000);
  // A rate the conversion cannot express, or one above 120 frames per second, is refused.
  if (rate.num <= 0 || rate.den <= 0 || av_q2d(rate) > 120) return NS_E_INVALID_OUTPUT_FORMAT;
  s.ctx.reset(avcodec_alloc_context3(codec));
  s.frame.reset(av_frame_alloc());
  if (!s.ctx || !s.frame) return E_OUTOFMEMORY;
  AVCodecContext* c = s.ctx.get();
  // Width and height are rounded down to even numbers because 4:2:0 chroma halves each direction:
  // 321 x 241 becomes 320 x 240.
  c->width = bih->biWidth & ~1;
  c->height = std::abs(bih->biHeight) & ~1;
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  // The codec time base is one frame, so a picture's pts is its slot number; WriteVideo depends on
  // this.
  c->time_base = av_inv_q(rate);
  c->framerate = rate;
  c->bit_rate = s.profile.bitrate ? s.profile.bitrate : 500000;
  // At 25 frames per second a keyframe comes every 50 frames; below half a frame per second every
  // frame is one.
  c->gop_size = std::max(1, static_cast<int>(av_q2d(rate) * kKeyFrameSeconds));
  c->max_b_frames = 0;
  // Formats that keep codec setup in their header need the encoder to give it as extradata.
  if (m_oc->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // Checked after rounding: 17 wide passes as 16, while 15 becomes 14 and is refused.
  if (c->width < 16 || c->height < 16) return NS_E_INVALID_OUTPUT_FORMAT;
  if (const int err = avcodec_open2(c, codec, nullptr); err < 0) return CodecError(err, true);
  s.frame->format = c->pix_fmt;
  s.frame->width = c->width;
  s.frame->height = c->height;
  // The frame buffer is allocated once and reused for every picture; WriteVideo makes it writable
  // before each fill.
  if (av_frame_get_buffer(s.frame.get(), 0) < 0) return E_OUTOFMEMORY;
  // Any bit count other than 24 is read as 32-bit BGR with the fourth byte ignored;
  // InputFormatFromType only produces 24 or 32.
  const AVPixelFormat src = s.input.bitCount == 24 ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_BGR0;
  s.sws.reset(sws_getContext(s.input.width, s.input.height, src, c->width, c->height, c->pix_fmt, SWS_BICUBIC, nullptr,
                             nullptr, nullptr));
  if (!s.sws) return NS_E_INVALID_INPUT_FORMAT;
  s.st = avformat_new_stream(m_oc, nullptr);
  if (!s.st || avcodec_parameters_from_context(s.st->codecpar, c) < 0) return E_OUTOFMEMORY;
  // The stream's time base is a request the muxer may change when writing the header, which is why
  // Send rescales each packet from the codec's base to the stream's.
  s.st->time_base = c->time_base;
  s.st->avg_frame_rate = rate;
  return S_OK;
}

HRESULT AsfFileWriter::OpenAudio(Stream& s) {
  const WAVEFORMATEX* wfx = kit::WaveFormatOf(s.profile.compressed);
  // Output is limited to mono or stereo at 8000 to 48000 Hz whatever the input; the resampler
  // bridges the two.
  if (!wfx || wfx->nChannels < 1 || wfx->nChannels > 2 || wfx->nSamplesPerSec < 8000 || wfx->nSamplesPerSec > 48000)
    return NS_E_INVALID_OUTPUT_FORMAT;
  AVCodecID id = AV_CODEC_ID_NONE;
  if (wfx->wFormatTag == WAVE_FORMAT_WMAUDIO2)
    id = AV_CODEC_ID_WMAV2;
  else if (wfx->wFormatTag == WAVE_FORMAT_WMAUDIO1)
    id = AV_CODEC_ID_WMAV1;
  const AVCodec* codec = id != AV_CODEC_ID_NONE ? avcodec_find_encoder(id) : nullptr;
  if (!codec) return NS_E_AUDIO_CODEC_NOT_INSTALLED;
  s.ctx.reset(avcodec_alloc_context3(codec));
  s.frame.reset(av_frame_alloc());
  if (!s.ctx || !s.frame) return E_OUTOFMEMORY;
  AVCodecContext* c = s.ctx.get();
  c->sample_rate = static_cast<int>(wfx->nSamplesPerSec);
  av_channel_layout_default(&c->ch_layout, wfx->nChannels);
  c->sample_fmt = AV_SAMPLE_FMT_FLTP;
  // Without a profile bitrate, the format's average bytes per second is used in bits: 16000 bytes
  // per second gives 128000.
  c->bit_rate = s.profile.bitrate ? s.profile.bitrate : static_cast<int64_t>(wfx->nAvgBytesPerSec) * 8;
  // The time base is one sample, so pts counts samples at the encoder's rate.
  c->time_base = AVRational{1, c->sample_rate};
  if (m_oc->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (const int err = avcodec_open2(c, codec, nullptr); err < 0) return CodecError(err, false);
  AVChannelLayout inLayout{};
  // The input layout is the default for its channel count, so, for example, six input channels are
  // taken in the standard order and mixed to the output layout.
  av_channel_layout_default(&inLayout, s.input.channels);
  SwrContext* swr = nullptr;
  int err = swr_alloc_set_opts2(&swr, &c->ch_layout, c->sample_fmt, c->sample_rate, &inLayout, AV_SAMPLE_FMT_S16,
                                s.input.sampleRate, 0, nullptr);
  av_channel_layout_uninit(&inLayout);
  // s.swr owns the context before the checks, so a failed init still frees it.
  s.swr.reset(swr);
  if (err < 0 || !swr || swr_init(swr) < 0) return NS_E_INVALID_INPUT_FORMAT;
  // Room for four encoder frames to begin with; writes grow the FIFO as needed.
  s.fifo = av_audio_fifo_alloc(c->sample_fmt, c->ch_layout.nb_channels, std::max(c->frame_size, 1) * 4);
  if (!s.fifo) return E_OUTOFMEMORY;
  s.st = avformat_new_stream(m_oc, nullptr);
  if (!s.st || avcodec_parameters_from_context(s.st->codecpar, c) < 0) return E_OUTOFMEMORY;
  s.st->time_base = c->time_base;
  return S_OK;
}

HRESULT AsfFileWriter::WriteSample(size_t index, const uint8_t* data, size_t size, REFERENCE_TIME start) {
  if (!m_oc) return E_UNEXPECTED;
  if (index >= m_streams.size()) return E_INVALIDARG;
  // A null pointer is allowed only with size 0.
  if (!data && size) return E_POINTER;
  Stream& s = m_streams[index];
  HRESULT hr =
      s.profile.major == WMMEDIATYPE_Video ? WriteVideo(s, data, size, start) : WriteAudio(s, data, size, start);
  // m_wrote turns true for any accepted call, including a dropped duplicate picture or a block too
  // short to hold one sample frame.
  if (SUCCEEDED(hr)) m_wrote = true;
  return hr;
}

HRESULT AsfFileWriter::WriteVideo(Stream& s, const uint8_t* data, size_t size, REFERENCE_TIME start) {
  const int stride = DibWidthBytes(s.input.width, static_cast<WORD>(s.input.bitCount));
  // A sample shorter than the row stride times the height is refused.
  if (size < static_cast<size_t>(stride) * static_cast<size_t>(s.input.height)) return E_INVALIDARG;
  AVCodecContext* c = s.ctx.get();
  // Pictures take the slot of the profile's frame rate their time falls into; a second picture
  // for a slot already written is dropped.
  const int64_t slot = av_rescale_q(std::max<REFERENCE_TIME>(start, 0), kit::kReferenceTimeBase, c->time_base);
  // A picture for a slot before the next free one is dropped yet reported as success, so a source
  // faster than the profile's rate loses pictures rather than failing.
  if (s.started && slot < s.nextPts) return S_OK;
  // m_latest grows only with pictures that are kept.
  m_latest = std::max(m_latest, start);
  // The encoder may still hold a reference to the previous picture's buffer; this gives the frame
  // a buffer of its own before it is overwritten.
  if (av_frame_make_writable(s.frame.get()) < 0) return E_OUTOFMEMORY;
  const uint8_t* rows[1] = {data};
  int strides[1] = {stride};
  // Bottom-up input starts at its last row in memory with a negative stride, so the scaler reads
  // the picture top row first.
  if (s.input.bottomUp) {
    rows[0] = data + static_cast<size_t>(stride) * static_cast<size_t>(s.input.height - 1);
    strides[0] = -stride;
  }
  sws_scale(s.sws.get(), rows, strides, 0, s.input.height, s.frame->data, s.frame->linesize);
  s.frame->pts = slot;
  s.started = true;
  // nextPts moves on before Send, so a picture the encoder refuses still uses up its slot.
  s.nextPts = slot + 1;
  const HRESULT hr = Send(s, s.frame.get());
  if (SUCCEEDED(hr)) m_wrotePicture = true;
  return hr;
}

HRESULT AsfFileWriter::WriteAudio(Stream& s, const uint8_t* data, size_t size, REFERENCE_TIME start) {
  AVCodecContext* c = s.ctx.get();
  // One sample frame is two bytes per channel; bytes past the last whole frame are ignored, and a
  // block under one frame writes nothing.
  const size_t frameBytes = static_cast<size_t>(s.input.channels) * 2;
  const int count = static_cast<int>(size / frameBytes);
  if (count <= 0) return S_OK;
  if (!s.started) {
    // The sound starts with a frame of silence: a decoder gives nothing for the first frame it
    // reads (it has no frame before it to overlap with), so the sound would start a frame late.
    const int lead = FrameSize(s);
    // nextPts starts one encoder frame before the first block's time, so the silence fills that
    // frame and the sound keeps its own time: a start of 10000000 at 44100 Hz with 2048-sample
    // frames gives 44100 - 2048 = 42052.
    s.nextPts = av_rescale_q(std::max<REFERENCE_TIME>(start, 0), kit::kReferenceTimeBase, c->time_base) - lead;
    s.started = true;
    HRESULT hr = WriteSilence(s, lead);
    if (FAILED(hr)) return hr;
  }
  // The block's end time: 4410 samples at 44100 Hz add 1000000 units, a tenth of a second, to its
  // start.
  m_latest = std::max(m_latest, start + av_rescale(count, 10000000, s.input.sampleRate));
  // An upper bound on what the resampler can give for count new samples plus any it kept from
  // earlier blocks.
  const int outMax = swr_get_out_samples(s.swr.get(), count);
  if (outMax < 0) return E_FAIL;
  uint8_t** planes = nullptr;
  if (av_samples_alloc_array_and_samples(&planes, nullptr, c->ch_layout.nb_channels, std::max(outMax, 1), c->sample_fmt,
                                         0) < 0)
    return E_OUTOFMEMORY;
  const uint8_t* in[1] = {data};
  const int got = swr_convert(s.swr.get(), planes, outMax, in, count);
  HRESULT hr = S_OK;
  if (got < 0)
    hr = E_FAIL;
  else if (got > 0 && av_audio_fifo_write(s.fifo, reinterpret_cast<void**>(planes), got) < got)
    hr = E_OUTOFMEMORY;
  av_freep(&planes[0]);
  av_freep(&planes);
  if (FAILED(hr)) return hr;
  // Encodes as many whole frames as the FIFO now holds; the rest waits for the next block or for
  // Finish.
  return EncodeAudioFrames(s, false);
}

// Codecs that report a frame size of 0 are fed 1024 samples at a time.
int AsfFileWriter::FrameSize(const Stream& s) { return s.ctx->frame_size > 0 ? s.ctx->frame_size : 1024; }

HRESULT AsfFileWriter::WriteSilence(Stream& s, int count) {
  AVCodecContext* c = s.ctx.get();
  uint8_t** planes = nullptr;
  if (av_samples_alloc_array_and_samples(&planes, nullptr, c->ch_layout.nb_channels, count, c->sample_fmt, 0) < 0)
    return E_OUTOFMEMORY;
  av_samples_set_silence(planes, 0, count, c->ch_layout.nb_channels, c->sample_fmt);
  const HRESULT hr =
      av_audio_fifo_write(s.fifo, reinterpret_cast<void**>(planes), count) < count ? E_OUTOFMEMORY : S_OK;
  av_freep(&planes[0]);
  av_freep(&planes);
  return hr;
}

// With flush false only whole frames leave the FIFO; with flush true, as from FinishFile, a last
// partial frame goes too.
HRESULT AsfFileWriter::EncodeAudioFrames(Stream& s, bool flush) {
  AVCodecContext* c = s.ctx.get();
  const int frameSize = FrameSize(s);
  while (av_audio_fifo_size(s.fifo) >= frameSize || (flush && av_audio_fifo_size(s.fifo) > 0)) {
    // The frame is unreferenced and given a new buffer for each encoder frame, since the encoder
    // may keep the previous one's buffer.
    av_frame_unref(s.frame.get());
    s.frame->nb_samples = frameSize;
    s.frame->format = c->sample_fmt;
    s.frame->sample_rate = c->sample_rate;
    if (av_channel_layout_copy(&s.frame->ch_layout, &c->ch_layout) < 0 || av_frame_get_buffer(s.frame.get(), 0) < 0)
      return E_OUTOFMEMORY;
    const int n = av_audio_fifo_read(s.fifo, reinterpret_cast<void**>(s.frame->data), frameSize);
    if (n < 0) return E_FAIL;
    // A short last frame is padded with silence (the encoder takes whole frames only).
    if (n < frameSize) av_samples_set_silence(s.frame->data, n, frameSize - n, c->ch_layout.nb_channels, c->sample_fmt);
    // Each frame's pts follows the last by exactly frameSize whatever the blocks' own start times,
    // so gaps or overlaps in the input's times do not reach the file.
    s.frame->pts = s.nextPts;
    s.nextPts += frameSize;
    HRESULT hr = Send(s, s.frame.get());
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// Sends one frame, or null to start draining, then writes every packet the encoder has ready.
HRESULT AsfFileWriter::Send(Stream& s, AVFrame* frame) {
  int err = avcodec_send_frame(s.ctx.get(), frame);
  // AVERROR_EOF here means the encoder has already been drained, which is not treated as a
  // failure.
  if (err < 0 && err != AVERROR_EOF)
    return CodecError(err, s.profile.major == WMMEDIATYPE_Video);
  kit::PacketPtr pkt(av_packet_alloc());
  if (!pkt) return E_OUTOFMEMORY;
  for (;;) {
    err = avcodec_receive_packet(s.ctx.get(), pkt.get());
    // EAGAIN means the encoder wants more input; EOF means a drain has given its last packet.
    if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return S_OK;
    if (err < 0) return CodecError(err, s.profile.major == WMMEDIATYPE_Video);
    pkt->stream_index = s.st->index;
    av_packet_rescale_ts(pkt.get(), s.ctx->time_base, s.st->time_base);
    // The interleaving write orders packets of all streams by time before they reach the file.
    err = av_interleaved_write_frame(m_oc, pkt.get());
    if (err < 0) return FromAvError(err);
  }
}

HRESULT AsfFileWriter::FinishFile() {
  if (!m_oc) return E_UNEXPECTED;
  HRESULT hr = S_OK;
  for (Stream& s : m_streams) {
    // Only audio streams have a FIFO: its remainder is padded to a whole frame and encoded before
    // that stream's encoder is drained.
    if (SUCCEEDED(hr) && s.fifo) hr = EncodeAudioFrames(s, true);
    if (SUCCEEDED(hr)) hr = Send(s, nullptr);  // drains the encoder
  }
  int err = 0;
  // The trailer is where the muxer finishes the file and its index; the I/O flush then pushes what
  // m_io still holds to the descriptor before the commit.
  if (SUCCEEDED(hr) && (err = av_write_trailer(m_oc)) < 0) hr = FromAvError(err);
  if (SUCCEEDED(hr) && (err = m_io.Flush()) < 0) hr = FromAvError(err);
  if (FAILED(hr)) {
    Abandon();
    return hr;
  }
  // Close frees the encoders, the muxer and m_io before the snapshot; m_file is left for the
  // commit.
  Close();
  // The file as it goes into place: the commit checks the name holds it and only renames it.
  FILE_SNAPSHOT written = SnapshotOfDescriptor(m_file.Descriptor());
  written.bNoLink = true;
  FILE_ERROR fileError;
  // m_written changes only when the commit succeeds.
  if (!m_file.Commit(&fileError)) return HResultFromErrno(fileError.nErrno);
  m_written = written;
  return S_OK;
}

// Each FIFO is freed explicitly because Stream holds it as a bare pointer, while its other members
// go with m_streams.clear().
void AsfFileWriter::Close() {
  for (Stream& s : m_streams) {
    if (s.fifo) av_audio_fifo_free(s.fifo);
    s.fifo = nullptr;
  }
  m_streams.clear();
  if (m_oc) {
    // pb is detached before m_oc is freed, leaving the I/O context to m_io.Close.
    m_oc->pb = nullptr;
    avformat_free_context(m_oc);
    m_oc = nullptr;
  }
  m_io.Close();
}

void AsfFileWriter::Abandon() {
  // Close comes first, so nothing writes to the file after it is discarded; the destructor also
  // calls this, so an unfinished writer leaves no file.
  Close();
  m_file.Discard();
}

}  // namespace wmsdk
