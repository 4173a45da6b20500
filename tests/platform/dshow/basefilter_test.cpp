/*
 * Tests the streaming base classes directly, without a graph manager. It connects a test source,
 * transform and sink by type negotiation, streams samples through them, and checks timing and
 * order. It checks a memory allocator's samples: alignment, times, size limits, media type,
 * blocking and decommit. It also checks CAMThread request and reply, including a worker that
 * throws bad_alloc. Filters from NewFilter are released by hand after their pins are disconnected.
 */
#include <gtest/gtest.h>

#include <new>

#include "tests/platform/dshow/test_filters.h"

namespace {

// For the transform, pin 0 is its input and pin 1 its output.
IPin* Pin(CBaseFilter* f, int n) { return f->GetPin(n); }

TEST(BaseClasses, ConnectsByNegotiationAndStreamsWithoutGraph) {
  auto* src = NewFilter<TestSource>(5);
  auto* xf = NewFilter<TestTransform>();
  auto* sink = NewFilter<TestSink>();

  // Source output -> sink: the sink wants the cooked type, which the source does not offer.
  EXPECT_EQ(Pin(src, 0)->Connect(Pin(sink, 0), nullptr), VFW_E_TYPE_NOT_ACCEPTED);
  // Transform output before its input: refused.
  EXPECT_TRUE(FAILED(Pin(xf, 1)->Connect(Pin(sink, 0), nullptr)));
  // The source connects to the transform's input first, and the transform's output can connect
  // only after that.
  ASSERT_EQ(Pin(src, 0)->Connect(Pin(xf, 0), nullptr), S_OK);
  EXPECT_EQ(Pin(src, 0)->Connect(Pin(xf, 0), nullptr), VFW_E_ALREADY_CONNECTED);
  ASSERT_EQ(Pin(xf, 1)->Connect(Pin(sink, 0), nullptr), S_OK);

  AM_MEDIA_TYPE mt{};
  ASSERT_EQ(Pin(sink, 0)->ConnectionMediaType(&mt), S_OK);
  // The sink's connection carries the cooked subtype that the transform produces.
  EXPECT_EQ(mt.subtype, MEDIASUBTYPE_TestCooked);
  FreeMediaType(mt);

  // Sink first, as the graph does.
  ASSERT_EQ(sink->Pause(), S_OK);
  // One pause starts the transform's streaming once, and pins refuse to disconnect until the
  // filters are stopped.
  ASSERT_EQ(xf->Pause(), S_OK);
  ASSERT_EQ(src->Pause(), S_OK);
  EXPECT_EQ(xf->starts, 1);
  EXPECT_EQ(Pin(sink, 0)->Disconnect(), VFW_E_NOT_STOPPED);
  sink->Run(0);
  xf->Run(0);
  src->Run(0);
  ASSERT_TRUE(sink->WaitForSamples(5));
  sink->Stop();
  xf->Stop();
  src->Stop();
  auto got = sink->Samples();
  ASSERT_EQ(got.size(), 5u);
  // Sample i carries value 100 + i, spans [i, i + 1) frames of stream time, and has media start i;
  // for example, i = 2 gives value 102 from 2 * kTestFrame to 3 * kTestFrame.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(got[i].value, 100 + i);
    EXPECT_EQ(got[i].start, i * kTestFrame);
    EXPECT_EQ(got[i].stop, (i + 1) * kTestFrame);
    EXPECT_EQ(got[i].mediaStart, i);
  }

  EXPECT_EQ(Pin(src, 0)->Disconnect(), S_OK);
  EXPECT_EQ(Pin(xf, 0)->Disconnect(), S_OK);
  // Disconnecting a pin that is already free returns S_FALSE.
  EXPECT_EQ(Pin(xf, 0)->Disconnect(), S_FALSE);
  Pin(xf, 1)->Disconnect();
  Pin(sink, 0)->Disconnect();
  src->Release();
  xf->Release();
  sink->Release();
}

TEST(BaseClasses, SampleTimesAndFlags) {
  HRESULT hr = S_OK;
  // The allocator is made with no outer object; NonDelegatingAddRef gives the test the reference
  // that the last Release drops.
  auto* alloc = new CMemAllocator(nullptr, &hr);
  alloc->NonDelegatingAddRef();
  // The fields are cBuffers, cbBuffer, cbAlign and cbPrefix: one buffer of at least 100 bytes
  // aligned to 16.
  ALLOCATOR_PROPERTIES req{1, 100, 16, 0}, actual{};
  ASSERT_EQ(alloc->SetProperties(&req, &actual), S_OK);
  ASSERT_EQ(alloc->Commit(), S_OK);
  IMediaSample* s = nullptr;
  ASSERT_EQ(alloc->GetBuffer(&s, nullptr, nullptr, 0), S_OK);
  BYTE* p = nullptr;
  s->GetPointer(&p);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);

  REFERENCE_TIME a = 0, b = 0;
  EXPECT_EQ(s->GetTime(&a, &b), VFW_E_SAMPLE_TIME_NOT_SET);
  REFERENCE_TIME t0 = 10;
  // With only a start set, GetTime still returns it but reports that no stop time is set.
  s->SetTime(&t0, nullptr);
  EXPECT_EQ(s->GetTime(&a, &b), VFW_S_NO_STOP_TIME);
  EXPECT_EQ(a, 10);
  REFERENCE_TIME t1 = 20;
  s->SetTime(&t0, &t1);
  EXPECT_EQ(s->GetTime(&a, &b), S_OK);
  EXPECT_EQ(b, 20);
  EXPECT_GE(s->GetSize(), 100);
  // A data length past the buffer's size is refused.
  EXPECT_EQ(s->SetActualDataLength(s->GetSize() + 1), VFW_E_BUFFER_OVERFLOW);

  AM_MEDIA_TYPE* got = nullptr;
  EXPECT_EQ(s->GetMediaType(&got), S_FALSE);
  CMediaType mt(&MEDIATYPE_Video);
  s->SetMediaType(&mt);
  ASSERT_EQ(s->GetMediaType(&got), S_OK);
  EXPECT_EQ(got->majortype, MEDIATYPE_Video);
  DeleteMediaType(got);

  // No second buffer: NOWAIT fails at once; a decommit wakes a blocked GetBuffer.
  IMediaSample* s2 = nullptr;
  // The only buffer is held by s, so a NOWAIT request fails at once. The 20 ms sleep lets the
  // waiter block before Decommit wakes it with VFW_E_NOT_COMMITTED.
  EXPECT_EQ(alloc->GetBuffer(&s2, nullptr, nullptr, AM_GBF_NOWAIT), VFW_E_TIMEOUT);
  std::thread waiter([&] { EXPECT_EQ(alloc->GetBuffer(&s2, nullptr, nullptr, 0), VFW_E_NOT_COMMITTED); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  alloc->Decommit();
  waiter.join();

  // Returned samples come back clean.
  s->Release();
  ASSERT_EQ(alloc->Commit(), S_OK);
  ASSERT_EQ(alloc->GetBuffer(&s, nullptr, nullptr, 0), S_OK);
  EXPECT_EQ(s->GetTime(&a, &b), VFW_E_SAMPLE_TIME_NOT_SET);
  EXPECT_EQ(s->GetMediaType(&got), S_FALSE);
  s->Release();
  alloc->Decommit();
  alloc->Release();
}

// The worker replies with twice each request and exits after replying to 0. A second Create fails
// while the thread exists, and Close joins it.
TEST(BaseClasses, WorkerThreadRequests) {
  struct Worker : CAMThread {
    DWORD ThreadProc() override {
      for (;;) {
        DWORD req = GetRequest();
        Reply(req * 2);
        if (req == 0) return 0;
      }
    }
  } worker;
  ASSERT_TRUE(worker.Create());
  EXPECT_FALSE(worker.Create());
  EXPECT_EQ(worker.CallWorker(21), 42u);
  EXPECT_EQ(worker.CallWorker(0), 0u);
  worker.Close();
  EXPECT_FALSE(worker.ThreadExists());
}

// A worker that runs out of memory ends without ending the program; a caller waiting on it, and
// every later one, gets that result instead of a reply.
TEST(BaseClasses, AWorkerThatRunsOutOfMemoryFailsItsCallers) {
  struct Worker : CAMThread {
    DWORD ThreadProc() override {
      GetRequest();
      throw std::bad_alloc();
    }
  } worker;
  ASSERT_TRUE(worker.Create());
  EXPECT_EQ(static_cast<HRESULT>(worker.CallWorker(1)), E_OUTOFMEMORY);
  EXPECT_EQ(static_cast<HRESULT>(worker.CallWorker(1)), E_OUTOFMEMORY);
  worker.Close();
}

}  // namespace
