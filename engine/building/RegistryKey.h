// Holder of one open registry key for a short open, write, close sequence, on top of the graph
// manager's registry key (one wrapper of the registry calls for the whole program).
#pragma once

#include "graph/RegistryRead.h"
#include "platform/win/hresult.h"
#include "platform/win/registry.h"

class CRegistryKey {
 public:
  // Opens an existing key with full access; never creates one.
  BOOL Open(HKEY hRoot, const char* pszSubKey);
  // Writes a REG_DWORD value and flushes the key.
  BOOL WriteDword(const char* pszName, DWORD dwValue);
  // ERROR_SUCCESS when a key was open and is closed now; the holder is empty afterwards.
  LONG Close();

  HKEY GetKey() const { return m_key.Get(); }

 private:
  CGraphRegKey m_key;  // closes a key left open with the holder
};
