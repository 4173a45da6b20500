/*
 * Provides in-memory streams and a compound-file storage that writes itself to disk as a whole. A
 * stream's bytes live in a StreamData with its own mutex. Every CMemoryStream opened or cloned on
 * that data shares the bytes but keeps its own position. CDocfile keeps a list of named elements
 * pointing at StreamData. On Commit it serializes them with BuildCompoundFile and writes the
 * result with WriteFileWhole; in transacted mode, Revert restores the snapshot taken at the last
 * successful commit. Where a storage method takes two locks, it takes the storage mutex first and
 * then the stream's data mutex.
 */
#include "platform/com/storage.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/classes.h"
#include "platform/com/compound_file.h"
#include "platform/com/object.h"
#include "platform/win/output_file.h"
#include "platform/win/text.h"

namespace {

// The bytes of one stream, shared by every stream object opened on it.
struct StreamData {
  std::mutex mutex;
  std::vector<BYTE> bytes;
};

// Copies the terminator too, into CoTaskMemAlloc memory that the receiver of STATSTG frees; "abc"
// takes 4 OLECHARs.
HRESULT CopyName(const std::wstring& name, LPOLESTR* out) {
  *out = static_cast<LPOLESTR>(CoTaskMemAlloc((name.size() + 1) * sizeof(OLECHAR)));
  if (!*out) return E_OUTOFMEMORY;
  std::wmemcpy(*out, name.c_str(), name.size() + 1);
  return S_OK;
}

class CMemoryStream : public CUnknown, public IStream {
 public:
  CMemoryStream(std::shared_ptr<StreamData> data, std::wstring name, DWORD mode, ULONGLONG position)
      : CUnknown("Memory stream", nullptr),
        m_data(std::move(data)),
        m_name(std::move(name)),
        m_mode(mode),
        m_position(position) {}
  DECLARE_IUNKNOWN

  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == UuidOf<IStream>() || riid == UuidOf<ISequentialStream>())
      return GetInterface(static_cast<IStream*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }

  HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    std::lock_guard lock(m_data->mutex);
    auto& bytes = m_data->bytes;
    // Seek may leave the position past the end, and then nothing is left to read. With 10 bytes,
    // position 8 and cb 5, n is 2, the position becomes 10 and the result is S_FALSE.
    ULONGLONG left = m_position < bytes.size() ? bytes.size() - m_position : 0;
    ULONG n = static_cast<ULONG>(std::min<ULONGLONG>(cb, left));
    if (n) std::memcpy(pv, bytes.data() + m_position, n);
    m_position += n;
    if (pcbRead) *pcbRead = n;
    return n == cb ? S_OK : S_FALSE;
  }

  HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    if (pcbWritten) *pcbWritten = 0;
    if (!pv && cb) return STG_E_INVALIDPOINTER;
    std::lock_guard lock(m_data->mutex);
    auto& bytes = m_data->bytes;
    try {
      // Growing zero-fills any gap left by an earlier Seek past the end. With size 4, position 10
      // and cb 2, the size becomes 12 and bytes 4..9 are zero. A failed allocation returns before
      // any byte is written.
      if (m_position + cb > bytes.size()) bytes.resize(m_position + cb);
    } catch (const std::exception&) {
      return STG_E_MEDIUMFULL;
    }
    if (cb) std::memcpy(bytes.data() + m_position, pv, cb);
    m_position += cb;
    if (pcbWritten) *pcbWritten = cb;
    return S_OK;
  }

  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
    std::lock_guard lock(m_data->mutex);
    // An unknown origin gives base -1 and is rejected. Only negative targets are refused, so the
    // position may end up beyond the size; with size 10, END and -4, the position becomes 6.
    LONGLONG base = origin == STREAM_SEEK_SET   ? 0
                    : origin == STREAM_SEEK_CUR ? static_cast<LONGLONG>(m_position)
                    : origin == STREAM_SEEK_END ? static_cast<LONGLONG>(m_data->bytes.size())
                                                : -1;
    if (base < 0) return STG_E_INVALIDFUNCTION;
    LONGLONG target = base + move.QuadPart;
    if (target < 0) return STG_E_INVALIDFUNCTION;
    m_position = static_cast<ULONGLONG>(target);
    if (newPosition) newPosition->QuadPart = m_position;
    return S_OK;
  }

  HRESULT SetSize(ULARGE_INTEGER newSize) override {
    std::lock_guard lock(m_data->mutex);
    try {
      // The position is left as it is. Every stream sharing this data sees the new size, and a
      // stream whose position is now past the end reads 0 bytes.
      m_data->bytes.resize(newSize.QuadPart);
    } catch (const std::exception&) {
      return STG_E_MEDIUMFULL;
    }
    return S_OK;
  }

  HRESULT CopyTo(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override {
    if (!target) return STG_E_INVALIDPOINTER;
    std::vector<BYTE> chunk;
    {
      std::lock_guard lock(m_data->mutex);
      auto& bytes = m_data->bytes;
      ULONGLONG left = m_position < bytes.size() ? bytes.size() - m_position : 0;
      // Takes at most what is left, capped to fit the ULONG that Write accepts; with cb 100 and 30
      // bytes left, 30 are taken.
      size_t n = static_cast<size_t>(std::min<ULONGLONG>({cb.QuadPart, left, 0xFFFFFFFFu}));
      chunk.assign(bytes.begin() + static_cast<std::ptrdiff_t>(m_position),
                   bytes.begin() + static_cast<std::ptrdiff_t>(m_position + n));
      // The position moves by the bytes taken, even if the target then writes fewer.
      m_position += n;
    }
    ULONG done = 0;
    // Called after the data lock is released, so the target may be a stream on the same data
    // without deadlocking.
    HRESULT hr = target->Write(chunk.data(), static_cast<ULONG>(chunk.size()), &done);
    if (read) read->QuadPart = chunk.size();
    if (written) written->QuadPart = done;
    return hr;
  }

  // Writes go straight into the shared bytes, which the owning storage's Commit reads; the stream
  // itself has nothing to commit or undo.
  HRESULT Commit(DWORD) override { return S_OK; }
  HRESULT Revert() override { return S_OK; }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }

  HRESULT Stat(STATSTG* stat, DWORD flags) override {
    if (!stat) return STG_E_INVALIDPOINTER;
    std::memset(stat, 0, sizeof *stat);
    stat->type = STGTY_STREAM;
    stat->grfMode = m_mode;
    {
      std::lock_guard lock(m_data->mutex);
      stat->cbSize.QuadPart = m_data->bytes.size();
    }
    // Streams made by CreateStreamOnHGlobal have an empty name, so pwcsName stays null from the
    // memset.
    if (!(flags & STATFLAG_NONAME) && !m_name.empty()) return CopyName(m_name, &stat->pwcsName);
    return S_OK;
  }

  HRESULT Clone(IStream** clone) override {
    std::lock_guard lock(m_data->mutex);
    // The data lock is held because it guards m_position; the clone starts at the same position on
    // the same bytes.
    return CreateComObject<CMemoryStream>(clone, m_data, m_name, m_mode, m_position);
  }

 private:
  std::shared_ptr<StreamData> m_data;
  std::wstring m_name;
  DWORD m_mode;
  ULONGLONG m_position;  // guarded by m_data->mutex
};

// Converts each wchar_t to UTF-16 and splits code points at or above 0x10000 into a surrogate
// pair. U+1F600 gives 0xF600 after subtraction, then 0xD800+0x3D=0xD83D and 0xDC00+0x200=0xDE00.
// Where wchar_t is 16 bits, the split branch never runs.
std::u16string ToUtf16(const std::wstring& text) {
  std::u16string out;
  for (wchar_t c : text) {
    auto cp = static_cast<char32_t>(c);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

bool ValidElementName(LPCOLESTR name) {
  if (!name || !*name) return false;
  std::wstring n = name;
  // The limit counts UTF-16 units, so a character above the basic plane uses two of the 31.
  if (ToUtf16(n).size() > 31) return false;
  return n.find_first_of(L"/\\:!") == std::wstring::npos;
}

bool SameName(const std::wstring& a, const std::wstring& b) {
  // Compares the UTF-16 forms with CompareCompoundNames, the same rule the file format applies.
  return CompareCompoundNames(ToUtf16(a), ToUtf16(b)) == 0;
}

HRESULT ErrnoToStg(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return STG_E_PATHNOTFOUND;
    case EACCES:
    case EPERM:
    case EROFS:
      return STG_E_ACCESSDENIED;
    case ENOSPC:
    case EDQUOT:
      return STG_E_MEDIUMFULL;
    default:
      // Any errno not listed above is reported as a write fault.
      return STG_E_WRITEFAULT;
  }
}

// Writes the whole file under the program's output rule (a fresh file beside its final place,
// written through its own descriptor, renamed only when complete and still ours), so readers only
// ever see a complete file and a link put beside it is never written through.
HRESULT WriteFileWhole(const std::string& path, const std::vector<BYTE>& bytes) {
  TemporaryOutputFile output;
  FILE_ERROR error;
  if (!output.Create(path, &error)) return ErrnoToStg(error.nErrno);
  size_t done = 0;
  // write may take only part of the buffer, so the loop continues from done. A call interrupted by
  // a signal is retried.
  while (done < bytes.size()) {
    const ssize_t n = ::write(output.Descriptor(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return ErrnoToStg(errno);
    }
    done += static_cast<size_t>(n);
  }
  return output.Commit(&error) ? S_OK : ErrnoToStg(error.nErrno);
}

class CDocfile : public CUnknown, public IStorage {
 public:
  CDocfile(std::string path, std::wstring name, DWORD mode)
      : CUnknown("Compound file", nullptr), m_path(std::move(path)), m_name(std::move(name)), m_mode(mode) {}
  ~CDocfile() override {
    // Direct mode keeps what was written; a failure here has no caller left to see it, so
    // callers that care commit first.
    if (!(m_mode & STGM_TRANSACTED)) Commit(STGC_DEFAULT);
  }
  DECLARE_IUNKNOWN

  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == UuidOf<IStorage>()) return GetInterface(static_cast<IStorage*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }

  // An existing element is an error unless STGM_CREATE is set; with it, the element is emptied in
  // place. Streams already open on that element therefore see zero bytes.
  HRESULT CreateStream(LPCOLESTR name, DWORD mode, DWORD, DWORD, IStream** stream) override {
    if (!stream) return STG_E_INVALIDPOINTER;
    *stream = nullptr;
    if (!ValidElementName(name)) return STG_E_INVALIDNAME;
    std::lock_guard lock(m_mutex);
    Element* e = Find(name);
    if (e && !(mode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
    if (e) {
      std::lock_guard dataLock(e->data->mutex);
      e->data->bytes.clear();
    } else {
      m_elements.push_back(Element{name, std::make_shared<StreamData>()});
      // The pointer into m_elements stays valid while m_mutex is held, because nothing else can
      // add to the vector meanwhile.
      e = &m_elements.back();
    }
    // The new stream starts at position 0 and shares e->data. Its mode is kept only for Stat to
    // report.
    return CreateComObject<CMemoryStream>(stream, e->data, e->name, mode, ULONGLONG{0});
  }

  HRESULT OpenStream(LPCOLESTR name, void*, DWORD mode, DWORD, IStream** stream) override {
    if (!stream) return STG_E_INVALIDPOINTER;
    *stream = nullptr;
    if (!ValidElementName(name)) return STG_E_INVALIDNAME;
    std::lock_guard lock(m_mutex);
    Element* e = Find(name);
    if (!e) return STG_E_FILENOTFOUND;
    // The stream gets the element's stored name, not the case the caller gave.
    return CreateComObject<CMemoryStream>(stream, e->data, e->name, mode, ULONGLONG{0});
  }

  HRESULT CreateStorage(LPCOLESTR, DWORD, DWORD, DWORD, IStorage** storage) override {
    if (storage) *storage = nullptr;
    return E_NOTIMPL;
  }
  HRESULT OpenStorage(LPCOLESTR, IStorage*, DWORD, SNB, DWORD, IStorage** storage) override {
    if (storage) *storage = nullptr;
    return E_NOTIMPL;
  }
  HRESULT CopyTo(DWORD, const IID*, SNB, IStorage*) override { return E_NOTIMPL; }
  HRESULT MoveElementTo(LPCOLESTR, IStorage*, LPCOLESTR, DWORD) override { return E_NOTIMPL; }

  HRESULT Commit(DWORD) override {
    std::lock_guard lock(m_mutex);
    // Each stream's bytes are copied twice, once to build the file and once as the revert point
    // for Revert.
    std::vector<CompoundStream> streams;
    std::vector<Snapshot> snapshot;
    for (auto& e : m_elements) {
      std::lock_guard dataLock(e.data->mutex);
      streams.push_back(CompoundStream{ToUtf16(e.name), e.data->bytes});
      snapshot.push_back(Snapshot{e.name, e.data->bytes});
    }
    std::vector<BYTE> file;
    if (HRESULT hr = BuildCompoundFile(m_clsid, streams, &file); FAILED(hr)) return hr;
    if (HRESULT hr = WriteFileWhole(m_path, file); FAILED(hr)) return hr;
    // The revert point and class move forward only after the file is written, so a failed commit
    // keeps the previous ones.
    m_committed = std::move(snapshot);
    m_committedClass = m_clsid;
    return S_OK;
  }

  HRESULT Revert() override {
    // Direct mode has no revert point, so nothing changes.
    if (!(m_mode & STGM_TRANSACTED)) return S_OK;
    std::lock_guard lock(m_mutex);
    std::vector<Element> restored;
    // Elements missing from the snapshot are dropped, and the order follows the snapshot. Before
    // any commit the snapshot is empty, so Revert removes every element and resets the class to
    // the zero CLSID.
    for (auto& c : m_committed) {
      const std::wstring& name = c.name;
      // Streams still open on an element keep working on the restored bytes.
      Element* e = Find(name.c_str());
      // An existing StreamData is reused so streams open on it see the restored bytes; a deleted
      // element gets new data.
      auto data = e ? e->data : std::make_shared<StreamData>();
      {
        std::lock_guard dataLock(data->mutex);
        data->bytes = c.bytes;
      }
      restored.push_back(Element{name, data});
    }
    m_elements = std::move(restored);
    m_clsid = m_committedClass;
    return S_OK;
  }

  HRESULT EnumElements(DWORD, void*, DWORD, IEnumSTATSTG** enumerator) override {
    if (enumerator) *enumerator = nullptr;
    return E_NOTIMPL;
  }

  HRESULT DestroyElement(LPCOLESTR name) override {
    if (!ValidElementName(name)) return STG_E_INVALIDNAME;
    std::lock_guard lock(m_mutex);
    Element* e = Find(name);
    if (!e) return STG_E_FILENOTFOUND;
    // Only the storage's reference to the data goes away. Streams still open keep their shared_ptr
    // and work on bytes that no element owns any more.
    m_elements.erase(m_elements.begin() + (e - m_elements.data()));
    return S_OK;
  }

  HRESULT RenameElement(LPCOLESTR oldName, LPCOLESTR newName) override {
    if (!ValidElementName(oldName) || !ValidElementName(newName)) return STG_E_INVALIDNAME;
    std::lock_guard lock(m_mutex);
    Element* e = Find(oldName);
    if (!e) return STG_E_FILENOTFOUND;
    // Allowing other == e lets a name be renamed to itself in a different case.
    if (Element* other = Find(newName); other && other != e) return STG_E_FILEALREADYEXISTS;
    e->name = newName;
    return S_OK;
  }

  HRESULT SetElementTimes(LPCOLESTR, const FILETIME*, const FILETIME*, const FILETIME*) override { return E_NOTIMPL; }

  HRESULT SetClass(REFCLSID clsid) override {
    std::lock_guard lock(m_mutex);
    // The class reaches the file only at the next Commit.
    m_clsid = clsid;
    return S_OK;
  }
  HRESULT SetStateBits(DWORD, DWORD) override { return E_NOTIMPL; }

  HRESULT Stat(STATSTG* stat, DWORD flags) override {
    if (!stat) return STG_E_INVALIDPOINTER;
    std::memset(stat, 0, sizeof *stat);
    std::lock_guard lock(m_mutex);
    stat->type = STGTY_STORAGE;
    stat->grfMode = m_mode;
    stat->clsid = m_clsid;
    // Unlike a stream's Stat, this copies the name even when it is empty.
    if (!(flags & STATFLAG_NONAME)) return CopyName(m_name, &stat->pwcsName);
    return S_OK;
  }

 private:
  // Keeps the name in the case first given; the data is shared with every stream opened on the
  // element.
  struct Element {
    std::wstring name;
    std::shared_ptr<StreamData> data;
  };
  // Holds a full copy of one element's bytes as they were at the last successful commit.
  struct Snapshot {
    std::wstring name;
    std::vector<BYTE> bytes;
  };
  // A linear search using SameName. The caller must hold m_mutex, and the returned pointer is good
  // only until m_elements changes.
  Element* Find(LPCOLESTR name) {
    for (auto& e : m_elements)
      if (SameName(e.name, name)) return &e;
    return nullptr;
  }

  std::mutex m_mutex;
  std::string m_path;
  std::wstring m_name;
  DWORD m_mode;
  CLSID m_clsid{};
  std::vector<Element> m_elements;
  std::vector<Snapshot> m_committed;
  CLSID m_committedClass{};
};

}  // namespace

HRESULT StgCreateDocfile(LPCOLESTR name, DWORD mode, DWORD, IStorage** storage) {
  if (!storage) return STG_E_INVALIDPOINTER;
  *storage = nullptr;
  if (!name || !*name) return STG_E_INVALIDNAME;
  // The mode must permit writing. Conversion and delete-on-release are refused.
  if (!(mode & (STGM_WRITE | STGM_READWRITE)) || (mode & (STGM_CONVERT | STGM_DELETEONRELEASE)))
    return STG_E_INVALIDFLAG;
  std::string path = WideToUtf8String(name);
  struct stat st;
  // Only a successful stat counts as existing; other stat failures fall through, and the write
  // below reports them.
  if (!(mode & STGM_CREATE) && ::stat(path.c_str(), &st) == 0) return STG_E_FILEALREADYEXISTS;
  // The file exists, empty, from the start, which also tells at once whether it can be written.
  std::vector<BYTE> empty;
  // An empty compound file with the zero class is written at once, so a path that cannot be
  // written fails here.
  if (HRESULT hr = BuildCompoundFile(CLSID{}, {}, &empty); FAILED(hr)) return hr;
  if (HRESULT hr = WriteFileWhole(path, empty); FAILED(hr)) return hr;
  return CreateComObject<CDocfile>(storage, path, std::wstring(name), mode);
}

HRESULT CreateStreamOnHGlobal(HGLOBAL global, BOOL, IStream** stream) {
  if (!stream) return E_INVALIDARG;
  *stream = nullptr;
  // Only a NULL handle is accepted. The stream is unnamed and read-write, and deleteOnRelease has
  // no effect.
  if (global) return E_NOTIMPL;
  return CreateComObject<CMemoryStream>(stream, std::make_shared<StreamData>(), std::wstring(), STGM_READWRITE,
                                        ULONGLONG{0});
}
