// Internal to the Win32 base: the waitable objects behind kernel handles and the lock that
// serialises their state, so a wait on several objects sees one consistent picture.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/win/types.h"

namespace win_detail {

// Guards the signal state and waiter lists of every kernel object.
std::mutex& KernelLock();

class KernelObject {
 public:
  KernelObject() = default;
  KernelObject(const KernelObject&) = delete;
  KernelObject& operator=(const KernelObject&) = delete;
  virtual ~KernelObject() = default;

  // Both called with KernelLock() held.
  virtual bool IsSignaled() const = 0;
  // A wait that is satisfied by this object takes it: auto-reset events reset, semaphores count down.
  virtual void Acquire() {}

  // Wakes every thread waiting on this object; KernelLock() held.
  void WakeWaiters() {
    for (auto* cv : m_waiters) cv->notify_all();
  }
  void AddWaiter(std::condition_variable* cv) { m_waiters.push_back(cv); }
  void RemoveWaiter(std::condition_variable* cv) { std::erase(m_waiters, cv); }

 private:
  std::vector<std::condition_variable*> m_waiters;
};

// Puts an object in the handle table and returns its new handle (never NULL, never reused).
HANDLE InsertHandle(std::shared_ptr<KernelObject> object);
// The object behind a handle, or null when the handle is not open.
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);
template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}

}  // namespace win_detail
