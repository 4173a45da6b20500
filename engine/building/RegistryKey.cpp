/*
 * Opens, writes and closes the held registry key, turning the key wrapper's results into BOOL or
 * Win32 codes for one short open, write, close sequence.
 */
#include "engine/building/RegistryKey.h"

#include "platform/win/text.h"

BOOL CRegistryKey::Open(HKEY hRoot, const char* pszSubKey) {
  return m_key.Open(hRoot, Utf8ToWide(pszSubKey ? pszSubKey : ""), KEY_ALL_ACCESS) ? TRUE : FALSE;
}

BOOL CRegistryKey::WriteDword(const char* pszName, DWORD dwValue) {
  if (!m_key.Get()) return FALSE;
  if (RegSetValueExA(m_key.Get(), pszName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwValue), sizeof(dwValue)) !=
      ERROR_SUCCESS)
    return FALSE;
  RegFlushKey(m_key.Get());
  return TRUE;
}

LONG CRegistryKey::Close() {
  // Taken before the close empties the holder, so a second Close reports ERROR_INVALID_HANDLE.
  const LONG result = m_key.Get() ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
  m_key.Close();
  return result;
}
