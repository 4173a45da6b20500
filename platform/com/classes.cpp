/*
 * Keeps a process-wide, mutex-guarded map from class ID to creator; CoCreateInstance reads a
 * creator under the lock, then builds the object and queries the requested interface outside it.
 * Initialisation calls do nothing and task memory is plain malloc and free.
 */
#include "platform/com/classes.h"

#include <cstdlib>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

struct ClassTable {
  std::mutex mutex;
  std::unordered_map<GUID, ClassCreator> creators;
};

ClassTable& Table() {
  static ClassTable table;
  return table;
}

}  // namespace

void CoRegisterClass(REFCLSID clsid, ClassCreator creator) {
  auto& t = Table();
  std::lock_guard lock(t.mutex);
  t.creators[clsid] = std::move(creator);
}

bool CoUnregisterClass(REFCLSID clsid) {
  auto& t = Table();
  std::lock_guard lock(t.mutex);
  return t.creators.erase(clsid) > 0;
}

bool CoIsClassRegistered(REFCLSID clsid) {
  auto& t = Table();
  std::lock_guard lock(t.mutex);
  return t.creators.count(clsid) > 0;
}

HRESULT CoInitialize(void* reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

// In process only, so there is no apartment to set up; the class table lives as long as the process.
HRESULT CoInitializeEx(void*, DWORD) { return S_OK; }

void CoUninitialize() {}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD /*clsctx*/, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // An aggregated object may only be asked for its non-delegating IUnknown.
  if (outer && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
  // The creator is copied out and called after the lock is released, so a creator may itself
  // register or create classes without deadlocking on the mutex.
  ClassCreator creator;
  {
    auto& t = Table();
    std::lock_guard lock(t.mutex);
    auto it = t.creators.find(clsid);
    if (it == t.creators.end()) return REGDB_E_CLASSNOTREG;
    creator = it->second;
  }
  IUnknown* unk = nullptr;
  HRESULT hr = creator(outer, &unk);
  if (FAILED(hr)) return hr;
  if (!unk) return E_UNEXPECTED;
  // For aggregation the creator's reference on the non-delegating IUnknown goes straight to the
  // caller.
  if (outer) {
    *ppv = unk;
    return S_OK;
  }
  // QueryInterface takes its own reference, and releasing the creator's one leaves only the
  // caller's.
  hr = unk->QueryInterface(riid, ppv);
  unk->Release();
  return hr;
}

// A zero size asks for one byte, so a successful call never returns null.
void* CoTaskMemAlloc(SIZE_T cb) { return std::malloc(cb ? cb : 1); }
void* CoTaskMemRealloc(void* pv, SIZE_T cb) { return std::realloc(pv, cb ? cb : 1); }
void CoTaskMemFree(void* pv) { std::free(pv); }
