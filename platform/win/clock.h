// Millisecond and high-resolution clocks. All are monotonic: they never jump with the wall clock.
#pragma once

#include "platform/win/types.h"

// Milliseconds since an arbitrary start; GetTickCount wraps after about 49.7 days like the original.
DWORD GetTickCount();
ULONGLONG GetTickCount64();
DWORD timeGetTime();

// Counter in units of 1/frequency seconds (nanoseconds here).
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
