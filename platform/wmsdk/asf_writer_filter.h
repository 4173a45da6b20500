// The WM ASF Writer filter: one input pin per stream of its profile (uncompressed pictures or
// 16-bit PCM), encoded into the file given through IFileSinkFilter2. The file is finished and
// EC_COMPLETE sent once every connected pin has ended its stream; the position it reports is the
// latest time written. A file that got no picture though a picture input is connected is never
// finished: it is dropped, as an empty one is, and never stands under its name; so is a file whose
// graph is stopped before every pin ended.
#pragma once

#include <atomic>

#include <memory>
#include <string>
#include <vector>

#include "platform/dshow/basefilter.h"
#include "platform/dshow/seeking.h"
#include "platform/wmsdk/asf_file_writer.h"
#include "platform/wmsdk/asf_writer_abandon.h"
#include "platform/wmsdk/dshowasf.h"

class CWMAsfWriter;

class CWMAsfWriterInputPin : public CBaseInputPin, public IAMStreamConfig {
 public:
  CWMAsfWriterInputPin(CWMAsfWriter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName, size_t index,
                       const wmsdk::ProfileStream& stream);
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT Receive(IMediaSample* pSample) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;

  // IAMStreamConfig: the profile's format for this stream; formats cannot be changed here.
  HRESULT SetFormat(AM_MEDIA_TYPE* pmt) override;
  HRESULT GetFormat(AM_MEDIA_TYPE** ppmt) override;
  HRESULT GetNumberOfCapabilities(int* piCount, int* piSize) override;
  HRESULT GetStreamCaps(int iIndex, AM_MEDIA_TYPE** ppmt, BYTE* pSCC) override;

  const wmsdk::ProfileStream& Stream() const { return m_stream; }
  bool ReachedEnd() const { return m_eos; }
  void ResetEnd() { m_eos = false; }

 private:
  CWMAsfWriter* m_pWriter;
  const size_t m_index;
  const wmsdk::ProfileStream m_stream;
  std::atomic<bool> m_eos{false};  // read by the writer's position on any thread
};

class CWMAsfWriter : public CBaseFilter, public IFileSinkFilter2, public IConfigAsfWriter, public IAsfWriterAbandon {
 public:
  CWMAsfWriter(IUnknown* pUnk, HRESULT* phr);
  ~CWMAsfWriter() override;
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  int GetPinCount() override;
  CBasePin* GetPin(int n) override;
  HRESULT Stop() override;
  HRESULT Pause() override;

  // IFileSinkFilter2
  HRESULT SetFileName(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) override;
  HRESULT GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) override;
  HRESULT SetMode(DWORD dwFlags) override;
  HRESULT GetMode(DWORD* pdwFlags) override;

  // IConfigAsfWriter
  HRESULT ConfigureFilterUsingProfileId(DWORD dwProfileId) override;
  HRESULT GetCurrentProfileId(DWORD* pdwProfileId) override;
  HRESULT ConfigureFilterUsingProfileGuid(REFGUID guidProfile) override;
  HRESULT GetCurrentProfileGuid(GUID* pProfileGuid) override;
  HRESULT ConfigureFilterUsingProfile(IWMProfile* pProfile) override;
  HRESULT GetCurrentProfile(IWMProfile** ppProfile) override;
  HRESULT SetIndexMode(BOOL bIndexFile) override;
  HRESULT GetIndexMode(BOOL* pbIndexFile) override;

  // IAsfWriterAbandon
  HRESULT AbandonFile() override;
  HRESULT FileWritten() override;

  // Called by the pins on their streaming threads.
  HRESULT WriteSample(size_t index, IMediaSample* pSample);
  HRESULT EndOfInput();
  REFERENCE_TIME Position();

 private:
  class CSeeking;
  HRESULT BuildPins(IWMProfile* pProfile);
  HRESULT BeginFile();
  HRESULT FinishFile();
  // Whether the file in work is a clip: something written, and a picture when a picture input
  // is connected (sound alone, from an input whose pictures ended at the clip's start, is none).
  bool FileIsAClip() const;
  void Fail(HRESULT hr);

  CCritSec m_csFilter;
  CCritSec m_csWriter;  // the encoder, taken by the streaming threads
  std::vector<std::unique_ptr<CWMAsfWriterInputPin>> m_pins;
  std::vector<std::unique_ptr<CWMAsfWriterInputPin>> m_retiredPins;  // others may still hold them
  std::unique_ptr<CPosPassThru> m_seeking;
  IWMProfile* m_pProfile = nullptr;  // counted
  std::wstring m_fileName;
  DWORD m_mode = 0;
  BOOL m_index = TRUE;
  wmsdk::AsfFileWriter m_writer;
  REFERENCE_TIME m_position = 0;           // the latest time handed to any stream
  std::vector<REFERENCE_TIME> m_pinTimes;  // per pin: the latest time it handed over
  bool m_failed = false;
  bool m_completed = false;
  bool m_written = false;  // the file begun last was finished under its name
};
