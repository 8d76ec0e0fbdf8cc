// The progress figures of a long run: the estimate of the time left against
// the sum of the step costs it models, for growing and bounded runs.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "runtime/RunProgress.h"

using namespace quarnel;

namespace {

// Steps whose seconds follow the cost model exactly: the estimate must be the
// sum of the remaining steps' costs, whatever the growth of the free frames.
TEST(RunProgress, TimeLeftIsTheSumOfTheModelledStepCosts) {
  struct TCase {
    const char* Name;
    std::size_t Bound, Free0;
    int Growth;  // free frames gained per step
    long Planned, Measured;
  };
  const TCase cases[] = {
      {"growing", 48, 0, 1, 1000, 40},
      {"bounded", 48, 300, 0, 2000, 100},
      {"started late", 20, 500, 1, 600, 10},
  };
  const double c = 1e-7;
  for (const TCase& t : cases) {
    SCOPED_TRACE(t.Name);
    auto cost = [&](double F) { return c * (F + 1) * (static_cast<double>(t.Bound) + F); };
    TRunProgress p;
    p.Start(t.Bound, t.Free0, t.Planned);
    EXPECT_LT(p.SecondsLeft(), 0);
    double F = static_cast<double>(t.Free0);
    std::vector<double> costs;
    for (long s = 0; s < t.Measured; ++s) {
      costs.push_back(cost(F));
      p.StepDone(costs.back(), static_cast<std::size_t>(F + t.Growth));
      F += t.Growth;
    }
    // Seconds per step: the mean of the latest 32 steps.
    const std::size_t first = costs.size() > 32 ? costs.size() - 32 : 0;
    double recent = 0;
    for (std::size_t i = first; i < costs.size(); ++i) recent += costs[i];
    EXPECT_NEAR(p.SecondsPerStep(), recent / static_cast<double>(costs.size() - first), 1e-12);
    double expected = 0;
    for (long s = t.Measured; s < t.Planned; ++s, F += t.Growth) expected += cost(F);
    EXPECT_NEAR(p.SecondsLeft(), expected, expected * 1e-9);
    EXPECT_EQ(p.StepsDone(), t.Measured);
  }
  TRunProgress unplanned;
  unplanned.Start(48, 0, 0);
  unplanned.StepDone(0.5, 1);
  EXPECT_LT(unplanned.SecondsLeft(), 0);
  EXPECT_EQ(ProgressLine(unplanned), "step 1, free frames 1, 0.5 s/step");
}

TEST(RunProgress, LineAndDurations) {
  TRunProgress p;
  p.Start(48, 0, 3);
  p.StepDone(0.25, 1);
  p.StepDone(0.25, 2);
  p.StepDone(0.25, 3);
  EXPECT_EQ(ProgressLine(p), "step 3 of 3, free frames 3, 0.25 s/step, about 0 s left");
  const std::pair<double, const char*> cases[] = {
      {0, "0 s"},
      {59.4, "59 s"},
      {60, "1 min 00 s"},
      {3599, "59 min 59 s"},
      {3600, "1 h 00 min"},
      {7620, "2 h 07 min"},
      {86400, "1 d 00 h"},
      {277200, "3 d 05 h"},
      {-1, "?"},
      {std::nan(""), "?"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(FormatDuration(seconds), text) << seconds;
}

}  // namespace
