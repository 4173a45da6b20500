// CComVariant: a VARIANT that frees what it holds when it goes.
#pragma once

#include <memory>
#include <utility>

#include "platform/com/oleauto.h"

class CComVariant : public VARIANT {
 public:
  CComVariant() { VariantInit(this); }
  CComVariant(const VARIANT& source) {
    VariantInit(this);
    Copy(&source);
  }
  CComVariant(const CComVariant& source) : CComVariant(static_cast<const VARIANT&>(source)) {}
  CComVariant(CComVariant&& source) noexcept {
    *static_cast<VARIANT*>(this) = source;
    VariantInit(&source);
  }
  CComVariant(LPCOLESTR text) { SetText(text); }
  // UTF-8 text.
  CComVariant(const char* text);
  CComVariant(bool value) {
    VariantInit(this);
    vt = VT_BOOL;
    boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  }
  CComVariant(LONG value) {
    VariantInit(this);
    vt = VT_I4;
    lVal = value;
  }
  CComVariant(ULONG value) {
    VariantInit(this);
    vt = VT_UI4;
    ulVal = value;
  }
  CComVariant(LONGLONG value) {
    VariantInit(this);
    vt = VT_I8;
    llVal = value;
  }
  CComVariant(double value) {
    VariantInit(this);
    vt = VT_R8;
    dblVal = value;
  }
  // Holds a reference on the object.
  CComVariant(IUnknown* object) {
    VariantInit(this);
    vt = VT_UNKNOWN;
    punkVal = object;
    if (object) object->AddRef();
  }
  ~CComVariant() { VariantClear(this); }

  CComVariant& operator=(const CComVariant& source) {
    if (this != std::addressof(source)) Copy(&source);
    return *this;
  }
  CComVariant& operator=(CComVariant&& source) noexcept {
    if (this != std::addressof(source)) {
      VariantClear(this);
      *static_cast<VARIANT*>(this) = source;
      VariantInit(&source);
    }
    return *this;
  }
  CComVariant& operator=(const VARIANT& source) {
    if (this != &source) Copy(&source);
    return *this;
  }

  HRESULT Clear() { return VariantClear(this); }
  HRESULT Copy(const VARIANT* source) { return VariantCopy(this, source); }
  // Converts in place, or from source when given.
  HRESULT ChangeType(VARTYPE type, const VARIANT* source = nullptr) {
    return VariantChangeType(this, source ? source : this, 0, type);
  }
  // Moves the value into dest (which is cleared first); this variant is left empty.
  HRESULT Detach(VARIANT* dest) {
    if (!dest) return E_POINTER;
    if (HRESULT hr = VariantClear(dest); FAILED(hr)) return hr;
    *dest = *this;
    VariantInit(this);
    return S_OK;
  }
  // Takes over source's value; source is left empty.
  HRESULT Attach(VARIANT* source) {
    if (!source) return E_POINTER;
    if (HRESULT hr = VariantClear(this); FAILED(hr)) return hr;
    *static_cast<VARIANT*>(this) = *source;
    VariantInit(source);
    return S_OK;
  }

  // Same type and same value (texts by content, interfaces by pointer, arrays by bytes).
  bool operator==(const VARIANT& other) const;
  bool operator!=(const VARIANT& other) const { return !(*this == other); }

 private:
  void SetText(LPCOLESTR text) {
    VariantInit(this);
    vt = VT_BSTR;
    bstrVal = SysAllocString(text);
  }
};
