/*
 * Tests the thread, clock and arithmetic emulation. This covers threads started through
 * CreateThread and _beginthreadex (their ids, exit codes, suspension, priority and handle
 * lifetime), GetTickCount64 against timeGetTime, MulDiv rounding and overflow, and the Interlocked
 * functions under contention. It also checks that the process exits cleanly while a thread still
 * waits. Thread handles act as waitable objects that stay signalled once the routine returns, so
 * tests join with WaitForSingleObject and then read GetExitCodeThread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <system_error>

#include "platform/win/arith.h"
#include "platform/win/clock.h"
#include "platform/win/hresult.h"
#include "platform/win/lasterror.h"
#include "platform/win/resource_failure.h"
#include "platform/win/sync.h"
#include "platform/win/threads.h"

namespace {
// Stores the id the new thread sees for itself, so the test can compare it with the id
// CreateThread wrote out. The returned 7 is what GetExitCodeThread must then report.
DWORD RecordThreadId(LPVOID p) {
  auto* id = static_cast<std::atomic<DWORD>*>(p);
  *id = GetCurrentThreadId();
  return 7;
}
// Sets the flag after a short sleep and returns 3; the suspended-thread test checks both once the
// thread is resumed.
unsigned CrtRoutine(void* p) {
  Sleep(20);
  *static_cast<int*>(p) = 1;
  return 3;
}
}  // namespace

TEST(Threads, CreateJoinExitCodeAndIds) {
  std::atomic<DWORD> seen{0};
  DWORD id = 0;
  HANDLE t = CreateThread(nullptr, 0, RecordThreadId, &seen, 0, &id);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(seen.load(), id);
  EXPECT_NE(id, GetCurrentThreadId());
  EXPECT_EQ(GetThreadId(t), id);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 7u);
  // Still signalled: joining twice works.
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0);
  // The second close of the same handle must fail, because the first one released it.
  EXPECT_TRUE(CloseHandle(t));
  EXPECT_FALSE(CloseHandle(t));
  EXPECT_NE(GetCurrentProcessId(), 0u);
}

// A routine that runs out of memory or of threads ends with that result, through either start,
// instead of ending the program.
TEST(Threads, ARoutineThatRunsOutOfResourcesEndsWithTheirResult) {
  struct Case {
    HRESULT expected;
    void (*fail)();
  };
  // Each case throws what a routine out of memory or out of threads would throw. The expected exit
  // code is the HRESULT the thread start turns that exception into.
  const Case cases[] = {
      {E_OUTOFMEMORY, [] { throw std::bad_alloc(); }},
      {kThreadStartFailed, [] { throw std::system_error(EAGAIN, std::generic_category()); }},
  };
  for (const Case& c : cases) {
    HANDLE t = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
          static_cast<const Case*>(p)->fail();
          return 0;
        },
        const_cast<Case*>(&c), 0, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(static_cast<HRESULT>(code), c.expected);
    CloseHandle(t);
    // The same failure through _beginthreadex, which returns the handle as an integer, 0 on
    // failure.
    const UINT_PTR crt = _beginthreadex(
        nullptr, 0,
        [](void* p) -> unsigned {
          static_cast<const Case*>(p)->fail();
          return 0;
        },
        const_cast<Case*>(&c), 0, nullptr);
    ASSERT_NE(crt, 0u);
    t = reinterpret_cast<HANDLE>(crt);
    EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(static_cast<HRESULT>(code), c.expected);
    CloseHandle(t);
  }
}

TEST(Threads, SuspendedThreadWaitsForResume) {
  int done = 0;
  HANDLE t = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, CrtRoutine, &done, CREATE_SUSPENDED, nullptr));
  ASSERT_NE(t, nullptr);
  // Created suspended, so the 50 ms wait times out and the exit code still reads STILL_ACTIVE.
  EXPECT_EQ(WaitForSingleObject(t, 50), WAIT_TIMEOUT);
  DWORD code = 0;
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, STILL_ACTIVE);
  // ResumeThread returns the previous suspend count, which is 1 for a thread created suspended.
  EXPECT_EQ(ResumeThread(t), 1u);
  EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(done, 1);
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, 3u);
  CloseHandle(t);
}

TEST(Threads, CloseBeforeTheThreadEndsLetsItFinish) {
  // Static, because a captureless lambda converts to a thread routine and cannot capture. It also
  // outlives the thread, whose handle is closed first.
  static std::atomic<bool> finished{false};
  HANDLE t = CreateThread(
      nullptr, 0,
      [](LPVOID) -> DWORD {
        Sleep(30);
        finished = true;
        return 0;
      },
      nullptr, 0, nullptr);
  EXPECT_TRUE(CloseHandle(t));
  // Polls for up to 500 × 10 ms = 5 s.
  for (int i = 0; i < 500 && !finished; ++i) Sleep(10);
  EXPECT_TRUE(finished);
}

TEST(Threads, PriorityIsRecordedAndNeverRequired) {
  HANDLE go = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  // The thread blocks on go, so it is still alive while its priority is set and read.
  HANDLE t = CreateThread(
      nullptr, 0, [](LPVOID e) -> DWORD { return WaitForSingleObject(static_cast<HANDLE>(e), 5000); }, go, 0, nullptr);
  EXPECT_TRUE(SetThreadPriority(t, THREAD_PRIORITY_ABOVE_NORMAL));
  EXPECT_EQ(GetThreadPriority(t), THREAD_PRIORITY_ABOVE_NORMAL);
  // A value outside the accepted priority constants is refused with ERROR_INVALID_PARAMETER, and
  // the recorded priority is not changed.
  EXPECT_FALSE(SetThreadPriority(t, 7));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  SetEvent(go);
  EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  EXPECT_FALSE(SetThreadPriority(reinterpret_cast<HANDLE>(0x4444), THREAD_PRIORITY_NORMAL));
  CloseHandle(t);
  CloseHandle(go);
}

TEST(Clock, TickIsMonotonicAndSleepWaits) {
  ULONGLONG a = GetTickCount64();
  Sleep(15);
  ULONGLONG b = GetTickCount64();
  EXPECT_GE(b - a, 15u);
  // Both values are cut to 32 bits before subtracting, so a counter wrap still gives a small
  // difference. The two clocks must agree within a second.
  EXPECT_LE(static_cast<DWORD>(timeGetTime() - static_cast<DWORD>(b)), 1000u);
}

TEST(Arith, MulDivRoundsAndGuards) {
  struct Case {
    // Results are rounded to nearest, with the sign following the operands: 10*3/4 = 7.5 gives 8,
    // and 7/2 = 3.5 gives 4. A zero divisor gives -1, as does 0x40000000*8/2 = 2^32, which exceeds
    // int. 2000000000*3 overflows int, but dividing by 3 brings it back, so the product must be
    // kept wider.
    int a, b, c, expected;
  } cases[] = {
      {10, 3, 4, 8},  {10, 3, -4, -8}, {-10, 3, 4, -8},        {7, 1, 2, 4},
      {-7, 1, 2, -4}, {5, 5, 0, -1},   {0x40000000, 8, 2, -1}, {2000000000, 3, 3, 2000000000},
      {6, 1, 4, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}

TEST(Arith, InterlockedCountsAcrossThreads) {
  // Each thread gets the address of this stack counter. Waiting for all four before the scope ends
  // keeps it valid.
  LONG volatile counter = 0;
  HANDLE threads[4];
  for (auto& t : threads)
    t = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
          for (int i = 0; i < 10000; ++i) InterlockedIncrement(static_cast<LONG volatile*>(p));
          return 0;
        },
        const_cast<LONG*>(&counter), 0, nullptr);
  // With bWaitAll TRUE, WAIT_OBJECT_0 is returned only once all four threads have ended.
  EXPECT_EQ(WaitForMultipleObjects(4, threads, TRUE, 10000), WAIT_OBJECT_0);
  for (auto t : threads) CloseHandle(t);
  EXPECT_EQ(counter, 40000);
  EXPECT_EQ(InterlockedDecrement(&counter), 39999);
  // Returns the old value, and stores 5 because the comparand matched.
  EXPECT_EQ(InterlockedCompareExchange(&counter, 5, 39999), 39999);
  EXPECT_EQ(counter, 5);
}

// Leaving the program while a thread still waits ends the process cleanly: the tables the waiting
// thread uses outlive static destruction.
TEST(ThreadsDeathTest, ExitWithAThreadStillWaiting) {
  // The threadsafe style runs the death test in a freshly started copy of the binary rather than
  // forking this multithreaded process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child leaves a thread blocked forever on never and calls std::exit, which runs static
  // destructors during the wait. An exit code of 0 shows the process ended normally.
  EXPECT_EXIT(
      {
        HANDLE never = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        CreateThread(
            nullptr, 0, [](LPVOID e) -> DWORD { return WaitForSingleObject(static_cast<HANDLE>(e), INFINITE); }, never,
            0, nullptr);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}
