/*
 * Hands out a class factory for a registered class; the factory keeps only the class ID and
 * forwards CreateInstance to CoCreateInstance, so a class unregistered after CoGetClassObject
 * fails at creation with REGDB_E_CLASSNOTREG.
 */
#include "platform/com/classfactory.h"

#include "platform/com/classes.h"
#include "platform/com/object.h"

namespace {

class CClassFactory : public CUnknown, public IClassFactory {
 public:
  explicit CClassFactory(const CLSID& clsid) : CUnknown("Class factory", nullptr), m_clsid(clsid) {}
  DECLARE_IUNKNOWN

  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    // Anything other than IClassFactory goes to CUnknown's handling.
    if (riid == UuidOf<IClassFactory>()) return GetInterface(static_cast<IClassFactory*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    return CoCreateInstance(m_clsid, outer, CLSCTX_INPROC_SERVER, riid, ppv);
  }
  // Classes live in the program itself, so there is no server to keep loaded.
  HRESULT LockServer(BOOL) override { return S_OK; }

 private:
  CLSID m_clsid;
};

}  // namespace

HRESULT CoGetClassObject(REFCLSID clsid, DWORD, void*, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!CoIsClassRegistered(clsid)) return REGDB_E_CLASSNOTREG;
  IClassFactory* face = nullptr;
  HRESULT hr = CreateComObject<CClassFactory>(&face, clsid);
  if (FAILED(hr)) return hr;
  hr = face->QueryInterface(riid, ppv);
  // The query holds its own reference on success, so the creation reference is released either
  // way.
  face->Release();
  return hr;
}
