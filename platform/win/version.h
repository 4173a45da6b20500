// File version information. Built-in modules carry the version they were registered with; real
// files on Linux have no version resource, so they report none (size 0, version 0).
#pragma once

#include "platform/win/types.h"

struct VS_FIXEDFILEINFO {
  DWORD dwSignature;  // 0xFEEF04BD
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};
inline constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BD;

// The size of the version block, 0 (ERROR_RESOURCE_TYPE_NOT_FOUND) when the file has none.
DWORD GetFileVersionInfoSizeA(LPCSTR path, LPDWORD handle);
DWORD GetFileVersionInfoSizeW(LPCWSTR path, LPDWORD handle);
#define GetFileVersionInfoSize GetFileVersionInfoSizeA
BOOL GetFileVersionInfoA(LPCSTR path, DWORD handle, DWORD length, LPVOID data);
BOOL GetFileVersionInfoW(LPCWSTR path, DWORD handle, DWORD length, LPVOID data);
#define GetFileVersionInfo GetFileVersionInfoA
// Only the root block "\\" (the VS_FIXEDFILEINFO) exists.
BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, UINT* length);
BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length);
#define VerQueryValue VerQueryValueA

// The file version of a module or file, most significant word first; 0 when it has none.
ULONGLONG GetFileVersionNumber(LPCSTR path);
