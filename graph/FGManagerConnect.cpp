// Intelligent connect and rendering: direct connections with a chosen type order, connections
// through cached, present and new filters, rendering of a filter's pins and of a file, and the
// bookkeeping of pins that lead nowhere.
#include <set>

#include "graph/FGManager.h"
#include "graph/GraphUtil.h"
#include "graph/GraphUuids.h"
#include "graph/SourceName.h"
#include "platform/com/moniker.h"

using namespace graphutil;

namespace {

// Pins whose names start with '~' are skipped by the connect loops. An empty name counts as
// visible.
bool IsHiddenPin(IPin* pPin) {
  const std::wstring name = PinName(pPin);
  return !name.empty() && name[0] == L'~';
}

// Why the graph file is written: a fixed diagnostics path whose failure never matters.
const wchar_t kGraphFile[] = L"e:\\temp\\out.grf";

}  // namespace

// ---- direct connections ----

HRESULT CFGManager::ConnectDirect(IPin* pPinOut, IPin* pPinIn, const AM_MEDIA_TYPE* pmt) {
  // Adds no type preferences, so the inner graph negotiates once the loop check passes.
  return ConnectDirectPreferring(pPinOut, pPinIn, pmt, false, false);
}

HRESULT CFGManager::ConnectDirectPreferring(IPin* pPinOut, IPin* pPinIn, const AM_MEDIA_TYPE* pmt, bool bTryTypes,
                                            bool bRGB24First) {
  if (!m_pUnkInner) return E_UNEXPECTED;
  CAutoLock cAutoLock(this);
  CComQIPtr<IFilterGraph2> pFG2 = InnerGraph();
  if (!pFG2) return E_UNEXPECTED;
  if (!pPinOut || !pPinIn) return E_POINTER;

  // Never into a filter upstream of the output (a loop), nor below another filter of the same
  // class. A class id that cannot be read (GUID_NULL) names no class.
  CComPtr<IBaseFilter> pBFIn = PinOwner(pPinIn);
  const CLSID clsidIn = FilterClsid(pBFIn);
  std::set<IBaseFilter*> visited;
  // Walks from the output's owner up through every filter above it.
  for (CComPtr<IBaseFilter> pBF = PinOwner(pPinOut); pBF; pBF = UpstreamFilter(pBF)) {
    if (!visited.insert(pBF.p).second) break;  // a loop already in the graph: stop walking
    if (pBF.p == pBFIn.p) return VFW_E_CIRCULAR_GRAPH;
    // For example, an output that already descends from a decoder cannot feed another instance of
    // that same decoder class.
    if (clsidIn != GUID_NULL && FilterClsid(pBF) == clsidIn) return VFW_E_CANNOT_CONNECT;
  }

  // A given type, or no type trying, leaves the negotiation to the inner graph.
  if (pmt || !bTryTypes) return pFG2->ConnectDirect(pPinOut, pPinIn, pmt);

  const std::vector<CMediaType> types = PinMediaTypes(pPinOut);
  // Tries RGB24 with VIDEOINFO first, then the last-listed RGB24 of another format, then every
  // VIDEOINFO type, then all others. An RGB24 VIDEOINFO type may thus be offered twice.
  if (bRGB24First) {
    const CMediaType* pOtherRGB24 = nullptr;
    for (const CMediaType& mt : types) {
      if (mt.subtype != MEDIASUBTYPE_RGB24) continue;
      if (mt.formattype == FORMAT_VideoInfo) {
        if (SUCCEEDED(pFG2->ConnectDirect(pPinOut, pPinIn, &mt))) return S_OK;
      } else {
        // Only one non-VIDEOINFO RGB24 is tried: the last one listed.
        pOtherRGB24 = &mt;
      }
    }
    if (pOtherRGB24 && SUCCEEDED(pFG2->ConnectDirect(pPinOut, pPinIn, pOtherRGB24))) return S_OK;
  }
  for (const CMediaType& mt : types)
    if (mt.formattype == FORMAT_VideoInfo && SUCCEEDED(pFG2->ConnectDirect(pPinOut, pPinIn, &mt))) return S_OK;
  for (const CMediaType& mt : types)
    if (mt.formattype != FORMAT_VideoInfo && SUCCEEDED(pFG2->ConnectDirect(pPinOut, pPinIn, &mt))) return S_OK;
  return VFW_E_CANNOT_CONNECT;
}

HRESULT CFGManager::ConnectPinToFilter(IPin* pPinOut, IBaseFilter* pBF) {
  CAutoLock cAutoLock(this);
  if (!pPinOut || !pBF) return E_POINTER;
  if (TestPinDirection(pPinOut, PINDIR_OUTPUT) != S_OK) return VFW_E_INVALID_DIRECTION;
  for (auto& pPin : FilterPins(pBF)) {
    // Skips hidden pins, pins that are not inputs and pins already connected.
    if (IsHiddenPin(pPin) || TestPinDirection(pPin, PINDIR_INPUT) != S_OK || TestPinConnected(pPin) == S_OK) continue;
    if (SUCCEEDED(Connect(pPinOut, pPin))) return S_OK;
  }
  return VFW_E_CANNOT_CONNECT;
}

HRESULT CFGManager::ConnectPinToFilterDirect(IPin* pPinOut, IBaseFilter* pBF, const AM_MEDIA_TYPE* pmt) {
  return ConnectPinToFilterPreferring(pPinOut, pBF, pmt, false, false);
}

HRESULT CFGManager::ConnectPinToFilterPreferring(IPin* pPinOut, IBaseFilter* pBF, const AM_MEDIA_TYPE* pmt,
                                                 bool bTryTypes, bool bRGB24First) {
  CAutoLock cAutoLock(this);
  if (!pPinOut || !pBF) return E_POINTER;
  if (TestPinDirection(pPinOut, PINDIR_OUTPUT) != S_OK) return VFW_E_INVALID_DIRECTION;
  for (auto& pPin : FilterPins(pBF)) {
    if (IsHiddenPin(pPin) || TestPinDirection(pPin, PINDIR_INPUT) != S_OK || TestPinConnected(pPin) == S_OK) continue;
    HRESULT hr = ConnectDirectPreferring(pPinOut, pPin, pmt, bTryTypes, bRGB24First);
    if (SUCCEEDED(hr)) return hr;
  }
  return VFW_E_CANNOT_CONNECT;
}

// ---- intelligent connect ----

// Leaves no half connection behind: the output pin and whatever it was joined to.
void CFGManager::DisconnectBothEnds(IPin* pPin) {
  // The peer is disconnected first, then the pin itself, even when it has no peer.
  if (CComPtr<IPin> pPinTo = ConnectedPin(pPin)) Disconnect(pPinTo);
  Disconnect(pPin);
}

HRESULT CFGManager::TryFilter(IPin* pPinOut, IBaseFilter* pBF, IPin* pPinIn, bool& bDeadEnd) {
  // Picks the first free input pin of pBF that takes a direct connection.
  HRESULT hr = ConnectPinToFilterDirect(pPinOut, pBF, nullptr);
  if (FAILED(hr)) return hr;
  // bDeadEnd is cleared once any filter takes the pin and has an output, even if the rest fails. A
  // dead end is then recorded only when nothing could carry the stream on.
  if (CountPins(pBF, PINDIR_OUTPUT) > 0) bDeadEnd = false;
  hr = ConnectFilterToPin(pBF, pPinIn);
  // A filter with no free output pin cannot lead on to a given input pin.
  if (pPinIn && hr == S_FALSE) hr = VFW_E_CANNOT_CONNECT;
  return hr;
}

HRESULT CFGManager::Connect(IPin* pPinOut, IPin* pPinIn) {
  CAutoLock cAutoLock(this);
  if (!pPinOut) return E_POINTER;
  if (TestPinDirection(pPinOut, PINDIR_OUTPUT) != S_OK) return VFW_E_INVALID_DIRECTION;
  if (pPinIn && TestPinDirection(pPinIn, PINDIR_INPUT) != S_OK) return VFW_E_INVALID_DIRECTION;
  if (TestPinConnected(pPinOut) == S_OK || (pPinIn && TestPinConnected(pPinIn) == S_OK)) return VFW_E_ALREADY_CONNECTED;

  // bDeadEnd starts true and stays so unless TryFilter finds a filter that could continue the
  // stream.
  bool bDeadEnd = true;
  HRESULT hr;

  // Quick ways: straight into the given pin, or the pin's own stream builder.
  if (pPinIn) {
    hr = ConnectDirect(pPinOut, pPinIn, nullptr);
    if (SUCCEEDED(hr)) return hr;
  } else if (CComQIPtr<IStreamBuilder> pSB = pPinOut) {
    hr = pSB->Render(pPinOut, this);
    if (SUCCEEDED(hr)) return hr;
    pSB->Backout(pPinOut, this);
  }

  CComPtr<IBaseFilter> pBFIn = pPinIn ? PinOwner(pPinIn) : CComPtr<IBaseFilter>();
  CComPtr<IBaseFilter> pBFOut = PinOwner(pPinOut);

  // Filters the graph keeps in its cache.
  if (CComQIPtr<IGraphConfig> pGC = m_pUnkInner.p) {
    CComPtr<IEnumFilters> pEF;
    std::vector<CComPtr<IBaseFilter>> cached;
    if (SUCCEEDED(pGC->EnumCacheFilter(&pEF))) cached = EnumFilterList(pEF);
    for (auto& pBF : cached) {
      if (IsAborted()) return E_ABORT;
      if (pBF.p == pBFIn.p) continue;
      pGC->RemoveFilterFromCache(pBF);
      hr = TryFilter(pPinOut, pBF, pPinIn, bDeadEnd);
      if (SUCCEEDED(hr)) return hr;
      DisconnectBothEnds(pPinOut);
      pGC->AddFilterToCache(pBF);
    }
  }

  // Filters already in the graph.
  const bool fromFfdshow = FilterClsid(pBFOut) == CLSID_FfdshowVideoDecoder;
  for (auto& pBF : GraphFilters(InnerGraph())) {
    if (IsAborted()) return E_ABORT;
    if (pBF.p == pBFIn.p || pBF.p == pBFOut.p) continue;
    if (fromFfdshow && FilterClsid(pBF) == CLSID_AudioRecord) continue;
    hr = TryFilter(pPinOut, pBF, pPinIn, bDeadEnd);
    if (SUCCEEDED(hr)) return hr;
    DisconnectBothEnds(pPinOut);
  }

  // New filters: the table's rows and the registered filters, in one merit order.
  const std::vector<GUID> types = PinTypePairs(pPinOut);
  CFGFilterList fl;
  for (const auto* rows : {&m_transform, &m_override}) {
    for (const auto& pFGF : *rows) {
      // A blocked row is added whatever its types. If it is a registry filter, the same filter
      // found later by the mapper is refused as a duplicate, and Sort then drops the blocked row,
      // so neither is tried.
      if (pFGF->GetMerit() < FGMERIT_DO_USE || pFGF->AcceptsTypes(types, false))
        fl.AddCandidate(pFGF.get(), 0, pFGF->AcceptsTypes(types, true), false);
    }
  }
  if (!types.empty() && m_pFM) {
    CComPtr<IEnumMoniker> pEM;
    // Asks for filters above MERIT_DO_NOT_USE with an input that takes these types. When a target
    // pin is given, the filter must also have an output.
    if (SUCCEEDED(m_pFM->EnumMatchingFilters(&pEM, 0, FALSE, MERIT_DO_NOT_USE + 1, TRUE,
                                             static_cast<DWORD>(types.size() / 2), types.data(), nullptr, nullptr,
                                             FALSE, pPinIn != nullptr, 0, nullptr, nullptr, nullptr)) &&
        pEM) {
      // Capped at 100000 monikers. An enumerator that ends or fails stops it first.
      for (int i = 0; i < 100000; ++i) {
        IMoniker* pMoniker = nullptr;
        ULONG fetched = 0;
        if (pEM->Next(1, &pMoniker, &fetched) != S_OK || !pMoniker) break;
        auto* pFGF = new CFGFilterRegistry(pMoniker, FGMERIT_DO_USE);
        pMoniker->Release();
        // fl owns these. A duplicate of a row or of an earlier registry entry is deleted by
        // AddCandidate at once.
        fl.AddCandidate(pFGF, 0, pFGF->AcceptsTypes(types, true), true);
      }
    }
  }

  // The first candidate that is created, joins the graph and connects wins. A failure disconnects
  // and removes its filter before the next is tried.
  for (CFGFilter* pFGF : fl.GetSortedFilters()) {
    if (IsAborted()) return E_ABORT;
    CComPtr<IBaseFilter> pBF;
    CExtraObjects extra;
    if (FAILED(pFGF->CreateFilter(&pBF, extra)) || !pBF) continue;
    if (FAILED(AddFilter(pBF, pFGF->GetName().c_str()))) continue;
    hr = TryFilter(pPinOut, pBF, pPinIn, bDeadEnd);
    if (FAILED(hr)) {
      DisconnectBothEnds(pPinOut);
      RemoveFilter(pBF);
      continue;
    }
    for (auto& pUnk : extra) {
      m_pUnks.push_back(pUnk);
      // Overlay mixer configs are set to stretch, and VMR filters below to no aspect-ratio
      // correction.
      if (CComQIPtr<IMixerPinConfig> pMPC = pUnk.p) pMPC->SetAspectRatioMode(AM_ARMODE_STRETCHED);
    }
    if (CComQIPtr<IVMRAspectRatioControl> pARC = pBF.p) pARC->SetAspectRatioMode(VMR_ARMODE_NONE);
    return hr;
  }

  // Recorded only if some type is more than an untyped byte stream. A pin offering only
  // MEDIATYPE_Stream with a null subtype leaves no dead end.
  if (bDeadEnd) {
    auto deadEnd = std::make_unique<CFGDeadEnd>();
    deadEnd->path = m_streampath;
    deadEnd->mts = PinMediaTypes(pPinOut);
    bool anyUseful = false;
    for (const CMediaType& mt : deadEnd->mts)
      if (!(mt.majortype == MEDIATYPE_Stream && mt.subtype == GUID_NULL)) anyUseful = true;
    if (anyUseful) m_deadends.push_back(std::move(deadEnd));
  }
  // With a target pin the failure is a connect failure, and without one a render failure.
  return pPinIn ? VFW_E_CANNOT_CONNECT : VFW_E_CANNOT_RENDER;
}

HRESULT CFGManager::ConnectFilterToPin(IBaseFilter* pBF, IPin* pPinIn) {
  CAutoLock cAutoLock(this);
  if (!pBF) return E_POINTER;
  if (pPinIn && TestPinDirection(pPinIn, PINDIR_INPUT) != S_OK) return VFW_E_INVALID_DIRECTION;

  int nTotal = 0, nRendered = 0;
  const CLSID clsid = FilterClsid(pBF);
  const std::wstring filterName = FilterName(pBF);
  for (auto& pPin : FilterPins(pBF)) {
    if (IsAborted()) return E_ABORT;
    if (IsHiddenPin(pPin) || TestPinDirection(pPin, PINDIR_OUTPUT) != S_OK || TestPinConnected(pPin) == S_OK) continue;
    // Pushed for each output tried and popped after, so nested Connects each see their full path.
    m_streampath.push_back({clsid, filterName, PinName(pPin)});
    ++nTotal;
    HRESULT hr = Connect(pPin, pPinIn);
    if (SUCCEEDED(hr)) {
      // After a success, dead ends are dropped by KeepDeadEnd, keeping only those that branch off
      // at another pin of a filter on the current path.
      for (size_t i = m_deadends.size(); i-- > 0;)
        if (!KeepDeadEnd(m_deadends[i]->path, m_streampath))
          m_deadends.erase(m_deadends.begin() + static_cast<long>(i));
      ++nRendered;
    }
    m_streampath.pop_back();
    if (hr == E_ABORT) return hr;
    // With a target pin, one connected output is enough.
    if (pPinIn && SUCCEEDED(hr)) return S_OK;
  }
  // For example, 3 free outputs with 2 connected give VFW_S_PARTIAL_RENDER. No free output gives
  // S_FALSE.
  if (nRendered == nTotal) return nTotal > 0 ? S_OK : S_FALSE;
  return nRendered > 0 ? VFW_S_PARTIAL_RENDER : VFW_E_CANNOT_RENDER;
}

// ---- rendering ----

HRESULT CFGManager::Render(IPin* pPinOut) { return RenderEx(pPinOut, 0, nullptr); }

HRESULT CFGManager::RenderEx(IPin* pPinOut, DWORD dwFlags, DWORD* pvContext) {
  // Reset before the lock is taken, so an Abort left over from an earlier build does not stop this
  // one.
  m_bAborted = false;
  CAutoLock cAutoLock(this);
  ClearBuildState();
  // ClearBuildState has already run, so even a refused call leaves no dead ends.
  if (!pPinOut || dwFlags > AM_RENDEREX_RENDERTOEXISTINGRENDERERS || pvContext) return E_INVALIDARG;
  if (dwFlags == 0) return Connect(pPinOut, nullptr);

  std::vector<CComPtr<IBaseFilter>> renderers;
  for (auto& pBF : GraphFilters(InnerGraph())) {
    // A filter with misc flags counts as a renderer only if it says so, and its pins are not
    // examined.
    if (CComQIPtr<IAMFilterMiscFlags> pAMMF = pBF.p) {
      if (pAMMF->GetMiscFlags() & AM_FILTER_MISC_FLAGS_IS_RENDERER) renderers.push_back(pBF);
      continue;
    }
    for (auto& pPin : FilterPins(pBF)) {
      IPin* apPin[1] = {nullptr};
      ULONG nPin = 1;
      // Otherwise a filter counts as a renderer when one of its pins reports no internal
      // connections. The array holds one pin, and any pin returned is released.
      if (SUCCEEDED(pPin->QueryInternalConnections(apPin, &nPin)) && nPin == 0) {
        renderers.push_back(pBF);
        break;
      }
      for (ULONG i = 0; i < nPin && i < 1; ++i)
        if (apPin[i]) apPin[i]->Release();
    }
  }
  for (auto& pBF : renderers) {
    if (IsAborted()) return E_ABORT;
    // Tries renderers in graph order and stops at the first that takes the pin by intelligent
    // connect.
    if (SUCCEEDED(ConnectPinToFilter(pPinOut, pBF))) return S_OK;
  }
  return VFW_E_CANNOT_RENDER;
}

HRESULT CFGManager::RenderFile(LPCWSTR lpcwstrFile, LPCWSTR lpcwstrPlayList) {
  m_bAborted = false;
  CAutoLock cAutoLock(this);
  ClearBuildState();
  CFGFilterList fl;
  HRESULT hr = CollectSourceCandidates(lpcwstrFile, fl);
  if (FAILED(hr)) return hr;
  const std::vector<CFGFilter*> candidates = fl.GetSortedFilters();
  // No candidate worth trying means the file cannot be rendered.
  if (candidates.empty()) return VFW_E_CANNOT_RENDER;

  std::vector<std::unique_ptr<CFGDeadEnd>> collected;
  hr = VFW_E_CANNOT_RENDER;
  for (CFGFilter* pFGF : candidates) {
    if (IsAborted()) {
      hr = E_ABORT;
      break;
    }
    std::vector<CComPtr<IBaseFilter>> added;
    CComPtr<IBaseFilter> pBF;
    // The file name also names the filter. added receives every filter put into the graph for this
    // candidate.
    hr = AddSourceFromCandidateImpl(pFGF, lpcwstrFile, lpcwstrFile, &pBF, true, added);
    if (FAILED(hr)) continue;
    // Dead ends from earlier candidates were moved away, so those recorded now belong to this
    // candidate alone.
    ClearBuildState();
    hr = ConnectFilterToPin(pBF, nullptr);
    // A source without a single output pin has rendered nothing.
    if (hr == S_FALSE && CountPins(pBF, PINDIR_OUTPUT) == 0) hr = VFW_E_CANNOT_RENDER;
    if (SUCCEEDED(hr)) {
      SaveGraphToFile(kGraphFile);  // diagnostics only: its result does not matter
      return hr;
    }
    // Everything this candidate added goes again, the file reader of an AVI hand-over included.
    RemoveAdded(added);
    // Dead ends from failed candidates are gathered and restored at the end, so a total failure
    // reports all of them. On success, only the winner's remain.
    for (auto& deadEnd : m_deadends) collected.push_back(std::move(deadEnd));
    m_deadends.clear();
    if (hr == E_ABORT) break;
  }
  m_deadends = std::move(collected);
  // The result of the last candidate tried, or E_ABORT.
  return hr;
}
