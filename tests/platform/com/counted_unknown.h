// A stack object whose reference count tests can read, to catch leaks and double releases.
#pragma once

#include "platform/com/unknown.h"

struct CountedUnknown : IUnknown {
  explicit CountedUnknown(LONG initial = 1) : refs(initial) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IUnknown) return E_NOINTERFACE;
    *ppv = this;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  LONG refs;
};
