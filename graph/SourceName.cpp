#include "graph/SourceName.h"

#include <cwctype>

#include "platform/win/text.h"

namespace {

std::wstring Lower(std::wstring text) {
  for (auto& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return text;
}

bool IsAsciiAlpha(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

// Length of a URI scheme at the start of the text when "://" follows it, else 0.
size_t SchemeLength(const std::wstring& text) {
  if (text.empty() || !IsAsciiAlpha(text[0])) return 0;
  size_t i = 1;
  while (i < text.size() && (IsAsciiAlpha(text[i]) || (text[i] >= L'0' && text[i] <= L'9') || text[i] == L'+' ||
                             text[i] == L'-' || text[i] == L'.'))
    ++i;
  if (text.compare(i, 3, L"://") != 0) return 0;
  return i;
}

int HexValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// The local path of "file://[localhost]/path", percent escapes decoded as UTF-8; empty when the
// URL names another host or is malformed.
std::wstring FileUrlToPath(const std::wstring& url, size_t schemeLength) {
  std::wstring rest = url.substr(schemeLength + 3);
  size_t slash = rest.find(L'/');
  if (slash == std::wstring::npos) return {};
  std::wstring host = Lower(rest.substr(0, slash));
  if (!host.empty() && host != L"localhost") return {};
  std::string bytes;
  const std::wstring path = rest.substr(slash);
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] == L'%') {
      if (i + 2 >= path.size()) return {};
      int hi = HexValue(path[i + 1]), lo = HexValue(path[i + 2]);
      if (hi < 0 || lo < 0) return {};
      char c = static_cast<char>(hi * 16 + lo);
      if (c == '\0') return {};
      bytes.push_back(c);
      i += 2;
    } else {
      bytes += WideToUtf8String(std::wstring(1, path[i]));
    }
  }
  return Utf8ToWide(bytes);
}

}  // namespace

std::wstring PathExtensionLower(const std::wstring& path) {
  size_t elementStart = path.find_last_of(L'/');
  elementStart = elementStart == std::wstring::npos ? 0 : elementStart + 1;
  size_t dot = path.find_last_of(L'.');
  if (dot == std::wstring::npos || dot < elementStart) return {};
  return Lower(path.substr(dot));
}

CSourceName ParseSourceName(const wchar_t* name) {
  CSourceName result;
  if (!name) return result;
  std::wstring text(name);
  size_t first = text.find_first_not_of(L" \t");
  result.name = first == std::wstring::npos ? std::wstring() : text.substr(first);

  size_t scheme = SchemeLength(result.name);
  if (scheme > 0) result.protocol = Lower(result.name.substr(0, scheme));
  if (result.protocol == L"file") {
    result.localPath = FileUrlToPath(result.name, scheme);
    result.extension = PathExtensionLower(result.localPath);
  } else if (scheme > 1) {
    result.isUrl = true;
    result.extension = PathExtensionLower(result.name);
  } else {
    // A plain path: a one-letter "scheme" is a drive letter, not a protocol.
    result.protocol.clear();
    result.localPath = result.name;
    result.extension = PathExtensionLower(result.name);
  }
  return result;
}
