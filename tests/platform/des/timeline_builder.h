// Builds timelines for the tests the way the converter does: groups with their types, one track
// per source, and graphs that end each group pin in a sink that reads the painted frame indices
// and keeps the sound.
#pragma once

#include <string>
#include <vector>

#include "platform/atl/comptr.h"
#include "platform/des/editing.h"
#include "platform/dshow/mediatype.h"
#include "tests/platform/kit/graph_support.h"

namespace des_test {

CMediaType VideoGroupType(int width, int height);
CMediaType AudioGroupType(int rate, int channels);

struct SourceSpan {
  std::string path;
  double mediaStart = 0, mediaStop = 0;        // seconds
  double timelineStart = 0, timelineStop = 0;  // seconds
};

// A timeline with a video group (size, fps) and, when audioRate > 0, an audio group; each span
// goes onto its own track of the video group and, when audio is wanted, of the audio group.
struct TimelineSpec {
  int width = 352, height = 288;
  double fps = 30;
  int audioRate = 44100, audioChannels = 2;
  std::vector<SourceSpan> video;
  std::vector<SourceSpan> audio;
};
CComPtr<IAMTimeline> BuildTimeline(const TimelineSpec& spec);

// The render engine's graph for the timeline with every group pin connected to a collecting sink.
struct RenderedTimeline {
  HRESULT hr = E_FAIL;  // of ConnectFrontEnd
  CComPtr<IRenderEngine> engine;
  CComPtr<IGraphBuilder> graph;
  std::vector<kit_test::CCollectingSink*> sinks;  // held by the graph, one per group
  // Runs to the end; the events the graph sent (EC_COMPLETE, EC_ERRORABORT, ...).
  std::vector<LONG> Run(LONG timeoutMs = 30000);
};
RenderedTimeline Render(IAMTimeline* timeline);

}  // namespace des_test
