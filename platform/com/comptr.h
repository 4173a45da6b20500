// COM smart pointers: one reference held for the pointer's lifetime. They belong to the COM layer so
// that its own objects can hold references; the ATL layer offers them under their usual header.
#pragma once

#include <memory>
#include <utility>

#include "platform/com/unknown.h"

template <class T>
class CComPtr {
 public:
  CComPtr() = default;
  CComPtr(std::nullptr_t) {}
  // Takes its own reference, so the caller keeps whatever reference it already had. A null pointer
  // is stored with no call made.
  CComPtr(T* p) : p(p) {
    if (p) p->AddRef();
  }
  CComPtr(const CComPtr& other) : CComPtr(other.p) {}
  CComPtr(CComPtr&& other) noexcept : p(std::exchange(other.p, nullptr)) {}
  ~CComPtr() { Release(); }

  // AddRef comes before Release so that assigning the pointer already held cannot drop its last
  // reference before the new one is taken.
  CComPtr& operator=(T* q) {
    if (q) q->AddRef();
    Release();
    p = q;
    return *this;
  }
  CComPtr& operator=(const CComPtr& other) { return *this = other.p; }
  // Moves the reference without touching any count. The self check keeps a self-move from
  // releasing the only reference.
  CComPtr& operator=(CComPtr&& other) noexcept {
    if (this != std::addressof(other)) {
      Release();
      p = std::exchange(other.p, nullptr);
    }
    return *this;
  }
  CComPtr& operator=(std::nullptr_t) {
    Release();
    return *this;
  }

  operator T*() const { return p; }
  T* operator->() const { return p; }
  T& operator*() const { return *p; }
  // Only valid on an empty pointer: used as an out-parameter.
  T** operator&() { return &p; }
  bool operator!() const { return p == nullptr; }

  void Release() {
    // Empties p before calling Release, so code run during the object's teardown that reaches this
    // pointer finds it empty and cannot release it twice.
    if (T* q = std::exchange(p, nullptr)) q->Release();
  }
  // Attach takes over a reference the caller already owns, with no AddRef. Detach hands the held
  // reference back to the caller with no Release.
  void Attach(T* q) {
    Release();
    p = q;
  }
  T* Detach() { return std::exchange(p, nullptr); }
  // The copy gets its own reference. An empty pointer writes null and still returns S_OK.
  HRESULT CopyTo(T** out) const {
    if (!out) return E_POINTER;
    *out = p;
    if (p) p->AddRef();
    return S_OK;
  }
  template <class Q>
  HRESULT QueryInterface(Q** out) const {
    if (!p) return E_POINTER;
    return p->QueryInterface(UuidOf<Q>(), reinterpret_cast<void**>(out));
  }
  HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer = nullptr, DWORD ctx = 0x17);
  bool IsEqualObject(IUnknown* other) const;

  T* p = nullptr;
};

template <class T>
bool CComPtr<T>::IsEqualObject(IUnknown* other) const {
  // Compares COM identity: two pointers name one object when their IUnknown faces match. Two empty
  // pointers count as equal; one empty pointer does not.
  if (!p && !other) return true;
  if (!p || !other) return false;
  IUnknown* a = nullptr;
  IUnknown* b = nullptr;
  p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
  other->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
  // The a && test keeps two failed queries, both left null, from comparing equal.
  bool same = a && a == b;
  if (a) a->Release();
  if (b) b->Release();
  return same;
}

// Asks the pointer it is given for T; empty when the object does not have it.
template <class T>
class CComQIPtr : public CComPtr<T> {
 public:
  CComQIPtr() = default;
  CComQIPtr(std::nullptr_t) {}
  CComQIPtr(T* q) : CComPtr<T>(q) {}
  CComQIPtr(const CComQIPtr& other) : CComPtr<T>(other.p) {}
  template <class U, class = std::enable_if_t<!std::is_same_v<U, T>>>
  CComQIPtr(U* unk) {
    if (unk) unk->QueryInterface(UuidOf<T>(), reinterpret_cast<void**>(&this->p));
  }
  template <class U, class = std::enable_if_t<!std::is_same_v<U, T>>>
  CComQIPtr(const CComPtr<U>& unk) : CComQIPtr(unk.p) {}
  CComQIPtr& operator=(T* q) {
    CComPtr<T>::operator=(q);
    return *this;
  }
  CComQIPtr& operator=(const CComQIPtr& other) {
    CComPtr<T>::operator=(other.p);
    return *this;
  }
  template <class U, class = std::enable_if_t<!std::is_same_v<U, T>>>
  CComQIPtr& operator=(U* unk) {
    // Queries into a local first and then Attaches, so the old reference is dropped only after the
    // query. The query's own reference is kept with no extra AddRef.
    T* q = nullptr;
    if (unk) unk->QueryInterface(UuidOf<T>(), reinterpret_cast<void**>(&q));
    this->Attach(q);
    return *this;
  }
};

#include "platform/com/classes.h"

template <class T>
HRESULT CComPtr<T>::CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD ctx) {
  // Empties the pointer first because the creation call writes its result straight into p.
  Release();
  return ::CoCreateInstance(clsid, outer, ctx, UuidOf<T>(), reinterpret_cast<void**>(&p));
}
