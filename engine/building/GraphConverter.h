// The split engine's graph builder: a graph manager with the internal filter table that renders an
// input, strips the renderers and connects the decoded streams through the frame rate changer
// into one muxer filter, configured with the conversion settings held here.
#pragma once

#include <vector>

#include "graph/FGManagerCustom.h"
#include "platform/atl/comptr.h"
#include "platform/atl/cstring.h"
#include "platform/com/moniker.h"
#include "platform/win/types.h"

class CFrameRateChanger;
class CMovieInfo;

// The engine's last build error: one English sentence for the user, replaced or extended by each
// failing build step.
extern CString g_strLastError;

// The build's text for an input with more sound streams than the muxer's one audio input: the
// audio text, then why. No codec would help, so the codec hint does not follow it.
CString SoundStreamsText(int nStreams);

// An audio compressor chosen by the user: its display name and, optionally, the moniker that
// creates it.
struct AUDIO_COMPRESSOR {
  CStringW strName;
  CComPtr<IMoniker> pMoniker;
};

using PIN_LIST = std::vector<CComPtr<IPin>>;

class CGraphConverter : public CFGManagerCustom {
 public:
  explicit CGraphConverter(HWND hWnd);
  ~CGraphConverter() override;

  HRESULT SetFrameRate(int num, int den);
  void SetOutputSize(int width, int height);
  void SetSourceRect(const RECT& rect, BOOL bKeepRatio);
  void SetCodecIds(int videoId, int videoBitRate, int audioId, int audioBitRate, int sampleRate, int channels);
  void SetCodecNames(const CString& videoName, int videoBitRate, const CString& audioName, int audioBitRate,
                     int sampleRate, int channels);

  HRESULT BuildMpegGraph(LPCWSTR pszInput, LPCWSTR pszOutput, int nMpegMode, IBaseFilter** ppSource);
  HRESULT BuildSameFormatGraph(LPCWSTR pszInput, LPCWSTR pszOutput, const CString& strShortName,
                               IBaseFilter** ppSource);
  HRESULT BuildMp4Graph(LPCWSTR pszInput, LPCWSTR pszOutput, int nBrand, IBaseFilter** ppSource);

  HRESULT RenderAndStripRenderers(IBaseFilter* pSource, PIN_LIST& videoPins, PIN_LIST& audioPins);
  HRESULT StripRenderers(IBaseFilter* pFilter, PIN_LIST& videoPins, PIN_LIST& audioPins);
  static BOOL IsVideoRenderer(IBaseFilter* pFilter);
  static bool IsAudioRenderer(IBaseFilter* pFilter);

  HRESULT AddMpegMuxer(IBaseFilter** ppMuxer, LPCWSTR pszOutput);
  HRESULT AddMp4Muxer(IBaseFilter** ppMuxer, LPCWSTR pszOutput);
  HRESULT ConnectVideoBranch(IPin* pVideoPin, IBaseFilter* pMuxer);
  HRESULT ConnectAudioBranch(IPin* pAudioPin, IBaseFilter* pMuxer, const AUDIO_COMPRESSOR* pCompressor);

  // Describes the input from its source filter's media types and the graph's duration.
  HRESULT GetMediaInfo(const CString& strPath, CMovieInfo* pInfo);

  // Files after which a count or duration run writes no more: the last runs to the end of the
  // input. 0: no limit.
  void SetSplitCount(int nCount) { m_nSplitCount = nCount; }
  // What the clips of the MP4-family and same-format muxers keep of the input's video: the FOURCC
  // the writer stores (0: its own choice) and the clockwise turn for display (0, 90, 180, 270).
  void SetVideoTag(DWORD dwTag) { m_dwVideoTag = dwTag; }
  void SetDisplayRotation(int nDegrees) { m_nDisplayRotation = nDegrees; }
  // Whether the input's pictures hold two fields, and which is first (FIELD_ORDER_*).
  void SetFieldOrder(int nOrder) { m_nFieldOrder = nOrder; }
  // The shape of the input's pixels (width over height) that the encoder honours: a clip of the
  // input's size states it, a keep-ratio clip pads to the shape it gives. 1/1 for a stretched
  // picture or an input that states none.
  void SetSampleAspect(int nNum, int nDen) {
    m_nSampleAspectNum = nNum;
    m_nSampleAspectDen = nDen;
  }

 protected:
  // The part the three build routines share; the routine's own steps are passed in.
  enum BUILD_KIND { BUILD_MPEG, BUILD_SAME_FORMAT, BUILD_MP4 };
  HRESULT BuildGraph(BUILD_KIND kind, LPCWSTR pszInput, LPCWSTR pszOutput, IBaseFilter** ppSource);
  HRESULT CreateMuxer(IBaseFilter** ppMuxer, LPCWSTR pszName, class CMpegMuxer** ppRaw);

  int m_nRateNum;
  int m_nRateDen;
  int m_nOutputWidth;
  int m_nOutputHeight;
  CFrameRateChanger* m_pFrameRateChanger;
  int m_nMpegMode;
  BOOL m_bNTSC;
  int m_nSplitSize;
  CString m_strVideoCodec;
  int m_nVideoCodecId;
  int m_nVideoBitRate;
  CString m_strAudioCodec;
  int m_nAudioCodecId;
  int m_nAudioBitRate;
  int m_nSampleRate;
  int m_nChannels;
  int m_nMp4Brand;
  CString m_strOutputFormat;
  CString m_strTitle;
  int m_nSnapshotMode;
  CString m_strSnapshotPath;
  int m_nSnapshotWidth;
  int m_nSnapshotHeight;
  int m_nSnapshotInterval;
  RECT m_rcSource;
  BOOL m_bKeepRatio;
  int m_nSplitCount;
  DWORD m_dwVideoTag;
  int m_nDisplayRotation;
  int m_nFieldOrder;
  int m_nSampleAspectNum = 1, m_nSampleAspectDen = 1;
};

// Writes the decoder package's switches for the codecs the split reads, when that decoder is
// installed and its settings key exists.
void WriteFfdshowSwitches();
