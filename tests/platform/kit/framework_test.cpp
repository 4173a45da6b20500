// The splitter framework and the source templates with small filters of their own: a splitter
// of a trivial container of raw pictures, and a push source that paints its frames.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "platform/kit/base_splitter.h"
#include "platform/kit/async_file_reader.h"
#include "platform/kit/base_splitter_file.h"
#include "platform/kit/registration.h"
#include "platform/kit/source_templates.h"
#include "platform/kit/utilities.h"
#include "tests/media/test_media.h"
#include "tests/platform/kit/graph_support.h"
#include "tests/platform/kit/kit_test_support.h"

namespace {

namespace media = scissel::testmedia;
using kit_test::SinkRecord;
using kit_test::TestGraph;

// Frame geometry shared by the container writer, the splitter, the push source and the sink
// checks. A 64-pixel row of 3-byte pixels is 192 bytes, already a multiple of four, so a frame is
// 192 × 48 = 9216 bytes.
constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr LONG kFrameBytes = DibWidthBytes(kWidth, 24) * kHeight;
// REFERENCE_TIME counts 100 ns units, so 400000 is 40 ms a frame, and 20 frames last 8,000,000.
constexpr REFERENCE_TIME kFrameTime = 400000;
// The two ids differ only in their last digit. The splitter in its source form reports
// CLSID_TestSource, the same id as the push source.
const GUID CLSID_TestSplitter = MakeGuid("{A1D3F6E0-6C1B-4F0A-9A57-3E2D8C4B7A10}");
const GUID CLSID_TestSource = MakeGuid("{A1D3F6E0-6C1B-4F0A-9A57-3E2D8C4B7A11}");

// The one media type both test filters offer: uncompressed RGB24 with a VIDEOINFOHEADER whose
// image size and sample size both equal kFrameBytes.
CMediaType PictureType() {
  CMediaType mt;
  mt.SetType(&MEDIATYPE_Video);
  mt.SetSubtype(&MEDIASUBTYPE_RGB24);
  mt.SetFormatType(&FORMAT_VideoInfo);
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  vih->AvgTimePerFrame = kFrameTime;
  vih->bmiHeader = {sizeof(BITMAPINFOHEADER),        kWidth, kHeight, 1, 24, BI_RGB,
                    static_cast<DWORD>(kFrameBytes), 0,      0,       0, 0};
  mt.SetSampleSize(static_cast<ULONG>(kFrameBytes));
  return mt;
}

// Stamps the frame index into the picture. ExpectFrames later compares the index the sink reports
// with the position the frame should have.
void PaintPicture(BYTE* data, int index) {
  media::PaintFrameIndex(data, kWidth, kHeight, DibWidthBytes(kWidth, 24), media::PixelLayout::Bgr24, true, index);
}

// The test container: "TSPL", a 32-bit frame count, then per frame a track byte, a sync byte, a
// 64-bit start time, a 32-bit length (all most significant byte first) and the picture.
constexpr int kHeaderBytes = 8;
// 1 track byte + 1 sync byte + 8 time bytes + 4 length bytes = 14. The 8 header bytes are the 4
// magic bytes and the 4-byte count.
constexpr int kPacketHeaderBytes = 14;

// Frame bigFrame (if any) carries extraBytes after its picture.
std::string WriteTestContainer(const kit_test::TempFolder& folder, int frames, int bigFrame = -1,
                               size_t extraBytes = 0) {
  std::string bytes = "TSPL";
  // Writes the low n bytes of v, most significant first. For example, put(0x0102, 4) appends 00 00
  // 01 02.
  auto put = [&](ULONGLONG v, int n) {
    for (int i = n - 1; i >= 0; --i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  put(static_cast<ULONGLONG>(frames), 4);
  std::vector<BYTE> picture(static_cast<size_t>(kFrameBytes));
  for (int i = 0; i < frames; ++i) {
    put(0, 1);
    put(1, 1);
    put(static_cast<ULONGLONG>(i * kFrameTime), 8);
    const size_t extra = i == bigFrame ? extraBytes : 0;
    // The length covers the extra bytes, so the big frame's packet is larger. Its stop time is
    // still its start plus one kFrameTime.
    put(static_cast<ULONGLONG>(kFrameBytes + extra), 4);
    PaintPicture(picture.data(), i);
    bytes.append(reinterpret_cast<const char*>(picture.data()), picture.size());
    bytes.append(extra, '\0');
  }
  const std::string path = folder.File("frames.tspl");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the path is returned.
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// One class serves both forms. The source flag picks the reported class id and drops the input
// pin, so the source form can only get its data through IFileSourceFilter::Load.
class CTestSplitter : public CBaseSplitterFilter {
 public:
  CTestSplitter(IUnknown* pUnk, HRESULT* phr, bool source)
      : CBaseSplitterFilter("CTestSplitter", pUnk, phr, source ? CLSID_TestSource : CLSID_TestSplitter) {
    if (source) DeleteInputPin();
  }
  // The demux thread is stopped in the body, before m_file is destroyed with the members, so the
  // thread never reads a freed file.
  ~CTestSplitter() override { StopDemuxThread(); }

 protected:
  // Parses the header, makes a single output pin for track 0 and sets the length from the frame
  // count. A wrong magic or a file too short for the count fails with E_FAIL and leaves no pins.
  // For example, 20 frames give a duration of 8,000,000.
  HRESULT BuildOutputPins(IAsyncReader* reader) override {
    HRESULT hr = S_OK;
    // The reader's failure comes back through hr. The RefusesReadersItCannotUse test shows that a
    // null reader sets it.
    m_file = std::make_unique<CBaseSplitterFile>(reader, hr);
    if (FAILED(hr)) return hr;
    BYTE magic[4];
    if (FAILED(m_file->ByteRead(magic, 4)) || std::memcmp(magic, "TSPL", 4) != 0) return E_FAIL;
    // BitRead returns a value, not an error, so a short read is only seen through ReadFailed,
    // which is checked right after.
    const auto frames = static_cast<LONGLONG>(m_file->BitRead(32));
    if (m_file->ReadFailed()) return E_FAIL;
    auto pin =
        std::make_unique<CBaseSplitterOutputPin>(std::vector<CMediaType>{PictureType()}, L"Video", this, this, &hr);
    pin->SetProperty(L"LANG", L"eng");
    AddOutputPin(0, std::move(pin));
    // Duration, requested stop and current stop all start at the whole file, so a run with no seek
    // plays every frame.
    m_rtDuration = m_rtNewStop = frames * kFrameTime;
    m_rtStop = m_rtDuration;
    return S_OK;
  }
  // Streaming starts only once a file has been opened by BuildOutputPins.
  bool DemuxStart() override { return m_file != nullptr; }
  void SeekToTime(REFERENCE_TIME rt) override {
    // Every packet has the same size, so the offset is computed directly; integer division rounds
    // the time down to a frame. For example, 10 frames in gives 8 + 10 × (14 + 9216) = 92308.
    m_file->Seek(kHeaderBytes + rt / kFrameTime * (kPacketHeaderBytes + kFrameBytes));
  }
  // Reads packets until a command is pending for the worker, the data ends, a read fails, a length
  // exceeds what is left, or delivery returns anything but S_OK. It returns true in every case.
  bool StreamPackets() override {
    while (!CheckRequest() && m_file->GetRemaining() > 0) {
      auto p = std::make_unique<Packet>();
      p->TrackNumber = static_cast<DWORD>(m_file->BitRead(8));
      p->bSyncPoint = m_file->BitRead(8) != 0;
      p->rtStart = static_cast<REFERENCE_TIME>(m_file->BitRead(64));
      p->rtStop = p->rtStart + kFrameTime;
      const auto length = static_cast<LONGLONG>(m_file->BitRead(32));
      // The length is checked against the bytes that remain before resizing, so a cut or corrupt
      // length never allocates more than the file holds.
      if (m_file->ReadFailed() || length < 0 || length > m_file->GetRemaining()) break;  // a cut file
      p->data.resize(static_cast<size_t>(length));
      if (FAILED(m_file->ByteRead(p->data.data(), length))) break;
      if (DeliverPacket(std::move(p)) != S_OK) break;
    }
    return true;
  }

 private:
  std::unique_ptr<CBaseSplitterFile> m_file;
};

// The push source: frame n paints n, the name given to Load is the frame count.
class CTestStream : public CBaseStream {
 public:
  // std::stoi throws on a name that is not a number. A count of zero or less is reported through
  // phr, after the duration has already been set from it.
  CTestStream(LPCWSTR name, CSource* parent, HRESULT* phr) : CBaseStream("CTestStream", parent, phr) {
    const int frames = std::stoi(std::wstring(name));
    m_AvgTimePerFrame = kFrameTime;
    m_rtDuration = m_rtStop = frames * kFrameTime;
    if (phr && frames <= 0) *phr = E_FAIL;
  }
  HRESULT GetMediaType(CMediaType* pmt) override {
    *pmt = PictureType();
    return S_OK;
  }
  HRESULT CheckMediaType(const CMediaType* pmt) override {
    // Only the RGB24 subtype is accepted; the rest of the type is not checked.
    return pmt->subtype == MEDIASUBTYPE_RGB24 ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  // Asks for two buffers of one frame each and keeps the caller's alignment, only raising a value
  // below 1. The allocator's actual properties are not checked.
  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* props) override {
    props->cBuffers = 2;
    props->cbBuffer = kFrameBytes;
    if (props->cbAlign < 1) props->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    return alloc->SetProperties(props, &actual);
  }

 protected:
  // The base passes the frame number. A buffer smaller than one frame fails, and len is set to the
  // bytes written.
  HRESULT FillFrame(IMediaSample*, LONGLONG frame, BYTE* data, LONG* len) override {
    if (*len < kFrameBytes) return E_FAIL;
    PaintPicture(data, static_cast<int>(frame));
    *len = kFrameBytes;
    return S_OK;
  }
};

// The template supplies the file-name loading and the push stream. This class only fixes the
// stream type and the class id.
class CTestSource : public CBaseSource<CTestStream> {
 public:
  CTestSource(IUnknown* pUnk, HRESULT* phr) : CBaseSource<CTestStream>("CTestSource", pUnk, phr, CLSID_TestSource) {}
};

// The reference that NonDelegatingQueryInterface hands to the CComPtr is what holds the new
// object. On any failure the function returns nullptr, and that reference is dropped.
template <class Make>
CComPtr<IBaseFilter> AddOwn(TestGraph& g, Make make) {
  HRESULT hr = S_OK;
  auto* object = make(&hr);
  CComPtr<IBaseFilter> filter;
  object->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter.p));
  // hr is checked only after the query, so an object whose constructor failed is still released
  // through filter.
  if (FAILED(hr) || FAILED(g.graph->AddFilter(filter, nullptr))) return nullptr;
  return filter;
}

// The test splitter in its source form, with the file loaded; nullptr when either fails.
CComPtr<IBaseFilter> AddLoadedSource(TestGraph& g, const std::string& path) {
  auto filter = AddOwn(g, [](HRESULT* hr) { return new CTestSplitter(nullptr, hr, true); });
  CComPtr<IFileSourceFilter> file;
  if (!filter || filter->QueryInterface(&file) != S_OK || file->Load(Utf8ToWide(path).c_str(), nullptr) != S_OK)
    return nullptr;
  return filter;
}

HRESULT ConnectToSink(TestGraph& g, IBaseFilter* filter) {
  HRESULT hr = S_OK;
  // The sink is reached through g.video, which tests later use to read the delivered frames.
  // AddFilter's result is not checked here; a failure would show up in ConnectDirect.
  auto* sink = new kit_test::CCollectingSink(&hr);
  CComPtr<IBaseFilter> sinkFilter;
  sink->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&sinkFilter.p));
  g.graph->AddFilter(sinkFilter, L"Sink");
  g.video = sink;
  // Connects the first output pin straight to the sink with no media type given, so no other
  // filter is placed in between.
  return g.graph->ConnectDirect(FirstPinOfDirection(filter, PINDIR_OUTPUT),
                                FirstPinOfDirection(sinkFilter, PINDIR_INPUT), nullptr);
}

// Checks that the indices run from first to last in order and that times restart at zero for each
// run. After a seek to frame 10, frame 10 carries time 0.
void ExpectFrames(const SinkRecord& r, int first, int last) {
  ASSERT_EQ(r.frames.size(), static_cast<size_t>(last - first + 1));
  for (int i = first; i <= last; ++i) {
    EXPECT_EQ(r.frames[static_cast<size_t>(i - first)], i);
    EXPECT_EQ(r.frameTimes[static_cast<size_t>(i - first)], (i - first) * kFrameTime);
  }
}

TEST(SplitterFramework, SourceFormStreamsEveryPacketAndSeeksWithTimesFromZero) {
  kit_test::TempFolder folder;
  const std::string path = WriteTestContainer(folder, 20);
  TestGraph g;
  auto filter = AddLoadedSource(g, path);
  ASSERT_TRUE(filter);
  CComPtr<IFileSourceFilter> file;
  ASSERT_EQ(filter->QueryInterface(&file), S_OK);
  LPOLESTR name = nullptr;
  ASSERT_EQ(file->GetCurFile(&name, nullptr), S_OK);
  EXPECT_EQ(std::wstring(name), Utf8ToWide(path));
  CoTaskMemFree(name);
  ASSERT_EQ(ConnectToSink(g, filter), S_OK);

  // The pin's property bag and seeking.
  CComPtr<IDSMPropertyBag> bag;
  // The property set in BuildOutputPins is read back through the output pin's property bag.
  ASSERT_EQ(FirstPinOfDirection(filter, PINDIR_OUTPUT)->QueryInterface(&bag), S_OK);
  BSTR lang = nullptr;
  ASSERT_EQ(bag->GetProperty(L"LANG", &lang), S_OK);
  EXPECT_EQ(std::wstring(lang), L"eng");
  SysFreeString(lang);

  EXPECT_EQ(g.RunToEnd(), EC_COMPLETE);
  ExpectFrames(g.video->Record(), 0, 19);

  LONGLONG at = 10 * kFrameTime;
  // A start of frame 10 with the stop left alone plays frames 10 to 19.
  ASSERT_EQ(g.seeking->SetPositions(&at, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
  EXPECT_EQ(g.RunToEnd(), EC_COMPLETE);
  ExpectFrames(g.video->Record(), 10, 19);
}

TEST(SplitterFramework, SplitterFormReadsItsInputPinAndStopsAtTheStopTime) {
  kit_test::TempFolder folder;
  const std::string path = WriteTestContainer(folder, 20);
  TestGraph g;
  HRESULT hr = S_OK;
  auto pull = kit_test::MakePullSource(Utf8ToWide(path), GUID_NULL, &hr);
  ASSERT_TRUE(pull);
  g.graph->AddFilter(pull, L"Reader");
  auto splitter = AddOwn(g, [](HRESULT* hr) { return new CTestSplitter(nullptr, hr, false); });
  ASSERT_EQ(g.graph->ConnectDirect(FirstPinOfDirection(pull, PINDIR_OUTPUT),
                                   FirstPinOfDirection(splitter, PINDIR_INPUT), nullptr),
            S_OK);
  ASSERT_EQ(ConnectToSink(g, splitter), S_OK);
  // The stop of 12 frames is inclusive in the frames delivered: the check expects frames 5 through
  // 12, eight in all.
  LONGLONG start = 5 * kFrameTime, stop = 12 * kFrameTime;
  ASSERT_EQ(g.seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_AbsolutePositioning),
            S_OK);
  EXPECT_EQ(g.RunToEnd(), EC_COMPLETE);
  ExpectFrames(g.video->Record(), 5, 12);
}

TEST(SplitterFramework, APacketLargerThanTheAgreedBuffersIsDeliveredWhole) {
  kit_test::TempFolder folder;
  // Knowing no larger packet, the pin's buffers hold a megabyte.
  const std::string path = WriteTestContainer(folder, 5, 2, 3u << 20);
  TestGraph g;
  auto filter = AddLoadedSource(g, path);
  ASSERT_TRUE(filter);
  ASSERT_EQ(ConnectToSink(g, filter), S_OK);
  EXPECT_EQ(g.RunToEnd(), EC_COMPLETE);
  ExpectFrames(g.video->Record(), 0, 4);
}

TEST(SplitterFramework, ACutFileEndsTheStreamWithWhatCouldBeRead) {
  kit_test::TempFolder folder;
  const std::string path = WriteTestContainer(folder, 20);
  // Keeps the 8 header bytes, 7 whole packets of 9230 bytes and 100 bytes more, 64718 bytes in
  // all. The eighth packet's header reads, but its length of 9216 exceeds the 86 bytes left, so
  // only frames 0 to 6 arrive.
  std::filesystem::resize_file(path, kHeaderBytes + 7 * (kPacketHeaderBytes + kFrameBytes) + 100);
  TestGraph g;
  auto filter = AddOwn(g, [](HRESULT* hr) { return new CTestSplitter(nullptr, hr, true); });
  CComPtr<IFileSourceFilter> file;
  filter->QueryInterface(&file);
  ASSERT_EQ(file->Load(Utf8ToWide(path).c_str(), nullptr), S_OK);
  ASSERT_EQ(ConnectToSink(g, filter), S_OK);
  EXPECT_EQ(g.RunToEnd(), EC_COMPLETE);
  ExpectFrames(g.video->Record(), 0, 6);
}

TEST(SplitterFramework, LoadOfAMissingOrForeignFileFails) {
  kit_test::TempFolder folder;
  TestGraph g;
  auto filter = AddOwn(g, [](HRESULT* hr) { return new CTestSplitter(nullptr, hr, true); });
  CComPtr<IFileSourceFilter> file;
  filter->QueryInterface(&file);
  // A missing file gives VFW_E_NOT_FOUND. A file with the wrong magic fails in BuildOutputPins.
  EXPECT_EQ(file->Load(L"/no/such/file.tspl", nullptr), VFW_E_NOT_FOUND);
  const std::string foreign = folder.File("foreign.tspl");
  std::ofstream(foreign) << "not a test container at all";
  EXPECT_TRUE(FAILED(file->Load(Utf8ToWide(foreign).c_str(), nullptr)));
  // No pins remain: the source form has no input pin, and output pins exist only after a load
  // succeeds.
  EXPECT_EQ(CountFilterPins(filter), 0);
}

TEST(SourceTemplates, StreamPaintsEveryFrameAndSeeksByPosition) {
  TestGraph g;
  auto filter = AddOwn(g, [](HRESULT* hr) { return new CTestSource(nullptr, hr); });
  CComPtr<IFileSourceFilter> file;
  ASSERT_EQ(filter->QueryInterface(&file), S_OK);
  ASSERT_EQ(file->Load(L"20", nullptr), S_OK);
  // A second Load on a loaded source is refused with VFW_E_ALREADY_CONNECTED.
  EXPECT_EQ(file->Load(L"20", nullptr), VFW_E_ALREADY_CONNECTED);
  CComPtr<IAMFilterMiscFlags> flags;
  ASSERT_EQ(filter->QueryInterface(&flags), S_OK);
  EXPECT_EQ(flags->GetMiscFlags(), AM_FILTER_MISC_FLAGS_IS_SOURCE);
  ASSERT_EQ(ConnectToSink(g, filter), S_OK);
  EXPECT_EQ(g.RunToEnd(), EC_COMPLETE);
  ExpectFrames(g.video->Record(), 0, 19);

  LONGLONG at = 15 * kFrameTime;
  ASSERT_EQ(g.seeking->SetPositions(&at, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
  // The record is cleared before the second run, so only frames from the seek onward are counted.
  g.video->Reset();
  EXPECT_EQ(g.RunToEnd(), EC_COMPLETE);
  ExpectFrames(g.video->Record(), 15, 19);
}

// Runs body on its own thread; a body that does not end in time means a deadlock, which no later
// test could survive: the process ends with a message instead of hanging the whole run.
void WithinDeadline(std::chrono::seconds limit, const char* what, std::function<void()> body) {
  // A future from std::async waits for its task when destroyed. _Exit ends the process without
  // running destructors, so a hung body cannot also block the exit.
  auto done = std::async(std::launch::async, std::move(body));
  if (done.wait_for(limit) != std::future_status::ready) {
    std::fprintf(stderr, "%s: still running after %lld s, a start/stop deadlocked\n", what,
                 static_cast<long long>(limit.count()));
    std::fflush(stderr);
    std::_Exit(3);
  }
  // get rethrows any exception from the body, including a fatal gtest failure raised as one.
  done.get();
}

// Like WithinDeadline for a body that counts its rounds: a deadlock is a round that does not end
// within the limit, however long all rounds take together (a sanitizer build on a busy machine is
// many times slower).
void WithoutStall(std::chrono::seconds limit, const char* what, std::atomic<int>& rounds, std::function<void()> body) {
  auto done = std::async(std::launch::async, std::move(body));
  // Starting at -1 makes the first poll always record a new round. After that, the limit is
  // measured from the last change in the count.
  int seen = -1;
  auto since = std::chrono::steady_clock::now();
  while (done.wait_for(std::chrono::milliseconds(200)) != std::future_status::ready) {
    const int now = rounds.load();
    if (now != seen) {
      seen = now;
      since = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - since > limit) {
      std::fprintf(stderr, "%s: round %d still running after %lld s, a start/stop deadlocked\n", what, now,
                   static_cast<long long>(limit.count()));
      std::fflush(stderr);
      std::_Exit(3);
    }
  }
  done.get();
}

// Stopping right after a start, with or without a seek between, is where a worker that waited for
// a flush its caller had begun never saw its exit request. Other threads keep the machine busy so
// the worker is often late.
TEST(StartStopStress, SplitterAndPushSourceStopAtAnyPointWithoutHanging) {
  kit_test::TempFolder folder;
  const std::string path = WriteTestContainer(folder, 30);
  std::atomic<bool> loadDone{false};
  std::vector<std::thread> load;
  // At least two threads, or half the cores, spin until the stress ends; volatile keeps the busy
  // loop from being removed.
  for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency() / 2); ++i)
    load.emplace_back([&] {
      volatile unsigned x = 0;
      while (!loadDone) x = x + 1;
    });
  std::atomic<int> rounds{0};
  WithoutStall(std::chrono::seconds(20), "StartStopStress", rounds, [&] {
    // The splitter's source form runs first, then the push source, each on a fresh graph.
    for (bool source : {false, true}) {
      TestGraph g;
      CComPtr<IBaseFilter> filter = source
                                        ? AddOwn(g, [](HRESULT* hr) { return new CTestSource(nullptr, hr); })
                                        : AddOwn(g, [](HRESULT* hr) { return new CTestSplitter(nullptr, hr, true); });
      CComPtr<IFileSourceFilter> file;
      ASSERT_EQ(filter->QueryInterface(&file), S_OK);
      ASSERT_EQ(file->Load(source ? L"30" : Utf8ToWide(path).c_str(), nullptr), S_OK);
      ASSERT_EQ(ConnectToSink(g, filter), S_OK);
      for (int i = 0; i < 600; ++i) {
        g.control->Pause();
        // Every round pauses and then stops. Rounds with i % 4 of 1 seek between the two, 2 run
        // between them, 3 yield and 0 go straight to stop. The seeks land on frames 1, 5, 9, 13
        // and 17.
        switch (i % 4) {
          case 1: {
            LONGLONG at = (i % 20) * kFrameTime;
            g.seeking->SetPositions(&at, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
            break;
          }
          case 2:
            g.control->Run();
            break;
          case 3:
            std::this_thread::yield();
            break;
          default:
            break;
        }
        ASSERT_TRUE(SUCCEEDED(g.control->Stop())) << "round " << i;
        // The count is what WithoutStall watches; a round that never reaches this line trips the
        // limit.
        ++rounds;
      }
      // Still a working graph afterwards.
      g.video->Reset();
      // Seeking back to zero means the final run must deliver all 30 frames, proving the graph
      // still works after the stress.
      LONGLONG zero = 0;
      g.seeking->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
      EXPECT_EQ(g.RunToEnd(), EC_COMPLETE);
      EXPECT_EQ(g.video->Record().frames.size(), 30u);
    }
  });
  loadDone = true;
  for (auto& t : load) t.join();
}

// A worker that leaves without replying must not hold its caller for ever.
TEST(StartStopStress, CallToAWorkerThatEndedReturnsAFailure) {
  // The thread ends at once without ever replying, so CallWorker must return E_FAIL instead of
  // waiting.
  struct Quitter : CAMThread {
    DWORD ThreadProc() override { return 0; }
  } worker;
  ASSERT_TRUE(worker.Create());
  WithinDeadline(std::chrono::seconds(10), "CallToAWorkerThatEnded",
                 [&] { EXPECT_EQ(worker.CallWorker(1), static_cast<DWORD>(E_FAIL)); });
  worker.Close();
}

TEST(BaseSplitterFile, ReadsBitsAndBytesAndFailsDetectablyPastTheEnd) {
  kit_test::TempFolder folder;
  const std::string path = folder.File("bits.bin");
  std::vector<BYTE> bytes(5000);
  // The bytes are i × 7 mod 256. Byte 0 is 0 and byte 1 is 7, so the 4-bit read gives 0, and the
  // 12-bit read gives 7 from the low nibble of byte 0 followed by byte 1.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<BYTE>(i * 7);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 5000);
  HRESULT hr = S_OK;
  auto* reader = new CAsyncFileReader(Utf8ToWide(path).c_str(), &hr);
  CComPtr<IAsyncReader> async;
  reader->NonDelegatingQueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&async.p));
  CBaseSplitterFile file(async, hr);
  ASSERT_EQ(hr, S_OK);
  EXPECT_EQ(file.GetLength(), 5000);
  EXPECT_EQ(file.BitRead(4), static_cast<ULONGLONG>(bytes[0] >> 4));
  EXPECT_EQ(file.BitRead(12), static_cast<ULONGLONG>(((bytes[0] & 0xF) << 8) | bytes[1]));
  EXPECT_EQ(file.GetPos(), 2);
  // A peek of 64 bits leaves the position at 2; the real read then moves it to 10.
  const ULONGLONG peeked = file.BitRead(64, true);  // a peek does not move
  EXPECT_EQ(file.BitRead(64), peeked);
  EXPECT_EQ(file.GetPos(), 10);
  file.Seek(4000);  // across the cache boundary
  BYTE block[900];
  ASSERT_EQ(file.ByteRead(block, sizeof block), S_OK);
  EXPECT_EQ(std::memcmp(block, &bytes[4000], sizeof block), 0);
  EXPECT_FALSE(file.ReadFailed());
  ASSERT_EQ(file.GetRemaining(), 100);
  std::memset(block, 0xAB, sizeof block);
  // Only 100 bytes are left after 4900, so asking for 200 fails. block[0] ends up 0, neither the
  // 0xAB fill nor bytes[4900] (252), so the failing read does not leave stale or partial data in
  // the output.
  EXPECT_EQ(file.ByteRead(block, 200), E_FAIL);
  EXPECT_TRUE(file.ReadFailed());
  EXPECT_EQ(block[0], 0);
  // A seek clears the failure flag.
  file.Seek(4999);
  EXPECT_FALSE(file.ReadFailed());
  // Only one byte is left at 4999, so the 16-bit read returns that byte, 177, shifted up with a
  // zero low byte (45312), and marks the read failed.
  EXPECT_EQ(file.BitRead(16), static_cast<ULONGLONG>(bytes[4999]) << 8);
  EXPECT_TRUE(file.ReadFailed());
}

TEST(BaseSplitterFile, RefusesReadersItCannotUse) {
  HRESULT hr = S_OK;
  CBaseSplitterFile none(nullptr, hr);
  EXPECT_TRUE(FAILED(hr));
}

// The bags on their own, with a stack lifetime.
template <class Bag>
struct Standalone : Bag {
  // The COM methods are stubbed, so a bag can live on the stack; Release never deletes it.
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
};

TEST(DSMBags, ChaptersSortStablyAndResourcesCopyOut) {
  Standalone<IDSMChapterBagImpl> chapters;
  chapters.ChapAppend(30, L"c");
  chapters.ChapAppend(10, L"a");
  chapters.ChapAppend(10, L"b");
  // A stable sort keeps "a" before "b" at the same time, so index 1 is "b". Index 3 is out of
  // range for three chapters and gives E_INVALIDARG.
  chapters.ChapSort();
  BSTR name = nullptr;
  REFERENCE_TIME rt = 0;
  ASSERT_EQ(chapters.ChapGet(1, &rt, &name), S_OK);
  EXPECT_EQ(rt, 10);
  EXPECT_EQ(std::wstring(name), L"b");
  SysFreeString(name);
  EXPECT_EQ(chapters.ChapGet(3, &rt, nullptr), E_INVALIDARG);

  Standalone<IDSMResourceBagImpl> resources;
  const BYTE data[] = {1, 2, 3};
  resources.ResAppend(L"font.ttf", L"", L"application/x-truetype-font", data, 3);
  BYTE* copy = nullptr;
  DWORD length = 0;
  // ResGet hands back its own copy of the data, which the caller frees with CoTaskMemFree.
  ASSERT_EQ(resources.ResGet(0, nullptr, nullptr, nullptr, &copy, &length), S_OK);
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(copy[2], 3);
  CoTaskMemFree(copy);

  CFontInstaller fonts;
  // The three-byte blob is rejected, while the 64-byte one is accepted and counted once.
  EXPECT_FALSE(fonts.Install({1, 2, 3}));
  std::vector<BYTE> ttf(64, 0);
  ttf[1] = 1;
  EXPECT_TRUE(fonts.Install(ttf));
  EXPECT_EQ(fonts.InstalledCount(), 1u);
}

}  // namespace
