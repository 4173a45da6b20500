/*
 * Enumerates a fixed snapshot of filters. The constructor copies the vector and takes one
 * reference to each filter, and the destructor drops those references. Next and Skip step the
 * shared position through the snapshot helpers, and Clone copies both the list and the position.
 */
#include "platform/dshow/enumfilters.h"

#include <new>

CEnumFilterList::CEnumFilterList(const std::vector<IBaseFilter*>& filters, size_t position)
    : m_filters(filters), m_position(position) {
  for (IBaseFilter* f : m_filters) f->AddRef();
}

CEnumFilterList::~CEnumFilterList() {
  for (IBaseFilter* f : m_filters) f->Release();
}

HRESULT CEnumFilterList::Next(ULONG cFilters, IBaseFilter** ppFilter, ULONG* pcFetched) {
  return NextOfSnapshot(m_filters, &m_position, cFilters, ppFilter, pcFetched);
}

HRESULT CEnumFilterList::Skip(ULONG cFilters) { return SkipInSnapshot(m_filters.size(), &m_position, cFilters); }

HRESULT CEnumFilterList::Reset() {
  m_position = 0;
  return S_OK;
}

HRESULT CEnumFilterList::Clone(IEnumFilters** ppEnum) {
  if (!ppEnum) return E_POINTER;
  *ppEnum = new (std::nothrow) CEnumFilterList(m_filters, m_position);
  // If nothrow new fails, *ppEnum is null and E_OUTOFMEMORY comes back. On success the clone
  // starts with one reference, which the caller owns.
  return *ppEnum ? S_OK : E_OUTOFMEMORY;
}
