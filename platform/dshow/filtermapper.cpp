/*
 * Registers, removes and looks up filters and categories as registry entries, and hands them out
 * as monikers. Registration encodes the caller's REGFILTER2 into a FilterData blob and writes it
 * through WriteFilterRegistration. Lookup reads every entry back with ReadFilterRegistrations,
 * decodes each blob, tests its pins against the caller's constraints and wraps the survivors with
 * CreateRegistrationMoniker. The device enumerator skips decoding and turns every entry of the
 * requested category into a moniker. Neither class keeps state between calls; everything lives in
 * the registry.
 */
#include "platform/dshow/filtermapper.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/atl/comptr.h"
#include "platform/com/classes.h"
#include "platform/dshow/filterdata.h"
#include "platform/dshow/filterreg.h"
#include "platform/win/registry.h"

namespace {

// Decoded filter data is allocated with the COM task allocator, so the smart pointer must free it
// with CoTaskMemFree rather than delete.
struct BlockDeleter {
  void operator()(BYTE* p) const { CoTaskMemFree(p); }
};
using Block = std::unique_ptr<BYTE, BlockDeleter>;

// With exact set the GUIDs must be equal. Otherwise GUID_NULL on either side is a wildcard: a pin
// registered with a null subtype matches any wanted subtype, and a wanted null subtype matches any
// registered one.
bool GuidMatches(const GUID& registered, const GUID& wanted, bool exact) {
  if (exact) return registered == wanted;
  return registered == GUID_NULL || wanted == GUID_NULL || registered == wanted;
}

// Does a pin register a type that matches one of the wanted (major, subtype) pairs?
bool PinTypesMatch(const REGFILTERPINS2& pin, DWORD cTypes, const GUID* types, bool exact) {
  // types holds cTypes (major, subtype) pairs, so 2 * cTypes GUIDs in all, and zero pairs means no
  // type constraint. Example: cTypes 1 with {video major, GUID_NULL} in non-exact mode matches any
  // pin that registers a video type.
  if (cTypes == 0) return true;
  for (UINT t = 0; t < pin.nMediaTypes; ++t) {
    const REGPINTYPES& rt = pin.lpMediaType[t];
    for (DWORD w = 0; w < cTypes; ++w)
      if (GuidMatches(*rt.clsMajorType, types[2 * w], exact) && GuidMatches(*rt.clsMinorType, types[2 * w + 1], exact))
        return true;
  }
  return false;
}

// A null category imposes nothing; otherwise a pin registered without a category never matches.
bool PinCategoryMatches(const REGFILTERPINS2& pin, const CLSID* category) {
  return !category || (pin.clsPinCategory && *pin.clsPinCategory == *category);
}

// The medium is compared byte for byte over the whole REGPINMEDIUM, so every field must be equal.
bool PinMediumMatches(const REGFILTERPINS2& pin, const REGPINMEDIUM* medium) {
  if (!medium) return true;
  for (UINT m = 0; m < pin.nMediums; ++m)
    if (std::memcmp(&pin.lpMedium[m], medium, sizeof(REGPINMEDIUM)) == 0) return true;
  return false;
}

}  // namespace

// ---- CFilterMapper2 ----

HRESULT CFilterMapper2::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  // Both interfaces are served by this one object; any other interface, IUnknown included, falls
  // to the base class.
  if (riid == IFilterMapper2::kIID) return GetInterface(static_cast<IFilterMapper2*>(this), ppv);
  if (riid == IAMFilterData::kIID) return GetInterface(static_cast<IAMFilterData*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CFilterMapper2::CreateCategory(REFCLSID clsidCategory, DWORD dwCategoryMerit, LPCWSTR Description) {
  HKEY key = nullptr;
  std::wstring path =
      L"CLSID\\" + GuidToWString(CLSID_FilterCategories) + L"\\Instance\\" + GuidToWString(clsidCategory);
  // The category becomes an entry under the filter-categories class's Instance key, named by its
  // own CLSID string.
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return E_FAIL;
  std::wstring name = Description ? Description : L"";
  std::wstring clsid = GuidToWString(clsidCategory);
  RegSetValueExW(key, L"FriendlyName", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                 static_cast<DWORD>((name.size() + 1) * sizeof(wchar_t)));
  RegSetValueExW(key, L"CLSID", 0, REG_SZ, reinterpret_cast<const BYTE*>(clsid.c_str()),
                 static_cast<DWORD>((clsid.size() + 1) * sizeof(wchar_t)));
  // Only this last write decides the returned result.
  LSTATUS status =
      RegSetValueExW(key, L"Merit", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwCategoryMerit), sizeof(DWORD));
  RegCloseKey(key);
  return status == ERROR_SUCCESS ? S_OK : E_FAIL;
}

HRESULT CFilterMapper2::UnregisterFilter(const CLSID* pclsidCategory, LPCOLESTR szInstance, REFCLSID Filter) {
  // These defaults match RegisterFilter, so a filter registered with a null category and instance
  // is removed by passing the same nulls and its CLSID.
  const CLSID& category = pclsidCategory ? *pclsidCategory : CLSID_LegacyAmFilterCategory;
  std::wstring instance = szInstance ? szInstance : GuidToWString(Filter);
  return DeleteFilterRegistration(category, instance);
}

HRESULT CFilterMapper2::RegisterFilter(REFCLSID clsidFilter, LPCWSTR Name, IMoniker** ppMoniker,
                                       const CLSID* pclsidCategory, LPCOLESTR szInstance, const REGFILTER2* prf2) {
  // Encoding happens before any key is written, so a REGFILTER2 that cannot be encoded leaves the
  // registry untouched.
  if (!Name || !prf2) return E_POINTER;
  FilterRegistration reg;
  reg.instance = szInstance ? szInstance : GuidToWString(clsidFilter);
  reg.friendlyName = Name;
  reg.clsid = clsidFilter;
  HRESULT hr = EncodeFilterData(*prf2, &reg.filterData);
  if (FAILED(hr)) return hr;
  const CLSID& category = pclsidCategory ? *pclsidCategory : CLSID_LegacyAmFilterCategory;
  hr = WriteFilterRegistration(category, reg);
  if (FAILED(hr)) return hr;
  // The moniker is optional; when requested, it describes the entry just written.
  if (ppMoniker) return CreateRegistrationMoniker(category, reg, ppMoniker);
  return S_OK;
}

// Only the legacy filter category is searched, and the unnamed flags argument is ignored.
HRESULT CFilterMapper2::EnumMatchingFilters(IEnumMoniker** ppEnum, DWORD, BOOL bExactMatch, DWORD dwMerit,
                                            BOOL bInputNeeded, DWORD cInputTypes, const GUID* pInputTypes,
                                            const REGPINMEDIUM* pMedIn, const CLSID* pPinCategoryIn, BOOL bRender,
                                            BOOL bOutputNeeded, DWORD cOutputTypes, const GUID* pOutputTypes,
                                            const REGPINMEDIUM* pMedOut, const CLSID* pPinCategoryOut) {
  if (!ppEnum) return E_POINTER;
  *ppEnum = nullptr;
  // A nonzero type count with a null array is refused before the registry is read.
  if ((cInputTypes && !pInputTypes) || (cOutputTypes && !pOutputTypes)) return E_POINTER;
  struct Match {
    DWORD merit;
    size_t order;
    FilterRegistration reg;
  };
  std::vector<Match> matches;
  std::vector<FilterRegistration> regs = ReadFilterRegistrations(CLSID_LegacyAmFilterCategory);
  for (size_t i = 0; i < regs.size(); ++i) {
    BYTE* raw = nullptr;
    // Entries without readable data cannot be matched on types; they are left out.
    if (FAILED(DecodeFilterData(regs[i].filterData.data(), regs[i].filterData.size(), &raw))) continue;
    Block block(raw);
    // The decoded block begins with a pointer to the REGFILTER2 it describes; block keeps the
    // whole allocation alive while rf is used.
    const REGFILTER2& rf = **reinterpret_cast<REGFILTER2**>(raw);
    // dwMerit is a lower bound, so a filter at exactly that merit is kept.
    if (rf.dwMerit < dwMerit) continue;
    // Rendering implies that an input pin is wanted. A side with no constraint starts satisfied,
    // so a call with every constraint empty returns every decodable filter at or above the merit.
    bool wantInput = bInputNeeded || cInputTypes || pMedIn || pPinCategoryIn || bRender;
    bool wantOutput = bOutputNeeded || cOutputTypes || pMedOut || pPinCategoryOut;
    bool inputOk = !wantInput, outputOk = !wantOutput;
    // One matching pin per side is enough; once a side is satisfied, later pins of that direction
    // are not tested. Pins without the output flag count as inputs.
    for (ULONG p = 0; p < rf.cPins2; ++p) {
      const REGFILTERPINS2& pin = rf.rgPins2[p];
      if (pin.dwFlags & REG_PINFLAG_B_OUTPUT) {
        if (!outputOk && PinTypesMatch(pin, cOutputTypes, pOutputTypes, bExactMatch) &&
            PinCategoryMatches(pin, pPinCategoryOut) && PinMediumMatches(pin, pMedOut))
          outputOk = true;
      } else if (!inputOk && PinTypesMatch(pin, cInputTypes, pInputTypes, bExactMatch) &&
                 PinCategoryMatches(pin, pPinCategoryIn) && PinMediumMatches(pin, pMedIn) &&
                 (!bRender || (pin.dwFlags & REG_PINFLAG_B_RENDERER))) {
        inputOk = true;
      }
    }
    // regs[i] is moved out because it is not read again; i is kept to break merit ties.
    if (inputOk && outputOk) matches.push_back(Match{rf.dwMerit, i, std::move(regs[i])});
  }
  // Highest merit first; equal merits keep registry order.
  std::sort(matches.begin(), matches.end(),
            [](const Match& a, const Match& b) { return a.merit != b.merit ? a.merit > b.merit : a.order < b.order; });
  std::vector<IMoniker*> monikers;
  HRESULT hr = S_OK;
  for (Match& m : matches) {
    IMoniker* moniker = nullptr;
    hr = CreateRegistrationMoniker(CLSID_LegacyAmFilterCategory, m.reg, &moniker);
    // On the first failure, no enumerator is built from the partial list; the error is returned
    // after what was made is released.
    if (FAILED(hr)) break;
    monikers.push_back(moniker);
  }
  if (SUCCEEDED(hr)) hr = CreateEnumMoniker(monikers.data(), monikers.size(), ppEnum);
  // The references taken here are dropped in every case, whether the enumerator was built or
  // creation failed.
  for (IMoniker* m : monikers) m->Release();
  return hr;
}

HRESULT CFilterMapper2::ParseFilterData(BYTE* rgbFilterData, ULONG cb, BYTE** prgbRegFilter2) {
  if (!rgbFilterData || !prgbRegFilter2) return E_POINTER;
  // The returned block comes from the same decoder that EnumMatchingFilters uses, and the caller
  // frees it with CoTaskMemFree.
  return DecodeFilterData(rgbFilterData, cb, prgbRegFilter2);
}

HRESULT CFilterMapper2::CreateFilterData(REGFILTER2* prf2, BYTE** prgbFilterData, ULONG* pcb) {
  if (!prf2 || !prgbFilterData || !pcb) return E_POINTER;
  std::vector<BYTE> bytes;
  HRESULT hr = EncodeFilterData(*prf2, &bytes);
  if (FAILED(hr)) return hr;
  *prgbFilterData = static_cast<BYTE*>(CoTaskMemAlloc(bytes.size()));
  if (!*prgbFilterData) return E_OUTOFMEMORY;
  std::memcpy(*prgbFilterData, bytes.data(), bytes.size());
  *pcb = static_cast<ULONG>(bytes.size());
  return S_OK;
}

// ---- CSystemDeviceEnum ----

HRESULT CSystemDeviceEnum::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == ICreateDevEnum::kIID) return GetInterface(static_cast<ICreateDevEnum*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CSystemDeviceEnum::CreateClassEnumerator(REFCLSID clsidDeviceClass, IEnumMoniker** ppEnumMoniker, DWORD) {
  if (!ppEnumMoniker) return E_POINTER;
  *ppEnumMoniker = nullptr;
  std::vector<FilterRegistration> regs = ReadFilterRegistrations(clsidDeviceClass);
  // An absent or empty category gives S_FALSE with a null enumerator rather than an empty one.
  if (regs.empty()) return S_FALSE;
  std::vector<IMoniker*> monikers;
  HRESULT hr = S_OK;
  for (FilterRegistration& reg : regs) {
    IMoniker* moniker = nullptr;
    hr = CreateRegistrationMoniker(clsidDeviceClass, reg, &moniker);
    if (FAILED(hr)) break;
    monikers.push_back(moniker);
  }
  if (SUCCEEDED(hr)) hr = CreateEnumMoniker(monikers.data(), monikers.size(), ppEnumMoniker);
  for (IMoniker* m : monikers) m->Release();
  return hr;
}
