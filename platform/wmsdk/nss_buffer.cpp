/*
 * Implements the sample buffer. The byte vector is grown once, at construction, to the larger of
 * its own size and the requested maximum, and no method resizes it afterwards, so the pointer
 * GetBuffer gives stays valid for the object's life. The length starts at the count of bytes
 * passed in, and SetLength may move it anywhere up to that maximum. Create hands the caller the
 * object with one reference already taken.
 */
#include "platform/wmsdk/nss_buffer.h"

#include <algorithm>
#include <new>

CNSSBuffer::CNSSBuffer(std::vector<BYTE> data, DWORD maxLength)
    : CUnknown("CNSSBuffer", nullptr), m_data(std::move(data)), m_length(static_cast<DWORD>(m_data.size())) {
  // Any added bytes are zero-filled. For example, 10 bytes with maxLength 64 give a maximum of 64
  // and a length of 10, while 100 bytes with maxLength 64 keep a maximum of 100 and a length of
  // 100.
  m_data.resize(std::max<size_t>(m_data.size(), maxLength));
}

HRESULT CNSSBuffer::Create(std::vector<BYTE> data, DWORD maxLength, INSSBuffer** pp) {
  if (!pp) return E_POINTER;
  CNSSBuffer* obj = nullptr;
  try {
    obj = new CNSSBuffer(std::move(data), maxLength);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  obj->NonDelegatingAddRef();
  *pp = obj;
  return S_OK;
}

HRESULT CNSSBuffer::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == INSSBuffer::kIID) return GetInterface(static_cast<INSSBuffer*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CNSSBuffer::GetLength(DWORD* pdwLength) {
  if (!pdwLength) return E_POINTER;
  *pdwLength = m_length;
  return S_OK;
}

HRESULT CNSSBuffer::SetLength(DWORD dwLength) {
  if (dwLength > m_data.size()) return E_INVALIDARG;
  m_length = dwLength;
  return S_OK;
}

HRESULT CNSSBuffer::GetMaxLength(DWORD* pdwLength) {
  if (!pdwLength) return E_POINTER;
  *pdwLength = static_cast<DWORD>(m_data.size());
  return S_OK;
}

HRESULT CNSSBuffer::GetBuffer(BYTE** ppdwBuffer) {
  if (!ppdwBuffer) return E_POINTER;
  *ppdwBuffer = m_data.data();
  return S_OK;
}

HRESULT CNSSBuffer::GetBufferAndLength(BYTE** ppdwBuffer, DWORD* pdwLength) {
  if (!ppdwBuffer || !pdwLength) return E_POINTER;
  *ppdwBuffer = m_data.data();
  *pdwLength = m_length;
  return S_OK;
}
