// Test graphs over the streaming runtime: a sink that reads back the frame index of every RGB
// picture and keeps every PCM sample, a pull source that hands a file to a splitter through
// IAsyncReader, and helpers that build, run and seek a graph of kit filters.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/atl/comptr.h"
#include "platform/dshow/dshow.h"
#include "platform/dshow/renderer.h"

namespace kit_test {

struct SinkRecord {
  std::vector<int> frames;                 // painted index of each picture (-1 unreadable)
  std::vector<REFERENCE_TIME> frameTimes;  // start time of each picture
  std::vector<int16_t> pcm;                // every sample, interleaved
  REFERENCE_TIME firstAudio = -1;
  int rate = 0;
  int channels = 0;
  int segments = 0;
  int endOfStreams = 0;
};

class CCollectingSink : public CBaseRenderer {
 public:
  explicit CCollectingSink(HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT DoRenderSample(IMediaSample* sample) override;
  HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  SinkRecord Record();
  size_t FrameCount();
  void Reset();
  // Slows rendering down so that a test can act while the graph runs.
  std::atomic<int> delayMs{0};

 private:
  std::mutex m_lock;
  SinkRecord m_record;
  bool m_flushed = false;
};

struct TestGraph {
  CComPtr<IGraphBuilder> graph;
  CComPtr<IMediaControl> control;
  CComPtr<IMediaEvent> events;
  CComPtr<IMediaSeeking> seeking;
  std::vector<CCollectingSink*> sinks;  // held by the graph
  CCollectingSink* video = nullptr;
  CCollectingSink* audio = nullptr;
  int textStreams = 0;

  TestGraph();
  // Adds a filter created by class id; nullptr when it cannot be created or added.
  CComPtr<IBaseFilter> Add(REFCLSID clsid, const wchar_t* name);
  // Connects every output pin of the filter down to a sink through the kit's decoders.
  HRESULT RenderOutputs(IBaseFilter* filter);
  // Runs until completion: the event code, or 0 on a timeout.
  LONG RunToEnd(LONG timeoutMs = 20000);
};

// The filter's output pins in its order.
std::vector<CComPtr<IPin>> OutputPins(IBaseFilter* filter);

// A file source that offers its bytes through IAsyncReader as (Stream, subtype).
CComPtr<IBaseFilter> MakePullSource(const std::wstring& path, const GUID& subtype, HRESULT* phr);

}  // namespace kit_test
