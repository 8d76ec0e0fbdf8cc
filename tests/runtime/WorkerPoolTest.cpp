#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "runtime/WorkerPool.h"

using namespace quarnel;

namespace {

class WorkerPoolThreads : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    before_ = WorkerThreadCount();
    SetWorkerThreadCount(GetParam());
  }
  void TearDown() override { SetWorkerThreadCount(before_); }

 private:
  int before_ = 1;
};

// A body that throws on some thread: the first exception reaches the caller,
// no index is started after it was seen (beyond those already handed out, one
// per thread at most), every call has returned before ParallelFor does, and
// the pool works normally afterwards.
TEST_P(WorkerPoolThreads, FirstExceptionReachesTheCallerAfterEveryCallHasReturned) {
  constexpr std::size_t kCount = 2000, kThrowAt = 10;
  std::atomic<int> inside{0}, started{0};
  std::atomic<bool> leftOver{false};
  bool caught = false;
  try {
    ParallelFor(kCount, [&](std::size_t i) {
      ++inside;
      ++started;
      if (i == kThrowAt) {
        --inside;
        throw std::bad_alloc();
      }
      std::this_thread::yield();
      --inside;
    });
  } catch (const std::bad_alloc&) {
    caught = true;
    leftOver = inside.load() != 0;
  }
  EXPECT_TRUE(caught);
  EXPECT_FALSE(leftOver) << "a body was still running when ParallelFor returned";
  EXPECT_LT(started.load(), static_cast<int>(kCount)) << "work went on being handed out after the exception";

  // The same pool, used again, runs every index once.
  std::vector<int> hits(kCount, 0);
  ParallelFor(kCount, [&](std::size_t i) { ++hits[i]; });
  for (std::size_t i = 0; i < kCount; ++i) ASSERT_EQ(hits[i], 1) << i;
}

// Several bodies throw different exceptions: exactly one reaches the caller,
// with its own type, and the pool survives a second throwing run.
TEST_P(WorkerPoolThreads, OneOfSeveralExceptionsReachesTheCaller) {
  for (int round = 0; round < 2; ++round) {
    int caught = 0;
    try {
      ParallelFor(64, [](std::size_t i) {
        if (i % 3 == 0) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        if (i % 3 == 1) throw std::runtime_error("body " + std::to_string(i));
      });
    } catch (const std::system_error&) {
      ++caught;
    } catch (const std::runtime_error&) {
      ++caught;
    }
    EXPECT_EQ(caught, 1);
  }
}

// The caller runs a wait hook instead of working: an exception of a worker
// still reaches it once every worker has returned.
TEST_P(WorkerPoolThreads, ExceptionReachesACallerThatRunsTheWaitHook) {
  SetParallelWaitHook([] {}, 1);
  std::atomic<int> inside{0};
  bool caught = false, leftOver = false;
  try {
    ParallelFor(100, [&](std::size_t i) {
      ++inside;
      std::this_thread::yield();
      --inside;
      if (i == 50) throw std::bad_alloc();
    });
  } catch (const std::bad_alloc&) {
    caught = true;
    leftOver = inside.load() != 0;
  }
  SetParallelWaitHook(nullptr);
  EXPECT_TRUE(caught);
  EXPECT_FALSE(leftOver);
}

// A cap on the threads: every index runs once, on no more threads than the
// cap, however the calls with and without caps follow one another. A worker
// that finishes its part before the caller has woken the others must not
// take their wake-up (it would leave the caller waiting for ever: the test's
// timeout).
TEST_P(WorkerPoolThreads, CappedCallsRunEveryIndexOnAtMostTheirThreads) {
  for (const int threads : {GetParam(), 4 * GetParam()}) {
    SetWorkerThreadCount(threads);
    for (int round = 0; round < 20000; ++round) {
      const int cap = round % 5 == 4 ? kMaxThreads : 2 + round % 4 * (threads / 4);
      const std::size_t count = 1 + static_cast<std::size_t>(round % 37);
      std::vector<std::atomic<int>> runs(count);
      std::mutex mutex;
      std::set<std::thread::id> used;
      ParallelFor(
          count,
          [&](std::size_t i) {
            runs[i].fetch_add(1);
            std::lock_guard<std::mutex> lock(mutex);
            used.insert(std::this_thread::get_id());
          },
          cap);
      for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(runs[i].load(), 1) << "round " << round << ", index " << i;
      ASSERT_LE(used.size(), static_cast<std::size_t>(std::min(cap, threads))) << "round " << round;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, WorkerPoolThreads, ::testing::Values(1, 4));

}  // namespace
