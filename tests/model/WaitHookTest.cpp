/*
 * Checks the wait hook of ParallelFor from both sides: the thread that set it runs it during its
 * own loop with the model's results unchanged, and a loop started on another thread leaves it
 * alone.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "model/Model.h"
#include "runtime/WorkerPool.h"

using namespace quarnel;

namespace {

TEST(WaitHook, CallerRunsTheHookWhileWorkersComputeTheSameResults) {
  // The baseline steps run before the hook is set, so they cannot be touched by it.
  TFlowModel plain;
  plain.RebuildSequence();
  for (int s = 0; s < 5; ++s) plain.TimeStep();

  std::atomic<int> calls{0};
  std::thread::id caller = std::this_thread::get_id(), hookThread;
  SetParallelWaitHook(
      [&] {
        ++calls;
        hookThread = std::this_thread::get_id();
      },
      1);
  std::vector<int> out(8, 0);
  ParallelFor(out.size(), [&](std::size_t i) {
    // The sleep keeps items pending long enough for the hook to get a turn; item 3 then stores 6.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    out[i] = static_cast<int>(i) * 2;
  });
  EXPECT_GT(calls.load(), 0);
  EXPECT_EQ(hookThread, caller);
  for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], static_cast<int>(i) * 2);

  TFlowModel hooked;
  hooked.RebuildSequence();
  for (int s = 0; s < 5; ++s) hooked.TimeStep();
  // Cleared ahead of the checks because the ASSERT_EQ below can return early, leaving a hook that
  // refers to dead locals.
  SetParallelWaitHook(nullptr);
  EXPECT_EQ(hooked.Gammas, plain.Gammas);
  ASSERT_EQ(hooked.FreeVortexFrames.size(), plain.FreeVortexFrames.size());
  for (std::size_t i = 0; i < plain.FreeVortexFrames.size(); ++i)
    for (std::size_t k = 0; k < 4; ++k) {
      EXPECT_EQ(hooked.FreeVortexFrames[i].Ribs[k].a.x, plain.FreeVortexFrames[i].Ribs[k].a.x);
      EXPECT_EQ(hooked.FreeVortexFrames[i].Ribs[k].a.y, plain.FreeVortexFrames[i].Ribs[k].a.y);
    }
}

// The hook belongs to the thread that set it: a ParallelFor on another thread
// (a diagnostics computation in the background) never runs it.
TEST(WaitHook, OtherThreadsNeverRunTheHook) {
  std::atomic<int> calls{0};
  SetParallelWaitHook([&] { ++calls; }, 1);
  std::vector<int> out(8, 0);
  std::thread other([&] {
    ParallelFor(out.size(), [&](std::size_t i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      out[i] = static_cast<int>(i) + 1;
    });
  });
  // Joining first keeps the hook set for the whole loop; cleared sooner, a count of zero would
  // prove nothing.
  other.join();
  SetParallelWaitHook(nullptr);
  EXPECT_EQ(calls.load(), 0);
  for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], static_cast<int>(i) + 1);
}

}  // namespace
