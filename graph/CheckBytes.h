// File signatures in the text form that source registrations use: groups of four comma-separated
// fields (offset, byte count, mask, value), every group of which must match. The strings come from
// the registry, so they are parsed as untrusted input: anything malformed, and any range that does
// not lie inside the file, is no match.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/win/types.h"

// Random access to the bytes being recognised.
class CSignatureSource {
 public:
  virtual ~CSignatureSource() = default;
  virtual LONGLONG Size() const = 0;
  // Fills count bytes from offset; false when they are not all there.
  virtual bool Read(LONGLONG offset, BYTE* buffer, size_t count) const = 0;
};

// An open local file, shared for reading; opened once per source selection.
class CSignatureFile : public CSignatureSource {
 public:
  // Null when the file cannot be opened or is not a regular file.
  static std::unique_ptr<CSignatureFile> Open(const std::wstring& path);
  ~CSignatureFile() override;
  LONGLONG Size() const override { return m_size; }
  bool Read(LONGLONG offset, BYTE* buffer, size_t count) const override;

 private:
  CSignatureFile(int fd, LONGLONG size) : m_fd(fd), m_size(size) {}
  int m_fd;
  LONGLONG m_size;
};

// Bytes held in memory (tests, small probes).
class CSignatureMemory : public CSignatureSource {
 public:
  explicit CSignatureMemory(std::vector<BYTE> bytes) : m_bytes(std::move(bytes)) {}
  LONGLONG Size() const override { return static_cast<LONGLONG>(m_bytes.size()); }
  bool Read(LONGLONG offset, BYTE* buffer, size_t count) const override;

 private:
  std::vector<BYTE> m_bytes;
};

// Splits at every comma, trims blanks around each field, keeps empty fields.
std::vector<std::string> SplitCheckBytesFields(const std::string& text);

// True when every test of the string passes on the source.
bool MatchFileSignature(const CSignatureSource& source, const std::string& checkBytes);
