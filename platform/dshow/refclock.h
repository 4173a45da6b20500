// Reference clocks: a monotonic system clock, and a base that answers advise requests by setting
// CAMEvent objects (the HEVENT / HSEMAPHORE handles are CAMEvent pointers) from its own thread.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "platform/dshow/amthread.h"
#include "platform/dshow/strmif.h"

class CBaseReferenceClock : public CUnknown, public IReferenceClock {
 public:
  CBaseReferenceClock(const char* pName, IUnknown* pUnk, HRESULT* phr);
  ~CBaseReferenceClock() override;

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // Never runs backwards: a source that steps back is held at the last time given out.
  HRESULT GetTime(REFERENCE_TIME* pTime) override;
  HRESULT AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime, HEVENT hEvent,
                     DWORD_PTR* pdwAdviseCookie) override;
  HRESULT AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime, HSEMAPHORE hSemaphore,
                         DWORD_PTR* pdwAdviseCookie) override;
  HRESULT Unadvise(DWORD_PTR dwAdviseCookie) override;

 protected:
  // The clock's source of time, in 100 ns units.
  virtual REFERENCE_TIME GetPrivateTime();

 private:
  struct Advise {
    REFERENCE_TIME due;
    REFERENCE_TIME period;  // 0 for one shot
    CAMEvent* event;
  };
  void AdviseThread();
  HRESULT AddAdvise(REFERENCE_TIME due, REFERENCE_TIME period, CAMEvent* event, DWORD_PTR* cookie);

  std::mutex m_mutex;
  std::condition_variable m_cond;
  std::map<DWORD_PTR, Advise> m_advises;
  DWORD_PTR m_nextCookie = 1;
  bool m_quit = false;
  std::thread m_thread;
  REFERENCE_TIME m_lastGotTime = 0;
};

// The system clock: monotonic time since the process started.
class CSystemClock : public CBaseReferenceClock {
 public:
  CSystemClock(IUnknown* pUnk, HRESULT* phr) : CBaseReferenceClock("System clock", pUnk, phr) {}
};

// Monotonic time in 100 ns units, shared by the clocks.
REFERENCE_TIME MonotonicTime100ns();
