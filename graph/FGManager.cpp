/*
 * Gives the graph manager its COM plumbing. The constructor creates a system filter graph and a
 * filter mapper. The manager answers its own interfaces and passes every other query, and most
 * graph calls, to that inner graph under the object's own lock. Beyond forwarding, it removes
 * downstream branches, hands out extra objects kept from built filters, registers itself in the
 * running-object table, saves the inner graph to a storage file and reports the recorded dead
 * ends. While no inner graph exists, forwarded calls return E_UNEXPECTED.
 */
#include "graph/FGManager.h"

#include <unistd.h>

#include <cwchar>
#include <cwctype>

#include "graph/GraphUtil.h"
#include "graph/GraphUuids.h"
#include "platform/com/classes.h"
#include "platform/com/rot.h"
#include "platform/com/storage.h"

using namespace graphutil;

namespace {
constexpr HRESULT kStgPathNotFound = HResult(0x80030003);  // STG_E_PATHNOTFOUND
}

CFGManager::CFGManager(const char* pName, IUnknown* pUnk) : CUnknown(pName, pUnk) {
  // The inner graph is created on its own, not aggregated. A failed creation leaves the pointer
  // null, and the checks in each forwarded method rely on that.
  if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_ALL, IID_IUnknown,
                              reinterpret_cast<void**>(&m_pUnkInner))))
    m_pUnkInner.Release();
  if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_ALL, IID_IFilterMapper2,
                              reinterpret_cast<void**>(&m_pFM))))
    m_pFM.Release();
}

CFGManager::~CFGManager() {
  {
    CAutoLock cAutoLock(this);
    m_source.clear();
    m_transform.clear();
    m_override.clear();
    m_pUnks.clear();
    // The inner graph is released while the lock is still held, after the rows and extra objects
    // that were cleared before it.
    CComPtr<IUnknown> inner = std::move(m_pUnkInner);
    inner.Release();
  }
  m_pFM.Release();
  m_deadends.clear();
  m_streampath.clear();
}

HRESULT CFGManager::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // The builder interfaces map to the same IGraphBuilder2 base, so any one of them reaches the
  // whole manager.
  if (riid == IID_IFilterGraph || riid == IID_IGraphBuilder || riid == IFilterGraph2::kIID ||
      riid == IID_IGraphBuilder2)
    return GetInterface(static_cast<IGraphBuilder2*>(this), ppv);
  if (riid == IID_IGraphBuilderDeadEnd) return GetInterface(static_cast<IGraphBuilderDeadEnd*>(this), ppv);
  // IID_IUnknown is never forwarded, so the object's identity stays the manager and not the inner
  // graph.
  if (riid != IID_IUnknown && m_pUnkInner && SUCCEEDED(m_pUnkInner->QueryInterface(riid, ppv))) return S_OK;
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

CComQIPtr<IFilterGraph2> CFGManager::InnerGraph() const { return CComQIPtr<IFilterGraph2>(m_pUnkInner.p); }

// ---- forwarded operations ----

#define FORWARD_TO_INNER(call)                  \
  if (!m_pUnkInner) return E_UNEXPECTED;        \
  CAutoLock cAutoLock(this);                    \
  CComQIPtr<IFilterGraph2> pFG2 = InnerGraph(); \
  if (!pFG2) return E_UNEXPECTED;               \
  return pFG2->call

HRESULT CFGManager::AddFilter(IBaseFilter* pFilter, LPCWSTR pName) {
  // Same pattern as FORWARD_TO_INNER, but through IGraphBuilder.
  if (!m_pUnkInner) return E_UNEXPECTED;
  CAutoLock cAutoLock(this);
  CComQIPtr<IGraphBuilder> pGB(m_pUnkInner.p);
  if (!pGB) return E_UNEXPECTED;
  return pGB->AddFilter(pFilter, pName);
}
HRESULT CFGManager::RemoveFilter(IBaseFilter* pFilter) { FORWARD_TO_INNER(RemoveFilter(pFilter)); }
HRESULT CFGManager::EnumFilters(IEnumFilters** ppEnum) { FORWARD_TO_INNER(EnumFilters(ppEnum)); }
HRESULT CFGManager::FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter) {
  FORWARD_TO_INNER(FindFilterByName(pName, ppFilter));
}
HRESULT CFGManager::Reconnect(IPin* ppin) { FORWARD_TO_INNER(Reconnect(ppin)); }
HRESULT CFGManager::Disconnect(IPin* ppin) { FORWARD_TO_INNER(Disconnect(ppin)); }
HRESULT CFGManager::SetDefaultSyncSource() { FORWARD_TO_INNER(SetDefaultSyncSource()); }
HRESULT CFGManager::SetLogFile(DWORD_PTR hFile) { FORWARD_TO_INNER(SetLogFile(hFile)); }
HRESULT CFGManager::ShouldOperationContinue() { FORWARD_TO_INNER(ShouldOperationContinue()); }
HRESULT CFGManager::AddSourceFilterForMoniker(IMoniker* pMoniker, IBindCtx* pCtx, LPCWSTR lpcwstrFilterName,
                                              IBaseFilter** ppFilter) {
  FORWARD_TO_INNER(AddSourceFilterForMoniker(pMoniker, pCtx, lpcwstrFilterName, ppFilter));
}
HRESULT CFGManager::ReconnectEx(IPin* ppin, const AM_MEDIA_TYPE* pmt) { FORWARD_TO_INNER(ReconnectEx(ppin, pmt)); }

// A build holds the lock for its whole run, so Abort takes none: it raises a flag that the build
// checks between candidates, and passes the request on to the inner graph.
HRESULT CFGManager::Abort() {
  m_bAborted = true;
  // The flag is set before any check, so a build is stopped even when the inner graph is missing.
  if (!m_pUnkInner) return E_UNEXPECTED;
  CComQIPtr<IFilterGraph2> pFG2 = InnerGraph();
  if (!pFG2) return E_UNEXPECTED;
  return pFG2->Abort();
}

HRESULT CFGManager::AddSourceFilter(LPCWSTR lpcwstrFileName, LPCWSTR lpcwstrFilterName, IBaseFilter** ppFilter) {
  return AddSourceFilterEx(lpcwstrFileName, lpcwstrFilterName, ppFilter, nullptr);
}

// ---- pin tests ----

HRESULT CFGManager::TestPinDirection(IPin* pPin, PIN_DIRECTION dir) {
  CAutoLock cAutoLock(this);
  // Returns S_OK on a match, S_FALSE on the other direction, and E_FAIL when the pin cannot tell.
  if (!pPin) return E_POINTER;
  PIN_DIRECTION actual;
  if (FAILED(pPin->QueryDirection(&actual))) return E_FAIL;
  return actual == dir ? S_OK : S_FALSE;
}

HRESULT CFGManager::TestPinConnected(IPin* pPin) {
  CAutoLock cAutoLock(this);
  if (!pPin) return E_POINTER;
  CComPtr<IPin> pConnected;
  // A pin counts as connected only when ConnectedTo both succeeds and returns a pin.
  return SUCCEEDED(pPin->ConnectedTo(&pConnected)) && pConnected ? S_OK : S_FALSE;
}

// ---- downstream removal ----

// Clears everything below a filter or an output pin. Every step is tried, and the first failure
// is returned: a branch that stays in the graph is no success.
HRESULT CFGManager::RemoveDownstream(IUnknown* pUnk) {
  CAutoLock cAutoLock(this);
  HRESULT first = S_OK;
  auto note = [&first](HRESULT hr) {
    if (FAILED(hr) && SUCCEEDED(first)) first = hr;
  };
  // For a filter, each of its pins is cleared in turn. Input pins return S_OK at once, so only
  // outputs do any work.
  if (CComQIPtr<IBaseFilter> pBF = pUnk) {
    for (auto& pPin : FilterPins(pBF)) note(RemoveDownstream(pPin));
    return first;
  }
  if (CComQIPtr<IPin> pPin = pUnk) {
    // Anything that is not an output pin, or that has no peer, has nothing below it and succeeds.
    if (TestPinDirection(pPin, PINDIR_OUTPUT) != S_OK) return S_OK;
    CComPtr<IPin> pPinTo = ConnectedPin(pPin);
    if (!pPinTo) return S_OK;
    CComPtr<IBaseFilter> pDown = PinOwner(pPinTo);
    // The removal is depth-first. The branch under the downstream filter goes first, then both
    // ends are disconnected, and only then is that filter removed.
    if (pDown) note(RemoveDownstream(pDown));
    note(Disconnect(pPin));
    note(Disconnect(pPinTo));
    if (pDown) note(RemoveFilter(pDown));
    return first;
  }
  // An object that is neither a filter nor a pin is refused.
  return E_INVALIDARG;
}

// ---- extra objects ----

HRESULT CFGManager::FindExtraInterface(REFIID riid, void** ppv, bool bRemove) {
  CAutoLock cAutoLock(this);
  if (!ppv) return E_POINTER;
  for (auto it = m_pUnks.begin(); it != m_pUnks.end(); ++it) {
    // The first object that answers riid wins. ppv then holds the reference from QueryInterface,
    // and bRemove drops the object from the list.
    if (SUCCEEDED((*it)->QueryInterface(riid, ppv))) {
      if (bRemove) m_pUnks.erase(it);
      return S_OK;
    }
  }
  return E_NOINTERFACE;
}

// ---- running-object table ----

HRESULT CFGManager::RegisterRunningObject() {
  CAutoLock cAutoLock(this);
  // A second registration is a no-op that returns S_FALSE, so only one key is ever held.
  if (m_dwRegister) return S_FALSE;
  wchar_t name[128];
  // The object's address and the process id make the item name differ for each manager, even
  // across processes.
  std::swprintf(name, sizeof(name) / sizeof(name[0]), L"FilterGraph %08llx pid %08x (DAZ)",
                static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(this)), static_cast<unsigned>(getpid()));
  CComPtr<IRunningObjectTable> pROT;
  HRESULT hr = GetRunningObjectTable(0, &pROT);
  if (FAILED(hr)) return hr;
  CComPtr<IMoniker> pMoniker;
  hr = CreateItemMoniker(L"!", name, &pMoniker);
  if (FAILED(hr)) return hr;
  DWORD key = 0;
  hr = pROT->Register(ROTFLAGS_REGISTRATIONKEEPSALIVE, static_cast<IGraphBuilder2*>(this), pMoniker, &key);
  // The key is stored only on success, so m_dwRegister stays 0 while unregistered.
  if (SUCCEEDED(hr)) m_dwRegister = key;
  return hr;
}

HRESULT CFGManager::RevokeRunningObject() {
  CAutoLock cAutoLock(this);
  // Revoking when nothing is registered returns S_FALSE, and the key is cleared only when the
  // table accepts the revoke.
  if (!m_dwRegister) return S_FALSE;
  CComPtr<IRunningObjectTable> pROT;
  HRESULT hr = GetRunningObjectTable(0, &pROT);
  if (FAILED(hr)) return hr;
  hr = pROT->Revoke(m_dwRegister);
  if (SUCCEEDED(hr)) m_dwRegister = 0;
  return hr;
}

// ---- graph file ----

// Writes the graph to a structured-storage file. A drive-letter path names nothing on this system
// and would otherwise become an oddly named file in the current folder, so it is refused.
HRESULT CFGManager::SaveGraphToFile(LPCWSTR path) {
  if (!path || !*path) return E_POINTER;
  const std::wstring text(path);
  // A backslash anywhere, or a letter followed by a colon, marks the path. For example, "C:g.grf"
  // and "dir\\g.grf" are refused, while "/tmp/g.grf" is accepted.
  const bool windowsForm = text.find(L'\\') != std::wstring::npos ||
                           (text.size() >= 2 && text[1] == L':' && std::iswalpha(static_cast<wint_t>(text[0])));
  if (windowsForm) return kStgPathNotFound;
  if (!m_pUnkInner) return E_UNEXPECTED;

  CComPtr<IStorage> pStorage;
  // The storage is transacted, so nothing reaches the file until Commit succeeds. A failed Save
  // therefore writes nothing.
  HRESULT hr =
      StgCreateDocfile(path, STGM_TRANSACTED | STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0, &pStorage);
  if (FAILED(hr)) return hr;
  CComPtr<IStream> pStream;
  hr = pStorage->CreateStream(L"ActiveMovieGraph", STGM_WRITE | STGM_CREATE | STGM_SHARE_EXCLUSIVE, 0, 0, &pStream);
  if (FAILED(hr)) return hr;
  CComQIPtr<IPersistStream> pPersistStream(m_pUnkInner);
  if (!pPersistStream) return E_NOINTERFACE;
  // TRUE clears the inner graph's dirty flag after saving.
  hr = pPersistStream->Save(pStream, TRUE);
  if (SUCCEEDED(hr)) hr = pStorage->Commit(STGC_DEFAULT);
  return hr;
}

// ---- dead ends ----

bool KeepDeadEnd(const CFGPinPath& deadEnd, const CFGPinPath& current) {
  // Compares two paths step by step over their common length. A different filter means the dead
  // end is dropped. A different pin at the same filter means it is kept. A full match over the
  // common length also drops it. For example, a current path A::out1 keeps A::out2 and drops
  // A::out1/B::out.
  for (size_t i = 0; i < deadEnd.size() && i < current.size(); ++i) {
    if (deadEnd[i].filter != current[i].filter) return false;
    if (deadEnd[i].pin != current[i].pin) return true;
  }
  return false;
}

size_t CFGManager::GetDeadEndCount() {
  CAutoLock cAutoLock(this);
  return m_deadends.size();
}

HRESULT CFGManager::DescribeDeadEnd(int iIndex, std::vector<std::wstring>& path, std::vector<CMediaType>& mts) {
  CAutoLock cAutoLock(this);
  // Negative indexes and indexes past the end fail before the outputs are touched.
  if (iIndex < 0 || static_cast<size_t>(iIndex) >= m_deadends.size()) return E_FAIL;
  path.clear();
  mts.clear();
  const CFGDeadEnd& deadEnd = *m_deadends[static_cast<size_t>(iIndex)];
  // Each step is reported as "filter::pin", outermost first.
  for (const CFGPathStep& step : deadEnd.path) path.push_back(step.filter + L"::" + step.pin);
  mts = deadEnd.mts;
  return S_OK;
}

void CFGManager::ClearBuildState() {
  // The lock is not taken here. Callers already hold it.
  m_streampath.clear();
  m_deadends.clear();
}

bool CFGManager::IsFfdshowVideoDecoderInstalled() {
  CComPtr<IBaseFilter> pBF;
  HRESULT hr =
      CoCreateInstance(CLSID_FfdshowVideoDecoder, nullptr, CLSCTX_ALL, IID_IBaseFilter, reinterpret_cast<void**>(&pBF));
  // Only S_OK counts. Any other success code or failure means not installed, and the instance
  // created for the test is released on return.
  return hr == S_OK;
}
