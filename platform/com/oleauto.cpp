/*
 * Implements a small part of OLE Automation: BSTRs, one-dimensional byte SAFEARRAYs, and VARIANT
 * clearing, copying and conversion. A BSTR is a malloc block whose first field is the byte length;
 * the returned pointer points just past that field, and SysStringLen and SysFreeString step back
 * over it. Lengths come from the header rather than from the terminator, so embedded zeros survive
 * copies. SafeArrayCreate accepts only VT_UI1 or VT_I1 vectors and records the element type in
 * fFeatures. VariantCopy and VariantChangeType build their result in a local variant and clear and
 * overwrite the destination only once that result is complete, so their own failures leave the
 * destination as it was.
 */
#include "platform/com/oleauto.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <limits>
#include <string>

namespace {

// A BSTR block: the byte length, then the characters and a terminator.
struct BstrHeader {
  // The character bytes without the terminator, that is chars * sizeof(OLECHAR).
  UINT bytes;
};

BSTR AllocBstr(const OLECHAR* text, size_t chars) {
  // Rejects lengths whose byte count plus header and terminator would not fit in a UINT, the width
  // of the stored length; the caller sees null, as it would on out-of-memory.
  if (chars > (std::numeric_limits<UINT>::max() - sizeof(BstrHeader)) / sizeof(OLECHAR) - 1) return nullptr;
  auto* block = static_cast<BYTE*>(std::malloc(sizeof(BstrHeader) + (chars + 1) * sizeof(OLECHAR)));
  if (!block) return nullptr;
  reinterpret_cast<BstrHeader*>(block)->bytes = static_cast<UINT>(chars * sizeof(OLECHAR));
  auto* s = reinterpret_cast<OLECHAR*>(block + sizeof(BstrHeader));
  // Null text gives a zero-filled string of the requested length.
  if (text)
    std::wmemcpy(s, text, chars);
  else
    std::wmemset(s, 0, chars);
  // The terminator is written even though the length lives in the header, so the string also reads
  // as a C wide string.
  s[chars] = 0;
  return s;
}

// Valid only for pointers returned by AllocBstr.
BstrHeader* HeaderOf(BSTR s) { return reinterpret_cast<BstrHeader*>(reinterpret_cast<BYTE*>(s) - sizeof(BstrHeader)); }

bool IsByteArrayType(VARTYPE vt) { return vt == VT_UI1 || vt == VT_I1; }

}  // namespace

// Null text gives a null BSTR rather than an empty one; the length comes from wcslen, so it stops
// at the first zero.
BSTR SysAllocString(const OLECHAR* text) { return text ? AllocBstr(text, std::wcslen(text)) : nullptr; }

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) { return AllocBstr(text, length); }

void SysFreeString(BSTR text) {
  if (text) std::free(HeaderOf(text));
}

// If allocation fails it returns FALSE and leaves *target untouched. Null text frees the old
// string and stores null.
BOOL SysReAllocString(BSTR* target, const OLECHAR* text) {
  if (!target) return FALSE;
  BSTR copy = SysAllocString(text);
  if (text && !copy) return FALSE;
  SysFreeString(*target);
  *target = copy;
  return TRUE;
}

// Divides the stored byte count, so a string with embedded zeros reports its full length.
UINT SysStringLen(BSTR text) { return text ? HeaderOf(text)->bytes / sizeof(OLECHAR) : 0; }
UINT SysStringByteLen(BSTR text) { return text ? HeaderOf(text)->bytes : 0; }

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements) {
  // SAFEARRAYBOUND holds the count first, then the lower bound.
  SAFEARRAYBOUND bound{elements, lowerBound};
  return SafeArrayCreate(vt, 1, &bound);
}

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, SAFEARRAYBOUND* bounds) {
  // Any other element type, rank or a null bounds pointer gives null, the same result as
  // out-of-memory.
  if (!IsByteArrayType(vt) || dims != 1 || !bounds) return nullptr;
  auto* array = static_cast<SAFEARRAY*>(std::calloc(1, sizeof(SAFEARRAY)));
  if (!array) return nullptr;
  array->cDims = 1;
  array->cbElements = 1;
  array->rgsabound[0] = bounds[0];
  array->fFeatures = vt;  // the element type, kept for SafeArrayGetVartype
  // An empty array still gets a one-byte buffer so pvData is never null; if that allocation fails,
  // the header is freed too.
  array->pvData = std::calloc(bounds[0].cElements ? bounds[0].cElements : 1, 1);
  if (!array->pvData) {
    std::free(array);
    return nullptr;
  }
  return array;
}

HRESULT SafeArrayDestroy(SAFEARRAY* array) {
  if (!array) return S_OK;
  // Refuses while any SafeArrayAccessData is still unmatched; the array stays allocated.
  if (array->cLocks) return DISP_E_ARRAYISLOCKED;
  std::free(array->pvData);
  std::free(array);
  return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data) {
  if (!array || !data) return E_INVALIDARG;
  // Each access must be paired with one unaccess; the count only blocks destruction.
  ++array->cLocks;
  *data = array->pvData;
  return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array) {
  if (!array) return E_INVALIDARG;
  if (array->cLocks == 0) return E_UNEXPECTED;
  --array->cLocks;
  return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* bound) {
  if (!array || !bound) return E_INVALIDARG;
  // Dimensions are numbered from 1, and only dimension 1 exists here.
  if (dim != 1) return DISP_E_BADINDEX;
  *bound = array->rgsabound[0].lLbound;
  return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* bound) {
  if (!array || !bound) return E_INVALIDARG;
  if (dim != 1) return DISP_E_BADINDEX;
  *bound = array->rgsabound[0].lLbound + static_cast<LONG>(array->rgsabound[0].cElements) - 1;
  return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* array) { return array ? array->cDims : 0; }
UINT SafeArrayGetElemsize(SAFEARRAY* array) { return array ? array->cbElements : 0; }

HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt) {
  if (!array || !vt) return E_INVALIDARG;
  *vt = array->fFeatures;
  return S_OK;
}

// A null source succeeds with a null copy. The copy gets the same type and bounds, a byte-for-byte
// copy of the data, and no locks.
HRESULT SafeArrayCopy(SAFEARRAY* array, SAFEARRAY** copy) {
  if (!copy) return E_INVALIDARG;
  *copy = nullptr;
  if (!array) return S_OK;
  SAFEARRAY* c = SafeArrayCreate(array->fFeatures, 1, array->rgsabound);
  if (!c) return E_OUTOFMEMORY;
  std::memcpy(c->pvData, array->pvData, array->rgsabound[0].cElements);
  *copy = c;
  return S_OK;
}

void VariantInit(VARIANT* v) {
  if (!v) return;
  std::memset(v, 0, sizeof *v);
  v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* v) {
  if (!v) return E_INVALIDARG;
  // Every array variant goes to SafeArrayDestroy; a locked array makes the clear fail and leaves
  // the variant unchanged.
  if (v->vt & VT_ARRAY) {
    if (HRESULT hr = SafeArrayDestroy(v->parray); FAILED(hr)) return hr;
  } else if (v->vt == VT_BSTR) {
    SysFreeString(v->bstrVal);
  } else if (v->vt == VT_UNKNOWN) {
    if (v->punkVal) v->punkVal->Release();
  }
  // Resets to VT_EMPTY, so clearing twice is harmless.
  VariantInit(v);
  return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* source) {
  if (!dest || !source) return E_INVALIDARG;
  // Copying onto itself would otherwise clear the source before it is read.
  if (dest == source) return S_OK;
  // Starts as a bitwise copy; the owned parts are replaced by new copies below, so the two
  // variants never share a BSTR or an array.
  VARIANT copy = *source;
  switch (source->vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_R8:
    case VT_BOOL:
    case VT_ERROR:
      break;
    case VT_BSTR:
      if (source->bstrVal) {
        // Copies by stored length, keeping embedded zeros.
        copy.bstrVal = SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal));
        if (!copy.bstrVal) return E_OUTOFMEMORY;
      }
      break;
    case VT_UNKNOWN:
      if (copy.punkVal) copy.punkVal->AddRef();
      break;
    default:
      // Only byte arrays flagged with VT_ARRAY pass; every other type gives DISP_E_BADVARTYPE.
      if (!(source->vt & VT_ARRAY) || !IsByteArrayType(source->vt & ~VT_ARRAY)) return DISP_E_BADVARTYPE;
      if (HRESULT hr = SafeArrayCopy(source->parray, &copy.parray); FAILED(hr)) return hr;
      break;
  }
  // If clearing the destination fails, the new copy is freed and the destination keeps its old
  // value.
  if (HRESULT hr = VariantClear(dest); FAILED(hr)) {
    VariantClear(&copy);
    return hr;
  }
  *dest = copy;
  return S_OK;
}

namespace {

// Decides rounding and text form in VariantChangeType; VT_BOOL is listed with the integers.
bool IsInteger(VARTYPE vt) {
  switch (vt) {
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
    case VT_BOOL:
      return true;
    default:
      return false;
  }
}

// The numeric value of a scalar variant; false for other types or text that is no number.
bool NumberOf(const VARIANT& v, long double* out) {
  switch (v.vt) {
    case VT_I1:
      *out = v.cVal;
      return true;
    case VT_I2:
      *out = v.iVal;
      return true;
    case VT_I4:
      *out = v.lVal;
      return true;
    case VT_I8:
      *out = static_cast<long double>(v.llVal);
      return true;
    case VT_INT:
      *out = v.intVal;
      return true;
    case VT_UI1:
      *out = v.bVal;
      return true;
    case VT_UI2:
      *out = v.uiVal;
      return true;
    case VT_UI4:
      *out = v.ulVal;
      return true;
    case VT_UI8:
      *out = static_cast<long double>(v.ullVal);
      return true;
    case VT_UINT:
      *out = v.uintVal;
      return true;
    case VT_R4:
      *out = v.fltVal;
      return true;
    case VT_R8:
      *out = v.dblVal;
      return true;
    case VT_BOOL:
      *out = v.boolVal ? -1 : 0;
      return true;
    case VT_BSTR: {
      // Null or empty text is not a number. wcstold skips leading spaces and trailing spaces are
      // allowed, so " 12 " gives 12 while "12a" fails.
      if (!v.bstrVal || !*v.bstrVal) return false;
      wchar_t* end = nullptr;
      *out = std::wcstold(v.bstrVal, &end);
      while (end && std::iswspace(static_cast<wint_t>(*end))) ++end;
      return end && *end == 0;
    }
    default:
      return false;
  }
}

// Range check done in long double: Fits<BYTE>(255) is true, Fits<BYTE>(256) is false.
template <class T>
bool Fits(long double x) {
  return x >= static_cast<long double>(std::numeric_limits<T>::min()) &&
         x <= static_cast<long double>(std::numeric_limits<T>::max());
}

}  // namespace

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* source, USHORT, VARTYPE vt) {
  if (!dest || !source) return E_INVALIDARG;
  // The same type is a plain copy, which also covers text to text.
  if (source->vt == vt) return VariantCopy(dest, source);
  VARIANT out;
  VariantInit(&out);
  out.vt = vt;
  if (vt == VT_BSTR) {
    long double x;
    // Only numeric and boolean sources become text: booleans as True or False, integers without
    // decimals, floating values with six decimals, so 1.5 gives "1.500000".
    if (!NumberOf(*source, &x) || source->vt == VT_BSTR) return DISP_E_TYPEMISMATCH;
    std::wstring text;
    if (source->vt == VT_BOOL)
      text = source->boolVal ? L"True" : L"False";
    else if (IsInteger(source->vt))
      text = std::to_wstring(static_cast<long long>(x));
    else
      text = std::to_wstring(static_cast<double>(x));
    out.bstrVal = SysAllocString(text.c_str());
    if (!out.bstrVal) return E_OUTOFMEMORY;
  } else {
    long double x;
    if (!NumberOf(*source, &x)) return DISP_E_TYPEMISMATCH;
    // Integer targets round to nearest under the default rounding mode, ties to even: 2.5 gives 2
    // and 3.5 gives 4. The range is then checked, so 300 to VT_UI1 is DISP_E_OVERFLOW.
    long double r = IsInteger(vt) ? std::nearbyintl(x) : x;
    bool ok = true;
    switch (vt) {
      case VT_I1:
        ok = Fits<CHAR>(r);
        out.cVal = static_cast<CHAR>(r);
        break;
      case VT_I2:
        ok = Fits<SHORT>(r);
        out.iVal = static_cast<SHORT>(r);
        break;
      case VT_I4:
        ok = Fits<LONG>(r);
        out.lVal = static_cast<LONG>(r);
        break;
      case VT_INT:
        ok = Fits<INT>(r);
        out.intVal = static_cast<INT>(r);
        break;
      case VT_I8:
        ok = Fits<LONGLONG>(r);
        out.llVal = static_cast<LONGLONG>(r);
        break;
      case VT_UI1:
        ok = Fits<BYTE>(r);
        out.bVal = static_cast<BYTE>(r);
        break;
      case VT_UI2:
        ok = Fits<USHORT>(r);
        out.uiVal = static_cast<USHORT>(r);
        break;
      case VT_UI4:
        ok = Fits<ULONG>(r);
        out.ulVal = static_cast<ULONG>(r);
        break;
      case VT_UINT:
        ok = Fits<UINT>(r);
        out.uintVal = static_cast<UINT>(r);
        break;
      case VT_UI8:
        ok = Fits<ULONGLONG>(r);
        out.ullVal = static_cast<ULONGLONG>(r);
        break;
      case VT_R4:
        out.fltVal = static_cast<FLOAT>(x);
        break;
      case VT_R8:
        out.dblVal = static_cast<DOUBLE>(x);
        break;
      case VT_BOOL:
        // Any nonzero value is true, 0.5 included; the text "0" gives false.
        out.boolVal = x != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        break;
      default:
        return DISP_E_TYPEMISMATCH;
    }
    // On overflow the result is dropped and the destination is left as it was.
    if (!ok) return DISP_E_OVERFLOW;
  }
  // The destination is cleared only after the result is complete; if that clear fails, the new
  // value is freed.
  if (HRESULT hr = VariantClear(dest); FAILED(hr)) {
    VariantClear(&out);
    return hr;
  }
  *dest = out;
  return S_OK;
}
