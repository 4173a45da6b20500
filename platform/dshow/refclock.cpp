/*
 * Implements a reference clock on the steady clock plus one worker thread that sets events when
 * advise requests fall due. GetTime reads GetPrivateTime and clamps it to the last value given
 * out; AddAdvise registers a request under m_mutex and starts the worker on first use;
 * AdviseThread fires due requests and sleeps until the earliest remaining one or a notify. The
 * destructor sets m_quit and joins the worker, so requests end with the clock.
 */
#include "platform/dshow/refclock.h"

#include <chrono>

#include "platform/win/resource_failure.h"
#include "platform/win/threads.h"

REFERENCE_TIME MonotonicTime100ns() {
  // The origin is fixed at the first call, so readings count from about zero.
  static const auto origin = std::chrono::steady_clock::now();
  auto elapsed = std::chrono::steady_clock::now() - origin;
  // Example: 1 ms elapsed gives 10000 units.
  return std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 100;
}

CBaseReferenceClock::CBaseReferenceClock(const char* pName, IUnknown* pUnk, HRESULT*) : CUnknown(pName, pUnk) {}

CBaseReferenceClock::~CBaseReferenceClock() {
  {
    std::lock_guard lock(m_mutex);
    m_quit = true;
    m_cond.notify_all();
  }
  if (m_thread.joinable()) m_thread.join();
}

HRESULT CBaseReferenceClock::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IReferenceClock::kIID) return GetInterface(static_cast<IReferenceClock*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

REFERENCE_TIME CBaseReferenceClock::GetPrivateTime() { return MonotonicTime100ns(); }

HRESULT CBaseReferenceClock::GetTime(REFERENCE_TIME* pTime) {
  if (!pTime) return E_POINTER;
  REFERENCE_TIME now = GetPrivateTime();
  std::lock_guard lock(m_mutex);
  if (now < m_lastGotTime) now = m_lastGotTime;
  m_lastGotTime = now;
  *pTime = now;
  return S_OK;
}

HRESULT CBaseReferenceClock::AddAdvise(REFERENCE_TIME due, REFERENCE_TIME period, CAMEvent* event, DWORD_PTR* cookie) {
  if (!event || !cookie) return E_POINTER;
  std::lock_guard lock(m_mutex);
  // A clock that cannot start its thread or keep one more request refuses it.
  return ResultOrResourceFailure([&] {
    if (!m_thread.joinable())
      m_thread = std::thread([this] {
        NameCurrentThread("clock-advise");
        AdviseThread();
      });
    *cookie = m_nextCookie++;
    m_advises[*cookie] = Advise{due, period, event};
    // Wakes the worker so a request due sooner than its current sleep is seen.
    m_cond.notify_all();
    return S_OK;
  });
}

HRESULT CBaseReferenceClock::AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT hEvent,
                                        DWORD_PTR* pdwAdviseCookie) {
  if (baseTime < 0 || streamTime < 0 || baseTime + streamTime < baseTime) return E_INVALIDARG;
  // A period of 0 makes the request one-shot.
  return AddAdvise(baseTime + streamTime, 0, reinterpret_cast<CAMEvent*>(hEvent), pdwAdviseCookie);
}

HRESULT CBaseReferenceClock::AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime, HSEMAPHORE hSemaphore,
                                            DWORD_PTR* pdwAdviseCookie) {
  if (startTime < 0 || periodTime <= 0) return E_INVALIDARG;
  return AddAdvise(startTime, periodTime, reinterpret_cast<CAMEvent*>(hSemaphore), pdwAdviseCookie);
}

HRESULT CBaseReferenceClock::Unadvise(DWORD_PTR dwAdviseCookie) {
  std::lock_guard lock(m_mutex);
  return m_advises.erase(dwAdviseCookie) ? S_OK : S_FALSE;
}

void CBaseReferenceClock::AdviseThread() {
  std::unique_lock lock(m_mutex);
  while (!m_quit) {
    REFERENCE_TIME now = GetPrivateTime();
    REFERENCE_TIME next = -1;
    for (auto it = m_advises.begin(); it != m_advises.end();) {
      Advise& a = it->second;
      // Example of a periodic advance: due 100, period 30, now 165 gives (65 / 30 + 1) * 30 = 90,
      // so the next due time is 190.
      if (a.due <= now) {
        a.event->Set();
        if (a.period == 0) {
          it = m_advises.erase(it);
          continue;
        }
        // Periodic: the next tick after now (missed ticks are not replayed).
        a.due += ((now - a.due) / a.period + 1) * a.period;
      }
      // next is the earliest remaining due time; -1 means no requests, and the worker waits for a
      // notify.
      if (next < 0 || a.due < next) next = a.due;
      ++it;
    }
    // The wait turns 100 ns units into microseconds plus one so it does not wake before the due
    // time: 25 units left gives 3 µs. Waiting releases m_mutex, letting AddAdvise and Unadvise
    // run.
    if (next < 0)
      m_cond.wait(lock);
    else
      m_cond.wait_for(lock, std::chrono::microseconds((next - now) / 10 + 1));
  }
}
