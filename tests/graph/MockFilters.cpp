/*
 * Builds mock filters from a MockFilterSpec. The filter constructor makes one output or input pin
 * per pin spec, and both kinds match media types through Accepts and report internal connections
 * through InternalConnections. An output pin answers IStreamBuilder only when its spec holds a
 * shared MockStreamBuilder, whose counters Render and Backout raise so a test can read them
 * afterwards. The filter answers IFileSourceFilter, IPropertyBag and IAMFilterMiscFlags only as
 * its spec enables them. CMockRow::CreateFilter runs an optional hook first, then counts the
 * creation and hands out a filter holding one reference.
 */
#include "MockFilters.h"

#include "platform/com/classes.h"
#include "platform/com/propbag.h"

namespace {

// A type matches when its major type is equal and its subtype and format are each GUID_NULL (any)
// or equal; for example {Video, GUID_NULL} accepts every video subtype. An empty list accepts
// nothing.
bool Accepts(const std::vector<MockType>& types, const AM_MEDIA_TYPE* pmt) {
  for (const MockType& t : types)
    if (t.major == pmt->majortype && (t.subtype == GUID_NULL || t.subtype == pmt->subtype) &&
        (t.format == GUID_NULL || t.format == pmt->formattype))
      return true;
  return false;
}

// What a pin's QueryInternalConnections reports: the filter spec's count, or nothing to say.
HRESULT InternalConnections(int count, ULONG* nPin) {
  // The spec's default of -1 gives E_NOTIMPL; this check comes before the null check, so a null
  // nPin is not reported then.
  if (count < 0) return E_NOTIMPL;
  if (!nPin) return E_POINTER;
  *nPin = static_cast<ULONG>(count);
  return S_OK;
}

class CMockOutputPin : public CBaseOutputPin, public IStreamBuilder {
 public:
  CMockOutputPin(CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, const MockPinSpec& spec, int internal)
      : CBaseOutputPin("mock out", pFilter, pLock, phr, spec.name.c_str()),
        m_types(spec.types),
        m_builder(spec.streamBuilder),
        m_internal(internal) {}
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    // IStreamBuilder is offered only with a builder, so Render and Backout, which dereference
    // m_builder, are reached only when it is set.
    if (riid == IStreamBuilder::kIID && m_builder) return GetInterface(static_cast<IStreamBuilder*>(this), ppv);
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
  }
  HRESULT Render(IPin*, IGraphBuilder*) override {
    ++m_builder->renders;
    return m_builder->renderResult;
  }
  HRESULT Backout(IPin*, IGraphBuilder*) override {
    ++m_builder->backouts;
    return S_OK;
  }
  HRESULT QueryInternalConnections(IPin**, ULONG* nPin) override { return InternalConnections(m_internal, nPin); }
  HRESULT CheckMediaType(const CMediaType* pmt) override { return Accepts(m_types, pmt) ? S_OK : E_FAIL; }
  HRESULT GetMediaType(int i, CMediaType* pmt) override {
    if (i < 0) return E_INVALIDARG;
    // Indexes run from 0 to size-1; with two types, index 2 ends the enumeration.
    if (static_cast<size_t>(i) >= m_types.size()) return VFW_S_NO_MORE_ITEMS;
    pmt->InitMediaType();
    pmt->majortype = m_types[static_cast<size_t>(i)].major;
    pmt->subtype = m_types[static_cast<size_t>(i)].subtype;
    pmt->formattype = m_types[static_cast<size_t>(i)].format;
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override {
    // Requests one buffer of 1024 bytes with alignment 1 and no prefix; only the result of
    // SetProperties is returned, and the actual values are dropped.
    ALLOCATOR_PROPERTIES request{1, 1024, 1, 0}, actual{};
    return pAlloc->SetProperties(&request, &actual);
  }

 private:
  std::vector<MockType> m_types;
  std::shared_ptr<MockStreamBuilder> m_builder;
  int m_internal;
};

class CMockInputPin : public CBaseInputPin {
 public:
  CMockInputPin(CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, const MockPinSpec& spec, bool failDisconnect,
                int internal)
      : CBaseInputPin("mock in", pFilter, pLock, phr, spec.name.c_str()),
        m_types(spec.types),
        m_failDisconnect(failDisconnect),
        m_internal(internal) {}
  HRESULT CheckMediaType(const CMediaType* pmt) override { return Accepts(m_types, pmt) ? S_OK : E_FAIL; }
  // With failDisconnect set, every input pin refuses to disconnect and keeps its connection.
  HRESULT Disconnect() override { return m_failDisconnect ? E_FAIL : CBaseInputPin::Disconnect(); }
  HRESULT QueryInternalConnections(IPin**, ULONG* nPin) override { return InternalConnections(m_internal, nPin); }

 private:
  std::vector<MockType> m_types;
  bool m_failDisconnect;
  int m_internal;
};

}  // namespace

CMockFilter::CMockFilter(const MockFilterSpec& spec) : CBaseFilter("mock", nullptr, &m_lock, spec.clsid), m_spec(spec) {
  HRESULT hr = S_OK;
  // Pins are made in spec order, so GetPin(n) is spec.pins[n]; every pin gets the filter-wide
  // internalConnections.
  for (const MockPinSpec& pin : spec.pins) {
    if (pin.dir == PINDIR_OUTPUT)
      m_pins.push_back(std::make_unique<CMockOutputPin>(this, &m_lock, &hr, pin, spec.internalConnections));
    else
      m_pins.push_back(
          std::make_unique<CMockInputPin>(this, &m_lock, &hr, pin, spec.failInputDisconnect, spec.internalConnections));
  }
  // The bag is kept as a raw pointer holding the reference that creation gave; the destructor
  // releases it.
  if (spec.propertyBag) {
    IPropertyBag* pBag = nullptr;
    CreateMemoryPropertyBag(&pBag);
    m_pBag = pBag;
  }
}

CMockFilter::~CMockFilter() {
  // The pins are destroyed here, in the derived destructor, before the bag is released and before
  // the base destructors run.
  m_pins.clear();
  if (m_pBag) m_pBag->Release();
}

HRESULT CMockFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IFileSourceFilter && m_spec.fileSource)
    return GetInterface(static_cast<IFileSourceFilter*>(this), ppv);
  // The query is handed to the bag, so the interface returned belongs to the bag object, not to
  // the filter.
  if (riid == IPropertyBag::kIID && m_pBag) return m_pBag->QueryInterface(riid, ppv);
  // A negative miscFlags hides the interface; 0 or more exposes it, and GetMiscFlags returns it
  // cast to ULONG.
  if (riid == IAMFilterMiscFlags::kIID && m_spec.miscFlags >= 0)
    return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

CBasePin* CMockFilter::GetPin(int n) {
  return n >= 0 && static_cast<size_t>(n) < m_pins.size() ? m_pins[static_cast<size_t>(n)].get() : nullptr;
}

HRESULT CMockFilter::Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) {
  // A failing loadResult returns before anything is recorded, so m_loaded and m_loadType keep
  // their earlier values; on success a null name is stored as empty.
  if (FAILED(m_spec.loadResult)) return m_spec.loadResult;
  m_loaded = pszFileName ? pszFileName : L"";
  if (pmt) m_loadType = *pmt;
  return m_spec.loadResult;
}

HRESULT CMockFilter::GetCurFile(LPOLESTR*, AM_MEDIA_TYPE*) { return E_NOTIMPL; }

IBaseFilter* CMockFilter::Create(const MockFilterSpec& spec) {
  auto* p = new CMockFilter(spec);
  IBaseFilter* pBF = p;
  pBF->AddRef();
  return pBF;
}

// A failing hook's result is returned as it stands: no filter is made and m_created is not raised.
HRESULT CMockRow::CreateFilter(IBaseFilter** ppBF, CExtraObjects&) {
  if (!ppBF) return E_POINTER;
  if (m_hook) {
    HRESULT hr = m_hook();
    if (FAILED(hr)) return hr;
  }
  ++m_created;
  *ppBF = CMockFilter::Create(m_spec);
  return S_OK;
}

CMediaType ConnectionType(IPin* pPin) {
  CMediaType mt;
  // An unconnected pin gives an initialised type with GUID_NULL fields.
  if (FAILED(pPin->ConnectionMediaType(&mt))) mt.InitMediaType();
  return mt;
}

// The cast is unchecked, so pBF must be a CMockFilter; an index out of range gives nullptr.
IPin* MockPin(IBaseFilter* pBF, int index) { return static_cast<CMockFilter*>(pBF)->GetPin(index); }
