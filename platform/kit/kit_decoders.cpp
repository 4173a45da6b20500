/*
 * Implements the kit's decoding transform filters. Each one parses its input media type into a
 * kit::CodecInput, checks it against a kind and codec list, and opens an FFmpeg-backed core on it.
 * Receive pushes each sample's bytes into the core and then pulls out whatever it has decoded,
 * delivering it in buffers from the output allocator. The shared base handles input negotiation,
 * streaming start, end of stream and flushes. The video and audio subclasses offer output types,
 * check transforms, size buffers and copy frames or PCM out. The concrete classes at the end
 * differ only in name, class id and codec list.
 */
#include "platform/kit/kit_decoders.h"

#include <algorithm>
#include <cstring>

#include "platform/kit/demux_engine.h"
#include "platform/kit/format_block.h"
#include "platform/kit/kit_uuids.h"

namespace {

// When the sample carries no start time, kit::kNoTime is passed to the core instead of a made-up
// value.
REFERENCE_TIME SampleStart(IMediaSample* sample) {
  REFERENCE_TIME start = 0, stop = 0;
  const HRESULT hr = sample->GetTime(&start, &stop);
  return (hr == S_OK || hr == VFW_S_NO_STOP_TIME) ? start : kit::kNoTime;
}

// An empty list matches every codec.
bool InList(const std::vector<AVCodecID>& list, AVCodecID id) {
  return list.empty() || std::find(list.begin(), list.end(), id) != list.end();
}

}  // namespace

// ---- shared ----

CKitDecoderFilter::CKitDecoderFilter(const char* pName, IUnknown* pUnk, HRESULT* phr, const CLSID& clsid,
                                     AVMediaType kind, std::initializer_list<AVCodecID> codecs)
    : CTransformFilter(pName, pUnk, clsid), m_kind(kind), m_codecs(codecs) {
  // Construction reports success unconditionally; nothing here can fail.
  if (phr) *phr = S_OK;
}

// Kind and codec must both match, so a decoder with an empty list still refuses the other media
// kind.
bool CKitDecoderFilter::Accepts(const kit::CodecInput& in) const {
  return in.kind == m_kind && InList(m_codecs, in.codec);
}

HRESULT CKitDecoderFilter::CheckInputType(const CMediaType* mtIn) {
  if (!mtIn) return E_POINTER;
  kit::CodecInput in;
  // Types that CodecInputFromMediaType cannot parse are refused just like unlisted codecs.
  return kit::CodecInputFromMediaType(*mtIn, &in) && Accepts(in) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CKitDecoderFilter::SetInputType(const CMediaType& mt) {
  kit::CodecInput in;
  if (!kit::CodecInputFromMediaType(mt, &in) || !Accepts(in)) return VFW_E_TYPE_NOT_ACCEPTED;
  // Kept before OpenCore because the cores open on m_input, and GetMediaType and buffer sizing
  // read its size, rate and channel count later.
  m_input = in;
  return OpenCore();
}

HRESULT CKitDecoderFilter::StartStreaming() {
  // Drops anything left in the core from a previous run before new samples arrive.
  FlushCore();
  return S_OK;
}

HRESULT CKitDecoderFilter::Receive(IMediaSample* pSample) {
  BYTE* data = nullptr;
  if (FAILED(pSample->GetPointer(&data))) return E_POINTER;
  const LONG length = pSample->GetActualDataLength();
  // Empty samples feed nothing, but already-decoded output is still delivered. The audio core
  // ignores the sync flag.
  if (length > 0) SendToCore(data, static_cast<size_t>(length), SampleStart(pSample), pSample->IsSyncPoint() == S_OK);
  return DeliverDecoded();
}

HRESULT CKitDecoderFilter::EndOfStream() {
  {
    // Holding the receive lock keeps a Receive on another thread from interleaving with the drain.
    CAutoLock lock(&m_csReceive);
    // Drain, deliver the last frames, then reset so the next run starts clean; a delivery failure
    // here is ignored so end of stream still goes through the base call.
    DrainCore();
    DeliverDecoded();
    FlushCore();
  }
  return CTransformFilter::EndOfStream();
}

HRESULT CKitDecoderFilter::EndFlush() {
  {
    // Resets the core under the receive lock so no sample decoded before the flush is delivered
    // after it.
    CAutoLock lock(&m_csReceive);
    FlushCore();
  }
  return CTransformFilter::EndFlush();
}

// ---- video ----

CKitVideoDecoder::CKitVideoDecoder(const char* pName, IUnknown* pUnk, HRESULT* phr, const CLSID& clsid,
                                   std::initializer_list<AVCodecID> codecs)
    : CKitDecoderFilter(pName, pUnk, phr, clsid, AVMEDIA_TYPE_VIDEO, codecs) {}

HRESULT CKitVideoDecoder::GetMediaType(int iPosition, CMediaType* pMediaType) {
  if (!pMediaType) return E_POINTER;
  // The offered size comes from m_input, which is only set once the input is connected.
  if (!m_pInput || !m_pInput->IsConnected()) return E_UNEXPECTED;
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 1) return VFW_S_NO_MORE_ITEMS;
  // Position 0 offers RGB24 and position 1 offers RGB32; later positions end the list.
  const WORD bits = iPosition == 0 ? 24 : 32;
  pMediaType->InitMediaType();
  pMediaType->SetType(&MEDIATYPE_Video);
  pMediaType->SetSubtype(bits == 24 ? &MEDIASUBTYPE_RGB24 : &MEDIASUBTYPE_RGB32);
  pMediaType->SetFormatType(&FORMAT_VideoInfo);
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(pMediaType->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  if (!vih) return E_OUTOFMEMORY;
  vih->AvgTimePerFrame = m_input.avgTimePerFrame;
  vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih->bmiHeader.biWidth = m_input.width;
  vih->bmiHeader.biHeight = m_input.height;
  vih->bmiHeader.biPlanes = 1;
  vih->bmiHeader.biBitCount = bits;
  vih->bmiHeader.biCompression = BI_RGB;
  vih->bmiHeader.biSizeImage = DibSize(vih->bmiHeader);
  // Every output sample is a whole uncompressed frame and a key frame.
  pMediaType->SetTemporalCompression(FALSE);
  pMediaType->SetSampleSize(vih->bmiHeader.biSizeImage);
  return S_OK;
}

HRESULT CKitVideoDecoder::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) {
  if (!mtIn || !mtOut) return E_POINTER;
  if (FAILED(CheckInputType(mtIn))) return VFW_E_TYPE_NOT_ACCEPTED;
  if (mtOut->majortype != MEDIATYPE_Video || mtOut->formattype != FORMAT_VideoInfo) return VFW_E_TYPE_NOT_ACCEPTED;
  const WORD bits = mtOut->subtype == MEDIASUBTYPE_RGB24 ? 24 : mtOut->subtype == MEDIASUBTYPE_RGB32 ? 32 : 0;
  const BITMAPINFOHEADER* out = kit::BitmapHeaderOf(*mtOut);
  const BITMAPINFOHEADER* in = kit::BitmapHeaderOf(*mtIn);
  if (!bits || !out || !in || out->biBitCount != bits || out->biCompression != BI_RGB) return VFW_E_TYPE_NOT_ACCEPTED;
  // Heights are compared by magnitude so both bottom-up and top-down surfaces pass.
  const LONG inHeight = in->biHeight < 0 ? -in->biHeight : in->biHeight;
  const LONG outHeight = out->biHeight < 0 ? -out->biHeight : out->biHeight;
  // A wider surface (a larger stride) is fine; the picture itself keeps its size.
  return out->biWidth >= in->biWidth && outHeight == inHeight ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// Asks for at least two buffers, each sized for a whole frame of the current output type. It fails
// when the allocator grants less than that size.
HRESULT CKitVideoDecoder::DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) {
  if (!pAllocator || !pprop) return E_POINTER;
  const BITMAPINFOHEADER* out = kit::BitmapHeaderOf(m_pOutput->CurrentMediaType());
  if (!out) return E_UNEXPECTED;
  pprop->cBuffers = std::max<LONG>(pprop->cBuffers, 2);
  pprop->cbBuffer = std::max<LONG>(pprop->cbBuffer, static_cast<LONG>(DibSize(*out)));
  if (pprop->cbAlign < 1) pprop->cbAlign = 1;
  ALLOCATOR_PROPERTIES actual{};
  HRESULT hr = pAllocator->SetProperties(pprop, &actual);
  if (FAILED(hr)) return hr;
  return actual.cbBuffer >= pprop->cbBuffer ? S_OK : E_FAIL;
}

// The picture keeps its input size; only the row stride (from the surface width) and the row order
// (bottom-up when the height is positive) follow the output type.
HRESULT CKitVideoDecoder::ApplyOutputType(const AM_MEDIA_TYPE& mt) {
  const BITMAPINFOHEADER* out = kit::BitmapHeaderOf(mt);
  if (!out || (out->biBitCount != 24 && out->biBitCount != 32)) return VFW_E_TYPE_NOT_ACCEPTED;
  m_core.SetOutput(m_input.width, m_input.height, out->biBitCount, DibWidthBytes(out->biWidth, out->biBitCount),
                   out->biHeight > 0);
  return S_OK;
}

HRESULT CKitVideoDecoder::SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt) {
  // Input types reopen the core; output types only reconfigure the conversion.
  return direction == PINDIR_INPUT ? SetInputType(*pmt) : ApplyOutputType(*pmt);
}

HRESULT CKitVideoDecoder::DeliverDecoded() {
  REFERENCE_TIME start = 0, stop = 0;
  // At most 256 frames per call bound the loop when the core keeps producing.
  for (int guard = 0; guard < 256 && m_core.ReceiveFrame(&start, &stop); ++guard) {
    if (start < 0) continue;  // before the segment start: decoded only as a reference
    IMediaSample* out = nullptr;
    HRESULT hr = m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
    if (FAILED(hr)) return hr;
    AM_MEDIA_TYPE* changed = nullptr;
    if (out->GetMediaType(&changed) == S_OK && changed) {  // downstream asked for another surface
      hr = ApplyOutputType(*changed);
      DeleteMediaType(changed);
      if (FAILED(hr)) {
        out->Release();
        return hr;
      }
    }
    BYTE* data = nullptr;
    out->GetPointer(&data);
    // A negative buffer size is treated as 0, which ConvertTo can then refuse.
    hr = m_core.ConvertTo(data, static_cast<size_t>(std::max<LONG>(out->GetSize(), 0)));
    if (FAILED(hr)) {
      out->Release();
      return hr;
    }
    // Reports the core's frame size, which may be less than the buffer's capacity.
    out->SetActualDataLength(static_cast<LONG>(m_core.OutputSize()));
    out->SetTime(&start, &stop);
    out->SetSyncPoint(TRUE);
    hr = m_pOutput->Deliver(out);
    out->Release();
    // Any result other than S_OK, including S_FALSE from downstream, stops delivery and is
    // returned.
    if (hr != S_OK) return hr;
  }
  return S_OK;
}

// ---- audio ----

CKitAudioDecoder::CKitAudioDecoder(const char* pName, IUnknown* pUnk, HRESULT* phr, const CLSID& clsid,
                                   std::initializer_list<AVCodecID> codecs)
    : CKitDecoderFilter(pName, pUnk, phr, clsid, AVMEDIA_TYPE_AUDIO, codecs) {
  // 16-bit PCM is taken only when listed explicitly, so a decoder with an empty list still refuses
  // it.
  m_acceptPcm16 = std::find(m_codecs.begin(), m_codecs.end(), AV_CODEC_ID_PCM_S16LE) != m_codecs.end();
}

bool CKitAudioDecoder::Accepts(const kit::CodecInput& in) const {
  // 16-bit PCM needs no decoder; taking it would only lengthen chains.
  if (in.codec == AV_CODEC_ID_PCM_S16LE && !m_acceptPcm16) return false;
  return CKitDecoderFilter::Accepts(in);
}

// Offers exactly one type: for 44100 Hz stereo input, nBlockAlign is 4 and nAvgBytesPerSec is
// 176400.
HRESULT CKitAudioDecoder::GetMediaType(int iPosition, CMediaType* pMediaType) {
  if (!pMediaType) return E_POINTER;
  if (!m_pInput || !m_pInput->IsConnected()) return E_UNEXPECTED;
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  pMediaType->InitMediaType();
  pMediaType->SetType(&MEDIATYPE_Audio);
  pMediaType->SetSubtype(&MEDIASUBTYPE_PCM);
  pMediaType->SetFormatType(&FORMAT_WaveFormatEx);
  auto* wfx = reinterpret_cast<WAVEFORMATEX*>(pMediaType->AllocFormatBuffer(sizeof(WAVEFORMATEX)));
  if (!wfx) return E_OUTOFMEMORY;
  wfx->wFormatTag = WAVE_FORMAT_PCM;
  wfx->nChannels = static_cast<WORD>(m_input.channels);
  wfx->nSamplesPerSec = static_cast<DWORD>(m_input.sampleRate);
  wfx->wBitsPerSample = 16;
  wfx->nBlockAlign = static_cast<WORD>(m_input.channels * 2);
  wfx->nAvgBytesPerSec = wfx->nSamplesPerSec * wfx->nBlockAlign;
  pMediaType->SetSampleSize(wfx->nBlockAlign);
  return S_OK;
}

HRESULT CKitAudioDecoder::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) {
  if (!mtIn || !mtOut) return E_POINTER;
  kit::CodecInput in;
  if (!kit::CodecInputFromMediaType(*mtIn, &in) || !Accepts(in)) return VFW_E_TYPE_NOT_ACCEPTED;
  const WAVEFORMATEX* out = kit::WaveFormatOf(*mtOut);
  // No resampling or remixing: the channel count and rate must equal the input's.
  if (mtOut->majortype != MEDIATYPE_Audio || mtOut->subtype != MEDIASUBTYPE_PCM || !out ||
      out->wFormatTag != WAVE_FORMAT_PCM || out->wBitsPerSample != 16 || out->nChannels != in.channels ||
      static_cast<int>(out->nSamplesPerSec) != in.sampleRate) {
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  return S_OK;
}

HRESULT CKitAudioDecoder::DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) {
  if (!pAllocator || !pprop) return E_POINTER;
  // A quarter of a second per buffer; longer decoded blocks are split.
  const LONG bytes = std::max(m_input.sampleRate / 4, 1024) * std::max(m_input.channels, 1) * 2;
  pprop->cBuffers = std::max<LONG>(pprop->cBuffers, 8);
  pprop->cbBuffer = std::max<LONG>(pprop->cbBuffer, bytes);
  if (pprop->cbAlign < 1) pprop->cbAlign = 1;
  ALLOCATOR_PROPERTIES actual{};
  HRESULT hr = pAllocator->SetProperties(pprop, &actual);
  if (FAILED(hr)) return hr;
  // One whole frame per buffer is enough, because DeliverDecoded splits larger blocks.
  return actual.cbBuffer >= static_cast<LONG>(std::max(m_input.channels, 1) * 2) ? S_OK : E_FAIL;
}

HRESULT CKitAudioDecoder::SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt) {
  // The output has nothing to configure: only the single PCM type matching the input passes
  // CheckTransform.
  return direction == PINDIR_INPUT ? SetInputType(*pmt) : S_OK;
}

// Each decoded block is split across as many buffers as needed, each holding whole frames. Each
// piece is timed from the block start plus the frames before it: at 44100 Hz stereo with 4000-byte
// buffers, the second piece starts 1000 frames in, at start + 226757.
HRESULT CKitAudioDecoder::DeliverDecoded() {
  std::vector<uint8_t> pcm;
  REFERENCE_TIME start = 0, stop = 0;
  const size_t frameBytes = static_cast<size_t>(m_core.Channels()) * 2;
  for (int guard = 0; guard < 256 && m_core.Receive(&pcm, &start, &stop); ++guard) {
    size_t done = 0;
    while (done < pcm.size()) {
      IMediaSample* out = nullptr;
      HRESULT hr = m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
      if (FAILED(hr)) return hr;
      BYTE* data = nullptr;
      out->GetPointer(&data);
      // Rounded down to whole frames. A buffer smaller than one frame gives n == 0, which fails
      // instead of looping forever.
      const size_t room = static_cast<size_t>(std::max<LONG>(out->GetSize(), 0)) / frameBytes * frameBytes;
      const size_t n = std::min(room, pcm.size() - done);
      if (n == 0) {
        out->Release();
        return E_FAIL;
      }
      std::memcpy(data, pcm.data() + done, n);
      out->SetActualDataLength(static_cast<LONG>(n));
      REFERENCE_TIME t0 = start + av_rescale(static_cast<int64_t>(done / frameBytes), 10000000, m_core.SampleRate());
      REFERENCE_TIME t1 =
          start + av_rescale(static_cast<int64_t>((done + n) / frameBytes), 10000000, m_core.SampleRate());
      out->SetTime(&t0, &t1);
      out->SetSyncPoint(TRUE);
      hr = m_pOutput->Deliver(out);
      out->Release();
      // Stops on any result other than S_OK, leaving the rest of the block undelivered.
      if (hr != S_OK) return hr;
      done += n;
    }
  }
  return S_OK;
}

// ---- the classes ----

CMpeg2DecFilter::CMpeg2DecFilter(IUnknown* pUnk, HRESULT* phr)
    : CKitVideoDecoder("CMpeg2DecFilter", pUnk, phr, CLSID_Mpeg2DecFilter, {AV_CODEC_ID_MPEG2VIDEO}) {}
CRealVideoDecoder::CRealVideoDecoder(IUnknown* pUnk, HRESULT* phr)
    : CKitVideoDecoder("CRealVideoDecoder", pUnk, phr, CLSID_RealVideoDecoder,
                       {AV_CODEC_ID_RV10, AV_CODEC_ID_RV20, AV_CODEC_ID_RV30, AV_CODEC_ID_RV40}) {}
CRoQVideoDecoder::CRoQVideoDecoder(IUnknown* pUnk, HRESULT* phr)
    : CKitVideoDecoder("CRoQVideoDecoder", pUnk, phr, CLSID_RoQVideoDecoder, {AV_CODEC_ID_ROQ}) {}
CDiracVideoDecoder::CDiracVideoDecoder(IUnknown* pUnk, HRESULT* phr)
    : CKitVideoDecoder("CDiracVideoDecoder", pUnk, phr, CLSID_DiracVideoDecoder, {AV_CODEC_ID_DIRAC}) {}
CMpaDecFilter::CMpaDecFilter(IUnknown* pUnk, HRESULT* phr)
    : CKitAudioDecoder("CMpaDecFilter", pUnk, phr, CLSID_MpaDecFilter,
                       {AV_CODEC_ID_MP1, AV_CODEC_ID_MP2, AV_CODEC_ID_MP3, AV_CODEC_ID_PCM_DVD, AV_CODEC_ID_AC3,
                        AV_CODEC_ID_DTS, AV_CODEC_ID_AAC, AV_CODEC_ID_ADPCM_PSX, AV_CODEC_ID_VORBIS}) {}
CRealAudioDecoder::CRealAudioDecoder(IUnknown* pUnk, HRESULT* phr)
    : CKitAudioDecoder("CRealAudioDecoder", pUnk, phr, CLSID_RealAudioDecoder,
                       {AV_CODEC_ID_RA_144, AV_CODEC_ID_RA_288, AV_CODEC_ID_ATRAC3, AV_CODEC_ID_COOK, AV_CODEC_ID_SIPR,
                        AV_CODEC_ID_AC3, AV_CODEC_ID_AAC}) {}
CRoQAudioDecoder::CRoQAudioDecoder(IUnknown* pUnk, HRESULT* phr)
    : CKitAudioDecoder("CRoQAudioDecoder", pUnk, phr, CLSID_RoQAudioDecoder, {AV_CODEC_ID_ROQ_DPCM}) {}
// The empty list makes it take any video codec whose input parses.
CKitGenericVideoDecoder::CKitGenericVideoDecoder(IUnknown* pUnk, HRESULT* phr)
    : CKitVideoDecoder("CKitGenericVideoDecoder", pUnk, phr, CLSID_KitVideoDecoder, {}) {}
// The empty list takes any audio codec except 16-bit PCM, which is not listed.
CKitGenericAudioDecoder::CKitGenericAudioDecoder(IUnknown* pUnk, HRESULT* phr)
    : CKitAudioDecoder("CKitGenericAudioDecoder", pUnk, phr, CLSID_KitAudioDecoder, {}) {}
CMpegVideoCodecStandIn::CMpegVideoCodecStandIn(IUnknown* pUnk, HRESULT* phr)
    : CKitVideoDecoder("CMpegVideoCodec", pUnk, phr, CLSID_CMpegVideoCodec, {AV_CODEC_ID_MPEG1VIDEO}) {}
// Listing PCM_S16LE sets m_acceptPcm16, so this class also takes 16-bit PCM.
CAcmWrapperStandIn::CAcmWrapperStandIn(IUnknown* pUnk, HRESULT* phr)
    : CKitAudioDecoder("CAcmWrapper", pUnk, phr, CLSID_ACMWrapper,
                       {AV_CODEC_ID_PCM_U8, AV_CODEC_ID_PCM_S16LE, AV_CODEC_ID_PCM_S24LE, AV_CODEC_ID_PCM_S32LE,
                        AV_CODEC_ID_PCM_F32LE}) {}
