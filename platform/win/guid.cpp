/*
 * Converts GUIDs to and from their 36-character hex-and-dash form, braced or not. Input is checked
 * fully before MakeGuid parses it, and wide text is accepted only when it is ASCII.
 */
#include "platform/win/guid.h"

#include <cstdio>
#include <cwchar>

#include "platform/win/hresult.h"

std::string GuidToString(const GUID& g) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

std::wstring GuidToWString(const GUID& g) {
  std::string s = GuidToString(g);
  return std::wstring(s.begin(), s.end());
}

bool GuidFromString(const std::string& text, GUID* out) {
  std::string s = text;
  // Braces are stripped only from a 38-character string; any other length with braces then fails
  // the 36-character check.
  if (s.size() == 38 && s.front() == '{' && s.back() == '}') s = s.substr(1, 36);
  if (s.size() != 36) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    // The dash positions match the offsets MakeGuid reads. Checking every digit here keeps
    // MakeGuid from reaching its throw at run time.
    bool dash = (i == 8 || i == 13 || i == 18 || i == 23);
    if (dash ? s[i] != '-' : guid_detail::HexValue(s[i]) < 0) return false;
  }
  if (out) *out = MakeGuid(s.c_str());
  return true;
}

bool GuidFromWString(const std::wstring& text, GUID* out) {
  std::string narrow;
  for (wchar_t c : text) {
    // Wide characters outside ASCII reject the text instead of being narrowed to a different
    // character.
    if (c < 0 || c > 0x7F) return false;
    narrow.push_back(static_cast<char>(c));
  }
  return GuidFromString(narrow, out);
}

HRESULT CLSIDFromString(LPCOLESTR text, CLSID* out) {
  if (!text || !out) return E_INVALIDARG;
  return GuidFromWString(text, out) ? S_OK : HResult(0x800401F3);  // CO_E_CLASSSTRING
}

int StringFromGUID2(REFGUID g, LPOLESTR buffer, int cchMax) {
  std::wstring s = GuidToWString(g);
  // The braced text is 38 characters, so cchMax must be at least 39. The return value counts the
  // terminator.
  if (!buffer || cchMax < static_cast<int>(s.size()) + 1) return 0;
  std::wmemcpy(buffer, s.c_str(), s.size() + 1);
  return static_cast<int>(s.size()) + 1;
}
