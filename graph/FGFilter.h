// Candidate filter descriptors: what the graph manager knows of a filter before it creates one
// (class, name, merit, the media types it takes and, for sources, the protocols, extensions and
// check bytes that make it a candidate for a file).
#pragma once

#include <list>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "graph/Merit.h"
#include "platform/atl/comptr.h"
#include "platform/com/moniker.h"
#include "platform/dshow/strmif.h"

using CExtraObjects = std::list<CComPtr<IUnknown>>;

class CFGFilter {
 public:
  CFGFilter(const CLSID& clsid, const std::wstring& name, ULONGLONG merit);
  CFGFilter(const CFGFilter&) = delete;
  CFGFilter& operator=(const CFGFilter&) = delete;
  virtual ~CFGFilter() = default;

  // Creates the filter with one reference; objects that must live as long as it go to extra.
  virtual HRESULT CreateFilter(IBaseFilter** ppBF, CExtraObjects& extra) = 0;

  CLSID GetCLSID() const { return m_clsid; }
  std::wstring GetName() const { return m_name; }
  ULONGLONG GetMerit() const { return m_merit; }
  void SetMerit(ULONGLONG merit) { m_merit = merit; }
  const std::vector<GUID>& GetTypes() const { return m_types; }
  int GetSourceType() const { return m_nSourceType; }
  void SetSourceType(int type) { m_nSourceType = type; }

  void AddMediaType(const GUID& major, const GUID& subtype);
  void AddProtocol(const std::wstring& protocol) { m_protocols.push_back(protocol); }
  void AddExtension(const std::wstring& extension) { m_extensions.push_back(extension); }
  void AddCheckBytes(const std::string& checkBytes) { m_checkBytes.push_back(checkBytes); }
  const std::vector<std::wstring>& GetProtocols() const { return m_protocols; }
  const std::vector<std::wstring>& GetExtensions() const { return m_extensions; }
  const std::vector<std::string>& GetCheckBytes() const { return m_checkBytes; }

  // requested holds (major, subtype) pairs; a trailing odd element is ignored. GUID_NULL is a
  // wildcard on either side unless exact, where both GUIDs must be equal and not GUID_NULL.
  bool AcceptsTypes(const std::vector<GUID>& requested, bool exact) const;

  // Takes the merit and input pin types from registered "FilterData" bytes.
  void ReadFilterData(const BYTE* data, size_t size);

 protected:
  CLSID m_clsid;
  std::wstring m_name;
  ULONGLONG m_merit;
  std::vector<GUID> m_types;
  std::vector<std::wstring> m_protocols;
  std::vector<std::wstring> m_extensions;
  std::vector<std::string> m_checkBytes;
  int m_nSourceType = 0;
};

// A filter registered in the system, found by class id or by a filter-category moniker.
class CFGFilterRegistry : public CFGFilter {
 public:
  CFGFilterRegistry(IMoniker* pMoniker, ULONGLONG merit = FGMERIT_DO_USE);
  CFGFilterRegistry(const CLSID& clsid, ULONGLONG merit = FGMERIT_DO_USE);

  HRESULT CreateFilter(IBaseFilter** ppBF, CExtraObjects& extra) override;

  const std::wstring& GetDisplayName() const { return m_displayName; }
  // The same registered filter: equal monikers, or the same class id other than GUID_NULL.
  bool IsSameFilter(const CFGFilterRegistry& other) const;
  IMoniker* GetMoniker() const { return m_pMoniker; }

 private:
  void ApplyMeritArgument(ULONGLONG merit);

  std::wstring m_displayName;
  CComPtr<IMoniker> m_pMoniker;
};

// How the internal table makes a filter of class T: its class id (specialised per class with
// SCISSEL_INTERNAL_FILTER), and construction in process with no outer object (T's constructor
// takes (outer, HRESULT*)). Classes whose construction differs specialise New as well.
// Constructs T(nullptr, phr, args...) and hands out its filter face with one reference.
template <class T, class... Args>
IBaseFilter* NewInternalFilter(HRESULT* phr, Args&&... args) {
  T* p = new (std::nothrow) T(nullptr, phr, std::forward<Args>(args)...);
  if (!p) {
    *phr = E_OUTOFMEMORY;
    return nullptr;
  }
  IBaseFilter* pBF = p;
  pBF->AddRef();
  return pBF;
}

template <class T>
struct CFGFilterInternalTraits {
  static CLSID Clsid();
  static IBaseFilter* New(HRESULT* phr) { return NewInternalFilter<T>(phr); }
};

#define SCISSEL_INTERNAL_FILTER(T, clsid)            \
  template <>                                        \
  inline CLSID CFGFilterInternalTraits<T>::Clsid() { \
    return clsid;                                    \
  }

// A filter class of the program or of the filter kit, constructed in process.
template <class T>
class CFGFilterInternal : public CFGFilter {
 public:
  explicit CFGFilterInternal(const std::wstring& name = std::wstring(), ULONGLONG merit = FGMERIT_DO_USE)
      : CFGFilter(CFGFilterInternalTraits<T>::Clsid(), name, merit) {}

  HRESULT CreateFilter(IBaseFilter** ppBF, CExtraObjects&) override {
    if (!ppBF) return E_POINTER;
    HRESULT hr = S_OK;
    IBaseFilter* pBF = CFGFilterInternalTraits<T>::New(&hr);
    if (!pBF) return FAILED(hr) ? hr : E_OUTOFMEMORY;
    if (FAILED(hr)) {
      pBF->Release();
      return hr;
    }
    *ppBF = pBF;
    return hr;
  }
};
