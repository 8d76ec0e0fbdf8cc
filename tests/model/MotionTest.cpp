// Free-frame corner motion with the free step given directly.
#include <gtest/gtest.h>

#include <cmath>

#include "Model.h"
#include "ModelTestSupport.h"

namespace {

class MotionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    model.RebuildSequence();
    B = model.ComputeStepBounds();
    m = model.DiscrStepMargin;
  }
  TFlowModel model;
  StepBounds B;
  Extended m = 0;
};

TEST_F(MotionTest, BoundsOfTheInitialParameters) {
  EXPECT_EQ(m, 0.05L * 1.001L);
  EXPECT_EQ(B.EndX, 0.5L);
  EXPECT_EQ(B.OuterEndX, 0.5L + m);
  EXPECT_EQ(B.WallY, 0.2L);
  EXPECT_EQ(B.InnerY, 0.4L / 2 - m);
  EXPECT_EQ(B.OuterZ, 0.4L / 2 + m);
}

struct FreeCase {
  const char* name;
  T3dPoint P;
  T3dVector step;
  T3dPoint expected;
  double tolerance;  // 0: bit for bit
};

TEST_F(MotionTest, MoveFreePointCases) {
  const Extended innerY = B.InnerY;
  const FreeCase cases[] = {
      {"leaves the inner region: held at InnerY*0.999", Point3d(0.1L, 0.1L, 0), Vector3d(0, 0.07L, 0),
       Point3d(0.1L, innerY * 0.999L, 0), 0},
      {"stays inside", Point3d(0.1L, 0.1L, 0.1L), Vector3d(0.01L, 0.01L, -0.01L),
       Point3d(0.01L + 0.1L, 0.01L + 0.1L, -0.01L + 0.1L), 0},
      {"pushed from the outlet rim", Point3d(0.52L, 0.19L, 0), Vector3d(-0.01L, 0, 0),
       Point3d(0.5L + 0.01L / std::sqrt(2.0L) * m / 0.01L, 0.2L - 0.01L / std::sqrt(2.0L) * m / 0.01L, 0), 1e-15},
      {"on InnerY: no wall correction", Point3d(0, innerY, 0), Vector3d(0.1L, 0.05L, 0),
       Point3d(0.1L, 0.05L + innerY, 0), 0},
      {"beyond the far end: no push from the rim at +EndX", Point3d(-0.51L, 0.19L, 0), Vector3d(-0.01L, 0, 0),
       Point3d(-0.01L + -0.51L, 0.19L, 0), 0},
  };
  for (const FreeCase& c : cases) {
    ExpectPoint(model.MoveFreePointBy(c.P, c.step, B), c.expected, c.tolerance, c.name);
  }
}

TEST_F(MotionTest, ZeroDenominatorWithNegativeNumeratorStaysFinite) {
  // Entering the outer band from above in y while z stays at the same
  // magnitude: tz = (|P.z| - OuterZ) / 0 is taken as +infinity, so ty wins.
  const T3dPoint P = Point3d(0.1L, 0.3L, 0.1L);
  const T3dPoint N = model.MoveFreePointBy(P, Vector3d(0, -0.2L, 0), B);
  EXPECT_TRUE(std::isfinite(N.x) && std::isfinite(N.y) && std::isfinite(N.z));
  const Extended ty = (0.3L - B.OuterY) / (0.3L - 0.1L);
  EXPECT_TRUE(SamePoint(N, Point3d(0 * (ty * 0.999L) + 0.1L, -0.2L * (ty * 0.999L) + 0.3L, 0 * (ty * 0.999L) + 0.1L)));
  // Crossing an end plane with |P.y| just under InnerY - 0.001 is fine, but at
  // exactly that value with no change of |z| the numerator and denominator of
  // tz are both zero: still finite.
  const T3dPoint Q = model.MoveFreePointBy(Point3d(0.49L, B.InnerY - 0.0005L, 0.1L), Vector3d(0.02L, 0.01L, 0), B);
  EXPECT_TRUE(std::isfinite(Q.x) && std::isfinite(Q.y) && std::isfinite(Q.z));
}

struct ShedCase {
  const char* name;
  T3dPoint N;  // the free new position P + V dt
  T3dPoint expected;
  double tolerance;
};

TEST_F(MotionTest, MoveShedPointCases) {
  const Extended innerY = B.InnerY;
  const Extended s = std::sqrt(0.05L * 0.05L - (0.5L - 0.52L) * (0.5L - 0.52L));
  const ShedCase cases[] = {
      {"corner band inside the length", Point3d(0.49L, 0.19L, 0.19L),
       Point3d(0.49L, innerY * 0.999L, innerY * 0.999L), 0},
      {"corner band beyond the outlet", Point3d(0.52L, 0.19L, 0.19L),
       Point3d(0.52L, (innerY - s) * 1.001L, (innerY - s) * 1.001L), 0},
      {"corner band, r < 0: unchanged", Point3d(0.5L + 0.05002L, 0.19L, 0.19L),
       Point3d(0.5L + 0.05002L, 0.19L, 0.19L), 0},
      {"at or beyond OuterEndX: unchanged", Point3d(0.56L, 0.19L, 0.19L), Point3d(0.56L, 0.19L, 0.19L), 0},
      {"top band inside the wall", Point3d(0.49L, 0.19L, 0.1L), Point3d(0.465L, innerY, 0.0911L), 2e-3},
      {"top band beyond the wall", Point3d(0.49L, 0.21L, 0.1L), Point3d(0.465L, B.OuterY, 0.106L), 2e-3},
  };
  for (const ShedCase& c : cases) {
    ExpectPoint(model.MoveShedPointFrom(c.N, B), c.expected, c.tolerance, c.name);
  }
  // The band scaling puts the coordinate exactly on the band's edge.
  EXPECT_EQ(model.MoveShedPointFrom(Point3d(0.49L, 0.19L, 0.1L), B).y, innerY);
}

TEST_F(MotionTest, PushFromRimAtTheRimItselfKeepsThePoint) {
  const T3dPoint E = Point3d(0.5L, 0.2L, 0.2L);
  EXPECT_TRUE(SamePoint(model.PushFromRim(E, E), E));
  const T3dPoint N = model.PushFromRim(Point3d(0.51L, 0.2L, 0.2L), E);
  EXPECT_NEAR((double)PointDistance(N, E), (double)m, 1e-17);
  // A zero step at the outlet ring's corners sheds a finite frame.
  TRecordingView view;
  view.TimeStep = "0";
  model.SetView(&view);
  model.DoTimeStep();
  for (const TRib& r : model.FreeVortexFrames.back().Ribs)
    EXPECT_TRUE(std::isfinite(r.a.x) && std::isfinite(r.a.y) && std::isfinite(r.a.z));
}

}  // namespace
