/*
 * Implements unnamed events and semaphores as kernel objects kept behind handles, and the wait
 * functions over them. Creation builds the object and inserts it into the handle table. SetEvent,
 * ResetEvent and ReleaseSemaphore look the handle up, then change state under KernelLock; Set and
 * Release also wake the waiters registered on that object. WaitForMultipleObjects holds the same
 * lock while it tests and takes objects, so a state change never falls between a wait's test and
 * its take. It registers its own condition variable with each object only after a first failed
 * test, and removes it again before returning.
 */
#include "platform/win/sync.h"

#include <algorithm>
#include <chrono>

#include "platform/win/hresult.h"
#include "platform/win/lasterror.h"
#include "platform/win/sync_objects.h"

using win_detail::EventObject;
using win_detail::KernelLock;
using win_detail::KernelObject;
using win_detail::SemaphoreObject;

namespace {

template <class Char>
HANDLE NewEvent(BOOL manualReset, BOOL initialState, const Char* name) {
  // Any non-null name is refused before an object is made, so every event and semaphore is private
  // to this process.
  if (name) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  return win_detail::InsertHandle(std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE));
}

template <class Char>
HANDLE NewSemaphore(LONG initial, LONG maximum, const Char* name) {
  if (name) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  // A semaphore needs maximum >= 1 and 0 <= initial <= maximum: (0, 1) gives a binary semaphore
  // that starts unsignalled, while (2, 1) and (0, 0) are refused.
  if (maximum <= 0 || initial < 0 || initial > maximum) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return win_detail::InsertHandle(std::make_shared<SemaphoreObject>(initial, maximum));
}

// Runs op on the event behind a handle under the kernel lock.
template <class Op>
BOOL WithEvent(HANDLE handle, Op op) {
  // The handle is looked up before KernelLock is taken; the lock only covers the state change
  // itself.
  auto event = win_detail::LookupHandleAs<EventObject>(handle);
  if (!event) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard lock(KernelLock());
  op(*event);
  return TRUE;
}

}  // namespace

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name) {
  return NewEvent(manualReset, initialState, name);
}
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  return NewEvent(manualReset, initialState, name);
}

BOOL SetEvent(HANDLE event) {
  return WithEvent(event, [](EventObject& e) { e.Set(); });
}

BOOL ResetEvent(HANDLE event) {
  return WithEvent(event, [](EventObject& e) { e.Reset(); });
}

HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCSTR name) {
  return NewSemaphore(initialCount, maximumCount, name);
}
HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCWSTR name) {
  return NewSemaphore(initialCount, maximumCount, name);
}

BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LPLONG previousCount) {
  auto sem = win_detail::LookupHandleAs<SemaphoreObject>(semaphore);
  if (!sem) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard lock(KernelLock());
  // Release checks the count limit before touching anything, so on failure previousCount is left
  // unwritten.
  if (!sem->Release(releaseCount, previousCount)) {
    SetLastError(ERROR_TOO_MANY_POSTS);
    return FALSE;
  }
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<KernelObject>> objects;
  objects.reserve(count);
  for (DWORD i = 0; i < count; ++i) {
    auto object = win_detail::LookupHandle(handles[i]);
    if (!object) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    // Waiting for all of one object twice can never be satisfied consistently.
    if (waitAll && std::find(objects.begin(), objects.end(), object) != objects.end()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return WAIT_FAILED;
    }
    objects.push_back(std::move(object));
  }

  using Clock = std::chrono::steady_clock;
  const bool forever = milliseconds == INFINITE;
  // The deadline is fixed once, before the loop, so waking for an object another waiter then takes
  // does not restart the timeout; with INFINITE it is never read.
  const auto deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : milliseconds);
  std::condition_variable cv;
  std::unique_lock lock(KernelLock());
  bool registered = false;
  DWORD result = WAIT_TIMEOUT;
  for (;;) {
    if (waitAll) {
      // Nothing is taken unless every object is signalled: with a set event and a semaphore at 0,
      // neither is acquired and the wait goes on.
      if (std::all_of(objects.begin(), objects.end(), [](const auto& o) { return o->IsSignaled(); })) {
        for (auto& o : objects) o->Acquire();
        result = WAIT_OBJECT_0;
        break;
      }
    } else {
      // The lowest index wins. If handles 0 and 2 are both signalled, this returns WAIT_OBJECT_0
      // and takes from object 0 only.
      auto it = std::find_if(objects.begin(), objects.end(), [](const auto& o) { return o->IsSignaled(); });
      if (it != objects.end()) {
        (*it)->Acquire();
        result = WAIT_OBJECT_0 + static_cast<DWORD>(it - objects.begin());
        break;
      }
    }
    // The timeout is tested only after the objects, so a timeout of 0 still polls them once.
    if (!forever && Clock::now() >= deadline) break;
    // Registration happens under the lock after a failed test, so a Set or Release between that
    // test and the wait still finds this condition variable to wake.
    if (!registered) {
      for (auto& o : objects) o->AddWaiter(&cv);
      registered = true;
    }
    if (forever) {
      cv.wait(lock);
    } else {
      // When wait_until returns at the deadline, the loop tests the objects once more before
      // breaking, so a signal that came just in time is still taken.
      cv.wait_until(lock, deadline);
    }
  }
  // The objects keep the address of cv, a local, so it must be removed from each of them before it
  // goes out of scope.
  if (registered)
    for (auto& o : objects) o->RemoveWaiter(&cv);
  return result;
}
