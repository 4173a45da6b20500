/*
 * Stores filter registrations as registry keys and reads them back, converting the registry's
 * Win32 status codes into HRESULTs. Each entry lives at CLSID\{category}\Instance\{instance} with
 * a string FriendlyName, a string CLSID and an optional binary FilterData. Reading tolerates
 * missing or mistyped values and returns whatever it finds, while writing stops at the first
 * failure. CreateRegistrationMoniker turns an entry into a moniker whose property bag holds the
 * same three values.
 */
#include "platform/dshow/filterreg.h"

#include <cstring>

#include "platform/atl/comptr.h"
#include "platform/com/propbag.h"
#include "platform/win/registry.h"
#include "platform/win/text.h"

namespace {

// Gives CLSID\, the category's GUID string, then \Instance: the parent key of every entry in that
// category.
std::wstring InstanceKeyPath(REFCLSID category) { return L"CLSID\\" + GuidToWString(category) + L"\\Instance"; }

// The registry gives Win32 codes; callers see HRESULTs.
HRESULT FromStatus(LSTATUS status) { return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status); }

// The byte count includes the terminating NUL, so "ab" is stored as 6 bytes.
HRESULT SetString(HKEY key, LPCWSTR name, const std::wstring& value) {
  return FromStatus(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))));
}

// The first query only reads the value's size and type; anything other than REG_SZ is refused.
bool QueryString(HKEY key, LPCWSTR name, std::wstring* value) {
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ) return false;
  // One extra zeroed character guarantees termination even when the stored string lacks its NUL.
  std::vector<BYTE> buffer(size + sizeof(wchar_t), 0);
  if (RegQueryValueExW(key, name, nullptr, &type, buffer.data(), &size) != ERROR_SUCCESS) return false;
  *value = reinterpret_cast<const wchar_t*>(buffer.data());
  return true;
}

bool QueryBinary(HKEY key, LPCWSTR name, std::vector<BYTE>* value) {
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_BINARY) return false;
  value->assign(size, 0);
  // A zero-length blob is a valid empty value and needs no second read.
  if (size == 0) return true;
  return RegQueryValueExW(key, name, nullptr, &type, value->data(), &size) == ERROR_SUCCESS;
}

}  // namespace

HRESULT WriteFilterRegistration(REFCLSID category, const FilterRegistration& reg) {
  HKEY key = nullptr;
  std::wstring path = InstanceKeyPath(category) + L"\\" + reg.instance;
  HRESULT hr = FromStatus(
      RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
  if (FAILED(hr)) return hr;
  hr = SetString(key, L"FriendlyName", reg.friendlyName);
  if (SUCCEEDED(hr)) hr = SetString(key, L"CLSID", GuidToWString(reg.clsid));
  // An empty filterData writes no FilterData value, so such an entry reads back with an empty
  // vector.
  if (SUCCEEDED(hr) && !reg.filterData.empty())
    hr = FromStatus(RegSetValueExW(key, L"FilterData", 0, REG_BINARY, reg.filterData.data(),
                                   static_cast<DWORD>(reg.filterData.size())));
  RegCloseKey(key);
  if (FAILED(hr)) return hr;
  // The class itself, named as the filter.
  HKEY classKey = nullptr;
  // The class key gets the friendly name as its default value, which is the null value name.
  std::wstring classPath = L"CLSID\\" + GuidToWString(reg.clsid);
  hr = FromStatus(RegCreateKeyExW(HKEY_CLASSES_ROOT, classPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &classKey, nullptr));
  if (FAILED(hr)) return hr;
  hr = SetString(classKey, nullptr, reg.friendlyName);
  RegCloseKey(classKey);
  return hr;
}

HRESULT DeleteFilterRegistration(REFCLSID category, const std::wstring& instance) {
  // The path is converted to UTF-8 for the narrow-character delete, which removes the entry key
  // together with all its subkeys.
  std::string path = WideToUtf8String(InstanceKeyPath(category) + L"\\" + instance);
  return FromStatus(RegDeleteTreeA(HKEY_CLASSES_ROOT, path.c_str()));
}

std::vector<FilterRegistration> ReadFilterRegistrations(REFCLSID category) {
  std::vector<FilterRegistration> out;
  HKEY instances = nullptr;
  // A missing Instance key gives an empty list, not an error.
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, InstanceKeyPath(category).c_str(), 0, KEY_READ, &instances) != ERROR_SUCCESS)
    return out;
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];
    DWORD length = 256;
    LSTATUS status = RegEnumKeyExW(instances, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    // Names longer than 255 characters do not fit the buffer and are skipped while the index still
    // advances; any other failure, including running out of keys, ends the walk.
    if (status == ERROR_MORE_DATA) continue;  // no registration has such a long name
    if (status != ERROR_SUCCESS) break;
    HKEY entry = nullptr;
    // An entry that cannot be opened is skipped. One whose values cannot be read is still
    // returned, with an empty name, GUID_NULL as its CLSID, or no filter data.
    if (RegOpenKeyExW(instances, name, 0, KEY_READ, &entry) != ERROR_SUCCESS) continue;
    FilterRegistration reg;
    reg.instance = name;
    std::wstring clsid;
    QueryString(entry, L"FriendlyName", &reg.friendlyName);
    if (QueryString(entry, L"CLSID", &clsid)) GuidFromWString(clsid, &reg.clsid);
    QueryBinary(entry, L"FilterData", &reg.filterData);
    RegCloseKey(entry);
    out.push_back(std::move(reg));
  }
  RegCloseKey(instances);
  return out;
}

HRESULT CreateRegistrationMoniker(REFCLSID category, const FilterRegistration& reg, IMoniker** moniker) {
  if (!moniker) return E_POINTER;
  CComPtr<IPropertyBag> bag;
  HRESULT hr = CreateMemoryPropertyBag(&bag);
  if (FAILED(hr)) return hr;
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(reg.friendlyName.c_str());
  hr = bag->Write(L"FriendlyName", &v);
  // VariantClear frees each string or array once it has been written, so v can be reused for the
  // next value.
  VariantClear(&v);
  if (SUCCEEDED(hr)) {
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(GuidToWString(reg.clsid).c_str());
    hr = bag->Write(L"CLSID", &v);
    VariantClear(&v);
  }
  if (SUCCEEDED(hr) && !reg.filterData.empty()) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(reg.filterData.size()));
    void* bytes = nullptr;
    // Failing to create or lock the array is reported as out of memory.
    if (!array || FAILED(SafeArrayAccessData(array, &bytes))) {
      if (array) SafeArrayDestroy(array);
      return E_OUTOFMEMORY;
    }
    std::memcpy(bytes, reg.filterData.data(), reg.filterData.size());
    SafeArrayUnaccessData(array);
    v.vt = VT_ARRAY | VT_UI1;
    v.parray = array;
    hr = bag->Write(L"FilterData", &v);
    VariantClear(&v);
  }
  if (FAILED(hr)) return hr;
  // The display name takes the form @device:sw:{category}\instance.
  std::wstring display = L"@device:sw:" + GuidToWString(category) + L"\\" + reg.instance;
  return CreateClassMoniker(display.c_str(), reg.clsid, bag, moniker);
}
