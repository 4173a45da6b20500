// The timeline path for Windows Media input: one clip at a time through an editing timeline with a
// video and an audio group, rendered into a graph that ends in the WM ASF Writer configured with a
// Windows Media system profile (or the muxer for other output types).
#pragma once

#include "engine/planning/SplitPlan.h"
#include "platform/atl/comptr.h"
#include "platform/atl/cstring.h"
#include "platform/des/editing.h"
#include "platform/dshow/formats.h"

struct IWMProfile;

// The Windows Media system profiles, filled by the main dialog at start-up (NULL until then);
// entries are owned (counted) references.
extern IWMProfile** g_pWMProfiles;
extern int g_nWMProfileCount;

class CConvertSettings {
 public:
  CConvertSettings() { SetDefaults(); }

  void SetDefaults();
  // Stores both; an MPEG container also takes the preset's codecs, rate and size. Returns 0.
  HRESULT SetOutputType(int nContainerType, int nPreset);
  void ApplyMpegPreset();

  CString m_strVideoCodec;
  int m_nVideoBitRate;
  int m_nFrameRateNum;
  int m_nFrameRateDen;
  CString m_strAudioCodec;
  int m_nAudioBitRate;
  int m_nSampleRate;
  int m_nChannels;
  int m_nWidth;
  int m_nHeight;
  int m_nContainerType;
  int m_nMpegPreset;
};

class CTimelineConverter {
 public:
  CTimelineConverter();
  ~CTimelineConverter();
  CTimelineConverter(const CTimelineConverter&) = delete;
  CTimelineConverter& operator=(const CTimelineConverter&) = delete;

  // Scraps the render engine's graph and releases the timeline; 0 when nothing was rendered.
  HRESULT Close();
  HRESULT SetOutput(LPCTSTR pszOutputPath, int nContainerType, int nProfileIndex);
  HRESULT CreateTimeline();
  HRESULT AddVideoGroup();
  HRESULT AddAudioGroup();
  HRESULT AddSourceClip(TIMELINE_CLIP clip);
  // The render engine's graph, ending in the writer, and the writer's seeking face.
  HRESULT RenderToFile(IGraphBuilder** ppGraph, IMediaSeeking** ppSeeking);

  HRESULT AddTrack(IAMTimelineComp* pGroup, IAMTimelineTrack** ppTrack);
  HRESULT AddSourceToTrack(IAMTimelineTrack* pTrack, IAMTimelineObj** ppSource);
  HRESULT AddAudioGroupWithFormat(const WAVEFORMATEX* pwfx);
  // file: what pszPath must still be when the clip is read (invalid: not checked).
  HRESULT AddAudioClip(LPCTSTR pszPath, double dMediaStart, double dMediaStop, double dTimelineStart,
                       double dTimelineStop, const FILE_SNAPSHOT& file = {});
  HRESULT AddAsfWriter(IGraphBuilder* pGraph, IBaseFilter** ppWriter, LPCTSTR pszOutputPath, int nProfileIndex);
  HRESULT AddMpegWriter(IBaseFilter** ppWriter, LPCTSTR pszOutputPath);
  HRESULT ConnectPinToFilter(IPin* pOutputPin, IBaseFilter* pFilter);
  HRESULT TestPinDirection(IPin* pPin, PIN_DIRECTION direction);
  BOOL IsPinFree(IPin* pPin);

  const CConvertSettings& Settings() const { return m_settings; }
  IAMTimeline* Timeline() const { return m_pTimeline; }

 private:
  HRESULT AddGroup(AM_MEDIA_TYPE* pmt, IAMTimelineGroup** ppGroup);
  // A track and a source on it in the group, with the clip's media name, media and timeline times.
  HRESULT AddClipSource(IAMTimelineGroup* pGroup, LPCTSTR pszPath, const FILE_SNAPSHOT& file, double dMediaStart,
                        double dMediaStop, double dTimelineStart, double dTimelineStop, IAMTimelineObj** ppSource);

  CComPtr<IAMTimeline> m_pTimeline;
  CComPtr<IRenderEngine> m_pRenderEngine;
  CComPtr<IAMSetErrorLog> m_pErrorLog;
  CComPtr<IAMTimelineGroup> m_pVideoGroup;
  CComPtr<IAMTimelineGroup> m_pAudioGroup;
  CString m_strOutputPath;
  BOOL m_bKeepRatio;
  CConvertSettings m_settings;
  int m_nOutputType;
  int m_nProfileIndex;
  RECT m_rcSource;
};
