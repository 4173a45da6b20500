// The graph of one split request: CGraphSplitter::Split turns a planned SPLIT_SETTINGS into a
// graph that is ready to run.
#pragma once

#include "engine/building/GraphConverter.h"
#include "engine/planning/SplitPlan.h"

class CGraphSplitter : public CGraphConverter {
 public:
  explicit CGraphSplitter(HWND hWnd) : CGraphConverter(hWnd) {}

  // S_OK when the graph is ready to run. *ppSeeking receives the muxer's IMediaSeeking (with a
  // reference), through which the caller follows the position; *pbSeeked tells whether the
  // source accepted the start position.
  HRESULT Split(const SPLIT_SETTINGS* pSettings, IMediaSeeking** ppSeeking, bool* pbSeeked);

  // Cancel of a running split (the main window's Cancel, a signal): stops the graph; the clips
  // already finished stay, the one in work is removed, and no completion is signalled.
  HRESULT CancelSplit();
  // The muxer's text for the failure behind an EC_ERRORABORT of the run ("Could not open ..."
  // and the like); empty when it has none.
  CString GetRunError();
  // The files the muxer has closed under their final names in this run.
  int GetFilesWritten();

 private:
  CComPtr<IBaseFilter> FindMuxer();
};

// Why the video encoder refuses a picture of width x height at num/den frames per second, or ""
// when it takes it: asked before a run, so a size it cannot take is refused up front.
CString VideoEncoderRefusal(int nCodecId, int nWidth, int nHeight, int nRateNum, int nRateDen);

// Output codecs of a container: the wanted codec when the container can hold it and an encoder
// exists, else the container's own default codec of that kind (by FFmpeg short format name).
int ChooseOutputCodec(const char* pszFormat, bool bVideo, int nWantedId);

// The FOURCC the clips' video gets, or 0 for the writer's own: HEVC written into the MP4 family
// keeps the input's hev1, and is hvc1 otherwise (the tag every player takes).
DWORD OutputVideoTag(const char* pszFormat, int nVideoId, DWORD dwInputTag);
