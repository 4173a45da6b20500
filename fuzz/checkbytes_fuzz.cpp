// File signatures of source registrations. Input: the signature text, a zero byte, then the file.
#include <vector>

#include "fuzz/fuzz_input.h"
#include "graph/CheckBytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text, file;
  fuzz::SplitAtZero(data, size, &text, &file);
  SplitCheckBytesFields(text);
  CSignatureMemory source(std::vector<BYTE>(file.begin(), file.end()));
  MatchFileSignature(source, text);
  return 0;
}
