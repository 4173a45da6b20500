// Filter registrations in the registry: HKEY_CLASSES_ROOT\CLSID\{category}\Instance\{instance}
// with "FriendlyName", "CLSID" and "FilterData", read back as monikers over property bags.
#pragma once

#include <string>
#include <vector>

#include "platform/com/moniker.h"
#include "platform/dshow/mapper.h"

struct FilterRegistration {
  std::wstring instance;  // the instance key's name
  std::wstring friendlyName;
  CLSID clsid = GUID_NULL;
  std::vector<BYTE> filterData;  // empty when the entry has none
};

// Writes an entry (creating the keys) and, for the filter's class, CLSID\{clsid} with its name.
HRESULT WriteFilterRegistration(REFCLSID category, const FilterRegistration& reg);
HRESULT DeleteFilterRegistration(REFCLSID category, const std::wstring& instance);
// Every entry of a category, in key order; an absent category gives none.
std::vector<FilterRegistration> ReadFilterRegistrations(REFCLSID category);
// A moniker whose storage is a property bag with the entry's values and whose object is the class.
HRESULT CreateRegistrationMoniker(REFCLSID category, const FilterRegistration& reg, IMoniker** moniker);
