// Creating the layer's own COM objects: construct, take the first reference through the
// non-delegating face, hand out the interface asked for.
#pragma once

#include <new>
#include <utility>

#include "platform/com/unknown.h"

// T derives from CUnknown and is constructed from args. On success *out holds one reference.
template <class T, class I, class... Args>
HRESULT CreateComObject(I** out, Args&&... args) {
  if (!out) return E_POINTER;
  *out = nullptr;
  T* obj = new (std::nothrow) T(std::forward<Args>(args)...);
  if (!obj) return E_OUTOFMEMORY;
  obj->NonDelegatingAddRef();
  HRESULT hr = obj->NonDelegatingQueryInterface(UuidOf<I>(), reinterpret_cast<void**>(out));
  obj->NonDelegatingRelease();
  return hr;
}
