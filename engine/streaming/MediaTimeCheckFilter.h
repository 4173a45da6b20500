// CMediaTimeCheckFilter ("Media Time Checker"): makes the sample times of one stream
// non-decreasing. A sample that starts before the end of the previous one is moved to start at that
// end, keeping its duration; a sample starting at 0 begins a new sequence.
#pragma once

#include "platform/dshow/factorytemplate.h"
#include "platform/dshow/mapper.h"
#include "platform/dshow/transform.h"

// {C77FED9A-DCD1-4F90-B082-B60CA290256B}
DEFINE_GUID_STR(CLSID_MediaTimeCheckFilter, "{C77FED9A-DCD1-4F90-B082-B60CA290256B}");

class CMediaTimeCheckFilter : public CTransInPlaceFilter {
 public:
  CMediaTimeCheckFilter(LPUNKNOWN outer, HRESULT* result);

  // The filter class table's creator.
  static CUnknown* CreateInstance(LPUNKNOWN outer, HRESULT* result);

  HRESULT CheckInputType(const CMediaType* mtIn) override;
  HRESULT Receive(IMediaSample* pSample) override;
  HRESULT Transform(IMediaSample* pSample) override;

 private:
  CCritSec m_csTime;
  REFERENCE_TIME m_rtLastStop = 0;
};

// The setup data of the filter class table's single row.
const REGFILTER2& MediaTimeCheckFilterSetup();

// The program's filter class table: one row, "Media Time Checker". No graph of the program
// inserts the filter; it is offered to be created by its class id.
extern const CFactoryTemplate g_Templates[];
extern const int g_cTemplates;

// Puts the table's classes into the class table behind CoCreateInstance; called at start-up.
HRESULT RegisterFilterClassTable();
