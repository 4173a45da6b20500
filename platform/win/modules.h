// Module loading. Names without a '/' first resolve to the program's built-in modules, which the
// layers register at start-up (case-insensitive file name, e.g. "quartz.dll" or "QUARTZ", with
// named entry points); anything else is a real shared object loaded through dlopen.
#pragma once

#include <string>
#include <vector>

#include "platform/win/types.h"

// A generic function pointer; cast it to the entry point's real type (void (*)() casts without warnings).
using FARPROC = void (*)();

struct BuiltinEntryPoint {
  std::string name;
  void* address;
};
template <class F>
BuiltinEntryPoint EntryPoint(std::string name, F* function) {
  return {std::move(name), reinterpret_cast<void*>(function)};
}

// Registers a built-in module, or replaces the entry points and version of one registered before
// (its HMODULE stays the same). version is the file version, most significant word first
// (0x0009000000000000 for 9.0.0.0); 0 means the module has no version information.
void RegisterBuiltinModule(const std::string& name, std::vector<BuiltinEntryPoint> entryPoints, ULONGLONG version = 0);

// Built-in module first (for names without '/'; a Windows-style directory before the name is
// ignored), then dlopen. NULL with ERROR_MOD_NOT_FOUND when neither exists.
HMODULE LoadLibraryA(LPCSTR name);
HMODULE LoadLibraryW(LPCWSTR name);
#define LoadLibrary LoadLibraryA
// Drops one load; FALSE with ERROR_INVALID_HANDLE for a handle that is not loaded.
BOOL FreeLibrary(HMODULE module);
// A built-in's registered entry point or a shared object's symbol; NULL with ERROR_PROC_NOT_FOUND.
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
// NULL gives the program itself; a name gives a module that is already loaded (no reference taken).
HMODULE GetModuleHandleA(LPCSTR name);
HMODULE GetModuleHandleW(LPCWSTR name);
#define GetModuleHandle GetModuleHandleA
// The program's path for NULL, a shared object's path, or a built-in module's registered name.
// Returns the characters copied; a short buffer gets the truncated, terminated text and
// ERROR_INSUFFICIENT_BUFFER with the size as the result.
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);
#define GetModuleFileName GetModuleFileNameA

// The folder of the system modules: a virtual Windows-style folder, so that a system module's
// path built from it ("<folder>\\d3d9.dll") names the built-in module of that name (and nothing
// on disk). Returns the characters copied, or the size needed (terminator included) when the
// buffer is too small.
UINT GetSystemDirectoryA(LPSTR buffer, UINT size);
UINT GetSystemDirectoryW(LPWSTR buffer, UINT size);
#define GetSystemDirectory GetSystemDirectoryA

namespace win_detail {
// The registered version of the built-in module a path names (see LoadLibraryA), if it is one.
bool BuiltinModuleVersion(const std::string& path, ULONGLONG* version);
}  // namespace win_detail
