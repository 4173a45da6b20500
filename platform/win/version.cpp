/*
 * Provides the Win32 version-information calls for modules built into the program, taking the
 * 64-bit version number from win_detail::BuiltinModuleVersion. The size call and the info call
 * both describe one private VersionBlock: a magic tag followed by a VS_FIXEDFILEINFO.
 * VerQueryValue accepts only such a block and only the root sub-block "\\". Each wide form
 * converts its strings to UTF-8 and calls the narrow form.
 */
#include "platform/win/version.h"

#include <cstring>
#include <string>

#include "platform/win/hresult.h"
#include "platform/win/lasterror.h"
#include "platform/win/modules.h"
#include "platform/win/text.h"

namespace {

// Lets VerQueryValue refuse a buffer that GetFileVersionInfo did not fill.
constexpr DWORD kBlockMagic = 0x53565649;  // tags our own block layout

struct VersionBlock {
  DWORD magic;
  VS_FIXEDFILEINFO fixed;
};

bool VersionOf(LPCSTR path, ULONGLONG* version) {
  ULONGLONG v = 0;
  // A version of 0 counts as having no version resource, so every call that depends on it fails.
  if (!path || !win_detail::BuiltinModuleVersion(path, &v) || v == 0) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return false;
  }
  *version = v;
  return true;
}

std::string Narrow(LPCWSTR text) { return text ? WideToUtf8String(text) : std::string(); }

}  // namespace

ULONGLONG GetFileVersionNumber(LPCSTR path) {
  ULONGLONG v = 0;
  // Because 0 is refused as a version, a result of 0 means only failure.
  return VersionOf(path, &v) ? v : 0;
}

DWORD GetFileVersionInfoSizeA(LPCSTR path, LPDWORD handle) {
  if (handle) *handle = 0;
  ULONGLONG v;
  // The handle is always set to 0 first, even when the call fails.
  return VersionOf(path, &v) ? sizeof(VersionBlock) : 0;
}

DWORD GetFileVersionInfoSizeW(LPCWSTR path, LPDWORD handle) {
  // The temporary string lives to the end of the full expression, so c_str() stays valid for the
  // whole call.
  return GetFileVersionInfoSizeA(path ? Narrow(path).c_str() : nullptr, handle);
}

BOOL GetFileVersionInfoA(LPCSTR path, DWORD, DWORD length, LPVOID data) {
  ULONGLONG v;
  if (!VersionOf(path, &v)) return FALSE;
  if (!data || length < sizeof(VersionBlock)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  VersionBlock block{};
  block.magic = kBlockMagic;
  block.fixed.dwSignature = VS_FFI_SIGNATURE;
  block.fixed.dwStrucVersion = 0x00010000;
  // The high 32 bits become the MS fields. For v = 0x0001000200030004, MS is 0x00010002 and LS is
  // 0x00030004; the product version repeats the file version.
  block.fixed.dwFileVersionMS = block.fixed.dwProductVersionMS = static_cast<DWORD>(v >> 32);
  block.fixed.dwFileVersionLS = block.fixed.dwProductVersionLS = static_cast<DWORD>(v);
  block.fixed.dwFileType = 2;  // a library
  std::memcpy(data, &block, sizeof block);
  return TRUE;
}

BOOL GetFileVersionInfoW(LPCWSTR path, DWORD handle, DWORD length, LPVOID data) {
  return GetFileVersionInfoA(path ? Narrow(path).c_str() : nullptr, handle, length, data);
}

BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, UINT* length) {
  if (!block || !subBlock || !buffer) return FALSE;
  auto* b = static_cast<const VersionBlock*>(block);
  // Only the root fixed-info query is answered; string-table sub-blocks fail.
  if (b->magic != kBlockMagic || std::strcmp(subBlock, "\\") != 0) return FALSE;
  *buffer = const_cast<VS_FIXEDFILEINFO*>(&b->fixed);
  if (length) *length = sizeof(VS_FIXEDFILEINFO);
  return TRUE;
}

BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length) {
  return VerQueryValueA(block, subBlock ? Narrow(subBlock).c_str() : nullptr, buffer, length);
}
