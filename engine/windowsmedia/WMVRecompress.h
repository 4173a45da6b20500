// The Windows Media index copy: a reader on a user-provided clock feeds a writer configured with a
// system profile, so that an input without an index is written again as an indexed file. The
// object is the reader's callback; it posts its progress to a window and leaves its status text
// in g_strRecompressStatus.
#pragma once

#include <atomic>
#include <functional>
#include <vector>

#include "engine/windowsmedia/RecompressMessages.h"
#include "platform/atl/cstring.h"
#include "platform/win/modules.h"
#include "platform/win/output_file.h"
#include "platform/win/types.h"
#include "platform/wmsdk/wmsdk.h"

// The copy's name beside the input: "_idx" before the file name's extension ("clip.wmv" ->
// "clip_idx.wmv"), or after the whole name when it has none.
CString IndexCopyPath(const CString& strPath);

// Status and error text of the last index copy (one sentence and a line feed).
extern CString g_strRecompressStatus;
// WMCreateReader and WMCreateWriter of "WMVCore.dll" (PFN_WMCreateReader, PFN_WMCreateWriter),
// resolved by the main dialog at start-up; null until then.
extern FARPROC g_pfnWMCreateReader;
extern FARPROC g_pfnWMCreateWriter;

class CWMVRecompress : public IWMReaderCallback, public IWMReaderCallbackAdvanced {
 public:
  explicit CWMVRecompress(HWND hNotifyWnd);
  virtual ~CWMVRecompress();

  // Copies the input into the output with the profile. The reader is stopped and closed on every
  // path before this returns, so no callback reaches the object afterwards.
  HRESULT Recompress(const WCHAR* pwszInputFile, const WCHAR* pwszOutputFile, IWMProfile* pProfile, BOOL bMultiPass,
                     BOOL bMultiChannel, BOOL bSmartRecompression);

  // IUnknown (both faces)
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // IWMStatusCallback / IWMReaderCallback
  HRESULT OnStatus(WMT_STATUS Status, HRESULT hr, WMT_ATTR_DATATYPE dwType, BYTE* pValue, void* pvContext) override;
  HRESULT OnSample(DWORD dwOutputNum, QWORD cnsSampleTime, QWORD cnsSampleDuration, DWORD dwFlags, INSSBuffer* pSample,
                   void* pvContext) override;

  // IWMReaderCallbackAdvanced
  HRESULT OnStreamSample(WORD wStreamNum, QWORD cnsSampleTime, QWORD cnsSampleDuration, DWORD dwFlags,
                         INSSBuffer* pSample, void* pvContext) override;
  HRESULT OnTime(QWORD cnsCurrentTime, void* pvContext) override;
  HRESULT OnStreamSelection(WORD wStreamCount, WORD* pStreamNumbers, WMT_STREAM_SELECTION* pSelections,
                            void* pvContext) override;
  HRESULT OnOutputPropsChanged(DWORD dwOutputNum, WM_MEDIA_TYPE* pMediaType, void* pvContext) override;
  HRESULT AllocateForStream(WORD wStreamNum, DWORD cbBuffer, INSSBuffer** ppBuffer, void* pvContext) override;
  HRESULT AllocateForOutput(DWORD dwOutputNum, DWORD cbBuffer, INSSBuffer** ppBuffer, void* pvContext) override;

  // How long the copy waits for a reader that sends nothing at all before it gives up.
  static constexpr DWORD kStallTimeoutMs = 30000;
  void SetStallTimeout(DWORD ms) { m_dwStallTimeoutMs = ms; }
  // A flag another thread may set to end the copy early (a stop signal); the unfinished copy is
  // dropped as on any failure.
  void SetAbortFlag(const std::atomic<bool>* pbAbort) { m_pbAbort = pbAbort; }
  // After a copy that succeeded: the output file as the writer put it in place, which is the
  // file to read afterwards (never whatever stands at its name by then).
  const FILE_SNAPSHOT& GetWrittenFile() const { return m_written; }
  // The copy is made no more readable than a file of that access (the input's).
  void SetOutputAccess(const FILE_ACCESS& access) { m_access = access; }
  // Asked once every sample was read and written, before the copy is given its name: a failure
  // (with its status text left in g_strRecompressStatus) drops the copy, which then never shows
  // under its name. Whether the input read is still the file it was meant to be.
  void SetInputCheck(std::function<HRESULT()> check) { m_inputCheck = std::move(check); }

 protected:
  // The steps of Recompress from the reader to the end of writing.
  HRESULT RunSteps(const WCHAR* pwszInputFile, const WCHAR* pwszOutputFile, IWMProfile* pProfile, BOOL bMultiPass,
                   BOOL bMultiChannel, BOOL bSmartRecompression);
  HRESULT CreateReader(const WCHAR* pwszInputFile);
  HRESULT CreateWriter(const WCHAR* pwszOutputFile, IWMProfile* pProfile);
  HRESULT MapOutputs();
  HRESULT SetWriterInputs(BOOL bMultiChannel, BOOL bSmartRecompression);
  HRESULT Preprocess();
  HRESULT ProcessSamples();
  HRESULT WaitForCallback();

 private:
  void ReleaseAll();
  void Record(HRESULT hr);
  HRESULT RunReader();

  IWMWriter* m_pWriter;
  IWMWriterPreprocess* m_pWriterPreprocess;
  IWMHeaderInfo* m_pWriterHeaderInfo;
  IWMReader* m_pReader;
  IWMReaderAdvanced* m_pReaderAdvanced;
  IWMHeaderInfo* m_pReaderHeaderInfo;
  IWMProfile* m_pReaderProfile;
  DWORD m_dwWriterInputCount;
  DWORD m_dwReaderOutputCount;
  std::vector<int> m_preprocessPasses;
  std::vector<int> m_outputMap;
  std::vector<int> m_streamMap;
  std::atomic<bool> m_bPreprocessing;
  HANDLE m_hEvent;
  std::atomic<HRESULT> m_hrCallback;
  QWORD m_qwNextDeliveryTime;
  std::atomic<bool> m_bEOF;
  std::atomic<LONG> m_cRef;
  QWORD m_qwDuration;
  QWORD m_qwProgressSteps;
  HWND m_hNotifyWnd;
  FILE_SNAPSHOT m_written;
  // Counts every callback, so that the wait can tell a slow reader from a stalled one.
  std::atomic<unsigned> m_callbacks{0};
  DWORD m_dwStallTimeoutMs = kStallTimeoutMs;
  const std::atomic<bool>* m_pbAbort = nullptr;
  FILE_ACCESS m_access;
  std::function<HRESULT()> m_inputCheck;
};
