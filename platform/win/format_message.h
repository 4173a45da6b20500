// The system's message text for a result code, and the local heap that hands it out.
#pragma once

#include <cstdarg>

#include "platform/win/types.h"

using HLOCAL = void*;
inline constexpr UINT LMEM_FIXED = 0x0000;
inline constexpr UINT LMEM_ZEROINIT = 0x0040;
inline constexpr UINT LPTR = LMEM_FIXED | LMEM_ZEROINIT;
HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
// NULL on success, as the original.
HLOCAL LocalFree(HLOCAL memory);

inline constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
inline constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
inline constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x00000400;
inline constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x00000800;
inline constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
inline constexpr DWORD FORMAT_MESSAGE_ARGUMENT_ARRAY = 0x00002000;

// FORMAT_MESSAGE_FROM_SYSTEM only: the English text of an HRESULT or Win32 error code (see
// HResultText), followed by "\r\n". With FORMAT_MESSAGE_ALLOCATE_BUFFER, buffer is really a
// char** that receives LocalAlloc'd text. Returns the characters written without the terminator;
// 0 with ERROR_MR_MID_NOT_FOUND for a code without text, ERROR_INSUFFICIENT_BUFFER when it does not
// fit, ERROR_NOT_SUPPORTED for the other sources.
DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer, DWORD size,
                     va_list* arguments);
DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPWSTR buffer, DWORD size,
                     va_list* arguments);
#define FormatMessage FormatMessageA
