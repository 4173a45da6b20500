#include "platform/wmsdk/wmsdk.h"

HRESULT WMCreateWriter(IUnknown*, IWMWriter** ppWriter) {
  if (!ppWriter) return E_POINTER;
  *ppWriter = nullptr;
  return E_NOTIMPL;
}
