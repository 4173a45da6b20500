/*
 * Implements the DSM splitter on top of CBaseSplitterFilter. BuildOutputPins parses the file
 * through CDSMSplitterFile, makes one output pin per media type and copies the file and stream
 * properties onto the filter and its pins. StreamPackets runs on the demux thread, walks the
 * packets from the current position and delivers the samples with their times shifted by the
 * file's first time stamp, after SeekToTime has positioned the file. The key-frame queries answer
 * from the file's sync point index, and CDSMSourceFilter reuses all of this but removes the input
 * pin.
 */
#include "sourcefilters/dsm/DSMSplitter.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "platform/dshow/uuids.h"
#include "platform/kit/utilities.h"
#include "sourcefilters/SourceFilterIds.h"

namespace {

// Widens each char on its own, which suits the four-character ASCII property keys.
std::wstring Widen(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// "Name (Language)", the language alone, the name alone, or nothing.
std::wstring DisplayName(const DSM_PROPERTY_MAP& props) {
  std::wstring name, language;
  if (auto it = props.find("NAME"); it != props.end()) name = it->second;
  if (auto it = props.find("LANG"); it != props.end()) {
    // The language code is looked up as UTF-8; if the lookup knows no name for it, the raw code is
    // shown instead.
    const std::string code = WideToUtf8String(it->second);
    const CString known = LanguageNameFromCode(code.c_str());
    language = known.IsEmpty() ? it->second : Utf8ToWide(known.GetString());
  }
  if (!name.empty() && !language.empty()) return name + L" (" + language + L")";
  return name.empty() ? language : name;
}

}  // namespace

CDSMSplitterFilter::CDSMSplitterFilter(IUnknown* pUnk, HRESULT* phr)
    : CBaseSplitterFilter(nullptr, pUnk, phr, CLSID_DSMSplitterFilter) {}

CDSMSplitterFilter::~CDSMSplitterFilter() {
  StopDemuxThread();  // the thread reads m_pFile
}

HRESULT CDSMSplitterFilter::BuildOutputPins(IAsyncReader* pAsyncReader) {
  if (!pAsyncReader) return E_POINTER;
  // The previous file is released before the new one is parsed, so a failure leaves no file open.
  m_pFile.reset();
  HRESULT hr = S_OK;
  // The filter serves as both the resource bag and the chapter bag, so parsing the headers fills
  // m_resources and the chapter list directly.
  auto file = std::unique_ptr<CDSMSplitterFile>(new (std::nothrow) CDSMSplitterFile(pAsyncReader, hr, *this, *this));
  if (!file) return E_OUTOFMEMORY;
  // hr carries the result of the header parse run by the constructor; on failure the file object
  // is discarded.
  if (FAILED(hr)) return hr;
  m_pFile = std::move(file);

  m_rtNewStart = m_rtCurrent = 0;
  // Positions are relative to the first time stamp, so playback spans 0 to the duration.
  m_rtNewStop = m_rtStop = m_rtDuration = m_pFile->m_rtDuration;

  for (const auto& [id, mt] : m_pFile->m_mts) {  // ascending stream ids
    wchar_t name[16];
    // For example, stream id 3 gives the pin name "Output 03".
    std::swprintf(name, std::size(name), L"Output %02d", static_cast<int>(id));
    hr = S_OK;
    auto pin = std::make_unique<CBaseSplitterOutputPin>(std::vector<CMediaType>{mt}, name, this, this, &hr);
    if (FAILED(hr)) return hr;
    const auto props = m_pFile->m_sim.find(id);
    if (props != m_pFile->m_sim.end()) {
      for (const auto& [key, value] : props->second) pin->SetProperty(Widen(key).c_str(), value.c_str());
      const std::wstring display = DisplayName(props->second);
      if (!display.empty()) pin->SetName(display.c_str());
    }
    hr = AddOutputPin(id, std::move(pin));
    if (FAILED(hr)) return hr;
  }

  for (const auto& [key, value] : m_pFile->m_fim) SetProperty(Widen(key).c_str(), value.c_str());

  // Resources with the TrueType font MIME type are installed so that downstream renderers can use
  // them.
  for (const CDSMResource& r : m_resources) {
    if (r.mime == L"application/x-truetype-font") m_fontinst.Install(r.data);
  }
  return m_pOutputs.empty() ? E_FAIL : S_OK;
}

void CDSMSplitterFilter::SeekToTime(REFERENCE_TIME rt) {
  if (m_pFile) m_pFile->Seek(m_pFile->FindSeekPosition(rt));
}

bool CDSMSplitterFilter::StreamPackets() {
  if (!m_pFile) return true;
  CDSMSplitterFile& file = *m_pFile;
  HRESULT hr = S_OK;
  // Streaming stops on a delivery failure, on a pending thread request, or at the end of the file.
  while (hr == S_OK && !CheckRequest() && file.GetPos() < file.GetLength()) {
    int type = 0;
    int64_t len = 0;
    if (!file.SyncToNextPacket(type, len)) {
      if (file.AtEnd()) break;
      continue;  // garbage: the search moved on
    }
    // The next packet is found by seeking len bytes past the payload's start, whatever the sample
    // read consumed.
    const int64_t payload = file.GetPos();
    if (type == DSM_PACKET_SAMPLE) {
      auto p = std::make_unique<Packet>();
      if (file.ReadSamplePacket(len, p.get(), true)) {
        // Untimed samples keep their marker times and are not shifted.
        if (p->rtStart != DSM_TIME_NONE_START) {
          p->rtStart -= file.m_rtFirst;
          p->rtStop -= file.m_rtFirst;
        }
        hr = DeliverPacket(std::move(p));
      }
    }
    file.Seek(payload + len);
  }
  return true;
}

HRESULT CDSMSplitterFilter::GetSyncPointCount(UINT* pnKFs) {
  if (!pnKFs) return E_POINTER;
  if (!m_pFile) return E_UNEXPECTED;
  *pnKFs = static_cast<UINT>(m_pFile->m_sps.size());
  return S_OK;
}

HRESULT CDSMSplitterFilter::GetSyncPointTimes(const GUID* pFormat, REFERENCE_TIME* pKFs, UINT* pnKFs) {
  if (!pFormat || !pKFs || !pnKFs) return E_POINTER;
  if (!m_pFile) return E_UNEXPECTED;
  if (!IsMediaTimeFormat(pFormat)) return E_INVALIDARG;
  const auto& sps = m_pFile->m_sps;
  // The count is clamped to the caller's buffer, and *pnKFs then reports how many times were
  // written.
  const UINT n = std::min(*pnKFs, static_cast<UINT>(sps.size()));
  // As stored in the file: absolute times, not shifted like the delivered samples.
  for (UINT i = 0; i < n; ++i) pKFs[i] = sps[i].rt;
  *pnKFs = n;
  return S_OK;
}

CDSMSourceFilter::CDSMSourceFilter(IUnknown* pUnk, HRESULT* phr) : CDSMSplitterFilter(pUnk, phr) {
  m_clsid = CLSID_DSMSourceFilter;
  // The source filter opens its file by name, so it has no input pin.
  DeleteInputPin();
}
