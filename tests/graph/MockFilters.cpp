#include "MockFilters.h"

#include "platform/com/classes.h"
#include "platform/com/propbag.h"

namespace {

bool Accepts(const std::vector<MockType>& types, const AM_MEDIA_TYPE* pmt) {
  for (const MockType& t : types)
    if (t.major == pmt->majortype && (t.subtype == GUID_NULL || t.subtype == pmt->subtype) &&
        (t.format == GUID_NULL || t.format == pmt->formattype))
      return true;
  return false;
}

class CMockOutputPin : public CBaseOutputPin {
 public:
  CMockOutputPin(CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, const MockPinSpec& spec)
      : CBaseOutputPin("mock out", pFilter, pLock, phr, spec.name.c_str()), m_types(spec.types) {}
  HRESULT CheckMediaType(const CMediaType* pmt) override { return Accepts(m_types, pmt) ? S_OK : E_FAIL; }
  HRESULT GetMediaType(int i, CMediaType* pmt) override {
    if (i < 0) return E_INVALIDARG;
    if (static_cast<size_t>(i) >= m_types.size()) return VFW_S_NO_MORE_ITEMS;
    pmt->InitMediaType();
    pmt->majortype = m_types[static_cast<size_t>(i)].major;
    pmt->subtype = m_types[static_cast<size_t>(i)].subtype;
    pmt->formattype = m_types[static_cast<size_t>(i)].format;
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProps) override {
    ALLOCATOR_PROPERTIES request{1, 1024, 1, 0}, actual{};
    return pAlloc->SetProperties(&request, &actual);
  }

 private:
  std::vector<MockType> m_types;
};

class CMockInputPin : public CBaseInputPin {
 public:
  CMockInputPin(CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, const MockPinSpec& spec, bool failDisconnect)
      : CBaseInputPin("mock in", pFilter, pLock, phr, spec.name.c_str()),
        m_types(spec.types),
        m_failDisconnect(failDisconnect) {}
  HRESULT CheckMediaType(const CMediaType* pmt) override { return Accepts(m_types, pmt) ? S_OK : E_FAIL; }
  HRESULT Disconnect() override { return m_failDisconnect ? E_FAIL : CBaseInputPin::Disconnect(); }

 private:
  std::vector<MockType> m_types;
  bool m_failDisconnect;
};

}  // namespace

CMockFilter::CMockFilter(const MockFilterSpec& spec) : CBaseFilter("mock", nullptr, &m_lock, spec.clsid), m_spec(spec) {
  HRESULT hr = S_OK;
  for (const MockPinSpec& pin : spec.pins) {
    if (pin.dir == PINDIR_OUTPUT)
      m_pins.push_back(std::make_unique<CMockOutputPin>(this, &m_lock, &hr, pin));
    else
      m_pins.push_back(std::make_unique<CMockInputPin>(this, &m_lock, &hr, pin, spec.failInputDisconnect));
  }
  if (spec.propertyBag) {
    IPropertyBag* pBag = nullptr;
    CreateMemoryPropertyBag(&pBag);
    m_pBag = pBag;
  }
}

CMockFilter::~CMockFilter() {
  m_pins.clear();
  if (m_pBag) m_pBag->Release();
}

HRESULT CMockFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IFileSourceFilter && m_spec.fileSource)
    return GetInterface(static_cast<IFileSourceFilter*>(this), ppv);
  if (riid == IPropertyBag::kIID && m_pBag) return m_pBag->QueryInterface(riid, ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

CBasePin* CMockFilter::GetPin(int n) {
  return n >= 0 && static_cast<size_t>(n) < m_pins.size() ? m_pins[static_cast<size_t>(n)].get() : nullptr;
}

HRESULT CMockFilter::Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) {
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
  if (FAILED(pPin->ConnectionMediaType(&mt))) mt.InitMediaType();
  return mt;
}

IPin* MockPin(IBaseFilter* pBF, int index) { return static_cast<CMockFilter*>(pBF)->GetPin(index); }
