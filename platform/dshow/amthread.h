// Events and the worker thread with its request/reply protocol, as filters use them.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/win/critsec.h"
#include "platform/win/hresult.h"
#include "platform/win/types.h"

// A manual- or auto-reset event.
class CAMEvent {
 public:
  explicit CAMEvent(BOOL fManualReset = FALSE, HRESULT* phr = nullptr) : m_manual(fManualReset) {}
  CAMEvent(const CAMEvent&) = delete;
  CAMEvent& operator=(const CAMEvent&) = delete;

  void Set();
  void Reset();
  // TRUE when signalled within the timeout (an auto-reset event is then reset).
  BOOL Wait(DWORD dwTimeout = INFINITE);
  BOOL Check() { return Wait(0); }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cond;
  bool m_manual;
  bool m_signalled = false;
};

// A manual-reset event.
class CAMMsgEvent : public CAMEvent {
 public:
  CAMMsgEvent() : CAMEvent(TRUE) {}
};

// A worker thread that takes requests one at a time: CallWorker sends a request and blocks until
// the worker calls Reply; the worker polls with CheckRequest or waits with GetRequest.
class CAMThread {
 public:
  explicit CAMThread(HRESULT* phr = nullptr) {}
  CAMThread(const CAMThread&) = delete;
  CAMThread& operator=(const CAMThread&) = delete;
  virtual ~CAMThread();

  CCritSec m_AccessLock;  // serialises CallWorker
  CCritSec m_WorkerLock;  // held by the worker while it handles a request (for the subclass)

  // Starts ThreadProc; FALSE when the thread already runs, or when no thread can be started (the
  // last error then ERROR_NOT_ENOUGH_MEMORY: a caller fails with kThreadStartFailed).
  BOOL Create();
  BOOL ThreadExists() const { return m_thread.joinable(); }
  // Waits for the thread to end (it must be ending: CallWorker an exit request first).
  void Close();

  // Returns the worker's reply, or E_FAIL when no worker runs or it ended without replying (what
  // it met when a lack of memory or of a thread ended it).
  DWORD CallWorker(DWORD dwParam);
  DWORD GetRequest();
  BOOL CheckRequest(DWORD* pParam);
  void Reply(DWORD dw);

  // For the worker: waits until ready() holds or a request is pending; true when ready() held.
  // A worker must never block on something its caller resets while it waits for the reply (a
  // flush, a state): it waits here instead, so a request always gets through. ready() is
  // evaluated under the request lock; whoever makes it true calls WakeWorker afterwards.
  template <class Ready>
  bool WaitUntilReadyOrRequest(Ready ready) {
    std::unique_lock l(m_mutex);
    m_cond.wait(l, [&] { return m_requestPending || ready(); });
    return !m_requestPending;
  }
  void WakeWorker();

  virtual DWORD ThreadProc() = 0;

 private:
  std::thread m_thread;
  std::mutex m_mutex;
  std::condition_variable m_cond;
  bool m_requestPending = false;
  bool m_replied = false;
  bool m_ended = false;      // ThreadProc returned: nobody will reply any more
  HRESULT m_hrEnded = S_OK;  // E_OUTOFMEMORY or kThreadStartFailed when that ended ThreadProc
  HRESULT EndedResult() const { return FAILED(m_hrEnded) ? m_hrEnded : E_FAIL; }
  DWORD m_dwParam = 0;
  DWORD m_dwReturnVal = 0;
};
