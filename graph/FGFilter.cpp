/*
 * Builds descriptors of candidate filters and creates the filters they describe. Media types are
 * kept as a flat list of (major, subtype) pairs, which AcceptsTypes compares pair by pair.
 * ReadFilterData first tries the system mapper's parser and falls back to ParseFilterDataBytes. A
 * CFGFilterRegistry takes its name, class id and FilterData either from a moniker's property bag
 * or from the registry keys of its class. It applies its merit argument last, and CreateFilter
 * then binds the moniker or creates the class by id.
 */
#include "graph/FGFilter.h"

#include "graph/FilterData.h"
#include "graph/RegistryRead.h"
#include "graph/SourceTypes.h"
#include "platform/com/classes.h"
#include "platform/dshow/mapper.h"

#include "platform/com/moniker.h"
#include "platform/com/propbag.h"

CFGFilter::CFGFilter(const CLSID& clsid, const std::wstring& name, ULONGLONG merit)
    : m_clsid(clsid), m_name(name), m_merit(merit) {}

void CFGFilter::AddMediaType(const GUID& major, const GUID& subtype) {
  // Both GUIDs are pushed together, so the vector always has an even length.
  m_types.push_back(major);
  m_types.push_back(subtype);
}

namespace {

bool Matches(const GUID& mine, const GUID& requested, bool exact) {
  // When exact, GUID_NULL never matches, not even another GUID_NULL.
  if (exact) return mine == requested && mine != GUID_NULL;
  // For example, a registered (Video, GUID_NULL) accepts a requested (Video, RGB24).
  return mine == GUID_NULL || requested == GUID_NULL || mine == requested;
}

}  // namespace

bool CFGFilter::AcceptsTypes(const std::vector<GUID>& requested, bool exact) const {
  // One matching pair on each side is enough. The i + 1 bound drops a trailing odd element.
  for (size_t i = 0; i + 1 < m_types.size(); i += 2)
    for (size_t j = 0; j + 1 < requested.size(); j += 2)
      if (Matches(m_types[i], requested[j], exact) && Matches(m_types[i + 1], requested[j + 1], exact)) return true;
  return false;
}

namespace {

// The mapper's own parser: merit and input types of a version 1 or 2 description.
bool ReadFilterDataThroughMapper(const BYTE* data, size_t size, ULONGLONG* merit, std::vector<GUID>* types) {
  // ParseFilterData takes a ULONG length, so a larger buffer cannot be passed to it.
  if (size > 0xFFFFFFFFu) return false;
  CComPtr<IAMFilterData> pFD;
  if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_ALL, IID_IAMFilterData,
                              reinterpret_cast<void**>(&pFD))))
    return false;
  BYTE* block = nullptr;
  if (FAILED(pFD->ParseFilterData(const_cast<BYTE*>(data), static_cast<ULONG>(size), &block)) || !block) return false;

  // The decoded block starts with a pointer to the REGFILTER2 inside it, and the whole block is
  // freed at once below.
  const REGFILTER2* prf = *reinterpret_cast<REGFILTER2**>(block);
  if (prf) {
    *merit = WithRegisteredMerit(*merit, prf->dwMerit);
    auto addTypes = [types](UINT count, const REGPINTYPES* pinTypes) {
      for (UINT t = 0; pinTypes && t < count; ++t) {
        // The first type with a missing major or minor GUID ends that pin's list, and the types
        // after it are dropped.
        if (!pinTypes[t].clsMajorType || !pinTypes[t].clsMinorType) break;
        types->push_back(*pinTypes[t].clsMajorType);
        types->push_back(*pinTypes[t].clsMinorType);
      }
    };
    // Only input pins give types. Version 1 marks output pins with bOutput, and version 2 with
    // REG_PINFLAG_B_OUTPUT.
    if (prf->dwVersion == 1) {
      for (ULONG p = 0; prf->rgPins && p < prf->cPins; ++p)
        if (!prf->rgPins[p].bOutput) addTypes(prf->rgPins[p].nMediaTypes, prf->rgPins[p].lpMediaType);
    } else if (prf->dwVersion == 2) {
      for (ULONG p = 0; prf->rgPins2 && p < prf->cPins2; ++p)
        if (!(prf->rgPins2[p].dwFlags & REG_PINFLAG_B_OUTPUT))
          addTypes(prf->rgPins2[p].nMediaTypes, prf->rgPins2[p].lpMediaType);
    }
  }
  CoTaskMemFree(block);
  return true;
}

}  // namespace

void CFGFilter::ReadFilterData(const BYTE* data, size_t size) {
  if (!data) return;
  // Once the mapper parses the bytes, the fallback is skipped even if the block holds no filter.
  // The mapper path appends to m_types.
  if (ReadFilterDataThroughMapper(data, size, &m_merit, &m_types)) return;
  CFilterDataInfo info;
  if (!ParseFilterDataBytes(data, size, &info)) return;
  m_merit = WithRegisteredMerit(m_merit, info.merit);
  // The fallback replaces the types instead of appending to them.
  m_types = std::move(info.inputTypes);
}

// ---- CFGFilterRegistry ----

namespace {

const wchar_t kFilterInstances[] = L"CLSID\\{083863F1-70DE-11d0-BD40-00A0C911CE86}\\Instance";

}  // namespace

CFGFilterRegistry::CFGFilterRegistry(IMoniker* pMoniker, ULONGLONG merit) : CFGFilter(GUID_NULL, L"", merit) {
  m_pMoniker = pMoniker;
  if (m_pMoniker) {
    m_displayName = MonikerDisplayName(m_pMoniker);
    // The display name serves as the name until a FriendlyName is read.
    m_name = m_displayName;
    CComPtr<IPropertyBag> pPB;
    if (SUCCEEDED(m_pMoniker->BindToStorage(nullptr, nullptr, IPropertyBag::kIID, reinterpret_cast<void**>(&pPB))) &&
        pPB) {
      VARIANT var;
      VariantInit(&var);
      if (SUCCEEDED(pPB->Read(L"FriendlyName", &var, nullptr)) && var.vt == VT_BSTR && var.bstrVal)
        m_name = var.bstrVal;
      // Clearing between reads frees any previous string and leaves the variant empty for the next
      // Read.
      VariantClear(&var);
      if (SUCCEEDED(pPB->Read(L"CLSID", &var, nullptr)) && var.vt == VT_BSTR && var.bstrVal)
        m_clsid = ClsidFromText(var.bstrVal);
      VariantClear(&var);
      if (SUCCEEDED(pPB->Read(L"FilterData", &var, nullptr)) && var.vt == (VT_ARRAY | VT_UI1) && var.parray) {
        LONG lower = 0, upper = -1;
        BYTE* bytes = nullptr;
        if (SUCCEEDED(SafeArrayGetLBound(var.parray, 1, &lower)) &&
            SUCCEEDED(SafeArrayGetUBound(var.parray, 1, &upper)) && upper >= lower &&
            SUCCEEDED(SafeArrayAccessData(var.parray, reinterpret_cast<void**>(&bytes)))) {
          // The length is computed in 64 bits: bounds 0..9 give 10 bytes. Access to the data is
          // released right after the bytes are read.
          ReadFilterData(bytes, static_cast<size_t>(static_cast<LONGLONG>(upper) - lower + 1));
          SafeArrayUnaccessData(var.parray);
        }
      }
      VariantClear(&var);
    }
  }
  // This runs last so that an explicit merit overrides the one from FilterData. FGMERIT_DO_USE
  // leaves the registered merit in place.
  ApplyMeritArgument(merit);
}

CFGFilterRegistry::CFGFilterRegistry(const CLSID& clsid, ULONGLONG merit) : CFGFilter(clsid, L"", merit) {
  if (m_clsid == GUID_NULL) return;
  const std::wstring clsidText = ClsidKeyName(m_clsid);

  CGraphRegKey classKey;
  std::wstring text;
  // The class key's default value names the filter, and the instance's FriendlyName below
  // overrides it.
  if (classKey.Open(HKEY_CLASSES_ROOT, L"CLSID\\" + clsidText) && classKey.ReadString(L"", &text)) m_name = text;

  CGraphRegKey instances, instance;
  // An instance key named by the class id is tried first. The scan of every instance runs only
  // when that key is missing.
  if (instances.Open(HKEY_CLASSES_ROOT, kFilterInstances) && !instance.Open(instances.Get(), clsidText)) {
    // Registrations may use any instance name: find the one whose "CLSID" value is this class.
    bool more = true;
    for (DWORD index = 0; more; ++index) {
      std::wstring name;
      // An index that cannot be read is skipped, and the loop stops once more is false.
      if (!instances.EnumKey(index, &name, 255, &more)) continue;
      CGraphRegKey candidate;
      std::wstring value;
      if (candidate.Open(instances.Get(), name) && candidate.ReadString(L"CLSID", &value, 255) &&
          ClsidFromText(value) == m_clsid) {
        instance.Open(instances.Get(), name);
        break;
      }
    }
  }
  if (instance.Get()) {
    if (instance.ReadString(L"FriendlyName", &text)) m_name = text;
    std::vector<BYTE> data;
    if (instance.ReadBinary(L"FilterData", &data)) ReadFilterData(data.data(), data.size());
  }
  // The source type is set to system whether or not a registration was found.
  m_nSourceType = static_cast<int>(SOURCE_TYPE_SYSTEM);
  ApplyMeritArgument(merit);
}

bool CFGFilterRegistry::IsSameFilter(const CFGFilterRegistry& other) const {
  // Monikers are compared first. Two entries whose class id is GUID_NULL are never the same
  // filter.
  if (m_pMoniker && other.m_pMoniker && m_pMoniker->IsEqual(other.m_pMoniker) == S_OK) return true;
  return m_clsid != GUID_NULL && m_clsid == other.m_clsid;
}

void CFGFilterRegistry::ApplyMeritArgument(ULONGLONG merit) {
  if (merit != FGMERIT_DO_USE) m_merit = merit;
}

HRESULT CFGFilterRegistry::CreateFilter(IBaseFilter** ppBF, CExtraObjects&) {
  if (!ppBF) return E_POINTER;
  if (m_pMoniker) {
    CComPtr<IBaseFilter> pBF;
    HRESULT hr = m_pMoniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&pBF));
    if (FAILED(hr)) return hr;
    if (!pBF) return E_FAIL;
    CLSID clsid = GUID_NULL;
    // An entry made from a moniker learns its real class id only when its filter is created.
    if (SUCCEEDED(pBF->GetClassID(&clsid))) m_clsid = clsid;
    *ppBF = pBF.Detach();
    return S_OK;
  }
  // A class id of GUID_NULL cannot be created, so it fails before CoCreateInstance.
  if (m_clsid == GUID_NULL) return E_FAIL;
  CComPtr<IBaseFilter> pBF;
  if (FAILED(CoCreateInstance(m_clsid, nullptr, CLSCTX_ALL, IID_IBaseFilter, reinterpret_cast<void**>(&pBF))) || !pBF)
    return E_FAIL;
  *ppBF = pBF.Detach();
  return S_OK;
}
