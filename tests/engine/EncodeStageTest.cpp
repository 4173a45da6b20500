// The engine's pipeline stage: jobs run in order on the stage's thread, the first failure stops
// it and reaches every later caller, and nothing posted is ever lost without being discarded.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "engine/encoding/EncodeStage.h"

TEST(EncodeStage, RunsJobsInOrderAndDrainWaitsForAll) {
  std::vector<int> ran;
  CEncodeStage<int> stage(2, [&](int& n) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    ran.push_back(n);
    return S_OK;
  });
  for (int i = 0; i < 50; ++i) ASSERT_EQ(stage.Post(i), S_OK);
  EXPECT_EQ(stage.Drain(), S_OK);
  ASSERT_EQ(ran.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(ran[i], i);
}

TEST(EncodeStage, TheFirstFailureStopsTheStageAndEveryJobIsAccountedFor) {
  std::atomic<int> ran{0}, discarded{0};
  CEncodeStage<int> stage(
      4,
      [&](int& n) {
        ++ran;
        return n == 3 ? E_OUTOFMEMORY : (n == 5 ? E_FAIL : S_OK);
      },
      [&](int&) { ++discarded; });
  int refused = 0;
  for (int i = 0; i < 20; ++i) {
    const HRESULT hr = stage.Post(i);
    if (FAILED(hr)) {
      EXPECT_EQ(hr, E_OUTOFMEMORY);  // the first failure, not a later one
      ++refused;
    }
  }
  EXPECT_EQ(stage.Drain(), E_OUTOFMEMORY);
  EXPECT_EQ(stage.Result(), E_OUTOFMEMORY);
  EXPECT_EQ(ran.load(), 4);
  EXPECT_EQ(ran + discarded, 20);
  EXPECT_GT(refused, 0);
}

TEST(EncodeStage, AbortReleasesAPosterHeldByAFullQueue) {
  std::atomic<bool> release{false};
  std::atomic<int> discarded{0};
  CEncodeStage<int> stage(
      1,
      [&](int&) {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return S_OK;
      },
      [&](int&) { ++discarded; });
  ASSERT_EQ(stage.Post(1), S_OK);  // taken by the thread, which holds on to it
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(stage.Post(2), S_OK);  // fills the queue
  std::atomic<HRESULT> third{S_OK};
  std::thread poster([&] { third = stage.Post(3); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::thread aborter([&] { stage.Abort(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  release = true;
  poster.join();
  aborter.join();
  EXPECT_EQ(third.load(), E_ABORT);
  EXPECT_EQ(discarded.load(), 2);  // the queued job and the refused one
}
