/*
 * Implements Win32-style threads on std::thread, with one ThreadObject per thread held behind a
 * waitable handle that becomes signalled when the routine returns. The new thread first publishes
 * its system id under KernelLock. If it was created suspended it then blocks until ResumeThread
 * clears the flag. The creator waits for that publication before it returns the handle, so the
 * thread id is already known. Priorities are recorded in the object, or in a thread_local for
 * threads not started here, and applied as nice values through setpriority.
 */
#include "platform/win/threads.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <new>
#include <thread>

#include "platform/win/hresult.h"
#include "platform/win/kernel_object.h"
#include "platform/win/lasterror.h"
#include "platform/win/resource_failure.h"

using win_detail::KernelLock;

namespace {

// The pseudo handle returned by GetCurrentThread; ThreadFor maps it to the calling thread's own
// object.
const HANDLE kCurrentThread = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2));

// The kernel thread id, which setpriority accepts on Linux to reach that one thread.
pid_t SystemThreadId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// Valid values are -15, 15 and -2..2; 3 or -3 is refused.
bool ValidPriority(int p) {
  return p == THREAD_PRIORITY_IDLE || p == THREAD_PRIORITY_TIME_CRITICAL ||
         (p >= THREAD_PRIORITY_LOWEST && p <= THREAD_PRIORITY_HIGHEST);
}

// Each priority step is 5 nice levels around the process's own niceness.
int NiceFor(int priority) {
  if (priority == THREAD_PRIORITY_IDLE) return 19;
  if (priority == THREAD_PRIORITY_TIME_CRITICAL) return -20;
  // HIGHEST (2) gives -10 and LOWEST (-2) gives +10; ApplyPriority adds this to the process
  // niceness.
  return -5 * priority;
}

class ThreadObject : public win_detail::KernelObject {
 public:
  ~ThreadObject() override {
    // The running thread holds a reference until its routine has returned, so a destructor on any
    // other thread only waits for the last instructions of the thread function.
    if (m_thread.joinable()) {
      // The last reference can be dropped on the thread itself, at the end of run; a thread cannot
      // join itself, so it detaches.
      if (m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach();
      else
        m_thread.join();
    }
  }
  bool IsSignaled() const override { return m_finished; }

  std::thread m_thread;
  // Guarded by KernelLock().
  bool m_started = false;    // the thread has published its id
  bool m_suspended = false;  // created suspended and not yet resumed
  bool m_finished = false;
  // Stays STILL_ACTIVE until the routine has returned, which is what GetExitCodeThread reports
  // meanwhile.
  DWORD m_exitCode = STILL_ACTIVE;
  // 0 until the thread has published its id.
  pid_t m_tid = 0;
  int m_priority = THREAD_PRIORITY_NORMAL;
  std::condition_variable m_stateChanged;
};

// Held weakly so that the thread-local does not keep the object alive; it is expired in the main
// thread and in any thread not started here.
thread_local std::weak_ptr<ThreadObject> t_self;       // the object of a thread we started
thread_local int t_priority = THREAD_PRIORITY_NORMAL;  // for threads we did not start

void ApplyPriority(pid_t tid, int priority) {
  // Best effort; see SetThreadPriority in the header.
  errno = 0;
  // getpriority may legitimately return -1, so failure is detected through errno instead of the
  // return value.
  int base = getpriority(PRIO_PROCESS, 0);
  if (errno != 0) base = 0;
  // With a base of 5, ABOVE_NORMAL gives 0; with a base of 10, IDLE gives 29, which is clamped to
  // 19.
  int nice = std::clamp(base + NiceFor(priority), -20, 19);
  setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice);
}

HANDLE StartThreadObject(std::function<DWORD()> body, DWORD flags, LPDWORD threadId) {
  auto object = std::make_shared<ThreadObject>();
  object->m_suspended = (flags & CREATE_SUSPENDED) != 0;
  // The lambda holds a strong reference, so the object outlives a CloseHandle made while the
  // routine runs.
  auto run = [object, body = std::move(body)]() mutable {
    t_self = object;
    {
      std::unique_lock lock(KernelLock());
      object->m_tid = SystemThreadId();
      object->m_started = true;
      object->m_stateChanged.notify_all();
      // The notify comes first so the creator's wait sees m_started even when this thread then
      // stays suspended.
      object->m_stateChanged.wait(lock, [&] { return !object->m_suspended; });
    }
    // A routine that meets a lack of memory or of a thread ends with its HRESULT as exit code
    // instead of ending the program; the routines of the program report it themselves first.
    const DWORD code = static_cast<DWORD>(ResultOrResourceFailure([&] { return static_cast<HRESULT>(body()); }));
    {
      std::lock_guard lock(KernelLock());
      object->m_exitCode = code;
      object->m_finished = true;
      object->WakeWaiters();
    }
    // Dropping the reference here may destroy the object on this very thread, which is the case
    // the destructor handles by detaching.
    object.reset();
  };
  try {
    object->m_thread = std::thread([run = std::move(run)]() mutable {
      NameCurrentThread("win-thread");
      run();
    });
  } catch (const std::system_error&) {
    // std::thread reports a failure to create the thread as system_error, which is turned into the
    // Win32 error.
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  {
    std::unique_lock lock(KernelLock());
    // Without this wait, threadId and GetThreadId could still read 0.
    object->m_stateChanged.wait(lock, [&] { return object->m_started; });
  }
  if (threadId) *threadId = static_cast<DWORD>(object->m_tid);
  return win_detail::InsertHandle(object);
}

// A thread, or NULL with ERROR_NOT_ENOUGH_MEMORY when it or its bookkeeping cannot be had.
HANDLE StartThread(std::function<DWORD()> body, DWORD flags, LPDWORD threadId) {
  try {
    return StartThreadObject(std::move(body), flags, threadId);
  } catch (const std::bad_alloc&) {
    // Catches a failure to allocate the object or the thread's state.
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

std::shared_ptr<ThreadObject> ThreadFor(HANDLE thread) {
  // For a thread not started here the lock yields null, so the pseudo handle fails as invalid,
  // except in calls that check t_self first.
  if (thread == kCurrentThread) return t_self.lock();
  return win_detail::LookupHandleAs<ThreadObject>(thread);
}

}  // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T /*stackSize*/, LPTHREAD_START_ROUTINE routine, LPVOID parameter,
                    DWORD creationFlags, LPDWORD threadId) {
  if (!routine) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return StartThread([routine, parameter] { return routine(parameter); }, creationFlags, threadId);
}

UINT_PTR _beginthreadex(void*, unsigned /*stackSize*/, _beginthreadex_proc_type routine, void* parameter,
                        unsigned initFlag, unsigned* threadId) {
  if (!routine) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  DWORD id = 0;
  // The unsigned result of the C runtime routine becomes the DWORD exit code; threadId is written
  // only when the thread was made.
  HANDLE h = StartThread([routine, parameter] { return static_cast<DWORD>(routine(parameter)); }, initFlag, &id);
  if (h && threadId) *threadId = id;
  return reinterpret_cast<UINT_PTR>(h);
}

DWORD ResumeThread(HANDLE thread) {
  auto object = ThreadFor(thread);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return static_cast<DWORD>(-1);
  }
  std::lock_guard lock(KernelLock());
  // No suspend count is kept: a thread can be suspended only at creation, so the result is 1 or 0.
  if (!object->m_suspended) return 0;
  object->m_suspended = false;
  object->m_stateChanged.notify_all();
  return 1;
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  auto object = ThreadFor(thread);
  if (!object || !exitCode) {
    // A missing exitCode is reported as a parameter error only when the handle itself is valid.
    SetLastError(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard lock(KernelLock());
  *exitCode = object->m_exitCode;
  return TRUE;
}

DWORD GetThreadId(HANDLE thread) {
  // This is checked before ThreadFor, so the pseudo handle also works on threads not started here.
  if (thread == kCurrentThread) return GetCurrentThreadId();
  auto object = ThreadFor(thread);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  std::lock_guard lock(KernelLock());
  return static_cast<DWORD>(object->m_tid);
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
  if (!ValidPriority(priority)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A thread not started here has no object, so its priority is kept in the thread-local.
  if (thread == kCurrentThread && t_self.expired()) {
    t_priority = priority;
    ApplyPriority(SystemThreadId(), priority);
    return TRUE;
  }
  auto object = ThreadFor(thread);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  pid_t tid;
  {
    std::lock_guard lock(KernelLock());
    object->m_priority = priority;
    // A finished thread's system id may already belong to another thread, so no priority is
    // applied to it.
    tid = object->m_finished ? 0 : object->m_tid;
  }
  if (tid) ApplyPriority(tid, priority);
  return TRUE;
}

int GetThreadPriority(HANDLE thread) {
  if (thread == kCurrentThread && t_self.expired()) return t_priority;
  auto object = ThreadFor(thread);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return THREAD_PRIORITY_ERROR_RETURN;
  }
  std::lock_guard lock(KernelLock());
  return object->m_priority;
}

HANDLE GetCurrentThread() { return kCurrentThread; }

DWORD GetCurrentThreadId() { return static_cast<DWORD>(SystemThreadId()); }
DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

void Sleep(DWORD milliseconds) {
  // 0 yields; INFINITE sleeps in 24-hour steps for ever; any other value sleeps that many
  // milliseconds.
  if (milliseconds == 0)
    std::this_thread::yield();
  else if (milliseconds == INFINITE)
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void NameCurrentThread(const char* name) {
  // Linux keeps 15 bytes plus the terminator. snprintf truncates a longer name, which
  // pthread_setname_np would otherwise refuse.
  char shortName[16] = {};
  if (name) std::snprintf(shortName, sizeof(shortName), "%s", name);
  pthread_setname_np(pthread_self(), shortName);
}
