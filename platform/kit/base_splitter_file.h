// Buffered reading of a splitter's input through its IAsyncReader: bytes through a cache, bits
// most significant first, position and length. A read past the end fails detectably: it
// returns a failure, fills zeros and sets a flag that stays set until the next seek.
#pragma once

#include <algorithm>
#include <vector>

#include "platform/dshow/strmif.h"

class CBaseSplitterFile {
 public:
  // Asks the reader for its total and available length: E_FAIL when that fails, when the total
  // is negative, when a stream (total 0, data available) is not allowed, or when random access
  // (total above 0 and all of it available) is required but missing; E_OUTOFMEMORY for the cache.
  CBaseSplitterFile(IAsyncReader* pReader, HRESULT& hr, int cachelen = 2048, bool fRandomAccess = true,
                    bool fStreaming = false);
  virtual ~CBaseSplitterFile();
  CBaseSplitterFile(const CBaseSplitterFile&) = delete;
  CBaseSplitterFile& operator=(const CBaseSplitterFile&) = delete;

  // Reads len bytes at the current position (through the cache); S_OK, or E_FAIL past the end.
  virtual HRESULT Read(BYTE* pData, LONGLONG len);
  virtual void OnComplete() {}
  virtual void Seek(LONGLONG pos);

  LONGLONG GetPos() const;
  LONGLONG GetAvailable();
  LONGLONG GetLength(bool fUpdate = false);
  LONGLONG GetRemaining() { return std::max<LONGLONG>(0, GetLength() - GetPos()); }
  bool IsStreaming() const { return m_fStreaming; }
  bool IsRandomAccess() const { return m_fRandomAccess; }
  bool ReadFailed() const { return m_fReadFailed; }

  // Reads whole bytes; partly read bits are dropped first.
  HRESULT ByteRead(BYTE* pData, LONGLONG len);
  // Up to 64 bits, most significant first; zeros (and the failure flag) past the end.
  ULONGLONG BitRead(int nBits, bool fPeek = false);
  void BitByteAlign() { m_bitlen &= ~7; }
  void BitFlush() { m_bitlen = 0; }
  int BitsLeftInByte() const { return m_bitlen & 7; }

 protected:
  IAsyncReader* m_pReader;  // counted
  std::vector<BYTE> m_cache;
  LONGLONG m_cachepos = 0;
  LONGLONG m_cachelen = 0;
  LONGLONG m_pos = 0;
  LONGLONG m_len = 0;
  bool m_fStreaming = false;
  bool m_fRandomAccess = false;
  bool m_fReadFailed = false;
  ULONGLONG m_bitbuff = 0;
  int m_bitlen = 0;
};
