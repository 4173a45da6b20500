/*
 * Copies a Windows Media file through a reader and writer pair. Recompress creates an auto-reset
 * event, then RunSteps opens the reader, sets up the writer with the profile, pairs reader outputs
 * with writer inputs by media type, copies each output's media type onto its input, optionally
 * runs preprocessing passes, and finally reads the whole file again to write it. The reader runs
 * on a user-provided clock, so its callbacks (OnStatus, OnTime, OnSample) advance time one second
 * at a time, hand each sample to the writer, post progress, and report the first failure through
 * Record. Meanwhile the calling thread sits in WaitForCallback, which returns when a callback
 * signals the event, when the abort flag is set, or when no callback arrives for the stall time.
 * Whatever the outcome, Recompress stops and closes the reader, releases its interfaces and closes
 * the event before it returns.
 */
#include "engine/windowsmedia/WMVRecompress.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/win/handles.h"
#include "platform/win/lasterror.h"
#include "platform/win/messages.h"
#include "platform/win/resource_failure.h"
#include "platform/win/sync.h"
#include "platform/win/text.h"
#include "platform/wmsdk/media_props.h"

// Each step overwrites this text, and MapOutputs writes one line per mapped output. After a
// failure, later steps are skipped, so the text left is the one from the failing step.
CString g_strRecompressStatus;
FARPROC g_pfnWMCreateReader = nullptr;
FARPROC g_pfnWMCreateWriter = nullptr;

// Only '/' is looked for as a separator. For "a/.cfg", nSlash is 1 and nDot is 2; since 2 <= 2,
// the result is "a/.cfg_idx". With no dot, ReverseFind gives -1, which is never above nSlash + 1,
// so the suffix goes after the whole name.
CString IndexCopyPath(const CString& strPath) {
  const int nSlash = strPath.ReverseFind('/');
  const int nDot = strPath.ReverseFind('.');
  // A dot in a folder name or at the start of a hidden file's name is no extension.
  if (nDot <= nSlash + 1) return strPath + "_idx";
  return strPath.Left(nDot) + "_idx" + strPath.Mid(nDot);
}

namespace {

// One second in the SDK's 100-nanosecond time unit; the user-provided clock is advanced by this
// much per step.
constexpr QWORD kOneSecond = 10000000;
// The wait wakes this often to poll the abort flag and to count quiet time towards the stall
// timeout.
constexpr DWORD kWaitSliceMs = 250;

// A null text gives an empty string, so the status messages can format a null path.
std::string Narrow(const WCHAR* text) { return text ? WideToUtf8String(text) : std::string(); }

// Requires equal lengths, then compares character by character after towlower. Two empty names
// count as equal, so an output whose name could not be read matches the first stream whose name
// could not be read either.
bool SameNameIgnoringCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  return true;
}

template <class Named>
std::wstring ConnectionNameOf(Named* named) {
  WORD cch = 0;
  if (FAILED(named->GetConnectionName(nullptr, &cch)) || cch == 0) return std::wstring();
  std::wstring name(cch, L'\0');
  if (FAILED(named->GetConnectionName(name.data(), &cch))) return std::wstring();
  return name.c_str();
}

}  // namespace

// m_cRef starts at 1, so the creator already holds the first reference and gives it up with
// Release.
CWMVRecompress::CWMVRecompress(HWND hNotifyWnd)
    : m_pWriter(nullptr),
      m_pWriterPreprocess(nullptr),
      m_pWriterHeaderInfo(nullptr),
      m_pReader(nullptr),
      m_pReaderAdvanced(nullptr),
      m_pReaderHeaderInfo(nullptr),
      m_pReaderProfile(nullptr),
      m_dwWriterInputCount(0),
      m_dwReaderOutputCount(0),
      m_bPreprocessing(false),
      m_hEvent(nullptr),
      m_hrCallback(S_OK),
      m_qwNextDeliveryTime(0),
      m_bEOF(false),
      m_cRef(1),
      m_qwDuration(0),
      m_qwProgressSteps(0),
      m_hNotifyWnd(hNotifyWnd) {}

// The copy releases everything it took before Recompress returns.
CWMVRecompress::~CWMVRecompress() = default;

// ---- IUnknown ----

HRESULT CWMVRecompress::QueryInterface(REFIID riid, void** ppv) {
  // IUnknown is always answered through the IWMReaderCallback face, so every query for it yields
  // the same pointer, as COM identity requires.
  if (!ppv) return E_INVALIDARG;
  if (riid == IWMReaderCallback::kIID || riid == IWMStatusCallback::kIID || riid == IID_IUnknown) {
    *ppv = static_cast<IWMReaderCallback*>(this);
  } else if (riid == IWMReaderCallbackAdvanced::kIID) {
    *ppv = static_cast<IWMReaderCallbackAdvanced*>(this);
  } else {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG CWMVRecompress::AddRef() { return static_cast<ULONG>(++m_cRef); }

// The object deletes itself when the last reference goes, so it must have been created with new.
ULONG CWMVRecompress::Release() {
  const LONG n = --m_cRef;
  if (n == 0) delete this;
  return static_cast<ULONG>(n);
}

// ---- the copy ----

HRESULT CWMVRecompress::Recompress(const WCHAR* pwszInputFile, const WCHAR* pwszOutputFile, IWMProfile* pProfile,
                                   BOOL bMultiPass, BOOL bMultiChannel, BOOL bSmartRecompression) {
  // Clears state left from a previous copy before any check, so an early return still leaves
  // GetWrittenFile empty and no stale handle.
  m_pWriter = nullptr;
  m_pWriterPreprocess = nullptr;
  m_pWriterHeaderInfo = nullptr;
  m_pReader = nullptr;
  m_pReaderAdvanced = nullptr;
  m_pReaderHeaderInfo = nullptr;
  m_pReaderProfile = nullptr;
  m_preprocessPasses.clear();
  m_outputMap.clear();
  m_streamMap.clear();
  m_hEvent = nullptr;
  m_written = FILE_SNAPSHOT{};
  if (!pwszInputFile || !pwszOutputFile || !pProfile) return E_INVALIDARG;
  if (m_pbAbort && *m_pbAbort) return E_ABORT;

  // Auto-reset and initially unsignalled: each wake of WaitForCallback consumes the signal, and
  // the next wait needs a new callback.
  m_hEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!m_hEvent) {
    const HRESULT hr = HRESULT_FROM_WIN32(GetLastError());
    g_strRecompressStatus.Format("Create event failed (hr=0x%08x).\n", static_cast<unsigned>(hr));
    return hr;
  }

  // A step that finds no memory fails with it; the reader is stopped and closed below all the
  // same, so that its thread is out of this object before it goes.
  HRESULT hr = ResultOrResourceFailure([&] {
    return RunSteps(pwszInputFile, pwszOutputFile, pProfile, bMultiPass, bMultiChannel, bSmartRecompression);
  });
  // The reader is stopped and closed on every path: its threads must be out of this object's
  // callbacks before the object can go.
  if (m_pReader) {
    m_pReader->Stop();
    const HRESULT hrClose = m_pReader->Close();
    // A close failure only replaces a success; if a step already failed, its result and status
    // text are kept.
    if (SUCCEEDED(hr) && FAILED(hrClose)) {
      hr = hrClose;
      g_strRecompressStatus.Format("Could not close the reader (hr=0x%08x).\n", static_cast<unsigned>(hr));
    }
  }
  if (SUCCEEDED(hr)) g_strRecompressStatus = "Recompression finished.\n";

  m_preprocessPasses.clear();
  m_outputMap.clear();
  m_streamMap.clear();
  ReleaseAll();
  CloseHandle(m_hEvent);
  m_hEvent = nullptr;
  return hr;
}

HRESULT CWMVRecompress::RunSteps(const WCHAR* pwszInputFile, const WCHAR* pwszOutputFile, IWMProfile* pProfile,
                                 BOOL bMultiPass, BOOL bMultiChannel, BOOL bSmartRecompression) {
  // Each step runs only while every earlier step succeeded, and each failure writes its own status
  // text. The first failure therefore decides both the result and the text.
  HRESULT hr = CreateReader(pwszInputFile);
  if (FAILED(hr)) {
    g_strRecompressStatus.Format("Could not create the Reader for file %s (hr=0x%08x).\n",
                                 Narrow(pwszInputFile).c_str(), static_cast<unsigned>(hr));
  }
  if (SUCCEEDED(hr)) {
    hr = CreateWriter(pwszOutputFile, pProfile);
    if (FAILED(hr)) {
      g_strRecompressStatus.Format("Could not create the Writer for file %s (hr=0x%08x).\n",
                                   Narrow(pwszOutputFile).c_str(), static_cast<unsigned>(hr));
    }
  }
  if (SUCCEEDED(hr)) {
    hr = MapOutputs();
    if (FAILED(hr))
      g_strRecompressStatus.Format("Could not get the output map (hr=0x%08x).\n", static_cast<unsigned>(hr));
  }
  if (SUCCEEDED(hr)) {
    hr = SetWriterInputs(bMultiChannel, bSmartRecompression);
    if (hr == NS_E_INVALID_INPUT_FORMAT) {
      g_strRecompressStatus.Format("Set writer input failed: The input format is invalid (hr=0x%08x).\n",
                                   static_cast<unsigned>(hr));
    } else if (FAILED(hr)) {
      g_strRecompressStatus.Format("Set writer input failed: Error (hr=0x%08x).\n", static_cast<unsigned>(hr));
    }
  }
  if (SUCCEEDED(hr)) {
    hr = m_pWriter->BeginWriting();
    if (hr == NS_E_INVALID_OUTPUT_FORMAT)
      g_strRecompressStatus = "BeginWriting failed: Invalid output format \n";
    else if (hr == NS_E_AUDIO_CODEC_NOT_INSTALLED)
      g_strRecompressStatus = "BeginWriting failed: Audio codec not installed\n";
    else if (hr == NS_E_AUDIO_CODEC_ERROR)
      g_strRecompressStatus = "BeginWriting failed: An unexpected error occurred with the audio codec \n";
    else if (hr == NS_E_VIDEO_CODEC_NOT_INSTALLED)
      g_strRecompressStatus = "BeginWriting failed: Video codec not installed\n";
    else if (hr == NS_E_VIDEO_CODEC_ERROR)
      g_strRecompressStatus = "BeginWriting failed: An unexpected error occurred with the video codec \n";
    else if (FAILED(hr))
      g_strRecompressStatus.Format("BeginWriting failed: Error (hr=0x%08x)\n", static_cast<unsigned>(hr));
  }
  // Preprocessing passes run only when multipass was asked for. They all finish before the writing
  // pass starts.
  if (SUCCEEDED(hr) && bMultiPass) {
    hr = Preprocess();
    if (hr == NS_E_INVALID_NUM_PASSES)
      g_strRecompressStatus = "Preprocessing samples failed: Invalid preprocessing passes.\n";
    else if (FAILED(hr))
      g_strRecompressStatus.Format("Preprocessing samples failed: Error (hr=0x%08x)\n", static_cast<unsigned>(hr));
  }
  if (SUCCEEDED(hr)) {
    hr = ProcessSamples();
    if (hr == NS_E_INVALID_NUM_PASSES)
      g_strRecompressStatus = "Processing samples failed: Invalid preprocessing passes. perhaps need multipass\n";
    else if (FAILED(hr))
      g_strRecompressStatus.Format("Processing samples failed: Error (hr=0x%08x)\n", static_cast<unsigned>(hr));
  }
  // A copy stopped at its very end, or of an input that changed while it was read, is no copy.
  if (SUCCEEDED(hr) && m_pbAbort && *m_pbAbort) hr = E_ABORT;
  // Runs after every sample was written but before EndWriting, so a failed check leaves no
  // finished copy behind.
  if (SUCCEEDED(hr) && m_inputCheck) hr = m_inputCheck();
  // After a failure the writer is released without EndWriting, which drops its unfinished file:
  // no partial copy is left to look like a complete one.
  if (SUCCEEDED(hr)) {
    hr = m_pWriter->EndWriting();
    if (FAILED(hr)) g_strRecompressStatus.Format("Could not end writing (hr=0x%08x).\n", static_cast<unsigned>(hr));
    IWMWriterWrittenFile* pWritten = nullptr;
    // If the query fails, m_written stays as it was reset at the start. The result of
    // GetWrittenFile itself is not checked.
    if (SUCCEEDED(hr) && SUCCEEDED(m_pWriter->QueryInterface(IWMWriterWrittenFile::kIID,
                                                             reinterpret_cast<void**>(&pWritten)))) {
      pWritten->GetWrittenFile(&m_written);
      pWritten->Release();
    }
  }
  return hr;
}

// Called only after the reader was stopped and closed, so no callback still uses these pointers.
void CWMVRecompress::ReleaseAll() {
  SafeRelease(m_pWriter);
  SafeRelease(m_pWriterPreprocess);
  SafeRelease(m_pWriterHeaderInfo);
  SafeRelease(m_pReaderAdvanced);
  SafeRelease(m_pReaderHeaderInfo);
  SafeRelease(m_pReaderProfile);
  SafeRelease(m_pReader);
}

HRESULT CWMVRecompress::CreateReader(const WCHAR* pwszInputFile) {
  g_strRecompressStatus = "Creating the Reader...\n";
  if (!g_pfnWMCreateReader) return E_UNEXPECTED;
  HRESULT hr = reinterpret_cast<PFN_WMCreateReader>(g_pfnWMCreateReader)(nullptr, 0, &m_pReader);
  if (FAILED(hr)) return hr;
  if (!m_pReader) return E_UNEXPECTED;
  // The advanced, header-info and profile faces are all taken before Open. Every later step relies
  // on them.
  hr = m_pReader->QueryInterface(&m_pReaderAdvanced);
  if (SUCCEEDED(hr)) hr = m_pReader->QueryInterface(&m_pReaderHeaderInfo);
  if (SUCCEEDED(hr)) hr = m_pReader->QueryInterface(&m_pReaderProfile);
  if (FAILED(hr)) return hr;
  // The result and the event are reset before Open so that a stale signal cannot end the wait
  // early. Open is answered asynchronously by WMT_OPENED in OnStatus.
  m_hrCallback = S_OK;
  ResetEvent(m_hEvent);
  hr = m_pReader->Open(pwszInputFile, this, nullptr);
  if (FAILED(hr)) return hr;
  hr = WaitForCallback();
  if (FAILED(hr)) return hr;
  WORD stream = 0;
  WMT_ATTR_DATATYPE type = WMT_TYPE_QWORD;
  WORD length = sizeof(m_qwDuration);
  m_qwDuration = 0;
  // Stream 0 asks for the file-level attribute. length goes in as the buffer size and comes back
  // as the size written.
  hr = m_pReaderHeaderInfo->GetAttributeByName(&stream, L"Duration", &type, reinterpret_cast<BYTE*>(&m_qwDuration),
                                               &length);
  if (FAILED(hr)) return hr;
  // A zero duration is refused here; OnSample divides by this value to count progress.
  if (m_qwDuration == 0) return E_INVALIDARG;
  // With the user-provided clock, the reader delivers samples only up to the times given to
  // DeliverTime. OnStatus and OnTime supply those times.
  return m_pReaderAdvanced->SetUserProvidedClock(TRUE);
}

HRESULT CWMVRecompress::CreateWriter(const WCHAR* pwszOutputFile, IWMProfile* pProfile) {
  g_strRecompressStatus = "Creating the Writer...\n";
  if (!g_pfnWMCreateWriter) return E_UNEXPECTED;
  HRESULT hr = reinterpret_cast<PFN_WMCreateWriter>(g_pfnWMCreateWriter)(nullptr, &m_pWriter);
  if (FAILED(hr)) return hr;
  if (!m_pWriter) return E_UNEXPECTED;
  hr = m_pWriter->QueryInterface(&m_pWriterHeaderInfo);
  if (FAILED(hr)) return hr;
  hr = m_pWriter->SetProfile(pProfile);
  if (FAILED(hr)) return hr;
  hr = m_pWriter->SetOutputFilename(pwszOutputFile);
  // Without valid access settings, the result of SetOutputFilename is returned and no access limit
  // is applied.
  if (FAILED(hr) || !m_access.bValid) return hr;
  IWMWriterWrittenFile* pFile = nullptr;
  hr = m_pWriter->QueryInterface(IWMWriterWrittenFile::kIID, reinterpret_cast<void**>(&pFile));
  if (FAILED(hr)) return hr;
  hr = pFile->LimitAccess(m_access);
  pFile->Release();
  return hr;
}

HRESULT CWMVRecompress::MapOutputs() {
  HRESULT hr = m_pReader->GetOutputCount(&m_dwReaderOutputCount);
  if (SUCCEEDED(hr)) hr = m_pWriter->GetInputCount(&m_dwWriterInputCount);
  DWORD streamCount = 0;
  if (SUCCEEDED(hr)) hr = m_pReaderProfile->GetStreamCount(&streamCount);
  if (FAILED(hr)) return hr;
  // Both maps are sized to the output count before the zero check, so they are always one entry
  // per reader output, with -1 meaning unmapped.
  m_outputMap.assign(m_dwReaderOutputCount, -1);
  m_streamMap.assign(m_dwReaderOutputCount, -1);
  if (m_dwReaderOutputCount == 0) {
    g_strRecompressStatus = "Could not map any stream from the input file to the output file.\n";
    return E_FAIL;
  }
  bool mapped = false;
  std::vector<bool> taken(m_dwWriterInputCount, false);
  // Outputs are paired greedily in order, and a writer input is taken by at most one output. With
  // reader outputs video, audio and writer inputs audio(0), video(1), output 0 takes input 1 and
  // output 1 takes input 0. An output with no free input of its type stays at -1 and is skipped
  // later.
  for (DWORD i = 0; i < m_dwReaderOutputCount; ++i) {
    IWMOutputMediaProps* output = nullptr;
    hr = m_pReader->GetOutputProps(i, &output);
    if (FAILED(hr)) return hr;
    GUID outputType = GUID_NULL;
    hr = output->GetType(&outputType);
    const std::wstring connection = ConnectionNameOf(output);
    output->Release();
    if (FAILED(hr)) return hr;
    for (DWORD j = 0; j < m_dwWriterInputCount; ++j) {
      if (taken[j]) continue;
      IWMInputMediaProps* input = nullptr;
      // An input whose properties or type cannot be read is skipped, not treated as a failure.
      if (FAILED(m_pWriter->GetInputProps(j, &input))) continue;
      GUID inputType = GUID_NULL;
      const HRESULT hrType = input->GetType(&inputType);
      input->Release();
      if (SUCCEEDED(hrType) && inputType == outputType) {
        taken[j] = true;
        m_outputMap[i] = static_cast<int>(j);
        mapped = true;
        g_strRecompressStatus.Format("Output %d of the reader is mapped to input %d of the writer.\n",
                                     static_cast<int>(i), static_cast<int>(j));
        break;
      }
    }
    // Finds the stream of the input file whose connection name matches this output, case ignored.
    // SetWriterInputs reads that stream's original audio format from it.
    for (DWORD s = 0; s < streamCount; ++s) {
      IWMStreamConfig* config = nullptr;
      if (FAILED(m_pReaderProfile->GetStream(s, &config))) continue;
      const bool same = SameNameIgnoringCase(ConnectionNameOf(config), connection);
      config->Release();
      if (same) {
        m_streamMap[i] = static_cast<int>(s);
        break;
      }
    }
  }
  // Only a file where not a single output found an input fails; partly mapped files go on with the
  // mapped outputs.
  if (!mapped) {
    g_strRecompressStatus = "Could not map any stream from the input file to the output file.\n";
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CWMVRecompress::SetWriterInputs(BOOL bMultiChannel, BOOL bSmartRecompression) {
  std::printf("Setting the inputs of the writer...\n");
  IWMReaderAdvanced2* advanced2 = nullptr;
  HRESULT hr = m_pReader->QueryInterface(&advanced2);
  if (FAILED(hr)) return hr;
  // The loop condition stops at the first failure. The releases at the end of the body still run
  // for that output.
  for (DWORD i = 0; i < m_dwReaderOutputCount && SUCCEEDED(hr); ++i) {
    const int input = m_outputMap[i];
    if (input < 0) continue;
    IWMOutputMediaProps* output = nullptr;
    IWMInputMediaProps* inputProps = nullptr;
    hr = m_pReader->GetOutputProps(i, &output);
    if (SUCCEEDED(hr)) hr = m_pWriter->GetInputProps(static_cast<DWORD>(input), &inputProps);
    GUID inputType = GUID_NULL;
    if (SUCCEEDED(hr)) hr = inputProps->GetType(&inputType);
    // A stream of the input's own description: only an output that names one gets the audio
    // settings below.
    const int stream = m_streamMap[i];
    if (SUCCEEDED(hr) && (bMultiChannel || bSmartRecompression) && inputType == WMMEDIATYPE_Audio && stream >= 0) {
      IWMStreamConfig* config = nullptr;
      IWMMediaProps* streamProps = nullptr;
      CMediaType streamType;
      hr = m_pReaderProfile->GetStream(static_cast<DWORD>(stream), &config);
      if (SUCCEEDED(hr)) hr = config->QueryInterface(&streamProps);
      if (SUCCEEDED(hr)) hr = wmsdk::ReadMediaType(streamProps, &streamType);
      SafeRelease(streamProps);
      SafeRelease(config);
      const auto* wfx = reinterpret_cast<const WAVEFORMATEX*>(streamType.pbFormat);
      // Only audio with more than two channels is switched to discrete output. The speaker setting
      // is given the channel count, then the reader's first format for the output replaces its
      // properties, so the writer input receives that type.
      if (SUCCEEDED(hr) && bMultiChannel && wfx && streamType.cbFormat >= sizeof(WAVEFORMATEX) && wfx->nChannels > 2) {
        const BOOL discrete = TRUE;
        const DWORD speakers = wfx->nChannels;
        hr = advanced2->SetOutputSetting(i, L"EnableDiscreteOutput", WMT_TYPE_BOOL,
                                         reinterpret_cast<const BYTE*>(&discrete), sizeof discrete);
        if (SUCCEEDED(hr))
          hr = advanced2->SetOutputSetting(i, L"SpeakerConfig", WMT_TYPE_DWORD,
                                           reinterpret_cast<const BYTE*>(&speakers), sizeof speakers);
        IWMOutputMediaProps* format = nullptr;
        if (SUCCEEDED(hr)) hr = m_pReader->GetOutputFormat(i, 0, &format);
        if (SUCCEEDED(hr)) {
          SafeRelease(output);
          output = format;
          hr = m_pReader->SetOutputProps(i, output);
        }
        if (SUCCEEDED(hr))
          std::printf("Multichannel output is enabled for output %d of the reader.\n", static_cast<int>(i));
      }
      // The original stream format is stored on the writer input's properties under this name, in
      // the bytes read from the input file's profile.
      if (SUCCEEDED(hr) && bSmartRecompression) {
        IWMPropertyVault* vault = nullptr;
        hr = inputProps->QueryInterface(&vault);
        if (SUCCEEDED(hr))
          hr = vault->SetProperty(L"_ORIGINALWAVEFORMAT", WMT_TYPE_BINARY, streamType.pbFormat, streamType.cbFormat);
        SafeRelease(vault);
        if (SUCCEEDED(hr)) std::printf("Smart recompression is enabled for input %d of the writer.\n", input);
      }
    }
    // The writer input takes the reader output's media type as it stands now, including any
    // multichannel format chosen above.
    CMediaType outputType;
    if (SUCCEEDED(hr)) hr = wmsdk::ReadMediaType(output, &outputType);
    if (SUCCEEDED(hr)) hr = inputProps->SetMediaType(&outputType);
    if (SUCCEEDED(hr)) hr = m_pWriter->SetInputProps(static_cast<DWORD>(input), inputProps);
    SafeRelease(inputProps);
    SafeRelease(output);
  }
  advanced2->Release();
  return hr;
}

// Every pass starts the reader at time 0 and reads the whole file. Progress and the clock restart
// each time, and the reader is stopped whatever the wait returns.
HRESULT CWMVRecompress::RunReader() {
  m_hrCallback = S_OK;
  m_bEOF = false;
  m_qwNextDeliveryTime = 0;
  m_qwProgressSteps = 0;
  ResetEvent(m_hEvent);
  HRESULT hr = m_pReader->Start(0, 0, 1.0f, nullptr);
  if (FAILED(hr)) return hr;
  hr = WaitForCallback();
  m_pReader->Stop();
  return hr;
}

HRESULT CWMVRecompress::Preprocess() {
  HRESULT hr = m_pWriter->QueryInterface(&m_pWriterPreprocess);
  if (FAILED(hr)) return hr;
  m_preprocessPasses.assign(m_dwWriterInputCount, 0);
  // Only writer inputs fed by some reader output are asked for passes. An input with a maximum of
  // 0 keeps a count of 0 and gets no preprocessing samples.
  for (DWORD j = 0; j < m_dwWriterInputCount; ++j) {
    bool fed = false;
    for (int input : m_outputMap) fed = fed || input == static_cast<int>(j);
    if (!fed) continue;
    DWORD passes = 0;
    hr = m_pWriterPreprocess->GetMaxPreprocessingPasses(j, 0, &passes);
    if (FAILED(hr)) return hr;
    if (passes > 0) {
      hr = m_pWriterPreprocess->SetNumPreprocessingPasses(j, 0, passes);
      if (SUCCEEDED(hr)) hr = m_pWriterPreprocess->BeginPreprocessingPass(j, 0);
      if (FAILED(hr)) return hr;
    }
    m_preprocessPasses[j] = static_cast<int>(passes);
  }
  // Each loop is one full read of the file while any input still has passes left. With counts 2
  // and 1, the first read leaves 1 and 0 and ends input 1's pass; the second read leaves 0 and
  // ends input 0's pass, and the loop stops.
  for (;;) {
    bool left = false;
    for (int passes : m_preprocessPasses) left = left || passes > 0;
    if (!left) break;
    m_bPreprocessing = true;
    hr = RunReader();
    m_bPreprocessing = false;
    if (FAILED(hr)) return hr;
    std::printf("\n");
    for (DWORD j = 0; j < m_dwWriterInputCount; ++j) {
      if (m_preprocessPasses[j] <= 0) continue;
      if (--m_preprocessPasses[j] == 0) {
        hr = m_pWriterPreprocess->EndPreprocessingPass(j, 0);
        if (FAILED(hr)) return hr;
      }
    }
  }
  return S_OK;
}

HRESULT CWMVRecompress::ProcessSamples() {
  // With the flag clear, OnSample writes every mapped sample instead of preprocessing it.
  m_bPreprocessing = false;
  return RunReader();
}

HRESULT CWMVRecompress::WaitForCallback() {
  // The callbacks set the event when this thread must look. A reader that sends no callback at
  // all for the stall time is reported instead of waited on for ever.
  unsigned seen = m_callbacks;
  // quiet grows only while the callback count stays the same. At 250 ms a slice, the default 30000
  // ms limit is 120 quiet slices in a row; any callback resets it to 0.
  DWORD quiet = 0;
  for (;;) {
    const DWORD r = WaitForSingleObject(m_hEvent, kWaitSliceMs);
    // The abort flag is checked after every wake, so it wins even over a signal that arrived at
    // the same time.
    if (m_pbAbort && *m_pbAbort) return E_ABORT;
    if (r == WAIT_OBJECT_0) return m_hrCallback;
    if (r != WAIT_TIMEOUT) return HRESULT_FROM_WIN32(GetLastError());
    const unsigned now = m_callbacks;
    quiet = now == seen ? quiet + kWaitSliceMs : 0;
    seen = now;
    if (quiet >= m_dwStallTimeoutMs) return HRESULT_FROM_WIN32(ERROR_TIMEOUT);
  }
}

// Only a success is replaced, so the first failure stays recorded. The event is always set so the
// waiting thread looks.
void CWMVRecompress::Record(HRESULT hr) {
  // The first failure is the reason: a sample refused after it (the writer has dropped its file
  // by then) says only that the writer was no longer writing.
  if (!FAILED(m_hrCallback)) m_hrCallback = hr;
  SetEvent(m_hEvent);
}

// ---- callbacks (on the reader's threads) ----

HRESULT CWMVRecompress::OnStatus(WMT_STATUS Status, HRESULT hr, WMT_ATTR_DATATYPE, BYTE*, void*) {
  // Counted first, so even ignored statuses show the reader is alive.
  ++m_callbacks;
  // Once a failure is recorded, each later status only signals again, keeping the waiting thread
  // from sleeping.
  if (FAILED(m_hrCallback)) {
    SetEvent(m_hEvent);
    return S_OK;
  }
  if (FAILED(hr)) {
    Record(hr);
    return S_OK;
  }
  switch (Status) {
    case WMT_OPENED:
      std::printf("Reader Callback: File is opened.\n");
      Record(S_OK);
      break;
    // m_bEOF is set before signalling so that OnTime stops advancing the clock. During
    // preprocessing, EOF ends one pass.
    case WMT_EOF:
      m_bEOF = true;
      Record(S_OK);
      break;
    case WMT_STARTED: {
      // The first second is granted at start. OnTime then adds one second each time the reader
      // reaches the granted time.
      m_qwNextDeliveryTime = kOneSecond;
      const HRESULT hrDeliver = m_pReaderAdvanced->DeliverTime(m_qwNextDeliveryTime);
      if (FAILED(hrDeliver)) Record(hrDeliver);
      break;
    }
    default:
      break;
  }
  return S_OK;
}

HRESULT CWMVRecompress::OnTime(QWORD, void*) {
  ++m_callbacks;
  // After end of file the clock is no longer advanced.
  if (m_bEOF) return S_OK;
  // For example, after start at 10,000,000, each OnTime grants 20,000,000, then 30,000,000, and so
  // on.
  m_qwNextDeliveryTime += kOneSecond;
  const HRESULT hr = m_pReaderAdvanced->DeliverTime(m_qwNextDeliveryTime);
  if (FAILED(hr)) Record(hr);
  return S_OK;
}

HRESULT CWMVRecompress::OnSample(DWORD dwOutputNum, QWORD cnsSampleTime, QWORD, DWORD dwFlags, INSSBuffer* pSample,
                                 void*) {
  ++m_callbacks;
  // Samples of outputs that found no writer input are dropped.
  if (dwOutputNum >= m_outputMap.size() || m_outputMap[dwOutputNum] < 0) return S_OK;
  const DWORD input = static_cast<DWORD>(m_outputMap[dwOutputNum]);
  // A sample past the stated duration (a damaged time weeks ahead) reports the last step once:
  // the steps are never counted by a time read from the file.
  const QWORD k = m_qwDuration ? std::min<QWORD>(cnsSampleTime, m_qwDuration) * 50 / m_qwDuration : 0;
  // Steps only go up within one pass. With a 600 s duration and a sample at 300 s, k is 25; steps
  // still below that are posted in turn, the last with an lParam of 2 * 26 = 52.
  while (m_qwProgressSteps <= k) {
    ++m_qwProgressSteps;
    PostMessage(m_hNotifyWnd, WM_RECOMPRESS_NOTIFY, RECOMPRESS_PROGRESS, static_cast<LPARAM>(2 * m_qwProgressSteps));
  }
  HRESULT hr = S_OK;
  // In a preprocessing pass, only inputs with passes left get the sample. Failures are recorded
  // but the reader is always answered S_OK.
  if (m_bPreprocessing) {
    if (input < m_preprocessPasses.size() && m_preprocessPasses[input] > 0)
      hr = m_pWriterPreprocess->PreprocessSample(input, cnsSampleTime, dwFlags, pSample);
  } else {
    hr = m_pWriter->WriteSample(input, cnsSampleTime, dwFlags, pSample);
  }
  if (FAILED(hr)) Record(hr);
  return S_OK;
}

// Compressed stream samples are never expected here, so any one that arrives fails the copy with
// E_UNEXPECTED.
HRESULT CWMVRecompress::OnStreamSample(WORD, QWORD, QWORD, DWORD, INSSBuffer*, void*) {
  ++m_callbacks;
  std::printf("Reader Callback: Received a compressed sample (hr=0x%08x).\n", static_cast<unsigned>(E_UNEXPECTED));
  Record(E_UNEXPECTED);
  return S_OK;
}

HRESULT CWMVRecompress::OnStreamSelection(WORD, WORD*, WMT_STREAM_SELECTION*, void*) { return S_OK; }
HRESULT CWMVRecompress::OnOutputPropsChanged(DWORD, WM_MEDIA_TYPE*, void*) { return S_OK; }
// Returning E_NOTIMPL means this object supplies no sample buffers to the reader.
HRESULT CWMVRecompress::AllocateForStream(WORD, DWORD, INSSBuffer**, void*) { return E_NOTIMPL; }
HRESULT CWMVRecompress::AllocateForOutput(DWORD, DWORD, INSSBuffer**, void*) { return E_NOTIMPL; }
