/*
 * Tests the filter graph manager end to end with the test filters. Chain builds source, transform
 * and sink through the graph's own calls. Each test drives the chain through IMediaControl,
 * IMediaEventEx and IMediaSeeking and checks the sink's collected samples, event codes and states.
 * The tests cover running, pausing, stopping, seeking, mid-stream failure, reconnection,
 * membership, window notification, release while running, enumerators, seeking formats, answered
 * interfaces and aggregation. Chain's destructor stops the graph before dropping the interfaces
 * and the graph, and releases the filters' own references last.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/atl/comptr.h"
#include "platform/com/classes.h"
#include "platform/dshow/filtergraph.h"
#include "platform/dshow/runtime.h"
#include "platform/win/messages.h"
#include "tests/platform/dshow/media_time_checks.h"
#include "tests/platform/dshow/test_filters.h"

namespace {

// A source -> transform -> sink graph built through the graph's own calls.
struct Chain {
  CComPtr<IGraphBuilder> graph;
  CComQIPtr<IMediaControl> control;
  CComQIPtr<IMediaEventEx> events;
  CComQIPtr<IMediaSeeking> seeking;
  TestSource* src;
  TestTransform* xf;
  TestSink* sink;

  // The runtime is registered before the graph is created. The three interfaces are queried from
  // the same graph, and the source sends count samples.
  explicit Chain(int count = 10) {
    RegisterStreamingRuntime();
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, &graph.p), S_OK);
    control = graph.p;
    events = graph.p;
    seeking = graph.p;
    src = NewFilter<TestSource>(count);
    xf = NewFilter<TestTransform>();
    sink = NewFilter<TestSink>();
    EXPECT_EQ(graph->AddFilter(src, L"Source"), S_OK);
    EXPECT_EQ(graph->AddFilter(xf, L"Transform"), S_OK);
    EXPECT_EQ(graph->AddFilter(sink, L"Sink"), S_OK);
    EXPECT_EQ(graph->ConnectDirect(src->GetPin(0), xf->GetPin(0), nullptr), S_OK);
    EXPECT_EQ(graph->ConnectDirect(xf->GetPin(1), sink->GetPin(0), nullptr), S_OK);
  }
  // Stopping first ends the streaming threads before the graph and filters lose their references.
  ~Chain() {
    if (control) control->Stop();
    control.Release();
    events.Release();
    seeking.Release();
    graph.Release();
    src->Release();
    xf->Release();
    sink->Release();
  }
  // Next event within the timeout, or 0.
  LONG NextEvent(LONG ms, LONG_PTR* p1 = nullptr) {
    // Returns 0 on timeout. The parameters are freed before returning, so p1 is good only as a
    // plain value, such as an HRESULT.
    LONG code = 0;
    LONG_PTR a = 0, b = 0;
    if (events->GetEvent(&code, &a, &b, ms) != S_OK) return 0;
    events->FreeEventParams(code, a, b);
    if (p1) *p1 = a;
    return code;
  }
};

TEST(FilterGraph, RunsEverySampleInOrderAndCompletesOnce) {
  Chain c(12);
  ASSERT_EQ(c.control->Run(), S_OK);
  LONG code = 0;
  // WaitForCompletion leaves EC_COMPLETE queued, so NextEvent reads it once more and then nothing.
  ASSERT_EQ(c.events->WaitForCompletion(5000, &code), S_OK);
  EXPECT_EQ(code, EC_COMPLETE);
  auto got = c.sink->Samples();
  ASSERT_EQ(got.size(), 12u);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(got[i].value, 100 + i);
    EXPECT_EQ(got[i].start, i * kTestFrame);
    EXPECT_EQ(got[i].stop, (i + 1) * kTestFrame);
  }
  EXPECT_EQ(c.NextEvent(1000), EC_COMPLETE);
  EXPECT_EQ(c.NextEvent(100), 0);

  LONGLONG duration = 0;
  ASSERT_EQ(c.seeking->GetDuration(&duration), S_OK);
  // The duration is the source's 12 frames, and the graph still reports Running after completion.
  EXPECT_EQ(duration, 12 * kTestFrame);
  OAFilterState state;
  EXPECT_EQ(c.control->GetState(1000, &state), S_OK);
  EXPECT_EQ(state, State_Running);
}

TEST(FilterGraph, WithoutAClockRunsAsFastAsFiltersAllow) {
  // 400 frames are 16 s of stream time: only a graph that does not wait for a clock ends in time.
  Chain c(400);
  CComQIPtr<IMediaFilter> media(c.graph.p);
  // A null sync source removes the clock; the 8 s wait is half the stream's time.
  ASSERT_EQ(media->SetSyncSource(nullptr), S_OK);
  ASSERT_EQ(c.control->Run(), S_OK);
  LONG code = 0;
  ASSERT_EQ(c.events->WaitForCompletion(8000, &code), S_OK);
  EXPECT_EQ(code, EC_COMPLETE);
  EXPECT_EQ(c.sink->Samples().size(), 400u);
  CComPtr<IReferenceClock> clock;
  media->GetSyncSource(&clock);
  EXPECT_EQ(clock.p, nullptr);
}

TEST(FilterGraph, PauseRunStopAndWrongStates) {
  Chain c(1000);
  // A 2 ms delay per sample keeps the source running through the state changes below.
  c.src->Stream()->m_delayMs = 2;
  ASSERT_EQ(c.control->Pause(), S_OK);
  OAFilterState state;
  c.control->GetState(0, &state);
  EXPECT_EQ(state, State_Paused);
  // Paused: the sink holds the first sample and renders nothing.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(c.sink->Samples().empty());
  // Connecting and removing filters are refused while paused.
  EXPECT_EQ(c.graph->ConnectDirect(c.src->GetPin(0), c.xf->GetPin(0), nullptr), VFW_E_WRONG_STATE);
  EXPECT_EQ(c.graph->RemoveFilter(c.xf), VFW_E_WRONG_STATE);
  ASSERT_EQ(c.control->Run(), S_OK);
  ASSERT_TRUE(c.sink->WaitForSamples(3));
  ASSERT_EQ(c.control->Pause(), S_OK);
  ASSERT_EQ(c.control->Run(), S_OK);
  ASSERT_TRUE(c.sink->WaitForSamples(6));
  ASSERT_EQ(c.control->Stop(), S_OK);
  LONG code;
  // WaitForCompletion is refused once the graph is stopped.
  EXPECT_EQ(c.events->WaitForCompletion(0, &code), VFW_E_WRONG_STATE);
  // The order held through pause and resume.
  auto got = c.sink->Samples();
  // Values are compared modulo 256; for example, the 201st sample has 300 & 0xFF = 44.
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].value, static_cast<int>((100 + i) & 0xFF));
  // Stopped again: connections can change.
  EXPECT_EQ(c.graph->Disconnect(c.xf->GetPin(1)), S_OK);
  EXPECT_EQ(c.graph->Disconnect(c.sink->GetPin(0)), S_OK);
}

TEST(FilterGraph, StopWhileDownstreamBlocksDoesNotDeadlock) {
  Chain c(1000);
  // The sink blocks in its receive, so Stop has to unblock the source thread and join it.
  c.sink->block = true;
  ASSERT_EQ(c.control->Run(), S_OK);
  ASSERT_TRUE(c.sink->WaitBlocked());
  // The source is now stuck in GetBuffer or in the transform's delivery.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(c.control->Stop(), S_OK);
  EXPECT_FALSE(c.src->Stream()->ThreadExists());
}

TEST(FilterGraph, SeekWhileRunningFlushesAndStartsNewSegment) {
  Chain c(1000);
  c.src->Stream()->m_delayMs = 2;
  ASSERT_EQ(c.control->Run(), S_OK);
  ASSERT_TRUE(c.sink->WaitForSamples(3));
  LONGLONG pos = 500 * kTestFrame;
  // Seeking to frame 500 while running flushes the chain at least once before new samples arrive.
  ASSERT_EQ(c.seeking->SetPositions(&pos, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
  EXPECT_GE(c.sink->flushes, 1);
  size_t before = c.sink->Samples().size();
  ASSERT_TRUE(c.sink->WaitForSamples(before + 3));
  c.control->Stop();
  auto got = c.sink->Samples();
  // After the seek: sample 500 first, its time restarting at 0 in the new segment.
  auto it = std::find_if(got.begin(), got.end(), [](const ReceivedSample& s) { return s.mediaStart == 500; });
  ASSERT_NE(it, got.end());
  EXPECT_EQ(it->start, 0);
  EXPECT_EQ(c.sink->segmentStarts.back(), 500 * kTestFrame);
  // Every sample after frame 500 follows its predecessor by one media frame, so nothing is lost or
  // repeated after the seek.
  for (auto next = it + 1; next != got.end(); ++next) EXPECT_EQ(next->mediaStart, (next - 1)->mediaStart + 1);
}

TEST(FilterGraph, CurrentPositionFollowsSeeksAndRendering) {
  Chain c(1000);
  ASSERT_EQ(c.control->Pause(), S_OK);
  LONGLONG pos = 300 * kTestFrame, current = -1;
  ASSERT_EQ(c.seeking->SetPositions(&pos, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
  // Nothing rendered yet while paused: the position is where the source was sent.
  ASSERT_EQ(c.seeking->GetCurrentPosition(&current), S_OK);
  // While paused after a seek, the position is the seek target itself.
  EXPECT_EQ(current, pos);
  ASSERT_EQ(c.control->Run(), S_OK);
  ASSERT_TRUE(c.sink->WaitForSamples(3));
  ASSERT_EQ(c.seeking->GetCurrentPosition(&current), S_OK);
  // At least three samples rendered from 300, so the position is at least two frames past it and
  // before the end.
  EXPECT_GE(current, pos + 2 * kTestFrame);
  EXPECT_LT(current, 1000 * kTestFrame);
}

// A sink or a transform that fails mid-stream: the application hears it at once, and no
// completion follows.
class FailingFilter : public ::testing::TestWithParam<bool> {};

// failAt 3 lets three samples reach the sink. The abort then reaches WaitForCompletion and the
// queue with the failing filter's HRESULT: E_OUTOFMEMORY from the transform, E_FAIL from the sink.
TEST_P(FailingFilter, AbortsAtOnce) {
  const bool failInTransform = GetParam();
  Chain c(50);
  if (failInTransform)
    c.xf->failAt = 3;
  else
    c.sink->failAt = 3;
  ASSERT_EQ(c.control->Run(), S_OK);
  LONG code = 0;
  ASSERT_EQ(c.events->WaitForCompletion(5000, &code), S_OK);
  EXPECT_EQ(code, EC_ERRORABORT);
  LONG_PTR hr = 0;
  EXPECT_EQ(c.NextEvent(1000, &hr), EC_ERRORABORT);
  EXPECT_EQ(static_cast<HRESULT>(hr), failInTransform ? E_OUTOFMEMORY : E_FAIL);
  EXPECT_EQ(c.NextEvent(100), 0);  // no EC_COMPLETE after an abort
  EXPECT_EQ(c.sink->Samples().size(), 3u);
}
INSTANTIATE_TEST_SUITE_P(FilterGraph, FailingFilter, ::testing::Values(false, true));

TEST(FilterGraph, ReconnectKeepsOrRestoresTheConnection) {
  Chain c(3);
  IPin* out = c.xf->GetPin(1);
  // Reconnect on a connected output keeps the connection. ReconnectEx with the raw subtype fails,
  // and the graph restores the cooked connection.
  EXPECT_EQ(c.graph->Reconnect(out), S_OK);
  EXPECT_TRUE(c.sink->GetPin(0)->IsConnected());
  CComQIPtr<IFilterGraph2> graph2(c.graph.p);
  CMediaType refused(&MEDIATYPE_Stream);
  refused.SetSubtype(&MEDIASUBTYPE_TestRaw);
  refused.SetFormatType(&FORMAT_None);
  EXPECT_TRUE(FAILED(graph2->ReconnectEx(out, &refused)));
  // The old connection is back, with its type.
  AM_MEDIA_TYPE mt{};
  ASSERT_EQ(out->ConnectionMediaType(&mt), S_OK);
  EXPECT_EQ(mt.subtype, MEDIASUBTYPE_TestCooked);
  FreeMediaType(mt);
  EXPECT_EQ(c.graph->Reconnect(c.sink->GetPin(0)), S_OK);
  ASSERT_EQ(c.control->Run(), S_OK);
  // Reconnect is refused while running, yet the run still delivers all three samples.
  EXPECT_EQ(c.graph->Reconnect(out), VFW_E_WRONG_STATE);
  LONG code = 0;
  ASSERT_EQ(c.events->WaitForCompletion(5000, &code), S_OK);
  EXPECT_EQ(c.sink->Samples().size(), 3u);
}

TEST(FilterGraph, MembershipNamesAndRemoval) {
  Chain c;
  auto* extra = NewFilter<TestSink>();
  // A taken name is still accepted with VFW_S_DUPLICATE_NAME, and the filter is then found as
  // "Sink 0001".
  EXPECT_EQ(c.graph->AddFilter(extra, L"Sink"), VFW_S_DUPLICATE_NAME);
  CComPtr<IBaseFilter> found;
  EXPECT_EQ(c.graph->FindFilterByName(L"Sink 0001", &found), S_OK);
  EXPECT_EQ(found.p, static_cast<IBaseFilter*>(extra));
  found.Release();
  EXPECT_EQ(c.graph->FindFilterByName(L"Nope", &found), VFW_E_NOT_FOUND);
  // A pin of a filter outside the graph cannot be connected.
  auto* outsider = NewFilter<TestSink>();
  // A pin of a filter outside the graph is refused, and so is an input pin given as the first,
  // output pin.
  EXPECT_EQ(c.graph->ConnectDirect(c.xf->GetPin(1), outsider->GetPin(0), nullptr), VFW_E_NOT_IN_GRAPH);
  EXPECT_EQ(c.graph->ConnectDirect(c.sink->GetPin(0), c.xf->GetPin(1), nullptr), VFW_E_INVALID_DIRECTION);

  // Removing the middle filter disconnects both of its neighbours.
  ASSERT_EQ(c.graph->RemoveFilter(c.xf), S_OK);
  EXPECT_FALSE(c.src->GetPin(0)->IsConnected());
  EXPECT_FALSE(c.sink->GetPin(0)->IsConnected());
  FILTER_INFO info{};
  c.xf->QueryFilterInfo(&info);
  // The removed filter no longer points to the graph, so info holds no graph reference to release.
  EXPECT_EQ(info.pGraph, nullptr);

  CComPtr<IEnumFilters> list;
  ASSERT_EQ(c.graph->EnumFilters(&list), S_OK);
  IBaseFilter* all[8];
  ULONG n = 0;
  list->Next(8, all, &n);
  // Source, sink and the extra sink remain after the transform's removal.
  EXPECT_EQ(n, 3u);
  for (ULONG i = 0; i < n; ++i) all[i]->Release();
  outsider->Release();
  extra->Release();
}

// Written by TestPoster on the posting thread and read by the test thread.
std::atomic<int> g_posted{0};
std::atomic<UINT> g_postedMessage{0};
std::atomic<LONG_PTR> g_postedParam{0};
std::thread::id g_postThread;
BOOL TestPoster(HWND, UINT msg, WPARAM, LPARAM lParam) {
  g_postedMessage = msg;
  g_postedParam = lParam;
  g_postThread = std::this_thread::get_id();
  ++g_posted;
  return TRUE;
}

// InstallMessagePoster routes window posts to TestPoster, so the window handle only has to be
// passed along. The post comes after WaitForCompletion wakes, hence the wait of up to 5 s. The
// test expects exactly one post, carrying lParam 99 and the chosen message, made on a thread other
// than the test's. Posting does not take the event from the queue.
TEST(FilterGraph, NotifyWindowGetsEventsFromTheStreamingThread) {
  InstallMessagePoster(&TestPoster);
  Chain c(5);
  ASSERT_EQ(c.events->SetNotifyWindow(static_cast<OAHWND>(0x1234), WM_APP + 7, 99), S_OK);
  ASSERT_EQ(c.control->Run(), S_OK);
  LONG code = 0;
  ASSERT_EQ(c.events->WaitForCompletion(5000, &code), S_OK);
  for (int i = 0; i < 5000 && g_posted == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // posted after the wake-up
  EXPECT_EQ(g_posted, 1);
  EXPECT_EQ(g_postedMessage, WM_APP + 7);
  EXPECT_EQ(g_postedParam, 99);
  EXPECT_NE(g_postThread, std::this_thread::get_id());
  EXPECT_EQ(c.NextEvent(0), EC_COMPLETE);
  InstallMessagePoster(nullptr);
}

TEST(FilterGraph, ReleasedWhileRunningStopsAndJoins) {
  RegisterStreamingRuntime();
  // 100000 samples keep the source streaming when the graph's last reference goes at the closing
  // brace. Releasing the graph must then stop the thread and disconnect the pins.
  auto* src = NewFilter<TestSource>(100000);
  auto* sink = NewFilter<TestSink>(false);
  {
    CComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, &graph.p), S_OK);
    graph->AddFilter(src, L"Source");
    graph->AddFilter(sink, L"Sink");
    ASSERT_EQ(graph->ConnectDirect(src->GetPin(0), sink->GetPin(0), nullptr), S_OK);
    CComQIPtr<IMediaControl> control(graph.p);
    ASSERT_EQ(control->Run(), S_OK);
    ASSERT_TRUE(sink->WaitForSamples(5));
  }
  EXPECT_FALSE(src->Stream()->ThreadExists());
  EXPECT_FALSE(src->GetPin(0)->IsConnected());
  src->Release();
  sink->Release();
}

// Steps an enumerator of `total` items the ways a caller may: in batches, skipping, cloned and
// reset; every item handed out carries a reference of its own.
template <class IEnum, class Item>
void ExpectSnapshotEnumeration(IEnum* e, ULONG total) {
  // Items are fetched in a fixed order. Next with a batch of more than one needs a count pointer.
  // Skip past the end returns S_FALSE and leaves the enumerator there. A clone carries on from the
  // original's position, so with 3 items the clone yields 1. After Reset, Skip of exactly total
  // returns S_OK.
  ASSERT_TRUE(e);
  ASSERT_GE(total, 2u);
  Item* items[8] = {};
  ULONG fetched = 99;
  EXPECT_EQ(e->Next(2, items, nullptr), E_INVALIDARG);  // a batch needs its count
  EXPECT_EQ(e->Next(1, nullptr, nullptr), E_POINTER);
  EXPECT_EQ(e->Next(2, items, &fetched), S_OK);
  EXPECT_EQ(fetched, 2u);
  for (ULONG i = 0; i < fetched; ++i) items[i]->Release();
  CComPtr<IEnum> clone;
  ASSERT_EQ(e->Clone(&clone), S_OK);
  EXPECT_EQ(e->Skip(total), S_FALSE);  // fewer than asked were left: now at the end
  EXPECT_EQ(e->Next(1, items, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  // The clone goes on from where the original stood when cloned.
  EXPECT_EQ(clone->Next(8, items, &fetched), S_FALSE);
  EXPECT_EQ(fetched, total - 2);
  for (ULONG i = 0; i < fetched; ++i) items[i]->Release();
  EXPECT_EQ(e->Reset(), S_OK);
  EXPECT_EQ(e->Skip(total), S_OK);
  EXPECT_EQ(e->Reset(), S_OK);
  EXPECT_EQ(e->Next(8, items, &fetched), S_FALSE);
  EXPECT_EQ(fetched, total);
  for (ULONG i = 0; i < fetched; ++i) items[i]->Release();
}

TEST(FilterGraph, FilterAndPinEnumeratorsStepThroughTheirSnapshot) {
  Chain c;
  CComPtr<IEnumFilters> filters;
  ASSERT_EQ(c.graph->EnumFilters(&filters), S_OK);
  ExpectSnapshotEnumeration<IEnumFilters, IBaseFilter>(filters, 3);
  CComPtr<IEnumPins> pins;
  ASSERT_EQ(c.xf->EnumPins(&pins), S_OK);
  ExpectSnapshotEnumeration<IEnumPins, IPin>(pins, 2);
  // A pin enumerator answers IUnknown but not the filter enumerator interface, and it clears the
  // out pointer on refusal.
  CComPtr<IUnknown> unknown;
  EXPECT_EQ(pins->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown.p)), S_OK);
  CComPtr<IEnumFilters> wrong;
  EXPECT_EQ(pins->QueryInterface(IEnumFilters::kIID, reinterpret_cast<void**>(&wrong.p)), E_NOINTERFACE);
  EXPECT_EQ(wrong.p, nullptr);
}

TEST(FilterGraph, GraphAndSourceStreamsPositionInMediaTimeOnly) {
  Chain c;
  // The same checks run on the graph's seeking and on the source pin's own seeking.
  ExpectMediaTimeOnly(c.seeking);
  CComPtr<IMediaSeeking> stream;
  ASSERT_EQ(c.src->GetPin(0)->QueryInterface(&stream), S_OK);
  ExpectMediaTimeOnly(stream);
}

TEST(FilterGraph, FacesAnsweredBeforeRendering) {
  RegisterStreamingRuntime();
  CComPtr<IGraphBuilder> graph;
  ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, &graph.p), S_OK);
  CComQIPtr<IVideoWindow> window(graph.p);
  CComQIPtr<IBasicVideo> video(graph.p);
  CComQIPtr<IBasicAudio> audio(graph.p);
  ASSERT_TRUE(window && video && audio);
  LONG w = 0;
  // The video and audio interfaces exist before anything is rendered, but their calls answer
  // E_NOINTERFACE until a renderer is there.
  EXPECT_EQ(window->get_Width(&w), E_NOINTERFACE);
  EXPECT_EQ(video->GetVideoSize(&w, &w), E_NOINTERFACE);
  CComQIPtr<IGraphConfig> config(graph.p);
  ASSERT_TRUE(config);

  CComPtr<IUnknown> unknown;
  // A class id that was never registered gives REGDB_E_CLASSNOTREG.
  EXPECT_EQ(CoCreateInstance(MakeGuid("{DEADBEEF-0000-0000-0000-000000000000}"), nullptr, CLSCTX_ALL, IID_IUnknown,
                             reinterpret_cast<void**>(&unknown)),
            REGDB_E_CLASSNOTREG);
}

}  // namespace

namespace {

// An outer object that aggregates the graph and passes every other interface to it, as the
// program's graph manager does.
class OuterManager : public CUnknown {
 public:
  // Passing this object as the outer unknown and asking for IID_IUnknown yields the graph's inner,
  // non-delegating unknown. m_inner stays null if creation fails.
  OuterManager() : CUnknown("Outer manager", nullptr) {
    CoCreateInstance(CLSID_FilterGraph, reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(this)),
                     CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&m_inner));
  }
  ~OuterManager() override {
    if (m_inner) m_inner->Release();
  }
  // Only IUnknown is answered by the outer object itself, which keeps its identity; every other
  // interface comes from the graph and delegates back to the outer object.
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown) return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    return m_inner ? m_inner->QueryInterface(riid, ppv) : E_NOINTERFACE;
  }
  IUnknown* m_inner = nullptr;  // the graph's non-delegating face
};

TEST(FilterGraph, AggregatedGraphKeepsTheOuterIdentity) {
  RegisterStreamingRuntime();
  auto* outer = new OuterManager;
  // The outer object starts with no references; this one is dropped by the final
  // NonDelegatingRelease.
  outer->NonDelegatingAddRef();
  ASSERT_NE(outer->m_inner, nullptr);
  IUnknown* outerUnknown = reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(outer));
  {
    CComQIPtr<IGraphBuilder> graph(outerUnknown);
    CComQIPtr<IMediaControl> control(outerUnknown);
    CComQIPtr<IMediaEventEx> events(outerUnknown);
    ASSERT_TRUE(graph && control && events);
    EXPECT_TRUE(graph.IsEqualObject(outerUnknown));

    auto* src = NewFilter<TestSource>(3);
    auto* sink = NewFilter<TestSink>(false);
    graph->AddFilter(src, L"Source");
    graph->AddFilter(sink, L"Sink");
    ASSERT_EQ(graph->ConnectDirect(src->GetPin(0), sink->GetPin(0), nullptr), S_OK);
    ASSERT_EQ(control->Run(), S_OK);
    LONG code = 0;
    // The sink's events reach the aggregated graph through the outer object.
    ASSERT_EQ(events->WaitForCompletion(5000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    control->Stop();
    src->Release();
    sink->Release();
  }
  // With every interface from the scope released, the count falls to 0, and the destructor
  // releases the aggregated graph.
  EXPECT_EQ(outer->NonDelegatingRelease(), 0u);
}

}  // namespace
