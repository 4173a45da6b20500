// A sample buffer of the format layer: bytes with a length up to a fixed maximum.
#pragma once

#include <vector>

#include "platform/com/unknown.h"
#include "platform/wmsdk/wmsdk.h"

class CNSSBuffer : public CUnknown, public INSSBuffer {
 public:
  // The buffer takes the bytes; its maximum is their size or maxLength, whichever is larger.
  CNSSBuffer(std::vector<BYTE> data, DWORD maxLength);
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT GetLength(DWORD* pdwLength) override;
  HRESULT SetLength(DWORD dwLength) override;
  HRESULT GetMaxLength(DWORD* pdwLength) override;
  HRESULT GetBuffer(BYTE** ppdwBuffer) override;
  HRESULT GetBufferAndLength(BYTE** ppdwBuffer, DWORD* pdwLength) override;

  // A new buffer with one reference.
  static HRESULT Create(std::vector<BYTE> data, DWORD maxLength, INSSBuffer** pp);

 private:
  std::vector<BYTE> m_data;  // sized to the maximum
  DWORD m_length;
};
