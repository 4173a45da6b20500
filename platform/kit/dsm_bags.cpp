/*
 * Implements the splitter framework's bags on plain containers. Properties live in a std::map
 * guarded by a critical section; resources and chapters live in vectors with no lock. Anything
 * handed out through the COM methods is a new copy the caller frees: text as a BSTR from
 * SysAllocString, resource bytes from CoTaskMemAlloc. Chapters stay in append order until
 * ChapSort, which sorts only when ChapAppend has marked the list unsorted.
 */
#include "platform/kit/dsm_bags.h"

#include <algorithm>
#include <cstring>

#include "platform/com/classes.h"

namespace {

HRESULT CopyText(const CStringW& text, BSTR* out) {
  // A null out pointer means the caller did not ask for this text, so nothing is allocated and the
  // call still succeeds.
  if (!out) return S_OK;
  *out = SysAllocString(text.GetString());
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

HRESULT IDSMPropertyBagImpl::Read(LPCOLESTR propName, VARIANT* var, IErrorLog*) {
  if (!propName || !var) return E_POINTER;
  // Only an empty variant or one already holding text is accepted; any other type gets E_FAIL.
  if (var->vt != VT_EMPTY && var->vt != VT_BSTR) return E_FAIL;
  BSTR value = nullptr;
  HRESULT hr = GetProperty(propName, &value);
  if (FAILED(hr)) return hr;
  var->vt = VT_BSTR;
  var->bstrVal = value;
  return S_OK;
}

HRESULT IDSMPropertyBagImpl::Write(LPCOLESTR propName, VARIANT* var) {
  if (!propName || !var) return E_POINTER;
  // A null BSTR is stored as an empty string.
  if (var->vt != VT_BSTR) return E_INVALIDARG;
  return SetProperty(propName, var->bstrVal ? var->bstrVal : L"");
}

HRESULT IDSMPropertyBagImpl::SetProperty(LPCWSTR key, LPCWSTR value) {
  if (!key || !value) return E_POINTER;
  CAutoLock lock(&m_propertyLock);
  m_properties[key] = value;
  return S_OK;
}

HRESULT IDSMPropertyBagImpl::GetProperty(LPCWSTR key, BSTR* value) {
  if (!key || !value) return E_POINTER;
  CAutoLock lock(&m_propertyLock);
  auto it = m_properties.find(key);
  // When the key is absent, *value is left untouched.
  if (it == m_properties.end()) return E_INVALIDARG;
  *value = SysAllocString(it->second.c_str());
  return *value ? S_OK : E_OUTOFMEMORY;
}

HRESULT IDSMPropertyBagImpl::DelProperty(LPCWSTR key) {
  if (!key) return E_POINTER;
  CAutoLock lock(&m_propertyLock);
  // erase returns how many entries it removed, so a missing key gives S_FALSE instead of an error.
  return m_properties.erase(key) ? S_OK : S_FALSE;
}

HRESULT IDSMPropertyBagImpl::DelAllProperties() {
  CAutoLock lock(&m_propertyLock);
  m_properties.clear();
  return S_OK;
}

std::map<std::wstring, std::wstring> IDSMPropertyBagImpl::Properties() {
  CAutoLock lock(&m_propertyLock);
  // A copy is returned while the lock is held, so the caller can walk it without the lock.
  return m_properties;
}

DWORD IDSMResourceBagImpl::ResGetCount() { return static_cast<DWORD>(m_resources.size()); }

HRESULT IDSMResourceBagImpl::ResGet(DWORD index, BSTR* name, BSTR* desc, BSTR* mime, BYTE** data, DWORD* length) {
  if (index >= m_resources.size()) return E_INVALIDARG;
  const CDSMResource& r = m_resources[index];
  if (data) {
    *data = static_cast<BYTE*>(CoTaskMemAlloc(std::max<size_t>(r.data.size(), 1)));
    if (!*data) return E_OUTOFMEMORY;
    if (!r.data.empty()) std::memcpy(*data, r.data.data(), r.data.size());
  }
  if (length) *length = static_cast<DWORD>(r.data.size());
  // The texts are copied in the order name, description, MIME type, and copying stops at the first
  // failure.
  HRESULT hr = CopyText(r.name, name);
  if (SUCCEEDED(hr)) hr = CopyText(r.desc, desc);
  if (SUCCEEDED(hr)) hr = CopyText(r.mime, mime);
  return hr;
}

HRESULT IDSMResourceBagImpl::ResAppend(LPCWSTR name, LPCWSTR desc, LPCWSTR mime, const BYTE* data, DWORD length) {
  // A null pointer is accepted only with length 0, which appends a resource with no data.
  if (!data && length) return E_POINTER;
  CDSMResource r;
  r.name = name ? name : L"";
  r.desc = desc ? desc : L"";
  r.mime = mime ? mime : L"";
  if (length) r.data.assign(data, data + length);
  m_resources.push_back(std::move(r));
  return S_OK;
}

HRESULT IDSMResourceBagImpl::ResRemoveAt(DWORD index) {
  if (index >= m_resources.size()) return E_INVALIDARG;
  m_resources.erase(m_resources.begin() + index);
  return S_OK;
}

HRESULT IDSMResourceBagImpl::ResRemoveAll() {
  m_resources.clear();
  return S_OK;
}

DWORD IDSMChapterBagImpl::ChapGetCount() { return static_cast<DWORD>(m_chapters.size()); }

HRESULT IDSMChapterBagImpl::ChapGet(DWORD index, REFERENCE_TIME* rt, BSTR* name) {
  if (index >= m_chapters.size()) return E_INVALIDARG;
  if (rt) *rt = m_chapters[index].rt;
  return CopyText(m_chapters[index].name, name);
}

HRESULT IDSMChapterBagImpl::ChapAppend(REFERENCE_TIME rt, LPCWSTR name) {
  m_chapters.push_back(CDSMChapter{rt, CStringW(name ? name : L"")});
  // Appending may break the time order, so ChapSort is told to sort again.
  m_chaptersUnsorted = true;
  return S_OK;
}

HRESULT IDSMChapterBagImpl::ChapRemoveAt(DWORD index) {
  if (index >= m_chapters.size()) return E_INVALIDARG;
  m_chapters.erase(m_chapters.begin() + index);
  return S_OK;
}

HRESULT IDSMChapterBagImpl::ChapRemoveAll() {
  m_chapters.clear();
  // An empty list counts as sorted.
  m_chaptersUnsorted = false;
  return S_OK;
}

HRESULT IDSMChapterBagImpl::ChapSort() {
  if (m_chaptersUnsorted) {
    // A stable sort keeps chapters with equal times in append order: two chapters at time 0 stay
    // in the order they were appended.
    std::stable_sort(m_chapters.begin(), m_chapters.end(),
                     [](const CDSMChapter& a, const CDSMChapter& b) { return a.rt < b.rt; });
    m_chaptersUnsorted = false;
  }
  return S_OK;
}

bool CFontInstaller::Install(const std::vector<BYTE>& data) {
  // TrueType (00 01 00 00 or 'true'), OpenType ('OTTO') and font collections ('ttcf').
  static const BYTE kMagics[][4] = {{0, 1, 0, 0}, {'t', 'r', 'u', 'e'}, {'O', 'T', 'T', 'O'}, {'t', 't', 'c', 'f'}};
  // Anything shorter than the 12-byte header that starts both a single font and a font collection
  // is refused before its tag is compared.
  if (data.size() < 12) return false;
  // Only the first four bytes are compared, against the four known tags.
  const bool font = std::any_of(std::begin(kMagics), std::end(kMagics),
                                [&](const BYTE* m) { return std::memcmp(data.data(), m, 4) == 0; });
  if (!font) return false;
  m_fonts.push_back(data);
  return true;
}
