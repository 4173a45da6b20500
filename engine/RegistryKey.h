// Holder of one open registry key for a short open, write, close sequence. It has no destructor
// of its own: the user closes the key.
#pragma once

#include "platform/win/hresult.h"
#include "platform/win/registry.h"

class CRegistryKey {
 public:
  CRegistryKey() : m_hKey(nullptr) {}

  // Opens an existing key with full access; never creates one.
  BOOL Open(HKEY hRoot, const char* pszSubKey);
  // Writes a REG_DWORD value and flushes the key.
  BOOL WriteDword(const char* pszName, DWORD dwValue);
  // The result of closing the key; the holder is empty afterwards.
  LONG Close();

  HKEY GetKey() const { return m_hKey; }

 private:
  HKEY m_hKey;
};
