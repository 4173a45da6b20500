#include "platform/win/modules.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/win/hresult.h"
#include "platform/win/lasterror.h"
#include "platform/win/text.h"

namespace {

struct Module {
  enum class Kind { Program, Builtin, Shared } kind;
  std::string name;  // registered name (built-in) or path (shared object)
  void* dl = nullptr;
  int loads = 0;
  std::map<std::string, void*> entryPoints;  // built-in only
  ULONGLONG version = 0;
};

struct ModuleTable {
  std::mutex mutex;
  Module program{Module::Kind::Program, {}, nullptr, 1, {}, 0};
  std::deque<Module> builtins;  // never removed, so their HMODULEs stay valid
  // Keyed by the dlopen handle; kept after the last FreeLibrary so a stale HMODULE never names a
  // different module.
  std::unordered_map<void*, std::unique_ptr<Module>> shared;
};

// Never destroyed: modules may be used by threads still running while the program exits.
ModuleTable& Table() {
  static auto* table = new ModuleTable;
  return *table;
}

std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The file name part of a Windows-style name, lower case, with ".dll" added when there is no
// extension (the original's rule).
std::string BuiltinKey(const std::string& name) {
  size_t cut = name.find_last_of("\\:");
  std::string file = Lower(cut == std::string::npos ? name : name.substr(cut + 1));
  if (file.find('.') == std::string::npos) file += ".dll";
  return file;
}

bool NamesBuiltin(const std::string& name) { return !name.empty() && name.find('/') == std::string::npos; }

Module* FindBuiltin(ModuleTable& t, const std::string& name) {
  if (!NamesBuiltin(name)) return nullptr;
  std::string key = BuiltinKey(name);
  for (auto& m : t.builtins)
    if (BuiltinKey(m.name) == key) return &m;
  return nullptr;
}

HMODULE ToHandle(Module* m) { return reinterpret_cast<HMODULE>(m); }

// The module behind a handle, or null when it is not a loaded one; table lock held.
Module* FromHandle(ModuleTable& t, HMODULE h) {
  if (!h) return nullptr;
  auto* m = reinterpret_cast<Module*>(h);
  if (m == &t.program) return m;
  for (auto& b : t.builtins)
    if (&b == m) return b.loads > 0 ? m : nullptr;
  for (auto& [dl, s] : t.shared)
    if (s.get() == m) return s->loads > 0 ? m : nullptr;
  return nullptr;
}

std::string SharedObjectPath(void* dl, const std::string& fallback) {
  link_map* map = nullptr;
  if (dlinfo(dl, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && *map->l_name) return map->l_name;
  return fallback;
}

std::string ProgramPath() {
  std::string path(4096, '\0');
  ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
  path.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return path;
}

template <class Char>
DWORD CopyName(const std::basic_string<Char>& name, Char* buffer, DWORD size) {
  if (!buffer || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (name.size() + 1 > size) {
    std::copy_n(name.begin(), size - 1, buffer);
    buffer[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::copy(name.begin(), name.end(), buffer);
  buffer[name.size()] = 0;
  return static_cast<DWORD>(name.size());
}

std::string ModuleName(HMODULE module, bool* ok) {
  auto& t = Table();
  std::lock_guard lock(t.mutex);
  Module* m = module ? FromHandle(t, module) : &t.program;
  *ok = m != nullptr;
  if (!m) return {};
  if (m->kind == Module::Kind::Program) return ProgramPath();
  return m->name;
}

}  // namespace

void RegisterBuiltinModule(const std::string& name, std::vector<BuiltinEntryPoint> entryPoints, ULONGLONG version) {
  auto& t = Table();
  std::lock_guard lock(t.mutex);
  Module* m = FindBuiltin(t, name);
  if (!m) {
    t.builtins.push_back(Module{Module::Kind::Builtin, name, nullptr, 0, {}, 0});
    m = &t.builtins.back();
  }
  m->entryPoints.clear();
  for (auto& e : entryPoints) m->entryPoints[e.name] = e.address;
  m->version = version;
}

HMODULE LoadLibraryA(LPCSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto& t = Table();
  {
    std::lock_guard lock(t.mutex);
    if (Module* m = FindBuiltin(t, name)) {
      ++m->loads;
      return ToHandle(m);
    }
  }
  // A plain file name is looked for in the program's folder first, as the system's loader does,
  // so a module shipped beside the program is found without any search path.
  void* dl = nullptr;
  if (NamesBuiltin(name)) {
    std::string program = ProgramPath();
    size_t slash = program.rfind('/');
    if (slash != std::string::npos) dl = dlopen((program.substr(0, slash + 1) + name).c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  if (!dl) dl = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (!dl) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  std::lock_guard lock(t.mutex);
  auto& slot = t.shared[dl];
  if (!slot) slot = std::make_unique<Module>(Module{Module::Kind::Shared, SharedObjectPath(dl, name), dl, 0, {}, 0});
  ++slot->loads;
  return ToHandle(slot.get());
}

HMODULE LoadLibraryW(LPCWSTR name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return LoadLibraryA(WideToUtf8String(name).c_str());
}

BOOL FreeLibrary(HMODULE module) {
  auto& t = Table();
  void* toClose = nullptr;
  {
    std::lock_guard lock(t.mutex);
    Module* m = FromHandle(t, module);
    if (!m || m->kind == Module::Kind::Program) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (m->kind == Module::Kind::Shared) {
      // Every LoadLibrary of a shared object took one dlopen reference; give one back.
      toClose = m->dl;
      --m->loads;
    } else {
      --m->loads;
    }
  }
  if (toClose) dlclose(toClose);
  return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  // Small values in place of a name are ordinals, which no module here exports.
  if (reinterpret_cast<UINT_PTR>(name) < 0x10000) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  auto& t = Table();
  std::lock_guard lock(t.mutex);
  Module* m = FromHandle(t, module);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  void* address = nullptr;
  if (m->kind == Module::Kind::Builtin) {
    auto it = m->entryPoints.find(name);
    if (it != m->entryPoints.end()) address = it->second;
  } else {
    address = dlsym(m->kind == Module::Kind::Program ? RTLD_DEFAULT : m->dl, name);
  }
  if (!address) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(address);
}

HMODULE GetModuleHandleA(LPCSTR name) {
  auto& t = Table();
  std::lock_guard lock(t.mutex);
  if (!name) return ToHandle(&t.program);
  if (Module* m = FindBuiltin(t, name); m && m->loads > 0) return ToHandle(m);
  for (auto& [dl, s] : t.shared)
    if (s->loads > 0 && s->name == name) return ToHandle(s.get());
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

HMODULE GetModuleHandleW(LPCWSTR name) { return GetModuleHandleA(name ? WideToUtf8String(name).c_str() : nullptr); }

DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
  bool ok = false;
  std::string name = ModuleName(module, &ok);
  if (!ok) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return CopyName(name, buffer, size);
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
  bool ok = false;
  std::string name = ModuleName(module, &ok);
  if (!ok) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return CopyName(Utf8ToWide(name), buffer, size);
}

namespace {
constexpr char kSystemDirectory[] = "C:\\Windows\\System32";

template <class Char>
UINT CopySystemDirectory(Char* buffer, UINT size) {
  constexpr UINT length = sizeof kSystemDirectory - 1;
  if (!buffer || size < length + 1) return length + 1;
  std::copy(kSystemDirectory, kSystemDirectory + length + 1, buffer);
  return length;
}
}  // namespace

UINT GetSystemDirectoryA(LPSTR buffer, UINT size) { return CopySystemDirectory(buffer, size); }
UINT GetSystemDirectoryW(LPWSTR buffer, UINT size) { return CopySystemDirectory(buffer, size); }

namespace win_detail {
bool BuiltinModuleVersion(const std::string& path, ULONGLONG* version) {
  auto& t = Table();
  std::lock_guard lock(t.mutex);
  Module* m = FindBuiltin(t, path);
  if (!m) return false;
  *version = m->version;
  return true;
}
}  // namespace win_detail
