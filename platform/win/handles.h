// Kernel object handles (events, semaphores, threads). Every HANDLE names an entry of one
// process-wide table that owns its object; a handle is never reused, so closing twice or closing
// a value that was never handed out fails with ERROR_INVALID_HANDLE instead of touching memory.
#pragma once

#include "platform/win/types.h"

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// Drops one handle; the object lives on while other handles or a running wait still hold it.
BOOL CloseHandle(HANDLE handle);

inline constexpr DWORD DUPLICATE_CLOSE_SOURCE = 0x1;
inline constexpr DWORD DUPLICATE_SAME_ACCESS = 0x2;
// In-process only: both process handles must be GetCurrentProcess() (or NULL).
BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, HANDLE* target, DWORD access,
                     BOOL inherit, DWORD options);
// The pseudo handle of this process.
HANDLE GetCurrentProcess();
