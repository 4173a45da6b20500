/*
 * Opens one registry key, writes REG_DWORD values with a flush after each, and closes it; a failed
 * open leaves the holder empty, so writes return FALSE.
 */
#include "engine/RegistryKey.h"

BOOL CRegistryKey::Open(HKEY hRoot, const char* pszSubKey) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(hRoot, pszSubKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
    m_hKey = nullptr;
    return FALSE;
  }
  m_hKey = key;
  return TRUE;
}

BOOL CRegistryKey::WriteDword(const char* pszName, DWORD dwValue) {
  if (!m_hKey) return FALSE;
  if (RegSetValueExA(m_hKey, pszName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwValue), sizeof(dwValue)) !=
      ERROR_SUCCESS)
    return FALSE;
  RegFlushKey(m_hKey);
  return TRUE;
}

LONG CRegistryKey::Close() {
  LONG result = RegCloseKey(m_hKey);
  // Emptied whatever the close returns.
  m_hKey = nullptr;
  return result;
}
