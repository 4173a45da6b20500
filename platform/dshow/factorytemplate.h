// Factory templates: the table through which a module offers its filter classes, one row per
// class with its name, class id, creator, optional initialisation routine and the filter's setup
// data. Registering a table puts each row's creator into the class table behind CoCreateInstance
// (nothing is written to the registry).
#pragma once

#include <new>

#include "platform/com/classes.h"
#include "platform/dshow/mapper.h"

// Creates an object of the row's class, aggregated by outer when given; on failure returns null
// or sets *result to the failure.
using LPFNNewCOMObject = CUnknown* (*)(LPUNKNOWN outer, HRESULT* result);
// Called with loading TRUE when the table is registered.
using LPFNInitRoutine = void (*)(BOOL loading, const CLSID* clsid);

struct CFactoryTemplate {
  const WCHAR* m_Name;
  const CLSID* m_ClsID;
  LPFNNewCOMObject m_lpfnNew;
  LPFNInitRoutine m_lpfnInit;
  const REGFILTER2* m_pAMovieSetup_Filter;
};

// Registers every row of the table (idempotent: a row registered again replaces itself).
inline HRESULT RegisterFactoryTemplates(const CFactoryTemplate* templates, int count) {
  if (!templates || count < 0) return E_POINTER;
  for (int i = 0; i < count; ++i) {
    const CFactoryTemplate& row = templates[i];
    if (!row.m_ClsID || !row.m_lpfnNew) return E_POINTER;
    if (row.m_lpfnInit) row.m_lpfnInit(TRUE, row.m_ClsID);
    CoRegisterClass(*row.m_ClsID, MakeClassCreatorFrom(row.m_lpfnNew));
  }
  return S_OK;
}
