/*
 * Derives every clock from std::chrono::steady_clock: millisecond tick counts from its epoch, and
 * a performance counter in nanoseconds paired with a fixed frequency of 10^9.
 */
#include "platform/win/clock.h"

#include <chrono>

namespace {
using Clock = std::chrono::steady_clock;
}

ULONGLONG GetTickCount64() {
  return static_cast<ULONGLONG>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}
// The cast to 32 bits keeps only the low part of the 64-bit count.
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }
DWORD timeGetTime() { return GetTickCount(); }

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (!count) return FALSE;
  // The count is in nanoseconds so that count divided by the frequency set below gives seconds.
  count->QuadPart = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (!frequency) return FALSE;
  frequency->QuadPart = 1000000000;
  return TRUE;
}
