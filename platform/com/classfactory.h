// Class objects over the class table, for code that asks for a class's factory rather than an
// instance.
#pragma once

#include "platform/com/unknown.h"

struct IClassFactory : IUnknown {
  SCISSEL_INTERFACE_IID("00000001-0000-0000-C000-000000000046");
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;
};

// The factory of a registered class (REGDB_E_CLASSNOTREG otherwise). Its CreateInstance follows
// CoCreateInstance's rules; the class is looked up again at each call.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD clsctx, void* reserved, REFIID riid, void** ppv);
