/*
 * Keeps a process-wide table of objects registered under monikers, keyed by cookies taken from a
 * rising counter. Each call to GetRunningObjectTable returns a new COM object, but all of them
 * read and change the single Table returned by TheTable. Comparing monikers calls IsEqual, so the
 * methods copy names or registrations out under the lock and compare the copies with the lock
 * released.
 */
#include "platform/com/rot.h"

#include <map>
#include <mutex>
#include <vector>

#include "platform/com/comptr.h"
#include "platform/com/object.h"

namespace {

// Both smart pointers hold references, so the object and its moniker stay alive until Revoke
// removes the entry.
struct Registration {
  CComPtr<IUnknown> object;
  CComPtr<IMoniker> name;
};

// One table per process, alive for the whole run; the COM face over it is a fresh object per call.
struct Table {
  std::mutex mutex;
  std::map<DWORD, Registration> entries;
  // Starts at 1, so the first cookies handed out differ from the 0 that Register stores before it
  // succeeds.
  DWORD nextCookie = 1;
};

Table& TheTable() {
  static Table* table = new Table;  // never destroyed: registrations may outlive static teardown
  return *table;
}

// Pointer equality is checked before IsEqual is called; any IsEqual result other than S_OK counts
// as different.
bool SameName(IMoniker* a, IMoniker* b) { return a == b || a->IsEqual(b) == S_OK; }

class CRunningObjectTable : public CUnknown, public IRunningObjectTable {
 public:
  CRunningObjectTable() : CUnknown("Running object table", nullptr) {}
  DECLARE_IUNKNOWN

  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == UuidOf<IRunningObjectTable>()) return GetInterface(static_cast<IRunningObjectTable*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }

  HRESULT Register(DWORD, IUnknown* object, IMoniker* name, DWORD* cookie) override {
    if (!object || !name || !cookie) return E_INVALIDARG;
    *cookie = 0;
    auto& t = TheTable();
    // Comparing monikers calls into them, so collect the names first and compare unlocked.
    std::vector<CComPtr<IMoniker>> names = Names();
    // A duplicate only changes the return code: the new registration is still added under its own
    // cookie.
    bool duplicate = false;
    for (auto& n : names) duplicate = duplicate || SameName(n, name);
    std::lock_guard lock(t.mutex);
    DWORD c = t.nextCookie++;
    t.entries.emplace(c, Registration{object, name});
    *cookie = c;
    return duplicate ? MK_S_MONIKERALREADYREGISTERED : S_OK;
  }

  HRESULT Revoke(DWORD cookie) override {
    // Declared before the lock guard so it is destroyed after the guard. Releasing the object and
    // moniker may run their destructors, and those then run with the table unlocked.
    Registration removed;  // released after the lock
    auto& t = TheTable();
    std::lock_guard lock(t.mutex);
    auto it = t.entries.find(cookie);
    if (it == t.entries.end()) return E_INVALIDARG;
    removed = std::move(it->second);
    t.entries.erase(it);
    return S_OK;
  }

  HRESULT IsRunning(IMoniker* name) override {
    if (!name) return E_INVALIDARG;
    CComPtr<IUnknown> object;
    // Only whether a match exists matters here; the found reference is dropped.
    return Find(name, object) ? S_OK : S_FALSE;
  }

  HRESULT GetObject(IMoniker* name, IUnknown** object) override {
    if (!name || !object) return E_INVALIDARG;
    *object = nullptr;
    CComPtr<IUnknown> found;
    if (!Find(name, found)) return MK_E_UNAVAILABLE;
    *object = found.Detach();
    return S_OK;
  }

  HRESULT EnumRunning(IEnumMoniker** enumerator) override {
    // Names copies the monikers under the lock. raw holds plain pointers into that copy, which
    // lives until the call returns.
    std::vector<CComPtr<IMoniker>> names = Names();
    std::vector<IMoniker*> raw(names.begin(), names.end());
    return CreateEnumMoniker(raw.data(), raw.size(), enumerator);
  }

 private:
  static std::vector<CComPtr<IMoniker>> Names() {
    auto& t = TheTable();
    std::lock_guard lock(t.mutex);
    std::vector<CComPtr<IMoniker>> names;
    for (auto& [c, r] : t.entries) names.push_back(r.name);
    return names;
  }
  // The object of the first registration under an equal name.
  static bool Find(IMoniker* name, CComPtr<IUnknown>& object) {
    // Copying each Registration adds references, so an entry revoked during the compare still has
    // a live object and moniker.
    std::vector<Registration> snapshot;
    {
      auto& t = TheTable();
      std::lock_guard lock(t.mutex);
      for (auto& [c, r] : t.entries) snapshot.push_back(r);
    }
    // std::map iterates in cookie order, so the earliest registration under an equal name wins.
    for (auto& r : snapshot)
      if (SameName(r.name, name)) {
        object = r.object;
        return true;
      }
    return false;
  }
};

}  // namespace

HRESULT GetRunningObjectTable(DWORD, IRunningObjectTable** table) {
  return CreateComObject<CRunningObjectTable>(table);
}
