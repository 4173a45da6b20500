// Encoding of the packets: pictures through the scaler into the video encoder, 16-bit PCM through
// the resampler and the FIFO into the audio encoder, silence when there is no audio input. The
// conversion, the video encoder and the audio encoder each run on a thread of their own.
#include <algorithm>

#include "engine/encoding/EncodeEngine.h"
#include "engine/encoding/Deinterlacer.h"
#include "engine/encoding/OutputStream.h"
#include "engine/encoding/PicturePool.h"
#include "platform/kit/audio_decoder_core.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace {

// Bytes per silence block are 16-bit stereo; the largest block is 384 000 bytes.
const BYTE kSilence[384000] = {};

// Moves the planes of a picture right by x and down by y pixels, for any pixel format.
void OffsetPlanes(const AVFrame* frame, int x, int y, uint8_t* dst[4]) {
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
  int steps[4] = {};
  av_image_fill_max_pixsteps(steps, nullptr, desc);
  for (int i = 0; i < 4; ++i) {
    dst[i] = frame->data[i];
    if (!dst[i]) continue;
    bool chroma = (i == 1 || i == 2) && !(desc->flags & AV_PIX_FMT_FLAG_RGB);
    int px = chroma ? x >> desc->log2_chroma_w : x;
    int py = chroma ? y >> desc->log2_chroma_h : y;
    dst[i] += static_cast<ptrdiff_t>(py) * frame->linesize[i] + static_cast<ptrdiff_t>(px) * steps[i];
  }
}

}  // namespace

HRESULT CEncodeEngine::EncodePacket(const CMuxPacket* pPacket) {
  if (!pPacket) return E_POINTER;
  auto copy = std::make_unique<CMuxPacket>();
  copy->bVideo = pPacket->bVideo;
  copy->rtStart = pPacket->rtStart;
  copy->rtStop = pPacket->rtStop;
  copy->dwFlags = pPacket->dwFlags;
  copy->data = pPacket->data;
  return EncodePacket(std::move(copy));
}

HRESULT CEncodeEngine::EncodePacket(std::unique_ptr<CMuxPacket> pPacket) {
  if (!pPacket) return E_POINTER;
  if (!m_pOutput || !m_bHeaderWritten || !m_pConvert) return E_UNEXPECTED;
  HRESULT hr = PipelineResult();
  if (FAILED(hr)) return hr;
  if (!pPacket->bVideo) return m_pAudioEncoder->Post(AUDIO_JOB{std::move(pPacket), 0});

  // A sample shorter than one whole picture would make the scaler read past its end.
  const size_t pictureBytes = static_cast<size_t>(m_nInputStride) * m_nInputHeight;
  if (pPacket->data.size() < pictureBytes) {
    pPacket->ReturnBuffer();
    return S_FALSE;
  }
  hr = m_pConvert->Post(std::move(pPacket));
  if (FAILED(hr)) return hr;
  ++m_llVideoFrames;
  if (!m_bNoAudio) return S_OK;
  // Without audio input, silence follows every picture up to the end of that picture, in order
  // with the other audio.
  const OUTPUT_STREAM& video = *m_streams[0];
  const LONGLONG videoEnd = av_rescale_q(m_llVideoFrames, video.pCodec->time_base, AVRational{1, m_nInputSampleRate});
  return m_pAudioEncoder->Post(AUDIO_JOB{nullptr, videoEnd});
}

void CEncodeEngine::StartPipeline() {
  CPicturePool* pictures = m_pPictures.get();
  // All three stages or none: memory that runs out on the way leaves the engine without a pipeline.
  auto videoEncoder = std::make_unique<CEncodeStage<AVFrame*>>(
      kPipelinePictures - 2, [this](AVFrame*& frame) { return EncodePicture(frame); },
      [pictures](AVFrame*& frame) { pictures->Release(frame); });
  auto convert = std::make_unique<CEncodeStage<std::unique_ptr<CMuxPacket>>>(
      2, [this](std::unique_ptr<CMuxPacket>& packet) { return ConvertPicture(packet); },
      [](std::unique_ptr<CMuxPacket>& packet) {
        if (packet) packet->ReturnBuffer();
      });
  // Audio packets are small and come many per picture.
  auto audioEncoder = std::make_unique<CEncodeStage<AUDIO_JOB>>(
      64, [this](AUDIO_JOB& job) { return EncodeAudioJob(job); },
      [](AUDIO_JOB& job) {
        if (job.pPacket) job.pPacket->ReturnBuffer();
      });
  m_pVideoEncoder = std::move(videoEncoder);
  m_pConvert = std::move(convert);
  m_pAudioEncoder = std::move(audioEncoder);
}

HRESULT CEncodeEngine::PipelineResult() {
  HRESULT hr = m_pConvert ? m_pConvert->Result() : S_OK;
  if (SUCCEEDED(hr) && m_pVideoEncoder) hr = m_pVideoEncoder->Result();
  if (SUCCEEDED(hr) && m_pAudioEncoder) hr = m_pAudioEncoder->Result();
  return hr;
}

HRESULT CEncodeEngine::WaitForEncoders() {
  if (!m_pConvert) return S_OK;
  // The conversion feeds the video encoder: it is drained first.
  HRESULT hr = m_pConvert->Drain();
  const HRESULT video = m_pVideoEncoder->Drain();
  const HRESULT audio = m_pAudioEncoder->Drain();
  if (SUCCEEDED(hr)) hr = FAILED(video) ? video : audio;
  return hr;
}

HRESULT CEncodeEngine::FinishPipeline() {
  const HRESULT hr = WaitForEncoders();
  StopPipeline();
  return hr;
}

void CEncodeEngine::StopPipeline() {
  if (!m_pConvert) return;
  // The encoder first: its discarded pictures go back to the pool, and a conversion waiting to
  // hand it a picture or for a free one gives up. No stage goes before every thread has ended: the
  // conversion still posts to the encoder until it is joined.
  m_pPictures->Abort();
  m_pVideoEncoder->Abort();
  m_pConvert->Abort();
  m_pAudioEncoder->Abort();
  m_pConvert.reset();
  m_pVideoEncoder.reset();
  m_pAudioEncoder.reset();
}

HRESULT CEncodeEngine::ConvertPicture(std::unique_ptr<CMuxPacket>& pPacket) {
  if (m_pDeinterlacer) return DeinterlacePicture(pPacket.get());
  if (!pPacket) return S_OK;
  const uint8_t* src[4] = {};
  int srcStride[4] = {};
  InputPicturePlanes(*pPacket, src, srcStride);
  const HRESULT hr = ScalePicture(src, srcStride);
  pPacket->ReturnBuffer();
  return hr;
}

void CEncodeEngine::InputPicturePlanes(const CMuxPacket& packet, const uint8_t* src[4], int srcStride[4]) const {
  const BYTE* base = packet.data.data();
  int bytesPerPixel = m_nInputBitCount / 8;
  if (m_bBottomUp) {
    // Rows are stored last row first: read them upwards instead of copying them.
    src[0] = base + static_cast<size_t>(m_nInputHeight - 1 - m_nCropTop) * m_nInputStride +
             static_cast<size_t>(m_nCropLeft) * bytesPerPixel;
    srcStride[0] = -m_nInputStride;
  } else {
    src[0] = base + static_cast<size_t>(m_nCropTop) * m_nInputStride + static_cast<size_t>(m_nCropLeft) * bytesPerPixel;
    srcStride[0] = m_nInputStride;
  }
}

HRESULT CEncodeEngine::DeinterlacePicture(CMuxPacket* pPacket) {
  int ret;
  if (pPacket) {
    const uint8_t* src[4] = {};
    int srcStride[4] = {};
    InputPicturePlanes(*pPacket, src, srcStride);
    ret = m_pDeinterlacer->Send(src, srcStride);
    pPacket->ReturnBuffer();
  } else {
    ret = m_pDeinterlacer->SendEnd();
  }
  while (ret >= 0) {
    const AVFrame* whole = m_pDeinterlacer->Receive(&ret);
    if (!whole) break;
    const HRESULT hr = ScalePicture(whole->data, whole->linesize);
    if (FAILED(hr)) return hr;
  }
  if (ret < 0)
    return Fail(ret == AVERROR(ENOMEM) ? E_OUTOFMEMORY : E_FAIL, "Error while deinterlacing a picture: %s\n",
                AvErrorText(ret).c_str());
  return S_OK;
}

HRESULT CEncodeEngine::ScalePicture(const uint8_t* const src[4], const int srcStride[4]) {
  OUTPUT_STREAM& os = *m_streams[0];
  AVFrame* frame = m_pPictures->Acquire();
  if (!frame) return E_ABORT;

  uint8_t* dst[4];
  if (os.bPad) {
    ptrdiff_t linesizes[4];
    for (int i = 0; i < 4; ++i) linesizes[i] = frame->linesize[i];
    if (av_image_fill_black(frame->data, linesizes, static_cast<AVPixelFormat>(frame->format),
                            os.bFullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG,
                            frame->width, frame->height) < 0) {
      m_pPictures->Release(frame);
      return Fail(E_FAIL, "error padding picture\n");
    }
    OffsetPlanes(frame, m_nPadLeft, m_nPadTop, dst);
  } else {
    for (int i = 0; i < 4; ++i) dst[i] = frame->data[i];
  }
  if (m_nFieldCoding == FIELDS_CODED) {
    // Each field into its own lines: every other line of the source into every other line of
    // the picture, the chroma lines too.
    for (int field = 0; field < 2; ++field) {
      const uint8_t* fieldSrc[4];
      int fieldSrcStride[4];
      uint8_t* fieldDst[4];
      int fieldDstStride[4];
      for (int i = 0; i < 4; ++i) {
        fieldSrc[i] = src[i] ? src[i] + static_cast<ptrdiff_t>(field) * srcStride[i] : nullptr;
        fieldSrcStride[i] = 2 * srcStride[i];
        fieldDst[i] = dst[i] ? dst[i] + static_cast<ptrdiff_t>(field) * frame->linesize[i] : nullptr;
        fieldDstStride[i] = 2 * frame->linesize[i];
      }
      sws_scale(os.pScaler, fieldSrc, fieldSrcStride, 0, os.nScaledHeight, fieldDst, fieldDstStride);
    }
    frame->interlaced_frame = 1;
    frame->top_field_first = m_bTopFieldFirst ? 1 : 0;
  } else {
    sws_scale(os.pScaler, src, srcStride, 0, os.nScaledHeight, dst, frame->linesize);
  }

  frame->pts = os.llSentCount++;
  m_llLastVideoTimeStamp = frame->pts;
  // The encoder stage gives the picture back to the pool, also when it never gets to it.
  return m_pVideoEncoder->Post(frame);
}

HRESULT CEncodeEngine::EncodePicture(AVFrame*& pFrame) {
  const HRESULT hr = SendFrame(*m_streams[0], pFrame);
  m_pPictures->Release(pFrame);
  return hr;
}

HRESULT CEncodeEngine::EncodeAudioJob(AUDIO_JOB& job) {
  if (!job.pPacket) return EncodeSilence(job.llSilenceUntil);
  const HRESULT hr = EncodeTimedAudio(*job.pPacket);
  job.pPacket->ReturnBuffer();
  return hr;
}

HRESULT CEncodeEngine::EncodeTimedAudio(const CMuxPacket& packet) {
  OUTPUT_STREAM& os = *m_streams[1];
  const size_t frameBytes = static_cast<size_t>(std::max(m_nInputChannels, 1)) * 2;
  const BYTE* data = packet.data.data();
  size_t cb = packet.data.size() - packet.data.size() % frameBytes;
  if ((packet.dwFlags & MUX_PACKET_TIME_VALID) && m_nInputSampleRate > 0 && packet.rtStart >= 0) {
    // The packet's place in the file, in input samples. Sound that starts late or leaves a gap
    // gets silence before it, so it keeps its place against the pictures; a packet that
    // overlaps what was written loses the overlap. Differences under a millisecond are rounding.
    const int64_t at = av_rescale(packet.rtStart, m_nInputSampleRate, 10000000);
    const int64_t slack = m_nInputSampleRate / 1000 + 1;
    const int64_t gap = at - os.llInputSamples;
    if (gap > slack) {
      // A damaged time is no reason to write hours of silence: a gap beyond a minute is closed.
      const HRESULT hr = EncodeInputSilence(kit::SilenceForSoundGap(gap, m_nInputSampleRate));
      if (FAILED(hr)) return hr;
      os.llInputSamples = at;
    } else if (-gap > slack) {
      const size_t cut = std::min(cb, static_cast<size_t>(-gap) * frameBytes);
      data += cut;
      cb -= cut;
    }
  }
  os.llInputSamples += static_cast<int64_t>(cb / frameBytes);
  return EncodeAudio(data, cb);
}

HRESULT CEncodeEngine::EncodeInputSilence(int64_t samples) {
  OUTPUT_STREAM& os = *m_streams[1];
  const size_t frameBytes = static_cast<size_t>(std::max(m_nInputChannels, 1)) * 2;
  const int64_t block = static_cast<int64_t>(sizeof(kSilence) / frameBytes);
  for (int64_t left = samples; left > 0;) {
    const int64_t n = std::min(left, block);
    const HRESULT hr = EncodeAudio(kSilence, static_cast<size_t>(n) * frameBytes);
    if (FAILED(hr)) return hr;
    os.llInputSamples += n;
    left -= n;
  }
  return S_OK;
}

HRESULT CEncodeEngine::SendFrame(OUTPUT_STREAM& os, const AVFrame* pFrame) {
  bool video = &os == m_streams[0].get();
  int ret = avcodec_send_frame(os.pCodec, pFrame);
  if (ret < 0 && !(ret == AVERROR_EOF && !pFrame))
    return Fail(E_UNEXPECTED, "Error while encoding stream #%d.%d: %s\n", 0, os.nStreamIndex, AvErrorText(ret).c_str());
  for (;;) {
    ret = avcodec_receive_packet(os.pCodec, os.pPacket);
    if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) break;
    if (ret < 0)
      return Fail(E_UNEXPECTED, "Error while encoding stream #%d.%d: %s\n", 0, os.nStreamIndex,
                  AvErrorText(ret).c_str());
    AVPacket* pkt = os.pPacket;
    pkt->stream_index = os.nStreamIndex;
    // Containers that keep an edit list end each track at its last packet's end, so every
    // picture carries its one-frame length.
    if (video && pkt->duration == 0) pkt->duration = 1;
    av_packet_rescale_ts(pkt, os.pCodec->time_base, os.pStream->time_base);
    (video ? m_llVideoBytes : m_llAudioBytes) += pkt->size;
    {
      std::lock_guard lock(m_csWriter);
      ret = av_interleaved_write_frame(m_pOutput, pkt);
    }
    if (ret < 0)
      return Fail(E_UNEXPECTED, "Write %s packet failed, code %d: %s\n", video ? "video" : "audio", ret,
                  AvErrorText(ret).c_str());
  }
  return S_OK;
}

HRESULT CEncodeEngine::EncodeAudio(const BYTE* pData, size_t cb) {
  OUTPUT_STREAM& os = *m_streams[1];
  AVCodecContext* c = os.pCodec;
  int inSamples = static_cast<int>(cb / (static_cast<size_t>(m_nInputChannels) * 2));
  if (inSamples <= 0) return S_OK;
  // The conversion buffer grows with the largest packet seen, so no packet size can overrun it.
  int outMax = swr_get_out_samples(os.pResampler, inSamples);
  if (outMax > os.nResampledCapacity) {
    if (os.resampled[0]) av_freep(&os.resampled[0]);
    os.nResampledCapacity = 0;
    if (av_samples_alloc(os.resampled.data(), nullptr, c->ch_layout.nb_channels, outMax, c->sample_fmt, 0) < 0)
      return Fail(E_OUTOFMEMORY, "Can't alloc fifo buffer for audio");
    os.nResampledCapacity = outMax;
  }
  const uint8_t* in[1] = {pData};
  int got = swr_convert(os.pResampler, os.resampled.data(), os.nResampledCapacity, in, inSamples);
  if (got < 0)
    return Fail(E_FAIL, "Can't resample audio, channel %d => %d, samples rate %d => %d", m_nInputChannels,
                c->ch_layout.nb_channels, m_nInputSampleRate, c->sample_rate);
  if (got > 0 && av_audio_fifo_write(os.pFifo, reinterpret_cast<void**>(os.resampled.data()), got) < got)
    return Fail(E_OUTOFMEMORY, "Can't alloc fifo buffer for audio");
  os.llSamplesQueued += got;
  return EncodeAudioFrames(false);
}

HRESULT CEncodeEngine::EncodeAudioFrames(bool bFlush) {
  OUTPUT_STREAM& os = *m_streams[1];
  AVCodecContext* c = os.pCodec;
  if (bFlush && os.nResampledCapacity > 0) {
    // Samples the resampler still holds for its filter.
    int got = swr_convert(os.pResampler, os.resampled.data(), os.nResampledCapacity, nullptr, 0);
    if (got > 0 && av_audio_fifo_write(os.pFifo, reinterpret_cast<void**>(os.resampled.data()), got) < got)
      return Fail(E_OUTOFMEMORY, "Can't alloc fifo buffer for audio");
  }
  if (os.llLeadToDrop > 0) {
    const int n = static_cast<int>(std::min<int64_t>(os.llLeadToDrop, av_audio_fifo_size(os.pFifo)));
    if (n > 0 && av_audio_fifo_drain(os.pFifo, n) < 0) return Fail(E_FAIL, "Can't read fifo buffer for audio");
    os.llLeadToDrop -= n;
    os.llSentCount += n;  // the samples given way keep their place in the file's time
  }
  // Encoders without a fixed frame size take the FIFO in slices.
  const int kSliceSamples = 4096;
  for (;;) {
    int available = av_audio_fifo_size(os.pFifo);
    int n;
    if (c->frame_size > 1) {
      if (available >= c->frame_size)
        n = c->frame_size;
      else if (bFlush && available > 0)
        n = available;  // the last, short frame; the encoder pads it when it must
      else
        break;
    } else {
      if (available <= 0) break;
      n = std::min(available, kSliceSamples);
    }
    AVFrame* frame = os.pFrame;
    av_frame_unref(frame);
    frame->nb_samples = n;
    frame->format = c->sample_fmt;
    frame->sample_rate = c->sample_rate;
    if (av_channel_layout_copy(&frame->ch_layout, &c->ch_layout) < 0 || av_frame_get_buffer(frame, 0) < 0)
      return Fail(E_OUTOFMEMORY, "Can't alloc fifo buffer for audio");
    if (av_audio_fifo_read(os.pFifo, reinterpret_cast<void**>(frame->data), n) < n)
      return Fail(E_OUTOFMEMORY, "Can't alloc fifo buffer for audio");
    frame->pts = os.llSentCount;
    os.llSentCount += n;
    m_llLastAudioTimeStamp = frame->pts;
    HRESULT hr = SendFrame(os, frame);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT CEncodeEngine::EncodeSilence(LONGLONG llVideoEnd) {
  OUTPUT_STREAM& audio = *m_streams[1];
  // Both ends compared in one time base: audio is filled up to the end of the last picture, one
  // silence block at most per picture.
  int64_t missing = llVideoEnd - audio.llSamplesQueued;
  if (missing <= 0) return S_OK;
  int64_t block = std::min<int64_t>(m_nSilenceLength, sizeof(kSilence)) / 4;
  int64_t samples = std::min(missing, block);
  return EncodeAudio(kSilence, static_cast<size_t>(samples) * 4);
}
