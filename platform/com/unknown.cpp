/*
 * Gives COM objects a base for reference counting and interface lookup, with support for
 * aggregation. m_outer is the outer object when one is given, otherwise this object's own
 * non-delegating face. The count deletes the object when it reaches zero. GetInterface hands out
 * the pointer and adds the reference that the caller then owns.
 */
#include "platform/com/unknown.h"

CUnknown::CUnknown(const char* /*name*/, IUnknown* outer)
    : m_outer(outer ? outer : reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(this))) {}

CUnknown::CUnknown(const char* name, IUnknown* outer, HRESULT* /*phr*/) : CUnknown(name, outer) {}

HRESULT CUnknown::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // IID_IUnknown returns the non-delegating face, so an aggregating outer object reaches this
  // object's own count.
  if (riid == IID_IUnknown) return GetInterface(static_cast<INonDelegatingUnknown*>(this), ppv);
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG CUnknown::NonDelegatingAddRef() { return static_cast<ULONG>(++m_cRef); }

ULONG CUnknown::NonDelegatingRelease() {
  LONG left = --m_cRef;
  if (left == 0) {
    // Guard against re-entry while the destructor releases interfaces that point back here.
    m_cRef = 1;
    delete this;
    return 0;
  }
  return static_cast<ULONG>(left);
}

HRESULT GetInterface(IUnknown* unk, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = unk;
  unk->AddRef();
  return S_OK;
}

HRESULT GetInterface(INonDelegatingUnknown* unk, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = unk;
  unk->NonDelegatingAddRef();
  return S_OK;
}
