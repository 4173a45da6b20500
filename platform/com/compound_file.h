// Internal to the storage code: the compound file format writer (version 3, 512-byte sectors,
// streams below 4096 bytes in the mini stream).
#pragma once

#include <string>
#include <vector>

#include "platform/win/guid.h"
#include "platform/win/types.h"

struct CompoundStream {
  std::u16string name;  // at most 31 UTF-16 units
  std::vector<BYTE> data;
};

// The bytes of a compound file with the given streams under its root. Fails (STG_E_MEDIUMFULL)
// only when the content needs more allocation table than the header alone can list (about 7 MB).
HRESULT BuildCompoundFile(const CLSID& rootClass, const std::vector<CompoundStream>& streams, std::vector<BYTE>* file);

// The order of names among siblings in a compound file: shorter first, then by upper-case units.
int CompareCompoundNames(const std::u16string& a, const std::u16string& b);
