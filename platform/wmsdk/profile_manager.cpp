// The profile manager of the "WMVCore.dll" entry points: the system profiles of version 8.
#include <new>

#include "platform/com/unknown.h"
#include "platform/wmsdk/profiles.h"

namespace {

// The manager has no fields, so every answer comes from the shared system profile table, and any
// number of managers can exist at once.
class CWMProfileManager : public CUnknown, public IWMProfileManager2 {
 public:
  CWMProfileManager() : CUnknown("CWMProfileManager", nullptr) {}
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IWMProfileManager::kIID || riid == IWMProfileManager2::kIID)
      return GetInterface(static_cast<IWMProfileManager2*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }
  HRESULT GetSystemProfileCount(DWORD* pcProfiles) override {
    if (!pcProfiles) return E_POINTER;
    *pcProfiles = static_cast<DWORD>(wmsdk::SystemProfiles().size());
    return S_OK;
  }
  // CreateSystemProfile checks the index and answers E_INVALIDARG past the table's end. Otherwise
  // each call gives a new profile object.
  HRESULT LoadSystemProfile(DWORD dwProfileIndex, IWMProfile** ppProfile) override {
    return wmsdk::CreateSystemProfile(dwProfileIndex, ppProfile);
  }
  HRESULT GetSystemProfileVersion(WMT_VERSION* pdwVersion) override {
    if (!pdwVersion) return E_POINTER;
    *pdwVersion = WMT_VER_8_0;
    return S_OK;
  }
  // Only the version-8 table exists here.
  HRESULT SetSystemProfileVersion(WMT_VERSION dwVersion) override {
    // Any other version gives E_NOTIMPL. There is no stored version, so nothing changes either
    // way.
    return dwVersion == WMT_VER_8_0 ? S_OK : E_NOTIMPL;
  }
};

}  // namespace

HRESULT WMCreateProfileManager(IWMProfileManager** ppProfileManager) {
  if (!ppProfileManager) return E_POINTER;
  // The reference taken here is the one handed to the caller, who must release it.
  auto* obj = new (std::nothrow) CWMProfileManager;
  if (!obj) return E_OUTOFMEMORY;
  obj->NonDelegatingAddRef();
  *ppProfileManager = obj;
  return S_OK;
}
