// Media properties objects: one class answers the writer's input properties (with their property
// vault) and the reader's output properties; both carry a media type and a connection name.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/unknown.h"
#include "platform/wmsdk/wmsdk.h"

class CWMMediaProps : public CUnknown, public IWMInputMediaProps, public IWMOutputMediaProps, public IWMPropertyVault {
 public:
  CWMMediaProps(const AM_MEDIA_TYPE& mt, std::wstring connectionName);
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IWMMediaProps
  HRESULT GetType(GUID* pguidType) override;
  HRESULT GetMediaType(WM_MEDIA_TYPE* pType, DWORD* pcbType) override;
  HRESULT SetMediaType(WM_MEDIA_TYPE* pType) override;
  // IWMInputMediaProps / IWMOutputMediaProps
  HRESULT GetConnectionName(WCHAR* pwszName, WORD* pcchName) override;
  HRESULT GetGroupName(WCHAR* pwszName, WORD* pcchName) override;
  HRESULT GetStreamGroupName(WCHAR* pwszName, WORD* pcchName) override;
  // IWMPropertyVault
  HRESULT GetPropertyCount(DWORD* pdwCount) override;
  HRESULT GetPropertyByName(LPCWSTR pszName, WMT_ATTR_DATATYPE* pType, BYTE* pValue, DWORD* pdwSize) override;
  HRESULT SetProperty(LPCWSTR pszName, WMT_ATTR_DATATYPE pType, BYTE* pValue, DWORD dwSize) override;
  HRESULT Clear() override;

  CMediaType Type();
  std::wstring ConnectionName() const { return m_connection; }

  // A new object with one reference, as the interface.
  static HRESULT Create(const AM_MEDIA_TYPE& mt, const std::wstring& connectionName, IWMInputMediaProps** pp);
  static HRESULT Create(const AM_MEDIA_TYPE& mt, const std::wstring& connectionName, IWMOutputMediaProps** pp);

 private:
  struct Property {
    WMT_ATTR_DATATYPE type;
    std::vector<BYTE> value;
  };
  std::mutex m_lock;
  CMediaType m_mt;
  const std::wstring m_connection;
  std::map<std::wstring, Property> m_vault;
};

namespace wmsdk {

// Copies a text into a caller's buffer of *pcch characters (terminator included) by the format
// layer's size protocol: a null buffer asks for the size; a short one gives ASF_E_BUFFERTOOSMALL.
template <class Count>
HRESULT CopyName(const std::wstring& text, WCHAR* buffer, Count* pcch) {
  if (!pcch) return E_POINTER;
  const size_t needed = text.size() + 1;
  if (!buffer) {
    *pcch = static_cast<Count>(needed);
    return S_OK;
  }
  if (*pcch < needed) {
    *pcch = static_cast<Count>(needed);
    return ASF_E_BUFFERTOOSMALL;
  }
  text.copy(buffer, text.size());
  buffer[text.size()] = L'\0';
  *pcch = static_cast<Count>(needed);
  return S_OK;
}
// Reads the type of any IWMMediaProps through its size protocol.
HRESULT ReadMediaType(IWMMediaProps* props, CMediaType* out);
// Writes a type into a caller's block by the same protocol.
HRESULT WriteMediaType(const AM_MEDIA_TYPE& mt, WM_MEDIA_TYPE* pType, DWORD* pcbType);

}  // namespace wmsdk
