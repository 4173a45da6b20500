// The writer object of WMCreateWriter: a profile's streams become its inputs, which take
// uncompressed pictures and 16-bit PCM (any size and rate; the encoders scale and resample to the
// profile). The file is written under a temporary name and renamed at EndWriting. It makes new
// files only: the one program use is a copy beside a user's file, so a file already standing at
// the name is never replaced (the exists result), and a name the folder cannot take is refused
// before anything is written.
#include <sys/stat.h>

#include <cerrno>
#include <mutex>
#include <new>
#include <vector>

#include "platform/com/unknown.h"
#include "platform/win/output_file.h"
#include "platform/win/text.h"
#include "platform/wmsdk/asf_file_writer.h"
#include "platform/wmsdk/media_props.h"
#include "platform/wmsdk/nss_buffer.h"
#include "platform/wmsdk/profiles.h"

namespace {

class CWMWriter : public CUnknown,
                  public IWMWriter,
                  public IWMHeaderInfo,
                  public IWMWriterPreprocess,
                  public IWMWriterWrittenFile {
 public:
  CWMWriter() : CUnknown("CWMWriter", nullptr) {}
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IWMWriter::kIID) return GetInterface(static_cast<IWMWriter*>(this), ppv);
    if (riid == IWMHeaderInfo::kIID) return GetInterface(static_cast<IWMHeaderInfo*>(this), ppv);
    if (riid == IWMWriterPreprocess::kIID) return GetInterface(static_cast<IWMWriterPreprocess*>(this), ppv);
    if (riid == IWMWriterWrittenFile::kIID) return GetInterface(static_cast<IWMWriterWrittenFile*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }

  HRESULT SetProfile(IWMProfile* pProfile) override {
    if (!pProfile) return E_POINTER;
    std::vector<wmsdk::ProfileStream> streams;
    HRESULT hr = wmsdk::ReadProfileStreams(pProfile, &streams);
    if (FAILED(hr)) return hr;
    std::vector<CMediaType> inputs;
    for (const auto& s : streams) {
      inputs.push_back(wmsdk::UncompressedInputType(s));
      if (inputs.back().majortype == GUID_NULL) return NS_E_INVALID_OUTPUT_FORMAT;
    }
    std::lock_guard lock(m_lock);
    if (m_file.IsOpen()) return NS_E_INVALID_REQUEST;
    m_streams = std::move(streams);
    m_inputs = std::move(inputs);
    return S_OK;
  }

  HRESULT SetOutputFilename(const WCHAR* pwszFilename) override {
    if (!pwszFilename) return E_POINTER;
    if (!*pwszFilename) return E_INVALIDARG;
    const std::string path = WideToUtf8String(pwszFilename);
    int err = 0;
    if (!CheckOutputName(path.c_str(), &err).empty()) return HResultFromErrno(err);
    std::lock_guard lock(m_lock);
    if (m_file.IsOpen()) return NS_E_INVALID_REQUEST;
    m_path = path;
    return S_OK;
  }

  HRESULT GetInputCount(DWORD* pcInputs) override {
    if (!pcInputs) return E_POINTER;
    std::lock_guard lock(m_lock);
    *pcInputs = static_cast<DWORD>(m_inputs.size());
    return S_OK;
  }

  HRESULT GetInputProps(DWORD n, IWMInputMediaProps** pp) override {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    std::lock_guard lock(m_lock);
    if (n >= m_inputs.size()) return E_INVALIDARG;
    return CWMMediaProps::Create(m_inputs[n], m_streams[n].connection, pp);
  }

  HRESULT SetInputProps(DWORD n, IWMInputMediaProps* pInput) override {
    if (!pInput) return E_POINTER;
    CMediaType mt;
    HRESULT hr = wmsdk::ReadMediaType(pInput, &mt);
    if (FAILED(hr)) return hr;
    wmsdk::InputFormat f;
    std::lock_guard lock(m_lock);
    if (n >= m_inputs.size()) return E_INVALIDARG;
    if (m_file.IsOpen()) return NS_E_INVALID_REQUEST;
    if (FAILED(wmsdk::InputFormatFromType(mt, &f)) || f.major != m_streams[n].major) return NS_E_INVALID_INPUT_FORMAT;
    m_inputs[n] = mt;
    return S_OK;
  }

  HRESULT GetInputFormatCount(DWORD n, DWORD* pcFormats) override {
    if (!pcFormats) return E_POINTER;
    std::lock_guard lock(m_lock);
    if (n >= m_inputs.size()) return E_INVALIDARG;
    *pcFormats = 1;
    return S_OK;
  }

  HRESULT GetInputFormat(DWORD n, DWORD format, IWMInputMediaProps** pp) override {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    std::lock_guard lock(m_lock);
    if (n >= m_streams.size() || format != 0) return E_INVALIDARG;
    return CWMMediaProps::Create(wmsdk::UncompressedInputType(m_streams[n]), m_streams[n].connection, pp);
  }

  HRESULT BeginWriting() override {
    std::lock_guard lock(m_lock);
    if (m_file.IsOpen() || m_streams.empty() || m_path.empty()) return NS_E_INVALID_REQUEST;
    std::vector<wmsdk::InputFormat> formats(m_inputs.size());
    for (size_t i = 0; i < m_inputs.size(); ++i) {
      if (FAILED(wmsdk::InputFormatFromType(m_inputs[i], &formats[i]))) return NS_E_INVALID_INPUT_FORMAT;
    }
    // A taken name is told at once, not after the whole copy; the commit checks again.
    struct stat st {};
    if (lstat(m_path.c_str(), &st) == 0) return HResultFromErrno(EEXIST);
    m_file.SetNoReplace(true);
    return m_file.Begin(m_path, m_streams, formats);
  }

  HRESULT EndWriting() override {
    std::lock_guard lock(m_lock);
    if (!m_file.IsOpen()) return NS_E_INVALID_REQUEST;
    // A file without one sample would pass for a whole copy of an input that gave nothing.
    if (!m_file.WroteSomething()) {
      m_file.Abandon();
      return HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);
    }
    return m_file.Finish();
  }

  HRESULT GetWrittenFile(FILE_SNAPSHOT* pFile) override {
    if (!pFile) return E_POINTER;
    std::lock_guard lock(m_lock);
    *pFile = m_file.WrittenFile();
    return pFile->bValid ? S_OK : NS_E_INVALID_REQUEST;
  }

  HRESULT LimitAccess(const FILE_ACCESS& access) override {
    std::lock_guard lock(m_lock);
    if (m_file.IsOpen()) return NS_E_INVALID_REQUEST;
    m_file.LimitAccess(access);
    return S_OK;
  }

  HRESULT AllocateSample(DWORD dwSampleSize, INSSBuffer** ppSample) override {
    return CNSSBuffer::Create({}, dwSampleSize, ppSample);
  }

  HRESULT WriteSample(DWORD n, QWORD cnsSampleTime, DWORD, INSSBuffer* pSample) override {
    if (!pSample) return E_POINTER;
    BYTE* data = nullptr;
    DWORD length = 0;
    HRESULT hr = pSample->GetBufferAndLength(&data, &length);
    if (FAILED(hr)) return hr;
    std::lock_guard lock(m_lock);
    if (!m_file.IsOpen()) return NS_E_INVALID_REQUEST;
    if (n >= m_inputs.size()) return E_INVALIDARG;
    hr = m_file.Write(n, data, length, static_cast<REFERENCE_TIME>(cnsSampleTime));
    // A failed write leaves no half file behind.
    if (FAILED(hr)) m_file.Abandon();
    return hr;
  }

  // Samples are encoded as they come; there is nothing held back to push out early.
  HRESULT Flush() override { return E_NOTIMPL; }

  // IWMHeaderInfo: no attributes are written into the file.
  HRESULT GetAttributeCount(WORD, WORD* pc) override {
    if (!pc) return E_POINTER;
    *pc = 0;
    return S_OK;
  }
  HRESULT GetAttributeByName(WORD*, LPCWSTR, WMT_ATTR_DATATYPE*, BYTE*, WORD*) override { return ASF_E_NOTFOUND; }
  HRESULT SetAttribute(WORD, LPCWSTR, WMT_ATTR_DATATYPE, const BYTE*, WORD) override { return E_NOTIMPL; }

  // IWMWriterPreprocess: the encoders here take one pass.
  HRESULT GetMaxPreprocessingPasses(DWORD n, DWORD, DWORD* pdwMax) override {
    if (!pdwMax) return E_POINTER;
    std::lock_guard lock(m_lock);
    if (n >= m_inputs.size()) return E_INVALIDARG;
    *pdwMax = 0;
    return S_OK;
  }
  HRESULT SetNumPreprocessingPasses(DWORD, DWORD, DWORD passes) override {
    return passes == 0 ? S_OK : NS_E_INVALID_NUM_PASSES;
  }
  HRESULT BeginPreprocessingPass(DWORD, DWORD) override { return NS_E_INVALID_NUM_PASSES; }
  HRESULT PreprocessSample(DWORD, QWORD, DWORD, INSSBuffer*) override { return NS_E_INVALID_NUM_PASSES; }
  HRESULT EndPreprocessingPass(DWORD, DWORD) override { return NS_E_INVALID_NUM_PASSES; }

 private:
  std::mutex m_lock;
  std::vector<wmsdk::ProfileStream> m_streams;
  std::vector<CMediaType> m_inputs;
  std::string m_path;
  wmsdk::AsfFileWriter m_file;
};

}  // namespace

HRESULT WMCreateWriter(IUnknown*, IWMWriter** ppWriter) {
  if (!ppWriter) return E_POINTER;
  auto* obj = new (std::nothrow) CWMWriter;
  *ppWriter = obj;
  if (!obj) return E_OUTOFMEMORY;
  obj->NonDelegatingAddRef();
  return S_OK;
}
