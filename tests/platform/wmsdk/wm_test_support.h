// Shared pieces of the Windows Media tests: painted picture and tone samples for a push source
// and a graph that runs to its end (temporary folders and damaged copies come from the kit tests).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/atl/comptr.h"
#include "platform/dshow/dshow.h"
#include "tests/engine/TestSource.h"
#include "tests/platform/kit/graph_support.h"
#include "tests/platform/kit/kit_test_support.h"

namespace wm_test {

using kit_test::TempFolder;

// Bottom-up RGB32 pictures painting indexes 0..count-1 at the given rate.
std::vector<SampleStep> PaintedFrames(int width, int height, int count, int fpsNum, int fpsDen);
// Interleaved 16-bit tone blocks of 0.1 s for the given length.
std::vector<SampleStep> ToneBlocks(int rate, int channels, double seconds);

// Runs the graph until an event ends it: EC_COMPLETE, EC_ERRORABORT (its HRESULT in *param), or
// 0 on a timeout. The graph is stopped afterwards.
LONG RunGraph(IGraphBuilder* graph, LONG_PTR* param = nullptr, LONG timeoutMs = 30000);

// Adds a push source playing the steps (held by the graph).
CComPtr<IBaseFilter> AddTestSource(IGraphBuilder* graph, const CMediaType& mt, std::vector<SampleStep> steps,
                                   const wchar_t* name);

// Connects each output of a decoding source straight to a collecting sink (first video, first
// audio), as TestGraph::RenderOutputs does through decoders.
HRESULT ConnectToSinks(kit_test::TestGraph& g, IBaseFilter* source);

// Adds the WM ASF Reader with the file loaded; nullptr when it cannot load it.
CComPtr<IBaseFilter> AddAsfReader(kit_test::TestGraph& g, const std::string& path, HRESULT* phr = nullptr);

}  // namespace wm_test
