/*
 * A splitter filter that presents an ASF file as raw video and audio output pins. BuildOutputPins
 * opens wmsdk::DecodedStreams over the async reader and adds one pin per decoded stream, with the
 * duration taken from those streams. DemuxStart passes each connected video pin's depth to the
 * streams. StreamPackets then pulls decoded samples and delivers them until a request, the end of
 * the streams or a refused delivery stops it. Seeking is offered only when the streams report an
 * index.
 */
#include "platform/wmsdk/asf_reader_filter.h"

#include <string>

#include "platform/dshow/uuids.h"

CWMAsfReader::CWMAsfReader(IUnknown* pUnk, HRESULT* phr)
    : CBaseSplitterFilter("WM ASF Reader", pUnk, phr, CLSID_WMAsfReader) {
  DeleteInputPin();
}

CWMAsfReader::~CWMAsfReader() {
  // The demultiplexing thread reads the streams: stop it before they go.
  StopDemuxThread();
}

HRESULT CWMAsfReader::BuildOutputPins(IAsyncReader* pAsyncReader) {
  if (!pAsyncReader) return E_POINTER;
  std::unique_ptr<wmsdk::DecodedStreams> streams;
  // The new streams are opened before the old ones are dropped, so a file that fails to open
  // leaves the earlier streams in place.
  HRESULT hr = wmsdk::DecodedStreams::Open(kit::MakeAsyncReaderByteSource(pAsyncReader), &streams);
  if (FAILED(hr)) return hr;
  m_streams.reset();
  for (size_t i = 0; i < streams->OutputCount(); ++i) {
    std::vector<CMediaType> types;
    // Video pins offer 32-bit pictures first, then 24-bit.
    if (streams->IsVideo(i))
      types = {streams->OutputType(i, 32), streams->OutputType(i, 24)};
    else
      types = {streams->OutputType(i)};
    const std::wstring name = (streams->IsVideo(i) ? L"Raw Video " : L"Raw Audio ") + std::to_wstring(i);
    hr = S_OK;
    auto pin = std::make_unique<CBaseSplitterOutputPin>(types, name.c_str(), this, this, &hr);
    if (FAILED(hr)) return hr;
    AddOutputPin(static_cast<DWORD>(i), std::move(pin));
  }
  // The duration comes from the streams, and the start and stop positions are reset to cover the
  // whole file.
  m_rtDuration = streams->Duration();
  m_rtNewStart = 0;
  m_rtCurrent = 0;
  m_rtNewStop = m_rtDuration;
  m_rtStop = m_rtDuration;
  m_streams = std::move(streams);
  return S_OK;
}

HRESULT CWMAsfReader::GetCapabilities(DWORD* pCapabilities) {
  if (!pCapabilities) return E_POINTER;
  HRESULT hr = CBaseSplitterFilter::GetCapabilities(pCapabilities);
  // With nothing open or no index, every seeking capability is removed while the base's other
  // capabilities stay.
  if (SUCCEEDED(hr) && (!m_streams || !m_streams->HasIndex()))
    *pCapabilities &= ~(AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards |
                        AM_SEEKING_CanDoSegments);
  return hr;
}

bool CWMAsfReader::DemuxStart() {
  if (!m_streams) return false;
  // Pictures at the depth each video pin was connected with.
  for (size_t i = 0; i < m_streams->OutputCount(); ++i) {
    CBaseSplitterOutputPin* pin = GetOutputPin(static_cast<DWORD>(i));
    if (m_streams->IsVideo(i) && pin && pin->IsConnected()) {
      // A connected video pin whose type is anything other than RGB24 is given 32-bit pictures.
      m_streams->SetVideoBits(i, pin->CurrentMediaType().subtype == MEDIASUBTYPE_RGB24 ? 24 : 32);
    }
  }
  return true;
}

void CWMAsfReader::SeekToTime(REFERENCE_TIME rt) {
  if (m_streams) m_streams->Seek(rt);
}

void CWMAsfReader::AbortDemux() {
  if (m_streams) m_streams->Abort();
}

bool CWMAsfReader::StreamPackets() {
  wmsdk::DecodedSample s;
  while (!CheckRequest()) {
    // Any result other than S_OK from Next, whether the end or an error, ends the loop.
    if (m_streams->Next(&s) != S_OK) break;
    auto p = std::make_unique<Packet>();
    p->TrackNumber = static_cast<DWORD>(s.output);
    // Every delivered sample is marked as a sync point.
    p->bSyncPoint = TRUE;
    p->rtStart = s.start;
    p->rtStop = s.stop;
    p->data = std::move(s.data);
    if (DeliverPacket(std::move(p)) != S_OK) break;
  }
  // Returns true however the loop ended.
  return true;
}
