// The diagnostics provider: one root container with the "DxDiag_SystemInfo" child, whose version
// properties describe the media runtime as DirectX 9.0c.
#include "platform/dxdiag/dxdiag.h"

#include <cwchar>
#include <map>
#include <memory>
#include <string>
#include <variant>

#include "platform/atl/comptr.h"
#include "platform/com/object.h"
#include "platform/win/modules.h"

namespace {

using PropValue = std::variant<DWORD, std::wstring>;

// A node of the diagnostics tree, holding child containers and typed properties by name. The
// provider fills both maps directly after creating the node; callers only read them through the
// interface.
class CDxDiagContainer : public CUnknown, public IDxDiagContainer {
 public:
  CDxDiagContainer() : CUnknown("DxDiag container", nullptr) {}
  DECLARE_IUNKNOWN

  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == UuidOf<IDxDiagContainer>()) return GetInterface(static_cast<IDxDiagContainer*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }

  // Children are held by counted pointer, so a container keeps its children alive. std::map keeps
  // names sorted, and that sorted order is what the enumeration indexes walk.
  std::map<std::wstring, CComPtr<IDxDiagContainer>> children;
  std::map<std::wstring, PropValue> props;

  HRESULT GetNumberOfChildContainers(DWORD* pdwCount) override {
    if (!pdwCount) return E_INVALIDARG;
    *pdwCount = static_cast<DWORD>(children.size());
    return S_OK;
  }
  HRESULT EnumChildContainerNames(DWORD dwIndex, LPWSTR pwsz, DWORD cch) override {
    return NameAt(children, dwIndex, pwsz, cch);
  }
  // On an unknown name the out pointer stays null and E_INVALIDARG is returned. On success the
  // caller gets its own reference and must release it.
  HRESULT GetChildContainer(LPCWSTR pwszContainer, IDxDiagContainer** ppInstance) override {
    if (!pwszContainer || !ppInstance) return E_INVALIDARG;
    *ppInstance = nullptr;
    auto it = children.find(pwszContainer);
    if (it == children.end()) return E_INVALIDARG;
    *ppInstance = it->second.p;
    (*ppInstance)->AddRef();
    return S_OK;
  }
  HRESULT GetNumberOfProps(DWORD* pdwCount) override {
    if (!pdwCount) return E_INVALIDARG;
    *pdwCount = static_cast<DWORD>(props.size());
    return S_OK;
  }
  HRESULT EnumPropNames(DWORD dwIndex, LPWSTR pwsz, DWORD cch) override { return NameAt(props, dwIndex, pwsz, cch); }
  // A stored DWORD becomes VT_UI4 and a stored string becomes a new BSTR, which the caller frees
  // with VariantClear. For example, "dwDirectXVersionMajor" yields VT_UI4 holding 9. The old
  // contents are cleared before either is written.
  HRESULT GetProp(LPCWSTR pwszPropName, VARIANT* pvarProp) override {
    if (!pwszPropName || !pvarProp) return E_INVALIDARG;
    auto it = props.find(pwszPropName);
    if (it == props.end()) return E_INVALIDARG;
    VariantClear(pvarProp);
    if (const DWORD* number = std::get_if<DWORD>(&it->second)) {
      pvarProp->vt = VT_UI4;
      pvarProp->ulVal = *number;
      return S_OK;
    }
    // The type tag is set only after SysAllocString succeeds, so a failed allocation leaves the
    // VARIANT as VariantClear left it.
    pvarProp->bstrVal = SysAllocString(std::get<std::wstring>(it->second).c_str());
    if (!pvarProp->bstrVal) return E_OUTOFMEMORY;
    pvarProp->vt = VT_BSTR;
    return S_OK;
  }

 private:
  // Both child and property enumeration use this. It steps through the sorted map to the index-th
  // entry, which takes time linear in the index, and copies that name with its terminator. cch
  // counts wide characters including the terminator, so "DxDiag_SystemInfo" (17 characters) needs
  // cch of at least 18.
  template <class Map>
  static HRESULT NameAt(const Map& map, DWORD index, LPWSTR out, DWORD cch) {
    if (!out || index >= map.size()) return E_INVALIDARG;
    auto it = map.begin();
    std::advance(it, index);
    if (it->first.size() + 1 > cch) return E_INVALIDARG;
    std::wcscpy(out, it->first.c_str());
    return S_OK;
  }
};

// The provider owns the root container, which stays null until Initialize builds the tree.
// GetRootContainer fails until then.
class CDxDiagProvider : public CUnknown, public IDxDiagProvider {
 public:
  CDxDiagProvider() : CUnknown("DxDiag provider", nullptr) {}
  DECLARE_IUNKNOWN

  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == UuidOf<IDxDiagProvider>()) return GetInterface(static_cast<IDxDiagProvider*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
  }

  // Only parameters whose dwSize and header version match this build's definitions (111) are
  // accepted; bAllowWHQLChecks is not read.
  HRESULT Initialize(DXDIAG_INIT_PARAMS* pParams) override {
    if (!pParams || pParams->dwSize != sizeof(DXDIAG_INIT_PARAMS) ||
        pParams->dwDxDiagHeaderVersion != DXDIAG_DX9_SDK_VERSION)
      return E_INVALIDARG;
    if (m_root) return E_INVALIDARG;  // initialised once
    HRESULT hr = MakeContainer(m_root);
    if (FAILED(hr)) return hr;
    CComPtr<IDxDiagContainer> system;
    hr = MakeContainer(system);
    if (FAILED(hr)) return hr;
    // The cast holds because MakeContainer only ever creates CDxDiagContainer objects. The version
    // properties are written straight into its map.
    auto* info = static_cast<CDxDiagContainer*>(system.p);
    info->props[L"dwDirectXVersionMajor"] = DWORD{9};
    info->props[L"dwDirectXVersionMinor"] = DWORD{0};
    info->props[L"szDirectXVersionLetter"] = std::wstring(L"c");
    info->props[L"szDirectXVersionLongEnglish"] = std::wstring(L"DirectX 9.0c");
    // m_root is already set before the child is created. If that creation fails, the root stays
    // childless and any later Initialize call is refused.
    static_cast<CDxDiagContainer*>(m_root.p)->children[L"DxDiag_SystemInfo"] = std::move(system);
    return S_OK;
  }
  HRESULT GetRootContainer(IDxDiagContainer** ppInstance) override {
    if (!ppInstance) return E_INVALIDARG;
    *ppInstance = nullptr;
    if (!m_root) return E_FAIL;  // CO_E_NOTINITIALIZED in spirit: Initialize first
    *ppInstance = m_root.p;
    (*ppInstance)->AddRef();
    return S_OK;
  }

 private:
  // Attach adopts the reference returned in raw without adding another. On failure, out is left
  // unchanged.
  static HRESULT MakeContainer(CComPtr<IDxDiagContainer>& out) {
    IDxDiagContainer* raw = nullptr;
    HRESULT hr = CreateComObject<CDxDiagContainer>(&raw);
    if (SUCCEEDED(hr)) out.Attach(raw);
    return hr;
  }
  CComPtr<IDxDiagContainer> m_root;
};

}  // namespace

// Each creation through this factory makes a new provider that must be initialised on its own. The
// factory refuses aggregation and hands back the non-delegating IUnknown holding one reference.
void RegisterDxDiag() {
  CoRegisterClass(CLSID_DxDiagProvider, [](IUnknown* outer, IUnknown** ppUnk) -> HRESULT {
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* obj = new (std::nothrow) CDxDiagProvider();
    if (!obj) return E_OUTOFMEMORY;
    obj->NonDelegatingAddRef();
    *ppUnk = reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(obj));
    return S_OK;
  });
  // The system modules a probe by file version reads: the 9.0c runtime's files.
  RegisterBuiltinModule("ddraw.dll", {}, 0x000500030A280884ULL);  // 5.3.2600.2180
  RegisterBuiltinModule("d3d9.dll", {}, 0x000500030A280884ULL);
}
