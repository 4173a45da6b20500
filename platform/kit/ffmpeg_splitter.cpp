/*
 * Turns a DemuxEngine into the output pins and packets of the base splitter framework.
 * BuildOutputPins opens the engine on the graph's async reader, and LoadEngine takes one that is
 * already open. Both go through BuildFromEngine, which makes a pin for each stream that has a
 * media type and keys that pin by its engine stream number. StreamPackets then copies each engine
 * packet into a base-class Packet under that same number. The family given at construction limits
 * which formats the engine accepts.
 */
#include "platform/kit/ffmpeg_splitter.h"

#include <string>

#include "platform/kit/codec_types.h"
#include "platform/kit/utilities.h"

namespace {

std::wstring MetadataText(const AVStream& st, const char* key) {
  const AVDictionaryEntry* e = av_dict_get(st.metadata, key, nullptr, 0);
  // Gives an empty string when the key is missing or has no value.
  return e && e->value ? Utf8ToWide(e->value) : std::wstring();
}

// "Video", "Audio", "Subtitle", numbered from the second stream of a kind on, with the title
// and language where the file gives them.
std::wstring PinName(const AVStream& st, int ordinal) {
  std::wstring name;
  switch (st.codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
      name = L"Video";
      break;
    case AVMEDIA_TYPE_AUDIO:
      name = L"Audio";
      break;
    default:
      name = L"Subtitle";
      break;
  }
  // The first stream of a kind keeps the bare name; the second becomes, for example, "Audio 2".
  if (ordinal > 0) name += L" " + std::to_wstring(ordinal + 1);
  const std::wstring title = MetadataText(st, "title");
  std::wstring language;
  if (const AVDictionaryEntry* e = av_dict_get(st.metadata, "language", nullptr, 0); e && e->value) {
    const CString known = LanguageNameFromCode(e->value);
    // A code that LanguageNameFromCode does not know is shown as written in the file.
    language = known.IsEmpty() ? Utf8ToWide(e->value) : Utf8ToWide(known.GetString());
  }
  if (!title.empty()) name += L" - " + title;
  if (!language.empty()) name += L" (" + language + L")";
  return name;
}

}  // namespace

CFFmpegSplitterFilter::CFFmpegSplitterFilter(const char* pName, IUnknown* pUnk, HRESULT* phr, const CLSID& clsid,
                                             kit::FormatFamily family, Kind kind)
    : CBaseSplitterFilter(pName, pUnk, phr, clsid), m_family(family) {
  // A source reads no upstream filter, so it drops its input pin and gets its engine through
  // LoadEngine.
  if (kind == Kind::Source) DeleteInputPin();
}

// The table row holds both the source's and the splitter's name and CLSID; kind picks the pair to
// use.
CFFmpegSplitterFilter::CFFmpegSplitterFilter(const kit::FormatFamilyRow& row, Kind kind, IUnknown* pUnk, HRESULT* phr)
    : CFFmpegSplitterFilter(kind == Kind::Source ? row.source.name : row.splitter.name, pUnk, phr,
                            kind == Kind::Source ? row.source.clsid : row.splitter.clsid, row.family, kind) {}

CFFmpegSplitterFilter::~CFFmpegSplitterFilter() {
  // The demultiplexing thread reads the engine: stop it before the engine goes.
  StopDemuxThread();
}

HRESULT CFFmpegSplitterFilter::BuildOutputPins(IAsyncReader* pAsyncReader) {
  if (!pAsyncReader) return E_POINTER;
  std::unique_ptr<kit::DemuxEngine> engine;
  HRESULT hr = kit::DemuxEngine::Open(kit::MakeAsyncReaderByteSource(pAsyncReader), m_family, &engine);
  if (FAILED(hr)) return hr;
  return BuildFromEngine(std::move(engine));
}

HRESULT CFFmpegSplitterFilter::BuildFromEngine(std::unique_ptr<kit::DemuxEngine> engine) {
  // The old engine goes first, so if the build fails no engine is left.
  m_engine.reset();
  // Cuts count from the first picture: reordered pictures or a sound encoder's delay put the
  // container's start a little before it, and the cut would then show the picture before.
  engine->CountFromFirstPicture();
  // Counts the pins made so far for each media type, to number the pin names.
  int ordinals[AVMEDIA_TYPE_NB] = {};
  for (int s = 0; s < engine->StreamCount(); ++s) {
    const AVStream& st = *engine->Stream(s);
    CMediaType mt;
    // A stream with no media type gets no pin and does not advance its kind's count. The last
    // argument is true only for the AVI family.
    if (!kit::MediaTypeForStream(st, &mt, m_family == kit::FormatFamily::Avi)) continue;
    const int kind = st.codecpar->codec_type;
    // A type outside the array, such as AVMEDIA_TYPE_UNKNOWN (-1), does not index it and gets
    // ordinal 0.
    const int ordinal = kind >= 0 && kind < AVMEDIA_TYPE_NB ? ordinals[kind]++ : 0;
    HRESULT hr = S_OK;
    const std::wstring name = PinName(st, ordinal);
    auto pin = std::make_unique<CBaseSplitterOutputPin>(std::vector<CMediaType>{mt}, name.c_str(), this, this, &hr);
    if (FAILED(hr)) continue;
    pin->SetLargestPacket(engine->LargestIndexedPacket(s));
    if (const std::wstring t = MetadataText(st, "title"); !t.empty()) pin->SetProperty(L"NAME", t.c_str());
    if (const std::wstring l = MetadataText(st, "language"); !l.empty()) pin->SetProperty(L"LANG", l.c_str());
    // Keying the pin by the engine stream number s lets the TrackNumber that StreamPackets sets
    // from DemuxPacket::stream find this pin.
    AddOutputPin(static_cast<DWORD>(s), std::move(pin));
  }
  // With no pins the engine is freed on return and the graph gets VFW_E_UNSUPPORTED_STREAM.
  if (m_pOutputs.empty()) return VFW_E_UNSUPPORTED_STREAM;
  m_rtDuration = engine->Duration();
  m_rtNewStart = 0;
  m_rtCurrent = 0;
  // The engine reports 0 for an unknown length, so the stop is then 0 too.
  m_rtNewStop = m_rtDuration;
  m_rtStop = m_rtDuration;
  m_engine = std::move(engine);
  return S_OK;
}

HRESULT CFFmpegSplitterFilter::LoadEngine(std::unique_ptr<kit::DemuxEngine> engine, LPCOLESTR pszFileName) {
  // Outputs are cleared before the build and again after a failed one, so no pins survive from the
  // earlier file or from a partial build.
  DeleteOutputs();
  HRESULT hr = BuildFromEngine(std::move(engine));
  if (FAILED(hr)) {
    DeleteOutputs();
    return hr;
  }
  // The file name is recorded only once the engine has been accepted.
  m_fn = pszFileName;
  return S_OK;
}

void CFFmpegSplitterFilter::SeekToTime(REFERENCE_TIME rt) {
  // The seek's HRESULT is not checked.
  if (m_engine) m_engine->Seek(rt);
}

void CFFmpegSplitterFilter::AbortDemux() {
  if (m_engine) m_engine->Abort();
}

bool CFFmpegSplitterFilter::StreamPackets() {
  kit::DemuxPacket dp;
  // The loop ends on a pending request, or on any read that is not S_OK: the end of the file,
  // damage the demuxer cannot pass, or E_ABORT after Abort.
  while (!CheckRequest()) {  // ends with the file: the engine's reads are bounded
    if (m_engine->ReadPacket(&dp) != S_OK) break;
    auto p = std::make_unique<Packet>();
    p->TrackNumber = static_cast<DWORD>(dp.stream);
    p->bSyncPoint = dp.syncPoint;
    p->bDiscontinuity = dp.discontinuity;
    // The engine's kNoTime becomes the base class's INVALID_TIME.
    p->rtStart = dp.start == kit::kNoTime ? Packet::INVALID_TIME : dp.start;
    p->rtStop = dp.stop == kit::kNoTime ? Packet::INVALID_TIME : dp.stop;
    p->data = std::move(dp.data);
    // The loop stops as soon as a delivery does not return S_OK.
    if (DeliverPacket(std::move(p)) != S_OK) break;
  }
  return true;
}
