// The property, resource and chapter bags of the splitter framework: text properties by key (on
// the filter and on each output pin), resources attached to a file (fonts, pictures) and chapter
// marks. The Impl classes hold the data; the COM object that mixes them in supplies IUnknown.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/atl/cstring.h"
#include "platform/com/propbag.h"
#include "platform/dshow/reftime.h"
#include "platform/win/critsec.h"

struct IDSMPropertyBag : IPropertyBag {
  SCISSEL_INTERFACE_IID("083033FA-4E7E-4D7C-AEA1-6FE7C85EAF05");
  virtual HRESULT SetProperty(LPCWSTR key, LPCWSTR value) = 0;
  // *value is a new BSTR for the caller to free; E_INVALIDARG when the key is absent.
  virtual HRESULT GetProperty(LPCWSTR key, BSTR* value) = 0;
  virtual HRESULT DelProperty(LPCWSTR key) = 0;
  virtual HRESULT DelAllProperties() = 0;
};

struct CDSMResource {
  CStringW name;
  CStringW desc;
  CStringW mime;
  std::vector<BYTE> data;
};

struct IDSMResourceBag : IUnknown {
  SCISSEL_INTERFACE_IID("B593D98B-49E4-4706-B264-50ACB70B7271");
  virtual DWORD ResGetCount() = 0;
  // Texts are new BSTRs and data a CoTaskMemAlloc'ed copy, each only when asked for.
  virtual HRESULT ResGet(DWORD index, BSTR* name, BSTR* desc, BSTR* mime, BYTE** data, DWORD* length) = 0;
  virtual HRESULT ResAppend(LPCWSTR name, LPCWSTR desc, LPCWSTR mime, const BYTE* data, DWORD length) = 0;
  virtual HRESULT ResRemoveAt(DWORD index) = 0;
  virtual HRESULT ResRemoveAll() = 0;
};

struct CDSMChapter {
  REFERENCE_TIME rt = 0;
  CStringW name;
};

struct IDSMChapterBag : IUnknown {
  SCISSEL_INTERFACE_IID("E36B7B00-DE33-48C7-906F-61760F2239A5");
  virtual DWORD ChapGetCount() = 0;
  virtual HRESULT ChapGet(DWORD index, REFERENCE_TIME* rt, BSTR* name) = 0;
  virtual HRESULT ChapAppend(REFERENCE_TIME rt, LPCWSTR name) = 0;
  virtual HRESULT ChapRemoveAt(DWORD index) = 0;
  virtual HRESULT ChapRemoveAll() = 0;
  // Sorts by time, keeping the order of equal times.
  virtual HRESULT ChapSort() = 0;
};

class IDSMPropertyBagImpl : public IDSMPropertyBag {
 public:
  // IPropertyBag: text values (VT_BSTR) only.
  HRESULT Read(LPCOLESTR propName, VARIANT* var, IErrorLog* errorLog) override;
  HRESULT Write(LPCOLESTR propName, VARIANT* var) override;
  HRESULT SetProperty(LPCWSTR key, LPCWSTR value) override;
  HRESULT GetProperty(LPCWSTR key, BSTR* value) override;
  HRESULT DelProperty(LPCWSTR key) override;
  HRESULT DelAllProperties() override;
  // Direct access for the owning filter.
  std::map<std::wstring, std::wstring> Properties();

 private:
  CCritSec m_propertyLock;
  std::map<std::wstring, std::wstring> m_properties;
};

class IDSMResourceBagImpl : public IDSMResourceBag {
 public:
  DWORD ResGetCount() override;
  HRESULT ResGet(DWORD index, BSTR* name, BSTR* desc, BSTR* mime, BYTE** data, DWORD* length) override;
  HRESULT ResAppend(LPCWSTR name, LPCWSTR desc, LPCWSTR mime, const BYTE* data, DWORD length) override;
  HRESULT ResRemoveAt(DWORD index) override;
  HRESULT ResRemoveAll() override;

  // The filter's readers fill the array directly.
  std::vector<CDSMResource> m_resources;
};

class IDSMChapterBagImpl : public IDSMChapterBag {
 public:
  DWORD ChapGetCount() override;
  HRESULT ChapGet(DWORD index, REFERENCE_TIME* rt, BSTR* name) override;
  HRESULT ChapAppend(REFERENCE_TIME rt, LPCWSTR name) override;
  HRESULT ChapRemoveAt(DWORD index) override;
  HRESULT ChapRemoveAll() override;
  HRESULT ChapSort() override;

  std::vector<CDSMChapter> m_chapters;
  bool m_chaptersUnsorted = false;
};

// Fonts attached to files. Nothing in this program draws with them, so an install records the
// font (after checking that the bytes are a TrueType or OpenType font) for the process only.
class CFontInstaller {
 public:
  bool Install(const std::vector<BYTE>& data);
  size_t InstalledCount() const { return m_fonts.size(); }

 private:
  std::vector<std::vector<BYTE>> m_fonts;
};
