// The timeline object model: the timeline holds its groups; a group (a composition) holds tracks,
// a track holds sources. One node class answers the faces of its kind only.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/atl/comptr.h"
#include "platform/des/editing.h"
#include "platform/dshow/mediatype.h"

class CAMTimeline;

class CTimelineNode : public CUnknown,
                      public IAMTimelineObj,
                      public IAMTimelineGroup,
                      public IAMTimelineComp,
                      public IAMTimelineTrack,
                      public IAMTimelineSrc {
 public:
  CTimelineNode(TIMELINE_MAJOR_TYPE kind, CAMTimeline* timeline);

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IAMTimelineObj
  HRESULT GetStartStop(REFERENCE_TIME* pStart, REFERENCE_TIME* pStop) override;
  HRESULT SetStartStop(REFERENCE_TIME Start, REFERENCE_TIME Stop) override;
  HRESULT GetTimelineType(TIMELINE_MAJOR_TYPE* pVal) override;
  HRESULT GetTimelineNoRef(IAMTimeline** ppResult) override;
  // IAMTimelineGroup
  HRESULT SetMediaType(AM_MEDIA_TYPE* pmt) override;
  HRESULT GetMediaType(AM_MEDIA_TYPE* pmt) override;
  HRESULT SetOutputFPS(double FPS) override;
  HRESULT GetOutputFPS(double* pFPS) override;
  // IAMTimelineComp
  HRESULT VTrackInsBefore(IAMTimelineObj* pVirtualTrack, long Priority) override;
  HRESULT VTrackGetCount(long* pVal) override;
  HRESULT GetVTrack(IAMTimelineObj** ppVirtualTrack, long Which) override;
  // IAMTimelineTrack
  HRESULT SrcAdd(IAMTimelineObj* pSource) override;
  HRESULT GetSourcesCount(long* pVal) override;
  HRESULT GetNextSrc(IAMTimelineObj** ppSrc, REFERENCE_TIME* pInOut) override;
  // IAMTimelineSrc
  HRESULT GetMediaTimes(REFERENCE_TIME* pStart, REFERENCE_TIME* pStop) override;
  HRESULT SetMediaTimes(REFERENCE_TIME Start, REFERENCE_TIME Stop) override;
  HRESULT GetMediaName(BSTR* pVal) override;
  HRESULT SetMediaName(BSTR newVal) override;
  HRESULT GetMediaFile(FILE_SNAPSHOT* pFile) override;
  HRESULT SetMediaFile(const FILE_SNAPSHOT& file) override;
  HRESULT GetDefaultFPS(double* pFPS) override;
  HRESULT SetDefaultFPS(double FPS) override;
  HRESULT GetStretchMode(int* pnStretchMode) override;
  HRESULT SetStretchMode(int nStretchMode) override;

  TIMELINE_MAJOR_TYPE Kind() const { return m_kind; }
  // Set when the node is placed into a parent (a group into the timeline), so it is placed once.
  bool TakePlace();
  // The latest stop of the node's sources (itself for a source), 0 when it has none.
  REFERENCE_TIME LatestStop();

 private:
  bool IsGroup() const { return m_kind == TIMELINE_MAJOR_TYPE_GROUP; }
  bool IsComposition() const { return IsGroup() || m_kind == TIMELINE_MAJOR_TYPE_COMPOSITE; }
  bool IsTrack() const { return m_kind == TIMELINE_MAJOR_TYPE_TRACK; }
  bool IsSource() const { return m_kind == TIMELINE_MAJOR_TYPE_SOURCE; }
  std::vector<CComPtr<IAMTimelineObj>> ChildrenSnapshot();

  const TIMELINE_MAJOR_TYPE m_kind;
  CAMTimeline* m_timeline;  // not counted: the timeline outlives the work done with its nodes
  std::mutex m_mutex;
  bool m_placed = false;
  REFERENCE_TIME m_start = 0;
  REFERENCE_TIME m_stop = 0;
  // Group
  CMediaType m_mt;
  bool m_hasType = false;
  double m_outputFps = 15.0;
  // Composition: tracks in priority order; track: sources in the order added.
  std::vector<CComPtr<IAMTimelineObj>> m_children;
  // Source
  std::wstring m_mediaName;
  FILE_SNAPSHOT m_mediaFile;
  REFERENCE_TIME m_mediaStart = 0;
  REFERENCE_TIME m_mediaStop = 0;
  double m_defaultFps = 0;
  int m_stretchMode = RESIZEF_STRETCH;
};

class CAMTimeline : public CUnknown, public IAMTimeline, public IAMSetErrorLog {
 public:
  CAMTimeline(IUnknown* outer, HRESULT* phr);

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IAMTimeline
  HRESULT CreateEmptyNode(IAMTimelineObj** ppObj, TIMELINE_MAJOR_TYPE Type) override;
  HRESULT AddGroup(IAMTimelineObj* pGroup) override;
  HRESULT GetGroupCount(long* pCount) override;
  HRESULT GetGroup(IAMTimelineObj** ppGroup, long WhichGroup) override;
  HRESULT GetDuration(REFERENCE_TIME* pDuration) override;
  // IAMSetErrorLog
  HRESULT get_ErrorLog(IAMErrorLog** pVal) override;
  HRESULT put_ErrorLog(IAMErrorLog* newVal) override;

  // Tells the error log, when one is set, what went wrong; returns hr.
  HRESULT LogError(HRESULT hr, const wchar_t* text);

 private:
  std::mutex m_mutex;
  std::vector<CComPtr<IAMTimelineObj>> m_groups;
  CComPtr<IAMErrorLog> m_errorLog;
};
