// The reader object of WMCreateReader: opens an ASF file on a thread of its own and delivers its
// decoded samples to the caller's IWMReaderCallback from that thread, paced by the wall clock or,
// with a user-provided clock, only up to the time given to DeliverTime (then OnTime). Stop and
// Close return only when the thread has left the callbacks; after Close no callback comes.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/unknown.h"
#include "platform/wmsdk/decoded_streams.h"
#include "platform/wmsdk/wmsdk.h"

class CWMReader : public CUnknown,
                  public IWMReader,
                  public IWMReaderAdvanced2,
                  public IWMHeaderInfo,
                  public IWMProfile {
 public:
  CWMReader();
  ~CWMReader() override;
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IWMReader
  HRESULT Open(const WCHAR* pwszURL, IWMReaderCallback* pCallback, void* pvContext) override;
  HRESULT Close() override;
  HRESULT GetOutputCount(DWORD* pcOutputs) override;
  HRESULT GetOutputProps(DWORD dwOutputNum, IWMOutputMediaProps** ppOutput) override;
  HRESULT SetOutputProps(DWORD dwOutputNum, IWMOutputMediaProps* pOutput) override;
  HRESULT GetOutputFormatCount(DWORD dwOutputNumber, DWORD* pcFormats) override;
  HRESULT GetOutputFormat(DWORD dwOutputNumber, DWORD dwFormatNumber, IWMOutputMediaProps** ppProps) override;
  HRESULT Start(QWORD cnsStart, QWORD cnsDuration, float fRate, void* pvContext) override;
  HRESULT Stop() override;
  HRESULT Pause() override;
  HRESULT Resume() override;

  // IWMReaderAdvanced2
  HRESULT SetUserProvidedClock(BOOL fUserClock) override;
  HRESULT GetUserProvidedClock(BOOL* pfUserClock) override;
  HRESULT DeliverTime(QWORD cnsTime) override;
  // Settings are kept per output; decoded sound always comes with all its channels.
  HRESULT SetOutputSetting(DWORD dwOutputNum, LPCWSTR pszName, WMT_ATTR_DATATYPE Type, const BYTE* pValue,
                           WORD cbLength) override;
  HRESULT GetOutputSetting(DWORD dwOutputNum, LPCWSTR pszName, WMT_ATTR_DATATYPE* pType, BYTE* pValue,
                           WORD* pcbLength) override;

  // IWMHeaderInfo: "Duration" (QWORD, 100 ns) and "Seekable" (BOOL) of stream 0; read only.
  HRESULT GetAttributeCount(WORD wStreamNum, WORD* pcAttributes) override;
  HRESULT GetAttributeByName(WORD* pwStreamNum, LPCWSTR pszName, WMT_ATTR_DATATYPE* pType, BYTE* pValue,
                             WORD* pcbLength) override;
  HRESULT SetAttribute(WORD wStreamNum, LPCWSTR pszName, WMT_ATTR_DATATYPE Type, const BYTE* pValue,
                       WORD cbLength) override;

  // IWMProfile: the streams of the open file, by their coded types.
  HRESULT GetVersion(WMT_VERSION* pdwVersion) override;
  HRESULT GetName(WCHAR* pwszName, DWORD* pcchName) override;
  HRESULT GetDescription(WCHAR* pwszDescription, DWORD* pcchDescription) override;
  HRESULT GetStreamCount(DWORD* pcStreams) override;
  HRESULT GetStream(DWORD dwStreamIndex, IWMStreamConfig** ppConfig) override;
  HRESULT GetStreamByNumber(WORD wStreamNum, IWMStreamConfig** ppConfig) override;

 private:
  enum class Command { None, Open, Start, Stop, Close, Exit };
  void ThreadProc();
  // Carries out one command on the thread; what it throws becomes a failed status.
  void RunCommand(Command command, unsigned ticket);
  HRESULT DoOpen();
  void Deliver(unsigned ticket);
  // Starts the thread: the failure of a start that could not be had.
  HRESULT StartThread();
  // Hands the thread a command (lock held); unless called on the thread itself, waits until the
  // thread has carried it out. Fails only when the thread had to be started and could not be.
  HRESULT Post(std::unique_lock<std::mutex>& lock, Command command);
  void JoinFinishedThread();
  bool OnWorker() const { return std::this_thread::get_id() == m_thread.get_id(); }
  void Status(WMT_STATUS status, HRESULT hr);
  static std::wstring ConnectionName(bool video, size_t output);
  void Shutdown();

  std::mutex m_lock;
  std::condition_variable m_changed;
  std::thread m_thread;
  Command m_command = Command::None;
  unsigned m_done = 0;    // commands finished
  unsigned m_posted = 0;  // commands posted
  bool m_delivering = false;
  bool m_exited = false;  // the thread has returned (it may still need joining)

  // Set by the caller's thread, read by the worker.
  std::wstring m_url;
  IWMReaderCallback* m_callback = nullptr;                  // counted
  IWMReaderCallbackAdvanced* m_callbackAdvanced = nullptr;  // counted
  void* m_context = nullptr;
  REFERENCE_TIME m_start = 0, m_stop = 0;
  float m_rate = 1.0f;
  bool m_userClock = false;
  REFERENCE_TIME m_deliverUntil = 0;
  bool m_deliverAsked = false;  // a DeliverTime not yet answered by OnTime

  // Owned by the worker once open; outputs fixed after open.
  std::unique_ptr<wmsdk::DecodedStreams> m_streams;
  std::vector<CMediaType> m_outputTypes;
  IWMProfile* m_profile = nullptr;  // counted
  bool m_open = false;
  std::map<std::pair<DWORD, std::wstring>, std::pair<WMT_ATTR_DATATYPE, std::vector<BYTE>>> m_settings;
};
