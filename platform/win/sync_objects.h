// Internal to the Win32 base: events and semaphores behind their handles.
#pragma once

#include "platform/win/kernel_object.h"

namespace win_detail {

class EventObject : public KernelObject {
 public:
  EventObject(bool manualReset, bool initialState) : m_manualReset(manualReset), m_signaled(initialState) {}
  bool IsSignaled() const override { return m_signaled; }
  // Wait calls Acquire under KernelLock right after IsSignaled is true. A manual-reset event stays
  // signalled, so every waiter passes until Reset.
  void Acquire() override {
    if (!m_manualReset) m_signaled = false;
  }
  void Set() {
    m_signaled = true;
    WakeWaiters();
  }
  // Resetting satisfies no one, so no waiters are woken.
  void Reset() { m_signaled = false; }
  bool ManualReset() const { return m_manualReset; }

 private:
  bool m_manualReset;
  bool m_signaled;
};

class SemaphoreObject : public KernelObject {
 public:
  SemaphoreObject(LONG count, LONG maximum) : m_count(count), m_maximum(maximum) {}
  bool IsSignaled() const override { return m_count > 0; }
  // A wait calls this only after IsSignaled has seen a count above 0, so the count does not go
  // below 0.
  void Acquire() override { --m_count; }
  // False when the count would pass the maximum.
  bool Release(LONG n, LONG* previous) {
    // Comparing against m_maximum - m_count avoids overflow in the sum. With maximum 3 and count
    // 2, n = 1 succeeds and n = 2 is refused.
    if (n <= 0 || n > m_maximum - m_count) return false;
    if (previous) *previous = m_count;
    m_count += n;
    WakeWaiters();
    return true;
  }

 private:
  LONG m_count;
  LONG m_maximum;
};

}  // namespace win_detail
