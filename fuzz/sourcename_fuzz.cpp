// Names given to source selection: paths, URLs and file URLs. Input: the name in UTF-8.
#include <string>

#include "graph/SourceName.h"
#include "platform/win/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring name = Utf8ToWide(std::string(reinterpret_cast<const char*>(data), size));
  ParseSourceName(name.c_str());
  PathExtensionLower(name);
  return 0;
}
