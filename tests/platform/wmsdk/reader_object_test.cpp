// The reader object of WMCreateReader: asynchronous open, outputs and header, delivery paced by a
// user-provided clock on the reader's own thread, and silence after Close.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/atl/comptr.h"
#include "platform/win/text.h"
#include "platform/wmsdk/media_props.h"
#include "platform/wmsdk/wmsdk.h"
#include "tests/media/internal.h"
#include "tests/media/test_media.h"

namespace {

using namespace scissel::testmedia;

// In 100 ns units: 5,000,000 × 100 ns = 0.5 s.
constexpr QWORD kStep = 5000000;  // half a second per DeliverTime

// Records what the reader says and drives its clock the way the index copy does.
class Callback : public IWMReaderCallback, public IWMReaderCallbackAdvanced {
 public:
  // IWMStatusCallback and IUnknown are answered with the IWMReaderCallback pointer, and the
  // advanced interface with its own. Any other interface is refused.
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IWMReaderCallback::kIID || riid == IWMStatusCallback::kIID || riid == IID_IUnknown) {
      *ppv = static_cast<IWMReaderCallback*>(this);
    } else if (riid == IWMReaderCallbackAdvanced::kIID) {
      *ppv = static_cast<IWMReaderCallbackAdvanced*>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  // Never deletes anything. The tests check that the count is back to 1, which shows the reader
  // released every reference it took.
  ULONG Release() override { return --refs; }  // lives on the test's stack

  // WMT_STARTED grants the first half second of the user clock. Every status is then stored under
  // the mutex, and waiters are woken.
  HRESULT OnStatus(WMT_STATUS status, HRESULT hr, WMT_ATTR_DATATYPE, BYTE*, void*) override {
    ++calls;
    if (status == WMT_STARTED) {
      deliveredTo = kStep;
      advanced->DeliverTime(deliveredTo);
    }
    std::lock_guard lock(m);
    statuses.emplace_back(status, hr);
    changed.notify_all();
    return S_OK;
  }
  HRESULT OnSample(DWORD output, QWORD time, QWORD, DWORD, INSSBuffer* sample, void*) override {
    ++calls;
    // A sample at or past the granted time means the reader ran ahead of the user clock.
    if (time >= deliveredTo) early = true;
    // The thread of the first sample is kept, so the test can check it is not the test's own
    // thread.
    if (threadId == std::thread::id()) threadId = std::this_thread::get_id();
    BYTE* data = nullptr;
    DWORD length = 0;
    sample->GetBufferAndLength(&data, &length);
    if (output == videoOutput) {
      const PictureView pic{data, width, height, width * 4, PixelLayout::Bgrx32, true};
      // Only full-size RGB32 buffers, width × height × 4 bytes, are decoded to a frame index.
      if (length == static_cast<DWORD>(width * height * 4)) frames.push_back(ReadFrameIndex(pic));
    }
    return S_OK;
  }
  // The reader reports that it reached the granted time. That time must match deliveredTo exactly,
  // and the next half second is then granted, which lets delivery go on.
  HRESULT OnTime(QWORD time, void*) override {
    ++calls;
    ++times;
    if (time != deliveredTo) early = true;
    deliveredTo += kStep;
    advanced->DeliverTime(deliveredTo);
    return S_OK;
  }
  HRESULT OnStreamSample(WORD, QWORD, QWORD, DWORD, INSSBuffer*, void*) override { return E_UNEXPECTED; }
  HRESULT OnStreamSelection(WORD, WORD*, WMT_STREAM_SELECTION*, void*) override { return S_OK; }
  HRESULT OnOutputPropsChanged(DWORD, WM_MEDIA_TYPE*, void*) override { return S_OK; }
  HRESULT AllocateForStream(WORD, DWORD, INSSBuffer**, void*) override { return E_NOTIMPL; }
  HRESULT AllocateForOutput(DWORD, DWORD, INSSBuffer**, void*) override { return E_NOTIMPL; }

  // Waits for a status; its HRESULT, or E_ABORT after 20 s.
  HRESULT WaitFor(WMT_STATUS status) {
    std::unique_lock lock(m);
    HRESULT result = E_ABORT;
    // The predicate rescans every stored status on each wake, so a status that arrived before the
    // wait began still counts. The HRESULT of the first match is returned.
    changed.wait_for(lock, std::chrono::seconds(20), [&] {
      for (const auto& [s, hr] : statuses)
        if (s == status) {
          result = hr;
          return true;
        }
      return false;
    });
    return result;
  }

  std::atomic<ULONG> refs{1};
  std::atomic<int> calls{0};
  IWMReaderAdvanced* advanced = nullptr;
  // The end of the time granted so far; OnSample compares each sample time against it.
  QWORD deliveredTo = 0;
  bool early = false;
  int times = 0;
  DWORD videoOutput = 0;
  int width = 0, height = 0;
  std::vector<int> frames;
  std::thread::id threadId;
  std::mutex m;
  std::condition_variable changed;
  std::vector<std::pair<WMT_STATUS, HRESULT>> statuses;
};

TEST(ReaderObject, DeliversEveryFrameOnItsOwnThreadNeverAheadOfTheUserClock) {
  QuietFfmpegLog();
  FixtureSpec spec;
  spec.container = "asf";
  spec.unindexed = true;
  SCISSEL_FIXTURE_OR_SKIP(path, spec);
  CComPtr<IWMReader> reader;
  ASSERT_EQ(WMCreateReader(nullptr, 0, &reader), S_OK);
  CComQIPtr<IWMReaderAdvanced> advanced(reader);
  CComQIPtr<IWMHeaderInfo> header(reader);
  CComQIPtr<IWMProfile> profile(reader);
  ASSERT_TRUE(advanced && header && profile);
  Callback cb;
  cb.advanced = advanced;
  ASSERT_EQ(reader->Open(Utf8ToWide(path).c_str(), &cb, nullptr), S_OK);
  ASSERT_EQ(cb.WaitFor(WMT_OPENED), S_OK);

  // Stream 0 asks for a file-level attribute, and 8 bytes is the size of the QWORD duration.
  WORD stream = 0, length = 8;
  WMT_ATTR_DATATYPE type;
  QWORD duration = 0;
  ASSERT_EQ(header->GetAttributeByName(&stream, L"Duration", &type, reinterpret_cast<BYTE*>(&duration), &length), S_OK);
  EXPECT_EQ(type, WMT_TYPE_QWORD);
  // 2e7 × 100 ns = 2 s, within a tolerance of 1e6, which is 0.1 s.
  EXPECT_NEAR(static_cast<double>(duration), 2e7, 1e6);
  BOOL seekable = TRUE;
  length = sizeof seekable;
  ASSERT_EQ(header->GetAttributeByName(&stream, L"Seekable", &type, reinterpret_cast<BYTE*>(&seekable), &length), S_OK);
  // The fixture is unindexed, so the header must say it is not seekable.
  EXPECT_FALSE(seekable);

  DWORD outputs = 0, streams = 0;
  ASSERT_EQ(reader->GetOutputCount(&outputs), S_OK);
  ASSERT_EQ(profile->GetStreamCount(&streams), S_OK);
  EXPECT_EQ(outputs, 2u);
  EXPECT_EQ(streams, 2u);
  for (DWORD i = 0; i < outputs; ++i) {
    CComPtr<IWMOutputMediaProps> props;
    ASSERT_EQ(reader->GetOutputProps(i, &props), S_OK);
    CMediaType mt;
    ASSERT_EQ(wmsdk::ReadMediaType(props, &mt), S_OK);
    // Only the video output is kept; its index and size let OnSample tell frames apart and check
    // their length.
    if (mt.majortype != MEDIATYPE_Video) continue;
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
    cb.videoOutput = i;
    cb.width = vih->bmiHeader.biWidth;
    cb.height = vih->bmiHeader.biHeight;
    EXPECT_EQ(mt.subtype, MEDIASUBTYPE_RGB32);
  }

  // The user-provided clock is set before Start, so delivery moves on only through DeliverTime
  // calls from the callback.
  ASSERT_EQ(advanced->SetUserProvidedClock(TRUE), S_OK);
  ASSERT_EQ(reader->Start(0, 0, 1.0f, nullptr), S_OK);
  EXPECT_EQ(cb.WaitFor(WMT_EOF), S_OK);
  EXPECT_FALSE(cb.early);
  // 2 s in 0.5 s steps needs at least 3 OnTime calls before the end.
  EXPECT_GE(cb.times, 3);
  EXPECT_NE(cb.threadId, std::this_thread::get_id());
  std::vector<int> expected(50);
  for (int i = 0; i < 50; ++i) expected[i] = i;
  EXPECT_EQ(cb.frames, expected);

  EXPECT_EQ(reader->Stop(), S_OK);
  EXPECT_EQ(reader->Close(), S_OK);
  // The call count is taken after Close, followed by a 100 ms pause; an unchanged count shows no
  // callback came after Close.
  const int calls = cb.calls;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(cb.calls, calls);  // nothing after Close
  EXPECT_EQ(cb.refs, 1u);      // the reader let go of the callback
}

TEST(ReaderObject, AFileThatCannotBeOpenedIsReportedThroughTheCallback) {
  CComPtr<IWMReader> reader;
  ASSERT_EQ(WMCreateReader(nullptr, 0, &reader), S_OK);
  Callback cb;
  ASSERT_EQ(reader->Open(L"/nonexistent/input.wmv", &cb, nullptr), S_OK);
  EXPECT_TRUE(FAILED(cb.WaitFor(WMT_OPENED)));
  DWORD outputs = 0;
  // After a failed open, queries on the reader are refused with NS_E_INVALID_REQUEST.
  EXPECT_EQ(reader->GetOutputCount(&outputs), NS_E_INVALID_REQUEST);
  EXPECT_EQ(reader->Close(), S_OK);
  EXPECT_EQ(cb.refs, 1u);
}

}  // namespace
