// CComBSTR: owns one BSTR for its lifetime.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/com/oleauto.h"

class CComBSTR {
 public:
  CComBSTR() = default;
  CComBSTR(LPCOLESTR text) : m_str(SysAllocString(text)) {}
  // A negative length is treated as zero, giving an allocated empty string.
  CComBSTR(int length, LPCOLESTR text) : m_str(SysAllocStringLen(text, static_cast<UINT>(length < 0 ? 0 : length))) {}
  // UTF-8 text.
  explicit CComBSTR(const char* text);
  // Copies get their own BSTR through Copy, so two objects never share a buffer.
  CComBSTR(const CComBSTR& other) : m_str(other.Copy()) {}
  CComBSTR(CComBSTR&& other) noexcept : m_str(std::exchange(other.m_str, nullptr)) {}
  ~CComBSTR() { Empty(); }

  CComBSTR& operator=(const CComBSTR& other) {
    if (this != std::addressof(other)) Attach(other.Copy());
    return *this;
  }
  CComBSTR& operator=(CComBSTR&& other) noexcept {
    if (this != std::addressof(other)) Attach(std::exchange(other.m_str, nullptr));
    return *this;
  }
  CComBSTR& operator=(LPCOLESTR text) {
    // Assigning the held pointer to itself changes nothing; otherwise the new copy is made before
    // the old text is freed.
    if (text != m_str) Attach(SysAllocString(text));
    return *this;
  }

  // Hands out the held BSTR itself; the caller must not free it.
  operator BSTR() const { return m_str; }
  // Only valid on an empty CComBSTR: used as an out-parameter.
  BSTR* operator&() { return &m_str; }
  bool operator!() const { return m_str == nullptr; }

  unsigned int Length() const { return SysStringLen(m_str); }
  unsigned int ByteLength() const { return SysStringByteLen(m_str); }
  // A new BSTR with the same text (NULL when empty), for the caller to free.
  BSTR Copy() const { return m_str ? SysAllocStringLen(m_str, SysStringLen(m_str)) : nullptr; }
  HRESULT CopyTo(BSTR* out) const {
    if (!out) return E_POINTER;
    *out = Copy();
    // An empty source gives S_OK with *out NULL; only a failed copy of real text reports
    // E_OUTOFMEMORY.
    return (m_str && !*out) ? E_OUTOFMEMORY : S_OK;
  }
  // Takes ownership of text and frees the old string, except when both are the same pointer.
  void Attach(BSTR text) {
    if (text != m_str) SysFreeString(m_str);
    m_str = text;
  }
  BSTR Detach() { return std::exchange(m_str, nullptr); }
  void Empty() { SysFreeString(std::exchange(m_str, nullptr)); }

  HRESULT Append(LPCOLESTR text, int length);
  HRESULT Append(LPCOLESTR text) {
    // A null text appends nothing and succeeds.
    return text ? Append(text, static_cast<int>(std::char_traits<wchar_t>::length(text))) : S_OK;
  }
  // Appending an object to itself works, since Append copies both parts into the new buffer before
  // the old one is freed.
  HRESULT Append(const CComBSTR& other) { return Append(other.m_str, static_cast<int>(other.Length())); }
  CComBSTR& operator+=(LPCOLESTR text) {
    Append(text);
    return *this;
  }
  CComBSTR& operator+=(const CComBSTR& other) {
    Append(other);
    return *this;
  }

  // Equal texts (NULL counts as empty; embedded characters and length included).
  bool Equals(LPCOLESTR text) const;
  bool operator==(LPCOLESTR text) const { return Equals(text); }
  bool operator==(const CComBSTR& other) const { return Equals(other.m_str); }

  BSTR m_str = nullptr;
};
