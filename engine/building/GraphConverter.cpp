/*
 * Builds a DirectShow conversion graph for one input. BuildGraph adds a source, lets the manager
 * connect it, and then strips the video and audio renderers, keeping the output pins that fed
 * them. It adds a CMpegMuxer set up from the values the setters stored. It then connects the first
 * video pin to the muxer through a frame rate changer, and each audio pin with a PCM converter
 * when one is needed. The setters' values reach the muxer only when a Build routine adds it, so
 * they must be set first. Failures leave their text in g_strLastError.
 */
#include "engine/building/GraphConverter.h"

#include <cwctype>
#include <string>

#include "engine/streaming/FrameRateChanger.h"
#include "engine/streaming/MpegMuxer.h"
#include "engine/building/RegistryKey.h"
#include "engine/shared/WaveFormat.h"
#include "engine/planning/SplitTypes.h"
#include "graph/GraphUtil.h"
#include "platform/com/classes.h"
#include "platform/dshow/control.h"
#include "platform/dshow/formats.h"
#include "platform/dshow/uuids.h"
#include "platform/kit/utilities.h"

// Text of the latest failure; the routines here set it or append to it, but never clear it.
CString g_strLastError;

namespace {

const char kTextVideoToChanger[] = "Connect Video Decompressor to Frame Rate Changer Failed\n";
const char kTextVideoToMuxer[] = "Connect video stream to Muxer Failed, seems no suitable video decoder\n";
const char kTextAudioToMuxer[] = "Connect audio stream to Muxer Failed\n";
const char kTextCompressor[] = "No suitable input of the selected audio compressor!";
const char kTextCodecHint[] = " Please insure you have installed ffdshow codecs package";
const char kTextSoundStreams[] =
    "The input has %d sound streams (another language or a commentary, say), and only one can be cut.";

DEFINE_GUID_STR(kClsidOverlayMixer2, "{DD9ED57D-6ABF-42E8-89A2-11D04798DC58}");
DEFINE_GUID_STR(kClsidAudioRenderer3, "{9DC15360-914C-46B8-B9DF-BFE67FD36C6A}");
DEFINE_GUID_STR(kClsidAudioRenderer4, "{64A45125-7343-4772-9DA4-179FAC9D462C}");
DEFINE_GUID_STR(kClsidDefaultAudioCompressor, "{B8D27088-FF5F-4B7C-98DC-0E91A1696286}");

// Value names that WriteSwitches sets to 1 under the ffdshow key of each root.
const char* const kFfdshowCodecs[] = {"xvid", "div3", "divx", "_3iv", "mp42", "mp41", "h263",
                                      "h264", "dvsd", "svq1", "svq3", "dx50", "flv1"};

// The copy is lower-cased so that searches ignore case.
std::wstring Lower(const std::wstring& text) {
  std::wstring lower(text);
  for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(c));
  return lower;
}

// The word must be given in lower case, since only the pin's name is lower-cased.
bool PinNameContains(IPin* pPin, const wchar_t* pszWord) {
  return Lower(graphutil::PinName(pPin)).find(pszWord) != std::wstring::npos;
}

// The major type of the first pin that reports a connection type; GUID_NULL when none does.
GUID ConnectedMajorType(IBaseFilter* pFilter) {
  // ConnectionMediaType fails on unconnected pins, so they are skipped; the type is freed before
  // its major type is returned.
  for (auto& pPin : graphutil::FilterPins(pFilter)) {
    AM_MEDIA_TYPE mt{};
    if (FAILED(pPin->ConnectionMediaType(&mt))) continue;
    GUID major = mt.majortype;
    FreeMediaType(mt);
    return major;
  }
  return GUID_NULL;
}

// Opens an existing key only; when the key is missing or cannot be opened, nothing is created or
// written.
void WriteSwitches(HKEY hRoot) {
  CRegistryKey key;
  if (!key.Open(hRoot, "Software\\GNU\\ffdshow")) return;
  for (const char* name : kFfdshowCodecs) key.WriteDword(name, 1);
  key.Close();
}

}  // namespace

void WriteFfdshowSwitches() {
  // Runs only when the ffdshow video decoder is installed, and writes under both roots; a root
  // whose key fails to open is skipped.
  if (!CFGManager::IsFfdshowVideoDecoderInstalled()) return;
  WriteSwitches(HKEY_CURRENT_USER);
  WriteSwitches(HKEY_LOCAL_MACHINE);
}

CGraphConverter::CGraphConverter(HWND)
    : CFGManagerCustom("GraphConverter", nullptr, ~0u, ~0u),
      m_nRateNum(25),
      m_nRateDen(1),
      m_nOutputWidth(0),
      m_nOutputHeight(0),
      m_pFrameRateChanger(nullptr),
      m_nMpegMode(1),
      m_bNTSC(FALSE),
      m_nSplitSize(0),
      m_nVideoCodecId(-1),
      m_nVideoBitRate(0),
      m_nAudioCodecId(-1),
      m_nAudioBitRate(0),
      m_nSampleRate(44100),
      m_nChannels(2),
      m_nMp4Brand(4),
      m_nSnapshotMode(0),
      m_nSnapshotWidth(0),
      m_nSnapshotHeight(0),
      m_nSnapshotInterval(0),
      m_rcSource{0, 0, 0, 0},
      m_bKeepRatio(FALSE),
      m_nSplitCount(0),
      m_dwVideoTag(0),
      m_nDisplayRotation(0),
      m_nFieldOrder(0) {
  // Every construction writes the switches again.
  WriteFfdshowSwitches();
}

CGraphConverter::~CGraphConverter() {
  // Releases the reference held on the changer.
  if (m_pFrameRateChanger) m_pFrameRateChanger->Release();
}

HRESULT CGraphConverter::SetFrameRate(int num, int den) {
  m_nRateNum = num;
  m_nRateDen = den;
  // With a changer present, the rate applies at once; otherwise it is only stored for the next
  // build.
  return m_pFrameRateChanger ? m_pFrameRateChanger->SetFrameRate(num, den) : S_OK;
}

void CGraphConverter::SetOutputSize(int width, int height) {
  m_nOutputWidth = width;
  m_nOutputHeight = height;
}

void CGraphConverter::SetSourceRect(const RECT& rect, BOOL bKeepRatio) {
  m_rcSource = rect;
  m_bKeepRatio = bKeepRatio;
}

// Choosing codecs by id clears the names, and SetCodecNames does the reverse: the two are
// exclusive.
void CGraphConverter::SetCodecIds(int videoId, int videoBitRate, int audioId, int audioBitRate, int sampleRate,
                                  int channels) {
  m_strVideoCodec.Empty();
  m_strAudioCodec.Empty();
  m_nVideoCodecId = videoId;
  m_nVideoBitRate = videoBitRate;
  m_nAudioCodecId = audioId;
  m_nAudioBitRate = audioBitRate;
  m_nSampleRate = sampleRate;
  m_nChannels = channels;
}

void CGraphConverter::SetCodecNames(const CString& videoName, int videoBitRate, const CString& audioName,
                                    int audioBitRate, int sampleRate, int channels) {
  m_strVideoCodec = videoName;
  m_strAudioCodec = audioName;
  // An id of -1 tells AddMp4Muxer to look the codec up by name.
  m_nVideoCodecId = -1;
  m_nAudioCodecId = -1;
  m_nVideoBitRate = videoBitRate;
  m_nAudioBitRate = audioBitRate;
  m_nSampleRate = sampleRate;
  m_nChannels = channels;
}

// ---- Build routines ----

HRESULT CGraphConverter::BuildMpegGraph(LPCWSTR pszInput, LPCWSTR pszOutput, int nMpegMode, IBaseFilter** ppSource) {
  m_nMpegMode = nMpegMode;
  return BuildGraph(BUILD_MPEG, pszInput, pszOutput, ppSource);
}

HRESULT CGraphConverter::BuildSameFormatGraph(LPCWSTR pszInput, LPCWSTR pszOutput, const CString& strShortName,
                                              IBaseFilter** ppSource) {
  m_strOutputFormat = strShortName;
  return BuildGraph(BUILD_SAME_FORMAT, pszInput, pszOutput, ppSource);
}

HRESULT CGraphConverter::BuildMp4Graph(LPCWSTR pszInput, LPCWSTR pszOutput, int nBrand, IBaseFilter** ppSource) {
  // The title is the input's file name without its extension.
  CString title(pszInput);
  int dot = title.ReverseFind('.');
  if (dot >= 0) title = title.Left(dot);
  // Only '/' counts as a separator: "d:/video/clip.avi" gives "clip".
  m_strTitle = title.Mid(title.ReverseFind('/') + 1);
  m_nMp4Brand = nBrand;
  return BuildGraph(BUILD_MP4, pszInput, pszOutput, ppSource);
}

HRESULT CGraphConverter::BuildGraph(BUILD_KIND kind, LPCWSTR pszInput, LPCWSTR pszOutput, IBaseFilter** ppSource) {
  // Goes in as AVI and may be changed by AddSourceFilterEx; it later decides the codec hint.
  int sourceType = SOURCE_TYPE_AVI;
  CComPtr<IBaseFilter> pSource;
  HRESULT hr = AddSourceFilterEx(pszInput, pszInput, &pSource, &sourceType);
  if (FAILED(hr)) return hr;
  if (!pSource) return hr;

  PIN_LIST videoPins, audioPins;
  hr = RenderAndStripRenderers(pSource, videoPins, audioPins);
  if (FAILED(hr)) return hr;

  // The caller gets its own reference to the source, even when a later step fails.
  if (ppSource) {
    *ppSource = pSource;
    (*ppSource)->AddRef();
  }

  // A muxer that could not be added or given its file fails the build with its own result.
  CComPtr<IBaseFilter> pMuxer;
  // Only BUILD_MPEG uses the MPEG setup. Both other kinds go through AddMp4Muxer, and BUILD_MP4
  // blanks the format name for the call so that the brand is used, then restores it.
  if (kind == BUILD_MPEG) {
    hr = AddMpegMuxer(&pMuxer, pszOutput);
  } else if (kind == BUILD_SAME_FORMAT) {
    hr = AddMp4Muxer(&pMuxer, pszOutput);
  } else {
    CString name = m_strOutputFormat;
    m_strOutputFormat.Empty();
    hr = AddMp4Muxer(&pMuxer, pszOutput);
    m_strOutputFormat = name;
  }
  if (FAILED(hr)) return hr;
  // A success that yields no muxer is turned into E_OUTOFMEMORY.
  if (!pMuxer) return E_OUTOFMEMORY;

  // The first stream that is not a subtitle is the video. Without one there is nothing to split:
  // a graph without video would only fail later, when the muxer starts.
  hr = VFW_E_CANNOT_CONNECT;
  bool videoFound = false;
  // Only the first non-subtitle pin is connected; any other video pins stay unconnected.
  for (auto& pPin : videoPins) {
    if (PinNameContains(pPin, L"subtitle")) continue;
    videoFound = true;
    hr = ConnectVideoBranch(pPin, pMuxer);
    break;
  }
  if (!videoFound) g_strLastError = kTextVideoToMuxer;

  // Every audio stream goes to the muxer while the build succeeds. The muxer has one audio input,
  // so a second stream finds no free pin and fails the build with the audio text: a clip never
  // silently loses a track. The reason is known then, and said after the text.
  bool tooManyStreams = false;
  // Runs only while hr is exactly S_OK, so a failed video branch connects no audio. With two audio
  // pins where the second fails, i is 1 and the text names 2 streams.
  for (size_t i = 0; i < audioPins.size() && hr == S_OK; ++i) {
    hr = ConnectAudioBranch(audioPins[i], pMuxer, nullptr);
    // A failure of the first stream keeps the text that ConnectAudioBranch set.
    if (FAILED(hr) && i > 0) {
      g_strLastError = SoundStreamsText(static_cast<int>(audioPins.size()));
      tooManyStreams = true;
    }
  }

  // AVI inputs always get the hint. MP4, OGG, FLV and Matroska get it only outside MPEG builds,
  // and SWF only in same-format builds, so an MPEG build from an MP4 input gets none.
  if (FAILED(hr) && !tooManyStreams) {
    bool hint = sourceType == SOURCE_TYPE_AVI;
    if (kind != BUILD_MPEG)
      hint = hint || sourceType == SOURCE_TYPE_MP4 || sourceType == SOURCE_TYPE_OGG || sourceType == SOURCE_TYPE_FLV ||
             sourceType == SOURCE_TYPE_MATROSKA || (kind == BUILD_SAME_FORMAT && sourceType == SOURCE_TYPE_SWF);
    if (hint) g_strLastError += kTextCodecHint;
  }
  return hr;
}

// The audio text ends with a newline, so the count sentence starts on a line of its own.
CString SoundStreamsText(int nStreams) {
  CString text = kTextAudioToMuxer;
  text.AppendFormat(kTextSoundStreams, nStreams);
  return text;
}

HRESULT CGraphConverter::RenderAndStripRenderers(IBaseFilter* pSource, PIN_LIST& videoPins, PIN_LIST& audioPins) {
  // The source is connected onward first; the strip then finds only the renderers this step put
  // in.
  HRESULT hr = ConnectFilterToPin(pSource, nullptr);
  if (FAILED(hr)) return hr;
  return StripRenderers(pSource, videoPins, audioPins);
}

// Walks downstream depth first over connected output pins. A renderer is disconnected and removed,
// and the pin that fed it is listed; any other filter is walked in turn with the same lists.
HRESULT CGraphConverter::StripRenderers(IBaseFilter* pFilter, PIN_LIST& videoPins, PIN_LIST& audioPins) {
  HRESULT hr = S_OK;
  for (auto& pPin : graphutil::FilterPins(pFilter)) {
    if (!graphutil::PinHasDirection(pPin, PINDIR_OUTPUT)) continue;
    CComPtr<IPin> pPeer = graphutil::ConnectedPin(pPin);
    if (!pPeer) continue;
    IBaseFilter* pDown = PinOwnerFilter(pPeer);
    if (!pDown) continue;
    // Holds a reference to the downstream filter while it is disconnected and removed.
    CComPtr<IBaseFilter> pKeep(pDown);
    if (IsVideoRenderer(pDown)) {
      PIN_LIST dropVideo, dropAudio;
      // Whatever hangs below a video renderer is stripped first, and its pins are discarded.
      StripRenderers(pDown, dropVideo, dropAudio);
      Disconnect(pPin);
      hr = Disconnect(pPeer);
      videoPins.push_back(pPin);
      // The video pin is listed even when the disconnect fails; the filter is removed only on
      // success, and the failure returns just below.
      if (SUCCEEDED(hr)) RemoveFilter(pDown);
    } else if (IsAudioRenderer(pDown)) {
      Disconnect(pPin);
      hr = Disconnect(pPeer);
      audioPins.push_back(pPin);
      // An audio disconnect failure returns before the renderer is removed.
      if (FAILED(hr)) return hr;
      RemoveFilter(pDown);
    } else {
      hr = StripRenderers(pDown, videoPins, audioPins);
    }
    if (FAILED(hr)) return hr;
  }
  return hr;
}

// Decided by class id first, then by a display name containing "render".
BOOL CGraphConverter::IsVideoRenderer(IBaseFilter* pFilter) {
  CLSID clsid = graphutil::FilterClsid(pFilter);
  if (clsid == CLSID_VideoRenderer || clsid == CLSID_VideoRendererDefault || clsid == CLSID_OverlayMixer ||
      clsid == kClsidOverlayMixer2)
    return TRUE;
  // By name only when it does not render sound: an audio renderer named "... Renderer" would
  // otherwise put every audio stream into the video list.
  CStringW name = FilterDisplayName(pFilter);
  if (Lower(name.GetString()).find(L"render") == std::wstring::npos) return FALSE;
  // A filter with no connected pin yields GUID_NULL and so counts as a video renderer.
  return ConnectedMajorType(pFilter) != MEDIATYPE_Audio;
}

bool CGraphConverter::IsAudioRenderer(IBaseFilter* pFilter) {
  int outputs = 0, connectedInputs = 0;
  CountFilterPins(pFilter, nullptr, &outputs, &connectedInputs, nullptr);
  CComQIPtr<IBasicAudio> pBA(pFilter);
  // A sink with connected inputs, no outputs and IBasicAudio is judged by its connected type;
  // otherwise the class id list decides.
  if (connectedInputs > 0 && outputs == 0 && pBA) {
    GUID major = ConnectedMajorType(pFilter);
    if (major != GUID_NULL) return major == MEDIATYPE_Audio;
  }
  CLSID clsid = graphutil::FilterClsid(pFilter);
  return clsid == CLSID_DSoundRender || clsid == CLSID_AudioRender || clsid == kClsidAudioRenderer3 ||
         clsid == kClsidAudioRenderer4;
}

// ---- Muxer ----

HRESULT CGraphConverter::CreateMuxer(IBaseFilter** ppMuxer, LPCWSTR pszName, CMpegMuxer** ppRaw) {
  HRESULT hr = S_OK;
  auto* pMuxer = new CMpegMuxer(nullptr, &hr);
  // pBF holds the reference that keeps the new muxer alive, so it is released on any early return.
  CComPtr<IBaseFilter> pBF(static_cast<IBaseFilter*>(pMuxer));
  if (FAILED(hr)) return hr;
  // A muxer the graph refused is handed to nobody.
  hr = AddFilter(pBF, pszName);
  if (FAILED(hr)) return hr;
  *ppMuxer = pBF;
  (*ppMuxer)->AddRef();
  *ppRaw = pMuxer;
  return S_OK;
}

HRESULT CGraphConverter::AddMpegMuxer(IBaseFilter** ppMuxer, LPCWSTR pszOutput) {
  CMpegMuxer* pMuxer = nullptr;
  HRESULT hr = CreateMuxer(ppMuxer, L"QZ Mpeg Muxer", &pMuxer);
  if (FAILED(hr)) return hr;
  if (m_nSplitSize > 0) pMuxer->SetSplitSize(m_nSplitSize);
  // This result is what the routine returns; the setters' results that follow are not checked.
  hr = pMuxer->SetFileName(pszOutput);
  // Modes 0 and 1 pick presets 0 and 1 and take the size and rate. Higher modes map to (mode - 1)
  // * 2, plus 1 for NTSC: mode 3 gives preset 4, or 5 with NTSC.
  if (m_nMpegMode <= 1) {
    pMuxer->SetMpegPreset(m_nMpegMode == 0 ? 0 : 1);
    pMuxer->SetOutputSize(m_nOutputWidth, m_nOutputHeight);
    pMuxer->SetFrameRate(m_nRateNum, m_nRateDen);
  } else {
    pMuxer->SetMpegPreset(static_cast<UINT>((m_nMpegMode - 1) * 2 + (m_bNTSC ? 1 : 0)));
  }
  pMuxer->SetSourceRect(m_rcSource.left, m_rcSource.right, m_rcSource.top, m_rcSource.bottom, m_bKeepRatio);
  pMuxer->SetSplitCount(m_nSplitCount);
  pMuxer->SetVideoTag(m_dwVideoTag);
  pMuxer->SetDisplayRotation(m_nDisplayRotation);
  pMuxer->SetFieldOrder(m_nFieldOrder);
  pMuxer->SetSampleAspect(m_nSampleAspectNum, m_nSampleAspectDen);
  return hr;
}

HRESULT CGraphConverter::AddMp4Muxer(IBaseFilter** ppMuxer, LPCWSTR pszOutput) {
  CMpegMuxer* pMuxer = nullptr;
  HRESULT hr = CreateMuxer(ppMuxer, L"QZ MP4 Muxer", &pMuxer);
  if (FAILED(hr)) return hr;
  // A format name wins over the brand.
  if (!m_strOutputFormat.IsEmpty())
    pMuxer->SetOutputFormat(m_strOutputFormat);
  else
    pMuxer->SetMp4Format(static_cast<UINT>(m_nMp4Brand));
  if (m_nVideoCodecId == -1)
    pMuxer->SetVideoCodecName(CStringW(m_strVideoCodec), m_nVideoBitRate);
  else
    pMuxer->SetVideoCodecId(m_nVideoCodecId, m_nVideoBitRate);
  if (m_nAudioCodecId == -1)
    pMuxer->SetAudioCodecName(CStringW(m_strAudioCodec), m_nAudioBitRate, m_nSampleRate, m_nChannels);
  else
    pMuxer->SetAudioCodecId(m_nAudioCodecId, m_nAudioBitRate, m_nSampleRate, m_nChannels);
  hr = pMuxer->SetFileName(pszOutput);
  pMuxer->SetOutputSize(m_nOutputWidth, m_nOutputHeight);
  pMuxer->SetFrameRate(m_nRateNum, m_nRateDen);
  if (!m_strTitle.IsEmpty()) pMuxer->SetTitle(CStringW(m_strTitle));
  pMuxer->SetSourceRect(m_rcSource.left, m_rcSource.right, m_rcSource.top, m_rcSource.bottom, m_bKeepRatio);
  pMuxer->SetSplitCount(m_nSplitCount);
  pMuxer->SetVideoTag(m_dwVideoTag);
  pMuxer->SetDisplayRotation(m_nDisplayRotation);
  pMuxer->SetFieldOrder(m_nFieldOrder);
  pMuxer->SetSampleAspect(m_nSampleAspectNum, m_nSampleAspectDen);
  return hr;
}

// ---- Branches ----

HRESULT CGraphConverter::ConnectVideoBranch(IPin* pVideoPin, IBaseFilter* pMuxer) {
  HRESULT hr = S_OK;
  auto* pChanger = new CFrameRateChanger(nullptr, &hr);
  CComPtr<IBaseFilter> pBF(static_cast<IBaseFilter*>(pChanger));
  if (FAILED(hr)) return hr;
  // The changer passes every picture on with its own time: the muxer puts them on each clip's
  // own clock, which starts at the clip's cut (a clock from the input's start shows a picture
  // older than the one on screen at the cut whenever the cut falls between its slots).
  pChanger->SetFrameRate(0, 0);
  AddFilter(pBF, L"QZ Frame Changer");

  // RGB is tried first through the preferring connect. If that fails, the changer drops the
  // requirement and any type is tried by a direct connect.
  pChanger->SetRGBRequired(TRUE);
  hr = ConnectPinToFilterPreferring(pVideoPin, pBF, nullptr, true, true);
  if (FAILED(hr)) {
    pChanger->SetRGBRequired(FALSE);
    hr = ConnectPinToFilterDirect(pVideoPin, pBF, nullptr);
    if (FAILED(hr)) {
      g_strLastError = kTextVideoToChanger;
      return hr;
    }
  }
  IPin* pOut = FirstPinOfDirection(pBF, PINDIR_OUTPUT);
  if (!pOut) return E_POINTER;
  // Snapshots are set up only when the mode is above 0.
  if (m_nSnapshotMode > 0)
    pChanger->SetSnapshot(m_nSnapshotMode, CStringW(m_strSnapshotPath), m_nSnapshotInterval, m_nSnapshotWidth,
                          m_nSnapshotHeight);

  hr = VFW_E_CANNOT_CONNECT;
  // Each muxer input is tried until one gives S_OK; otherwise the last result is kept.
  for (auto& pPin : graphutil::FilterPins(pMuxer)) {
    if (!graphutil::PinHasDirection(pPin, PINDIR_INPUT)) continue;
    hr = Connect(pOut, pPin);
    if (hr == S_OK) break;
  }
  if (FAILED(hr)) g_strLastError = kTextVideoToMuxer;
  return hr;
}

HRESULT CGraphConverter::ConnectAudioBranch(IPin* pAudioPin, IBaseFilter* pMuxer, const AUDIO_COMPRESSOR* pCompressor) {
  if (!pAudioPin || !pMuxer) return E_POINTER;
  const CLSID muxerClsid = graphutil::FilterClsid(pMuxer);

  bool pcm = false, pcm16 = false;
  // Looks for PCM among the offered types, noting whether any of them is 16-bit.
  for (const CMediaType& mt : graphutil::PinMediaTypes(pAudioPin)) {
    WAVEFORMATEX wfx{};
    if (!ReadWaveFormat(mt, &wfx) || wfx.wFormatTag != WAVE_FORMAT_PCM) continue;
    pcm = true;
    if (wfx.wBitsPerSample == 16) pcm16 = true;
  }

  CComPtr<IPin> pPin(pAudioPin);
  // PCM that is never offered at 16 bits goes through an ACM wrapper; the wrapper's connect result
  // is not checked, and the chain continues from its output when it has one.
  if (pcm && !pcm16) {
    CComPtr<IBaseFilter> pResample;
    if (SUCCEEDED(CoCreateInstance(CLSID_ACMWrapper, &pResample))) {
      AddFilter(pResample, L"PCM Resample");
      ConnectPinToFilterDirect(pPin, pResample, nullptr);
      if (IPin* pOut = FirstPinOfDirection(pResample, PINDIR_OUTPUT)) pPin = pOut;
    }
  }

  // A compressor is used only when one is given and the muxer is not the ASF writer; a null
  // moniker falls back to the default compressor class.
  if (muxerClsid != CLSID_WMAsfWriter && pCompressor) {
    CComPtr<IBaseFilter> pCodec;
    HRESULT hr = pCompressor->pMoniker ? pCompressor->pMoniker->BindToObject(nullptr, nullptr, UuidOf<IBaseFilter>(),
                                                                             reinterpret_cast<void**>(&pCodec))
                                       : CoCreateInstance(kClsidDefaultAudioCompressor, &pCodec);
    if (FAILED(hr)) return hr;
    AddFilter(pCodec, pCompressor->strName);
    hr = Connect(pPin, FirstPinOfDirection(pCodec, PINDIR_INPUT));
    if (FAILED(hr)) {
      g_strLastError = kTextCompressor;
      return hr;
    }
    // The chain continues from the compressor's output.
    pPin = FirstPinOfDirection(pCodec, PINDIR_OUTPUT);
  }

  HRESULT hr = ConnectPinToFilterDirect(pPin, pMuxer, nullptr);
  if (FAILED(hr)) g_strLastError = kTextAudioToMuxer;
  return hr;
}
