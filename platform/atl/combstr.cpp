/*
 * Builds and extends CComBSTR text: UTF-8 input is widened before allocation, Append copies old
 * and new text into one new BSTR, and Equals compares lengths first and then characters.
 */
#include "platform/atl/combstr.h"

#include <cwchar>

#include "platform/win/text.h"

CComBSTR::CComBSTR(const char* text) {
  if (!text) return;
  std::wstring wide = Utf8ToWide(text);
  m_str = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

HRESULT CComBSTR::Append(LPCOLESTR text, int length) {
  if (length < 0 || (!text && length > 0)) return E_INVALIDARG;
  // Only a null string changes on an empty append: it becomes an allocated empty BSTR.
  if (length == 0 && m_str) return S_OK;
  UINT old = Length();
  BSTR joined = SysAllocStringLen(nullptr, old + static_cast<UINT>(length));
  if (!joined) return E_OUTOFMEMORY;
  if (old) std::wmemcpy(joined, m_str, old);
  if (length) std::wmemcpy(joined + old, text, static_cast<size_t>(length));
  Attach(joined);
  return S_OK;
}

bool CComBSTR::Equals(LPCOLESTR text) const {
  size_t mine = Length();
  size_t theirs = text ? std::wcslen(text) : 0;
  return mine == theirs && (mine == 0 || std::wmemcmp(m_str, text, mine) == 0);
}
