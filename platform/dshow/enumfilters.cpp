#include "platform/dshow/enumfilters.h"

#include <new>

CEnumFilterList::CEnumFilterList(const std::vector<IBaseFilter*>& filters, size_t position)
    : m_filters(filters), m_position(position) {
  for (IBaseFilter* f : m_filters) f->AddRef();
}

CEnumFilterList::~CEnumFilterList() {
  for (IBaseFilter* f : m_filters) f->Release();
}

HRESULT CEnumFilterList::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IEnumFilters::kIID || riid == IID_IUnknown) return GetInterface(static_cast<IEnumFilters*>(this), ppv);
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG CEnumFilterList::AddRef() { return static_cast<ULONG>(++m_cRef); }

ULONG CEnumFilterList::Release() {
  LONG left = --m_cRef;
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

HRESULT CEnumFilterList::Next(ULONG cFilters, IBaseFilter** ppFilter, ULONG* pcFetched) {
  if (!ppFilter) return E_POINTER;
  if (cFilters > 1 && !pcFetched) return E_INVALIDARG;
  ULONG fetched = 0;
  while (fetched < cFilters && m_position < m_filters.size()) {
    ppFilter[fetched] = m_filters[m_position++];
    ppFilter[fetched]->AddRef();
    ++fetched;
  }
  if (pcFetched) *pcFetched = fetched;
  return fetched == cFilters ? S_OK : S_FALSE;
}

HRESULT CEnumFilterList::Skip(ULONG cFilters) {
  if (m_filters.size() - m_position < cFilters) {
    m_position = m_filters.size();
    return S_FALSE;
  }
  m_position += cFilters;
  return S_OK;
}

HRESULT CEnumFilterList::Reset() {
  m_position = 0;
  return S_OK;
}

HRESULT CEnumFilterList::Clone(IEnumFilters** ppEnum) {
  if (!ppEnum) return E_POINTER;
  *ppEnum = new (std::nothrow) CEnumFilterList(m_filters, m_position);
  return *ppEnum ? S_OK : E_OUTOFMEMORY;
}
