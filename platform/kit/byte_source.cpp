/*
 * Adapts three kinds of input to ByteSource's random reads plus a length: a local file descriptor,
 * an IAsyncReader, and an ordered list of sources read as one run of bytes. The classes are
 * private to this file, and callers reach them only through the factory functions at the bottom,
 * which return nullptr rather than a half-built source. The concatenated source asks each part for
 * its length on every read, so the offsets of later parts move if an earlier part's length
 * changes.
 */
#include "platform/kit/byte_source.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

namespace kit {
namespace {

class FileByteSource final : public ByteSource {
 public:
  explicit FileByteSource(int fd) : m_fd(fd) {}
  // Owns the descriptor, which is closed once, here.
  ~FileByteSource() override { ::close(m_fd); }

  int64_t ReadAt(int64_t pos, uint8_t* buffer, int64_t size) override {
    if (pos < 0 || size < 0) return -1;
    int64_t done = 0;
    while (done < size) {  // bounded: every pass reads at least one byte or stops
      ssize_t n = ::pread(m_fd, buffer + done, static_cast<size_t>(size - done), pos + done);
      // An error after some bytes were copied still reports those bytes; only an error on the
      // first pass gives -1.
      if (n < 0) return done > 0 ? done : -1;
      // Zero from pread means end of file, so a read that straddles the end returns the short
      // count.
      if (n == 0) break;
      done += n;
    }
    return done;
  }

  int64_t Length() override {
    struct stat st {};
    return ::fstat(m_fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
  }

 private:
  int m_fd;
};

class AsyncReaderByteSource final : public ByteSource {
 public:
  // Holds its own reference for its whole lifetime; the destructor releases it.
  explicit AsyncReaderByteSource(IAsyncReader* reader) : m_reader(reader) { m_reader->AddRef(); }
  ~AsyncReaderByteSource() override { m_reader->Release(); }

  int64_t ReadAt(int64_t pos, uint8_t* buffer, int64_t size) override {
    if (pos < 0 || size < 0) return -1;
    const int64_t total = Length();
    // Clamps the request to the bytes left. Example: total 1000, pos 900, size 500 reads 100; a
    // pos at or past the end gives 0.
    if (total >= 0) size = std::min(size, std::max<int64_t>(0, total - pos));
    if (size == 0) return 0;
    // SyncRead takes a LONG length, so one call covers at most INT_MAX bytes and the caller sees a
    // short count.
    size = std::min<int64_t>(size, INT_MAX);
    HRESULT hr = m_reader->SyncRead(pos, static_cast<LONG>(size), buffer);
    if (FAILED(hr)) return -1;
    return size;
  }

  int64_t Length() override {
    LONGLONG total = 0, available = 0;
    if (FAILED(m_reader->Length(&total, &available))) return -1;
    // A positive total wins; a total of 0 with data available reports the available count, e.g. 0
    // and 5000 give 5000.
    return total > 0 ? total : (available > 0 ? available : -1);
  }

 private:
  IAsyncReader* m_reader;
};

class ConcatenatedByteSource final : public ByteSource {
 public:
  explicit ConcatenatedByteSource(std::vector<std::unique_ptr<ByteSource>> parts) : m_parts(std::move(parts)) {}

  int64_t ReadAt(int64_t pos, uint8_t* buffer, int64_t size) override {
    if (pos < 0 || size < 0) return -1;
    int64_t done = 0, start = 0;
    for (auto& part : m_parts) {  // bounded by the number of parts
      const int64_t length = part->Length();
      // A part of unknown length leaves every later offset unknown, so the walk stops there.
      if (length < 0) return done > 0 ? done : -1;
      // start is the part's offset in the whole. Example: parts of 100 and 50 bytes, pos 90, size
      // 30: the first part gives its bytes 90..99 (10), the second is read at its offset 0 for the
      // remaining 20, 30 in all.
      const int64_t at = pos + done;
      if (at < start + length && done < size) {
        const int64_t n = part->ReadAt(at - start, buffer + done, std::min(size - done, start + length - at));
        if (n < 0) return done > 0 ? done : -1;
        done += n;
      }
      start += length;
    }
    return done;
  }

  int64_t Length() override {
    int64_t total = 0;
    for (auto& part : m_parts) {
      const int64_t length = part->Length();
      if (length < 0) return -1;
      total += length;
    }
    return total;
  }

 private:
  std::vector<std::unique_ptr<ByteSource>> m_parts;
};

}  // namespace

std::unique_ptr<ByteSource> OpenConcatenatedFiles(const std::vector<std::string>& paths) {
  std::vector<std::unique_ptr<ByteSource>> parts;
  for (const auto& path : paths) {
    auto part = OpenFileByteSource(path);
    // One path that cannot be opened fails the whole set; parts already opened are closed as the
    // vector goes out of scope.
    if (!part) return nullptr;
    parts.push_back(std::move(part));
  }
  // An empty path list gives no source rather than one of length 0.
  if (parts.empty()) return nullptr;
  return std::make_unique<ConcatenatedByteSource>(std::move(parts));
}

std::unique_ptr<ByteSource> OpenFileByteSource(const std::string& path) {
  return OpenFileByteSource(path, FILE_SNAPSHOT{}, nullptr);
}

std::unique_ptr<ByteSource> OpenFileByteSource(const std::string& path, const FILE_SNAPSHOT& expected, int* pnErrno) {
  const int fd = OpenSnapshotFile(path.c_str(), expected);
  // errno is taken right after the open, before another call can overwrite it; 0 reports success.
  if (pnErrno) *pnErrno = fd < 0 ? errno : 0;
  if (fd < 0) return nullptr;
  return std::make_unique<FileByteSource>(fd);
}

std::unique_ptr<ByteSource> MakeAsyncReaderByteSource(IAsyncReader* reader) {
  if (!reader) return nullptr;
  return std::make_unique<AsyncReaderByteSource>(reader);
}

}  // namespace kit
