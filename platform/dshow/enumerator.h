// What the runtime's enumerators share: the IUnknown of a free-standing enumerator, and stepping
// through a snapshot of counted interface pointers.
#pragma once

#include <atomic>
#include <vector>

#include "platform/com/unknown.h"

// An enumerator's own reference count (it starts at 1 for its creator), deleted at the last
// Release; it answers its enumeration interface and IUnknown.
template <class IEnum>
class CEnumUnknown : public IEnum {
 public:
  virtual ~CEnumUnknown() = default;

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IEnum::kIID || riid == IID_IUnknown) return GetInterface(static_cast<IEnum*>(this), ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++m_cRef); }
  ULONG Release() override {
    const LONG left = --m_cRef;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

 private:
  std::atomic<LONG> m_cRef{1};
};

// Hands out up to count items of the snapshot from *pPosition on, each with a reference of its
// own, and moves on: S_OK when all were given, S_FALSE when the snapshot ended first. More than
// one item needs pFetched.
template <class T>
HRESULT NextOfSnapshot(const std::vector<T*>& items, size_t* pPosition, ULONG count, T** out, ULONG* pFetched) {
  if (!out) return E_POINTER;
  if (count > 1 && !pFetched) return E_INVALIDARG;
  ULONG fetched = 0;
  while (fetched < count && *pPosition < items.size()) {
    out[fetched] = items[(*pPosition)++];
    out[fetched]->AddRef();
    ++fetched;
  }
  if (pFetched) *pFetched = fetched;
  return fetched == count ? S_OK : S_FALSE;
}

// Moves *pPosition on by count items of a snapshot of that size; S_FALSE (at the end) when fewer
// were left.
inline HRESULT SkipInSnapshot(size_t size, size_t* pPosition, ULONG count) {
  if (size - *pPosition < count) {
    *pPosition = size;
    return S_FALSE;
  }
  *pPosition += count;
  return S_OK;
}
