// Property bags: named VARIANT values, the way filter registrations describe themselves (friendly
// name, class id, filter data) and the way a few filters take settings.
#pragma once

#include "platform/com/oleauto.h"
#include "platform/com/unknown.h"

struct IErrorLog : IUnknown {
  SCISSEL_INTERFACE_IID("3127CA40-446E-11CE-8135-00AA004BB851");
  virtual HRESULT AddError(LPCOLESTR propName, void* excepInfo) = 0;
};

struct IPropertyBag : IUnknown {
  SCISSEL_INTERFACE_IID("55272A00-42CB-11CE-8135-00AA004BB851");
  // *var's type on entry asks for a type (VT_EMPTY: the stored one). E_INVALIDARG when the
  // property does not exist; a conversion failure is returned as such.
  virtual HRESULT Read(LPCOLESTR propName, VARIANT* var, IErrorLog* errorLog) = 0;
  virtual HRESULT Write(LPCOLESTR propName, VARIANT* var) = 0;
};

// A new, empty bag held in memory; property names are compared without regard to case.
HRESULT CreateMemoryPropertyBag(IPropertyBag** bag);
