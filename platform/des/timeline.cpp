/*
 * Implements the timeline object model that the render engine reads. CAMTimeline creates nodes of
 * four kinds and keeps the groups placed in it. CTimelineNode is one class serving group,
 * composition, track and source, and answers QueryInterface only for the interfaces of its kind.
 * Nodes are linked by placing them: VTrackInsBefore puts tracks or compositions into a
 * composition, SrcAdd puts sources into a track, and AddGroup puts a group whose media type is
 * already set into the timeline; TakePlace lets each node be placed once. Each object guards its
 * fields with its own mutex, and walks copy a list under the lock and then visit the entries after
 * it is released.
 */
#include "platform/des/timeline.h"

#include <algorithm>
#include <new>

#include "platform/dshow/formats.h"

namespace {

// The output types the render engine can make: uncompressed RGB pictures and 16-bit PCM.
bool IsRenderableType(const AM_MEDIA_TYPE& mt) {
  // Video passes only as RGB32 or RGB24 with a VIDEOINFOHEADER format block at least that large.
  // The bit count must match the subtype (32 or 24), the width must be 1..16384, and the height
  // must be nonzero within ±16384; a negative height is a top-down bitmap and is accepted.
  if (mt.majortype == MEDIATYPE_Video) {
    if (mt.subtype != MEDIASUBTYPE_RGB32 && mt.subtype != MEDIASUBTYPE_RGB24) return false;
    if (mt.formattype != FORMAT_VideoInfo || mt.cbFormat < sizeof(VIDEOINFOHEADER) || !mt.pbFormat) return false;
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
    const BITMAPINFOHEADER& bih = vih->bmiHeader;
    const int bits = mt.subtype == MEDIASUBTYPE_RGB32 ? 32 : 24;
    return bih.biBitCount == bits && bih.biWidth > 0 && bih.biWidth <= 16384 && bih.biHeight != 0 &&
           bih.biHeight >= -16384 && bih.biHeight <= 16384;
  }
  if (mt.majortype == MEDIATYPE_Audio) {
    if (mt.subtype != MEDIASUBTYPE_PCM || mt.formattype != FORMAT_WaveFormatEx) return false;
    // The size one WORD short of WAVEFORMATEX accepts a format block without the trailing cbSize
    // field; only fields before it are read.
    if (mt.cbFormat < sizeof(WAVEFORMATEX) - sizeof(WORD) || !mt.pbFormat) return false;
    const auto* wfx = reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
    // Block align must be two bytes per channel, so 16-bit stereo needs 4 and six channels need
    // 12; rates run 8000..192000 Hz and channels 1..8.
    return wfx->wFormatTag == WAVE_FORMAT_PCM && wfx->wBitsPerSample == 16 && wfx->nChannels >= 1 &&
           wfx->nChannels <= 8 && wfx->nSamplesPerSec >= 8000 && wfx->nSamplesPerSec <= 192000 &&
           wfx->nBlockAlign == wfx->nChannels * 2;
  }
  return false;
}

// A private identity that only this layer's nodes answer, so a foreign object is refused.
DEFINE_GUID_STR(IID_TimelineNodeSelf, "{5C1D6A70-3E52-4F0B-9A7E-2D41C0B8E611}");

// Finds the concrete node behind an interface by asking for the private identity; returns null for
// null or for any object of another layer. The query's added reference is dropped at once, so the
// pointer is valid only while the caller holds obj.
CTimelineNode* NodeOf(IAMTimelineObj* obj) {
  if (!obj) return nullptr;
  void* self = nullptr;
  if (FAILED(obj->QueryInterface(IID_TimelineNodeSelf, &self)) || !self) return nullptr;
  auto* node = static_cast<CTimelineNode*>(self);
  static_cast<IAMTimelineObj*>(node)->Release();  // the caller holds obj, which keeps the node
  return node;
}

using TimelineObjects = std::vector<CComPtr<IAMTimelineObj>>;

// The length of a list of timeline objects that its owner's lock guards.
HRESULT CountOf(std::mutex& lock, const TimelineObjects& list, long* pCount) {
  if (!pCount) return E_POINTER;
  std::lock_guard guard(lock);
  *pCount = static_cast<long>(list.size());
  return S_OK;
}

// The object at a place of such a list, counted; E_INVALIDARG outside the list.
HRESULT ObjectAt(std::mutex& lock, const TimelineObjects& list, long which, IAMTimelineObj** ppObj) {
  if (!ppObj) return E_POINTER;
  *ppObj = nullptr;
  std::lock_guard guard(lock);
  // Negative places and those at or past the size are refused; on success the caller owns one
  // added reference.
  if (which < 0 || static_cast<size_t>(which) >= list.size()) return E_INVALIDARG;
  *ppObj = list[static_cast<size_t>(which)];
  (*ppObj)->AddRef();
  return S_OK;
}

// A start and stop that the node's lock guards (on the timeline or in the source's media): read
// together, and set together only in order.
HRESULT ReadTimes(std::mutex& lock, const REFERENCE_TIME& start, const REFERENCE_TIME& stop, REFERENCE_TIME* pStart,
                  REFERENCE_TIME* pStop) {
  if (!pStart || !pStop) return E_POINTER;
  std::lock_guard guard(lock);
  *pStart = start;
  *pStop = stop;
  return S_OK;
}

HRESULT WriteTimes(std::mutex& lock, REFERENCE_TIME& start, REFERENCE_TIME& stop, REFERENCE_TIME newStart,
                   REFERENCE_TIME newStop) {
  // Checked before locking: start must not be negative and stop must not come before start, so a
  // zero-length span (start == stop) is allowed. Both values change under one lock, so a reader
  // never sees half an update.
  if (newStart < 0 || newStop < newStart) return E_INVALIDARG;
  std::lock_guard guard(lock);
  start = newStart;
  stop = newStop;
  return S_OK;
}

// The latest stop of the sources below the objects, 0 when they hold none.
REFERENCE_TIME LatestStopOf(const TimelineObjects& objects) {
  REFERENCE_TIME latest = 0;
  for (auto& obj : objects)
    if (CTimelineNode* node = NodeOf(obj)) latest = std::max(latest, node->LatestStop());
  return latest;
}

}  // namespace

// ---- CTimelineNode ----

CTimelineNode::CTimelineNode(TIMELINE_MAJOR_TYPE kind, CAMTimeline* timeline)
    : CUnknown("CTimelineNode", nullptr), m_kind(kind), m_timeline(timeline) {}

HRESULT CTimelineNode::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  // Hands back the raw node pointer with a reference added; NodeOf casts it back and drops that
  // reference.
  if (riid == IID_TimelineNodeSelf) {
    if (!ppv) return E_POINTER;
    NonDelegatingAddRef();
    *ppv = this;
    return S_OK;
  }
  if (riid == IAMTimelineObj::kIID) return GetInterface(static_cast<IAMTimelineObj*>(this), ppv);
  // A group counts as a composition, so it answers both the group and the composition interfaces;
  // a source answers neither.
  if (riid == IAMTimelineGroup::kIID && IsGroup()) return GetInterface(static_cast<IAMTimelineGroup*>(this), ppv);
  if (riid == IAMTimelineComp::kIID && IsComposition()) return GetInterface(static_cast<IAMTimelineComp*>(this), ppv);
  if (riid == IAMTimelineTrack::kIID && IsTrack()) return GetInterface(static_cast<IAMTimelineTrack*>(this), ppv);
  if (riid == IAMTimelineSrc::kIID && IsSource()) return GetInterface(static_cast<IAMTimelineSrc*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

bool CTimelineNode::TakePlace() {
  std::lock_guard lock(m_mutex);
  // Returns true only on the first call, so a node can sit in only one parent; callers refuse
  // every later placement.
  if (m_placed) return false;
  m_placed = true;
  return true;
}

std::vector<CComPtr<IAMTimelineObj>> CTimelineNode::ChildrenSnapshot() {
  std::lock_guard lock(m_mutex);
  // The copy holds its own reference to each child, so callers can walk the children after this
  // lock is dropped without holding it while a child's lock is taken.
  return m_children;
}

REFERENCE_TIME CTimelineNode::LatestStop() {
  if (IsSource()) {
    std::lock_guard lock(m_mutex);
    return m_stop;
  }
  return LatestStopOf(ChildrenSnapshot());
}

HRESULT CTimelineNode::GetStartStop(REFERENCE_TIME* pStart, REFERENCE_TIME* pStop) {
  if (!pStart || !pStop) return E_POINTER;
  // For groups, compositions and tracks the span is computed: start is 0 and stop is the latest
  // source stop below. Sources stopping at 5 and 20 give [0, 20). Times stored through
  // SetStartStop are read back only for sources.
  if (IsComposition() || IsTrack()) {
    // A container spans what it holds.
    *pStart = 0;
    *pStop = LatestStop();
    return S_OK;
  }
  return ReadTimes(m_mutex, m_start, m_stop, pStart, pStop);
}

HRESULT CTimelineNode::SetStartStop(REFERENCE_TIME Start, REFERENCE_TIME Stop) {
  return WriteTimes(m_mutex, m_start, m_stop, Start, Stop);
}

HRESULT CTimelineNode::GetTimelineType(TIMELINE_MAJOR_TYPE* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = m_kind;
  return S_OK;
}

HRESULT CTimelineNode::GetTimelineNoRef(IAMTimeline** ppResult) {
  if (!ppResult) return E_POINTER;
  *ppResult = m_timeline;
  // The pointer handed out is not counted; E_NOINTERFACE reports a node with no timeline.
  return m_timeline ? S_OK : E_NOINTERFACE;
}

HRESULT CTimelineNode::SetMediaType(AM_MEDIA_TYPE* pmt) {
  if (!pmt) return E_POINTER;
  // A type the render engine cannot make is refused before the lock is taken.
  if (!IsRenderableType(*pmt)) return E_INVALIDARG;
  std::lock_guard lock(m_mutex);
  if (m_placed) return E_UNEXPECTED;  // a group's kind is fixed once it is in the timeline
  m_mt = *pmt;
  m_hasType = true;
  return S_OK;
}

HRESULT CTimelineNode::GetMediaType(AM_MEDIA_TYPE* pmt) {
  if (!pmt) return E_POINTER;
  std::lock_guard lock(m_mutex);
  if (!m_hasType) return VFW_E_NOT_CONNECTED;
  // The copy has its own format block, which the caller frees; AddGroup does so with
  // FreeMediaType.
  return CopyMediaType(pmt, &m_mt);
}

HRESULT CTimelineNode::SetOutputFPS(double FPS) {
  // The negated test also refuses NaN, which fails every comparison; accepted rates lie in (0,
  // 1000].
  if (!(FPS > 0) || FPS > 1000) return E_INVALIDARG;
  std::lock_guard lock(m_mutex);
  m_outputFps = FPS;
  return S_OK;
}

HRESULT CTimelineNode::GetOutputFPS(double* pFPS) {
  if (!pFPS) return E_POINTER;
  std::lock_guard lock(m_mutex);
  *pFPS = m_outputFps;
  return S_OK;
}

HRESULT CTimelineNode::VTrackInsBefore(IAMTimelineObj* pVirtualTrack, long Priority) {
  if (!pVirtualTrack) return E_POINTER;
  CTimelineNode* track = NodeOf(pVirtualTrack);
  if (!track) return E_INVALIDARG;
  if (track->Kind() != TIMELINE_MAJOR_TYPE_TRACK && track->Kind() != TIMELINE_MAJOR_TYPE_COMPOSITE) return E_INVALIDARG;
  // Self-insertion is checked before TakePlace, so a refused self-insert does not mark the node as
  // placed; a node already placed elsewhere is refused.
  if (track == this || !track->TakePlace()) return E_INVALIDARG;
  std::lock_guard lock(m_mutex);
  // A negative priority appends, and a larger one is clamped to the end. With three tracks,
  // Priority 1 inserts at index 1 and Priority 10 at index 3.
  const size_t at =
      Priority < 0 ? m_children.size() : std::min<size_t>(static_cast<size_t>(Priority), m_children.size());
  m_children.insert(m_children.begin() + static_cast<std::ptrdiff_t>(at), CComPtr<IAMTimelineObj>(pVirtualTrack));
  return S_OK;
}

HRESULT CTimelineNode::VTrackGetCount(long* pVal) { return CountOf(m_mutex, m_children, pVal); }

HRESULT CTimelineNode::GetVTrack(IAMTimelineObj** ppVirtualTrack, long Which) {
  return ObjectAt(m_mutex, m_children, Which, ppVirtualTrack);
}

HRESULT CTimelineNode::SrcAdd(IAMTimelineObj* pSource) {
  if (!pSource) return E_POINTER;
  CTimelineNode* source = NodeOf(pSource);
  // Only source nodes not yet placed are accepted; sources are appended in call order, not sorted
  // by time.
  if (!source || source->Kind() != TIMELINE_MAJOR_TYPE_SOURCE || !source->TakePlace()) return E_INVALIDARG;
  std::lock_guard lock(m_mutex);
  m_children.emplace_back(pSource);
  return S_OK;
}

// A track keeps its sources in the same children list that a composition uses for tracks, so the
// count shares that code.
HRESULT CTimelineNode::GetSourcesCount(long* pVal) { return VTrackGetCount(pVal); }

HRESULT CTimelineNode::GetNextSrc(IAMTimelineObj** ppSrc, REFERENCE_TIME* pInOut) {
  if (!ppSrc || !pInOut) return E_POINTER;
  *ppSrc = nullptr;
  IAMTimelineObj* best = nullptr;
  REFERENCE_TIME bestStart = 0, bestStop = 0;
  // Scans every child for the earliest start at or after *pInOut; on a tie the first one added
  // wins. Sources [10,20), [0,5), [5,10) with *pInOut 3 yield [5,10) and set *pInOut to 10. The
  // next call yields [10,20) and sets 20, and the one after returns S_FALSE, leaving *pInOut at
  // 20.
  for (auto& child : ChildrenSnapshot()) {
    REFERENCE_TIME start = 0, stop = 0;
    child->GetStartStop(&start, &stop);
    if (start >= *pInOut && (!best || start < bestStart)) {
      best = child;
      bestStart = start;
      bestStop = stop;
    }
  }
  if (!best) return S_FALSE;
  *ppSrc = best;
  best->AddRef();
  *pInOut = bestStop;
  return S_OK;
}

HRESULT CTimelineNode::GetMediaTimes(REFERENCE_TIME* pStart, REFERENCE_TIME* pStop) {
  return ReadTimes(m_mutex, m_mediaStart, m_mediaStop, pStart, pStop);
}

// The same rules as SetStartStop apply: a start that is not negative and a stop not before it, set
// together.
HRESULT CTimelineNode::SetMediaTimes(REFERENCE_TIME Start, REFERENCE_TIME Stop) {
  return WriteTimes(m_mutex, m_mediaStart, m_mediaStop, Start, Stop);
}

HRESULT CTimelineNode::GetMediaName(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  std::lock_guard lock(m_mutex);
  *pVal = SysAllocString(m_mediaName.c_str());
  return *pVal ? S_OK : E_OUTOFMEMORY;
}

HRESULT CTimelineNode::SetMediaName(BSTR newVal) {
  std::lock_guard lock(m_mutex);
  // A null BSTR is stored as an empty name.
  m_mediaName = newVal ? newVal : L"";
  return S_OK;
}

HRESULT CTimelineNode::GetMediaFile(FILE_SNAPSHOT* pFile) {
  if (!pFile) return E_POINTER;
  std::lock_guard lock(m_mutex);
  *pFile = m_mediaFile;
  return S_OK;
}

HRESULT CTimelineNode::SetMediaFile(const FILE_SNAPSHOT& file) {
  std::lock_guard lock(m_mutex);
  m_mediaFile = file;
  return S_OK;
}

HRESULT CTimelineNode::GetDefaultFPS(double* pFPS) {
  if (!pFPS) return E_POINTER;
  std::lock_guard lock(m_mutex);
  *pFPS = m_defaultFps;
  return S_OK;
}

HRESULT CTimelineNode::SetDefaultFPS(double FPS) {
  // Zero is accepted here, unlike for the output rate; the range is [0, 1000].
  if (FPS < 0 || FPS > 1000) return E_INVALIDARG;
  std::lock_guard lock(m_mutex);
  m_defaultFps = FPS;
  return S_OK;
}

HRESULT CTimelineNode::GetStretchMode(int* pnStretchMode) {
  if (!pnStretchMode) return E_POINTER;
  std::lock_guard lock(m_mutex);
  *pnStretchMode = m_stretchMode;
  return S_OK;
}

HRESULT CTimelineNode::SetStretchMode(int nStretchMode) {
  // Only modes from RESIZEF_STRETCH through RESIZEF_PRESERVEASPECTRATIO_NOLETTERBOX are accepted.
  if (nStretchMode < RESIZEF_STRETCH || nStretchMode > RESIZEF_PRESERVEASPECTRATIO_NOLETTERBOX) return E_INVALIDARG;
  std::lock_guard lock(m_mutex);
  m_stretchMode = nStretchMode;
  return S_OK;
}

// ---- CAMTimeline ----

CAMTimeline::CAMTimeline(IUnknown* outer, HRESULT* phr) : CUnknown("CAMTimeline", outer) {
  if (phr) *phr = S_OK;
}

HRESULT CAMTimeline::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IAMTimeline::kIID) return GetInterface(static_cast<IAMTimeline*>(this), ppv);
  if (riid == IAMSetErrorLog::kIID) return GetInterface(static_cast<IAMSetErrorLog*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CAMTimeline::CreateEmptyNode(IAMTimelineObj** ppObj, TIMELINE_MAJOR_TYPE Type) {
  if (!ppObj) return E_POINTER;
  *ppObj = nullptr;
  switch (Type) {
    case TIMELINE_MAJOR_TYPE_GROUP:
    case TIMELINE_MAJOR_TYPE_COMPOSITE:
    case TIMELINE_MAJOR_TYPE_TRACK:
    case TIMELINE_MAJOR_TYPE_SOURCE:
      break;
    case TIMELINE_MAJOR_TYPE_TRANSITION:
    case TIMELINE_MAJOR_TYPE_EFFECT:
      return E_NOTIMPL;  // the render engine mixes no transitions or effects
    default:
      return E_INVALIDARG;
  }
  // The node starts with one reference, which the caller receives; placing it later adds the
  // parent's own reference.
  auto* node = new (std::nothrow) CTimelineNode(Type, this);
  if (!node) return E_OUTOFMEMORY;
  node->NonDelegatingAddRef();
  *ppObj = static_cast<IAMTimelineObj*>(node);
  return S_OK;
}

HRESULT CAMTimeline::AddGroup(IAMTimelineObj* pGroup) {
  if (!pGroup) return E_POINTER;
  CTimelineNode* group = NodeOf(pGroup);
  if (!group || group->Kind() != TIMELINE_MAJOR_TYPE_GROUP) return E_INVALIDARG;
  AM_MEDIA_TYPE mt{};
  if (FAILED(group->GetMediaType(&mt))) return E_INVALIDARG;  // a group needs its type first
  FreeMediaType(mt);
  // The type is checked before TakePlace, so a refused group stays unplaced and can be added once
  // its type is set; after placing, SetMediaType refuses changes.
  if (!group->TakePlace()) return E_INVALIDARG;
  std::lock_guard lock(m_mutex);
  m_groups.emplace_back(pGroup);
  return S_OK;
}

HRESULT CAMTimeline::GetGroupCount(long* pCount) { return CountOf(m_mutex, m_groups, pCount); }

HRESULT CAMTimeline::GetGroup(IAMTimelineObj** ppGroup, long WhichGroup) {
  return ObjectAt(m_mutex, m_groups, WhichGroup, ppGroup);
}

HRESULT CAMTimeline::GetDuration(REFERENCE_TIME* pDuration) {
  if (!pDuration) return E_POINTER;
  TimelineObjects groups;
  {
    std::lock_guard lock(m_mutex);
    groups = m_groups;
  }
  *pDuration = LatestStopOf(groups);
  return S_OK;
}

HRESULT CAMTimeline::get_ErrorLog(IAMErrorLog** pVal) {
  if (!pVal) return E_POINTER;
  std::lock_guard lock(m_mutex);
  *pVal = m_errorLog;
  // The caller receives its own reference, or null when no log is set.
  if (*pVal) (*pVal)->AddRef();
  return S_OK;
}

HRESULT CAMTimeline::put_ErrorLog(IAMErrorLog* newVal) {
  std::lock_guard lock(m_mutex);
  m_errorLog = newVal;
  return S_OK;
}

HRESULT CAMTimeline::LogError(HRESULT hr, const wchar_t* text) {
  // The log is fetched with its own reference, so it stays alive even if put_ErrorLog replaces it
  // during the call.
  CComPtr<IAMErrorLog> log;
  get_ErrorLog(&log);
  if (log) {
    BSTR message = SysAllocString(text);
    // The first argument is fixed at 2 and hr fills both numeric fields; the message string is
    // freed after the call. Returning hr lets a caller write return LogError(hr, text).
    log->LogError(2, message, static_cast<long>(hr), static_cast<long>(hr), nullptr);
    SysFreeString(message);
  }
  return hr;
}
