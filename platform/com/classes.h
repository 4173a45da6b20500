// The in-process class table behind CoCreateInstance. Layers register the classes they provide at
// start-up; asking for a class nobody registered gives REGDB_E_CLASSNOTREG.
#pragma once

#include <functional>
#include <new>

#include "platform/com/unknown.h"

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
inline constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;
inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
inline constexpr DWORD COINIT_MULTITHREADED = 0x0;

// Creates a new object of a class, aggregated by outer when given, and returns the non-delegating
// IUnknown in *ppUnk (with one reference). Returns the failure of construction otherwise.
using ClassCreator = std::function<HRESULT(IUnknown* outer, IUnknown** ppUnk)>;

// Registers (or replaces) the creator of a class. Thread-safe.
void CoRegisterClass(REFCLSID clsid, ClassCreator creator);
// Removes a class registration (tests); false when it was not registered.
bool CoUnregisterClass(REFCLSID clsid);
bool CoIsClassRegistered(REFCLSID clsid);

HRESULT CoInitialize(void* reserved);
HRESULT CoInitializeEx(void* reserved, DWORD coinit);
void CoUninitialize();
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD clsctx, REFIID riid, void** ppv);

template <class T>
HRESULT CoCreateInstance(REFCLSID clsid, T** pp) {
  return CoCreateInstance(clsid, nullptr, CLSCTX_ALL, UuidOf<T>(), reinterpret_cast<void**>(pp));
}

void* CoTaskMemAlloc(SIZE_T cb);
void* CoTaskMemRealloc(void* pv, SIZE_T cb);
void CoTaskMemFree(void* pv);

// Creator for CUnknown-derived objects that make(outer, &hr) constructs with new (nothrow).
template <class Make>
ClassCreator MakeClassCreatorFrom(Make make) {
  return [make](IUnknown* outer, IUnknown** ppUnk) -> HRESULT {
    HRESULT hr = S_OK;
    auto* obj = make(outer, &hr);
    if (!obj) return E_OUTOFMEMORY;
    if (FAILED(hr)) {
      delete obj;
      return hr;
    }
    obj->NonDelegatingAddRef();
    *ppUnk = reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(obj));
    return S_OK;
  };
}

// Creator for a CUnknown-derived class T constructed as T(outer, &hr), the form the program's
// filters and the streaming runtime's objects use.
template <class T>
ClassCreator MakeClassCreator() {
  return MakeClassCreatorFrom([](IUnknown* outer, HRESULT* phr) { return new (std::nothrow) T(outer, phr); });
}
