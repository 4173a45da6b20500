// GUIDs: the 16-byte identifier of classes, interfaces and media types, with compile-time parsing
// of the registry form so that identities can be written as they are published.
#pragma once

#include <cstring>
#include <functional>
#include <string>

#include "platform/win/types.h"

struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using LPGUID = GUID*;
using LPCLSID = CLSID*;

constexpr bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}
constexpr bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
// A total order so that GUIDs can key ordered containers.
inline bool operator<(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
constexpr bool IsEqualGUID(const GUID& a, const GUID& b) { return a == b; }
#define IsEqualIID(a, b) IsEqualGUID(a, b)
#define IsEqualCLSID(a, b) IsEqualGUID(a, b)

namespace guid_detail {
constexpr int HexValue(char c) {
  return (c >= '0' && c <= '9')   ? c - '0'
         : (c >= 'a' && c <= 'f') ? c - 'a' + 10
         : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                  : -1;
}
constexpr unsigned long long ParseHex(const char* s, int digits) {
  unsigned long long v = 0;
  for (int i = 0; i < digits; ++i) {
    int h = HexValue(s[i]);
    if (h < 0) throw "invalid hex digit in GUID literal";  // compile-time error when constexpr
    v = v * 16 + static_cast<unsigned>(h);
  }
  return v;
}
}  // namespace guid_detail

// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", with or without braces. Usable in constant expressions.
constexpr GUID MakeGuid(const char* s) {
  if (s[0] == '{') ++s;
  GUID g{};
  g.Data1 = static_cast<DWORD>(guid_detail::ParseHex(s, 8));
  g.Data2 = static_cast<WORD>(guid_detail::ParseHex(s + 9, 4));
  g.Data3 = static_cast<WORD>(guid_detail::ParseHex(s + 14, 4));
  g.Data4[0] = static_cast<BYTE>(guid_detail::ParseHex(s + 19, 2));
  g.Data4[1] = static_cast<BYTE>(guid_detail::ParseHex(s + 21, 2));
  for (int i = 0; i < 6; ++i) g.Data4[2 + i] = static_cast<BYTE>(guid_detail::ParseHex(s + 24 + 2 * i, 2));
  return g;
}

inline constexpr GUID GUID_NULL = {};
inline constexpr GUID IID_NULL = {};
inline constexpr GUID CLSID_NULL = {};

// DEFINE_GUID(name, l, w1, w2, b1..b8): one definition shared by every translation unit.
#define DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
  inline constexpr GUID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}
// DEFINE_GUID_STR(name, "{...}").
#define DEFINE_GUID_STR(name, text) inline constexpr GUID name = MakeGuid(text)

// Interfaces carry their identity as a static member, so a type gives its IID.
#define SCISSEL_INTERFACE_IID(text) static constexpr GUID kIID = MakeGuid(text)
template <class T>
constexpr const GUID& UuidOf() {
  return T::kIID;
}
#define __uuidof(T) UuidOf<T>()
#define IID_PPV_ARGS(pp) \
  UuidOf<std::remove_pointer_t<std::remove_reference_t<decltype(*(pp))>>>(), reinterpret_cast<void**>(pp)

// Text forms: "{6FEC7403-9DF8-44AA-AEE2-8CE86E0838D4}" (upper case, braces).
std::string GuidToString(const GUID& g);
std::wstring GuidToWString(const GUID& g);
// Accepts the braced or unbraced form, any case; false on anything else.
bool GuidFromString(const std::string& text, GUID* out);
bool GuidFromWString(const std::wstring& text, GUID* out);
HRESULT CLSIDFromString(LPCOLESTR text, CLSID* out);
int StringFromGUID2(REFGUID g, LPOLESTR buffer, int cchMax);

template <>
struct std::hash<GUID> {
  size_t operator()(const GUID& g) const noexcept {
    ULONGLONG a = 0, b = 0;
    std::memcpy(&a, &g, 8);
    std::memcpy(&b, reinterpret_cast<const BYTE*>(&g) + 8, 8);
    return std::hash<ULONGLONG>()(a * 0x9E3779B97F4A7C15ull ^ b);
  }
};
