// How a name given to source selection is read: a URL only when it starts with a URI scheme of
// two or more characters followed by "//" (http://, mms://...), other than "file"; everything
// else, a path with a colon and a name that starts with "file:" included, is a local name that
// is opened as it stands.
#pragma once

#include <string>

struct CSourceName {
  std::wstring name;       // the name without leading blanks: what is opened and loaded
  std::wstring protocol;   // lower-case scheme of a URL or of a "file://" name; empty for a plain path
  std::wstring extension;  // lower-case, with its dot; empty when the last element has none
  bool isUrl = false;      // served by protocol sources rather than opened as a file
};

CSourceName ParseSourceName(const wchar_t* name);

// The extension of the last element of a path or URL path: from its last dot, lower-cased.
std::wstring PathExtensionLower(const std::wstring& path);
