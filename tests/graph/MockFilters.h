// Small filters for graph-building tests: pins that offer or accept given (major, subtype) pairs,
// optionally a file source face, and descriptors that make them as table rows.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graph/FGFilter.h"
#include "platform/dshow/basefilter.h"

struct MockType {
  GUID major;
  GUID subtype;
  GUID format = GUID_NULL;
};

struct MockPinSpec {
  std::wstring name;
  PIN_DIRECTION dir;
  std::vector<MockType> types;  // offered (output) or accepted (input; GUID_NULL subtype: any)
};

struct MockFilterSpec {
  CLSID clsid = GUID_NULL;
  std::vector<MockPinSpec> pins;
  bool fileSource = false;
  HRESULT loadResult = S_OK;
  bool failInputDisconnect = false;
  bool propertyBag = false;  // answers IPropertyBag (a memory bag)
};

class CMockFilter : public CBaseFilter, public IFileSourceFilter {
 public:
  explicit CMockFilter(const MockFilterSpec& spec);
  ~CMockFilter() override;
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  int GetPinCount() override { return static_cast<int>(m_pins.size()); }
  CBasePin* GetPin(int n) override;

  HRESULT Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) override;
  HRESULT GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) override;

  // Returns a new filter with one reference.
  static IBaseFilter* Create(const MockFilterSpec& spec);

  const MockFilterSpec& Spec() const { return m_spec; }
  std::wstring m_loaded;
  CMediaType m_loadType;
  IUnknown* m_pBag = nullptr;

 private:
  CCritSec m_lock;
  MockFilterSpec m_spec;
  std::vector<std::unique_ptr<CBasePin>> m_pins;
};

// A table row that makes a mock filter (or runs a hook first).
class CMockRow : public CFGFilter {
 public:
  CMockRow(const MockFilterSpec& spec, const std::wstring& name, ULONGLONG merit)
      : CFGFilter(spec.clsid, name, merit), m_spec(spec) {}
  HRESULT CreateFilter(IBaseFilter** ppBF, CExtraObjects&) override;
  std::function<HRESULT()> m_hook;  // runs before creation; a failure is returned
  int m_created = 0;

 private:
  MockFilterSpec m_spec;
};

// Connection type of a pin (GUID_NULL subtype when not connected).
CMediaType ConnectionType(IPin* pPin);
IPin* MockPin(IBaseFilter* pBF, int index);
