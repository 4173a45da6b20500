// The filter graph: membership and connections of filters, run control, the event queue with its
// notify window, seeking over the sinks, and the video, audio and frame-step faces forwarded to
// the renderers. Registered as CLSID_FilterGraph; aggregatable.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/dshow/control.h"
#include "platform/dshow/reftime.h"
#include "platform/dshow/seeking.h"
#include "platform/win/critsec.h"

class CFilterGraph : public CUnknown,
                     public IFilterGraph2,
                     public IMediaFilter,
                     public IMediaControl,
                     public IMediaEventEx,
                     public IMediaEventSink,
                     public CMediaTimeSeeking,
                     public IVideoWindow,
                     public IBasicVideo,
                     public IBasicAudio,
                     public IVideoFrameStep,
                     public IGraphConfig,
                     public IPersistStream {
 public:
  CFilterGraph(IUnknown* pUnkOuter, HRESULT* phr);
  // Stops a running graph (joining every streaming thread) and releases every filter.
  ~CFilterGraph() override;

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IFilterGraph
  HRESULT AddFilter(IBaseFilter* pFilter, LPCWSTR pName) override;
  HRESULT RemoveFilter(IBaseFilter* pFilter) override;
  HRESULT EnumFilters(IEnumFilters** ppEnum) override;
  HRESULT FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter) override;
  HRESULT ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) override;
  HRESULT Reconnect(IPin* ppin) override;
  HRESULT Disconnect(IPin* ppin) override;
  HRESULT SetDefaultSyncSource() override;
  // IGraphBuilder: intelligent connection belongs to the graph manager above this graph.
  HRESULT Connect(IPin* ppinOut, IPin* ppinIn) override;
  HRESULT Render(IPin* ppinOut) override;
  HRESULT RenderFile(LPCWSTR lpcwstrFile, LPCWSTR lpcwstrPlayList) override;
  HRESULT AddSourceFilter(LPCWSTR lpcwstrFileName, LPCWSTR lpcwstrFilterName, IBaseFilter** ppFilter) override;
  HRESULT SetLogFile(DWORD_PTR hFile) override;
  HRESULT Abort() override;
  HRESULT ShouldOperationContinue() override;
  // IFilterGraph2
  HRESULT AddSourceFilterForMoniker(IMoniker* pMoniker, IBindCtx* pCtx, LPCWSTR lpcwstrFilterName,
                                    IBaseFilter** ppFilter) override;
  HRESULT ReconnectEx(IPin* ppin, const AM_MEDIA_TYPE* pmt) override;
  HRESULT RenderEx(IPin* pPinOut, DWORD dwFlags, DWORD* pvContext) override;

  // IPersist / IPersistStream
  HRESULT GetClassID(CLSID* pClassID) override;
  HRESULT IsDirty() override;
  HRESULT Load(IStream* pStm) override;
  HRESULT Save(IStream* pStm, BOOL fClearDirty) override;
  HRESULT GetSizeMax(ULARGE_INTEGER* pcbSize) override;

  // IMediaFilter (the graph's clock; a null clock makes the graph run as fast as its filters allow)
  HRESULT Stop() override;
  HRESULT Pause() override;
  HRESULT Run(REFERENCE_TIME tStart) override;
  HRESULT GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* State) override;
  HRESULT SetSyncSource(IReferenceClock* pClock) override;
  HRESULT GetSyncSource(IReferenceClock** pClock) override;

  // IMediaControl: state changes go to the filters sink first.
  HRESULT Run() override;
  HRESULT GetState(LONG msTimeout, OAFilterState* pfs) override;
  HRESULT RenderFile(BSTR strFilename) override;
  HRESULT AddSourceFilter(BSTR strFilename, IDispatch** ppUnk) override;
  HRESULT get_FilterCollection(IDispatch** ppUnk) override;
  HRESULT get_RegFilterCollection(IDispatch** ppUnk) override;
  HRESULT StopWhenReady() override;

  // IMediaEvent / IMediaEventEx
  HRESULT GetEventHandle(OAEVENT* hEvent) override;
  HRESULT GetEvent(LONG* lEventCode, LONG_PTR* lParam1, LONG_PTR* lParam2, LONG msTimeout) override;
  HRESULT WaitForCompletion(LONG msTimeout, LONG* pEvCode) override;
  HRESULT CancelDefaultHandling(LONG lEvCode) override;
  HRESULT RestoreDefaultHandling(LONG lEvCode) override;
  HRESULT FreeEventParams(LONG lEvCode, LONG_PTR lParam1, LONG_PTR lParam2) override;
  HRESULT SetNotifyWindow(OAHWND hwnd, LONG lMsg, LONG_PTR lInstanceData) override;
  HRESULT SetNotifyFlags(LONG lNoNotifyFlags) override;
  HRESULT GetNotifyFlags(LONG* lplNoNotifyFlags) override;

  // IMediaEventSink: takes no graph or filter lock (filters notify while their locks are held).
  HRESULT Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) override;

  // IMediaSeeking over the sinks (filters with no connected output that answer IMediaSeeking), in
  // media time only.
  SCISSEL_IMEDIASEEKING_POSITION_OVERRIDES

  // IVideoWindow, forwarded to the first filter that has it.
  SCISSEL_IVIDEOWINDOW_OVERRIDES

  // IBasicVideo, forwarded likewise.
  SCISSEL_IBASICVIDEO_OVERRIDES

  // IBasicAudio and IVideoFrameStep, forwarded likewise.
  HRESULT put_Volume(LONG lVolume) override;
  HRESULT get_Volume(LONG* plVolume) override;
  HRESULT put_Balance(LONG lBalance) override;
  HRESULT get_Balance(LONG* plBalance) override;
  HRESULT Step(DWORD dwFrames, IUnknown* pStepObject) override;
  HRESULT CanStep(LONG bMultiple, IUnknown* pStepObject) override;
  HRESULT CancelStep() override;

  // IGraphConfig: the filter cache; dynamic reconfiguration is not offered.
  HRESULT Reconnect(IPin* pOutputPin, IPin* pInputPin, const AM_MEDIA_TYPE* pmtFirstConnection,
                    IBaseFilter* pUsingFilter, HANDLE hAbortEvent, DWORD dwFlags) override;
  HRESULT Reconfigure(IGraphConfigCallback* pCallback, PVOID pvContext, DWORD dwFlags, HANDLE hAbortEvent) override;
  HRESULT AddFilterToCache(IBaseFilter* pFilter) override;
  HRESULT EnumCacheFilter(IEnumFilters** pEnum) override;
  HRESULT RemoveFilterFromCache(IBaseFilter* pFilter) override;
  HRESULT GetStartTime(REFERENCE_TIME* prtStart) override;
  HRESULT PushThroughData(IPin* pOutputPin, IPinConnection* pConnection, HANDLE hEventAbort) override;
  HRESULT SetFilterFlags(IBaseFilter* pFilter, DWORD dwFlags) override;
  HRESULT GetFilterFlags(IBaseFilter* pFilter, DWORD* pdwFlags) override;
  HRESULT RemoveFilterEx(IBaseFilter* pFilter, DWORD Flags) override;

 private:
  struct Entry {
    IBaseFilter* filter;  // counted
    std::wstring name;
  };
  struct Event {
    LONG code;
    LONG_PTR param1;
    LONG_PTR param2;
  };

  // Snapshot of the filters (counted references), sinks first: filters whose outputs feed
  // nothing come before the filters that feed them.
  std::vector<IBaseFilter*> FiltersSinkFirst();
  std::vector<IBaseFilter*> Snapshot();
  static void ReleaseAll(std::vector<IBaseFilter*>& filters);
  bool Contains(IBaseFilter* filter);
  bool PinInGraph(IPin* pin);
  std::wstring UniqueName(LPCWSTR requested, bool* renamed);
  // The sinks answering IMediaSeeking.
  std::vector<CComPtr<IMediaSeeking>> SeekingSinks();
  // First filter answering an interface (counted), or null.
  IUnknown* FindFilterInterface(REFIID riid);
  template <class I, class Call>
  HRESULT Forward(Call call);
  HRESULT ChangeState(FILTER_STATE target);
  void ArmCompletion();
  void QueueEvent(LONG code, LONG_PTR p1, LONG_PTR p2);
  HRESULT RemoveFilterLocked(IBaseFilter* pFilter);

  CCritSec m_lock;  // membership, connections and state
  std::vector<Entry> m_filters;
  std::vector<IBaseFilter*> m_cache;  // counted
  FILTER_STATE m_state = State_Stopped;
  IReferenceClock* m_clock = nullptr;  // counted
  bool m_clockChosen = false;          // set once a clock (or no clock) has been decided
  REFERENCE_TIME m_runStart = 0;       // clock time of stream time 0
  REFERENCE_TIME m_pausedStreamTime = 0;
  bool m_hasRun = false;
  std::atomic<bool> m_abort{false};
  int m_nameCounter = 0;

  // Event queue and completion accounting: their own lock, never the graph's.
  std::mutex m_eventMutex;
  std::condition_variable m_eventCond;
  std::deque<Event> m_events;
  HWND m_notifyWindow = nullptr;
  UINT m_notifyMessage = 0;
  LONG_PTR m_notifyInstance = 0;
  LONG m_notifyFlags = 0;
  struct PendingSink {
    IBaseFilter* filter;  // not counted: identities only
    IUnknown* identity;
  };
  std::vector<PendingSink> m_pendingSinks;
  bool m_completionArmed = false;
  HRESULT m_completionResult = S_OK;
  LONG m_completionCode = 0;  // EC_COMPLETE, EC_ERRORABORT or EC_USERABORT once finished
};
