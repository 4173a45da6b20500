// The streaming interfaces: filters, pins, samples, allocators, clocks, seeking, the graph and
// the source/sink faces. Identities are the published ones.
#pragma once

#include "platform/com/unknown.h"
#include "platform/dshow/mediatype.h"

// Objects of the COM layer that these interfaces only pass through.
struct IMoniker;
// Used here only as pointer parameters, so declarations are enough.
struct IBindCtx;
struct IEnumMoniker;
struct IStream;
struct IPropertyBag;
struct IDispatch;
using BSTR = OLECHAR*;

// Declared ahead because the interfaces below refer to one another.
struct IBaseFilter;
struct IFilterGraph;
struct IEnumMediaTypes;
struct IMemAllocator;
struct IReferenceClock;

// Sizes, in WCHAR, of the fixed name arrays in PIN_INFO and FILTER_INFO.
inline constexpr int MAX_PIN_NAME = 128;
inline constexpr int MAX_FILTER_NAME = 128;

enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };
// The numeric values are part of the binary interface; Stopped < Paused < Running.
enum FILTER_STATE { State_Stopped = 0, State_Paused = 1, State_Running = 2 };

// Filled by IPin::QueryPinInfo.
struct PIN_INFO {
  IBaseFilter* pFilter;  // holds a reference the caller releases
  PIN_DIRECTION dir;
  WCHAR achName[MAX_PIN_NAME];
};
struct FILTER_INFO {
  WCHAR achName[MAX_FILTER_NAME];
  IFilterGraph* pGraph;  // holds a reference the caller releases
};

// Passed as the request and then as the actual result of IMemAllocator::SetProperties: buffer
// count, bytes per buffer, alignment, and prefix bytes reserved before each buffer.
struct ALLOCATOR_PROPERTIES {
  LONG cBuffers;
  LONG cbBuffer;
  LONG cbAlign;
  LONG cbPrefix;
};

// Handles given to IReferenceClock advise calls: a CAMEvent* (one shot) or a semaphore-like
// CAMEvent* signalled each period. See refclock.h.
using HEVENT = DWORD_PTR;
using HSEMAPHORE = DWORD_PTR;

struct IPersist : IUnknown {
  SCISSEL_INTERFACE_IID("0000010C-0000-0000-C000-000000000046");
  virtual HRESULT GetClassID(CLSID* pClassID) = 0;
};

struct IPersistStream : IPersist {
  SCISSEL_INTERFACE_IID("00000109-0000-0000-C000-000000000046");
  virtual HRESULT IsDirty() = 0;
  virtual HRESULT Load(IStream* pStm) = 0;
  virtual HRESULT Save(IStream* pStm, BOOL fClearDirty) = 0;
  virtual HRESULT GetSizeMax(ULARGE_INTEGER* pcbSize) = 0;
};

// Connect is called on the output pin with the input pin to receive; ReceiveConnection is the
// input side of it. EndOfStream, BeginFlush, EndFlush and NewSegment are sent downstream from
// output pin to input pin.
struct IPin : IUnknown {
  SCISSEL_INTERFACE_IID("56A86891-0AD4-11CE-B03A-0020AF0BA770");
  virtual HRESULT Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) = 0;
  virtual HRESULT ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) = 0;
  virtual HRESULT Disconnect() = 0;
  // Gives the connected pin with a reference added, or fails when not connected.
  virtual HRESULT ConnectedTo(IPin** pPin) = 0;
  virtual HRESULT ConnectionMediaType(AM_MEDIA_TYPE* pmt) = 0;
  virtual HRESULT QueryPinInfo(PIN_INFO* pInfo) = 0;
  virtual HRESULT QueryDirection(PIN_DIRECTION* pPinDir) = 0;
  // The string is CoTaskMemAlloc'ed and the caller frees it, as CSourceStream::QueryId shows.
  virtual HRESULT QueryId(LPWSTR* Id) = 0;
  virtual HRESULT QueryAccept(const AM_MEDIA_TYPE* pmt) = 0;
  virtual HRESULT EnumMediaTypes(IEnumMediaTypes** ppEnum) = 0;
  virtual HRESULT QueryInternalConnections(IPin** apPin, ULONG* nPin) = 0;
  virtual HRESULT EndOfStream() = 0;
  virtual HRESULT BeginFlush() = 0;
  virtual HRESULT EndFlush() = 0;
  // Start and stop of the coming segment in 100 ns units, and its playback rate.
  virtual HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) = 0;
};

// The enumerator pattern shared by the interfaces below: Next returns S_OK when all cPins were
// fetched and S_FALSE when fewer were; each pin returned carries a reference.
struct IEnumPins : IUnknown {
  SCISSEL_INTERFACE_IID("56A86892-0AD4-11CE-B03A-0020AF0BA770");
  virtual HRESULT Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) = 0;
  virtual HRESULT Skip(ULONG cPins) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumPins** ppEnum) = 0;
};

struct IEnumMediaTypes : IUnknown {
  SCISSEL_INTERFACE_IID("89C31040-846B-11CE-97D3-00AA0055595A");
  // Each type is CoTaskMemAlloc'ed; free with DeleteMediaType.
  virtual HRESULT Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched) = 0;
  virtual HRESULT Skip(ULONG cMediaTypes) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumMediaTypes** ppEnum) = 0;
};

struct IEnumFilters : IUnknown {
  SCISSEL_INTERFACE_IID("56A86893-0AD4-11CE-B03A-0020AF0BA770");
  virtual HRESULT Next(ULONG cFilters, IBaseFilter** ppFilter, ULONG* pcFetched) = 0;
  virtual HRESULT Skip(ULONG cFilters) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumFilters** ppEnum) = 0;
};

// Run's tStart is the reference-clock time that stream time zero maps to. GetState may wait up to
// the timeout for a state change to settle.
struct IMediaFilter : IPersist {
  SCISSEL_INTERFACE_IID("56A86899-0AD4-11CE-B03A-0020AF0BA770");
  virtual HRESULT Stop() = 0;
  virtual HRESULT Pause() = 0;
  virtual HRESULT Run(REFERENCE_TIME tStart) = 0;
  virtual HRESULT GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* State) = 0;
  virtual HRESULT SetSyncSource(IReferenceClock* pClock) = 0;
  virtual HRESULT GetSyncSource(IReferenceClock** pClock) = 0;
};

struct IBaseFilter : IMediaFilter {
  SCISSEL_INTERFACE_IID("56A86895-0AD4-11CE-B03A-0020AF0BA770");
  virtual HRESULT EnumPins(IEnumPins** ppEnum) = 0;
  virtual HRESULT FindPin(LPCWSTR Id, IPin** ppPin) = 0;
  virtual HRESULT QueryFilterInfo(FILTER_INFO* pInfo) = 0;
  virtual HRESULT JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) = 0;
  virtual HRESULT QueryVendorInfo(LPWSTR* pVendorInfo) = 0;
};

// AdviseTime signals once at baseTime + streamTime. AdvisePeriodic signals at startTime and then
// every periodTime. The cookie identifies the advise for Unadvise.
struct IReferenceClock : IUnknown {
  SCISSEL_INTERFACE_IID("56A86897-0AD4-11CE-B03A-0020AF0BA770");
  virtual HRESULT GetTime(REFERENCE_TIME* pTime) = 0;
  virtual HRESULT AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT hEvent,
                             DWORD_PTR* pdwAdviseCookie) = 0;
  virtual HRESULT AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime, HSEMAPHORE hSemaphore,
                                 DWORD_PTR* pdwAdviseCookie) = 0;
  virtual HRESULT Unadvise(DWORD_PTR dwAdviseCookie) = 0;
};

// Sample flags of AM_SAMPLE2_PROPERTIES.
inline constexpr DWORD AM_SAMPLE_SPLICEPOINT = 0x1;
inline constexpr DWORD AM_SAMPLE_PREROLL = 0x2;
inline constexpr DWORD AM_SAMPLE_DATADISCONTINUITY = 0x4;
inline constexpr DWORD AM_SAMPLE_TYPECHANGED = 0x8;
// tStart and tStop of AM_SAMPLE2_PROPERTIES are meaningful only when TIMEVALID, and STOPVALID for
// the stop, are set in dwSampleFlags.
inline constexpr DWORD AM_SAMPLE_TIMEVALID = 0x10;
inline constexpr DWORD AM_SAMPLE_TIMEDISCONTINUITY = 0x40;
inline constexpr DWORD AM_SAMPLE_FLUSH_ON_PAUSE = 0x80;
inline constexpr DWORD AM_SAMPLE_STOPVALID = 0x100;
inline constexpr DWORD AM_SAMPLE_ENDOFSTREAM = 0x200;
// Values for dwStreamId: ordinary media data versus control data.
inline constexpr DWORD AM_STREAM_MEDIA = 0;
inline constexpr DWORD AM_STREAM_CONTROL = 1;

// Exchanged through IMediaSample2 as raw bytes with cbProperties as the size, so cbData tells how
// much of the struct is filled.
struct AM_SAMPLE2_PROPERTIES {
  DWORD cbData;
  DWORD dwTypeSpecificFlags;
  DWORD dwSampleFlags;
  LONG lActual;
  REFERENCE_TIME tStart;
  REFERENCE_TIME tStop;
  DWORD dwStreamId;
  AM_MEDIA_TYPE* pMediaType;
  BYTE* pbBuffer;
  LONG cbBuffer;
};

struct IMediaSample : IUnknown {
  SCISSEL_INTERFACE_IID("56A8689A-0AD4-11CE-B03A-0020AF0BA770");
  virtual HRESULT GetPointer(BYTE** ppBuffer) = 0;
  // Capacity of the buffer in bytes; GetActualDataLength gives how many of them hold data.
  virtual LONG GetSize() = 0;
  // S_OK with both times, VFW_S_NO_STOP_TIME with a start only, VFW_E_SAMPLE_TIME_NOT_SET.
  virtual HRESULT GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) = 0;
  virtual HRESULT SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) = 0;
  virtual HRESULT IsSyncPoint() = 0;
  virtual HRESULT SetSyncPoint(BOOL bIsSyncPoint) = 0;
  virtual HRESULT IsPreroll() = 0;
  virtual HRESULT SetPreroll(BOOL bIsPreroll) = 0;
  virtual LONG GetActualDataLength() = 0;
  virtual HRESULT SetActualDataLength(LONG length) = 0;
  // S_FALSE and nullptr when the type did not change; otherwise a copy for DeleteMediaType.
  virtual HRESULT GetMediaType(AM_MEDIA_TYPE** ppMediaType) = 0;
  virtual HRESULT SetMediaType(AM_MEDIA_TYPE* pMediaType) = 0;
  virtual HRESULT IsDiscontinuity() = 0;
  virtual HRESULT SetDiscontinuity(BOOL bDiscontinuity) = 0;
  // Media time is the position in the source (such as frame numbers), separate from the
  // presentation times of GetTime.
  virtual HRESULT GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) = 0;
  virtual HRESULT SetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) = 0;
};

struct IMediaSample2 : IMediaSample {
  SCISSEL_INTERFACE_IID("36B73884-C2C8-11CF-8B46-00805F6CEF60");
  virtual HRESULT GetProperties(DWORD cbProperties, BYTE* pbProperties) = 0;
  virtual HRESULT SetProperties(DWORD cbProperties, const BYTE* pbProperties) = 0;
};

// GetBuffer flags; NOWAIT makes GetBuffer fail at once instead of blocking when no buffer is free.
inline constexpr DWORD AM_GBF_PREVFRAMESKIPPED = 1;
inline constexpr DWORD AM_GBF_NOTASYNCPOINT = 2;
inline constexpr DWORD AM_GBF_NOWAIT = 4;

// SetProperties comes before Commit. After Decommit, GetBuffer fails, which is what
// CSourceStream's loop relies on to notice a stop.
struct IMemAllocator : IUnknown {
  SCISSEL_INTERFACE_IID("56A8689C-0AD4-11CE-B03A-0020AF0BA770");
  virtual HRESULT SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) = 0;
  virtual HRESULT GetProperties(ALLOCATOR_PROPERTIES* pProps) = 0;
  virtual HRESULT Commit() = 0;
  virtual HRESULT Decommit() = 0;
  virtual HRESULT GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime,
                            DWORD dwFlags) = 0;
  virtual HRESULT ReleaseBuffer(IMediaSample* pBuffer) = 0;
};

// The output pin asks GetAllocator, then names the allocator it settled on with NotifyAllocator;
// bReadOnly means samples must not be modified. ReceiveCanBlock returns S_OK when Receive may
// block.
struct IMemInputPin : IUnknown {
  SCISSEL_INTERFACE_IID("56A8689D-0AD4-11CE-B03A-0020AF0BA770");
  virtual HRESULT GetAllocator(IMemAllocator** ppAllocator) = 0;
  virtual HRESULT NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) = 0;
  virtual HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) = 0;
  virtual HRESULT Receive(IMediaSample* pSample) = 0;
  virtual HRESULT ReceiveMultiple(IMediaSample** pSamples, LONG nSamples, LONG* nSamplesProcessed) = 0;
  virtual HRESULT ReceiveCanBlock() = 0;
};

// IMediaSeeking positioning flags and capabilities.
inline constexpr DWORD AM_SEEKING_NoPositioning = 0x0;
// The low two bits choose how a position is read, and the remaining bits modify it. For
// Absolute|SeekToKeyFrame = 0x5, masking with 0x3 gives 0x1, absolute.
inline constexpr DWORD AM_SEEKING_AbsolutePositioning = 0x1;
inline constexpr DWORD AM_SEEKING_RelativePositioning = 0x2;
inline constexpr DWORD AM_SEEKING_IncrementalPositioning = 0x3;
inline constexpr DWORD AM_SEEKING_PositioningBitsMask = 0x3;
inline constexpr DWORD AM_SEEKING_SeekToKeyFrame = 0x4;
inline constexpr DWORD AM_SEEKING_ReturnTime = 0x8;
inline constexpr DWORD AM_SEEKING_Segment = 0x10;
inline constexpr DWORD AM_SEEKING_NoFlush = 0x20;
// Capability bits are a separate set reported by GetCapabilities; CanSeekAbsolute shares the value
// 0x1 with AbsolutePositioning but means something else.
inline constexpr DWORD AM_SEEKING_CanSeekAbsolute = 0x1;
inline constexpr DWORD AM_SEEKING_CanSeekForwards = 0x2;
inline constexpr DWORD AM_SEEKING_CanSeekBackwards = 0x4;
inline constexpr DWORD AM_SEEKING_CanGetCurrentPos = 0x8;
inline constexpr DWORD AM_SEEKING_CanGetStopPos = 0x10;
inline constexpr DWORD AM_SEEKING_CanGetDuration = 0x20;
inline constexpr DWORD AM_SEEKING_CanPlayBackwards = 0x40;
inline constexpr DWORD AM_SEEKING_CanDoSegments = 0x80;
inline constexpr DWORD AM_SEEKING_Source = 0x100;

struct IMediaSeeking : IUnknown {
  SCISSEL_INTERFACE_IID("36B73880-C2C8-11CF-8B46-00805F6CEF60");
  virtual HRESULT GetCapabilities(DWORD* pCapabilities) = 0;
  virtual HRESULT CheckCapabilities(DWORD* pCapabilities) = 0;
  virtual HRESULT IsFormatSupported(const GUID* pFormat) = 0;
  virtual HRESULT QueryPreferredFormat(GUID* pFormat) = 0;
  virtual HRESULT GetTimeFormat(GUID* pFormat) = 0;
  virtual HRESULT IsUsingTimeFormat(const GUID* pFormat) = 0;
  virtual HRESULT SetTimeFormat(const GUID* pFormat) = 0;
  virtual HRESULT GetDuration(LONGLONG* pDuration) = 0;
  virtual HRESULT GetStopPosition(LONGLONG* pStop) = 0;
  virtual HRESULT GetCurrentPosition(LONGLONG* pCurrent) = 0;
  virtual HRESULT ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                    const GUID* pSourceFormat) = 0;
  // Positions are in the current time format; with ReturnTime in the flags, the actual positions
  // are written back through the pointers.
  virtual HRESULT SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) = 0;
  virtual HRESULT GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) = 0;
  virtual HRESULT GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) = 0;
  virtual HRESULT SetRate(double dRate) = 0;
  virtual HRESULT GetRate(double* pdRate) = 0;
  virtual HRESULT GetPreroll(LONGLONG* pllPreroll) = 0;
};

// RequestAllocator proposes an allocator and returns the one actually used.
struct IAsyncReader : IUnknown {
  SCISSEL_INTERFACE_IID("56A868AA-0AD4-11CE-B03A-0020AF0BA770");
  virtual HRESULT RequestAllocator(IMemAllocator* pPreferred, ALLOCATOR_PROPERTIES* pProps,
                                   IMemAllocator** ppActual) = 0;
  // Queues a read of the byte range given by the sample's start and stop times (bytes times
  // 10^7, as the interface defines); WaitForNext hands the sample back when it is filled.
  virtual HRESULT Request(IMediaSample* pSample, DWORD_PTR dwUser) = 0;
  // Waits up to dwTimeout for a queued request to complete and hands back its sample with the
  // dwUser given to Request.
  virtual HRESULT WaitForNext(DWORD dwTimeout, IMediaSample** ppSample, DWORD_PTR* pdwUser) = 0;
  virtual HRESULT SyncReadAligned(IMediaSample* pSample) = 0;
  // S_FALSE when fewer than length bytes were read (the rest is zero-filled).
  virtual HRESULT SyncRead(LONGLONG llPosition, LONG lLength, BYTE* pBuffer) = 0;
  // Total length of the source, and how much of it can be read now.
  virtual HRESULT Length(LONGLONG* pTotal, LONGLONG* pAvailable) = 0;
  // After BeginFlush, queued requests complete without being filled until EndFlush.
  virtual HRESULT BeginFlush() = 0;
  virtual HRESULT EndFlush() = 0;
};

struct IFileSourceFilter : IUnknown {
  SCISSEL_INTERFACE_IID("56A868A6-0AD4-11CE-B03A-0020AF0BA770");
  virtual HRESULT Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) = 0;
  // The returned file name is CoTaskMemAlloc'ed for the caller to free.
  virtual HRESULT GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) = 0;
};

// Mode flag for IFileSinkFilter2::SetMode: write over an existing file.
inline constexpr DWORD AM_FILE_OVERWRITE = 0x1;

struct IFileSinkFilter : IUnknown {
  SCISSEL_INTERFACE_IID("A2104830-7C70-11CF-8BCE-00AA00A3F1A6");
  virtual HRESULT SetFileName(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) = 0;
  virtual HRESULT GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) = 0;
};

struct IFileSinkFilter2 : IFileSinkFilter {
  SCISSEL_INTERFACE_IID("00855B90-CE1B-11D0-BD4F-00A0C911CE86");
  virtual HRESULT SetMode(DWORD dwFlags) = 0;
  virtual HRESULT GetMode(DWORD* pdwFlags) = 0;
};

// Famine means the sender should send more and Flood that it should send less. Proportion is in
// thousandths, so 1000 is the normal rate; Late is how late the data was, in 100 ns units.
enum QualityMessageType { Famine = 0, Flood = 1 };
struct Quality {
  QualityMessageType Type;
  LONG Proportion;
  REFERENCE_TIME Late;
  REFERENCE_TIME TimeStamp;
};

struct IQualityControl : IUnknown {
  SCISSEL_INTERFACE_IID("56A868A5-0AD4-11CE-B03A-0020AF0BA770");
  virtual HRESULT Notify(IBaseFilter* pSelf, Quality q) = 0;
  virtual HRESULT SetSink(IQualityControl* piqc) = 0;
};

// Returned by GetMiscFlags to mark a filter as a renderer or a source.
inline constexpr ULONG AM_FILTER_MISC_FLAGS_IS_RENDERER = 0x1;
inline constexpr ULONG AM_FILTER_MISC_FLAGS_IS_SOURCE = 0x2;

struct IAMFilterMiscFlags : IUnknown {
  SCISSEL_INTERFACE_IID("2DD74950-A890-11D1-ABE8-00A0C905F375");
  virtual ULONG GetMiscFlags() = 0;
};

// Key frames of a seekable source, in the given time format.
struct IKeyFrameInfo : IUnknown {
  SCISSEL_INTERFACE_IID("01A5BBD3-FE71-487C-A2EC-F585918A8724");
  virtual HRESULT GetKeyFrameCount(UINT& nKFs) = 0;
  // pKFs receives key-frame times in the format given; nKFs is passed by reference.
  virtual HRESULT GetKeyFrames(const GUID* pFormat, REFERENCE_TIME* pKFs, UINT& nKFs) = 0;
};

struct IFilterGraph : IUnknown {
  SCISSEL_INTERFACE_IID("56A8689F-0AD4-11CE-B03A-0020AF0BA770");
  virtual HRESULT AddFilter(IBaseFilter* pFilter, LPCWSTR pName) = 0;
  virtual HRESULT RemoveFilter(IBaseFilter* pFilter) = 0;
  virtual HRESULT EnumFilters(IEnumFilters** ppEnum) = 0;
  virtual HRESULT FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter) = 0;
  // Connects exactly the two pins with no filters in between; IGraphBuilder::Connect may add
  // filters to make a connection work.
  virtual HRESULT ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) = 0;
  virtual HRESULT Reconnect(IPin* ppin) = 0;
  virtual HRESULT Disconnect(IPin* ppin) = 0;
  virtual HRESULT SetDefaultSyncSource() = 0;
};

struct IGraphBuilder : IFilterGraph {
  SCISSEL_INTERFACE_IID("56A868A9-0AD4-11CE-B03A-0020AF0BA770");
  virtual HRESULT Connect(IPin* ppinOut, IPin* ppinIn) = 0;
  // Builds the rest of the graph downstream of the output pin.
  virtual HRESULT Render(IPin* ppinOut) = 0;
  virtual HRESULT RenderFile(LPCWSTR lpcwstrFile, LPCWSTR lpcwstrPlayList) = 0;
  virtual HRESULT AddSourceFilter(LPCWSTR lpcwstrFileName, LPCWSTR lpcwstrFilterName, IBaseFilter** ppFilter) = 0;
  virtual HRESULT SetLogFile(DWORD_PTR hFile) = 0;
  virtual HRESULT Abort() = 0;
  virtual HRESULT ShouldOperationContinue() = 0;
};

// RenderEx flag: render only into renderers already in the graph.
inline constexpr DWORD AM_RENDEREX_RENDERTOEXISTINGRENDERERS = 0x1;

struct IFilterGraph2 : IGraphBuilder {
  SCISSEL_INTERFACE_IID("36B73882-C2C8-11CF-8B46-00805F6CEF60");
  virtual HRESULT AddSourceFilterForMoniker(IMoniker* pMoniker, IBindCtx* pCtx, LPCWSTR lpcwstrFilterName,
                                            IBaseFilter** ppFilter) = 0;
  virtual HRESULT ReconnectEx(IPin* ppin, const AM_MEDIA_TYPE* pmt) = 0;
  virtual HRESULT RenderEx(IPin* pPinOut, DWORD dwFlags, DWORD* pvContext) = 0;
};

struct IStreamBuilder : IUnknown {
  SCISSEL_INTERFACE_IID("56A868BF-0AD4-11CE-B03A-0020AF0BA770");
  virtual HRESULT Render(IPin* ppinOut, IGraphBuilder* pGraph) = 0;
  virtual HRESULT Backout(IPin* ppinOut, IGraphBuilder* pGraph) = 0;
};

struct IPinConnection;
struct IGraphConfigCallback;

inline constexpr DWORD AM_FILTER_FLAGS_REMOVABLE = 0x1;

// Changes the graph while it streams; hAbortEvent lets a long reconnect be abandoned.
struct IGraphConfig : IUnknown {
  SCISSEL_INTERFACE_IID("03A1EB8E-32BF-4245-8502-114D08A9CB88");
  virtual HRESULT Reconnect(IPin* pOutputPin, IPin* pInputPin, const AM_MEDIA_TYPE* pmtFirstConnection,
                            IBaseFilter* pUsingFilter, HANDLE hAbortEvent, DWORD dwFlags) = 0;
  virtual HRESULT Reconfigure(IGraphConfigCallback* pCallback, PVOID pvContext, DWORD dwFlags, HANDLE hAbortEvent) = 0;
  virtual HRESULT AddFilterToCache(IBaseFilter* pFilter) = 0;
  virtual HRESULT EnumCacheFilter(IEnumFilters** pEnum) = 0;
  virtual HRESULT RemoveFilterFromCache(IBaseFilter* pFilter) = 0;
  virtual HRESULT GetStartTime(REFERENCE_TIME* prtStart) = 0;
  virtual HRESULT PushThroughData(IPin* pOutputPin, IPinConnection* pConnection, HANDLE hEventAbort) = 0;
  virtual HRESULT SetFilterFlags(IBaseFilter* pFilter, DWORD dwFlags) = 0;
  virtual HRESULT GetFilterFlags(IBaseFilter* pFilter, DWORD* pdwFlags) = 0;
  virtual HRESULT RemoveFilterEx(IBaseFilter* pFilter, DWORD Flags) = 0;
};

// References to each interface's own kIID, so IID_X and X::kIID name the same GUID.
inline constexpr const GUID& IID_IPin = IPin::kIID;
inline constexpr const GUID& IID_IBaseFilter = IBaseFilter::kIID;
inline constexpr const GUID& IID_IMediaSeeking = IMediaSeeking::kIID;
inline constexpr const GUID& IID_IMemInputPin = IMemInputPin::kIID;
inline constexpr const GUID& IID_IMemAllocator = IMemAllocator::kIID;
inline constexpr const GUID& IID_IFilterGraph = IFilterGraph::kIID;
inline constexpr const GUID& IID_IGraphBuilder = IGraphBuilder::kIID;
inline constexpr const GUID& IID_IAsyncReader = IAsyncReader::kIID;
inline constexpr const GUID& IID_IFileSourceFilter = IFileSourceFilter::kIID;
