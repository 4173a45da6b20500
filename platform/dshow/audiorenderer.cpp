/*
 * Implements a null renderer, a silent audio output, and an audio renderer that accepts only
 * 16-bit PCM with 1 to 8 channels. PcmFormat backs both CheckMediaType and SetMediaType, and
 * SetMediaType records the rate and channel count. OnStartStreaming then opens an output with
 * those values, falls back to the silent one if needed, and keeps it paused until Run. Pause, Run,
 * BeginFlush, DoRenderSample and the volume calls reach the output under m_outputLock, which also
 * guards the volume and balance fields. OnStopStreaming closes and drops the output.
 */
#include <cmath>
#include <new>

#include "platform/dshow/renderers.h"

// ---- Null Renderer ----

CNullRenderer::CNullRenderer(IUnknown* pUnk, HRESULT* phr)
    : CBaseRenderer(CLSID_NullRenderer, "Null Renderer", pUnk, phr) {}

// ---- silent output ----

namespace {

// Accepts any format and discards all data, so a renderer using it makes the same calls as it
// would with a device.
class SilentAudioOutput : public IAudioOutput {
 public:
  // Open always succeeds, so OnStartStreaming can use this output as its fallback without checking
  // the result.
  bool Open(int, int) override { return true; }
  void Write(const BYTE*, size_t) override {}
  void Pause(bool) override {}
  void Flush() override {}
  void Close() override {}
  void SetVolume(double) override {}
};

// The audio clock: the monotonic clock of the process (the device, when there is one, is fed
// at the clock's pace by the renderer's scheduling).
class AudioClock : public CBaseReferenceClock {
 public:
  AudioClock(IUnknown* outer, HRESULT* phr) : CBaseReferenceClock("Audio renderer clock", outer, phr) {}
};

// 16-bit PCM with a consistent block size.
const WAVEFORMATEX* PcmFormat(const CMediaType& mt) {
  // Only audio described by a WAVEFORMATEX block qualifies; any other major type or format type
  // returns nullptr, which callers turn into VFW_E_TYPE_NOT_ACCEPTED.
  if (*mt.Type() != MEDIATYPE_Audio || *mt.FormatType() != FORMAT_WaveFormatEx) return nullptr;
  // The minimum length leaves out the trailing cbSize field, so a 16-byte block without it still
  // passes; the extensible header is read only when the block is long enough to hold it.
  if (mt.FormatLength() < sizeof(WAVEFORMATEX) - sizeof(WORD) || !mt.Format()) return nullptr;
  auto* wfx = reinterpret_cast<const WAVEFORMATEX*>(mt.Format());
  bool pcm = wfx->wFormatTag == WAVE_FORMAT_PCM;
  // An extensible header counts as PCM only when its subformat is PCM; if the block is too short
  // to hold the subformat, pcm stays false and the type is refused.
  if (wfx->wFormatTag == WAVE_FORMAT_EXTENSIBLE && mt.FormatLength() >= sizeof(WAVEFORMATEXTENSIBLE))
    pcm = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(wfx)->SubFormat == KSDATAFORMAT_SUBTYPE_PCM;
  // Besides being PCM, the format must use 16 bits and 1 to 8 channels; 8-bit, 24-bit or float
  // audio returns nullptr.
  if (!pcm || wfx->wBitsPerSample != 16 || wfx->nChannels < 1 || wfx->nChannels > 8) return nullptr;
  // Rates from 1000 to 384000 per second pass, both ends included.
  if (wfx->nSamplesPerSec < 1000 || wfx->nSamplesPerSec > 384000) return nullptr;
  // Each block is one 16-bit sample per channel, so 6 channels need nBlockAlign 12; any other
  // value is refused.
  if (wfx->nBlockAlign != wfx->nChannels * 2) return nullptr;
  return wfx;
}

}  // namespace

// Also serves as the fallback in OnStartStreaming when the platform output is missing or refuses
// the format.
std::unique_ptr<IAudioOutput> CreateSilentAudioOutput() { return std::make_unique<SilentAudioOutput>(); }

// ---- audio renderer ----

CAudioRenderer::CAudioRenderer(IUnknown* pUnk, HRESULT* phr)
    : CBaseRenderer(CLSID_DSoundRender, "Audio Renderer", pUnk, phr) {
  // The clock's own HRESULT stays local; phr changes only when the clock could not be allocated,
  // and without a clock NonDelegatingQueryInterface leaves IReferenceClock to the base renderer.
  HRESULT hr = S_OK;
  m_clock.reset(new (std::nothrow) AudioClock(GetOwner(), &hr));
  if (!m_clock && phr) *phr = E_OUTOFMEMORY;
}

CAudioRenderer::~CAudioRenderer() {
  // Holds the output lock so the close cannot overlap a Write or volume change running on another
  // thread.
  CAutoLock lock(&m_outputLock);
  if (m_output) m_output->Close();
}

HRESULT CAudioRenderer::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IBasicAudio::kIID) return GetInterface(static_cast<IBasicAudio*>(this), ppv);
  // The clock answers for the renderer only when it was created; otherwise the request falls
  // through to the base renderer.
  if (riid == IReferenceClock::kIID && m_clock) return m_clock->NonDelegatingQueryInterface(riid, ppv);
  return CBaseRenderer::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CAudioRenderer::CheckMediaType(const CMediaType* pmt) {
  return PcmFormat(*pmt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CAudioRenderer::SetMediaType(const CMediaType* pmt) {
  const WAVEFORMATEX* wfx = PcmFormat(*pmt);
  if (!wfx) return VFW_E_TYPE_NOT_ACCEPTED;
  // Only the rate and channel count are kept, and they reach an output only at the next
  // OnStartStreaming.
  m_rate = static_cast<int>(wfx->nSamplesPerSec);
  m_channels = wfx->nChannels;
  return S_OK;
}

HRESULT CAudioRenderer::OnStartStreaming() {
  CAutoLock lock(&m_outputLock);
  // A fresh output is made for each streaming run and replaces any earlier one.
  m_output = CreateAudioOutput();
  // A device that refuses the format leaves the renderer silent, still keeping time.
  if (!m_output || !m_output->Open(m_rate, m_channels)) {
    m_output = CreateSilentAudioOutput();
    m_output->Open(m_rate, m_channels);
  }
  // Volume in hundredths of a decibel, from -10000 to 0, maps to a linear gain of 10^(v/2000): 0
  // gives 1.0, -2000 gives 0.1, -6000 gives 0.001, and -10000 is forced to 0 instead of 0.00001.
  m_output->SetVolume(m_volume <= -10000 ? 0.0 : std::pow(10.0, m_volume / 2000.0));
  // The output starts paused, and Run is the only call here that unpauses it.
  m_output->Pause(true);
  return S_OK;
}

HRESULT CAudioRenderer::OnStopStreaming() {
  CAutoLock lock(&m_outputLock);
  // Close comes before reset; after this, Pause, Run, Write and volume calls find a null output
  // and skip it.
  if (m_output) m_output->Close();
  m_output.reset();
  return S_OK;
}

HRESULT CAudioRenderer::Pause() {
  // The base state change runs first, outside m_outputLock, and its result is returned whatever
  // the output does.
  HRESULT hr = CBaseRenderer::Pause();
  CAutoLock lock(&m_outputLock);
  if (m_output) m_output->Pause(true);
  return hr;
}

HRESULT CAudioRenderer::Run(REFERENCE_TIME StartTime) {
  HRESULT hr = CBaseRenderer::Run(StartTime);
  CAutoLock lock(&m_outputLock);
  if (m_output) m_output->Pause(false);
  return hr;
}

HRESULT CAudioRenderer::BeginFlush() {
  {
    // The output is flushed in its own scope, so m_outputLock is released before the base flush
    // runs.
    CAutoLock lock(&m_outputLock);
    if (m_output) m_output->Flush();
  }
  return CBaseRenderer::BeginFlush();
}

HRESULT CAudioRenderer::DoRenderSample(IMediaSample* pMediaSample) {
  BYTE* data = nullptr;
  pMediaSample->GetPointer(&data);
  LONG length = pMediaSample->GetActualDataLength();
  // Samples with no pointer or no data are accepted without touching the output or the byte count.
  if (!data || length <= 0) return S_OK;
  CAutoLock lock(&m_outputLock);
  if (m_output) m_output->Write(data, static_cast<size_t>(length));
  // m_bytesRendered grows with every written sample, whether the output is a device or the silent
  // one.
  m_bytesRendered += length;
  return S_OK;
}

HRESULT CAudioRenderer::put_Volume(LONG lVolume) {
  // Values outside -10000..0 return E_INVALIDARG and keep the old volume; a value in range is
  // stored even when no output exists, and OnStartStreaming applies it later.
  if (lVolume < -10000 || lVolume > 0) return E_INVALIDARG;
  CAutoLock lock(&m_outputLock);
  m_volume = lVolume;
  if (m_output) m_output->SetVolume(lVolume <= -10000 ? 0.0 : std::pow(10.0, lVolume / 2000.0));
  return S_OK;
}

HRESULT CAudioRenderer::get_Volume(LONG* plVolume) {
  if (!plVolume) return E_POINTER;
  CAutoLock lock(&m_outputLock);
  *plVolume = m_volume;
  return S_OK;
}

HRESULT CAudioRenderer::put_Balance(LONG lBalance) {
  // Accepts -10000 to 10000; any other value returns E_INVALIDARG and keeps the old balance.
  if (lBalance < -10000 || lBalance > 10000) return E_INVALIDARG;
  CAutoLock lock(&m_outputLock);
  m_balance = lBalance;
  return S_OK;
}

HRESULT CAudioRenderer::get_Balance(LONG* plBalance) {
  if (!plBalance) return E_POINTER;
  CAutoLock lock(&m_outputLock);
  *plBalance = m_balance;
  return S_OK;
}
