/*
 * Holds one media type, a connection name and a set of named properties, and serves them as input
 * media props, output media props and a property vault; every access to the type or the vault goes
 * through m_lock. WriteMediaType packs a type and its format into one block supplied by the
 * caller, and ReadMediaType reads one back by first asking for the size.
 */
#include "platform/wmsdk/media_props.h"

#include <cstring>
#include <new>

CWMMediaProps::CWMMediaProps(const AM_MEDIA_TYPE& mt, std::wstring connectionName)
    : CUnknown("CWMMediaProps", nullptr), m_mt(mt), m_connection(std::move(connectionName)) {}

HRESULT CWMMediaProps::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IWMMediaProps::kIID || riid == IWMInputMediaProps::kIID)
    return GetInterface(static_cast<IWMInputMediaProps*>(this), ppv);
  if (riid == IWMOutputMediaProps::kIID) return GetInterface(static_cast<IWMOutputMediaProps*>(this), ppv);
  if (riid == IWMPropertyVault::kIID) return GetInterface(static_cast<IWMPropertyVault*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

template <class I>
static HRESULT CreateProps(const AM_MEDIA_TYPE& mt, const std::wstring& name, I** pp) {
  if (!pp) return E_POINTER;
  auto* obj = new (std::nothrow) CWMMediaProps(mt, name);
  if (!obj) return E_OUTOFMEMORY;
  // The caller receives the object with the reference taken here.
  obj->NonDelegatingAddRef();
  *pp = static_cast<I*>(obj);
  return S_OK;
}

HRESULT CWMMediaProps::Create(const AM_MEDIA_TYPE& mt, const std::wstring& name, IWMInputMediaProps** pp) {
  return CreateProps(mt, name, pp);
}
HRESULT CWMMediaProps::Create(const AM_MEDIA_TYPE& mt, const std::wstring& name, IWMOutputMediaProps** pp) {
  return CreateProps(mt, name, pp);
}

HRESULT CWMMediaProps::GetType(GUID* pguidType) {
  if (!pguidType) return E_POINTER;
  std::lock_guard lock(m_lock);
  *pguidType = m_mt.majortype;
  return S_OK;
}

HRESULT CWMMediaProps::GetMediaType(WM_MEDIA_TYPE* pType, DWORD* pcbType) {
  std::lock_guard lock(m_lock);
  return wmsdk::WriteMediaType(m_mt, pType, pcbType);
}

HRESULT CWMMediaProps::SetMediaType(WM_MEDIA_TYPE* pType) {
  if (!pType) return E_POINTER;
  // A format size without a format pointer is refused before anything is stored.
  if (pType->cbFormat && !pType->pbFormat) return E_INVALIDARG;
  std::lock_guard lock(m_lock);
  m_mt = *pType;
  return S_OK;
}

CMediaType CWMMediaProps::Type() {
  std::lock_guard lock(m_lock);
  return m_mt;
}

HRESULT CWMMediaProps::GetConnectionName(WCHAR* pwszName, WORD* pcchName) {
  return wmsdk::CopyName(m_connection, pwszName, pcchName);
}
HRESULT CWMMediaProps::GetGroupName(WCHAR* pwszName, WORD* pcchName) {
  // The connection name is the one given at creation; both group names are always empty.
  return wmsdk::CopyName(std::wstring(), pwszName, pcchName);
}
HRESULT CWMMediaProps::GetStreamGroupName(WCHAR* pwszName, WORD* pcchName) {
  return wmsdk::CopyName(std::wstring(), pwszName, pcchName);
}

HRESULT CWMMediaProps::GetPropertyCount(DWORD* pdwCount) {
  if (!pdwCount) return E_POINTER;
  std::lock_guard lock(m_lock);
  *pdwCount = static_cast<DWORD>(m_vault.size());
  return S_OK;
}

HRESULT CWMMediaProps::GetPropertyByName(LPCWSTR pszName, WMT_ATTR_DATATYPE* pType, BYTE* pValue, DWORD* pdwSize) {
  if (!pszName || !pType || !pdwSize) return E_POINTER;
  std::lock_guard lock(m_lock);
  auto it = m_vault.find(pszName);
  // An unknown name gives E_INVALIDARG. A null pValue only asks for the size, and a buffer that is
  // too small gets the needed size with ASF_E_BUFFERTOOSMALL.
  if (it == m_vault.end()) return E_INVALIDARG;
  *pType = it->second.type;
  const DWORD size = static_cast<DWORD>(it->second.value.size());
  if (pValue) {
    if (*pdwSize < size) {
      *pdwSize = size;
      return ASF_E_BUFFERTOOSMALL;
    }
    if (size) std::memcpy(pValue, it->second.value.data(), size);
  }
  *pdwSize = size;
  return S_OK;
}

HRESULT CWMMediaProps::SetProperty(LPCWSTR pszName, WMT_ATTR_DATATYPE pType, BYTE* pValue, DWORD dwSize) {
  if (!pszName || (dwSize && !pValue)) return E_POINTER;
  std::lock_guard lock(m_lock);
  // A name that is already present has its type and value replaced.
  m_vault[pszName] = Property{pType, std::vector<BYTE>(pValue, pValue + dwSize)};
  return S_OK;
}

HRESULT CWMMediaProps::Clear() {
  std::lock_guard lock(m_lock);
  m_vault.clear();
  return S_OK;
}

namespace wmsdk {

HRESULT WriteMediaType(const AM_MEDIA_TYPE& mt, WM_MEDIA_TYPE* pType, DWORD* pcbType) {
  if (!pcbType) return E_POINTER;
  // The block holds the structure followed directly by the format bytes. For example, a 88-byte
  // format needs sizeof(WM_MEDIA_TYPE) + 88 bytes.
  const DWORD needed = static_cast<DWORD>(sizeof(WM_MEDIA_TYPE) + mt.cbFormat);
  if (!pType) {
    *pcbType = needed;
    return S_OK;
  }
  if (*pcbType < needed) {
    *pcbType = needed;
    return ASF_E_BUFFERTOOSMALL;
  }
  *pType = mt;
  // pUnk is cleared and pbFormat is pointed into the caller's own block, so the result holds no
  // pointer into the source type.
  pType->pUnk = nullptr;
  pType->pbFormat = mt.cbFormat ? reinterpret_cast<BYTE*>(pType) + sizeof(WM_MEDIA_TYPE) : nullptr;
  if (mt.cbFormat) std::memcpy(pType->pbFormat, mt.pbFormat, mt.cbFormat);
  *pcbType = needed;
  return S_OK;
}

HRESULT ReadMediaType(IWMMediaProps* props, CMediaType* out) {
  if (!props || !out) return E_POINTER;
  DWORD size = 0;
  HRESULT hr = props->GetMediaType(nullptr, &size);
  if (FAILED(hr)) return hr;
  // A size too small to hold the structure is refused before the second call.
  if (size < sizeof(WM_MEDIA_TYPE)) return E_UNEXPECTED;
  std::vector<BYTE> block(size);
  auto* mt = reinterpret_cast<WM_MEDIA_TYPE*>(block.data());
  hr = props->GetMediaType(mt, &size);
  if (FAILED(hr)) return hr;
  *out = *mt;
  return S_OK;
}

}  // namespace wmsdk
