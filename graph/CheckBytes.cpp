/*
 * Checks file signatures held as text. The text is split at commas and read four fields at a time
 * as offset, count, mask and value. Each group is parsed, its range is checked against the
 * source's size, and the bytes are read through a CSignatureSource, which is either a file read
 * with pread or a vector in memory. The file's bytes are masked and compared with the value byte
 * by byte. A parse failure, a range outside the file or a failed read in any group means the whole
 * signature does not match.
 */
#include "graph/CheckBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/win/file_snapshot.h"
#include "platform/win/text.h"

std::unique_ptr<CSignatureFile> CSignatureFile::Open(const std::wstring& path) {
  const std::string utf8 = WideToUtf8String(path);
  if (utf8.empty()) return nullptr;
  // A run's input is looked at only while it is still the file loaded.
  int fd = OpenForReading(utf8.c_str());
  if (fd < 0) return nullptr;
  struct stat st {};
  // Directories, devices and other files that are not regular are refused. The size is taken from
  // fstat here once and is not read again later.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  // The object now owns the descriptor, and its destructor closes it.
  return std::unique_ptr<CSignatureFile>(new CSignatureFile(fd, static_cast<LONGLONG>(st.st_size)));
}

CSignatureFile::~CSignatureFile() { ::close(m_fd); }

bool CSignatureFile::Read(LONGLONG offset, BYTE* buffer, size_t count) const {
  if (offset < 0) return false;
  size_t done = 0;
  while (done < count) {
    // pread can return fewer bytes than asked for, so the loop asks again from offset plus done.
    // pread does not use the descriptor's own position, so reads cannot disturb each other.
    ssize_t n = ::pread(m_fd, buffer + done, count - done, static_cast<off_t>(offset + static_cast<LONGLONG>(done)));
    // A read cut short by a signal is retried rather than treated as a failure.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // error or end of file
    done += static_cast<size_t>(n);
  }
  return true;
}

bool CSignatureMemory::Read(LONGLONG offset, BYTE* buffer, size_t count) const {
  // The offset is checked before the subtraction so that size minus offset cannot wrap. For a
  // 16-byte buffer at offset 12, a count of 4 passes and a count of 5 fails.
  if (offset < 0 || static_cast<ULONGLONG>(offset) > m_bytes.size() ||
      count > m_bytes.size() - static_cast<size_t>(offset))
    return false;
  // A zero-count read at an offset equal to the size succeeds without copying anything.
  if (count) std::memcpy(buffer, m_bytes.data() + offset, count);
  return true;
}

// For example, "0, 4,,AB" gives {"0","4","","AB"}. An empty text gives one empty field, and a
// trailing comma gives a trailing empty field.
std::vector<std::string> SplitCheckBytesFields(const std::string& text) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    std::string field = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    size_t first = field.find_first_not_of(" \t");
    size_t last = field.find_last_not_of(" \t");
    // last is always found when first is, so the length here cannot underflow.
    fields.push_back(first == std::string::npos ? std::string() : field.substr(first, last - first + 1));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return fields;
}

namespace {

// A signed decimal that fits in 64 bits; nothing else.
bool ParseDecimal(const std::string& text, LONGLONG* value) {
  if (text.empty()) return false;
  size_t i = 0;
  bool negative = false;
  if (text[0] == '-' || text[0] == '+') {
    negative = text[0] == '-';
    i = 1;
  }
  if (i == text.size()) return false;
  ULONGLONG magnitude = 0;
  // A negative number may have a magnitude one larger, so the smallest 64-bit value still parses.
  const ULONGLONG limit = negative ? static_cast<ULONGLONG>(std::numeric_limits<LONGLONG>::max()) + 1
                                   : static_cast<ULONGLONG>(std::numeric_limits<LONGLONG>::max());
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return false;
    unsigned digit = static_cast<unsigned>(c - '0');
    // The check is done before multiplying: magnitude*10+digit stays at or below limit exactly
    // when magnitude is at most (limit-digit)/10.
    if (magnitude > (limit - digit) / 10) return false;
    magnitude = magnitude * 10 + digit;
  }
  *value = negative ? static_cast<LONGLONG>(0 - magnitude) : static_cast<LONGLONG>(magnitude);
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Two hex digits per byte; false on any other character.
bool HexToBytes(const std::string& hex, std::vector<BYTE>* bytes) {
  bytes->clear();
  bytes->reserve(hex.size() / 2);
  // A trailing odd digit would be skipped, but the only caller passes even lengths: the value is
  // checked to be even, and the mask is resized to the value's length.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes->push_back(static_cast<BYTE>(hi * 16 + lo));
  }
  return true;
}

bool MatchOneTest(const CSignatureSource& source, LONGLONG fileSize, const std::string& offsetText,
                  const std::string& countText, std::string mask, const std::string& value) {
  LONGLONG offset = 0, count = 0;
  if (!ParseDecimal(offsetText, &offset) || !ParseDecimal(countText, &count)) return false;
  if (count <= 0 || value.empty() || value.size() % 2 != 0) return false;
  // Because count must equal the number of value bytes, it cannot exceed what the text holds. For
  // example, "0,4,,52494646" has 8 digits, which gives 4 bytes.
  if (value.size() / 2 != static_cast<ULONGLONG>(count)) return false;  // also bounds count by the text
  // A short mask compares the rest in full; digits beyond the value have nothing to mask.
  mask.resize(value.size(), 'F');

  // A negative offset counts back from the end of the file: -4 on a 16-byte file gives 12.
  // -fileSize itself gives 0.
  if (offset < 0) {
    if (offset < -fileSize) return false;  // before the start of the file
    offset += fileSize;
  }
  // The check is written as count > fileSize - offset, not offset + count, so it cannot overflow.
  if (offset > fileSize || count > fileSize - offset) return false;  // range outside the file

  std::vector<BYTE> maskBytes, valueBytes, fileBytes(static_cast<size_t>(count));
  if (!HexToBytes(mask, &maskBytes) || !HexToBytes(value, &valueBytes)) return false;
  if (!source.Read(offset, fileBytes.data(), fileBytes.size())) return false;
  for (size_t i = 0; i < fileBytes.size(); ++i)
    if ((fileBytes[i] & maskBytes[i]) != valueBytes[i]) return false;
  return true;
}

}  // namespace

bool MatchFileSignature(const CSignatureSource& source, const std::string& checkBytes) {
  const std::vector<std::string> fields = SplitCheckBytesFields(checkBytes);
  // An empty string gives one field and fails here, and so do 5 or 7 fields.
  if (fields.size() < 4 || fields.size() % 4 != 0) return false;
  // The size is read once and used for every group.
  const LONGLONG fileSize = source.Size();
  for (size_t i = 0; i < fields.size(); i += 4)
    if (!MatchOneTest(source, fileSize, fields[i], fields[i + 1], fields[i + 2], fields[i + 3])) return false;
  return true;
}
