// Membership, connections and the persistence faces of the filter graph.
#include "platform/dshow/filtergraph.h"

#include <algorithm>
#include <cwchar>
#include <functional>
#include <new>
#include <set>

#include "platform/atl/comptr.h"
#include "platform/com/storage.h"
#include "platform/dshow/enumfilters.h"

namespace {

// One less than MAX_FILTER_NAME, which keeps room for the terminator in a name buffer of that
// size.
constexpr size_t kMaxNameLength = MAX_FILTER_NAME - 1;

// The filter that owns a pin (counted), or null.
IBaseFilter* PinOwner(IPin* pin) {
  PIN_INFO info{};
  // QueryPinInfo's counted pFilter passes to the caller, which must release it; the callers here
  // Attach it to a CComPtr.
  if (FAILED(pin->QueryPinInfo(&info))) return nullptr;
  return info.pFilter;
}

bool SameObject(IUnknown* a, IUnknown* b) {
  // Identity follows the COM rule: the same object always answers IUnknown with the same pointer.
  // It is false when either query fails or either side is null.
  if (a == b) return true;
  if (!a || !b) return false;
  CComPtr<IUnknown> ua, ub;
  a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ua));
  b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ub));
  return ua && ua == ub;
}

// Calls fn for every pin of a filter (bounded, so a broken enumerator cannot spin).
void ForEachPin(IBaseFilter* filter, const std::function<void(IPin*)>& fn) {
  CComPtr<IEnumPins> pins;
  if (FAILED(filter->EnumPins(&pins)) || !pins) return;
  // A filter with more than 10000 pins is cut off there.
  for (int guard = 0; guard < 10000; ++guard) {
    IPin* pin = nullptr;
    if (pins->Next(1, &pin, nullptr) != S_OK || !pin) break;
    fn(pin);
    // fn only borrows the pin; the enumerator's reference is dropped here.
    pin->Release();
  }
}

}  // namespace

CFilterGraph::CFilterGraph(IUnknown* pUnkOuter, HRESULT*) : CUnknown("Filter graph", pUnkOuter) {}

CFilterGraph::~CFilterGraph() {
  // A graph released while running stops first: every streaming thread is joined in its filter's Stop.
  if (m_state != State_Stopped) ChangeState(State_Stopped);
  // The list is emptied under the lock, so the disconnections and releases below run without
  // holding m_lock.
  std::vector<Entry> filters;
  {
    CAutoLock lock(&m_lock);
    filters.swap(m_filters);
  }
  // Every connection is broken, both ends, before any filter leaves the graph.
  for (Entry& e : filters) {
    ForEachPin(e.filter, [](IPin* pin) {
      CComPtr<IPin> peer;
      if (SUCCEEDED(pin->ConnectedTo(&peer)) && peer) {
        peer->Disconnect();
        pin->Disconnect();
      }
    });
  }
  for (Entry& e : filters) {
    // A filter that is the graph's clock would otherwise keep itself alive through it.
    e.filter->SetSyncSource(nullptr);
    e.filter->JoinFilterGraph(nullptr, nullptr);
    e.filter->Release();
  }
  // The cache and the clock hold references of their own.
  ReleaseAll(m_cache);
  SafeRelease(m_clock);
}

HRESULT CFilterGraph::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IFilterGraph::kIID)
    return GetInterface(static_cast<IFilterGraph*>(static_cast<IFilterGraph2*>(this)), ppv);
  if (riid == IGraphBuilder::kIID) return GetInterface(static_cast<IGraphBuilder*>(this), ppv);
  if (riid == IFilterGraph2::kIID) return GetInterface(static_cast<IFilterGraph2*>(this), ppv);
  if (riid == IMediaFilter::kIID) return GetInterface(static_cast<IMediaFilter*>(this), ppv);
  // IPersist is reached through IPersistStream, since IMediaFilter also derives from it and a
  // direct cast would be ambiguous.
  if (riid == IPersist::kIID) return GetInterface(static_cast<IPersist*>(static_cast<IPersistStream*>(this)), ppv);
  if (riid == IPersistStream::kIID) return GetInterface(static_cast<IPersistStream*>(this), ppv);
  if (riid == IMediaControl::kIID) return GetInterface(static_cast<IMediaControl*>(this), ppv);
  if (riid == IMediaEvent::kIID) return GetInterface(static_cast<IMediaEvent*>(this), ppv);
  if (riid == IMediaEventEx::kIID) return GetInterface(static_cast<IMediaEventEx*>(this), ppv);
  if (riid == IMediaEventSink::kIID) return GetInterface(static_cast<IMediaEventSink*>(this), ppv);
  if (riid == IMediaSeeking::kIID) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
  if (riid == IVideoWindow::kIID) return GetInterface(static_cast<IVideoWindow*>(this), ppv);
  if (riid == IBasicVideo::kIID) return GetInterface(static_cast<IBasicVideo*>(this), ppv);
  if (riid == IBasicAudio::kIID) return GetInterface(static_cast<IBasicAudio*>(this), ppv);
  if (riid == IVideoFrameStep::kIID) return GetInterface(static_cast<IVideoFrameStep*>(this), ppv);
  if (riid == IGraphConfig::kIID) return GetInterface(static_cast<IGraphConfig*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// ---- snapshots ----

std::vector<IBaseFilter*> CFilterGraph::Snapshot() {
  // Each filter is AddRef'd, so the list stays usable after the lock is released; the caller gives
  // the references back with ReleaseAll.
  CAutoLock lock(&m_lock);
  std::vector<IBaseFilter*> out;
  out.reserve(m_filters.size());
  for (Entry& e : m_filters) {
    e.filter->AddRef();
    out.push_back(e.filter);
  }
  return out;
}

void CFilterGraph::ReleaseAll(std::vector<IBaseFilter*>& filters) {
  for (IBaseFilter* f : filters) f->Release();
  filters.clear();
}

std::vector<IBaseFilter*> CFilterGraph::FiltersSinkFirst() {
  std::vector<IBaseFilter*> all = Snapshot();
  // Downstream neighbours of each filter, by index.
  std::vector<std::vector<size_t>> downstream(all.size());
  for (size_t i = 0; i < all.size(); ++i) {
    ForEachPin(all[i], [&](IPin* pin) {
      PIN_DIRECTION dir;
      if (FAILED(pin->QueryDirection(&dir)) || dir != PINDIR_OUTPUT) return;
      CComPtr<IPin> peer;
      if (FAILED(pin->ConnectedTo(&peer)) || !peer) return;
      CComPtr<IBaseFilter> owner;
      owner.Attach(PinOwner(peer));
      // A peer whose owner is not in the snapshot adds no edge.
      for (size_t j = 0; j < all.size(); ++j)
        if (j != i && owner && SameObject(owner, all[j])) downstream[i].push_back(j);
    });
  }
  // Depth-first, emitting a filter after everything downstream of it.
  std::vector<IBaseFilter*> order;
  // A filter is marked before its neighbours are visited, so a cycle ends the recursion. For
  // source A → decoder B → renderer C, visit(A) emits C, B, A.
  std::vector<int> mark(all.size(), 0);
  std::function<void(size_t)> visit = [&](size_t i) {
    if (mark[i]) return;
    mark[i] = 1;
    for (size_t j : downstream[i]) visit(j);
    order.push_back(all[i]);
  };
  for (size_t i = 0; i < all.size(); ++i) visit(i);
  return order;  // carries the snapshot's references
}

bool CFilterGraph::Contains(IBaseFilter* filter) {
  CAutoLock lock(&m_lock);
  for (Entry& e : m_filters)
    if (e.filter == filter) return true;
  // A second pass by identity finds the filter even when it is passed through a different
  // interface pointer.
  for (Entry& e : m_filters)
    if (SameObject(e.filter, filter)) return true;
  return false;
}

bool CFilterGraph::PinInGraph(IPin* pin) {
  CComPtr<IBaseFilter> owner;
  owner.Attach(PinOwner(pin));
  return owner && Contains(owner);
}

// ---- membership ----

std::wstring CFilterGraph::UniqueName(LPCWSTR requested, bool* renamed) {
  *renamed = false;
  bool given = requested && *requested;
  std::wstring base = given ? std::wstring(requested) : std::wstring(L"Filter");
  if (base.size() > kMaxNameLength) base.resize(kMaxNameLength);
  auto taken = [&](const std::wstring& name) {
    return std::any_of(m_filters.begin(), m_filters.end(), [&](const Entry& e) { return e.name == name; });
  };
  // An unnamed filter always gets a numbered name, even when plain "Filter" is free.
  if (given && !taken(base)) return base;
  // A numbered name: "<name> 0001", "<name> 0002", ... (the filter count bounds the search).
  std::wstring stem = base.substr(0, kMaxNameLength - 5);
  for (size_t n = 1;; ++n) {
    wchar_t suffix[24];
    swprintf(suffix, 24, L" %04zu", n);
    std::wstring candidate = stem + suffix;
    if (!taken(candidate)) {
      *renamed = given;
      return candidate;
    }
  }
}

HRESULT CFilterGraph::AddFilter(IBaseFilter* pFilter, LPCWSTR pName) {
  if (!pFilter) return E_POINTER;
  CAutoLock lock(&m_lock);
  if (Contains(pFilter)) return E_INVALIDARG;
  std::wstring requested;
  if (pName && *pName) {
    requested = pName;
  } else {
    // Without a name the filter's own name (if any) is the base of a generated one.
    FILTER_INFO info{};
    if (SUCCEEDED(pFilter->QueryFilterInfo(&info))) {
      requested = info.achName;
      // QueryFilterInfo hands back a counted pGraph, which is released at once.
      if (info.pGraph) info.pGraph->Release();
    }
  }
  bool renamed = false;
  std::wstring name = UniqueName(requested.empty() ? nullptr : requested.c_str(), &renamed);
  // The filter joins before it is recorded, so a failed join leaves the list unchanged.
  HRESULT hr = pFilter->JoinFilterGraph(static_cast<IFilterGraph*>(static_cast<IFilterGraph2*>(this)), name.c_str());
  if (FAILED(hr)) return hr;
  pFilter->AddRef();
  m_filters.push_back(Entry{pFilter, name});
  // Until a clock has been decided, the new filter's clock is left alone.
  if (m_clockChosen) pFilter->SetSyncSource(m_clock);
  // VFW_S_DUPLICATE_NAME only when the caller's own name was changed: "Src" taken gives "Src
  // 0001". A name built from the filter's own name returns S_OK.
  return (renamed && pName && *pName) ? VFW_S_DUPLICATE_NAME : S_OK;
}

// The caller holds m_lock. An unknown filter gives VFW_E_NOT_FOUND before the state is checked.
HRESULT CFilterGraph::RemoveFilterLocked(IBaseFilter* pFilter) {
  auto it = std::find_if(m_filters.begin(), m_filters.end(), [&](const Entry& e) { return e.filter == pFilter; });
  if (it == m_filters.end())
    it =
        std::find_if(m_filters.begin(), m_filters.end(), [&](const Entry& e) { return SameObject(e.filter, pFilter); });
  if (it == m_filters.end()) return VFW_E_NOT_FOUND;
  if (m_state != State_Stopped) return VFW_E_WRONG_STATE;
  IBaseFilter* filter = it->filter;
  // Both ends of every connection go.
  HRESULT hr = S_OK;
  // Every connected pin is tried; the first failing Disconnect result is kept.
  ForEachPin(filter, [&](IPin* pin) {
    CComPtr<IPin> peer;
    if (SUCCEEDED(pin->ConnectedTo(&peer)) && peer) {
      HRESULT h1 = peer->Disconnect();
      HRESULT h2 = pin->Disconnect();
      if (FAILED(h1) && SUCCEEDED(hr)) hr = h1;
      if (FAILED(h2) && SUCCEEDED(hr)) hr = h2;
    }
  });
  // On failure the filter stays listed and joined, though some pins may already be disconnected.
  if (FAILED(hr)) return hr;
  m_filters.erase(it);
  filter->JoinFilterGraph(nullptr, nullptr);
  filter->SetSyncSource(nullptr);
  // Drops the reference taken in AddFilter.
  filter->Release();
  return S_OK;
}

HRESULT CFilterGraph::RemoveFilter(IBaseFilter* pFilter) {
  if (!pFilter) return E_POINTER;
  CAutoLock lock(&m_lock);
  return RemoveFilterLocked(pFilter);
}

HRESULT CFilterGraph::EnumFilters(IEnumFilters** ppEnum) {
  if (!ppEnum) return E_POINTER;
  std::vector<IBaseFilter*> filters = Snapshot();
  *ppEnum = new (std::nothrow) CEnumFilterList(filters);
  // The snapshot's references are dropped once the enumerator has been built from it.
  ReleaseAll(filters);
  return *ppEnum ? S_OK : E_OUTOFMEMORY;
}

HRESULT CFilterGraph::FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter) {
  if (!pName || !ppFilter) return E_POINTER;
  CAutoLock lock(&m_lock);
  *ppFilter = nullptr;
  // Names compare exactly, case included; the found filter is returned counted.
  for (Entry& e : m_filters)
    if (e.name == pName) {
      *ppFilter = e.filter;
      e.filter->AddRef();
      return S_OK;
    }
  return VFW_E_NOT_FOUND;
}

// ---- connections ----

HRESULT CFilterGraph::ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) {
  if (!ppinOut || !ppinIn) return E_POINTER;
  CAutoLock lock(&m_lock);
  PIN_DIRECTION dirOut, dirIn;
  if (FAILED(ppinOut->QueryDirection(&dirOut)) || FAILED(ppinIn->QueryDirection(&dirIn))) return E_FAIL;
  if (dirOut != PINDIR_OUTPUT || dirIn != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
  // Both pins must belong to filters in this graph.
  if (!PinInGraph(ppinOut) || !PinInGraph(ppinIn)) return VFW_E_NOT_IN_GRAPH;
  if (m_state != State_Stopped) return VFW_E_WRONG_STATE;
  CComPtr<IBaseFilter> a, b;
  a.Attach(PinOwner(ppinOut));
  b.Attach(PinOwner(ppinIn));
  // Two pins on one filter are refused.
  if (SameObject(a, b)) return VFW_E_CIRCULAR_GRAPH;
  return ppinOut->Connect(ppinIn, pmt);
}

HRESULT CFilterGraph::Disconnect(IPin* ppin) {
  if (!ppin) return E_POINTER;
  CAutoLock lock(&m_lock);
  if (m_state != State_Stopped) return VFW_E_WRONG_STATE;
  // Only the given pin is told to disconnect; its peer is not touched here.
  return ppin->Disconnect();
}

HRESULT CFilterGraph::Reconnect(IPin* ppin) { return ReconnectEx(ppin, nullptr); }

HRESULT CFilterGraph::ReconnectEx(IPin* ppin, const AM_MEDIA_TYPE* pmt) {
  if (!ppin) return E_POINTER;
  CAutoLock lock(&m_lock);
  if (m_state != State_Stopped) return VFW_E_WRONG_STATE;
  CComPtr<IPin> peer;
  if (FAILED(ppin->ConnectedTo(&peer)) || !peer) return VFW_E_NOT_CONNECTED;
  PIN_DIRECTION dir;
  ppin->QueryDirection(&dir);
  // Either end may be passed; out and in are chosen by direction.
  IPin* out = dir == PINDIR_OUTPUT ? ppin : peer.p;
  IPin* in = dir == PINDIR_OUTPUT ? peer.p : ppin;
  AM_MEDIA_TYPE old{};
  // The current type is saved so that a failed reconnect can restore it.
  bool hadType = SUCCEEDED(out->ConnectionMediaType(&old));
  out->Disconnect();
  in->Disconnect();
  HRESULT hr = out->Connect(in, pmt);
  if (FAILED(hr) && hadType) {
    // Put the old connection back so the graph stays as it was.
    out->Connect(in, &old);
  }
  if (hadType) FreeMediaType(old);
  return hr;
}

// Intelligent connection belongs to the graph manager; the graph's own source loading and
// rendering are in graphrender.cpp.
HRESULT CFilterGraph::Connect(IPin* ppinOut, IPin* ppinIn) { return ConnectDirect(ppinOut, ppinIn, nullptr); }
HRESULT CFilterGraph::SetLogFile(DWORD_PTR) { return S_OK; }
HRESULT CFilterGraph::Abort() {
  // From here on ShouldOperationContinue answers S_FALSE.
  m_abort = true;
  return S_OK;
}
HRESULT CFilterGraph::ShouldOperationContinue() { return m_abort ? S_FALSE : S_OK; }
HRESULT CFilterGraph::AddSourceFilterForMoniker(IMoniker*, IBindCtx*, LPCWSTR, IBaseFilter**) { return E_NOTIMPL; }
HRESULT CFilterGraph::RenderEx(IPin*, DWORD, DWORD*) { return E_NOTIMPL; }
HRESULT CFilterGraph::AddSourceFilter(BSTR, IDispatch**) { return E_NOTIMPL; }
HRESULT CFilterGraph::get_FilterCollection(IDispatch**) { return E_NOTIMPL; }
HRESULT CFilterGraph::get_RegFilterCollection(IDispatch**) { return E_NOTIMPL; }

// ---- persistence: a graph is saved as a readable description, never loaded ----

HRESULT CFilterGraph::GetClassID(CLSID* pClassID) {
  if (!pClassID) return E_POINTER;
  *pClassID = MakeGuid("{E436EBB3-524F-11CE-9F53-0020AF0BA770}");
  return S_OK;
}
// Reports no unsaved changes.
HRESULT CFilterGraph::IsDirty() { return S_FALSE; }
HRESULT CFilterGraph::Load(IStream*) { return E_NOTIMPL; }
// Writes, as UTF-16 text, the filters (number, name, class) and every connection between their pins.
// Graphs are always built from their input files, so a saved graph serves only to look at.
HRESULT CFilterGraph::Save(IStream* pStm, BOOL) {
  if (!pStm) return E_POINTER;
  std::vector<Entry> entries;
  {
    CAutoLock lock(&m_lock);
    // Entries are copied and AddRef'd under the lock; the text is built without it.
    entries = m_filters;
    for (Entry& e : entries) e.filter->AddRef();
  }
  // The filter's 1-based position, zero-padded to four digits: the third filter is "0003". A
  // filter not in the list, null included, gives "0000".
  auto number = [&](IBaseFilter* f) {
    size_t n = 0;
    for (size_t i = 0; i < entries.size() && !n; ++i)
      if (SameObject(entries[i].filter, f)) n = i + 1;
    std::wstring digits = std::to_wstring(n);
    return std::wstring(digits.size() < 4 ? 4 - digits.size() : 0, L'0') + digits;
  };
  auto quoted = [](std::wstring text) {
    for (wchar_t& c : text)
      if (c == L'"' || c == L'\r' || c == L'\n') c = L'_';
    return L"\"" + text + L"\"";
  };
  auto pinName = [](IPin* pin) {
    PIN_INFO info{};
    if (FAILED(pin->QueryPinInfo(&info))) return std::wstring();
    if (info.pFilter) info.pFilter->Release();
    return std::wstring(info.achName);
  };

  std::wstring text = L"0003\r\nFILTERS\r\n";
  for (Entry& e : entries) {
    CLSID clsid = GUID_NULL;
    e.filter->GetClassID(&clsid);
    // One line per filter, such as 0001 "Src" followed by its class id.
    text += number(e.filter) + L" " + quoted(e.name) + L" " + GuidToWString(clsid) + L"\r\n";
  }
  text += L"CONNECTIONS\r\n";
  // Connections are written from the output side only, so each appears once.
  for (Entry& e : entries) {
    ForEachPin(e.filter, [&](IPin* pin) {
      PIN_DIRECTION dir;
      CComPtr<IPin> peer;
      if (FAILED(pin->QueryDirection(&dir)) || dir != PINDIR_OUTPUT) return;
      if (FAILED(pin->ConnectedTo(&peer)) || !peer) return;
      IBaseFilter* to = PinOwner(peer);
      text +=
          number(e.filter) + L" " + quoted(pinName(pin)) + L" " + number(to) + L" " + quoted(pinName(peer)) + L"\r\n";
      if (to) to->Release();
    });
  }
  text += L"END\r\n";
  for (Entry& e : entries) e.filter->Release();

  // UTF-16 little-endian, whatever the width of wchar_t.
  std::vector<BYTE> bytes;
  bytes.reserve(text.size() * 2);
  for (wchar_t c : text) {
    // A character above 0xFFFF, possible only when wchar_t is 32-bit, is written as U+FFFD.
    const unsigned v = static_cast<unsigned>(c) > 0xFFFF ? 0xFFFDu : static_cast<unsigned>(c);
    bytes.push_back(static_cast<BYTE>(v & 0xFF));
    bytes.push_back(static_cast<BYTE>(v >> 8));
  }
  ULONG written = 0;
  HRESULT hr = pStm->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
  if (FAILED(hr)) return hr;
  // A short write is reported as a full medium.
  return written == bytes.size() ? S_OK : STG_E_MEDIUMFULL;
}
HRESULT CFilterGraph::GetSizeMax(ULARGE_INTEGER*) { return E_NOTIMPL; }

// ---- IGraphConfig: the filter cache ----

HRESULT CFilterGraph::Reconnect(IPin*, IPin*, const AM_MEDIA_TYPE*, IBaseFilter*, HANDLE, DWORD) { return E_NOTIMPL; }
HRESULT CFilterGraph::Reconfigure(IGraphConfigCallback*, PVOID, DWORD, HANDLE) { return E_NOTIMPL; }

HRESULT CFilterGraph::AddFilterToCache(IBaseFilter* pFilter) {
  if (!pFilter) return E_POINTER;
  CAutoLock lock(&m_lock);
  for (IBaseFilter* f : m_cache)
    if (SameObject(f, pFilter)) return S_FALSE;
  // This reference is taken before removal, because RemoveFilterLocked releases the graph's own.
  pFilter->AddRef();
  // A cached filter is out of the graph, disconnected and stopped.
  if (Contains(pFilter)) {
    HRESULT hr = RemoveFilterLocked(pFilter);
    if (FAILED(hr)) {
      // On a failed removal the cache reference is given back and nothing is cached.
      pFilter->Release();
      return hr;
    }
  }
  m_cache.push_back(pFilter);
  return S_OK;
}

HRESULT CFilterGraph::EnumCacheFilter(IEnumFilters** pEnum) {
  if (!pEnum) return E_POINTER;
  CAutoLock lock(&m_lock);
  *pEnum = new (std::nothrow) CEnumFilterList(m_cache);
  return *pEnum ? S_OK : E_OUTOFMEMORY;
}

HRESULT CFilterGraph::RemoveFilterFromCache(IBaseFilter* pFilter) {
  if (!pFilter) return E_POINTER;
  CAutoLock lock(&m_lock);
  for (auto it = m_cache.begin(); it != m_cache.end(); ++it)
    if (SameObject(*it, pFilter)) {
      (*it)->Release();
      m_cache.erase(it);
      return S_OK;
    }
  // S_FALSE when the filter is not cached.
  return S_FALSE;
}

HRESULT CFilterGraph::GetStartTime(REFERENCE_TIME* prtStart) {
  if (!prtStart) return E_POINTER;
  CAutoLock lock(&m_lock);
  // The start time exists only while running.
  if (m_state != State_Running) return VFW_E_WRONG_STATE;
  *prtStart = m_runStart;
  return S_OK;
}
HRESULT CFilterGraph::PushThroughData(IPin*, IPinConnection*, HANDLE) { return E_NOTIMPL; }
HRESULT CFilterGraph::SetFilterFlags(IBaseFilter*, DWORD) { return E_NOTIMPL; }
HRESULT CFilterGraph::GetFilterFlags(IBaseFilter*, DWORD*) { return E_NOTIMPL; }
// The flags are ignored.
HRESULT CFilterGraph::RemoveFilterEx(IBaseFilter* pFilter, DWORD) { return RemoveFilter(pFilter); }
