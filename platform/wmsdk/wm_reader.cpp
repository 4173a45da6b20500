#include "platform/wmsdk/wmsdk.h"

HRESULT WMCreateReader(IUnknown*, DWORD, IWMReader** ppReader) {
  if (!ppReader) return E_POINTER;
  *ppReader = nullptr;
  return E_NOTIMPL;
}
