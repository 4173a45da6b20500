// Filter registration: merits, the REGFILTER2 description of a filter and its pins, the mapper
// that finds filters by media type, the parser of the registry's "FilterData" bytes and the
// device enumerator of filter categories.
#pragma once

#include "platform/com/moniker.h"
#include "platform/dshow/strmif.h"

inline constexpr DWORD MERIT_PREFERRED = 0x800000;
inline constexpr DWORD MERIT_NORMAL = 0x600000;
inline constexpr DWORD MERIT_UNLIKELY = 0x400000;
inline constexpr DWORD MERIT_DO_NOT_USE = 0x200000;
inline constexpr DWORD MERIT_SW_COMPRESSOR = 0x100000;
inline constexpr DWORD MERIT_HW_COMPRESSOR = 0x100050;

struct REGPINTYPES {
  const CLSID* clsMajorType;
  const CLSID* clsMinorType;
};

struct REGPINMEDIUM {
  CLSID clsMedium;
  DWORD dw1;
  DWORD dw2;
};

// Version 1 pin description.
struct REGFILTERPINS {
  LPWSTR strName;
  BOOL bRendered;
  BOOL bOutput;
  BOOL bZero;
  BOOL bMany;
  const CLSID* clsConnectsToFilter;
  const WCHAR* strConnectsToPin;
  UINT nMediaTypes;
  const REGPINTYPES* lpMediaType;
};

inline constexpr DWORD REG_PINFLAG_B_ZERO = 0x1;
inline constexpr DWORD REG_PINFLAG_B_RENDERER = 0x2;
inline constexpr DWORD REG_PINFLAG_B_MANY = 0x4;
inline constexpr DWORD REG_PINFLAG_B_OUTPUT = 0x8;

// Version 2 pin description.
struct REGFILTERPINS2 {
  DWORD dwFlags;
  UINT cInstances;
  UINT nMediaTypes;
  const REGPINTYPES* lpMediaType;
  UINT nMediums;
  const REGPINMEDIUM* lpMedium;
  const CLSID* clsPinCategory;
};

struct REGFILTER2 {
  DWORD dwVersion;  // 1: rgPins, 2: rgPins2
  DWORD dwMerit;
  union {
    struct {
      ULONG cPins;
      const REGFILTERPINS* rgPins;
    };
    struct {
      ULONG cPins2;
      const REGFILTERPINS2* rgPins2;
    };
  };
};

struct IFilterMapper2 : IUnknown {
  SCISSEL_INTERFACE_IID("B79BB0B0-33C1-11D1-ABE1-00A0C905F375");
  virtual HRESULT CreateCategory(REFCLSID clsidCategory, DWORD dwCategoryMerit, LPCWSTR Description) = 0;
  virtual HRESULT UnregisterFilter(const CLSID* pclsidCategory, LPCOLESTR szInstance, REFCLSID Filter) = 0;
  // Writes the filter under its category (CLSID_LegacyAmFilterCategory when null) with its
  // "FriendlyName", "CLSID" and "FilterData" values; *ppMoniker (optional) names the new entry.
  virtual HRESULT RegisterFilter(REFCLSID clsidFilter, LPCWSTR Name, IMoniker** ppMoniker, const CLSID* pclsidCategory,
                                 LPCOLESTR szInstance, const REGFILTER2* prf2) = 0;
  // Monikers of the legacy-category filters whose merit is at least dwMerit and whose pins match;
  // input/output types are (major, subtype) pairs, GUID_NULL matching anything unless bExactMatch.
  virtual HRESULT EnumMatchingFilters(IEnumMoniker** ppEnum, DWORD dwFlags, BOOL bExactMatch, DWORD dwMerit,
                                      BOOL bInputNeeded, DWORD cInputTypes, const GUID* pInputTypes,
                                      const REGPINMEDIUM* pMedIn, const CLSID* pPinCategoryIn, BOOL bRender,
                                      BOOL bOutputNeeded, DWORD cOutputTypes, const GUID* pOutputTypes,
                                      const REGPINMEDIUM* pMedOut, const CLSID* pPinCategoryOut) = 0;
};

struct IAMFilterData : IUnknown {
  SCISSEL_INTERFACE_IID("97F7C4D4-547B-4A5F-8332-536430AD2E4D");
  // *prgbRegFilter2 receives one CoTaskMemAlloc'ed block that starts with a REGFILTER2* pointing
  // into the same block (pins, types and GUIDs follow); CoTaskMemFree releases all of it.
  virtual HRESULT ParseFilterData(BYTE* rgbFilterData, ULONG cb, BYTE** prgbRegFilter2) = 0;
  // The registry's binary form of a description; *pRegFilterData is CoTaskMemAlloc'ed.
  virtual HRESULT CreateFilterData(REGFILTER2* prf2, BYTE** prgbFilterData, ULONG* pcb) = 0;
};

inline constexpr DWORD CDEF_CLASS_DEFAULT = 0x1;
inline constexpr DWORD CDEF_BYPASS_CLASS_MANAGER = 0x2;

struct ICreateDevEnum : IUnknown {
  SCISSEL_INTERFACE_IID("29840822-5B84-11D0-BD3B-00A0C911CE86");
  // S_FALSE and a null enumerator when the category is empty or absent.
  virtual HRESULT CreateClassEnumerator(REFCLSID clsidDeviceClass, IEnumMoniker** ppEnumMoniker, DWORD dwFlags) = 0;
};

inline constexpr const GUID& IID_IFilterMapper2 = IFilterMapper2::kIID;
inline constexpr const GUID& IID_IAMFilterData = IAMFilterData::kIID;
inline constexpr const GUID& IID_ICreateDevEnum = ICreateDevEnum::kIID;
