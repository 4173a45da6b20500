// The render engine: reads a timeline and builds a filter graph whose front end has one output pin
// per group (a group source filter each); what follows the pins is the caller's.
#pragma once

#include <vector>

#include "platform/atl/comptr.h"
#include "platform/des/editing.h"
#include "platform/des/group_source.h"

class CRenderEngine : public CUnknown, public IRenderEngine {
 public:
  CRenderEngine(IUnknown* outer, HRESULT* phr);
  // Scraps a graph still held, which stops it and joins its threads.
  ~CRenderEngine() override;

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT SetTimelineObject(IAMTimeline* pTimeline) override;
  HRESULT GetTimelineObject(IAMTimeline** ppTimeline) override;
  HRESULT ConnectFrontEnd() override;
  HRESULT GetGroupOutputPin(long Group, IPin** ppRenderPin) override;
  HRESULT GetFilterGraph(IGraphBuilder** ppFG) override;
  HRESULT ScrapIt() override;

  // The plan of one group as read from the timeline; an error for what the engine cannot render
  // (overlapping sources, a source without a file or span, audio played at another speed).
  static HRESULT ReadGroupPlan(IAMTimelineObj* group, REFERENCE_TIME duration, des::GroupPlan* plan);

 private:
  HRESULT Fail(HRESULT hr, const wchar_t* text);

  CCritSec m_lock;
  CComPtr<IAMTimeline> m_timeline;
  CComPtr<IGraphBuilder> m_graph;
  std::vector<CComPtr<IPin>> m_groupPins;
};

// Makes the timeline and the render engine available to CoCreateInstance (once per process).
HRESULT RegisterEditingServices();
