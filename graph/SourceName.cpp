/*
 * Splits a source name into its trimmed text, a lower-case scheme, a URL flag and a lower-case
 * extension. ParseSourceName trims leading spaces and tabs, asks SchemeLength for a scheme
 * followed by "://", and drops one-letter schemes. It takes the extension from PathExtensionLower.
 */
#include "graph/SourceName.h"

#include <cwctype>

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
  // compare stops at the end of the text, so "http:" or "http" alone gives 0.
  if (text.compare(i, 3, L"://") != 0) return 0;
  return i;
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
  // A name made only of blanks becomes empty.
  result.name = first == std::wstring::npos ? std::wstring() : text.substr(first);

  const size_t scheme = SchemeLength(result.name);
  // A one-letter "scheme" is a drive letter, not a protocol.
  if (scheme > 1) result.protocol = Lower(result.name.substr(0, scheme));
  result.isUrl = !result.protocol.empty() && result.protocol != L"file";
  result.extension = PathExtensionLower(result.name);
  return result;
}
