// File Source (URL): http(s) resources read through FFmpeg's I/O layer.
extern "C" {
#include <libavformat/avio.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

#include <cctype>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/dshow/asyncreader.h"
#include "platform/win/text.h"

namespace {

// Serves random-access reads from one AVIO context; the size is read once at construction, and a
// negative value means unknown.
class AvioByteSource : public CByteSource {
 public:
  explicit AvioByteSource(AVIOContext* io) : m_io(io), m_size(avio_size(io)) {}
  ~AvioByteSource() override { avio_closep(&m_io); }
  HRESULT ReadAt(LONGLONG pos, LONG length, BYTE* buffer, LONG* got) override {
    // Each read seeks and then reads on the shared context, so the mutex keeps concurrent ReadAt
    // calls from moving each other's position.
    std::lock_guard lock(m_mutex);
    *got = 0;
    // A seek at or past a known end counts as an empty, successful read; a failed seek anywhere
    // else, or with unknown size, is an error.
    if (avio_seek(m_io, pos, SEEK_SET) < 0) return pos >= m_size && m_size >= 0 ? S_OK : E_FAIL;
    // avio_read may return fewer bytes than asked, so reading loops until length is filled or the
    // stream ends; a short read at the end still gives S_OK, with got saying how much arrived.
    while (*got < length) {
      int n = avio_read(m_io, buffer + *got, length - *got);
      if (n == AVERROR_EOF || n == 0) break;
      if (n < 0) return E_FAIL;
      *got += n;
    }
    return S_OK;
  }
  // Unknown lengths (live streams) read as empty rather than as a guess.
  LONGLONG Size() override { return m_size < 0 ? 0 : m_size; }

 private:
  std::mutex m_mutex;
  AVIOContext* m_io;
  LONGLONG m_size;
};

bool HasScheme(const std::string& url, const char* scheme) {
  size_t n = std::strlen(scheme);
  if (url.size() < n + 3) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
  return url.compare(n, 3, "://") == 0;
}

}  // namespace

CFileSourceURL::CFileSourceURL(IUnknown* pUnk, HRESULT* phr)
    : CAsyncReaderFilter("File Source (URL)", pUnk, CLSID_URLReader, phr) {}

HRESULT CFileSourceURL::Open(const std::wstring& name, std::unique_ptr<CByteSource>* source) {
  std::string url = WideToUtf8String(name);
  // Only web resources: a name must not reach FFmpeg's other protocols (files, pipes, concatenations).
  if (!HasScheme(url, "http") && !HasScheme(url, "https")) return VFW_E_UNKNOWN_FILE_TYPE;
  AVDictionary* options = nullptr;
  // tcp and tls are listed because http and https are carried over them.
  av_dict_set(&options, "protocol_whitelist", "http,https,tcp,tls", 0);
  // rw_timeout is in microseconds: 15000000 is 15 seconds.
  av_dict_set(&options, "rw_timeout", "15000000", 0);
  AVIOContext* io = nullptr;
  int err = avio_open2(&io, url.c_str(), AVIO_FLAG_READ, nullptr, &options);
  // The options are freed whether or not the open succeeded.
  av_dict_free(&options);
  // Every open failure, from a bad host to a refused protocol, is reported as not found.
  if (err < 0 || !io) return VFW_E_NOT_FOUND;
  // The source takes ownership of io; io is closed here only when that allocation fails.
  source->reset(new (std::nothrow) AvioByteSource(io));
  if (!*source) {
    avio_closep(&io);
    return E_OUTOFMEMORY;
  }
  return S_OK;
}
