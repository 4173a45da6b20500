#include "platform/dshow/amthread.h"

#include <chrono>
#include <system_error>

#include "platform/win/lasterror.h"
#include "platform/win/resource_failure.h"
#include "platform/win/threads.h"

void CAMEvent::Set() {
  std::lock_guard lock(m_mutex);
  m_signalled = true;
  if (m_manual)
    m_cond.notify_all();
  else
    m_cond.notify_one();
}

void CAMEvent::Reset() {
  std::lock_guard lock(m_mutex);
  m_signalled = false;
}

BOOL CAMEvent::Wait(DWORD dwTimeout) {
  std::unique_lock lock(m_mutex);
  auto ready = [this] { return m_signalled; };
  if (dwTimeout == INFINITE)
    m_cond.wait(lock, ready);
  else if (!m_cond.wait_for(lock, std::chrono::milliseconds(dwTimeout), ready))
    return FALSE;
  if (!m_manual) m_signalled = false;
  return TRUE;
}

CAMThread::~CAMThread() { Close(); }

BOOL CAMThread::Create() {
  CAutoLock lock(&m_AccessLock);
  if (m_thread.joinable()) return FALSE;
  {
    std::lock_guard l(m_mutex);
    m_requestPending = false;
    m_replied = false;
    m_ended = false;
    m_hrEnded = S_OK;
  }
  try {
    m_thread = std::thread([this] {
      NameCurrentThread("amthread");
      // A worker that meets a lack of memory or of a thread ends (its filter reports the failure
      // as it meets it); a caller waiting for a reply then gets E_FAIL instead of the program ending.
      const HRESULT hr = ResultOrResourceFailure([this] { ThreadProc(); });
      std::lock_guard l(m_mutex);
      m_hrEnded = hr;
      m_ended = true;
      m_cond.notify_all();
    });
  } catch (const std::system_error&) {
    // No thread could be had (no memory for its stack): the caller fails its state change.
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  return TRUE;
}

void CAMThread::Close() {
  if (m_thread.joinable()) {
    if (m_thread.get_id() == std::this_thread::get_id())
      m_thread.detach();
    else
      m_thread.join();
  }
}

DWORD CAMThread::CallWorker(DWORD dwParam) {
  CAutoLock lock(&m_AccessLock);
  if (!m_thread.joinable()) return static_cast<DWORD>(E_FAIL);
  std::unique_lock l(m_mutex);
  if (m_ended) return static_cast<DWORD>(EndedResult());
  m_dwParam = dwParam;
  m_replied = false;
  m_requestPending = true;
  m_cond.notify_all();
  m_cond.wait(l, [this] { return m_replied || m_ended; });
  m_requestPending = false;
  return m_replied ? m_dwReturnVal : static_cast<DWORD>(EndedResult());
}

DWORD CAMThread::GetRequest() {
  std::unique_lock l(m_mutex);
  m_cond.wait(l, [this] { return m_requestPending; });
  return m_dwParam;
}

BOOL CAMThread::CheckRequest(DWORD* pParam) {
  std::lock_guard l(m_mutex);
  if (!m_requestPending) return FALSE;
  if (pParam) *pParam = m_dwParam;
  return TRUE;
}

void CAMThread::WakeWorker() {
  std::lock_guard l(m_mutex);
  m_cond.notify_all();
}

void CAMThread::Reply(DWORD dw) {
  std::lock_guard l(m_mutex);
  m_dwReturnVal = dw;
  m_requestPending = false;
  m_replied = true;
  m_cond.notify_all();
}
