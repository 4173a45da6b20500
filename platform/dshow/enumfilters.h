// An IEnumFilters over a fixed list of filters (a snapshot taken when it is made).
#pragma once

#include <atomic>
#include <vector>

#include "platform/dshow/enumerator.h"
#include "platform/dshow/strmif.h"

class CEnumFilterList : public CEnumUnknown<IEnumFilters> {
 public:
  // Takes its own references to the filters.
  explicit CEnumFilterList(const std::vector<IBaseFilter*>& filters, size_t position = 0);
  ~CEnumFilterList() override;

  HRESULT Next(ULONG cFilters, IBaseFilter** ppFilter, ULONG* pcFetched) override;
  HRESULT Skip(ULONG cFilters) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumFilters** ppEnum) override;

 private:
  std::vector<IBaseFilter*> m_filters;
  size_t m_position;
};
