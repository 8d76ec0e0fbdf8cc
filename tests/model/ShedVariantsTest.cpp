// The opt-in shedding rule and sub-steps of a time step, against the
// reference model's velocities and corner rules.
#include <gtest/gtest.h>

#include <cmath>

#include "model/Model.h"
#include "model/ShedRules.h"
#include "runtime/WorkerPool.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/reference/ReferenceModel.h"
#include "tests/reference/ReferenceMotion.h"

using namespace quarnel;

namespace {

// A small study: 4 rings, 2 x 2 inflow frames, the initial tube.
TFlowModel SmallStudy() { return SmallModel("4", "2", "2"); }

TEST(ConvectShedding, ShedsTheSheetCarriedPastTheRimAndMovesCornersAsTheWholeRule) {
  TFlowModel whole = SmallStudy();
  for (int s = 0; s < 3; ++s) whole.TimeStep(0.04L);
  TFlowModel convect = whole;
  convect.Variants.Shedding = TSheddingRule::Convect;
  const TFlowModel start = convect;

  whole.TimeStep(0.04L);
  convect.TimeStep(0.04L);

  // By hand: the outlet ring's intensity before the step, times the axial
  // velocity at the outlet's centre (the reference model's sum), times dt,
  // over twice the ring spacing 1 / 4.
  const Extended gamma = start.Gammas[3];
  const Extended vx = reference::VelocityAt(start, Point3d(0.5L, 0, 0)).x;
  const Extended expected = gamma * vx * 0.04L / (2 * 0.25L);
  ASSERT_EQ(convect.FreeVortexFrames.size(), 4u);
  EXPECT_EQ(convect.FreeVortexFrames.back().Gamma, expected);
  EXPECT_EQ(whole.FreeVortexFrames.back().Gamma, gamma);
  // The flow leaves the outlet: a part of the ring's intensity is shed, of
  // its sign.
  EXPECT_GT(vx, 0);
  EXPECT_LT(expected / gamma, 0.5L);
  // The frames shed before keep the convect rule's smaller intensities and
  // are moved by the same rules; the shed corners are the ring's corners
  // moved by the velocity there.
  const StepBounds B = reference::BoundsOf(start);
  for (std::size_t k = 0; k < 4; ++k) {
    const T3dPoint P = start.VortexFrames[3].Ribs[k].a;
    const T3dVector V = reference::VelocityAt(start, P);
    const T3dPoint N = Point3d(V.x * 0.04L + P.x, V.y * 0.04L + P.y, V.z * 0.04L + P.z);
    EXPECT_TRUE(SamePoint(convect.FreeVortexFrames.back().Ribs[k].a,
                          reference::MovedShedCorner(N, B, start.DiscrStepMargin, start.DiscrStepSqr)))
        << "corner " << k;
  }
}

// The Kutta rule: U_e^2 / 2 times dt, U_e the speed at the outlet's centre
// by the reference model's sum, of the ring's sign; the corners as ever.
TEST(KuttaShedding, ShedsHalfTheSquaredSpeedAtTheOutletsCentrePerSecond) {
  TFlowModel whole = SmallStudy();
  for (int s = 0; s < 3; ++s) whole.TimeStep(0.04L);
  TFlowModel kutta = whole;
  kutta.Variants.Shedding = TSheddingRule::Kutta;
  const TFlowModel start = kutta;
  whole.TimeStep(0.04L);
  kutta.TimeStep(0.04L);
  const T3dVector V = reference::VelocityAt(start, Point3d(0.5L, 0, 0));
  const Extended speed = std::sqrt(V.x * V.x + V.y * V.y + V.z * V.z);
  const Extended magnitude = speed * speed / 2 * 0.04L;
  ASSERT_LT(start.Gammas[3], 0);
  EXPECT_EQ(kutta.FreeVortexFrames.back().Gamma, -magnitude);
  EXPECT_EQ(KuttaShedGamma(0.3L, V, 0.04L), magnitude);
  EXPECT_EQ(KuttaShedGamma(0, V, 0.04L), 0);
  for (std::size_t k = 0; k < 4; ++k)
    EXPECT_TRUE(SamePoint(kutta.FreeVortexFrames.back().Ribs[k].a, whole.FreeVortexFrames.back().Ribs[k].a)) << k;
}

TEST(ConvectShedding, FormulaTakesItsSignFromTheRingAndTheFlow) {
  EXPECT_EQ(ConvectedShedGamma(0.3L, 1.0L, 0.04L, 0.25L), 0.3L * 1.0L * 0.04L / 0.5L);
  EXPECT_LT(ConvectedShedGamma(0.3L, -1.0L, 0.04L, 0.25L), 0);
  EXPECT_LT(ConvectedShedGamma(-0.3L, 1.0L, 0.04L, 0.25L), 0);
  EXPECT_EQ(ConvectedShedGamma(0.3L, 0, 0.04L, 0.25L), 0);
}

TEST(Substeps, CountFollowsTheStepLengthOverH) {
  struct TCase {
    T3dVector step;
    int count;
  } cases[] = {
      {{0.05L, 0, 0}, 1}, {{0.0500001L, 0, 0}, 2},      {{0, 0.1L, 0}, 2}, {{0.03L, 0.04L, 0.12L}, 3},  // length 0.13
      {{-0.2L, 0, 0}, 4}, {{1e6L, 0, 0}, kMaxSubsteps}, {{NAN, 0, 0}, 1},  {{INFINITY, 0, 0}, 1},
  };
  for (const TCase& c : cases) EXPECT_EQ(SubstepCount(c.step, 0.05L), c.count) << (double)VectorLength(c.step);
}

TEST(Substeps, StepsWithNoCornerFartherThanHKeepThePlainBits) {
  TFlowModel plain;
  plain.RebuildSequence();
  TFlowModel sub = plain;
  sub.Variants.Substeps = true;
  for (int s = 0; s < 8; ++s) {
    // Every corner's step is shorter than h at this time step.
    for (const TVortexFrame& f : plain.FreeVortexFrames)
      for (const TRib& rib : f.Ribs)
        ASSERT_LT(VectorLength(reference::VelocityAt(plain, rib.b)) * 0.01L, plain.ActiveDiscrStep);
    plain.TimeStep(0.01L);
    sub.TimeStep(0.01L);
  }
  EXPECT_TRUE(SameState(plain, sub));
}

// The oracle of a sub-stepped corner: the reference model's velocity with
// the corner's own frame taken out of the state, and its corner rules.
T3dPoint SubsteppedByReference(const TFlowModel& start, std::size_t frame, std::size_t rib, Extended dt) {
  TFlowModel others = start;
  others.FreeVortexFrames.erase(others.FreeVortexFrames.begin() + static_cast<std::ptrdiff_t>(frame));
  const StepBounds B = reference::BoundsOf(start);
  const T3dPoint P = start.FreeVortexFrames[frame].Ribs[rib].b;
  const T3dVector V0 = reference::VelocityAt(start, P);
  const Extended length = VectorLength(Vector3d(V0.x * dt, V0.y * dt, V0.z * dt));
  const int n = length > start.ActiveDiscrStep ? static_cast<int>(std::ceil(length / start.ActiveDiscrStep)) : 1;
  const Extended sub = dt / n;
  T3dPoint Q = P;
  for (int j = 0; j < n; ++j) {
    const T3dVector V = j == 0 ? V0 : reference::VelocityAt(others, Q);
    Q = reference::MovedFreeCorner(Q, Vector3d(V.x * sub, V.y * sub, V.z * sub), B, start.DiscrStepMargin);
  }
  return Q;
}

TEST(Substeps, FastCornersMoveInSubstepsOnAnyThreadCount) {
  // A time step of 0.2 moves the corners about four times h.
  TFlowModel start = SmallStudy();
  start.Variants.Substeps = true;
  for (int s = 0; s < 2; ++s) start.TimeStep(0.2L);
  const TFlowModel one = SteppedOnOneAndFourThreads(start, 0.2L);

  TFlowModel plain = start;
  plain.Variants.Substeps = false;
  plain.TimeStep(0.2L);
  int differing = 0;
  for (std::size_t i = 0; i < start.FreeVortexFrames.size(); ++i)
    for (std::size_t k = 0; k < 4; ++k) {
      const T3dPoint got = one.FreeVortexFrames[i].Ribs[k].b;
      EXPECT_TRUE(SamePoint(got, SubsteppedByReference(start, i, k, 0.2L))) << "frame " << i << ", corner " << k;
      EXPECT_TRUE(SamePoint(one.FreeVortexFrames[i].Ribs[(k + 1) % 4].a, got));
      if (!SamePoint(got, plain.FreeVortexFrames[i].Ribs[k].b)) ++differing;
    }
  EXPECT_GT(differing, 0);
  // The shed frame is the plain step's.
  EXPECT_TRUE(SameFrames({one.FreeVortexFrames.back()}, {plain.FreeVortexFrames.back()}));
}

}  // namespace

namespace {

// In the fast mode the convect rule takes the centre's velocity from the
// fast field, and sub-steps their later velocities from the exact sums: a
// step is the exact one's to the fast mode's tolerance.
TEST(ShedVariantsFast, FastModeStepsWithinItsToleranceOfTheExactOne) {
  TFlowModel exact = SmallStudy();
  exact.Variants.Shedding = TSheddingRule::Convect;
  exact.Variants.Substeps = true;
  for (int s = 0; s < 3; ++s) exact.TimeStep(0.2L);
  TFlowModel fast = exact;
  TFastSettings settings;
  settings.Enabled = true;
  settings.Tolerance = 1e-10;
  fast.SetFastMode(settings);
  exact.TimeStep(0.2L);
  fast.TimeStep(0.2L);
  ASSERT_EQ(fast.FreeVortexFrames.size(), exact.FreeVortexFrames.size());
  const Extended shed = exact.FreeVortexFrames.back().Gamma;
  EXPECT_NE(shed, exact.Gammas[3]);
  EXPECT_NEAR(static_cast<double>(fast.FreeVortexFrames.back().Gamma / shed), 1.0, 1e-8);
  for (std::size_t i = 0; i < exact.FreeVortexFrames.size(); ++i)
    for (std::size_t k = 0; k < 4; ++k)
      ExpectPoint(fast.FreeVortexFrames[i].Ribs[k].b, exact.FreeVortexFrames[i].Ribs[k].b, 1e-8, "corner");
}

}  // namespace
