/*
 * Keeps named VARIANT values in memory behind IPropertyBag. Each name is lowercased before it keys
 * the map, so "FriendlyName" and "friendlyname" reach one entry. Each entry owns its variant
 * through StoredVariant, which clears the variant when the entry is destroyed. Write copies the
 * value outside the lock and swaps it in under the lock; Read copies or converts the stored value
 * into the caller's variant while holding the lock.
 */
#include "platform/com/propbag.h"

#include <cwctype>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/com/object.h"

namespace {

// Lowers each character with towlower, so the result follows the current C locale's wide-character
// mapping.
std::wstring Folded(LPCOLESTR name) {
  std::wstring s = name;
  for (auto& c : s) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return s;
}

// Owns one VARIANT for its lifetime.
struct StoredVariant {
  StoredVariant() { VariantInit(&value); }
  StoredVariant(const StoredVariant&) = delete;
  StoredVariant& operator=(const StoredVariant&) = delete;
  ~StoredVariant() { VariantClear(&value); }
  VARIANT value;
};

class CMemoryPropertyBag : public CUnknown, public IPropertyBag {
 public:
  CMemoryPropertyBag() : CUnknown("Memory property bag", nullptr) {}
  DECLARE_IUNKNOWN

  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == UuidOf<IPropertyBag>()) return GetInterface(static_cast<IPropertyBag*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }

  HRESULT Read(LPCOLESTR propName, VARIANT* var, IErrorLog*) override {
    if (!propName || !var) return E_POINTER;
    std::lock_guard lock(m_mutex);
    auto it = m_values.find(Folded(propName));
    if (it == m_values.end()) return E_INVALIDARG;
    const VARIANT& stored = it->second.value;
    // The requested type is taken before VariantInit wipes it. A stored VT_I4 read with vt set to
    // VT_BSTR goes through VariantChangeType; read with VT_EMPTY or VT_I4, it is a plain copy.
    VARTYPE wanted = var->vt;
    // The caller's variant holds no value yet, only the type it asks for.
    VariantInit(var);
    if (wanted == VT_EMPTY || wanted == stored.vt) return VariantCopy(var, &stored);
    return VariantChangeType(var, &stored, 0, wanted);
  }

  HRESULT Write(LPCOLESTR propName, VARIANT* var) override {
    if (!propName || !var) return E_POINTER;
    // The copy is made before the lock is taken, so a failed copy leaves the bag unchanged.
    auto stored = std::make_unique<StoredVariant>();
    if (HRESULT hr = VariantCopy(&stored->value, var); FAILED(hr)) return hr;
    std::lock_guard lock(m_mutex);
    // operator[] makes an empty entry for a new name. `stored` is declared before the lock, so it
    // is destroyed after the lock is released and clears the old value with the table unlocked.
    std::swap(m_values[Folded(propName)].value, stored->value);  // the old value leaves with `stored`
    return S_OK;
  }

 private:
  std::mutex m_mutex;
  std::map<std::wstring, StoredVariant> m_values;
};

}  // namespace

HRESULT CreateMemoryPropertyBag(IPropertyBag** bag) { return CreateComObject<CMemoryPropertyBag>(bag); }
