/*
 * Builds CComVariant values from UTF-8 text and compares two variants by type tag, then by the
 * value that tag selects.
 */
#include "platform/atl/comvariant.h"

#include <cstring>
#include <cwchar>
#include <string>

#include "platform/win/text.h"

CComVariant::CComVariant(const char* text) {
  VariantInit(this);
  vt = VT_BSTR;
  // A null text still gives a VT_BSTR, with a null bstrVal.
  if (text) {
    std::wstring wide = Utf8ToWide(text);
    bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  }
}

bool CComVariant::operator==(const VARIANT& other) const {
  if (vt != other.vt) return false;
  switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
      return true;
    case VT_BSTR: {
      UINT a = SysStringLen(bstrVal), b = SysStringLen(other.bstrVal);
      return a == b && (a == 0 || std::wmemcmp(bstrVal, other.bstrVal, a) == 0);
    }
    case VT_UNKNOWN:
      return punkVal == other.punkVal;
    case VT_BOOL:
      return boolVal == other.boolVal;
    // Signed and unsigned types of one width share a union member, so their bits are compared
    // directly.
    case VT_I1:
    case VT_UI1:
      return bVal == other.bVal;
    case VT_I2:
    case VT_UI2:
      return uiVal == other.uiVal;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
      return ulVal == other.ulVal;
    case VT_I8:
    case VT_UI8:
      return ullVal == other.ullVal;
    case VT_R4:
      return fltVal == other.fltVal;
    case VT_R8:
      return dblVal == other.dblVal;
    default:
      // Arrays compare the first dimension's element count, the element size and the raw bytes of
      // that many elements.
      if ((vt & VT_ARRAY) && parray && other.parray) {
        ULONG n = parray->rgsabound[0].cElements;
        return n == other.parray->rgsabound[0].cElements && parray->cbElements == other.parray->cbElements &&
               std::memcmp(parray->pvData, other.parray->pvData, n * parray->cbElements) == 0;
      }
      // Arrays missing data on either side are equal only when they are the same array; any other
      // type reaching here is unequal.
      return (vt & VT_ARRAY) && parray == other.parray;
  }
}
