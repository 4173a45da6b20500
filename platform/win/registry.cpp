/*
 * Keeps an in-memory registry: a tree of keys whose names compare without regard to case, under
 * three roots reached by the fixed handle values 0x80000000 to 0x80000002, with opened keys handed
 * out as integer handles mapped to the key and the access granted. Each exported function takes
 * the one registry mutex, checks the handle through Use, then walks or changes the tree, so no two
 * calls interleave. The narrow and wide forms share one template each. String values are stored as
 * UTF-8 and converted on the way in and out for wide callers. A deleted key is flagged rather than
 * freed at once, so handles still open on it report ERROR_KEY_DELETED.
 */
#include "platform/win/registry.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/win/hresult.h"
#include "platform/win/text.h"

namespace {

// One value; name keeps the spelling of its first write, and string data stays UTF-8 whichever
// form wrote it, since Store converts wide input.
struct Value {
  std::string name;
  DWORD type = REG_NONE;
  std::vector<BYTE> data;  // string types hold UTF-8 bytes
};

// name keeps the caller's spelling for enumeration while children are found by folded name;
// deleted is set on the whole removed subtree so open handles to it stop working.
struct Key {
  std::string name;
  std::map<std::string, std::shared_ptr<Key>> children;  // by folded name
  std::vector<Value> values;                             // in order of first write
  bool deleted = false;
};

// The key and the access granted when the handle was made; Use checks every request against this
// access.
struct OpenKey {
  std::shared_ptr<Key> key;
  REGSAM access;
};

// The key names in the form used for comparing without regard to case.
std::string Fold(const std::string& utf8) {
  std::wstring wide = Utf8ToWide(utf8);
  for (auto& c : wide) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return WideToUtf8String(wide);
}

// Only these types are converted between UTF-8 and wide text; all others pass through as raw
// bytes.
bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// Its methods are called only with mutex held; every exported function takes the lock before
// Resolve, Insert or Close.
class Registry {
 public:
  std::mutex mutex;

  // The key behind a handle (roots have full access); null when the handle is not open.
  const OpenKey* Resolve(HKEY h) {
    auto v = reinterpret_cast<ULONG_PTR>(h);
    // The root values index m_roots directly, 0x80000001 giving m_roots[1]; the entry is rewritten
    // with full access on each lookup, so a root needs no opening.
    if (v >= 0x80000000u && v <= 0x80000002u) {
      m_rootHandles[v - 0x80000000u] = OpenKey{m_roots[v - 0x80000000u], KEY_ALL_ACCESS};
      return &m_rootHandles[v - 0x80000000u];
    }
    auto it = m_open.find(v);
    return it == m_open.end() ? nullptr : &it->second;
  }

  // Handles go 0x2000, 0x2004, 0x2008 and on, each used once, so a closed handle stays invalid
  // instead of naming a later key.
  HKEY Insert(std::shared_ptr<Key> key, REGSAM access) {
    ULONG_PTR v = m_next;
    m_next += 4;
    m_open.emplace(v, OpenKey{std::move(key), access});
    return reinterpret_cast<HKEY>(v);
  }

  bool Close(HKEY h) {
    auto v = reinterpret_cast<ULONG_PTR>(h);
    // Closing a root succeeds and leaves it usable; any other handle fails once it has been
    // closed, for example on a second close.
    if (v >= 0x80000000u && v <= 0x80000002u) return true;
    return m_open.erase(v) > 0;
  }

 private:
  std::shared_ptr<Key> m_roots[3] = {std::make_shared<Key>(), std::make_shared<Key>(), std::make_shared<Key>()};
  // What Resolve hands back for a root; it lives here so the pointer stays valid after Resolve
  // returns.
  OpenKey m_rootHandles[3];
  std::unordered_map<ULONG_PTR, OpenKey> m_open;
  ULONG_PTR m_next = 0x2000;  // never reused, never a root value
};

// Never destroyed: threads still running while the program exits may read it.
Registry& Reg() {
  // A function-local static is built once even when first reached from several threads.
  static auto* registry = new Registry;
  return *registry;
}

// Splits on backslashes and drops empty parts: "A\\\\B\\" gives {"A", "B"}, and "" or "\\" gives
// nothing, which callers take as the key itself.
std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Follows a path below a key; null when a part is missing.
std::shared_ptr<Key> Walk(std::shared_ptr<Key> key, const std::string& path) {
  // An empty path returns the starting key unchanged.
  for (const auto& part : SplitPath(path)) {
    auto it = key->children.find(Fold(part));
    if (it == key->children.end()) return nullptr;
    key = it->second;
  }
  return key;
}

// Folds every stored name on each search; the pointer returned lies in key.values and is valid
// only until the next push_back or erase there.
Value* FindValue(Key& key, const std::string& name) {
  std::string folded = Fold(name);
  for (auto& v : key.values)
    if (Fold(v.name) == folded) return &v;
  return nullptr;
}

// Looks a handle up under the registry lock, checking that it is open, alive and allowed.
LSTATUS Use(HKEY h, REGSAM need, std::shared_ptr<Key>* key) {
  const OpenKey* open = Reg().Resolve(h);
  if (!open) return ERROR_INVALID_HANDLE;
  if (open->key->deleted) return ERROR_KEY_DELETED;
  if ((open->access & need) != need) return ERROR_ACCESS_DENIED;
  *key = open->key;
  return ERROR_SUCCESS;
}

// Text conversions between the caller's characters and the stored UTF-8.
std::string In(const char* s) { return s ? s : ""; }
std::string In(const wchar_t* s) { return s ? WideToUtf8String(s) : ""; }

// The bytes of a value as the caller of the narrow or wide form sees them.
std::vector<BYTE> Render(const Value& v, bool wide) {
  if (!wide || !IsStringType(v.type)) return v.data;
  std::wstring text = Utf8ToWide(std::string(v.data.begin(), v.data.end()));
  std::vector<BYTE> out(text.size() * sizeof(wchar_t));
  std::memcpy(out.data(), text.data(), out.size());
  return out;
}

// Null or zero-size data stores nothing; wide string input takes size / sizeof(wchar_t)
// characters, so with 2-byte wchar_t a size of 7 keeps 3 and drops the odd byte.
std::vector<BYTE> Store(DWORD type, const BYTE* data, DWORD size, bool wide) {
  if (!data || size == 0) return {};
  if (!wide || !IsStringType(type)) return std::vector<BYTE>(data, data + size);
  std::wstring text(size / sizeof(wchar_t), L'\0');
  std::memcpy(text.data(), data, text.size() * sizeof(wchar_t));
  std::string utf8 = WideToUtf8String(text);
  return std::vector<BYTE>(utf8.begin(), utf8.end());
}

// The size protocol shared by the query and enumeration functions.
LSTATUS CopyData(const std::vector<BYTE>& bytes, LPBYTE data, LPDWORD size) {
  // A data buffer without a size is rejected; a size without data is a size query that reports the
  // bytes needed.
  if (!size) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  DWORD needed = static_cast<DWORD>(bytes.size());
  // A short buffer gets nothing copied: 10 bytes against *size 8 set *size to 10 and return
  // ERROR_MORE_DATA.
  if (data && *size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  if (data && !bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  *size = needed;
  return ERROR_SUCCESS;
}

// Copies a name with its terminator; length in characters (terminator included in, excluded out).
template <class Char>
LSTATUS CopyName(const std::string& utf8, Char* buffer, LPDWORD length) {
  if (!buffer || !length) return ERROR_INVALID_PARAMETER;
  std::basic_string<Char> text;
  if constexpr (std::is_same_v<Char, char>)
    text = utf8;
  else
    text = Utf8ToWide(utf8);
  // *length counts the terminator on entry: "Run" needs 4, so 3 gives ERROR_MORE_DATA with *length
  // untouched, while 4 copies "Run" plus terminator and sets *length to 3.
  if (text.size() + 1 > *length) return ERROR_MORE_DATA;
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = 0;
  *length = static_cast<DWORD>(text.size());
  return ERROR_SUCCESS;
}

template <class Char>
LSTATUS OpenKeyImpl(HKEY h, const Char* subKey, REGSAM access, PHKEY result) {
  // result is cleared first so every failure after this leaves the caller a null handle; opening
  // needs no right on the parent handle, and access 0 grants KEY_READ.
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::lock_guard lock(Reg().mutex);
  std::shared_ptr<Key> key;
  if (LSTATUS rc = Use(h, 0, &key)) return rc;
  key = Walk(key, In(subKey));
  if (!key) return ERROR_FILE_NOT_FOUND;
  *result = Reg().Insert(key, access ? access : KEY_READ);
  return ERROR_SUCCESS;
}

template <class Char>
LSTATUS CreateKeyImpl(HKEY h, const Char* subKey, REGSAM access, PHKEY result, LPDWORD disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::lock_guard lock(Reg().mutex);
  std::shared_ptr<Key> key;
  if (LSTATUS rc = Use(h, 0, &key)) return rc;
  auto parts = SplitPath(In(subKey));
  size_t existing = 0;
  // existing counts the parts already present: for "A\\B\\C" where only A exists it stops at 1,
  // and B and C are made below.
  for (; existing < parts.size(); ++existing) {
    auto it = key->children.find(Fold(parts[existing]));
    if (it == key->children.end()) break;
    key = it->second;
  }
  bool created = existing < parts.size();
  // The create right is checked before any key is added, so a refused call changes nothing;
  // opening what already exists needs no right.
  if (created && !(Reg().Resolve(h)->access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
  for (size_t i = existing; i < parts.size(); ++i) {
    auto child = std::make_shared<Key>();
    child->name = parts[i];
    key->children.emplace(Fold(parts[i]), child);
    key = child;
  }
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = Reg().Insert(key, access ? access : KEY_ALL_ACCESS);
  return ERROR_SUCCESS;
}

template <class Char>
LSTATUS QueryValueImpl(HKEY h, const Char* name, LPDWORD type, LPBYTE data, LPDWORD size) {
  std::lock_guard lock(Reg().mutex);
  std::shared_ptr<Key> key;
  if (LSTATUS rc = Use(h, KEY_QUERY_VALUE, &key)) return rc;
  const Value* v = FindValue(*key, In(name));
  if (!v) return ERROR_FILE_NOT_FOUND;
  // The type is reported even when CopyData then finds the buffer too small.
  if (type) *type = v->type;
  return CopyData(Render(*v, std::is_same_v<Char, wchar_t>), data, size);
}

template <class Char>
LSTATUS SetValueImpl(HKEY h, const Char* name, DWORD type, const BYTE* data, DWORD size) {
  // Rejected before taking the lock; null data with size 0 stores an empty value.
  if (!data && size) return ERROR_INVALID_PARAMETER;
  std::lock_guard lock(Reg().mutex);
  std::shared_ptr<Key> key;
  if (LSTATUS rc = Use(h, KEY_SET_VALUE, &key)) return rc;
  std::string n = In(name);
  Value* v = FindValue(*key, n);
  // A new value goes to the end, fixing its enumeration index; an existing one keeps its place and
  // its first spelling while type and data are replaced.
  if (!v) {
    key->values.push_back(Value{n, type, {}});
    v = &key->values.back();
  }
  v->type = type;
  v->data = Store(type, data, size, std::is_same_v<Char, wchar_t>);
  return ERROR_SUCCESS;
}

template <class Char>
LSTATUS EnumKeyImpl(HKEY h, DWORD index, Char* name, LPDWORD nameLength, Char* keyClass, LPDWORD classLength,
                    FILETIME* lastWriteTime) {
  std::lock_guard lock(Reg().mutex);
  std::shared_ptr<Key> key;
  if (LSTATUS rc = Use(h, KEY_ENUMERATE_SUB_KEYS, &key)) return rc;
  // Indexes walk the children in folded-name order, not creation order; std::next makes each call
  // linear in index.
  if (index >= key->children.size()) return ERROR_NO_MORE_ITEMS;
  auto it = std::next(key->children.begin(), index);
  if (LSTATUS rc = CopyName(it->second->name, name, nameLength)) return rc;
  // No key has a class or a write time, so both come back empty or zero.
  if (keyClass && classLength && *classLength > 0) {
    keyClass[0] = 0;
    *classLength = 0;
  }
  if (lastWriteTime) *lastWriteTime = FILETIME{0, 0};
  return ERROR_SUCCESS;
}

template <class Char>
LSTATUS EnumValueImpl(HKEY h, DWORD index, Char* valueName, LPDWORD valueNameLength, LPDWORD type, LPBYTE data,
                      LPDWORD size) {
  std::lock_guard lock(Reg().mutex);
  std::shared_ptr<Key> key;
  if (LSTATUS rc = Use(h, KEY_QUERY_VALUE, &key)) return rc;
  // Values are indexed in order of first write; deleting one shifts each later index down by one.
  if (index >= key->values.size()) return ERROR_NO_MORE_ITEMS;
  const Value& v = key->values[index];
  if (LSTATUS rc = CopyName(v.name, valueName, valueNameLength)) return rc;
  if (type) *type = v.type;
  return CopyData(Render(v, std::is_same_v<Char, wchar_t>), data, size);
}

template <class Char>
LSTATUS DeleteKeyImpl(HKEY h, const Char* subKey, bool tree) {
  std::lock_guard lock(Reg().mutex);
  std::shared_ptr<Key> key;
  if (LSTATUS rc = Use(h, 0, &key)) return rc;
  std::string path = In(subKey);
  auto parts = SplitPath(path);
  std::shared_ptr<Key> target = Walk(key, path);
  if (!target) return ERROR_FILE_NOT_FOUND;
  auto markDeleted = [](auto& self, Key& k) -> void {
    k.deleted = true;
    for (auto& [n, c] : k.children) self(self, *c);
  };
  // An empty subkey names the key itself: only the tree form accepts it, emptying its children and
  // values while the key stays.
  if (parts.empty()) {
    // Only the tree form may clear the key it is given; the key itself stays.
    if (!tree) return ERROR_INVALID_PARAMETER;
    for (auto& [n, c] : target->children) markDeleted(markDeleted, *c);
    target->children.clear();
    target->values.clear();
    return ERROR_SUCCESS;
  }
  // The plain form refuses a key that still has subkeys, leaving the whole tree unchanged.
  if (!tree && !target->children.empty()) return ERROR_ACCESS_DENIED;
  std::string parentPath;
  for (size_t i = 0; i + 1 < parts.size(); ++i) parentPath += parts[i] + "\\";
  // For "A\\B" the parent path is "A\\" and "b" is erased from it; the parent exists because
  // target was reached through the same parts.
  std::shared_ptr<Key> parent = Walk(key, parentPath);
  // Every key in the removed subtree is flagged, so handles open anywhere below it report
  // ERROR_KEY_DELETED, their shared pointers keeping the objects alive.
  markDeleted(markDeleted, *target);
  parent->children.erase(Fold(parts.back()));
  return ERROR_SUCCESS;
}

template <class Char>
LSTATUS DeleteValueImpl(HKEY h, const Char* name) {
  std::lock_guard lock(Reg().mutex);
  std::shared_ptr<Key> key;
  if (LSTATUS rc = Use(h, KEY_SET_VALUE, &key)) return rc;
  Value* v = FindValue(*key, In(name));
  if (!v) return ERROR_FILE_NOT_FOUND;
  // The index comes from the pointer's offset into values, which stays valid because nothing
  // changes the vector in between.
  key->values.erase(key->values.begin() + (v - key->values.data()));
  return ERROR_SUCCESS;
}

// A name's length in the caller's characters.
template <class Char>
size_t NameLength(const std::string& utf8) {
  if constexpr (std::is_same_v<Char, char>)
    return utf8.size();
  else
    return Utf8ToWide(utf8).size();
}

template <class Char>
LSTATUS QueryInfoKeyImpl(HKEY key, Char* keyClass, LPDWORD classLength, LPDWORD subKeys, LPDWORD maxSubKeyLength,
                         LPDWORD maxClassLength, LPDWORD values, LPDWORD maxValueNameLength, LPDWORD maxValueLength,
                         LPDWORD securityDescriptor, FILETIME* lastWriteTime) {
  std::lock_guard lock(Reg().mutex);
  std::shared_ptr<Key> k;
  if (LSTATUS rc = Use(key, KEY_QUERY_VALUE, &k)) return rc;
  // Lengths are reported without terminators, and class, security size and write time are always
  // empty or zero.
  if (keyClass && classLength && *classLength > 0) keyClass[0] = 0;
  if (classLength) *classLength = 0;
  if (subKeys) *subKeys = static_cast<DWORD>(k->children.size());
  if (maxSubKeyLength) {
    size_t m = 0;
    for (auto& [n, c] : k->children) m = std::max(m, NameLength<Char>(c->name));
    *maxSubKeyLength = static_cast<DWORD>(m);
  }
  if (maxClassLength) *maxClassLength = 0;
  if (values) *values = static_cast<DWORD>(k->values.size());
  size_t maxName = 0, maxData = 0;
  for (auto& v : k->values) {
    maxName = std::max(maxName, NameLength<Char>(v.name));
    maxData = std::max(maxData, Render(v, true).size());  // the wide form is the larger one
  }
  if (maxValueNameLength) *maxValueNameLength = static_cast<DWORD>(maxName);
  if (maxValueLength) *maxValueLength = static_cast<DWORD>(maxData);
  if (securityDescriptor) *securityDescriptor = 0;
  if (lastWriteTime) *lastWriteTime = FILETIME{0, 0};
  return ERROR_SUCCESS;
}

}  // namespace

// The reserved argument is ignored in every exported function here, as are options, class and
// security attributes in the create forms.
LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM access, PHKEY result) {
  return OpenKeyImpl(key, subKey, access, result);
}
LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM access, PHKEY result) {
  return OpenKeyImpl(key, subKey, access, result);
}
// This older form always asks for full access rather than taking a mask.
LSTATUS RegOpenKeyA(HKEY key, LPCSTR subKey, PHKEY result) { return OpenKeyImpl(key, subKey, KEY_ALL_ACCESS, result); }

LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM access, SECURITY_ATTRIBUTES*, PHKEY result,
                        LPDWORD disposition) {
  return CreateKeyImpl(key, subKey, access, result, disposition);
}
LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM access, SECURITY_ATTRIBUTES*,
                        PHKEY result, LPDWORD disposition) {
  return CreateKeyImpl(key, subKey, access, result, disposition);
}
LSTATUS RegCreateKeyA(HKEY key, LPCSTR subKey, PHKEY result) {
  return CreateKeyImpl(key, subKey, KEY_ALL_ACCESS, result, nullptr);
}

LSTATUS RegCloseKey(HKEY key) {
  std::lock_guard lock(Reg().mutex);
  return Reg().Close(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

// Nothing is written anywhere; this only reports whether the handle is open and its key not
// deleted.
LSTATUS RegFlushKey(HKEY key) {
  std::lock_guard lock(Reg().mutex);
  std::shared_ptr<Key> k;
  return Use(key, 0, &k);
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
  return QueryValueImpl(key, valueName, type, data, size);
}
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
  return QueryValueImpl(key, valueName, type, data, size);
}
LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD size) {
  return SetValueImpl(key, valueName, type, data, size);
}
LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD size) {
  return SetValueImpl(key, valueName, type, data, size);
}

LSTATUS RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameLength, LPDWORD, LPSTR keyClass,
                      LPDWORD classLength, FILETIME* lastWriteTime) {
  return EnumKeyImpl(key, index, name, nameLength, keyClass, classLength, lastWriteTime);
}
LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD, LPWSTR keyClass,
                      LPDWORD classLength, FILETIME* lastWriteTime) {
  return EnumKeyImpl(key, index, name, nameLength, keyClass, classLength, lastWriteTime);
}
LSTATUS RegEnumValueA(HKEY key, DWORD index, LPSTR valueName, LPDWORD valueNameLength, LPDWORD, LPDWORD type,
                      LPBYTE data, LPDWORD size) {
  return EnumValueImpl(key, index, valueName, valueNameLength, type, data, size);
}
LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, LPDWORD valueNameLength, LPDWORD, LPDWORD type,
                      LPBYTE data, LPDWORD size) {
  return EnumValueImpl(key, index, valueName, valueNameLength, type, data, size);
}

LSTATUS RegQueryInfoKeyA(HKEY key, LPSTR keyClass, LPDWORD classLength, LPDWORD, LPDWORD subKeys,
                         LPDWORD maxSubKeyLength, LPDWORD maxClassLength, LPDWORD values, LPDWORD maxValueNameLength,
                         LPDWORD maxValueLength, LPDWORD securityDescriptor, FILETIME* lastWriteTime) {
  return QueryInfoKeyImpl(key, keyClass, classLength, subKeys, maxSubKeyLength, maxClassLength, values,
                          maxValueNameLength, maxValueLength, securityDescriptor, lastWriteTime);
}
LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD classLength, LPDWORD, LPDWORD subKeys,
                         LPDWORD maxSubKeyLength, LPDWORD maxClassLength, LPDWORD values, LPDWORD maxValueNameLength,
                         LPDWORD maxValueLength, LPDWORD securityDescriptor, FILETIME* lastWriteTime) {
  return QueryInfoKeyImpl(key, keyClass, classLength, subKeys, maxSubKeyLength, maxClassLength, values,
                          maxValueNameLength, maxValueLength, securityDescriptor, lastWriteTime);
}

// The plain forms fail on a key with subkeys and on an empty subkey; the tree forms remove
// subkeys, or with an empty subkey empty the key itself.
LSTATUS RegDeleteKeyA(HKEY key, LPCSTR subKey) { return DeleteKeyImpl(key, subKey, false); }
LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey) { return DeleteKeyImpl(key, subKey, false); }
LSTATUS RegDeleteTreeA(HKEY key, LPCSTR subKey) { return DeleteKeyImpl(key, subKey, true); }
LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR subKey) { return DeleteKeyImpl(key, subKey, true); }
LSTATUS RegDeleteValueA(HKEY key, LPCSTR valueName) { return DeleteValueImpl(key, valueName); }
LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName) { return DeleteValueImpl(key, valueName); }
