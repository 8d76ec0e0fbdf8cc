// The model's operations under a failing allocation: this executable
// replaces the global operator new so that a test can make exactly the k-th
// allocation from now fail, on whichever thread makes it. Every k up to the
// operation's last allocation is tried: the operation either completes, or
// reports running out of memory with the state bit for bit as it was; and the
// same operation afterwards gives the bits of a run that never failed.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <ostream>
#include <string>

#include "model/Model.h"
#include "runtime/WorkerPool.h"
#include "tests/model/ModelTestSupport.h"

using namespace quarnel;

namespace {

// Allocations left before the one that fails; negative when none is to fail.
std::atomic<long> gAllocationsBeforeFailure{-1};

void* Allocate(std::size_t size) {
  if (gAllocationsBeforeFailure.load(std::memory_order_relaxed) >= 0 &&
      gAllocationsBeforeFailure.fetch_sub(1, std::memory_order_relaxed) == 0)
    throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

// Makes the k-th allocation from now fail (k >= 1) until Disarm.
void FailAllocation(long k) { gAllocationsBeforeFailure.store(k - 1); }
/// True when the armed failure has happened.
bool Disarm() { return gAllocationsBeforeFailure.exchange(-1) < 0; }

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

// The outcome of one operation: empty when it completed, else the message
// it gave.
using TOperation = std::function<std::string(TFlowModel&)>;

std::string Step(TFlowModel& m) {
  try {
    m.TimeStep();
    return "";
  } catch (const EResourceError& e) {
    return MessageText(e.Message);
  }
}

std::string Apply(TFlowModel& m, const TParameterTexts& texts) {
  const std::optional<TMessage> refusal = m.ApplyParameters(texts);
  return refusal ? MessageText(*refusal) : "";
}

TParameterTexts Small(const char* rings, const char* rows, const char* cols) {
  TParameterTexts t;
  t.edRectCount = rings;
  t.edHeightRibsCount = rows;
  t.edWidthRibsCount = cols;
  return t;
}

struct TCase {
  const char* Name;
  int Threads;
  int StepsBefore;  // time steps taken before the operation
  TOperation Operation;
  std::string OutOfMemory;  // the message of a failed operation
};

void PrintTo(const TCase& c, std::ostream* os) { *os << c.Name; }

class FailingAllocation : public ::testing::TestWithParam<TCase> {
 protected:
  void SetUp() override { threadsBefore_ = WorkerThreadCount(); }
  void TearDown() override {
    Disarm();
    SetWorkerThreadCount(threadsBefore_);
  }

 private:
  int threadsBefore_ = 1;
};

TEST_P(FailingAllocation, FailsWithTheStateAsItWasOrCompletesAsWithoutFailure) {
  const TCase& c = GetParam();
  SetWorkerThreadCount(c.Threads);
  TFlowModel start;
  start.AvailableMemory = nullptr;
  ASSERT_EQ(Apply(start, Small("4", "2", "3")), "");
  for (int s = 0; s < c.StepsBefore; ++s) ASSERT_EQ(Step(start), "");
  TFlowModel expected = start;
  ASSERT_EQ(c.Operation(expected), "");

  int failures = 0;
  for (long k = 1;; ++k) {
    TFlowModel model = start;
    FailAllocation(k);
    const std::string outcome = c.Operation(model);
    const bool failed = Disarm();
    if (!failed) {
      // k is past the operation's last allocation: it ran untouched.
      ASSERT_EQ(outcome, "") << c.Name << " k=" << k;
      EXPECT_TRUE(SameState(model, expected)) << c.Name << " k=" << k;
      break;
    }
    if (outcome.empty()) {
      // The failed allocation was one the operation could do without (a
      // worker thread that did not start): the result is the same.
      EXPECT_TRUE(SameState(model, expected)) << c.Name << " k=" << k << " completed with another result";
    } else {
      ++failures;
      EXPECT_EQ(outcome, c.OutOfMemory) << c.Name << " k=" << k;
      ASSERT_TRUE(SameState(model, start)) << c.Name << " k=" << k << " changed the state";
      // The state is usable: the operation now completes with the bits of
      // the run that never failed.
      ASSERT_EQ(c.Operation(model), "") << c.Name << " k=" << k;
      ASSERT_TRUE(SameState(model, expected)) << c.Name << " k=" << k << " retried";
    }
  }
  EXPECT_GT(failures, 0) << c.Name;
}

const std::string kStepOutOfMemory =
    "Недостаточно памяти для следующего шага по времени: свободных рамок 3. Расчет остановлен.";

INSTANTIATE_TEST_SUITE_P(Operations, FailingAllocation,
                         ::testing::Values(TCase{"TimeStepOneThread", 1, 3, Step, kStepOutOfMemory},
                                           TCase{"TimeStepFourThreads", 4, 3, Step, kStepOutOfMemory},
                                           TCase{"ApplyNewGeometryOneThread", 1, 3,
                                                 [](TFlowModel& m) { return Apply(m, Small("6", "3", "2")); },
                                                 MessageText(kOutOfMemoryMessage)},
                                           TCase{"ApplyNewGeometryFourThreads", 4, 3,
                                                 [](TFlowModel& m) { return Apply(m, Small("6", "3", "2")); },
                                                 MessageText(kOutOfMemoryMessage)},
                                           TCase{"ApplySameGeometry", 4, 2,
                                                 [](TFlowModel& m) {
                                                   TParameterTexts t = Small("4", "2", "3");
                                                   t.edSpeed = "2.5";
                                                   return Apply(m, t);
                                                 },
                                                 MessageText(kOutOfMemoryMessage)}),
                         [](const ::testing::TestParamInfo<TCase>& info) { return std::string(info.param.Name); });

}  // namespace
