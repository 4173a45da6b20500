// How a name given to source selection is read: a URL only when it starts with a URI scheme
// followed by "//" (http://, mms://...); file:// URLs name local files; everything else, a path
// with a colon included, is a local path.
#pragma once

#include <string>

struct CSourceName {
  std::wstring name;       // the name without leading blanks
  std::wstring protocol;   // lower-case scheme of a URL or file URL; empty for a plain path
  std::wstring extension;  // lower-case, with its dot; empty when the last element has none
  bool isUrl = false;      // served by protocol sources rather than opened as a file
  std::wstring localPath;  // the file to open (a file URL decoded); empty when none can be named
};

CSourceName ParseSourceName(const wchar_t* name);

// The extension of the last element of a path or URL path: from its last dot, lower-cased.
std::wstring PathExtensionLower(const std::wstring& path);
