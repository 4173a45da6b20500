/*
 * Builds a DirectShow Editing Services timeline for one clip, renders it and wires the result to a
 * writer. CConvertSettings holds the output's codecs, rate and size, which an MPEG preset can
 * overwrite. CTimelineConverter creates the timeline on the first group, adds an RGB32 video group
 * at the settings' size and an optional audio group, and puts each clip source on its own track.
 * RenderToFile then has the render engine build the graph and connects video through a frame-rate
 * changer, and audio directly, to an ASF writer or the MPEG muxer. Close scraps the engine.
 */
#include "engine/windowsmedia/TimelineConverter.h"

#include <new>

#include "engine/streaming/FrameRateChanger.h"
#include "engine/building/GraphConverter.h"
#include "engine/streaming/MpegMuxer.h"
#include "engine/planning/SplitTypes.h"
#include "platform/com/classes.h"
#include "platform/des/render_engine.h"
#include "platform/kit/utilities.h"
#include "platform/wmsdk/dshowasf.h"

// Filled by LoadSystemProfiles; AddAsfWriter indexes it with the profile index, checked against
// g_nWMProfileCount.
IWMProfile** g_pWMProfiles = nullptr;
int g_nWMProfileCount = 0;

namespace {

const char kTextAsfWriter[] = "Can't create asf writer\n";
// A failed render hands no graph to the caller, who would otherwise run nothing and never learn why.
const char kTextRender[] = "Can't render the clip's timeline\n";
const char kTextConnect[] = "Can't connect the clip to the writer\n";

// Seconds to 100-nanosecond reference units, truncating: 1.5 s gives 15000000.
REFERENCE_TIME SecondsToUnits(double seconds) { return static_cast<REFERENCE_TIME>(seconds * 10000000); }

// Connects an output pin to the first input pin of the filter that takes it directly.
HRESULT ConnectToAnyInput(IGraphBuilder* pGraph, IPin* pOut, IBaseFilter* pFilter) {
  // Starts as a failure, so a filter with no pins reports that it cannot connect; after the loop
  // the result is the last pin's attempt.
  HRESULT hr = VFW_E_CANNOT_CONNECT;
  CComPtr<IEnumPins> pins;
  if (FAILED(pFilter->EnumPins(&pins)) || !pins) return hr;
  // The pin is released before each Next, so the out-parameter always receives an empty pointer.
  for (CComPtr<IPin> pin; pins->Next(1, &pin, nullptr) == S_OK; pin = nullptr) {
    hr = pGraph->ConnectDirect(pOut, pin, nullptr);
    if (hr == S_OK) break;
  }
  return hr;
}

}  // namespace

// ---- CConvertSettings ----

void CConvertSettings::SetDefaults() {
  m_strVideoCodec = "divx";
  m_nVideoBitRate = 6000000;
  m_nFrameRateNum = 30;
  m_nFrameRateDen = 1;
  m_strAudioCodec = "pcm";
  m_nAudioBitRate = 128000;
  m_nSampleRate = 44100;
  m_nChannels = 2;
  m_nWidth = 352;
  m_nHeight = 288;
  m_nContainerType = static_cast<int>(SOURCE_TYPE_AVI);
  m_nMpegPreset = -1;
}

HRESULT CConvertSettings::SetOutputType(int nContainerType, int nPreset) {
  m_nContainerType = nContainerType;
  m_nMpegPreset = nPreset;
  // Only an MPEG container takes a preset; any other keeps the current codecs, rate and size. The
  // result is always 0.
  if (nContainerType == static_cast<int>(SOURCE_TYPE_MPEG)) ApplyMpegPreset();
  return 0;
}

void CConvertSettings::ApplyMpegPreset() {
  struct Preset {
    const char* video;
    const char* audio;
    int num, den, width, height;
  };
  static const Preset kPresets[] = {
      {"mpeg1", "mp2", 25, 1, 352, 288}, {"mpeg1", "mp2", 30000, 1001, 352, 240},
      {"mpeg2", "mp2", 25, 1, 480, 576}, {"mpeg2", "mp2", 30000, 1001, 480, 480},
      {"mpeg2", "ac3", 25, 1, 720, 576}, {"mpeg2", "ac3", 30000, 1001, 720, 480},
  };
  // Every call first sets the codecs to mpeg1 and mp2, so presets 0 and 1 and any out-of-range
  // value keep those and the earlier rate and size.
  m_strVideoCodec = "mpeg1";
  m_strAudioCodec = "mp2";
  if (m_nMpegPreset == 0 || m_nMpegPreset == 1) {
    // Presets 0 and 1 are stored as -1.
    m_nMpegPreset = -1;
    return;
  }
  if (m_nMpegPreset < 2 || m_nMpegPreset > 7) return;
  // Presets 2 to 7 map to rows 0 to 5: preset 4 gives mpeg2 video with mp2 sound at 25 fps and
  // 480x576.
  const Preset& p = kPresets[m_nMpegPreset - 2];
  m_strVideoCodec = p.video;
  m_strAudioCodec = p.audio;
  m_nFrameRateNum = p.num;
  m_nFrameRateDen = p.den;
  m_nWidth = p.width;
  m_nHeight = p.height;
}

// ---- CTimelineConverter ----

CTimelineConverter::CTimelineConverter()
    : m_bKeepRatio(FALSE), m_nOutputType(static_cast<int>(SOURCE_TYPE_MPEG)), m_nProfileIndex(0), m_rcSource{} {
  RegisterEditingServices();
}

CTimelineConverter::~CTimelineConverter() {
  if (m_pTimeline) Close();
}

HRESULT CTimelineConverter::Close() {
  // Without a render engine Close returns 0 and leaves the timeline and group pointers as they
  // are.
  if (!m_pRenderEngine) return 0;
  m_pErrorLog = nullptr;
  m_pVideoGroup = nullptr;
  m_pAudioGroup = nullptr;
  // The pointers are dropped whatever ScrapIt returns, so a failed scrap still leaves the
  // converter without engine or timeline.
  HRESULT hr = m_pRenderEngine->ScrapIt();
  m_pRenderEngine = nullptr;
  m_pTimeline = nullptr;
  return hr;
}

HRESULT CTimelineConverter::SetOutput(LPCTSTR pszOutputPath, int nContainerType, int nProfileIndex) {
  m_strOutputPath = pszOutputPath ? pszOutputPath : "";
  m_nOutputType = nContainerType;
  m_nProfileIndex = nProfileIndex;
  // The profile index doubles as the MPEG preset number handed to the settings.
  return m_settings.SetOutputType(nContainerType, nProfileIndex);
}

HRESULT CTimelineConverter::CreateTimeline() {
  // A second timeline is refused; AddGroup calls this only when none exists.
  if (m_pTimeline) return E_FAIL;
  HRESULT hr = CoCreateInstance(CLSID_AMTimeline, nullptr, CLSCTX_ALL, IAMTimeline::kIID,
                                reinterpret_cast<void**>(&m_pTimeline));
  if (FAILED(hr)) return hr;
  return m_pTimeline->QueryInterface(&m_pErrorLog);
}

HRESULT CTimelineConverter::AddGroup(AM_MEDIA_TYPE* pmt, IAMTimelineGroup** ppGroup) {
  if (!m_pTimeline) {
    HRESULT hr = CreateTimeline();
    if (FAILED(hr)) return hr;
  }
  // Each group pointer may be filled once: a second video or audio group is refused with E_FAIL.
  if (*ppGroup) return E_FAIL;
  CComPtr<IAMTimelineObj> pNode;
  HRESULT hr = m_pTimeline->CreateEmptyNode(&pNode, TIMELINE_MAJOR_TYPE_GROUP);
  if (FAILED(hr)) return hr;
  CComQIPtr<IAMTimelineGroup> pNewGroup(pNode);
  if (!pNewGroup) return E_NOINTERFACE;
  hr = pNewGroup->SetMediaType(pmt);
  // Only S_OK from SetMediaType adds the group; S_FALSE is returned without adding it.
  if (hr == S_OK) {
    hr = m_pTimeline->AddGroup(pNode);
    // Detach hands the reference to the member, so the group outlives the local smart pointer.
    if (SUCCEEDED(hr)) *ppGroup = pNewGroup.Detach();
  }
  return hr;
}

HRESULT CTimelineConverter::AddVideoGroup() {
  CMediaType mt;
  mt.InitMediaType();
  mt.SetType(&MEDIATYPE_Video);
  mt.SetSubtype(&MEDIASUBTYPE_RGB32);
  mt.SetFormatType(&FORMAT_VideoInfo);
  // The format buffer belongs to mt and is freed with it.
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  if (!vih) return E_OUTOFMEMORY;
  BITMAPINFOHEADER& bih = vih->bmiHeader;
  bih.biSize = sizeof(BITMAPINFOHEADER);
  bih.biWidth = m_settings.m_nWidth;
  bih.biHeight = m_settings.m_nHeight;
  bih.biPlanes = 1;
  bih.biBitCount = 32;
  bih.biCompression = 0;
  // 32-bit RGB takes 4 bytes per pixel: at 352x288 the image is 405504 bytes.
  bih.biSizeImage = static_cast<DWORD>(m_settings.m_nWidth * 4 * m_settings.m_nHeight);
  mt.SetSampleSize(bih.biSizeImage);
  return AddGroup(&mt, &m_pVideoGroup);
}

HRESULT CTimelineConverter::AddAudioGroup() {
  WAVEFORMATEX wfx{};
  // Fixed 16-bit stereo PCM at 44.1 kHz: 4 bytes per frame, 44100 x 4 = 176400 bytes a second.
  wfx.wFormatTag = WAVE_FORMAT_PCM;
  wfx.nChannels = 2;
  wfx.nSamplesPerSec = 44100;
  wfx.nAvgBytesPerSec = 176400;
  wfx.nBlockAlign = 4;
  wfx.wBitsPerSample = 16;
  wfx.cbSize = 0;
  return AddAudioGroupWithFormat(&wfx);
}

HRESULT CTimelineConverter::AddAudioGroupWithFormat(const WAVEFORMATEX* pwfx) {
  if (!pwfx) return E_POINTER;
  AM_MEDIA_TYPE amt{};
  // The format block CreateAudioMediaType allocates is freed after AddGroup, whether or not the
  // group was added.
  HRESULT hr = CreateAudioMediaType(pwfx, &amt, TRUE);
  if (FAILED(hr)) return hr;
  hr = AddGroup(&amt, &m_pAudioGroup);
  FreeMediaType(amt);
  return hr;
}

HRESULT CTimelineConverter::AddTrack(IAMTimelineComp* pGroup, IAMTimelineTrack** ppTrack) {
  if (!pGroup || !ppTrack) return E_POINTER;
  if (!m_pTimeline) return E_UNEXPECTED;
  CComPtr<IAMTimelineObj> pNode;
  HRESULT hr = m_pTimeline->CreateEmptyNode(&pNode, TIMELINE_MAJOR_TYPE_TRACK);
  if (FAILED(hr)) return hr;
  // An index of -1 puts the new track after the group's existing ones.
  hr = pGroup->VTrackInsBefore(pNode, -1);
  if (FAILED(hr)) return hr;
  // QueryInterface gives the caller its own reference to the track.
  return pNode->QueryInterface(ppTrack);
}

HRESULT CTimelineConverter::AddSourceToTrack(IAMTimelineTrack* pTrack, IAMTimelineObj** ppSource) {
  if (!pTrack || !ppSource) return E_POINTER;
  if (!m_pTimeline) return E_UNEXPECTED;
  HRESULT hr = m_pTimeline->CreateEmptyNode(ppSource, TIMELINE_MAJOR_TYPE_SOURCE);
  if (FAILED(hr)) return hr;
  return pTrack->SrcAdd(*ppSource);
}

HRESULT CTimelineConverter::AddClipSource(IAMTimelineGroup* pGroup, LPCTSTR pszPath, const FILE_SNAPSHOT& file,
                                          double dMediaStart, double dMediaStop, double dTimelineStart,
                                          double dTimelineStop, IAMTimelineObj** ppSource) {
  if (!pGroup) return E_UNEXPECTED;
  CComQIPtr<IAMTimelineComp> pComp(pGroup);
  if (!pComp) return E_NOINTERFACE;
  CComPtr<IAMTimelineTrack> pTrack;
  HRESULT hr = AddTrack(pComp, &pTrack);
  if (FAILED(hr)) return hr;
  hr = AddSourceToTrack(pTrack, ppSource);
  // Only a missing node ends here; a node that SrcAdd refused is still named and timed, and the
  // failing result returns at the end.
  if (!*ppSource) return hr;
  CComQIPtr<IAMTimelineSrc> pSrc(*ppSource);
  if (!pSrc) return E_NOINTERFACE;
  const std::wstring name = Utf8ToWide(pszPath ? pszPath : "");
  BSTR bstrName = SysAllocString(name.c_str());
  pSrc->SetMediaName(bstrName);
  SysFreeString(bstrName);
  // Every clip reopens the file: it must still be the one the run was planned on.
  pSrc->SetMediaFile(file);
  // Media times select the part of the file played: 2.5 s to 4 s becomes 25000000 to 40000000
  // units.
  pSrc->SetMediaTimes(SecondsToUnits(dMediaStart), SecondsToUnits(dMediaStop));
  // The clip's start and its length: every clip of the dialog starts at 0, so it lies on the
  // timeline from 0 to its length.
  (*ppSource)->SetStartStop(SecondsToUnits(dTimelineStart), SecondsToUnits(dTimelineStop - dTimelineStart));
  return hr;
}

HRESULT CTimelineConverter::AddSourceClip(TIMELINE_CLIP clip) {
  CComPtr<IAMTimelineObj> pSource;
  HRESULT hr = AddClipSource(m_pVideoGroup, clip.strMediaPath, clip.file, clip.dMediaStart, clip.dMediaStop,
                             clip.dTimelineStart, clip.dTimelineStop, &pSource);
  // Without a source node nothing more is set, and AddClipSource's result is passed on.
  if (!pSource) return hr;
  CComQIPtr<IAMTimelineSrc> pSrc(pSource);
  // Frame rates up to 0.1 count as unknown and fall back to 25 fps.
  pSrc->SetDefaultFPS(clip.dDefaultFrameRate > 0.1 ? clip.dDefaultFrameRate : 25.0);
  pSrc->SetStretchMode(RESIZEF_STRETCH);
  // The group's output rate follows the settings on each clip added: 30000/1001 gives about 29.97
  // fps.
  m_pVideoGroup->SetOutputFPS(static_cast<double>(m_settings.m_nFrameRateNum) / m_settings.m_nFrameRateDen);
  // The audio clip's result is not passed on; the video clip's result is returned.
  if (clip.bHasAudio)
    AddAudioClip(clip.strMediaPath, clip.dMediaStart, clip.dMediaStop, clip.dTimelineStart, clip.dTimelineStop,
                 clip.file);
  return hr;
}

HRESULT CTimelineConverter::AddAudioClip(LPCTSTR pszPath, double dMediaStart, double dMediaStop, double dTimelineStart,
                                         double dTimelineStop, const FILE_SNAPSHOT& file) {
  CComPtr<IAMTimelineObj> pSource;
  return AddClipSource(m_pAudioGroup, pszPath, file, dMediaStart, dMediaStop, dTimelineStart, dTimelineStop, &pSource);
}

HRESULT CTimelineConverter::TestPinDirection(IPin* pPin, PIN_DIRECTION direction) {
  if (!pPin) return E_POINTER;
  PIN_DIRECTION actual;
  if (FAILED(pPin->QueryDirection(&actual))) return E_FAIL;
  // A failed direction query gives E_FAIL, the other direction S_FALSE, so callers compare against
  // S_OK.
  return actual == direction ? S_OK : S_FALSE;
}

BOOL CTimelineConverter::IsPinFree(IPin* pPin) {
  CComPtr<IPin> pPeer;
  // A pin counts as free unless ConnectedTo succeeds and yields a peer.
  return !(SUCCEEDED(pPin->ConnectedTo(&pPeer)) && pPeer);
}

HRESULT CTimelineConverter::ConnectPinToFilter(IPin* pOutputPin, IBaseFilter* pFilter) {
  if (!pOutputPin || !pFilter) return E_POINTER;
  if (TestPinDirection(pOutputPin, PINDIR_OUTPUT) != S_OK) return VFW_E_INVALID_DIRECTION;
  CComPtr<IGraphBuilder> pGraph;
  if (!m_pRenderEngine || FAILED(m_pRenderEngine->GetFilterGraph(&pGraph))) return E_UNEXPECTED;
  CComPtr<IEnumPins> pins;
  if (FAILED(pFilter->EnumPins(&pins)) || !pins) return VFW_E_CANNOT_CONNECT;
  for (CComPtr<IPin> pin; pins->Next(1, &pin, nullptr) == S_OK; pin = nullptr) {
    PIN_INFO info{};
    pin->QueryPinInfo(&info);
    if (info.pFilter) info.pFilter->Release();
    // Pins whose names start with '~', the DirectShow mark for pins not rendered automatically,
    // are skipped, as are output pins and pins already connected.
    if (info.achName[0] == L'~' || TestPinDirection(pin, PINDIR_INPUT) != S_OK || !IsPinFree(pin)) continue;
    // Connect may insert filters in between; the first input that accepts ends the search.
    if (SUCCEEDED(pGraph->Connect(pOutputPin, pin))) return S_OK;
  }
  return VFW_E_CANNOT_CONNECT;
}

HRESULT CTimelineConverter::AddAsfWriter(IGraphBuilder* pGraph, IBaseFilter** ppWriter, LPCTSTR pszOutputPath,
                                         int nProfileIndex) {
  if (!pGraph || !ppWriter) return E_POINTER;
  HRESULT hr = CoCreateInstance(CLSID_WMAsfWriter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(ppWriter));
  if (FAILED(hr)) {
    g_strLastError = kTextAsfWriter;
    return hr;
  }
  const std::wstring path = Utf8ToWide(pszOutputPath ? pszOutputPath : "");
  hr = pGraph->AddFilter(*ppWriter, path.c_str());
  // File name and overwrite mode are set only when AddFilter returns S_OK; SetMode's result then
  // becomes the method's result.
  if (hr == S_OK) {
    CComQIPtr<IFileSinkFilter2> pSink(*ppWriter);
    if (pSink) {
      AM_MEDIA_TYPE mt{};
      mt.bFixedSizeSamples = TRUE;
      mt.lSampleSize = 1;
      pSink->SetFileName(path.c_str(), &mt);
      hr = pSink->SetMode(AM_FILE_OVERWRITE);
    }
  }
  CComQIPtr<IConfigAsfWriter> pConfig(*ppWriter);
  // A negative index leaves the writer's profile untouched by this code.
  if (pConfig && nProfileIndex >= 0) {
    // An index past the loaded list names no profile, and the writer refuses the null.
    IWMProfile* pProfile = g_pWMProfiles && nProfileIndex < g_nWMProfileCount ? g_pWMProfiles[nProfileIndex] : nullptr;
    HRESULT hrConfig = pConfig->ConfigureFilterUsingProfile(pProfile);
    // A failed configuration returns at once, while the writer stays in the graph and *ppWriter
    // keeps its reference.
    if (FAILED(hrConfig)) return hrConfig;
  }
  return hr;
}

HRESULT CTimelineConverter::AddMpegWriter(IBaseFilter** ppWriter, LPCTSTR pszOutputPath) {
  if (!ppWriter) return E_POINTER;
  HRESULT hr = S_OK;
  // With nothrow new a failed allocation gives E_OUTOFMEMORY instead of an exception; the
  // constructor reports its own failure through hr.
  auto* pMuxer = new (std::nothrow) CMpegMuxer(nullptr, &hr);
  if (!pMuxer) return E_OUTOFMEMORY;
  // The smart pointer holds the new muxer from here, so the early return on a failed constructor
  // releases it.
  CComPtr<IBaseFilter> pFilter(static_cast<IBaseFilter*>(pMuxer));
  if (FAILED(hr)) return hr;
  *ppWriter = pFilter;
  (*ppWriter)->AddRef();
  pMuxer->SetSplitSize(0);
  // Only SetFileName's result is returned; the results of the other settings are not checked.
  hr = pMuxer->SetFileName(Utf8ToWide(pszOutputPath ? pszOutputPath : "").c_str());
  pMuxer->SetMpegPreset(static_cast<UINT>(m_nProfileIndex));
  // Size and frame rate are set only for profile indexes below 2, negative ones included.
  if (m_nProfileIndex < 2) {
    pMuxer->SetOutputSize(m_settings.m_nWidth, m_settings.m_nHeight);
    pMuxer->SetFrameRate(m_settings.m_nFrameRateNum, m_settings.m_nFrameRateDen);
  }
  // An empty or inverted source rectangle becomes the whole output picture, 0,0 to width by
  // height, and stays in m_rcSource for later calls.
  if (m_rcSource.right <= m_rcSource.left || m_rcSource.bottom <= m_rcSource.top)
    m_rcSource = RECT{0, 0, m_settings.m_nWidth, m_settings.m_nHeight};
  // The arguments go left, right, top, bottom, the muxer's order rather than RECT's.
  pMuxer->SetSourceRect(m_rcSource.left, m_rcSource.right, m_rcSource.top, m_rcSource.bottom, m_bKeepRatio);
  return hr;
}

HRESULT CTimelineConverter::RenderToFile(IGraphBuilder** ppGraph, IMediaSeeking** ppSeeking) {
  if (!ppGraph || !ppSeeking) return E_POINTER;
  HRESULT hr = CoCreateInstance(CLSID_RenderEngine, nullptr, CLSCTX_INPROC_SERVER, IRenderEngine::kIID,
                                reinterpret_cast<void**>(&m_pRenderEngine));
  if (FAILED(hr)) {
    g_strLastError = kTextRender;
    return hr;
  }
  m_pRenderEngine->SetTimelineObject(m_pTimeline);
  hr = m_pRenderEngine->ConnectFrontEnd();
  if (FAILED(hr)) {
    g_strLastError = kTextRender;
    return hr;
  }

  CComPtr<IPin> pVideoPin, pAudioPin;
  // Group 0 is taken as the video output and group 1 as the audio one, asked for only when an
  // audio group exists.
  m_pRenderEngine->GetGroupOutputPin(0, &pVideoPin);
  if (m_pAudioGroup) m_pRenderEngine->GetGroupOutputPin(1, &pAudioPin);
  CComPtr<IGraphBuilder> pGraph;
  m_pRenderEngine->GetFilterGraph(&pGraph);
  // Without a graph or a video pin nothing is handed back and *ppGraph stays untouched.
  if (!pGraph || !pVideoPin) {
    g_strLastError = kTextRender;
    return E_UNEXPECTED;
  }

  CComPtr<IBaseFilter> pWriter;
  HRESULT hrWriter;
  if (m_nOutputType == static_cast<int>(SOURCE_TYPE_WMASF)) {
    hrWriter = AddAsfWriter(pGraph, &pWriter, m_strOutputPath, m_nProfileIndex);
  } else {
    // Any output type other than ASF becomes MPEG, and the member records that.
    m_nOutputType = static_cast<int>(SOURCE_TYPE_MPEG);
    hrWriter = AddMpegWriter(&pWriter, m_strOutputPath);
    // The muxer has to be in the graph before anything can connect to it.
    if (SUCCEEDED(hrWriter)) hrWriter = pGraph->AddFilter(pWriter, L"QZ Mpeg Muxer");
  }

  HRESULT hrChanger = S_OK;
  // A failure here is held in hrChanger, so writer and changer failures are reported together
  // below.
  auto* pChangerObject = new (std::nothrow) CFrameRateChanger(nullptr, &hrChanger);
  if (!pChangerObject) hrChanger = E_OUTOFMEMORY;
  CComPtr<IBaseFilter> pChanger(pChangerObject ? static_cast<IBaseFilter*>(pChangerObject) : nullptr);
  if (SUCCEEDED(hrChanger)) hrChanger = pGraph->AddFilter(pChanger, L"Frame Changer");
  if (SUCCEEDED(hrChanger)) hrChanger = pChangerObject->SetFrameRate(0, 0);
  if (FAILED(hrWriter) || FAILED(hrChanger)) {
    // An error text already set, such as the ASF writer's, is kept; the writer's failure takes
    // precedence in the result.
    if (g_strLastError.IsEmpty()) g_strLastError = kTextConnect;
    return FAILED(hrWriter) ? hrWriter : hrChanger;
  }

  // RGB output is asked for first; if the video pin will not connect that way, the changer is
  // connected again without it.
  pChangerObject->SetRGBRequired(TRUE);
  hr = ConnectPinToFilter(pVideoPin, pChanger);
  if (FAILED(hr)) {
    pChangerObject->SetRGBRequired(FALSE);
    hr = ConnectPinToFilter(pVideoPin, pChanger);
  }

  // Pictures that reach no changer reach no writer: a clip of sound alone is no clip.
  IPin* pChangerOut = SUCCEEDED(hr) ? FirstPinOfDirection(pChanger, PINDIR_OUTPUT) : nullptr;
  // The changer always has its output: only an enumeration without memory finds none.
  if (SUCCEEDED(hr)) hr = pChangerOut ? ConnectToAnyInput(pGraph, pChangerOut, pWriter) : E_OUTOFMEMORY;
  // Audio is connected only after the video path reached S_OK; any result other than S_OK sets the
  // connect text.
  if (pAudioPin && hr == S_OK) hr = ConnectToAnyInput(pGraph, pAudioPin, pWriter);
  if (hr != S_OK) g_strLastError = kTextConnect;

  // Seeking comes from the writer, and the graph is handed back even when a connection failed,
  // with hr telling the caller.
  pWriter->QueryInterface(ppSeeking);
  *ppGraph = pGraph.Detach();
  return hr;
}
