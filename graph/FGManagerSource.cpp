// Source selection: candidate sources for a name by protocol, check bytes and extension (internal
// rows first, then the registry's), tried in order until one loads the file.
#include <cwctype>

#include "graph/CheckBytes.h"
#include "graph/FGManager.h"
#include "graph/GraphUtil.h"
#include "graph/GraphUuids.h"
#include "graph/InternalFilterIds.h"
#include "graph/RegistryRead.h"
#include "graph/SourceName.h"
#include "platform/com/classes.h"
#include "platform/win/text.h"

using namespace graphutil;

namespace {

// Registry enumerations are bounded even when a key claims endless entries.
constexpr DWORD kMaxRegistryItems = 10000;

// Exact, case-sensitive comparison; an empty list never matches.
bool Contains(const std::vector<std::wstring>& list, const std::wstring& item) {
  for (const auto& entry : list)
    if (entry == item) return true;
  return false;
}

// Every registry candidate starts at FGMERIT_DO_USE. The type pair is added only when withType is
// set. AddSourceFromCandidateImpl later passes the pair to Load only if it is not GUID_NULL on
// both sides.
CFGFilterRegistry* NewRegistrySource(const CLSID& clsid, const GUID& major, const GUID& subtype, bool withType) {
  auto* pFGF = new CFGFilterRegistry(clsid, FGMERIT_DO_USE);
  if (withType) pFGF->AddMediaType(major, subtype);
  return pFGF;
}

// Group 7: sources that "Media Type\{major}\{subtype}" names for matching check bytes.
void AddMediaTypeSources(const CSignatureSource& file, CFGFilterList& fl) {
  CGraphRegKey mediaTypes;
  if (!mediaTypes.Open(HKEY_CLASSES_ROOT, L"Media Type")) return;
  bool moreMajors = true;
  // Both key loops stop when EnumKey reports no more keys, or after 10000 indexes. An index whose
  // name cannot be read is skipped rather than ending the loop.
  for (DWORD i = 0; moreMajors && i < kMaxRegistryItems; ++i) {
    std::wstring majorName;
    if (!mediaTypes.EnumKey(i, &majorName, 255, &moreMajors)) continue;
    GUID major;
    CGraphRegKey majorKey;
    // Subkey names that do not parse as GUIDs are skipped, so a key such as Extensions under Media
    // Type never counts as a major.
    if (!GuidFromWString(majorName, &major) || !majorKey.Open(mediaTypes.Get(), majorName)) continue;
    bool moreSubtypes = true;
    for (DWORD j = 0; moreSubtypes && j < kMaxRegistryItems; ++j) {
      std::wstring subtypeName;
      if (!majorKey.EnumKey(j, &subtypeName, 255, &moreSubtypes)) continue;
      GUID subtype;
      CGraphRegKey subtypeKey;
      std::wstring sourceText;
      if (!GuidFromWString(subtypeName, &subtype) || !subtypeKey.Open(majorKey.Get(), subtypeName) ||
          !subtypeKey.ReadString(L"Source Filter", &sourceText, 255))
        continue;
      const CLSID clsid = ClsidFromText(sourceText);
      // A subtype key whose Source Filter text yields no class id is skipped before any of its
      // values is read.
      if (clsid == GUID_NULL) continue;
      // Every value's data is tried as check bytes; a name or data over 255 characters ends the
      // subkey's values.
      for (DWORD k = 0; k < kMaxRegistryItems; ++k) {
        wchar_t valueName[256];
        wchar_t data[256];
        DWORD nameLength = 256, dataSize = sizeof(data), type = 0;
        if (RegEnumValueW(subtypeKey.Get(), k, valueName, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data),
                          &dataSize) != ERROR_SUCCESS)
          break;
        // dataSize is in bytes, so it is divided into characters. The string is then cut at the
        // first NUL; when there is none, find returns npos and min keeps the whole length.
        // Example: 10 bytes holding a, b, NUL and two more characters keep length 2.
        std::wstring text(data, dataSize / sizeof(wchar_t));
        text.resize(std::min(text.size(), text.find(L'\0')));
        if (text.size() > 255) break;
        if (MatchFileSignature(file, WideToUtf8String(text))) {
          // One matching value is enough. The source is added once to group 7 with its major and
          // subtype, and the remaining values are not read.
          fl.AddCandidate(NewRegistrySource(clsid, major, subtype, true), 7);
          break;
        }
      }
    }
  }
}

// Group 8: the source that "Media Type\Extensions\<extension>" names. A value the registry
// calls invalid data still names a source when its text spells a class id.
void AddExtensionSource(const std::wstring& extension, CFGFilterList& fl) {
  CGraphRegKey extensionKey;
  if (!extensionKey.Open(HKEY_CLASSES_ROOT, L"Media Type\\Extensions\\" + extension)) return;
  std::wstring text;
  const LSTATUS status = extensionKey.QueryString(L"Source Filter", &text, 255);
  const CLSID clsid = ClsidFromText(text);
  // Goes on after success, or after ERROR_INVALID_DATA when the text still parsed to a non-null
  // class id. Every other status ends here.
  if (status != ERROR_SUCCESS && !(status == ERROR_INVALID_DATA && clsid != GUID_NULL)) return;
  std::wstring majorText, subtypeText;
  // Media Type and Subtype are optional. Their read results are not checked, and the candidate is
  // added with withType set whatever they held.
  extensionKey.ReadString(L"Media Type", &majorText, 255);
  extensionKey.ReadString(L"Subtype", &subtypeText, 255);
  fl.AddCandidate(NewRegistrySource(clsid, ClsidFromText(majorText), ClsidFromText(subtypeText), true), 8);
}

// Whether the first output pin offers one of the legacy ASF stream types.
bool OffersLegacyAsf(IBaseFilter* pBF) {
  // Only the first output pin is inspected; a filter without an output pin does not count as
  // offering legacy ASF.
  CComPtr<IPin> pPinOut = FirstPin(pBF, PINDIR_OUTPUT);
  if (!pPinOut) return false;
  for (const CMediaType& mt : PinMediaTypes(pPinOut))
    if (mt.subtype == MEDIASUBTYPE_LegacyAsf1 || mt.subtype == MEDIASUBTYPE_LegacyAsf2 ||
        mt.subtype == MEDIASUBTYPE_LegacyAsf3)
      return true;
  return false;
}

}  // namespace

// Fills fl with candidates in groups 0 to 9. Internal rows from m_source fill groups 0 to 3 and
// are passed with .get(), so m_source keeps them. Registry candidates fill groups 4 to 9 as new
// objects handed to fl. A row can enter more than one group, for example once by check bytes and
// again by extension.
HRESULT CFGManager::CollectSourceCandidates(LPCWSTR lpcwstrFileName, CFGFilterList& fl) {
  if (!lpcwstrFileName) return E_POINTER;
  fl.Clear();
  const CSourceName name = ParseSourceName(lpcwstrFileName);

  std::unique_ptr<CSignatureFile> file;
  // A URL is matched by protocol only. A plain name must open as a file for check-bytes matching;
  // an empty or unopenable name ends the search with VFW_E_NOT_FOUND before any candidate is
  // added.
  if (name.isUrl) {
    for (const auto& pFGF : m_source)
      if (Contains(pFGF->GetProtocols(), name.protocol)) fl.AddCandidate(pFGF.get(), 0, false, false);
  } else {
    file = name.name.empty() ? nullptr : CSignatureFile::Open(name.name);
    if (!file) return VFW_E_NOT_FOUND;
    for (const auto& pFGF : m_source) {
      // The first matching string adds the row once to group 1, and the row's other strings are
      // not tested.
      for (const std::string& checkBytes : pFGF->GetCheckBytes()) {
        if (MatchFileSignature(*file, checkBytes)) {
          fl.AddCandidate(pFGF.get(), 1, false, false);
          break;
        }
      }
    }
  }

  // Extensions are matched for URLs and files alike.
  if (!name.extension.empty())
    for (const auto& pFGF : m_source)
      if (Contains(pFGF->GetExtensions(), name.extension)) fl.AddCandidate(pFGF.get(), 2, false, false);

  // Rows with no protocol, no extension and no check bytes are added for every name, in group 3.
  for (const auto& pFGF : m_source)
    if (pFGF->GetProtocols().empty() && pFGF->GetExtensions().empty() && pFGF->GetCheckBytes().empty())
      fl.AddCandidate(pFGF.get(), 3, false, false);

  if (name.isUrl) {
    CGraphRegKey protocolKey;
    if (protocolKey.Open(HKEY_CLASSES_ROOT, name.protocol)) {
      CGraphRegKey extensions;
      std::wstring text;
      // A URL without an extension reads the value named by the empty one, the key's default.
      if (extensions.Open(protocolKey.Get(), L"Extensions") && extensions.ReadString(name.extension, &text, 255))
        fl.AddCandidate(NewRegistrySource(ClsidFromText(text), GUID_NULL, GUID_NULL, false), 4);
      // The protocol key's own Source Filter value is added as group 5 whether or not group 4
      // found an entry.
      if (protocolKey.ReadString(L"Source Filter", &text, 255))
        fl.AddCandidate(NewRegistrySource(ClsidFromText(text), GUID_NULL, GUID_NULL, false), 5);
    }
    // The URL reader is added for every URL as group 6, even when the protocol key is missing.
    fl.AddCandidate(NewRegistrySource(CLSID_URLReader, GUID_NULL, GUID_NULL, false), 6);
  } else {
    // file is non-null here, since the file branch above returned when the name failed to open.
    AddMediaTypeSources(*file, fl);
  }

  if (!name.extension.empty()) AddExtensionSource(name.extension, fl);

  file.reset();
  // The async file reader with MEDIATYPE_Stream is added last for every name, URL or file, as
  // group 9.
  fl.AddCandidate(NewRegistrySource(CLSID_AsyncReader, MEDIATYPE_Stream, GUID_NULL, true), 9);
  return S_OK;
}

void CFGManager::RemoveAdded(std::vector<CComPtr<IBaseFilter>>& added) {
  // Filters are removed newest first, each after whatever is connected below it. The list is then
  // emptied, so a later call finds nothing left to remove.
  for (auto it = added.rbegin(); it != added.rend(); ++it) {
    RemoveDownstream(*it);
    RemoveFilter(*it);
  }
  added.clear();
}

// The internal AVI source only recognises the file: the system's file reader and AVI splitter play
// it. Any failure fails the candidate and leaves nothing of it in the graph.
HRESULT CFGManager::AviHandOver(const std::wstring& loadName, LPCWSTR lpcwstrFilterName, CComPtr<IBaseFilter>& pBF,
                                std::vector<CComPtr<IBaseFilter>>& added) {
  // The internal source and whatever it added are removed and released before the reader is
  // created.
  RemoveAdded(added);
  pBF.Release();

  CComPtr<IBaseFilter> pReader, pSplitter;
  HRESULT hr =
      CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_ALL, IID_IBaseFilter, reinterpret_cast<void**>(&pReader));
  if (FAILED(hr)) return hr;
  CComQIPtr<IFileSourceFilter> pReaderFSF(pReader.p);
  if (!pReaderFSF) return E_NOINTERFACE;
  hr = pReaderFSF->Load(loadName.c_str(), nullptr);
  // The reader is created and loaded before anything is added, so a failure up to here leaves none
  // of this candidate's filters in the graph. A Load that returns a success code other than S_OK
  // counts as a failure and becomes E_FAIL.
  if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
  hr = CoCreateInstance(CLSID_AviSplitter, nullptr, CLSCTX_ALL, IID_IBaseFilter, reinterpret_cast<void**>(&pSplitter));
  if (FAILED(hr)) return hr;

  hr = AddFilter(pReader, lpcwstrFilterName);
  // If the reader cannot be added, added is already empty from the first RemoveAdded, so nothing
  // needs removing.
  if (FAILED(hr)) return hr;
  added.push_back(pReader);
  hr = AddFilter(pSplitter, L"AVI Splitter");
  if (FAILED(hr)) {
    RemoveAdded(added);
    return hr;
  }
  added.push_back(pSplitter);

  CComPtr<IPin> pPinOut = FirstPin(pReader, PINDIR_OUTPUT);
  // The connection must return exactly S_OK. Any other result removes both filters, and a
  // non-failure code becomes VFW_E_CANNOT_CONNECT.
  hr = pPinOut ? ConnectPinToFilterDirect(pPinOut, pSplitter, nullptr) : VFW_E_NOT_FOUND;
  if (hr != S_OK) {
    RemoveAdded(added);
    return FAILED(hr) ? hr : VFW_E_CANNOT_CONNECT;
  }
  // The splitter replaces the source as pBF, so both the legacy ASF check and the caller see the
  // splitter.
  pBF = pSplitter;
  return S_OK;
}

HRESULT CFGManager::AddSourceFromCandidate(CFGFilter* pFGF, LPCWSTR lpcwstrFileName, LPCWSTR lpcwstrFilterName,
                                           IBaseFilter** ppBF, int* pnSourceType) {
  std::vector<CComPtr<IBaseFilter>> added;
  // Delegates with retry allowed and a fresh list; pnSourceType is not written here.
  return AddSourceFromCandidateImpl(pFGF, lpcwstrFileName, lpcwstrFilterName, ppBF, true, added);
}

HRESULT CFGManager::AddSourceFromCandidateImpl(CFGFilter* pFGF, LPCWSTR lpcwstrFileName, LPCWSTR lpcwstrFilterName,
                                               IBaseFilter** ppBF, bool bAllowRetry,
                                               std::vector<CComPtr<IBaseFilter>>& added) {
  if (!pFGF || !lpcwstrFileName || !ppBF) return E_POINTER;
  // Only the parsed name is loaded, the same name that CollectSourceCandidates matched against.
  const std::wstring loadName = ParseSourceName(lpcwstrFileName).name;

  CComPtr<IBaseFilter> pBF;
  CExtraObjects extra;
  HRESULT hr = pFGF->CreateFilter(&pBF, extra);
  if (FAILED(hr)) return hr;
  if (!pBF) return E_FAIL;
  CComQIPtr<IFileSourceFilter> pFSF(pBF.p);
  // A filter without IFileSourceFilter is refused before it is added, so nothing of it enters the
  // graph.
  if (!pFSF) return E_NOINTERFACE;
  hr = AddFilter(pBF, lpcwstrFilterName);
  // A failed AddFilter returns before pBF is recorded in added, so there is nothing to remove.
  if (FAILED(hr)) return hr;
  added.push_back(pBF);

  const std::vector<GUID>& types = pFGF->GetTypes();
  CMediaType mt;
  // A type goes to Load only when the row holds exactly one pair that is not GUID_NULL on both
  // sides. The group 9 reader's pair of MEDIATYPE_Stream and GUID_NULL qualifies; an empty list
  // does not.
  const bool withType = types.size() == 2 && !(types[0] == GUID_NULL && types[1] == GUID_NULL);
  if (withType) {
    mt.majortype = types[0];
    mt.subtype = types[1];
  }
  hr = pFSF->Load(loadName.c_str(), withType ? &mt : nullptr);
  if (FAILED(hr)) {
    RemoveAdded(added);
    return hr;
  }

  if (pFGF->GetCLSID() == CLSID_AviSourceFilter) {
    hr = AviHandOver(loadName, lpcwstrFilterName, pBF, added);
    // A failed hand-over has already removed its own filters, so its HRESULT is returned directly.
    if (FAILED(hr)) return hr;
  }

  // A source whose streams only the legacy Windows Media source can deliver gives way to that
  // source, whose result stands. The retry itself is not tested again, so it cannot repeat.
  if (bAllowRetry && OffersLegacyAsf(pBF)) {
    RemoveAdded(added);
    CFGFilterRegistry legacySource(CLSID_NetShowSource, FGMERIT_DO_USE);
    // The first candidate's filters are removed, and its extra objects are dropped together with
    // extra; only the retry's extras reach m_pUnks.
    return AddSourceFromCandidateImpl(&legacySource, lpcwstrFileName, lpcwstrFilterName, ppBF, false, added);
  }

  *ppBF = pBF.Detach();
  // Extra objects from CreateFilter are kept in m_pUnks only once the source has succeeded.
  for (auto& pUnk : extra) m_pUnks.push_back(pUnk);
  return S_OK;
}

HRESULT CFGManager::AddSourceFilterEx(LPCWSTR lpcwstrFileName, LPCWSTR lpcwstrFilterName, IBaseFilter** ppBF,
                                      int* pnSourceType) {
  // The abort flag is cleared at entry, so an abort from an earlier call does not stop this one.
  // IsAborted is then checked before each candidate.
  m_bAborted = false;
  CAutoLock cAutoLock(this);
  if (!ppBF) return E_POINTER;
  CFGFilterList fl;
  HRESULT hr = CollectSourceCandidates(lpcwstrFileName, fl);
  if (FAILED(hr)) return hr;
  for (CFGFilter* pFGF : fl.GetSortedFilters()) {
    if (IsAborted()) return E_ABORT;
    // *pnSourceType is zeroed before each attempt and set only on success. A total failure after
    // any attempt therefore leaves it at 0.
    if (pnSourceType) *pnSourceType = 0;
    // Each candidate gets its own added list, so a failure removes only that candidate's filters.
    std::vector<CComPtr<IBaseFilter>> added;
    hr = AddSourceFromCandidateImpl(pFGF, lpcwstrFileName, lpcwstrFilterName, ppBF, true, added);
    if (SUCCEEDED(hr)) {
      if (pnSourceType) *pnSourceType = pFGF->GetSourceType();
      return hr;
    }
  }
  // Reached when the list was empty or every candidate failed.
  return VFW_E_CANNOT_LOAD_SOURCE_FILTER;
}
