#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/win/clock.h"
#include "platform/win/hresult.h"
#include "platform/win/lasterror.h"
#include "platform/win/sync.h"
#include "platform/win/threads.h"

TEST(Events, ManualResetStaysSignalled) {
  HANDLE e = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(SetEvent(e));
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ResetEvent(e));
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(CloseHandle(e));
}

TEST(Events, AutoResetReleasesOneWaiter) {
  HANDLE e = CreateEvent(nullptr, FALSE, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);

  std::atomic<int> woken{0};
  std::thread a([&] { woken += WaitForSingleObject(e, 2000) == WAIT_OBJECT_0; });
  std::thread b([&] { woken += WaitForSingleObject(e, 2000) == WAIT_OBJECT_0; });
  SetEvent(e);
  SetEvent(e);  // may coalesce with the first when nobody has taken it yet
  while (woken < 1) Sleep(1);
  SetEvent(e);
  a.join();
  b.join();
  EXPECT_EQ(woken, 2);
  CloseHandle(e);
}

TEST(Events, TimedWaitTimesOut) {
  HANDLE e = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  DWORD start = GetTickCount();
  EXPECT_EQ(WaitForSingleObject(e, 50), WAIT_TIMEOUT);
  EXPECT_GE(GetTickCount() - start, 50u);
  CloseHandle(e);
}

TEST(Events, WaitWakesOnSetFromAnotherThread) {
  HANDLE e = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  std::thread t([&] {
    Sleep(20);
    SetEvent(e);
  });
  EXPECT_EQ(WaitForSingleObject(e, INFINITE), WAIT_OBJECT_0);
  t.join();
  CloseHandle(e);
}

TEST(Waits, AnyReturnsLowestSignalledIndexAndAllTakesTogether) {
  HANDLE h[3] = {CreateEvent(nullptr, FALSE, FALSE, nullptr), CreateEvent(nullptr, FALSE, TRUE, nullptr),
                 CreateEvent(nullptr, FALSE, TRUE, nullptr)};
  EXPECT_EQ(WaitForMultipleObjects(3, h, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(3, h, FALSE, 0), WAIT_OBJECT_0 + 2);
  EXPECT_EQ(WaitForMultipleObjects(3, h, FALSE, 10), WAIT_TIMEOUT);

  SetEvent(h[0]);
  SetEvent(h[2]);
  // Not all signalled: nothing is taken.
  EXPECT_EQ(WaitForMultipleObjects(3, h, TRUE, 10), WAIT_TIMEOUT);
  SetEvent(h[1]);
  EXPECT_EQ(WaitForMultipleObjects(3, h, TRUE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForMultipleObjects(3, h, FALSE, 0), WAIT_TIMEOUT);
  for (HANDLE x : h) CloseHandle(x);
}

TEST(Waits, SemaphoreCounts) {
  HANDLE s = CreateSemaphore(nullptr, 1, 2, nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
  LONG previous = -1;
  EXPECT_TRUE(ReleaseSemaphore(s, 2, &previous));
  EXPECT_EQ(previous, 0);
  EXPECT_FALSE(ReleaseSemaphore(s, 1, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_TOO_MANY_POSTS);
  EXPECT_EQ(CreateSemaphore(nullptr, 3, 2, nullptr), nullptr);
  CloseHandle(s);
}

TEST(Handles, BadHandlesFailWithoutCrashing) {
  HANDLE e = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  EXPECT_TRUE(CloseHandle(e));
  EXPECT_FALSE(CloseHandle(e));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(SetEvent(e));
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_FAILED);
  EXPECT_FALSE(CloseHandle(nullptr));
  EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
  EXPECT_FALSE(CloseHandle(reinterpret_cast<HANDLE>(0x12345678)));
  // A handle value is never handed out again.
  HANDLE f = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  EXPECT_NE(f, e);
  // Not an event.
  HANDLE s = CreateSemaphore(nullptr, 0, 1, nullptr);
  EXPECT_FALSE(SetEvent(s));
  // A named object is not supported rather than silently unnamed.
  EXPECT_EQ(CreateEvent(nullptr, TRUE, FALSE, "name"), nullptr);
  // Duplicates keep the object alive after the original is closed.
  HANDLE dup = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), f, GetCurrentProcess(), &dup, 0, FALSE, DUPLICATE_SAME_ACCESS));
  CloseHandle(f);
  EXPECT_TRUE(SetEvent(dup));
  EXPECT_EQ(WaitForSingleObject(dup, 0), WAIT_OBJECT_0);
  CloseHandle(dup);
  CloseHandle(s);
}

TEST(Handles, ClosingDuringAWaitKeepsTheWaitSafe) {
  // The wait normally starts first and then runs to its time-out on the object it holds; should
  // the close win the race, the wait fails cleanly instead. Either way nothing is touched after
  // it is freed.
  HANDLE e = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  DWORD result = 0;
  std::thread t([&] { result = WaitForSingleObject(e, 200); });
  Sleep(50);
  EXPECT_TRUE(CloseHandle(e));
  t.join();
  EXPECT_TRUE(result == WAIT_TIMEOUT || result == WAIT_FAILED) << result;
}
