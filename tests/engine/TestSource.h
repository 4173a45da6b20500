// A push source filter that plays a script of samples into the muxer's pins, and a graph stand-in
// that records the events filters send.
#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/dshow/mediatype.h"
#include "platform/dshow/source.h"

enum class SampleTimes { Both, StartOnly, None };

struct SampleStep {
  std::vector<BYTE> data;
  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = 0;
  SampleTimes times = SampleTimes::Both;
  bool sync = true;
  bool discontinuity = false;
  DWORD streamId = AM_STREAM_MEDIA;  // AM_STREAM_CONTROL: a sample of another stream than the media
};

CMediaType VideoType(int width, int height, int bits);  // bottom-up RGB
CMediaType AudioType(int sampleRate, int channels, int bits = 16);

// Delivers its steps in order on its streaming thread, then end of stream.
class CTestSource : public CSource, public IMediaSeeking {
 public:
  CTestSource(const CMediaType& mt, std::vector<SampleStep> steps, REFERENCE_TIME duration);
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  CBasePin* Output() { return GetPin(0); }

  // The positions the muxer passed on.
  LONGLONG lastSetPosition = -1;

  HRESULT GetCapabilities(DWORD* p) override { return E_NOTIMPL; }
  HRESULT CheckCapabilities(DWORD* p) override { return E_NOTIMPL; }
  HRESULT IsFormatSupported(const GUID* p) override { return E_NOTIMPL; }
  HRESULT QueryPreferredFormat(GUID* p) override { return E_NOTIMPL; }
  HRESULT GetTimeFormat(GUID* p) override { return E_NOTIMPL; }
  HRESULT IsUsingTimeFormat(const GUID* p) override { return E_NOTIMPL; }
  HRESULT SetTimeFormat(const GUID* p) override { return E_NOTIMPL; }
  HRESULT GetDuration(LONGLONG* p) override {
    *p = m_duration;
    return S_OK;
  }
  HRESULT GetStopPosition(LONGLONG* p) override { return E_NOTIMPL; }
  HRESULT GetCurrentPosition(LONGLONG* p) override { return E_NOTIMPL; }
  HRESULT ConvertTimeFormat(LONGLONG*, const GUID*, LONGLONG, const GUID*) override { return E_NOTIMPL; }
  HRESULT SetPositions(LONGLONG* pCurrent, DWORD, LONGLONG*, DWORD) override {
    lastSetPosition = pCurrent ? *pCurrent : -1;
    return S_OK;
  }
  HRESULT GetPositions(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
  HRESULT GetAvailable(LONGLONG*, LONGLONG*) override { return E_NOTIMPL; }
  HRESULT SetRate(double) override { return E_NOTIMPL; }
  HRESULT GetRate(double*) override { return E_NOTIMPL; }
  HRESULT GetPreroll(LONGLONG*) override { return E_NOTIMPL; }

 private:
  REFERENCE_TIME m_duration;
};

// Stands in for the filter graph: hands the filters an event sink and keeps what they send.
class CTestGraph : public IFilterGraph, public IMediaEventSink {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT AddFilter(IBaseFilter*, LPCWSTR) override { return E_NOTIMPL; }
  HRESULT RemoveFilter(IBaseFilter*) override { return E_NOTIMPL; }
  HRESULT EnumFilters(IEnumFilters**) override { return E_NOTIMPL; }
  HRESULT FindFilterByName(LPCWSTR, IBaseFilter**) override { return E_NOTIMPL; }
  HRESULT ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
  HRESULT Reconnect(IPin*) override { return E_NOTIMPL; }
  HRESULT Disconnect(IPin*) override { return E_NOTIMPL; }
  HRESULT SetDefaultSyncSource() override { return E_NOTIMPL; }
  HRESULT Notify(LONG code, LONG_PTR param1, LONG_PTR param2) override;

  struct Event {
    LONG code;
    LONG_PTR param1;
  };
  // Waits until `count` events with the code have arrived; false after the timeout.
  bool WaitFor(LONG code, int timeoutMs, int count = 1);
  int Count(LONG code);
  std::vector<Event> Events();

 private:
  std::mutex m_mutex;
  std::condition_variable m_cond;
  std::vector<Event> m_events;
};
