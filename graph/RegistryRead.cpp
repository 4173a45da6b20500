#include "graph/RegistryRead.h"

#include "platform/win/hresult.h"

bool CGraphRegKey::Open(HKEY parent, const std::wstring& path, REGSAM access) {
  Close();
  HKEY key = nullptr;
  if (RegOpenKeyExW(parent, path.c_str(), 0, access, &key) != ERROR_SUCCESS) return false;
  m_key = key;
  return true;
}

void CGraphRegKey::Close() {
  if (m_key) RegCloseKey(m_key);
  m_key = nullptr;
}

bool CGraphRegKey::ReadString(const std::wstring& name, std::wstring* value, size_t maxChars) const {
  if (!m_key) return false;
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(m_key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  if (size / sizeof(wchar_t) > maxChars + 1) return false;
  std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
  DWORD got = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
  if (RegQueryValueExW(m_key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &got) !=
      ERROR_SUCCESS)
    return false;
  buffer.resize(got / sizeof(wchar_t));
  // Stored text may or may not carry its terminator; stop at the first one.
  size_t end = buffer.find(L'\0');
  if (end != std::wstring::npos) buffer.resize(end);
  *value = buffer;
  return true;
}

bool CGraphRegKey::ReadBinary(const std::wstring& name, std::vector<BYTE>* value, size_t maxBytes) const {
  if (!m_key) return false;
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(m_key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
  if (type != REG_BINARY || size > maxBytes) return false;
  value->assign(size, 0);
  DWORD got = size;
  if (RegQueryValueExW(m_key, name.c_str(), nullptr, &type, value->data(), &got) != ERROR_SUCCESS) return false;
  value->resize(got);
  return true;
}

bool CGraphRegKey::EnumKey(DWORD index, std::wstring* name, size_t maxChars, bool* more) const {
  if (more) *more = false;
  if (!m_key) return false;
  std::wstring buffer(maxChars + 1, L'\0');
  DWORD length = static_cast<DWORD>(buffer.size());
  LSTATUS status = RegEnumKeyExW(m_key, index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr);
  if (status == ERROR_MORE_DATA) {
    if (more) *more = true;  // too long a name: skipped, the enumeration goes on
    return false;
  }
  if (status != ERROR_SUCCESS) return false;
  buffer.resize(length);
  *name = buffer;
  if (more) *more = true;
  return true;
}

std::wstring ClsidKeyName(const CLSID& clsid) { return GuidToWString(clsid); }

CLSID ClsidFromText(const std::wstring& text) {
  GUID g = GUID_NULL;
  if (!GuidFromWString(text, &g)) return GUID_NULL;
  return g;
}
