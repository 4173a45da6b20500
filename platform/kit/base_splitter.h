// The splitter framework: a filter that reads a container through an IAsyncReader (its input
// pin's upstream, or a file it loads by name), offers one output pin per stream, and runs a
// demultiplexing thread that seeks, streams packets to the pins and ends their streams. Each
// output pin delivers from its own bounded queue on its own thread, so one blocked downstream
// filter holds up the others only once its queue is full.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/atl/comptr.h"
#include "platform/dshow/amthread.h"
#include "platform/dshow/basefilter.h"
#include "platform/dshow/seeking.h"
#include "platform/kit/dsm_bags.h"

// One demultiplexed sample. Times are relative to the start of the file's time line until the
// framework delivers them, relative to the segment start after.
struct Packet {
  static constexpr REFERENCE_TIME INVALID_TIME = static_cast<REFERENCE_TIME>(0x8000000000000000ULL);
  DWORD TrackNumber = 0;
  BOOL bSyncPoint = FALSE;
  BOOL bDiscontinuity = FALSE;
  REFERENCE_TIME rtStart = INVALID_TIME;
  REFERENCE_TIME rtStop = INVALID_TIME;
  std::vector<BYTE> data;

  void SetData(const void* p, size_t size) {
    const auto* b = static_cast<const BYTE*>(p);
    data.assign(b, b + size);
  }
};

class CBaseSplitterFilter;

class CBaseSplitterInputPin : public CBaseInputPin {
 public:
  CBaseSplitterInputPin(const char* pName, CBaseSplitterFilter* pFilter, CCritSec* pLock, HRESULT* phr);
  // Any byte stream; whether the filter can parse it is found at CompleteConnect.
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT CheckConnect(IPin* pPin) override;
  HRESULT BreakConnect() override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;
  HRESULT Receive(IMediaSample*) override { return E_UNEXPECTED; }  // data is pulled
  HRESULT BeginFlush() override { return S_OK; }
  HRESULT EndFlush() override { return S_OK; }
  HRESULT EndOfStream() override { return S_OK; }
  IAsyncReader* Reader() { return m_pAsyncReader; }

 private:
  CBaseSplitterFilter* m_pSplitter;
  CComPtr<IAsyncReader> m_pAsyncReader;
};

class CBaseSplitterOutputPin : public CBaseOutputPin, public IDSMPropertyBagImpl, public CMediaTimeSeeking {
 public:
  // Offers exactly the given types, the first preferred.
  CBaseSplitterOutputPin(const std::vector<CMediaType>& mts, LPCWSTR pName, CBaseFilter* pFilter, CCritSec* pLock,
                         HRESULT* phr);
  ~CBaseSplitterOutputPin() override;

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProperties) override;
  HRESULT Active() override;
  HRESULT Inactive() override;
  // Flushing empties the queue as well as the downstream filter.
  HRESULT DeliverBeginFlush() override;
  HRESULT DeliverEndFlush() override;

  // IMediaSeeking: the filter's, so a seek through any pin moves the whole filter; the time format is
  // media time, as the filter's.
  SCISSEL_IMEDIASEEKING_POSITION_OVERRIDES

  void SetName(LPCWSTR pName) { m_pName = pName ? pName : L""; }
  const std::vector<CMediaType>& MediaTypes() const { return m_mts; }
  // The largest packet the stream is known to hold (from the file's index), 0 when unknown: the
  // delivery buffers are sized from it.
  void SetLargestPacket(size_t cb) { m_cbLargestPacket = cb; }

  // Called by the demultiplexing thread. QueuePacket waits while the queue is full; it returns
  // S_FALSE once this pin has stopped taking data (downstream refused a sample, or the segment's
  // stop time was reached) and S_OK otherwise.
  HRESULT QueuePacket(std::unique_ptr<Packet> p);
  void QueueNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);
  void QueueEndOfStream();
  // Makes waiting producers return (stop or seek).
  void AbortQueue();
  // The pin takes no more data in this segment.
  void StopTaking() { m_taking = false; }
  bool IsTaking() const { return m_taking; }

 private:
  struct Item {
    enum Kind { Data, Segment, EndOfStream } kind = Data;
    std::unique_ptr<Packet> packet;
    REFERENCE_TIME start = 0, stop = 0;
    double rate = 1.0;
  };
  void DeliveryThread();
  HRESULT DeliverData(const Packet& p);
  void PushItem(Item item, bool wait);
  CBaseSplitterFilter* Splitter();

  std::vector<CMediaType> m_mts;
  size_t m_cbLargestPacket = 0;
  std::thread m_thread;
  std::mutex m_queueLock;
  std::condition_variable m_queueChanged;
  std::deque<Item> m_queue;
  size_t m_queuedBytes = 0;
  bool m_exit = false;
  bool m_flushing = false;
  bool m_aborted = false;
  unsigned m_generation = 0;           // changes with every flush: results of older deliveries are ignored
  std::atomic<bool> m_taking{true};    // the producer side: queue more of this segment
  std::atomic<bool> m_refused{false};  // the delivery side: downstream refused a sample
  bool m_broken = false;  // the delivery thread ran out of memory: nothing more goes downstream this run
};

class CBaseSplitterFilter : public CBaseFilter,
                            public CCritSec,
                            protected CAMThread,
                            public IFileSourceFilter,
                            public CMediaTimeSeeking,
                            public IDSMPropertyBagImpl,
                            public IDSMResourceBagImpl,
                            public IDSMChapterBagImpl,
                            public IKeyFrameInfo {
 public:
  CBaseSplitterFilter(const char* pName, IUnknown* pUnk, HRESULT* phr, const CLSID& clsid);
  ~CBaseSplitterFilter() override;

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  int GetPinCount() override;
  CBasePin* GetPin(int n) override;
  HRESULT Stop() override;
  HRESULT Pause() override;

  // IFileSourceFilter: opens the file with CAsyncFileReader and builds the outputs on it.
  HRESULT Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) override;
  HRESULT GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) override;

  // IMediaSeeking, in media time only.
  SCISSEL_IMEDIASEEKING_POSITION_OVERRIDES

  // IKeyFrameInfo: none unless a subclass knows its key frames.
  HRESULT GetKeyFrameCount(UINT& nKFs) override;
  HRESULT GetKeyFrames(const GUID* pFormat, REFERENCE_TIME* pKFs, UINT& nKFs) override;

  // A seek arriving through an output pin: the same position asked through the other pins of
  // one graph-wide seek moves the filter once.
  HRESULT SetPositionsFromPin(CBaseSplitterOutputPin* pin, LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                              DWORD dwStopFlags);

  // Called by the input pin.
  HRESULT CompleteInputConnect(IAsyncReader* pReader);
  HRESULT BreakInputConnect();

  CFontInstaller& FontInstaller() { return m_fontinst; }

 protected:
  // What a splitter provides: build the output pins from the reader; prepare demultiplexing;
  // position the reader for a start time (relative to the file's first time stamp); stream
  // packets through DeliverPacket until the end or CheckRequest().
  virtual HRESULT BuildOutputPins(IAsyncReader* pAsyncReader) = 0;
  virtual bool DemuxStart() = 0;
  virtual void SeekToTime(REFERENCE_TIME rt) = 0;
  virtual bool StreamPackets() = 0;
  // Makes a blocking read of the demultiplexing thread return (stop or seek).
  virtual void AbortDemux() {}

  // Registers an output pin under a stream number (the filter owns it).
  HRESULT AddOutputPin(DWORD TrackNumber, std::unique_ptr<CBaseSplitterOutputPin> pPin);
  // Disconnects and removes every output pin.
  HRESULT DeleteOutputs();
  CBaseSplitterOutputPin* GetOutputPin(DWORD TrackNumber);
  // Routes the packet to the pin of its stream: S_OK (also for streams without a connected
  // pin), S_FALSE once no connected pin takes data any more; the loop then ends.
  HRESULT DeliverPacket(std::unique_ptr<Packet> p);
  // True when a stop or a seek waits for the demultiplexing thread.
  bool CheckRequest() { return CAMThread::CheckRequest(nullptr) != FALSE; }
  void DeleteInputPin() { m_pInput.reset(); }
  // Ends the demultiplexing thread (subclasses call it before their reader state goes away).
  void StopDemuxThread();

  std::unique_ptr<CBaseSplitterInputPin> m_pInput;
  std::vector<std::unique_ptr<CBaseSplitterOutputPin>> m_pOutputs;
  std::map<DWORD, CBaseSplitterOutputPin*> m_pPinMap;
  CComPtr<IAsyncReader> m_pSyncReader;
  std::wstring m_fn;
  // Seeking state: the segment being streamed (start, stop), the one asked for next, the file's
  // length and the latest position delivered. The stop and the current position are read by
  // the demultiplexing thread while a seek may change them.
  REFERENCE_TIME m_rtDuration = 0;
  REFERENCE_TIME m_rtNewStart = 0;
  REFERENCE_TIME m_rtNewStop = 0;
  REFERENCE_TIME m_rtStart = 0;
  std::atomic<REFERENCE_TIME> m_rtStop{0};
  std::atomic<REFERENCE_TIME> m_rtCurrent{0};
  std::atomic<double> m_dRate{1.0};
  CFontInstaller m_fontinst;

 private:
  enum { CMD_EXIT, CMD_SEEK };
  DWORD ThreadProc() override;
  // The demultiplexing thread's work until its exit request.
  DWORD Demultiplex();
  // Answers every request until the exit request: a thread that cannot stream waits to be stopped.
  DWORD WaitForExit();
  void DeliverBeginFlush();
  void DeliverEndFlush();
  HRESULT SetPositionsInternal(void* source, LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                               DWORD dwStopFlags);
  std::vector<CBaseSplitterOutputPin*> ConnectedOutputs();

  std::vector<std::unique_ptr<CBaseSplitterOutputPin>> m_retiredPins;  // others may still hold them
  // False from a flush's begin to its end: the demultiplexing thread starts a segment only after it.
  std::atomic<bool> m_flushDone{true};
  void* m_lastSeekSource = nullptr;
};
