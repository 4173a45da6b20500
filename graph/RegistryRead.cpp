/*
 * Each CGraphRegKey owns one HKEY. Every value read takes two calls: a size query, then a read
 * into a buffer sized from that answer. The maxChars or maxBytes limit is checked before anything
 * is allocated. Open closes any key already held, so an object can be reopened, and a failed open
 * leaves it closed.
 */
#include "graph/RegistryRead.h"

#include <algorithm>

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

LSTATUS CGraphRegKey::QueryString(const std::wstring& name, std::wstring* value, size_t maxChars) const {
  if (!m_key) return ERROR_INVALID_HANDLE;
  DWORD type = 0, size = 0;
  LSTATUS status = RegQueryValueExW(m_key, name.c_str(), nullptr, &type, nullptr, &size);
  if (status != ERROR_SUCCESS) return status;
  // Rounds the byte size up to whole characters: 7 bytes gives 4.
  const size_t chars = (size + sizeof(wchar_t) - 1) / sizeof(wchar_t);
  // One character above maxChars is allowed for a stored terminator. With maxChars 4, "abcd" plus
  // its terminator is 10 bytes, which is 5 characters, and is still accepted.
  if (chars > maxChars + 1) return ERROR_MORE_DATA;
  // The extra slot guarantees a zero in the buffer even when the stored text has no terminator, so
  // find below always hits one.
  std::wstring buffer(chars + 1, L'\0');
  // If the value grew between the two calls, the read fails with ERROR_MORE_DATA and that status
  // is returned.
  DWORD got = size;
  status = RegQueryValueExW(m_key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &got);
  if (status != ERROR_SUCCESS) return status;
  // Stored text may or may not carry its terminator; stop at the first one.
  buffer.resize(std::min<size_t>(buffer.find(L'\0'), (got + sizeof(wchar_t) - 1) / sizeof(wchar_t)));
  if (buffer.size() > maxChars) return ERROR_MORE_DATA;
  *value = buffer;
  // value is already assigned when the type check fails.
  return type == REG_SZ || type == REG_EXPAND_SZ ? ERROR_SUCCESS : ERROR_INVALID_DATA;
}

bool CGraphRegKey::ReadString(const std::wstring& name, std::wstring* value, size_t maxChars) const {
  return QueryString(name, value, maxChars) == ERROR_SUCCESS;
}

bool CGraphRegKey::ReadBinary(const std::wstring& name, std::vector<BYTE>* value, size_t maxBytes) const {
  if (!m_key) return false;
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(m_key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
  // The type and the bound are checked before allocation, so an oversized value is never read.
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
  // length is in characters and includes room for the terminator; on success RegEnumKeyExW
  // replaces it with the name's length without the terminator.
  DWORD length = static_cast<DWORD>(buffer.size());
  LSTATUS status = RegEnumKeyExW(m_key, index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr);
  if (status == ERROR_MORE_DATA) {
    if (more) *more = true;  // too long a name: skipped, the enumeration goes on
    return false;
  }
  if (status != ERROR_SUCCESS) return false;
  buffer.resize(length);
  *name = buffer;
  // more tells the caller to try the next index; a false result with more false means the end or a
  // failed call.
  if (more) *more = true;
  return true;
}

std::wstring ClsidKeyName(const CLSID& clsid) { return GuidToWString(clsid); }

CLSID ClsidFromText(const std::wstring& text) {
  GUID g = GUID_NULL;
  if (!GuidFromWString(text, &g)) return GUID_NULL;
  return g;
}
