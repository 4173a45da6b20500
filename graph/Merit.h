// The graph manager's 64-bit merit scale: a registered merit sits in bits 16 to 47, bits 48 to 63
// rank internal rows above every registered filter, bits 0 to 15 order rows of equal merit.
#pragma once

#include "platform/win/types.h"

inline constexpr ULONGLONG FGMERIT_DO_NOT_USE = 0x0000002000000000ull;
inline constexpr ULONGLONG FGMERIT_DO_USE = 0x0000002000010000ull;
inline constexpr ULONGLONG FGMERIT_ABOVE_SYSTEM = 0x0001000000000000ull;

inline constexpr ULONGLONG kRegisteredMeritMask = 0x0000FFFFFFFF0000ull;

// Puts a registered (32-bit) merit into bits 16 to 47, keeping the other bits.
constexpr ULONGLONG WithRegisteredMerit(ULONGLONG merit, DWORD registered) {
  return (merit & ~kRegisteredMeritMask) | (static_cast<ULONGLONG>(registered) << 16);
}
