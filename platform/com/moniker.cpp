/*
 * Implements in-process bind contexts, item and class monikers, and moniker enumerators on
 * CUnknown reference counting; the exported functions at the end build each one through
 * CreateComObject. Item and class monikers share CNamedMoniker, which holds the display name and
 * compares monikers by concrete type and case-insensitive name. It answers a private interface id
 * so that IsEqual can read another moniker's fields only when it is one of these kinds. Item
 * monikers bind by looking themselves up in the running-object table; class monikers create their
 * class or hand out a held property bag. The bind context and the enumerator guard their state
 * with a mutex.
 */
#include "platform/com/moniker.h"

#include <cwchar>
#include <cwctype>
#include <mutex>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/com/classes.h"
#include "platform/com/object.h"
#include "platform/com/rot.h"

namespace {

// Allocates the text plus its terminator with CoTaskMemAlloc, so callers free it with
// CoTaskMemFree as GetDisplayName requires; "ab" takes 3 OLECHARs.
HRESULT CopyToTaskMem(const std::wstring& text, LPOLESTR* out) {
  if (!out) return E_POINTER;
  *out = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
  if (!*out) return E_OUTOFMEMORY;
  std::wmemcpy(*out, text.c_str(), text.size() + 1);
  return S_OK;
}

// Checks the lengths first, then compares unit by unit after towlower, so "Item" and "ITEM" match.
bool SameTextNoCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) return false;
  return true;
}

class CBindCtx : public CUnknown, public IBindCtx {
 public:
  CBindCtx() : CUnknown("Bind context", nullptr) {}
  DECLARE_IUNKNOWN

  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == UuidOf<IBindCtx>()) return GetInterface(static_cast<IBindCtx*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }
  // Each call stores another reference, so registering the same object twice needs two revokes.
  HRESULT RegisterObjectBound(IUnknown* object) override {
    if (!object) return E_INVALIDARG;
    std::lock_guard lock(m_mutex);
    m_bound.emplace_back(object);
    return S_OK;
  }
  // Matches by raw pointer rather than COM identity and removes only the first match; the erased
  // entry releases its reference.
  HRESULT RevokeObjectBound(IUnknown* object) override {
    std::lock_guard lock(m_mutex);
    for (auto it = m_bound.begin(); it != m_bound.end(); ++it)
      if (it->p == object) {
        m_bound.erase(it);
        return S_OK;
      }
    return MK_E_NOTBOUND;
  }
  HRESULT ReleaseBoundObjects() override {
    // Swaps the list out under the lock and lets the local vector release the objects after the
    // lock is gone, so an object whose final Release calls back into this context cannot block on
    // the mutex.
    std::vector<CComPtr<IUnknown>> released;
    {
      std::lock_guard lock(m_mutex);
      released.swap(m_bound);
    }
    return S_OK;
  }
  HRESULT GetRunningObjectTable(IRunningObjectTable** table) override { return ::GetRunningObjectTable(0, table); }

 private:
  static constexpr HRESULT MK_E_NOTBOUND = HResult(0x800401E9);
  std::mutex m_mutex;
  std::vector<CComPtr<IUnknown>> m_bound;
};

// Shared by the moniker kinds here: equality by class and display name.
class CNamedMoniker : public CUnknown, public IMoniker {
 public:
  explicit CNamedMoniker(std::wstring name) : CUnknown("Moniker", nullptr), m_name(std::move(name)) {}
  DECLARE_IUNKNOWN

  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == UuidOf<IMoniker>()) return GetInterface(static_cast<IMoniker*>(this), ppv);
    // Hands out the CNamedMoniker pointer itself rather than an interface face, with a reference
    // the caller must release.
    if (riid == kSelfIID) {  // lets IsEqual recognise its own kind without a cast on faith
      *ppv = this;
      AddRef();
      return S_OK;
    }
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }
  HRESULT IsEqual(IMoniker* other) override {
    if (!other) return E_INVALIDARG;
    CNamedMoniker* named = nullptr;
    // A moniker that does not answer the private id is some other implementation and is reported
    // unequal rather than failing.
    if (FAILED(other->QueryInterface(kSelfIID, reinterpret_cast<void**>(&named)))) return S_FALSE;
    // typeid keeps an item moniker and a class moniker with the same name from comparing equal.
    bool same = typeid(*named) == typeid(*this) && SameTextNoCase(named->m_name, m_name);
    named->Release();
    return same ? S_OK : S_FALSE;
  }
  HRESULT GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* displayName) override {
    return CopyToTaskMem(m_name, displayName);
  }

 protected:
  static constexpr GUID kSelfIID = MakeGuid("{8E4F3C0A-53D1-4A8E-9E3B-1D5C0B7A2F61}");
  std::wstring m_name;
};

class CItemMoniker : public CNamedMoniker {
 public:
  using CNamedMoniker::CNamedMoniker;

  // Asks the running-object table for the object registered under a moniker equal to this one, as
  // decided by IsEqual. Any lookup failure becomes MK_E_NOOBJECT.
  HRESULT BindToObject(IBindCtx*, IMoniker*, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    CComPtr<IRunningObjectTable> rot;
    if (HRESULT hr = GetRunningObjectTable(0, &rot); FAILED(hr)) return hr;
    CComPtr<IUnknown> object;
    if (FAILED(rot->GetObject(this, &object))) return MK_E_NOOBJECT;
    return object->QueryInterface(riid, ppv);
  }
  HRESULT BindToStorage(IBindCtx*, IMoniker*, REFIID, void** ppv) override {
    if (ppv) *ppv = nullptr;
    return MK_E_NOSTORAGE;
  }
};

class CClassMoniker : public CNamedMoniker {
 public:
  CClassMoniker(std::wstring name, const CLSID& clsid, IUnknown* bag)
      : CNamedMoniker(std::move(name)), m_clsid(clsid), m_bag(bag) {}

  // Each bind creates a new in-process instance; the bind context and left moniker are ignored.
  HRESULT BindToObject(IBindCtx*, IMoniker*, REFIID riid, void** ppv) override {
    return CoCreateInstance(m_clsid, nullptr, CLSCTX_INPROC_SERVER, riid, ppv);
  }
  HRESULT BindToStorage(IBindCtx*, IMoniker*, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // A moniker made without a property bag has no storage.
    if (!m_bag) return MK_E_NOSTORAGE;
    return m_bag->QueryInterface(riid, ppv);
  }

 private:
  CLSID m_clsid;
  CComPtr<IUnknown> m_bag;
};

class CEnumMoniker : public CUnknown, public IEnumMoniker {
 public:
  CEnumMoniker(std::vector<CComPtr<IMoniker>> items, size_t position)
      : CUnknown("Moniker enumerator", nullptr), m_items(std::move(items)), m_position(position) {}
  DECLARE_IUNKNOWN

  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == UuidOf<IEnumMoniker>()) return GetInterface(static_cast<IEnumMoniker*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }
  // fetched may be null only when asking for one moniker. Each copy adds a reference and advances
  // the shared position; asking for 3 with 2 left gives fetched 2 and S_FALSE.
  HRESULT Next(ULONG count, IMoniker** monikers, ULONG* fetched) override {
    if (!monikers || (count > 1 && !fetched)) return E_POINTER;
    std::lock_guard lock(m_mutex);
    ULONG n = 0;
    for (; n < count && m_position < m_items.size(); ++n, ++m_position) m_items[m_position].CopyTo(&monikers[n]);
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    std::lock_guard lock(m_mutex);
    // The position never passes the end, so the subtraction cannot wrap. With 5 items at position
    // 3, Skip(4) moves to 5 and returns S_FALSE.
    size_t left = m_items.size() - m_position;
    m_position += std::min<size_t>(count, left);
    return count <= left ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    std::lock_guard lock(m_mutex);
    m_position = 0;
    return S_OK;
  }
  HRESULT Clone(IEnumMoniker** clone) override {
    std::lock_guard lock(m_mutex);
    // Copies the list, each entry taking another reference, and the current position under the
    // lock, so the clone goes on from the same place independently.
    return CreateComObject<CEnumMoniker>(clone, m_items, m_position);
  }

 private:
  std::mutex m_mutex;
  std::vector<CComPtr<IMoniker>> m_items;
  size_t m_position;
};

}  // namespace

HRESULT CreateBindCtx(DWORD, IBindCtx** bc) { return CreateComObject<CBindCtx>(bc); }

HRESULT CreateItemMoniker(LPCOLESTR delimiter, LPCOLESTR item, IMoniker** moniker) {
  if (!item) return E_INVALIDARG;
  // The display name is the delimiter followed by the item, so "!" and "Graph" give "!Graph"; a
  // null delimiter counts as empty.
  return CreateComObject<CItemMoniker>(moniker, std::wstring(delimiter ? delimiter : L"") + item);
}

HRESULT CreateClassMoniker(LPCOLESTR displayName, REFCLSID clsid, IUnknown* propertyBag, IMoniker** moniker) {
  if (!displayName) return E_INVALIDARG;
  return CreateComObject<CClassMoniker>(moniker, std::wstring(displayName), clsid, propertyBag);
}

HRESULT CreateEnumMoniker(IMoniker* const* monikers, size_t count, IEnumMoniker** enumerator) {
  if (count && !monikers) return E_POINTER;
  // Building a CComPtr from each raw pointer takes a reference, so the caller keeps its own.
  std::vector<CComPtr<IMoniker>> items(monikers, monikers + count);
  return CreateComObject<CEnumMoniker>(enumerator, std::move(items), size_t{0});
}

// Empty when the moniker is null, the call fails or no text comes back; the task-memory text is
// freed once copied.
std::wstring MonikerDisplayName(IMoniker* moniker) {
  LPOLESTR name = nullptr;
  if (!moniker || FAILED(moniker->GetDisplayName(nullptr, nullptr, &name)) || !name) return {};
  std::wstring text = name;
  CoTaskMemFree(name);
  return text;
}
