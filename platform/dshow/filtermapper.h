// The filter mapper (CLSID_FilterMapper2: IFilterMapper2 and IAMFilterData) and the system
// device enumerator (CLSID_SystemDeviceEnum: ICreateDevEnum), both over the registry.
#pragma once

#include "platform/dshow/mapper.h"

// A COM object that serves both IFilterMapper2 and IAMFilterData from a single CUnknown, so one
// reference count covers both interfaces.
class CFilterMapper2 : public CUnknown, public IFilterMapper2, public IAMFilterData {
 public:
  // pUnk is passed on as the outer unknown for aggregation; phr is left untouched.
  CFilterMapper2(IUnknown* pUnk, HRESULT* phr) : CUnknown("Filter mapper", pUnk) {}
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT CreateCategory(REFCLSID clsidCategory, DWORD dwCategoryMerit, LPCWSTR Description) override;
  HRESULT UnregisterFilter(const CLSID* pclsidCategory, LPCOLESTR szInstance, REFCLSID Filter) override;
  HRESULT RegisterFilter(REFCLSID clsidFilter, LPCWSTR Name, IMoniker** ppMoniker, const CLSID* pclsidCategory,
                         LPCOLESTR szInstance, const REGFILTER2* prf2) override;
  // dwFlags is accepted for the interface but never consulted by the implementation.
  HRESULT EnumMatchingFilters(IEnumMoniker** ppEnum, DWORD dwFlags, BOOL bExactMatch, DWORD dwMerit, BOOL bInputNeeded,
                              DWORD cInputTypes, const GUID* pInputTypes, const REGPINMEDIUM* pMedIn,
                              const CLSID* pPinCategoryIn, BOOL bRender, BOOL bOutputNeeded, DWORD cOutputTypes,
                              const GUID* pOutputTypes, const REGPINMEDIUM* pMedOut,
                              const CLSID* pPinCategoryOut) override;

  HRESULT ParseFilterData(BYTE* rgbFilterData, ULONG cb, BYTE** prgbRegFilter2) override;
  HRESULT CreateFilterData(REGFILTER2* prf2, BYTE** prgbFilterData, ULONG* pcb) override;
};

// Enumerates one registry category at a time as monikers; it shares the registration format with
// CFilterMapper2 but no state.
class CSystemDeviceEnum : public CUnknown, public ICreateDevEnum {
 public:
  CSystemDeviceEnum(IUnknown* pUnk, HRESULT* phr) : CUnknown("System device enumerator", pUnk) {}
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  // dwFlags is not consulted, and an empty category yields S_FALSE.
  HRESULT CreateClassEnumerator(REFCLSID clsidDeviceClass, IEnumMoniker** ppEnumMoniker, DWORD dwFlags) override;
};
