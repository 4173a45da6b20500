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

// The stream builder of an output pin: what its Render returns, and how often it was asked.
struct MockStreamBuilder {
  HRESULT renderResult = S_OK;
  int renders = 0;
  int backouts = 0;
};

struct MockPinSpec {
  std::wstring name;
  PIN_DIRECTION dir;
  std::vector<MockType> types;  // offered (output) or accepted (input; GUID_NULL subtype: any)
  std::shared_ptr<MockStreamBuilder> streamBuilder = nullptr;  // the output pin answers IStreamBuilder
};

struct MockFilterSpec {
  CLSID clsid = GUID_NULL;
  std::vector<MockPinSpec> pins;
  bool fileSource = false;
  HRESULT loadResult = S_OK;
  bool failInputDisconnect = false;
  bool propertyBag = false;      // answers IPropertyBag (a memory bag)
  int miscFlags = -1;            // when 0 or more: the filter answers IAMFilterMiscFlags with these flags
  int internalConnections = -1;  // when 0 or more: what every pin's QueryInternalConnections reports
};

class CMockFilter : public CBaseFilter, public IFileSourceFilter, public IAMFilterMiscFlags {
 public:
  explicit CMockFilter(const MockFilterSpec& spec);
  ~CMockFilter() override;
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  int GetPinCount() override { return static_cast<int>(m_pins.size()); }
  CBasePin* GetPin(int n) override;

  HRESULT Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) override;
  HRESULT GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) override;
  ULONG GetMiscFlags() override { return static_cast<ULONG>(m_spec.miscFlags); }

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
