/*
 * Reads a splitter's input from an IAsyncReader through a one-block cache, a byte position and a
 * bit buffer. The constructor uses the reader's reported lengths to tell a streaming source from a
 * fully available one, and fails when the caller's requirements are not met. Read serves bytes
 * from the cache, refills it for small reads and bypasses it for large ones. ByteRead and BitRead
 * first use bits already buffered, which is why GetPos subtracts the buffered whole bytes from the
 * read position.
 */
#include "platform/kit/base_splitter_file.h"

#include <algorithm>
#include <cstring>
#include <new>

CBaseSplitterFile::CBaseSplitterFile(IAsyncReader* pReader, HRESULT& hr, int cachelen, bool fRandomAccess,
                                     bool fStreaming)
    : m_pReader(pReader) {
  hr = S_OK;
  if (!m_pReader) {
    hr = E_POINTER;
    return;
  }
  m_pReader->AddRef();
  LONGLONG total = 0, available = 0;
  if (FAILED(m_pReader->Length(&total, &available)) || total < 0) {
    hr = E_FAIL;
    return;
  }
  // For example, total 0 with 4096 available is streaming, and total 4096 with 4096 available is
  // random access.
  m_fStreaming = total == 0 && available > 0;
  m_fRandomAccess = total > 0 && total == available;
  if ((m_fStreaming && !fStreaming) || (fRandomAccess && !m_fRandomAccess)) {
    hr = E_FAIL;
    return;
  }
  m_len = m_fStreaming ? available : total;
  try {
    // A cachelen of zero or less still gets a one-byte cache, so the refill step in Read always
    // has room.
    m_cache.resize(static_cast<size_t>(std::max(cachelen, 1)));
  } catch (const std::bad_alloc&) {
    hr = E_OUTOFMEMORY;
  }
}

CBaseSplitterFile::~CBaseSplitterFile() {
  if (m_pReader) m_pReader->Release();
}

LONGLONG CBaseSplitterFile::GetPos() const { return m_pos - (m_bitlen >> 3); }

LONGLONG CBaseSplitterFile::GetAvailable() {
  LONGLONG total = 0, available = 0;
  if (m_pReader && SUCCEEDED(m_pReader->Length(&total, &available))) return available;
  return 0;
}

LONGLONG CBaseSplitterFile::GetLength(bool fUpdate) {
  if (fUpdate && m_pReader) {
    LONGLONG total = 0, available = 0;
    if (SUCCEEDED(m_pReader->Length(&total, &available))) m_len = m_fStreaming ? available : total;
  }
  return m_len;
}

void CBaseSplitterFile::Seek(LONGLONG pos) {
  // Seeking drops any buffered bits, so bit reads restart on the new byte, and it clears the
  // failure flag.
  m_pos = std::clamp<LONGLONG>(pos, 0, std::max<LONGLONG>(m_len, 0));
  m_bitlen = 0;
  m_bitbuff = 0;
  m_fReadFailed = false;
}

HRESULT CBaseSplitterFile::Read(BYTE* pData, LONGLONG len) {
  if (!pData && len > 0) return E_POINTER;
  if (len <= 0) return S_OK;
  // A read past the end zero-fills the whole output before failing, so callers never see stale
  // bytes.
  if (!m_pReader || m_pos < 0 || len > m_len - m_pos) {
    std::memset(pData, 0, static_cast<size_t>(len));
    m_fReadFailed = true;
    return E_FAIL;
  }
  const auto cachesize = static_cast<LONGLONG>(m_cache.size());
  while (len > 0) {  // bounded: every pass consumes at least one byte or fails
    if (m_pos >= m_cachepos && m_pos < m_cachepos + m_cachelen) {
      const LONGLONG n = std::min(len, m_cachepos + m_cachelen - m_pos);
      std::memcpy(pData, m_cache.data() + (m_pos - m_cachepos), static_cast<size_t>(n));
      pData += n;
      len -= n;
      m_pos += n;
      continue;
    }
    // A request at least as large as the cache goes straight to the reader, in chunks of at most
    // 0x40000000 bytes.
    if (len >= cachesize) {  // large reads go straight to the reader
      if (m_pReader->SyncRead(m_pos, static_cast<LONG>(std::min<LONGLONG>(len, 0x40000000)), pData) != S_OK) {
        m_fReadFailed = true;
        return E_FAIL;
      }
      const LONGLONG n = std::min<LONGLONG>(len, 0x40000000);
      pData += n;
      len -= n;
      m_pos += n;
      continue;
    }
    // The refill is clipped at the end. It can never be empty, because the range check above
    // guarantees m_pos < m_len.
    const LONGLONG fill = std::min(cachesize, m_len - m_pos);
    if (m_pReader->SyncRead(m_pos, static_cast<LONG>(fill), m_cache.data()) != S_OK) {
      m_cachelen = 0;
      m_fReadFailed = true;
      return E_FAIL;
    }
    m_cachepos = m_pos;
    m_cachelen = fill;
  }
  return S_OK;
}

HRESULT CBaseSplitterFile::ByteRead(BYTE* pData, LONGLONG len) {
  BitByteAlign();
  // Whole bytes already taken into the bit buffer come first.
  while (m_bitlen > 0 && len > 0) {
    m_bitlen -= 8;
    *pData++ = static_cast<BYTE>(m_bitbuff >> m_bitlen);
    --len;
  }
  // Only the m_bitlen low bits remain unread. Shifting by 64 would be undefined, so a zero count
  // clears the buffer explicitly.
  m_bitbuff &= m_bitlen ? ((1ULL << m_bitlen) - 1) : 0;
  return Read(pData, len);
}

ULONGLONG CBaseSplitterFile::BitRead(int nBits, bool fPeek) {
  if (nBits <= 0) return 0;
  if (nBits > 64) nBits = 64;
  // Refilling byte by byte for more than 56 bits could overflow the 64-bit buffer. For example, 64
  // bits are read as 32 high bits then 32 low bits, and a peek restores the saved state
  // afterwards.
  if (nBits > 56) {  // keep the buffer within 64 bits: two reads
    const LONGLONG pos = m_pos;
    const ULONGLONG buff = m_bitbuff;
    const int bitlen = m_bitlen;
    const bool failed = m_fReadFailed;
    const ULONGLONG high = BitRead(nBits - 32);
    const ULONGLONG low = BitRead(32);
    if (fPeek) {
      m_pos = pos;
      m_bitbuff = buff;
      m_bitlen = bitlen;
      m_fReadFailed = failed;
    }
    return (high << 32) | low;
  }
  while (m_bitlen < nBits) {
    BYTE b = 0;
    Read(&b, 1);  // past the end gives 0 and sets the flag
    m_bitbuff = (m_bitbuff << 8) | b;
    m_bitlen += 8;
  }
  // For example, with 3 bits buffered and nBits 12, two bytes are loaded, giving m_bitlen 19. rest
  // is then 7, and the value is bits 18 down to 7.
  const int rest = m_bitlen - nBits;
  const ULONGLONG value = (m_bitbuff >> rest) & ((1ULL << nBits) - 1);
  if (!fPeek) {
    m_bitbuff &= rest ? ((1ULL << rest) - 1) : 0;
    m_bitlen = rest;
  }
  return value;
}
