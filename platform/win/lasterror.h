// The calling thread's last Win32 error, set by the base functions that fail with FALSE/NULL.
#pragma once

#include "platform/win/types.h"

DWORD GetLastError();
void SetLastError(DWORD error);
