// Monikers, bind contexts and moniker enumerators: the subset the graph code uses to find and
// create registered filters and to name the graph in the running-object table.
#pragma once

#include <string>

#include "platform/com/unknown.h"

struct IRunningObjectTable;
struct IMoniker;

struct IBindCtx : IUnknown {
  SCISSEL_INTERFACE_IID("0000000E-0000-0000-C000-000000000046");
  // Keeps an object alive until ReleaseBoundObjects or the context's end.
  virtual HRESULT RegisterObjectBound(IUnknown* object) = 0;
  virtual HRESULT RevokeObjectBound(IUnknown* object) = 0;
  virtual HRESULT ReleaseBoundObjects() = 0;
  virtual HRESULT GetRunningObjectTable(IRunningObjectTable** table) = 0;
};
using LPBC = IBindCtx*;

// The moniker faces the program calls. A moniker names an object: binding creates (or finds) it,
// binding to storage gives its description, the display name is its text form.
struct IMoniker : IUnknown {
  SCISSEL_INTERFACE_IID("0000000F-0000-0000-C000-000000000046");
  virtual HRESULT BindToObject(IBindCtx* bc, IMoniker* left, REFIID riid, void** ppv) = 0;
  virtual HRESULT BindToStorage(IBindCtx* bc, IMoniker* left, REFIID riid, void** ppv) = 0;
  // S_OK when other names the same object, S_FALSE otherwise.
  virtual HRESULT IsEqual(IMoniker* other) = 0;
  // The text is allocated with CoTaskMemAlloc; the caller frees it with CoTaskMemFree.
  virtual HRESULT GetDisplayName(IBindCtx* bc, IMoniker* left, LPOLESTR* displayName) = 0;
};
using LPMONIKER = IMoniker*;

struct IEnumMoniker : IUnknown {
  SCISSEL_INTERFACE_IID("00000102-0000-0000-C000-000000000046");
  // S_FALSE when fewer than count were left.
  virtual HRESULT Next(ULONG count, IMoniker** monikers, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumMoniker** clone) = 0;
};

inline constexpr HRESULT MK_E_NOOBJECT = HResult(0x800401E5);
inline constexpr HRESULT MK_E_NOSTORAGE = HResult(0x800401ED);
inline constexpr HRESULT MK_E_SYNTAX = HResult(0x800401E4);
inline constexpr HRESULT MK_S_MONIKERALREADYREGISTERED = HResult(0x000401E7);

HRESULT CreateBindCtx(DWORD reserved, IBindCtx** bc);

// delimiter + item as its display name. Binding finds the object registered under an equal
// moniker in the running-object table (MK_E_NOOBJECT when none); it has no storage.
HRESULT CreateItemMoniker(LPCOLESTR delimiter, LPCOLESTR item, IMoniker** moniker);

// A moniker for a registered class, for enumerators of filters and devices: binding to an object
// creates the class (CoCreateInstance), binding to storage gives the property bag (the moniker
// holds a reference on it). Two are equal when their display names are.
HRESULT CreateClassMoniker(LPCOLESTR displayName, REFCLSID clsid, IUnknown* propertyBag, IMoniker** moniker);

// An enumerator over a fixed list of monikers; it takes its own reference on each.
HRESULT CreateEnumMoniker(IMoniker* const* monikers, size_t count, IEnumMoniker** enumerator);

// The display name of a moniker as a std::wstring (empty on failure).
std::wstring MonikerDisplayName(IMoniker* moniker);
