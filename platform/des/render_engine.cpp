/*
 * Turns a timeline into a filter graph with one source filter per group. For each group it reads
 * the media type, frame rate and sources into a plan, refuses what it cannot play (video not
 * stretched, audio played at another speed, overlapping sources), opens every source once, and
 * adds a group source whose output pin is kept by group index. The engine's lock guards the
 * timeline, the graph and the pins. A built graph is reused until ScrapIt, and SetTimelineObject
 * is refused while it exists. Failures after the graph is created go through Fail, which drops the
 * graph and logs to the timeline's error log if one is set.
 */
#include "platform/des/render_engine.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <string>

#include "platform/com/classes.h"
#include "platform/des/timeline.h"
#include "platform/dshow/control.h"
#include "platform/dshow/runtime.h"
#include "platform/dshow/uuids.h"

namespace {

// Audio sources must fill their timeline span at normal speed, within this much.
constexpr REFERENCE_TIME kAudioSpanSlack = 10000;  // 1 ms

// Collects the sources of a composition or track, depth first.
HRESULT CollectSources(IAMTimelineObj* node, std::vector<CComPtr<IAMTimelineObj>>* sources) {
  TIMELINE_MAJOR_TYPE kind;
  HRESULT hr = node->GetTimelineType(&kind);
  if (FAILED(hr)) return hr;
  if (kind == TIMELINE_MAJOR_TYPE_TRACK) {
    CComQIPtr<IAMTimelineTrack> track(node);
    if (!track) return E_NOINTERFACE;
    // The track answers with its sources in order, each moving the position on; an answer that
    // does not move it (a source whose times are damaged) ends the walk, as does having seen
    // every source the track holds, so no answer can keep the walk going.
    long held = 0;
    hr = track->GetSourcesCount(&held);
    if (FAILED(hr)) return hr;
    // The walk starts at 0, so the first answer is the track's earliest source.
    REFERENCE_TIME at = 0;
    for (long seen = 0; seen < held; ++seen) {
      CComPtr<IAMTimelineObj> src;
      const REFERENCE_TIME before = at;
      hr = track->GetNextSrc(&src, &at);
      if (FAILED(hr)) return hr;
      if (hr != S_OK || !src) return S_OK;
      sources->push_back(src);
      if (at <= before) return S_OK;
    }
    return S_OK;
  }
  // Anything that is not a track is walked as a composition, its tracks in index order, each of
  // which may itself be a composition and recurse.
  CComQIPtr<IAMTimelineComp> comp(node);
  if (!comp) return E_NOINTERFACE;
  long count = 0;
  // A failed count leaves count at 0, so no track is walked.
  comp->VTrackGetCount(&count);
  for (long i = 0; i < count; ++i) {
    CComPtr<IAMTimelineObj> child;
    hr = comp->GetVTrack(&child, i);
    if (SUCCEEDED(hr)) hr = CollectSources(child, sources);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// Fills one segment and the stretch mode from a source node; on the first failure it returns with
// the segment partly filled. A null media name becomes an empty path, which ReadGroupPlan rejects.
HRESULT ReadSegment(IAMTimelineObj* node, des::GroupSegment* s, int* stretchMode) {
  CComQIPtr<IAMTimelineSrc> src(node);
  if (!src) return E_NOINTERFACE;
  HRESULT hr = node->GetStartStop(&s->start, &s->stop);
  if (SUCCEEDED(hr)) hr = src->GetMediaTimes(&s->mediaStart, &s->mediaStop);
  if (SUCCEEDED(hr)) hr = src->GetDefaultFPS(&s->defaultFps);
  if (SUCCEEDED(hr)) hr = src->GetStretchMode(stretchMode);
  if (SUCCEEDED(hr)) hr = src->GetMediaFile(&s->file);
  if (FAILED(hr)) return hr;
  BSTR name = nullptr;
  hr = src->GetMediaName(&name);
  if (FAILED(hr)) return hr;
  s->path = name ? name : L"";
  SysFreeString(name);
  return S_OK;
}

}  // namespace

CRenderEngine::CRenderEngine(IUnknown* outer, HRESULT* phr) : CUnknown("CRenderEngine", outer) {
  if (phr) *phr = S_OK;
}

CRenderEngine::~CRenderEngine() { ScrapIt(); }

HRESULT CRenderEngine::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IRenderEngine::kIID) return GetInterface(static_cast<IRenderEngine*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CRenderEngine::SetTimelineObject(IAMTimeline* pTimeline) {
  CAutoLock lock(&m_lock);
  if (m_graph) return VFW_E_WRONG_STATE;  // scrap the graph before changing its timeline
  m_timeline = pTimeline;
  return S_OK;
}

HRESULT CRenderEngine::GetTimelineObject(IAMTimeline** ppTimeline) {
  if (!ppTimeline) return E_POINTER;
  CAutoLock lock(&m_lock);
  *ppTimeline = m_timeline;
  if (*ppTimeline) (*ppTimeline)->AddRef();
  return S_OK;
}

HRESULT CRenderEngine::ReadGroupPlan(IAMTimelineObj* group, REFERENCE_TIME duration, des::GroupPlan* plan) {
  if (!group || !plan) return E_POINTER;
  CComQIPtr<IAMTimelineGroup> g(group);
  if (!g) return E_NOINTERFACE;
  AM_MEDIA_TYPE mt{};
  HRESULT hr = g->GetMediaType(&mt);
  if (FAILED(hr)) return hr;
  // plan->mt keeps its own copy, so the block GetMediaType allocated is freed here.
  plan->mt = mt;
  FreeMediaType(mt);
  hr = g->GetOutputFPS(&plan->fps);
  if (FAILED(hr)) return hr;
  plan->duration = duration;
  const bool video = plan->mt.majortype == MEDIATYPE_Video;

  std::vector<CComPtr<IAMTimelineObj>> nodes;
  hr = CollectSources(group, &nodes);
  if (FAILED(hr)) return hr;
  plan->segments.clear();
  for (auto& node : nodes) {
    des::GroupSegment s;
    int stretch = RESIZEF_STRETCH;
    hr = ReadSegment(node, &s, &stretch);
    if (FAILED(hr)) return hr;
    if (s.stop <= s.start) continue;  // an empty span shows nothing
    if (s.path.empty() || s.mediaStop <= s.mediaStart) return E_INVALIDARG;
    if (video && stretch != RESIZEF_STRETCH) return E_NOTIMPL;
    // Media and timeline spans may differ by at most 1 ms: a 10 s span showing 10.0005 s of media
    // passes (0.5 ms), and one showing 10.002 s gives E_NOTIMPL.
    if (!video && std::llabs((s.mediaStop - s.mediaStart) - (s.stop - s.start)) > kAudioSpanSlack) return E_NOTIMPL;
    plan->segments.push_back(std::move(s));
  }
  // Sorting by start lets each segment be checked only against the one before it: [0 s, 5 s) then
  // [4 s, 8 s) overlap and fail, while [5 s, 8 s) touches and passes.
  std::sort(plan->segments.begin(), plan->segments.end(),
            [](const des::GroupSegment& a, const des::GroupSegment& b) { return a.start < b.start; });
  for (size_t n = 1; n < plan->segments.size(); ++n)
    if (plan->segments[n].start < plan->segments[n - 1].stop) return E_NOTIMPL;  // no mixing of sources
  return S_OK;
}

// Clears the pins, stops and drops the graph, and logs the text at severity 2 with hr as both
// codes. It returns hr, so each caller can return Fail(...) directly.
HRESULT CRenderEngine::Fail(HRESULT hr, const wchar_t* text) {
  m_groupPins.clear();
  if (m_graph) {
    CComQIPtr<IMediaControl> control(m_graph);
    if (control) control->Stop();
    m_graph = nullptr;
  }
  CComQIPtr<IAMSetErrorLog> logged(m_timeline);
  if (logged) {
    CComPtr<IAMErrorLog> log;
    logged->get_ErrorLog(&log);
    if (log) {
      BSTR message = SysAllocString(text);
      log->LogError(2, message, static_cast<long>(hr), static_cast<long>(hr), nullptr);
      SysFreeString(message);
    }
  }
  return hr;
}

HRESULT CRenderEngine::ConnectFrontEnd() {
  CAutoLock lock(&m_lock);
  if (!m_timeline) return E_INVALIDARG;
  if (m_graph) return S_OK;  // already built for this timeline
  HRESULT hr = RegisterStreamingRuntime();
  if (FAILED(hr)) return hr;
  hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                        reinterpret_cast<void**>(&m_graph));
  if (FAILED(hr)) return Fail(hr, L"The filter graph could not be created");
  // The graph writes files: it runs as fast as its filters go, on no clock.
  CComQIPtr<IMediaFilter> timing(m_graph);
  if (timing) timing->SetSyncSource(nullptr);

  REFERENCE_TIME duration = 0;
  long groups = 0;
  // Neither result is checked; a failed group count leaves 0 and ends in the "no group" failure.
  m_timeline->GetDuration(&duration);
  m_timeline->GetGroupCount(&groups);
  if (groups <= 0) return Fail(E_INVALIDARG, L"The timeline has no group");
  for (long i = 0; i < groups; ++i) {
    CComPtr<IAMTimelineObj> group;
    des::GroupPlan plan;
    hr = m_timeline->GetGroup(&group, i);
    if (SUCCEEDED(hr)) hr = ReadGroupPlan(group, duration, &plan);
    if (FAILED(hr)) return Fail(hr, L"A group of the timeline cannot be rendered");
    // Every file is opened here, before its filter is made, so a source that cannot be read fails
    // the build instead of the playback.
    hr = des::CheckGroupSources(plan);
    if (FAILED(hr)) return Fail(hr, L"A source of the timeline cannot be read");

    HRESULT made = S_OK;
    auto* source = new (std::nothrow) des::CGroupSource(std::move(plan), &made);
    if (!source) return Fail(E_OUTOFMEMORY, L"Out of memory");
    // The temporary reference keeps the filter alive while the CComPtr takes its own, then is
    // given back. The CComPtr is left as the only owner, so every early Fail below frees the
    // filter.
    source->NonDelegatingAddRef();
    CComPtr<IBaseFilter> filter(static_cast<IBaseFilter*>(source));
    source->NonDelegatingRelease();
    if (FAILED(made)) return Fail(made, L"A group source could not be made");
    const std::wstring name = L"Group " + std::to_wstring(i);
    hr = m_graph->AddFilter(filter, name.c_str());
    if (FAILED(hr)) return Fail(hr, L"A group source could not be added to the graph");
    // Pins are stored in group order, so GetGroupOutputPin's index is the timeline's group number.
    m_groupPins.emplace_back(source->OutputPin());
  }
  return S_OK;
}

HRESULT CRenderEngine::GetGroupOutputPin(long Group, IPin** ppRenderPin) {
  if (!ppRenderPin) return E_POINTER;
  *ppRenderPin = nullptr;
  CAutoLock lock(&m_lock);
  if (!m_graph) return E_UNEXPECTED;
  // Valid indexes run from 0 to the group count minus one.
  if (Group < 0 || static_cast<size_t>(Group) >= m_groupPins.size()) return E_INVALIDARG;
  *ppRenderPin = m_groupPins[static_cast<size_t>(Group)];
  (*ppRenderPin)->AddRef();
  return S_OK;
}

HRESULT CRenderEngine::GetFilterGraph(IGraphBuilder** ppFG) {
  if (!ppFG) return E_POINTER;
  CAutoLock lock(&m_lock);
  *ppFG = m_graph;
  if (!*ppFG) return E_UNEXPECTED;
  (*ppFG)->AddRef();
  return S_OK;
}

// The graph and pins are taken out under the lock; the graph is then stopped and emptied with the
// lock released. With no graph this does nothing and returns S_OK.
HRESULT CRenderEngine::ScrapIt() {
  CComPtr<IGraphBuilder> graph;
  {
    CAutoLock lock(&m_lock);
    m_groupPins.clear();
    graph.Attach(m_graph.Detach());
  }
  if (!graph) return S_OK;
  CComQIPtr<IMediaControl> control(graph);
  if (control) control->Stop();
  // Empty the graph, so a caller still holding it holds no filter of ours.
  for (;;) {
    CComPtr<IEnumFilters> filters;
    if (FAILED(graph->EnumFilters(&filters)) || !filters) break;
    CComPtr<IBaseFilter> first;
    ULONG fetched = 0;
    if (filters->Next(1, &first, &fetched) != S_OK || !first) break;
    if (FAILED(graph->RemoveFilter(first))) break;
  }
  return S_OK;
}

// Both classes are registered only on the first call; the streaming runtime is registered on every
// call, and its result is returned.
HRESULT RegisterEditingServices() {
  static std::once_flag once;
  std::call_once(once, [] {
    CoRegisterClass(CLSID_AMTimeline, MakeClassCreator<CAMTimeline>());
    CoRegisterClass(CLSID_RenderEngine, MakeClassCreator<CRenderEngine>());
  });
  return RegisterStreamingRuntime();
}
