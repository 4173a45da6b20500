// IUnknown, the non-delegating unknown and CUnknown: reference counting and aggregation for every
// COM object of the program and its layers.
#pragma once

#include <atomic>

#include "platform/win/guid.h"
#include "platform/win/hresult.h"
#include "platform/win/types.h"

#define STDMETHODCALLTYPE
#define STDMETHOD(method) virtual HRESULT method
#define STDMETHOD_(type, method) virtual type method
#define STDMETHODIMP HRESULT
#define STDMETHODIMP_(type) type
#define PURE = 0

struct IUnknown {
  SCISSEL_INTERFACE_IID("00000000-0000-0000-C000-000000000046");
  virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  template <class Q>
  HRESULT QueryInterface(Q** pp) {
    return QueryInterface(UuidOf<Q>(), reinterpret_cast<void**>(pp));
  }

 protected:
  ~IUnknown() = default;
};
using LPUNKNOWN = IUnknown*;
inline constexpr const GUID& IID_IUnknown = IUnknown::kIID;

// The inner face of an aggregatable object: answers for the object itself, never for its outer.
struct INonDelegatingUnknown {
  virtual HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG NonDelegatingAddRef() = 0;
  virtual ULONG NonDelegatingRelease() = 0;

 protected:
  ~INonDelegatingUnknown() = default;
};

// Base of the program's COM objects. With an outer object the IUnknown of every interface face
// delegates to it; without one it delegates to this object's non-delegating face.
class CUnknown : public INonDelegatingUnknown {
 public:
  CUnknown(const char* name, IUnknown* outer);
  CUnknown(const char* name, IUnknown* outer, HRESULT* phr);
  CUnknown(const CUnknown&) = delete;
  CUnknown& operator=(const CUnknown&) = delete;
  virtual ~CUnknown() = default;

  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  ULONG NonDelegatingAddRef() override;
  ULONG NonDelegatingRelease() override;

  IUnknown* GetOwner() const { return m_outer; }

 protected:
  std::atomic<LONG> m_cRef{0};

 private:
  IUnknown* m_outer;  // the outer object, or this object's own non-delegating face
};

// Hands out an interface pointer with a reference taken on it.
HRESULT GetInterface(IUnknown* unk, void** ppv);
// For faces that are non-delegating (the inner object of an aggregate).
HRESULT GetInterface(INonDelegatingUnknown* unk, void** ppv);

// Puts the three IUnknown methods of a CUnknown-derived class's interface faces on its owner.
#define DECLARE_IUNKNOWN                                                                                     \
  HRESULT QueryInterface(REFIID riid, void** ppv) override { return GetOwner()->QueryInterface(riid, ppv); } \
  ULONG AddRef() override { return GetOwner()->AddRef(); }                                                   \
  ULONG Release() override { return GetOwner()->Release(); }                                                 \
  template <class Q>                                                                                         \
  HRESULT QueryInterface(Q** pp) {                                                                           \
    return QueryInterface(UuidOf<Q>(), reinterpret_cast<void**>(pp));                                        \
  }

// Safe release of a raw interface pointer field.
template <class T>
void SafeRelease(T*& p) {
  if (p) {
    p->Release();
    p = nullptr;
  }
}
