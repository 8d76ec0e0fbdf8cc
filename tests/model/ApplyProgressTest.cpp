// A large apply reports its progress and may be cancelled: the progress
// never goes back and ends at 1, reporting it changes no bit of the result,
// and a cancel at any point leaves the study (and the system it keeps for the
// next steps) exactly as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/Model.h"
#include "runtime/WorkerPool.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/BitCompare.h"

using namespace quarnel;

namespace {

TParameterTexts Grid(const char* rings, const char* rows, const char* cols) {
  TParameterTexts t;
  t.edRectCount = rings;
  t.edHeightRibsCount = rows;
  t.edWidthRibsCount = cols;
  return t;
}

// n = 20 + 9 x 8 = 92: large enough for many blocks of rows and elimination
// steps, small enough for a test.
const TParameterTexts kNewGeometry = Grid("20", "9", "8");

bool SameTexts(const TParameterTexts& a, const TParameterTexts& b) {
  return a.edTubeLength == b.edTubeLength && a.edTubeHeight == b.edTubeHeight && a.edTubeWidth == b.edTubeWidth &&
         a.edSpeed == b.edSpeed && a.edRectCount == b.edRectCount && a.edHeightRibsCount == b.edHeightRibsCount &&
         a.edWidthRibsCount == b.edWidthRibsCount && a.edH == b.edH;
}

class ApplyProgress : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    threadsBefore_ = WorkerThreadCount();
    SetWorkerThreadCount(GetParam());
    // A study in the middle of a run: free frames, counters, intensities.
    model.SetListener(&view);
    ASSERT_FALSE(model.ApplyParameters(Grid("8", "3", "4")));
    for (int s = 0; s < 3; ++s) model.TimeStep(view.TimeStep);
  }
  void TearDown() override { SetWorkerThreadCount(threadsBefore_); }

  /// The apply with a progress that records every fraction and cancels at
  /// call `cancelAt` (counted from 1; 0 never).
  std::optional<TMessage> Apply(const TParameterTexts& texts, std::size_t cancelAt) {
    fractions.clear();
    return model.ApplyParameters(texts, [&](double f) {
      fractions.push_back(f);
      return fractions.size() != cancelAt;
    });
  }

  TRecordingView view;
  TFlowModel model;
  std::vector<double> fractions;

 private:
  int threadsBefore_ = 1;
};

TEST_P(ApplyProgress, RisesToOneAndGivesTheBitsOfAnApplyWithoutIt) {
  TFlowModel plain = model;
  plain.SetListener(nullptr);
  ASSERT_FALSE(plain.ApplyParameters(kNewGeometry));
  ASSERT_FALSE(Apply(kNewGeometry, 0));

  ASSERT_GE(fractions.size(), 10u);
  for (std::size_t i = 1; i < fractions.size(); ++i) EXPECT_GE(fractions[i], fractions[i - 1]) << "call " << i;
  EXPECT_GT(fractions.front(), 0.0);
  EXPECT_EQ(fractions.back(), 1.0);
  // Both parts report along the way, not only at their ends.
  std::size_t inside = 0;
  for (double f : fractions) inside += f > 0.05 && f < 0.95;
  EXPECT_GE(inside, 5u);

  EXPECT_TRUE(SameState(model, plain));
  EXPECT_TRUE(SameTexts(model.AppliedTexts, kNewGeometry));
  // The kept system is the same too: the next steps give the same bits.
  for (int s = 0; s < 2; ++s) {
    model.TimeStep(view.TimeStep);
    plain.TimeStep();
  }
  EXPECT_TRUE(SameState(model, plain));
  // And the view shows the new discretization with empty step labels.
  EXPECT_EQ(view.Markers.size(), model.CalcPoints.size());
  EXPECT_EQ(view.StepText, "Шаг: 2");
}

TEST_P(ApplyProgress, CancelAnywhereLeavesTheStudyAsItWas) {
  // Count the calls of an apply that runs to the end, then cancel at each of
  // them in turn: in the assembly, at the turn to the elimination, inside it,
  // and at the final report of 1.
  ASSERT_FALSE(TFlowModel(model).ApplyParameters(kNewGeometry, [&](double f) {
    fractions.push_back(f);
    return true;
  }));
  const std::vector<double> all = fractions;
  ASSERT_GE(all.size(), 10u);
  std::vector<std::size_t> points;
  for (std::size_t at = 1; at <= all.size(); ++at) points.push_back(at);

  const TFlowModel before = model;
  const TParameterTexts textsBefore = model.AppliedTexts;
  TFlowModel untouched = model;
  untouched.SetListener(nullptr);
  untouched.TimeStep();
  for (std::size_t at : points) {
    const TRecordingView viewBefore = view;
    EXPECT_EQ(TextOf(Apply(kNewGeometry, at)), MessageText(kApplyCancelledMessage)) << "cancel at call " << at;
    EXPECT_EQ(fractions.size(), at) << "the apply went on after the cancel at call " << at;
    EXPECT_TRUE(SameState(model, before)) << "cancel at call " << at;
    EXPECT_TRUE(SameTexts(model.AppliedTexts, textsBefore));
    EXPECT_EQ(view.Markers.size(), viewBefore.Markers.size());
    EXPECT_EQ(view.StepText, viewBefore.StepText) << "the view was touched";
    EXPECT_EQ(view.Free.size(), viewBefore.Free.size());
    // The study goes on as if no apply had been tried.
    TFlowModel next = model;
    next.SetListener(nullptr);
    next.TimeStep();
    EXPECT_TRUE(SameState(next, untouched)) << "cancel at call " << at;
  }
}

TEST_P(ApplyProgress, CancelledSpeedChangeKeepsTheSystemItReuses) {
  // Same geometry: the kept system moves into the new model and must come
  // back on a cancel; the only report is the final one.
  TParameterTexts faster = model.AppliedTexts;
  faster.edSpeed = "2.5";
  const TFlowModel before = model;
  EXPECT_EQ(TextOf(Apply(faster, 1)), MessageText(kApplyCancelledMessage));
  EXPECT_EQ(fractions, std::vector<double>{1.0});
  EXPECT_TRUE(SameState(model, before));

  const std::optional<TApplyCost> cost = model.EstimateApply(faster);
  ASSERT_TRUE(cost);
  EXPECT_EQ(cost->Seconds, 0.0) << "the kept system was lost";
  TFlowModel plain = before;
  plain.SetListener(nullptr);
  ASSERT_FALSE(plain.ApplyParameters(faster));
  ASSERT_FALSE(Apply(faster, 0));
  EXPECT_TRUE(SameState(model, plain));
}

// Collocation on every wall is an apply of four panels per station: its
// progress rises to one and ends with the panels' system; a cancel anywhere
// leaves the study as it was, its collocation included.
TEST_P(ApplyProgress, CollocationOnEveryWallReportsAndCancelsAsAnyApply) {
  TModelVariants walls;
  walls.Collocation = TWallCollocation::EveryWall;
  const TParameterTexts texts = model.AppliedTexts;
  auto apply = [&](std::size_t cancelAt) {
    fractions.clear();
    return model.ApplyParameters(texts, walls, [&](double f) {
      fractions.push_back(f);
      return fractions.size() != cancelAt;
    });
  };
  TFlowModel probe = model;
  std::size_t calls = 0;
  ASSERT_FALSE(probe.ApplyParameters(texts, walls, [&](double) { return ++calls > 0; }));
  ASSERT_GE(calls, 3u);
  const TFlowModel before = model;
  for (const std::size_t at : {std::size_t{1}, calls / 2, calls}) {
    EXPECT_EQ(TextOf(apply(at)), MessageText(kApplyCancelledMessage)) << at;
    EXPECT_EQ(fractions.size(), at);
    EXPECT_TRUE(SameState(model, before)) << at;
    EXPECT_EQ(model.Variants.Collocation, TWallCollocation::TopWall);
  }
  ASSERT_FALSE(apply(0));
  EXPECT_EQ(fractions.size(), calls);
  EXPECT_EQ(fractions.back(), 1.0);
  EXPECT_EQ(model.Variants.Collocation, TWallCollocation::EveryWall);
  EXPECT_EQ(model.VortexFrames.size(), 4u * 8u + 12u);
  EXPECT_TRUE(model.FreeVortexFrames.empty());
  EXPECT_TRUE(SameState(model, probe));
}

INSTANTIATE_TEST_SUITE_P(Threads, ApplyProgress, ::testing::Values(1, 3),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

TEST(ApplyEstimate, FollowsTheCostModelAndRefusesWhatTheApplyRefuses) {
  TFlowModel model;
  model.RebuildSequence();
  EXPECT_FALSE(model.EstimateApply(Grid("11", "6", "6")));
  EXPECT_FALSE(model.EstimateApply(Grid("12", "0", "6")));

  const std::optional<TApplyCost> small = model.EstimateApply(Grid("12", "6", "6"));
  ASSERT_TRUE(small);
  EXPECT_EQ(small->Frames, 48.0);
  EXPECT_EQ(small->Seconds, 0.0) << "the start-up system serves an apply of the same geometry";
  // 3.5 n (n + 1) 80-bit values of 16 bytes each (docs/performance.md, "Large applies").
  EXPECT_EQ(small->Bytes, 3.5L * 48 * 49 * 16);

  const std::optional<TApplyCost> large = model.EstimateApply(Grid("12", "135", "135"));
  ASSERT_TRUE(large);
  EXPECT_EQ(large->Frames, 18237.0);
  const int threads = WorkerThreadCount();
  // The cost model of docs/performance.md: 5.0e-7 s per frame velocity (n^2 of them) and
  // 6.0e-9 s per multiply-add (n^3 / 3), divided by the threads: 166.294 s +
  // 12130.821 s on one thread.
  EXPECT_NEAR(large->Seconds * threads, 12297.115, 0.001);
  EXPECT_GT(large->Seconds, 60.0) << "the size the window must ask about";
  EXPECT_EQ(large->Bytes, 3.5L * 18237 * 18238 * 16);
}

}  // namespace
