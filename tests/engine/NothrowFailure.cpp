/*
 * Replaces the nothrow operator new so tests can make allocations fail via g_failNothrowNew.
 */
#include "tests/engine/NothrowFailure.h"

#include <new>

std::atomic<bool> g_failNothrowNew{false};

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (g_failNothrowNew) return nullptr;
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}
