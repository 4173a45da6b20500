// The editing services: a timeline of groups (one output stream each), tracks and sources, and the
// render engine that turns a timeline into a filter graph with one output pin per group.
#pragma once

#include "platform/com/oleauto.h"
#include "platform/dshow/evcode.h"
#include "platform/dshow/strmif.h"
#include "platform/win/file_snapshot.h"
#include "platform/win/hresult.h"

namespace des {
// What a source fails with when its media name no longer leads to the file it was given
// (IAMTimelineSrc::SetMediaFile): another file, a link, or the same file changed.
inline const HRESULT kFileChanged = HRESULT_FROM_WIN32(ERROR_FILE_INVALID);
}  // namespace des

DEFINE_GUID_STR(CLSID_AMTimeline, "{78530B75-61F9-11D2-8CAD-00A024580902}");
DEFINE_GUID_STR(CLSID_RenderEngine, "{64D8A8E0-80A2-11D2-8CF3-00A0C9441E20}");

// Kinds of timeline node (CreateEmptyNode).
enum TIMELINE_MAJOR_TYPE {
  TIMELINE_MAJOR_TYPE_COMPOSITE = 1,
  TIMELINE_MAJOR_TYPE_TRACK = 2,
  TIMELINE_MAJOR_TYPE_SOURCE = 4,
  TIMELINE_MAJOR_TYPE_TRANSITION = 8,
  TIMELINE_MAJOR_TYPE_EFFECT = 16,
  TIMELINE_MAJOR_TYPE_GROUP = 128,
};

// How a source's pictures fit the group's frame size (SetStretchMode).
inline constexpr int RESIZEF_STRETCH = 0;
inline constexpr int RESIZEF_CROP = 1;
inline constexpr int RESIZEF_PRESERVEASPECTRATIO = 2;
inline constexpr int RESIZEF_PRESERVEASPECTRATIO_NOLETTERBOX = 3;

struct IAMTimeline;

// Sent by a group whose source ends before its span on the timeline does (a header may claim more
// than the file holds): the group's output ends there, as nothing is made up past a file's end.
// param1: the stop time of the last sample the group delivered (0: it delivered none); param2: 1
// for a video group, 0 for an audio group.
inline constexpr LONG EC_TIMELINE_SOURCE_ENDED = EC_USER + 0x100;

// Receives the render engine's errors when a log is set on the timeline.
struct IAMErrorLog : IUnknown {
  SCISSEL_INTERFACE_IID("E43E73A2-0EFA-11D3-9601-00A0C9441E20");
  virtual HRESULT LogError(long Severity, BSTR pErrorString, long ErrorCode, long hresult, VARIANT* pExtraInfo) = 0;
};

struct IAMSetErrorLog : IUnknown {
  SCISSEL_INTERFACE_IID("963566DA-BE21-4EAF-88E9-35704F8F52A1");
  virtual HRESULT get_ErrorLog(IAMErrorLog** pVal) = 0;
  virtual HRESULT put_ErrorLog(IAMErrorLog* newVal) = 0;
};

// Every node: its place on the timeline (100 ns units) and its kind.
struct IAMTimelineObj : IUnknown {
  SCISSEL_INTERFACE_IID("78530B77-61F9-11D2-8CAD-00A024580902");
  virtual HRESULT GetStartStop(REFERENCE_TIME* pStart, REFERENCE_TIME* pStop) = 0;
  virtual HRESULT SetStartStop(REFERENCE_TIME Start, REFERENCE_TIME Stop) = 0;
  virtual HRESULT GetTimelineType(TIMELINE_MAJOR_TYPE* pVal) = 0;
  // The timeline that made the node, without a reference.
  virtual HRESULT GetTimelineNoRef(IAMTimeline** ppResult) = 0;
};

// A group: the media type of its output stream and, for video, the output frame rate.
struct IAMTimelineGroup : IUnknown {
  SCISSEL_INTERFACE_IID("9EED4F00-B8A6-11D2-8023-00C0DF10D434");
  virtual HRESULT SetMediaType(AM_MEDIA_TYPE* pmt) = 0;
  virtual HRESULT GetMediaType(AM_MEDIA_TYPE* pmt) = 0;
  virtual HRESULT SetOutputFPS(double FPS) = 0;
  virtual HRESULT GetOutputFPS(double* pFPS) = 0;
};

// A composition (a group is one): an ordered list of tracks.
struct IAMTimelineComp : IUnknown {
  SCISSEL_INTERFACE_IID("EAE58536-622E-11D2-8CAD-00A024580902");
  // Inserts the track at the priority (0 first); -1 appends it after the existing tracks.
  virtual HRESULT VTrackInsBefore(IAMTimelineObj* pVirtualTrack, long Priority) = 0;
  virtual HRESULT VTrackGetCount(long* pVal) = 0;
  virtual HRESULT GetVTrack(IAMTimelineObj** ppVirtualTrack, long Which) = 0;
};

// A track: sources one after another.
struct IAMTimelineTrack : IUnknown {
  SCISSEL_INTERFACE_IID("EAE58538-622E-11D2-8CAD-00A024580902");
  virtual HRESULT SrcAdd(IAMTimelineObj* pSource) = 0;
  virtual HRESULT GetSourcesCount(long* pVal) = 0;
  // The first source starting at or after *pInOut, which becomes its stop; S_FALSE when none.
  virtual HRESULT GetNextSrc(IAMTimelineObj** ppSrc, REFERENCE_TIME* pInOut) = 0;
};

// A source: a media file and the part of it (media times) that fills the node's timeline span.
struct IAMTimelineSrc : IUnknown {
  SCISSEL_INTERFACE_IID("78530B79-61F9-11D2-8CAD-00A024580902");
  virtual HRESULT GetMediaTimes(REFERENCE_TIME* pStart, REFERENCE_TIME* pStop) = 0;
  virtual HRESULT SetMediaTimes(REFERENCE_TIME Start, REFERENCE_TIME Stop) = 0;
  virtual HRESULT GetMediaName(BSTR* pVal) = 0;
  virtual HRESULT SetMediaName(BSTR newVal) = 0;
  // The file the media name must still lead to, unchanged, whenever it is read (an invalid
  // snapshot, the default, checks nothing); a source that finds another fails with
  // HRESULT_FROM_WIN32(ERROR_FILE_INVALID).
  virtual HRESULT GetMediaFile(FILE_SNAPSHOT* pFile) = 0;
  virtual HRESULT SetMediaFile(const FILE_SNAPSHOT& file) = 0;
  // Frame rate assumed for media that does not tell its own.
  virtual HRESULT GetDefaultFPS(double* pFPS) = 0;
  virtual HRESULT SetDefaultFPS(double FPS) = 0;
  virtual HRESULT GetStretchMode(int* pnStretchMode) = 0;
  virtual HRESULT SetStretchMode(int nStretchMode) = 0;
};

struct IAMTimeline : IUnknown {
  SCISSEL_INTERFACE_IID("78530B74-61F9-11D2-8CAD-00A024580902");
  virtual HRESULT CreateEmptyNode(IAMTimelineObj** ppObj, TIMELINE_MAJOR_TYPE Type) = 0;
  // Adds a group node whose media type is set; groups are numbered in the order they are added.
  virtual HRESULT AddGroup(IAMTimelineObj* pGroup) = 0;
  virtual HRESULT GetGroupCount(long* pCount) = 0;
  virtual HRESULT GetGroup(IAMTimelineObj** ppGroup, long WhichGroup) = 0;
  // The latest stop of any source.
  virtual HRESULT GetDuration(REFERENCE_TIME* pDuration) = 0;
};

struct IRenderEngine : IUnknown {
  SCISSEL_INTERFACE_IID("6BEE3A81-66C9-11D2-918F-00C0DF10D434");
  virtual HRESULT SetTimelineObject(IAMTimeline* pTimeline) = 0;
  virtual HRESULT GetTimelineObject(IAMTimeline** ppTimeline) = 0;
  // Builds the graph's front end: one output pin per group, reading the group's sources.
  virtual HRESULT ConnectFrontEnd() = 0;
  virtual HRESULT GetGroupOutputPin(long Group, IPin** ppRenderPin) = 0;
  virtual HRESULT GetFilterGraph(IGraphBuilder** ppFG) = 0;
  // Stops the graph and throws it away with every filter in it.
  virtual HRESULT ScrapIt() = 0;
};
