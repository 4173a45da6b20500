// Small readers over the registry for the graph manager's look-ups. Registry data belongs to
// other software, so every read is bounded and type-checked.
#pragma once

#include <string>
#include <vector>

#include "platform/win/guid.h"
#include "platform/win/registry.h"

// An open key, closed with the object.
class CGraphRegKey {
 public:
  CGraphRegKey() = default;
  CGraphRegKey(const CGraphRegKey&) = delete;
  CGraphRegKey& operator=(const CGraphRegKey&) = delete;
  ~CGraphRegKey() { Close(); }

  bool Open(HKEY parent, const std::wstring& path, REGSAM access = KEY_READ);
  void Close();
  HKEY Get() const { return m_key; }

  // A text value of at most maxChars characters ("" names the default value), up to its first
  // terminator. A value that is not stored as text (REG_SZ or REG_EXPAND_SZ) is reported as
  // ERROR_INVALID_DATA, with its bytes read as text all the same.
  LSTATUS QueryString(const std::wstring& name, std::wstring* value, size_t maxChars = 4096) const;
  // QueryString that succeeded.
  bool ReadString(const std::wstring& name, std::wstring* value, size_t maxChars = 4096) const;
  // A REG_BINARY value of at most maxBytes bytes.
  bool ReadBinary(const std::wstring& name, std::vector<BYTE>* value, size_t maxBytes = 1 << 20) const;
  // The name of sub key index; false past the end or for names longer than maxChars.
  bool EnumKey(DWORD index, std::wstring* name, size_t maxChars = 255, bool* more = nullptr) const;

 private:
  HKEY m_key = nullptr;
};

// "{XXXXXXXX-...}" of a class id, as the registry names keys.
std::wstring ClsidKeyName(const CLSID& clsid);
// A class id from registry text; GUID_NULL when the text spells none.
CLSID ClsidFromText(const std::wstring& text);
