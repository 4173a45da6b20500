// Push sources: CSource holds the output streams; each CSourceStream runs a thread that fills
// buffers and delivers them until FillBuffer says the stream ended.
#pragma once

#include <vector>

#include "platform/dshow/amthread.h"
#include "platform/dshow/basefilter.h"

class CSourceStream;

class CSource : public CBaseFilter {
 public:
  CSource(const char* pName, IUnknown* lpunk, CLSID clsid, HRESULT* phr);
  CSource(const char* pName, IUnknown* lpunk, CLSID clsid);
  ~CSource() override;

  int GetPinCount() override;
  CBasePin* GetPin(int n) override;
  HRESULT FindPin(LPCWSTR Id, IPin** ppPin) override;
  int FindPinNumber(IPin* iPin);

  // Called by the streams' constructors and destructors.
  HRESULT AddPin(CSourceStream* pStream);
  HRESULT RemovePin(CSourceStream* pStream);

  CCritSec* pStateLock() { return &m_cStateLock; }

 protected:
  std::vector<CSourceStream*> m_paStreams;  // owned: deleted with the filter
  int m_iPins = 0;
  CCritSec m_cStateLock;
};

class CSourceStream : public CAMThread, public CBaseOutputPin {
 public:
  CSourceStream(const char* pObjectName, HRESULT* phr, CSource* pms, LPCWSTR pName);
  ~CSourceStream() override;

  // Fills one sample; S_FALSE ends the stream (end of stream is delivered), a failure ends it
  // with EC_ERRORABORT.
  virtual HRESULT FillBuffer(IMediaSample* pSample) = 0;
  virtual HRESULT OnThreadCreate() { return S_OK; }
  virtual HRESULT OnThreadDestroy() { return S_OK; }
  virtual HRESULT OnThreadStartPlay() { return S_OK; }

  // Commits the allocator and starts the thread paused; Inactive decommits first (so a thread
  // blocked in GetBuffer wakes) and then stops and joins it.
  HRESULT Active() override;
  HRESULT Inactive() override;

  enum Command { CMD_INIT, CMD_PAUSE, CMD_RUN, CMD_STOP, CMD_EXIT };
  HRESULT Init() { return static_cast<HRESULT>(CallWorker(CMD_INIT)); }
  HRESULT Exit() { return static_cast<HRESULT>(CallWorker(CMD_EXIT)); }
  HRESULT Run() { return static_cast<HRESULT>(CallWorker(CMD_RUN)); }
  HRESULT Pause() { return static_cast<HRESULT>(CallWorker(CMD_PAUSE)); }
  HRESULT Stop() { return static_cast<HRESULT>(CallWorker(CMD_STOP)); }
  // After a seek moved the stream: flushes downstream and restarts a running streaming thread,
  // which begins again (with a new segment) from the new position. Nothing while no thread runs.
  void RestartAfterSeek();

  HRESULT CheckMediaType(const CMediaType* pMediaType) override;
  // One preferred type: the subclass gives it through GetMediaType(CMediaType*).
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  virtual HRESULT GetMediaType(CMediaType* pMediaType) { return E_UNEXPECTED; }
  HRESULT QueryId(LPWSTR* Id) override;

 protected:
  Command GetRequest() { return static_cast<Command>(CAMThread::GetRequest()); }
  BOOL CheckRequest(Command* pCom);
  DWORD ThreadProc() override;
  virtual HRESULT DoBufferProcessingLoop();

  CSource* m_pFilter;
};
