#include "engine/streaming/MpegMuxer.h"

#include <algorithm>
#include <climits>

#include "engine/shared/WaveFormat.h"
#include "engine/streaming/UpstreamSeeking.h"
#include "platform/dshow/evcode.h"
#include "platform/win/resource_failure.h"
#include "platform/win/text.h"

namespace {

const DWORD kSeekingCaps = AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanGetDuration;

}  // namespace

CMpegMuxer::CMpegMuxer(LPUNKNOWN pUnk, HRESULT* phr)
    : CBaseFilter("CMpegMuxer", pUnk, &m_csFilter, CLSID_MpegMuxer),
      m_nMpegPreset(2),
      m_nOutputWidth(320),
      m_nOutputHeight(240),
      m_nRateNum(25),
      m_nRateDen(1),
      m_nSplitSize(0),
      m_nRangeStart(0),
      m_nRangeStop(0),
      m_nSplitDuration(0),
      m_nSplitCount(0),
      m_nFormatFamily(ENCODE_FAMILY_MP4),
      m_nMp4Index(4),
      m_strVideoCodec("mpeg4"),
      m_nVideoCodecId(-1),
      m_nVideoBitRate(192),
      m_strAudioCodec("aac"),
      m_nAudioCodecId(-1),
      m_nAudioBitRate(64),
      m_nAudioSampleRate(24000),
      m_nAudioChannels(2),
      m_dwVideoTag(0),
      m_nDisplayRotation(0),
      m_nFieldOrder(0),
      m_rect{0, 0, 0, 0, 0},
      m_rtFileOffset(0),
      m_rtPosition(0),
      m_workerState(State_Stopped),
      m_engine(std::make_unique<CEncodeEngine>()) {
  HRESULT hr = S_OK;
  m_pins[0] = std::make_unique<CMpegInputPin>(L"Video", this, &m_csFilter, &hr, TRUE);
  m_pins[1] = std::make_unique<CMpegInputPin>(L"Audio", this, &m_csFilter, &hr, FALSE);
  if (phr) *phr = hr;
}

CMpegMuxer::~CMpegMuxer() {
  // A muxer released while running still ends its worker and its file.
  if (ThreadExists()) {
    CallWorker(REQUEST_EXIT);
    Close();
  }
}

HRESULT CMpegMuxer::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == UuidOf<IMediaSeeking>()) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

CBasePin* CMpegMuxer::GetPin(int n) {
  CAutoLock lock(&m_csFilter);
  return n >= 0 && n < 2 ? m_pins[n].get() : nullptr;
}

bool CMpegMuxer::IsStreaming() {
  CAutoLock lock(&m_csFilter);
  return m_State != State_Stopped;
}

// ---- Settings ----

#define REFUSE_UNLESS_STOPPED() \
  CAutoLock lock(&m_csFilter);  \
  if (m_State != State_Stopped) return VFW_E_WRONG_STATE

HRESULT CMpegMuxer::SetMpegPreset(UINT preset) {
  if (preset > 7) return E_INVALIDARG;
  REFUSE_UNLESS_STOPPED();
  m_nMpegPreset = static_cast<int>(preset);
  m_nFormatFamily = ENCODE_FAMILY_MPEG;
  return S_OK;
}

HRESULT CMpegMuxer::SetMp4Format(UINT index) {
  if (index > 5) return E_INVALIDARG;
  REFUSE_UNLESS_STOPPED();
  m_nMp4Index = static_cast<int>(index);
  m_nFormatFamily = ENCODE_FAMILY_MP4;
  return S_OK;
}

HRESULT CMpegMuxer::SetOutputFormat(const char* pszShortName) {
  REFUSE_UNLESS_STOPPED();
  m_strOutputFormat = pszShortName ? pszShortName : "";
  m_nFormatFamily = ENCODE_FAMILY_CUSTOM;
  return S_OK;
}

HRESULT CMpegMuxer::SetFrameRate(int num, int den) {
  if (num <= 0 || den <= 0 || static_cast<LONGLONG>(num) < 8LL * den || static_cast<LONGLONG>(num) > 100LL * den)
    return E_INVALIDARG;
  REFUSE_UNLESS_STOPPED();
  m_nRateNum = num;
  m_nRateDen = den;
  return S_OK;
}

HRESULT CMpegMuxer::SetOutputSize(int width, int height) {
  if (width < 10 || height < 10) return E_INVALIDARG;
  REFUSE_UNLESS_STOPPED();
  m_nOutputWidth = width;
  m_nOutputHeight = height;
  return S_OK;
}

HRESULT CMpegMuxer::SetTimeRange(int startMs, int stopMs) {
  REFUSE_UNLESS_STOPPED();
  m_nSplitSize = -1;
  m_nSplitDuration = -1;
  m_nRangeStart = startMs;
  m_nRangeStop = stopMs;
  return S_OK;
}

HRESULT CMpegMuxer::SetSplitDuration(int ms) {
  REFUSE_UNLESS_STOPPED();
  m_nSplitSize = -1;
  m_nSplitDuration = ms;
  m_nRangeStart = m_nRangeStop = 0;
  return S_OK;
}

HRESULT CMpegMuxer::SetSplitCount(int count) {
  if (count < 0) return E_INVALIDARG;
  REFUSE_UNLESS_STOPPED();
  m_nSplitCount = count;
  return S_OK;
}

HRESULT CMpegMuxer::SetSplitSize(int kilobytes) {
  if (kilobytes < 4096) return E_INVALIDARG;
  REFUSE_UNLESS_STOPPED();
  m_nSplitSize = kilobytes - 20;
  return S_OK;
}

// A codec is given by id (with an empty name) or by name (with the id -1).
HRESULT CMpegMuxer::StoreVideoCodec(int codecId, LPCWSTR pszName, int bitRate) {
  REFUSE_UNLESS_STOPPED();
  m_nVideoCodecId = codecId;
  m_strVideoCodec = pszName ? pszName : L"";
  m_nVideoBitRate = bitRate;
  return S_OK;
}

HRESULT CMpegMuxer::StoreAudioCodec(int codecId, LPCWSTR pszName, int bitRate, int sampleRate, int channels) {
  REFUSE_UNLESS_STOPPED();
  m_nAudioCodecId = codecId;
  m_strAudioCodec = pszName ? pszName : L"";
  m_nAudioBitRate = bitRate;
  m_nAudioSampleRate = sampleRate;
  m_nAudioChannels = channels;
  return S_OK;
}

HRESULT CMpegMuxer::SetVideoCodecId(int codecId, int bitRate) { return StoreVideoCodec(codecId, nullptr, bitRate); }

HRESULT CMpegMuxer::SetVideoCodecName(LPCWSTR pszName, int bitRate) { return StoreVideoCodec(-1, pszName, bitRate); }

HRESULT CMpegMuxer::SetAudioCodecId(int codecId, int bitRate, int sampleRate, int channels) {
  return StoreAudioCodec(codecId, nullptr, bitRate, sampleRate, channels);
}

HRESULT CMpegMuxer::SetAudioCodecName(LPCWSTR pszName, int bitRate, int sampleRate, int channels) {
  return StoreAudioCodec(-1, pszName, bitRate, sampleRate, channels);
}

HRESULT CMpegMuxer::SetSourceRect(int left, int right, int top, int bottom, int keepRatio) {
  REFUSE_UNLESS_STOPPED();
  m_rect[0] = left;
  m_rect[1] = right;
  m_rect[2] = top;
  m_rect[3] = bottom;
  m_rect[4] = keepRatio;
  return S_OK;
}

HRESULT CMpegMuxer::SetFileName(LPCWSTR pszPath, void*) {
  if (!IsStopped()) return VFW_E_WRONG_STATE;
  CString name(pszPath ? pszPath : L"");
  if (m_nFormatFamily == ENCODE_FAMILY_MPEG) {
    int dot = name.ReverseFind('.');
    if (dot < 0)
      name += ".mpg";
    else if (name.Right(4).CompareNoCase(".mpg") != 0)
      name = name.Left(dot) + ".mpg";
  }
  m_strFileName = name;
  m_engine->SetOutputPath(m_strFileName);
  return S_OK;
}

HRESULT CMpegMuxer::SetVideoTag(DWORD dwTag) {
  REFUSE_UNLESS_STOPPED();
  m_dwVideoTag = dwTag;
  return S_OK;
}

HRESULT CMpegMuxer::SetDisplayRotation(int nDegrees) {
  REFUSE_UNLESS_STOPPED();
  m_nDisplayRotation = nDegrees;
  return S_OK;
}

HRESULT CMpegMuxer::SetFieldOrder(int nOrder) {
  REFUSE_UNLESS_STOPPED();
  m_nFieldOrder = nOrder;
  return S_OK;
}

HRESULT CMpegMuxer::SetSampleAspect(int nNum, int nDen) {
  if (nNum <= 0 || nDen <= 0) return E_INVALIDARG;
  REFUSE_UNLESS_STOPPED();
  m_nSampleAspectNum = nNum;
  m_nSampleAspectDen = nDen;
  return S_OK;
}

HRESULT CMpegMuxer::SetTitle(LPCWSTR pszTitle) {
  CStringW title(pszTitle ? pszTitle : L"");
  m_strTitle = CString(title.Left(256));
  return S_OK;
}

// ---- State changes ----

HRESULT CMpegMuxer::Stop() {
  CAutoLock lock(&m_csFilter);
  HRESULT hr = CBaseFilter::Stop();
  m_workerState = m_State;
  if (SUCCEEDED(hr) && ThreadExists()) {
    // The worker closes the current file and signals the end before it leaves.
    CallWorker(REQUEST_EXIT);
    Close();
  }
  m_rtFileOffset = 0;
  return hr;
}

HRESULT CMpegMuxer::Pause() {
  CAutoLock lock(&m_csFilter);
  FILTER_STATE before = m_State;
  HRESULT hr = CBaseFilter::Pause();
  m_workerState = m_State;
  if (FAILED(hr)) return hr;
  // No worker runs without a real file name. The filter stays paused; the graph, seeing the
  // failure, stops again and hands it to whoever paused or ran it.
  if (m_strFileName.GetLength() <= 7) return VFW_E_FILE_TOO_SHORT;
  if (before == State_Stopped) {
    if (ThreadExists()) {  // a worker whose run ended on its own
      CallWorker(REQUEST_EXIT);
      Close();
    }
    m_bCancelled = false;
    m_nFilesWritten = 0;
    if (!Create()) return kThreadStartFailed;
    CallWorker(REQUEST_RUN);
  }
  return hr;
}

HRESULT CMpegMuxer::Run(REFERENCE_TIME tStart) {
  CAutoLock lock(&m_csFilter);
  HRESULT hr = CBaseFilter::Run(tStart);
  m_workerState = m_State;
  WakeForWork();
  return hr;
}

void CMpegMuxer::WakeForWork() {
  ++m_nWorkerEvents;
  WakeWorker();
}

// ---- Worker ----

CString CMpegMuxer::NumberedFileName(int n) const { return NumberedOutputName(m_strFileName, n); }

HRESULT CMpegMuxer::ConfigureEngine() {
  if (!m_pins[0]->IsConnected()) return VFW_E_NOT_CONNECTED;
  bool hasAudio = m_pins[1]->IsConnected();
  m_engine->SetInputFormat(&m_pins[0]->CurrentMediaType(), hasAudio ? &m_pins[1]->CurrentMediaType() : nullptr,
                           hasAudio);
  m_engine->SetSourceRect(m_rect[0], m_rect[1], m_rect[2], m_rect[3], m_rect[4]);
  m_engine->SetDisplayRotation(m_nDisplayRotation);
  m_engine->SetFieldOrder(m_nFieldOrder);
  m_engine->SetSampleAspect(m_nSampleAspectNum, m_nSampleAspectDen);
  HRESULT hr;
  switch (m_nFormatFamily) {
    case ENCODE_FAMILY_MPEG:
      hr = m_nMpegPreset > 1 ? m_engine->SetMpegPreset(static_cast<unsigned>(m_nMpegPreset - 2))
                             : m_engine->SetMpegFormat(static_cast<unsigned>(m_nMpegPreset), m_nOutputWidth,
                                                       m_nOutputHeight, m_nRateNum, m_nRateDen);
      break;
    default:
      // An encoder name FFmpeg does not know fails the run: it would otherwise silently become the
      // container's default encoder.
      hr = m_engine->SetVideoCodec(m_nVideoCodecId, m_strVideoCodec, m_nVideoBitRate, m_nOutputWidth, m_nOutputHeight,
                                   m_nRateNum, m_nRateDen);
      if (FAILED(hr)) return hr;
      // A codec given by name has the tag its name gives; one given by id, the tag set here.
      if (m_nVideoCodecId != -1) m_engine->SetVideoTag(m_dwVideoTag);
      hr = m_engine->SetAudioCodec(m_nAudioCodecId, m_strAudioCodec, m_nAudioBitRate, m_nAudioSampleRate,
                                   m_nAudioChannels);
      if (FAILED(hr)) return hr;
      if (m_nFormatFamily == ENCODE_FAMILY_MP4) {
        if (!m_strTitle.IsEmpty()) m_engine->SetTitle(m_strTitle);
        hr = m_engine->SetMp4Format(static_cast<unsigned>(m_nMp4Index));
      } else {
        hr = m_engine->SetCustomFormat(m_strOutputFormat);
      }
      break;
  }
  return hr;
}

std::unique_ptr<CMuxPacket> CMpegMuxer::TakeNextPacket() {
  CMpegInputPin* chosen = nullptr;
  REFERENCE_TIME bestStart = LLONG_MAX;
  size_t remaining = m_livePins.size();
  for (CMpegInputPin* pin : m_livePins) {
    DWORD flags = 0;
    REFERENCE_TIME start = 0;
    if (!pin->PeekPacket(&flags, &start)) continue;
    if ((flags & MUX_PACKET_LATE_SYNC) || !(flags & MUX_PACKET_TIME_VALID) || (flags & MUX_PACKET_END_OF_STREAM)) {
      chosen = pin;
      remaining = 0;
      break;
    }
    if (start < bestStart) {
      bestStart = start;
      chosen = pin;
    }
    --remaining;
  }
  if (chosen && remaining == 0) return chosen->PopPacket();
  for (CMpegInputPin* pin : m_livePins) pin->SignalQueue();
  return nullptr;
}

namespace {

bool PlausibleTime(REFERENCE_TIME rt) {
  // No real input lasts 115 days: a time beyond that either way is damage.
  constexpr REFERENCE_TIME kMaxPlausible = 10000000LL * 10000000LL;
  return rt > -kMaxPlausible && rt < kMaxPlausible;
}

}  // namespace

REFERENCE_TIME CMpegMuxer::FileEnd(int file) const {
  if (m_nRangeStop > 0) return static_cast<REFERENCE_TIME>(m_nRangeStop) * 10000;
  // The last file of a counted run takes whatever remains.
  const bool lastFile = m_nSplitCount > 0 && file >= m_nSplitCount;
  if (m_nSplitDuration > 0 && !lastFile) return static_cast<REFERENCE_TIME>(m_nSplitDuration) * 10000 * file;
  return LLONG_MAX;
}

// Hands the held picture to the engine for every slot of the file before rtBefore: each slot shows
// the last picture at or before its time. pNext stands in when no picture is held yet (the first
// picture also fills the slots before it).
HRESULT CMpegMuxer::FillPictureSlots(REFERENCE_TIME rtBefore, const CMuxPacket* pNext) {
  const CMuxPacket* picture = m_pHeldPicture ? m_pHeldPicture.get() : pNext;
  if (!picture) return S_OK;
  const REFERENCE_TIME rtEnd = std::min(rtBefore, m_rtFileEnd);
  long long repeats = 0;
  while (m_clock.NextSlotTime() < rtEnd - CPictureClock::kSlack) {
    if (++repeats > m_clock.MaxRepeats()) {
      // A jump of damaged times: the clock goes on from the next picture instead.
      m_clock.Realign(rtBefore);
      break;
    }
    CMuxPacket slot;
    slot.bVideo = true;
    slot.dwFlags = picture->dwFlags;
    slot.rtStart = m_clock.NextSlotTime() - m_rtFileOffset;
    slot.rtStop = m_clock.SlotTime(m_clock.NextSlot() + 1) - m_rtFileOffset;
    if (picture->pBuffers) slot.data = picture->pBuffers->Take();
    slot.pBuffers = picture->pBuffers;
    slot.data.assign(picture->data.begin(), picture->data.end());
    HRESULT hr = m_engine->EncodePacket(std::make_unique<CMuxPacket>(std::move(slot)));
    if (FAILED(hr)) return hr;
    m_clock.Advance();
  }
  return S_OK;
}

bool CMpegMuxer::HeldPictureMayOpenCut(REFERENCE_TIME* prtStart) const {
  // Ten seconds: the most sound held back for a cut (a still picture shown longer is cut at the
  // planned time). A size split learns its end only after the sound before it is written.
  constexpr REFERENCE_TIME kCutSearch = 10 * 10000000LL;
  if (m_bCutSettled || m_nSplitSize > 0 || !m_pHeldPicture) return false;
  const REFERENCE_TIME rtCut = m_bStartOpen ? m_rtFileOffset : m_rtFileEnd;
  const REFERENCE_TIME rtHeld = m_pHeldPicture->rtStart;
  if (rtCut == LLONG_MAX || rtHeld >= rtCut - CPictureClock::kSlack || rtHeld < rtCut - kCutSearch) return false;
  *prtStart = rtHeld;
  return true;
}

REFERENCE_TIME CMpegMuxer::PictureStartAtCut(const CMuxPacket& next, REFERENCE_TIME rtCut, REFERENCE_TIME rtNotBefore) {
  REFERENCE_TIME rtHeld = 0;
  if (!HeldPictureMayOpenCut(&rtHeld) || rtHeld <= rtNotBefore) return rtCut;
  // The held picture is shown at the cut unless the next one starts on it. The packets come in
  // time order, so when sound reaches the cut the next picture waits on the video pin.
  REFERENCE_TIME rtNextPicture = next.rtStart;
  bool pictureEnded = std::find(m_livePins.begin(), m_livePins.end(), m_pins[0].get()) == m_livePins.end();
  DWORD flags = 0;
  REFERENCE_TIME rtQueued = 0;
  if (!next.bVideo && !pictureEnded && m_pins[0]->PeekPacket(&flags, &rtQueued)) {
    if (flags & MUX_PACKET_END_OF_STREAM)
      pictureEnded = true;
    else if (flags & MUX_PACKET_TIME_VALID)
      rtNextPicture = rtQueued;
  }
  // After the last picture, the held one is on screen at the cut for as long as it lasts.
  if (!next.bVideo && pictureEnded) return m_pHeldPicture->rtStop > rtCut + CPictureClock::kSlack ? rtHeld : rtCut;
  return rtNextPicture >= rtCut + CPictureClock::kSlack ? rtHeld : rtCut;
}

HRESULT CMpegMuxer::ReleasePendingAudio() {
  std::vector<std::unique_ptr<CMuxPacket>> pending = std::move(m_pendingAudio);
  m_pendingAudio.clear();
  for (std::unique_ptr<CMuxPacket>& packet : pending) {
    const HRESULT hr = EncodeAudio(std::move(packet));
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT CMpegMuxer::EncodeAudio(std::unique_ptr<CMuxPacket> packet) {
  // Sound before the file's start is no part of it; sound at or after its end waits for the next.
  // Sound after the start of a picture that may open the next clip waits until that is decided,
  // and before a selection's start it waits from the picture that may open the selection.
  if (packet->dwFlags & MUX_PACKET_TIME_VALID) {
    REFERENCE_TIME rtHeld = 0;
    const bool held = HeldPictureMayOpenCut(&rtHeld);
    const REFERENCE_TIME rtFrom = held && m_bStartOpen ? rtHeld : m_rtFileOffset;
    if (packet->rtStart < rtFrom) {
      std::unique_ptr<CMuxPacket> rest = CutAudioPacket(*packet, rtFrom, m_nAudioBlockAlign, m_nAudioRate);
      packet->ReturnBuffer();
      if (!rest) return S_OK;
      packet = std::move(rest);
    }
    const REFERENCE_TIME rtUntil = held ? rtHeld : m_rtFileEnd;
    if (packet->rtStop > rtUntil) {
      if (std::unique_ptr<CMuxPacket> rest = CutAudioPacket(*packet, rtUntil, m_nAudioBlockAlign, m_nAudioRate))
        m_pendingAudio.push_back(std::move(rest));
      if (packet->data.empty()) return S_OK;
    }
  }
  if (packet->dwFlags & MUX_PACKET_TIME_VALID) m_rtSoundEnd = std::max(m_rtSoundEnd, packet->rtStop);
  packet->rtStart -= m_rtFileOffset;
  packet->rtStop -= m_rtFileOffset;
  return m_engine->EncodePacket(std::move(packet));
}

HRESULT CMpegMuxer::OpenFile(int file, REFERENCE_TIME rtStart) {
  // Every file of a counted run is numbered, whatever its duration says: the plain name is the
  // input's own name in the output folder, perhaps a file of the user's.
  const bool numbered = file != 1 || m_nSplitDuration > 0 || m_nSplitCount > 0;
  m_engine->SetOutputPath(numbered ? NumberedFileName(file) : m_strFileName);
  HRESULT hr = ConfigureEngine();
  if (FAILED(hr)) return hr;
  hr = m_engine->WriteHeader();
  if (FAILED(hr)) return hr;
  m_rtFileOffset = rtStart;
  m_rtFileEnd = FileEnd(file);
  m_rtSoundEnd = rtStart;
  m_bCutSettled = false;
  int num = 0, den = 0;
  m_engine->GetFrameRate(&num, &den);
  m_clock.Start(m_rtFileOffset, num, den);
  return S_OK;
}

HRESULT CMpegMuxer::RunFiles() {
  m_pHeldPicture.reset();
  m_pendingAudio.clear();
  m_bStartOpen = false;
  m_nAudioBlockAlign = 0;
  m_nAudioRate = 0;
  WAVEFORMATEX wfx{};
  if (m_pins[1]->IsConnected() && ReadWaveFormat(m_pins[1]->CurrentMediaType(), &wfx)) {
    m_nAudioBlockAlign = wfx.nBlockAlign;
    m_nAudioRate = static_cast<int>(wfx.nSamplesPerSec);
  }
  int file = 1;
  HRESULT hr = OpenFile(file, m_nRangeStart > 0 ? static_cast<REFERENCE_TIME>(m_nRangeStart) * 10000 : 0);
  if (FAILED(hr)) return hr;
  const bool ranged = m_nRangeStop > 0;
  // A selection starts at the start of the picture shown at its start time.
  m_bStartOpen = m_nRangeStart > 0;

  DWORD request;
  while (!CheckRequest(&request) && !m_livePins.empty()) {
    // Read before looking, so that a packet queued meanwhile is not slept through.
    const unsigned seen = m_nWorkerEvents;
    if (m_workerState == State_Paused) {
      WaitUntilReadyOrRequest([&] { return m_nWorkerEvents != seen; });
      continue;
    }
    std::unique_ptr<CMuxPacket> packet = TakeNextPacket();
    if (!packet) {
      WaitUntilReadyOrRequest([&] { return m_nWorkerEvents != seen; });
      continue;
    }
    if (packet->dwFlags & MUX_PACKET_TIME_VALID) m_rtPosition = packet->rtStart;
    if (packet->dwFlags & MUX_PACKET_END_OF_STREAM) {
      m_livePins.erase(std::find(m_livePins.begin(), m_livePins.end(), packet->pPin));
      continue;
    }
    // Packets without times, or with times no input has, have no place in any clip.
    if (!(packet->dwFlags & MUX_PACKET_TIME_VALID) || !PlausibleTime(packet->rtStart) ||
        !PlausibleTime(packet->rtStop)) {
      packet->ReturnBuffer();
      continue;
    }
    const REFERENCE_TIME slack = packet->bVideo ? CPictureClock::kSlack : 0;
    // A selection's first packet at or past its start decides where it starts: at the start of
    // the picture shown at that time, its sound too.
    if (m_bStartOpen && packet->rtStart >= m_rtFileOffset - slack) {
      const REFERENCE_TIME rtStart = PictureStartAtCut(*packet, m_rtFileOffset, LLONG_MIN);
      m_bStartOpen = false;
      if (rtStart != m_rtFileOffset) {
        m_rtFileOffset = rtStart;
        int num = 0, den = 0;
        m_engine->GetFrameRate(&num, &den);
        m_clock.Start(m_rtFileOffset, num, den);
      }
      hr = ReleasePendingAudio();
      if (FAILED(hr)) return hr;
    }
    // A packet at or past the file's end closes it. The end moves back to the start of the
    // picture shown at it, so that picture opens the next file with its own sound instead of
    // showing late against sound cut at the planned time; the file's pictures are filled up to
    // the end, and the next file begins there.
    bool ended = false;
    while (packet->rtStart >= m_rtFileEnd - slack) {
      m_rtFileEnd = PictureStartAtCut(*packet, m_rtFileEnd, m_rtFileOffset + CPictureClock::kSlack);
      m_bCutSettled = true;
      hr = ReleasePendingAudio();
      if (FAILED(hr)) return hr;
      hr = FillPictureSlots(m_rtFileEnd, packet->bVideo ? packet.get() : nullptr);
      if (FAILED(hr)) return hr;
      if (ranged) {
        ended = true;
        break;
      }
      hr = CloseFile(file);
      if (FAILED(hr)) return hr;
      // The next file begins where this one ended: a file ends at its own boundary, file x split
      // duration from the start (moved to its picture), so the clips do not drift.
      hr = OpenFile(file + 1, m_rtFileEnd);
      ++file;
      if (FAILED(hr)) return hr;
      hr = ReleasePendingAudio();
      if (FAILED(hr)) return hr;
    }
    if (ended) {
      packet->ReturnBuffer();
      break;
    }
    if (packet->bVideo) {
      // The input's first picture a little after the first file's start (the sound's encoder
      // delay counted into the input's start): the file starts with it rather than showing it
      // one slot late; earlier sound loses that much.
      if (file == 1 && !m_pHeldPicture && m_engine->GetVideoFrames() == 0 && !ranged &&
          packet->rtStart > m_rtFileOffset && packet->rtStart < m_clock.SlotTime(1)) {
        m_rtFileOffset = packet->rtStart;
        int num = 0, den = 0;
        m_engine->GetFrameRate(&num, &den);
        m_clock.Start(m_rtFileOffset, num, den);
      }
      hr = FillPictureSlots(packet->rtStart, packet.get());
      if (FAILED(hr)) return hr;
      if (m_pHeldPicture) m_pHeldPicture->ReturnBuffer();
      m_pHeldPicture = std::move(packet);
      // The sound held back for the previous picture: what lies before this one is the file's.
      hr = ReleasePendingAudio();
      if (FAILED(hr)) return hr;
    } else {
      hr = EncodeAudio(std::move(packet));
      if (FAILED(hr)) return hr;
    }
    // A size split ends the file after the packet that filled it.
    if (m_nSplitSize > 0) {
      hr = m_engine->WaitForEncoders();
      if (FAILED(hr)) return hr;
      LONGLONG written = m_engine->GetHeaderBytes() + m_engine->GetVideoBytes() + m_engine->GetAudioBytes();
      if (written > static_cast<LONGLONG>(m_nSplitSize) * 1000) m_rtFileEnd = m_rtPosition + 1;
    }
  }
  if (m_bCancelled && CheckRequest(nullptr)) return S_FALSE;  // stopped by a cancel: the file goes
  // The run ended before the cut in work was decided: the sound held back for it up to the
  // file's end is the file's.
  m_bStartOpen = false;
  m_bCutSettled = true;
  hr = ReleasePendingAudio();
  if (FAILED(hr)) return hr;
  // The end of the input: the last picture lasts its own length in whole slots, a slot it covers
  // less than half of not shown (an input may state its last picture as long as one at an
  // earlier rate: the pictures would end a slot after the sound). A file with no picture yet
  // still shows it once if it reaches into the file at all.
  if (m_pHeldPicture && m_livePins.empty()) {
    const REFERENCE_TIME rtStop = m_pHeldPicture->rtStop;
    REFERENCE_TIME rtEnd = rtStop - m_clock.SlotLength() / 2 + 2 * CPictureClock::kSlack;
    if (m_engine->GetVideoFrames() == 0)
      rtEnd = std::max(rtEnd, std::min(rtStop, m_clock.NextSlotTime() + CPictureClock::kSlack + 1));
    hr = FillPictureSlots(rtEnd, nullptr);
    if (FAILED(hr)) return hr;
    // A clip of the plan that holds only sound after the input's last picture (a sound track that
    // outlasts the pictures past a cut) shows that picture for its sound, as a player holds it. A
    // file past the plan's clips (a run given no count) still goes when it gets no picture.
    if (m_engine->GetVideoFrames() == 0 && (ranged || m_nSplitCount > 0)) {
      hr = HoldPictureUntil(m_rtSoundEnd - m_clock.SlotLength() / 2 + 2 * CPictureClock::kSlack);
      if (FAILED(hr)) return hr;
    }
  }
  if (m_pHeldPicture) m_pHeldPicture->ReturnBuffer();
  m_pHeldPicture.reset();
  m_pendingAudio.clear();
  // A file that got no picture (a stop just after it began, an input that ended at the
  // boundary) is no clip: it goes instead of being left empty.
  if (m_engine->GetVideoFrames() == 0) {
    m_engine->AbortOutput();
    return S_OK;
  }
  return CloseFile(file);
}

HRESULT CMpegMuxer::HoldPictureUntil(REFERENCE_TIME rtEnd) {
  // In steps of ten seconds: one call fills no more before it takes the time for damage.
  constexpr REFERENCE_TIME kStep = 10LL * 10000000;
  rtEnd = std::min(rtEnd, m_rtFileEnd);
  while (m_clock.NextSlotTime() < rtEnd - CPictureClock::kSlack) {
    const long long slot = m_clock.NextSlot();
    HRESULT hr = FillPictureSlots(std::min(rtEnd, m_clock.NextSlotTime() + kStep), nullptr);
    if (FAILED(hr)) return hr;
    if (m_clock.NextSlot() == slot) break;
  }
  return S_OK;
}

HRESULT CMpegMuxer::CloseFile(int nFile) {
  const HRESULT hr = m_engine->CloseOutput();
  if (FAILED(hr)) return hr;
  // Counted before it is told: the event needs memory.
  m_nFilesWritten = nFile;
  NotifyEvent(EC_CLIP_WRITTEN, nFile, 0);
  return hr;
}

DWORD CMpegMuxer::ThreadProc() {
  for (;;) {
    DWORD request = GetRequest();
    if (request != REQUEST_RUN) {
      Reply(0);
      return 0;
    }
    // Memory or a thread that cannot be had fails the file in work as any other failure does.
    HRESULT hr = ResultOrResourceFailure([this] {
      m_livePins.clear();
      for (auto& pin : m_pins)
        if (pin->IsConnected()) m_livePins.push_back(pin.get());
    });
    m_rtPosition = 0;
    Reply(0);
    if (SUCCEEDED(hr)) hr = ResultOrResourceFailure([this] { return RunFiles(); });
    if (hr == S_FALSE) {
      m_engine->AbortOutput();
    } else if (SUCCEEDED(hr)) {
      NotifyEvent(EC_COMPLETE, S_OK, 0);
    } else {
      // The failed file is unfinished: it goes, and the files finished before it stay.
      m_engine->AbortOutput();
      NotifyEvent(EC_ERRORABORT, hr, 0);
    }
    m_livePins.clear();
  }
}

// ---- IMediaSeeking ----

HRESULT CMpegMuxer::GetCapabilities(DWORD* pCapabilities) {
  if (!pCapabilities) return E_POINTER;
  *pCapabilities = kSeekingCaps;
  return S_OK;
}

HRESULT CMpegMuxer::CheckCapabilities(DWORD* pCapabilities) {
  if (!pCapabilities) return E_POINTER;
  if (*pCapabilities == 0) return S_OK;
  DWORD common = *pCapabilities & kSeekingCaps;
  if (common == 0) return E_FAIL;
  return common == *pCapabilities ? S_OK : S_FALSE;
}

HRESULT CMpegMuxer::SetTimeFormat(const GUID* pFormat) { return IsMediaTimeFormat(pFormat) ? S_OK : E_INVALIDARG; }

HRESULT CMpegMuxer::GetDuration(LONGLONG* pDuration) {
  if (!pDuration) return E_POINTER;
  *pDuration = std::max<LONGLONG>({0, m_pins[0]->GetUpstreamDuration(), m_pins[1]->GetUpstreamDuration()});
  return S_OK;
}

HRESULT CMpegMuxer::GetCurrentPosition(LONGLONG* pCurrent) {
  if (!pCurrent) return E_POINTER;
  *pCurrent = m_rtPosition;
  return S_OK;
}

HRESULT CMpegMuxer::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) {
  if (!IsStopped()) return VFW_E_WRONG_STATE;
  for (auto& pin : m_pins) {
    IMediaSeeking* pSeeking = UpstreamSeeking(pin->GetConnected(), false);
    if (!pSeeking) continue;
    pSeeking->SetPositions(pCurrent, dwCurrentFlags, pStop, dwStopFlags);
    pSeeking->Release();
  }
  return S_OK;
}

HRESULT CMpegMuxer::GetStopPosition(LONGLONG*) { return E_NOTIMPL; }
HRESULT CMpegMuxer::ConvertTimeFormat(LONGLONG*, const GUID*, LONGLONG, const GUID*) { return E_NOTIMPL; }
HRESULT CMpegMuxer::GetPositions(LONGLONG*, LONGLONG*) { return E_NOTIMPL; }
HRESULT CMpegMuxer::GetAvailable(LONGLONG*, LONGLONG*) { return E_NOTIMPL; }
HRESULT CMpegMuxer::SetRate(double) { return E_NOTIMPL; }
HRESULT CMpegMuxer::GetRate(double*) { return E_NOTIMPL; }
HRESULT CMpegMuxer::GetPreroll(LONGLONG*) { return E_NOTIMPL; }
