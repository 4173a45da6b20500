// The Windows Media format interfaces the program calls: profiles and their streams, the reader
// with its advanced faces and callbacks, header attributes, the writer with its input properties
// and property vault, and the sample buffers both pass. Identities are the published ones; the
// objects behind them live in this folder and are reached through the "WMVCore.dll" entry points.
#pragma once

#include "platform/dshow/mediatype.h"
#include "platform/win/file_snapshot.h"
#include "platform/win/output_file.h"

using QWORD = unsigned long long;
using WM_MEDIA_TYPE = AM_MEDIA_TYPE;

inline constexpr const GUID& WMMEDIATYPE_Video = MEDIATYPE_Video;
inline constexpr const GUID& WMMEDIATYPE_Audio = MEDIATYPE_Audio;
inline constexpr const GUID& WMFORMAT_VideoInfo = FORMAT_VideoInfo;
inline constexpr const GUID& WMFORMAT_WaveFormatEx = FORMAT_WaveFormatEx;

// Results of the format layer.
inline constexpr HRESULT NS_E_INVALID_INPUT_FORMAT = HResult(0xC00D0BB8);
inline constexpr HRESULT NS_E_INVALID_OUTPUT_FORMAT = HResult(0xC00D0BBB);
inline constexpr HRESULT NS_E_AUDIO_CODEC_NOT_INSTALLED = HResult(0xC00D0BC2);
inline constexpr HRESULT NS_E_AUDIO_CODEC_ERROR = HResult(0xC00D0BC3);
inline constexpr HRESULT NS_E_VIDEO_CODEC_NOT_INSTALLED = HResult(0xC00D0BC4);
inline constexpr HRESULT NS_E_VIDEO_CODEC_ERROR = HResult(0xC00D0BC5);
inline constexpr HRESULT NS_E_INVALID_NUM_PASSES = HResult(0xC00D0BD5);
inline constexpr HRESULT NS_E_INVALID_REQUEST = HResult(0xC00D002B);
inline constexpr HRESULT NS_E_NO_MORE_SAMPLES = HResult(0xC00D0BCF);
inline constexpr HRESULT NS_E_FILE_OPEN_FAILED = HResult(0xC00D001D);
inline constexpr HRESULT NS_E_INVALID_DATA = HResult(0xC00D002F);
inline constexpr HRESULT ASF_E_NOTFOUND = HResult(0xC00D07F6);
inline constexpr HRESULT ASF_E_BUFFERTOOSMALL = HResult(0xC00D07F0);
inline constexpr HRESULT NS_E_PROFILE_MISMATCH = HResult(0xC00D0BB7);

enum WMT_VERSION : DWORD {
  WMT_VER_4_0 = 0x00040000,
  WMT_VER_7_0 = 0x00070000,
  WMT_VER_8_0 = 0x00080000,
  WMT_VER_9_0 = 0x00090000,
};

enum WMT_STATUS {
  WMT_ERROR = 0,
  WMT_OPENED = 1,
  WMT_BUFFERING_START = 2,
  WMT_BUFFERING_STOP = 3,
  WMT_EOF = 4,
  WMT_END_OF_FILE = 4,
  WMT_END_OF_SEGMENT = 5,
  WMT_END_OF_STREAMING = 6,
  WMT_LOCATING = 7,
  WMT_CONNECTING = 8,
  WMT_NO_RIGHTS = 9,
  WMT_MISSING_CODEC = 10,
  WMT_STARTED = 11,
  WMT_STOPPED = 12,
  WMT_CLOSED = 13,
};

enum WMT_ATTR_DATATYPE {
  WMT_TYPE_DWORD = 0,
  WMT_TYPE_STRING = 1,
  WMT_TYPE_BINARY = 2,
  WMT_TYPE_BOOL = 3,
  WMT_TYPE_QWORD = 4,
  WMT_TYPE_WORD = 5,
  WMT_TYPE_GUID = 6,
};

enum WMT_STREAM_SELECTION { WMT_OFF = 0, WMT_CLEANPOINT_ONLY = 1, WMT_ON = 2 };

// Flags of a delivered or written sample.
inline constexpr DWORD WM_SF_CLEANPOINT = 0x1;
inline constexpr DWORD WM_SF_DISCONTINUITY = 0x2;

struct INSSBuffer : IUnknown {
  SCISSEL_INTERFACE_IID("E1CD3524-03D7-11D2-9EED-006097D2D7CF");
  virtual HRESULT GetLength(DWORD* pdwLength) = 0;
  virtual HRESULT SetLength(DWORD dwLength) = 0;
  virtual HRESULT GetMaxLength(DWORD* pdwLength) = 0;
  virtual HRESULT GetBuffer(BYTE** ppdwBuffer) = 0;
  virtual HRESULT GetBufferAndLength(BYTE** ppdwBuffer, DWORD* pdwLength) = 0;
};

struct IWMMediaProps : IUnknown {
  SCISSEL_INTERFACE_IID("96406BCE-2B2B-11D3-B36B-00C04F6108FF");
  virtual HRESULT GetType(GUID* pguidType) = 0;
  // The type with its format block right behind it in one block of *pcbType bytes; with a null
  // type only the size is given.
  virtual HRESULT GetMediaType(WM_MEDIA_TYPE* pType, DWORD* pcbType) = 0;
  virtual HRESULT SetMediaType(WM_MEDIA_TYPE* pType) = 0;
};

struct IWMInputMediaProps : IWMMediaProps {
  SCISSEL_INTERFACE_IID("96406BD5-2B2B-11D3-B36B-00C04F6108FF");
  virtual HRESULT GetConnectionName(WCHAR* pwszName, WORD* pcchName) = 0;
  virtual HRESULT GetGroupName(WCHAR* pwszName, WORD* pcchName) = 0;
};

struct IWMOutputMediaProps : IWMMediaProps {
  SCISSEL_INTERFACE_IID("96406BD7-2B2B-11D3-B36B-00C04F6108FF");
  virtual HRESULT GetStreamGroupName(WCHAR* pwszName, WORD* pcchName) = 0;
  virtual HRESULT GetConnectionName(WCHAR* pwszName, WORD* pcchName) = 0;
};

struct IWMStreamConfig : IUnknown {
  SCISSEL_INTERFACE_IID("96406BDC-2B2B-11D3-B36B-00C04F6108FF");
  virtual HRESULT GetStreamType(GUID* pguidStreamType) = 0;
  virtual HRESULT GetStreamNumber(WORD* pwStreamNum) = 0;
  virtual HRESULT GetStreamName(WCHAR* pwszStreamName, WORD* pcchStreamName) = 0;
  virtual HRESULT GetConnectionName(WCHAR* pwszInputName, WORD* pcchInputName) = 0;
  virtual HRESULT GetBitrate(DWORD* pdwBitrate) = 0;
};

struct IWMProfile : IUnknown {
  SCISSEL_INTERFACE_IID("96406BDB-2B2B-11D3-B36B-00C04F6108FF");
  virtual HRESULT GetVersion(WMT_VERSION* pdwVersion) = 0;
  // With a null buffer *pcchName receives the length, terminator included.
  virtual HRESULT GetName(WCHAR* pwszName, DWORD* pcchName) = 0;
  virtual HRESULT GetDescription(WCHAR* pwszDescription, DWORD* pcchDescription) = 0;
  virtual HRESULT GetStreamCount(DWORD* pcStreams) = 0;
  virtual HRESULT GetStream(DWORD dwStreamIndex, IWMStreamConfig** ppConfig) = 0;
  virtual HRESULT GetStreamByNumber(WORD wStreamNum, IWMStreamConfig** ppConfig) = 0;
};

struct IWMProfileManager : IUnknown {
  SCISSEL_INTERFACE_IID("D16679F2-6CA0-472D-8D31-2F5D55AEE155");
  virtual HRESULT GetSystemProfileCount(DWORD* pcProfiles) = 0;
  virtual HRESULT LoadSystemProfile(DWORD dwProfileIndex, IWMProfile** ppProfile) = 0;
};

struct IWMProfileManager2 : IWMProfileManager {
  SCISSEL_INTERFACE_IID("7A924E51-73C1-494D-8019-23D37ED9B89A");
  virtual HRESULT GetSystemProfileVersion(WMT_VERSION* pdwVersion) = 0;
  virtual HRESULT SetSystemProfileVersion(WMT_VERSION dwVersion) = 0;
};

struct IWMStatusCallback : IUnknown {
  SCISSEL_INTERFACE_IID("6D7CDC70-9888-11D3-8EDC-00C04F6109CF");
  virtual HRESULT OnStatus(WMT_STATUS Status, HRESULT hr, WMT_ATTR_DATATYPE dwType, BYTE* pValue, void* pvContext) = 0;
};

struct IWMReaderCallback : IWMStatusCallback {
  SCISSEL_INTERFACE_IID("96406BD8-2B2B-11D3-B36B-00C04F6108FF");
  virtual HRESULT OnSample(DWORD dwOutputNum, QWORD cnsSampleTime, QWORD cnsSampleDuration, DWORD dwFlags,
                           INSSBuffer* pSample, void* pvContext) = 0;
};

struct IWMReaderCallbackAdvanced : IUnknown {
  SCISSEL_INTERFACE_IID("96406BEB-2B2B-11D3-B36B-00C04F6108FF");
  virtual HRESULT OnStreamSample(WORD wStreamNum, QWORD cnsSampleTime, QWORD cnsSampleDuration, DWORD dwFlags,
                                 INSSBuffer* pSample, void* pvContext) = 0;
  virtual HRESULT OnTime(QWORD cnsCurrentTime, void* pvContext) = 0;
  virtual HRESULT OnStreamSelection(WORD wStreamCount, WORD* pStreamNumbers, WMT_STREAM_SELECTION* pSelections,
                                    void* pvContext) = 0;
  virtual HRESULT OnOutputPropsChanged(DWORD dwOutputNum, WM_MEDIA_TYPE* pMediaType, void* pvContext) = 0;
  virtual HRESULT AllocateForStream(WORD wStreamNum, DWORD cbBuffer, INSSBuffer** ppBuffer, void* pvContext) = 0;
  virtual HRESULT AllocateForOutput(DWORD dwOutputNum, DWORD cbBuffer, INSSBuffer** ppBuffer, void* pvContext) = 0;
};

struct IWMReader : IUnknown {
  SCISSEL_INTERFACE_IID("96406BD6-2B2B-11D3-B36B-00C04F6108FF");
  // Opens asynchronously: WMT_OPENED reaches the callback with the result.
  virtual HRESULT Open(const WCHAR* pwszURL, IWMReaderCallback* pCallback, void* pvContext) = 0;
  virtual HRESULT Close() = 0;
  virtual HRESULT GetOutputCount(DWORD* pcOutputs) = 0;
  virtual HRESULT GetOutputProps(DWORD dwOutputNum, IWMOutputMediaProps** ppOutput) = 0;
  virtual HRESULT SetOutputProps(DWORD dwOutputNum, IWMOutputMediaProps* pOutput) = 0;
  virtual HRESULT GetOutputFormatCount(DWORD dwOutputNumber, DWORD* pcFormats) = 0;
  virtual HRESULT GetOutputFormat(DWORD dwOutputNumber, DWORD dwFormatNumber, IWMOutputMediaProps** ppProps) = 0;
  virtual HRESULT Start(QWORD cnsStart, QWORD cnsDuration, float fRate, void* pvContext) = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT Pause() = 0;
  virtual HRESULT Resume() = 0;
};

struct IWMReaderAdvanced : IUnknown {
  SCISSEL_INTERFACE_IID("96406BEA-2B2B-11D3-B36B-00C04F6108FF");
  // With a user clock the reader delivers only up to the time given to DeliverTime, then calls
  // IWMReaderCallbackAdvanced::OnTime.
  virtual HRESULT SetUserProvidedClock(BOOL fUserClock) = 0;
  virtual HRESULT GetUserProvidedClock(BOOL* pfUserClock) = 0;
  virtual HRESULT DeliverTime(QWORD cnsTime) = 0;
};

struct IWMReaderAdvanced2 : IWMReaderAdvanced {
  SCISSEL_INTERFACE_IID("AE14A945-B90C-4D0D-9127-80D665F7D73E");
  virtual HRESULT SetOutputSetting(DWORD dwOutputNum, LPCWSTR pszName, WMT_ATTR_DATATYPE Type, const BYTE* pValue,
                                   WORD cbLength) = 0;
  virtual HRESULT GetOutputSetting(DWORD dwOutputNum, LPCWSTR pszName, WMT_ATTR_DATATYPE* pType, BYTE* pValue,
                                   WORD* pcbLength) = 0;
};

struct IWMHeaderInfo : IUnknown {
  SCISSEL_INTERFACE_IID("96406BDA-2B2B-11D3-B36B-00C04F6108FF");
  virtual HRESULT GetAttributeCount(WORD wStreamNum, WORD* pcAttributes) = 0;
  // With a null value *pcbLength receives the size.
  virtual HRESULT GetAttributeByName(WORD* pwStreamNum, LPCWSTR pszName, WMT_ATTR_DATATYPE* pType, BYTE* pValue,
                                     WORD* pcbLength) = 0;
  virtual HRESULT SetAttribute(WORD wStreamNum, LPCWSTR pszName, WMT_ATTR_DATATYPE Type, const BYTE* pValue,
                               WORD cbLength) = 0;
};

struct IWMPropertyVault : IUnknown {
  SCISSEL_INTERFACE_IID("72995A79-5090-42A4-9C8C-D9D0B6D34BE5");
  virtual HRESULT GetPropertyCount(DWORD* pdwCount) = 0;
  virtual HRESULT GetPropertyByName(LPCWSTR pszName, WMT_ATTR_DATATYPE* pType, BYTE* pValue, DWORD* pdwSize) = 0;
  virtual HRESULT SetProperty(LPCWSTR pszName, WMT_ATTR_DATATYPE pType, BYTE* pValue, DWORD dwSize) = 0;
  virtual HRESULT Clear() = 0;
};

struct IWMWriter : IUnknown {
  SCISSEL_INTERFACE_IID("96406BD4-2B2B-11D3-B36B-00C04F6108FF");
  virtual HRESULT SetProfile(IWMProfile* pProfile) = 0;
  virtual HRESULT SetOutputFilename(const WCHAR* pwszFilename) = 0;
  virtual HRESULT GetInputCount(DWORD* pcInputs) = 0;
  virtual HRESULT GetInputProps(DWORD dwInputNum, IWMInputMediaProps** ppInput) = 0;
  virtual HRESULT SetInputProps(DWORD dwInputNum, IWMInputMediaProps* pInput) = 0;
  virtual HRESULT GetInputFormatCount(DWORD dwInputNumber, DWORD* pcFormats) = 0;
  virtual HRESULT GetInputFormat(DWORD dwInputNumber, DWORD dwFormatNumber, IWMInputMediaProps** pProps) = 0;
  virtual HRESULT BeginWriting() = 0;
  virtual HRESULT EndWriting() = 0;
  virtual HRESULT AllocateSample(DWORD dwSampleSize, INSSBuffer** ppSample) = 0;
  virtual HRESULT WriteSample(DWORD dwInputNum, QWORD cnsSampleTime, DWORD dwFlags, INSSBuffer* pSample) = 0;
  virtual HRESULT Flush() = 0;
};

// The writer's own: the file its last EndWriting put in place, as it stood then (device, inode,
// size, time), so that whoever reads it afterwards can make sure it reads that very file; and who
// may read the file it makes.
struct IWMWriterWrittenFile : IUnknown {
  SCISSEL_INTERFACE_IID("5E0C8F2A-7B1D-4C3E-9A6F-0D2B4E8C1A37");
  // NS_E_INVALID_REQUEST before a file was written.
  virtual HRESULT GetWrittenFile(FILE_SNAPSHOT* pFile) = 0;
  // Before BeginWriting: the file is made no more readable than a file of that access (a copy of
  // a file is never open to more people than the file itself). NS_E_INVALID_REQUEST once writing.
  virtual HRESULT LimitAccess(const FILE_ACCESS& access) = 0;
};

struct IWMWriterPreprocess : IUnknown {
  SCISSEL_INTERFACE_IID("FC54A285-38C4-45B5-AA23-85B9F7CB424B");
  virtual HRESULT GetMaxPreprocessingPasses(DWORD dwInputNum, DWORD dwFlags, DWORD* pdwMaxNumPasses) = 0;
  virtual HRESULT SetNumPreprocessingPasses(DWORD dwInputNum, DWORD dwFlags, DWORD dwNumPasses) = 0;
  virtual HRESULT BeginPreprocessingPass(DWORD dwInputNum, DWORD dwFlags) = 0;
  virtual HRESULT PreprocessSample(DWORD dwInputNum, QWORD cnsSampleTime, DWORD dwFlags, INSSBuffer* pSample) = 0;
  virtual HRESULT EndPreprocessingPass(DWORD dwInputNum, DWORD dwFlags) = 0;
};

// The entry points of "WMVCore.dll". Certificates are not used: pass nullptr.
using PFN_WMCreateProfileManager = HRESULT (*)(IWMProfileManager** ppProfileManager);
using PFN_WMCreateReader = HRESULT (*)(IUnknown* pUnkCert, DWORD dwRights, IWMReader** ppReader);
using PFN_WMCreateWriter = HRESULT (*)(IUnknown* pUnkCert, IWMWriter** ppWriter);

HRESULT WMCreateProfileManager(IWMProfileManager** ppProfileManager);
HRESULT WMCreateReader(IUnknown* pUnkCert, DWORD dwRights, IWMReader** ppReader);
HRESULT WMCreateWriter(IUnknown* pUnkCert, IWMWriter** ppWriter);
