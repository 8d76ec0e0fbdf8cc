// Free-frame corner motion with the free step given directly.
#include <gtest/gtest.h>

#include <cmath>

#include "model/Model.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/reference/ReferenceMotion.h"

using namespace quarnel;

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
  // Every field of the bounds, against the bounds written anew.
  const StepBounds R = reference::BoundsOf(1, 0.4L, 0.4L, 0.05L * 1.001L);
  const Extended got[] = {B.EndX, B.OuterEndX, B.WallY, B.InnerY, B.OuterY, B.WallZ, B.InnerZ, B.OuterZ};
  const Extended want[] = {R.EndX, R.OuterEndX, R.WallY, R.InnerY, R.OuterY, R.WallZ, R.InnerZ, R.OuterZ};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(got[i], want[i]) << "field " << i;
}

// The free-frame cases start from P with the free step S given directly. The
// expected points were worked out by hand from the rules, case by case, with
// 30-digit decimal arithmetic, and are given to 12 digits; the motion written
// anew in tests/reference must give the model's bits.
struct FreeCase {
  const char* name;
  T3dPoint P;
  T3dVector step;
  T3dPoint expected;
};

TEST_F(MotionTest, MoveFreePointCases) {
  const Extended innerY = B.InnerY;
  const FreeCase cases[] = {
      // ty = (InnerY - 0.1) / 0.07, tz = 0 / 0 taken as never reached; the
      // halfway rule t = (1 - t) / 2 + t shows in x, y is held.
      {"leaves across y: halfway in x, y held at InnerY*0.999", Point3d(0.1L, 0.1L, 0), Vector3d(0.05L, 0.07L, 0),
       Point3d(0.142839285714L, 0.14980005L, 0)},
      {"leaves across -y, mirrored", Point3d(0.1L, -0.1L, -0.05L), Vector3d(0.05L, -0.07L, -0.02L),
       Point3d(0.142839285714L, -0.14980005L, -0.0671357142857L)},
      // tz = (InnerZ - 0.1) / 0.08 < ty: the halfway point shows in x and y.
      {"leaves across z: tz smaller, z held", Point3d(0, 0.05L, 0.1L), Vector3d(-0.02L, 0.02L, 0.08L),
       Point3d(-0.01624375L, 0.06624375L, 0.14980005L)},
      // |y| goes 0.1 -> 0.2 through 0: the ratio of magnitudes is 0.4995, the
      // halfway point lands at |y| < InnerY and is not held.
      {"leaves with y changing sign: no hold", Point3d(0.2L, 0.1L, 0.05L), Vector3d(0, -0.3L, 0),
       Point3d(0.2L, -0.124925L, 0.05L)},
      {"leaves across y and z at once: both held", Point3d(0, 0.1L, -0.1L), Vector3d(0, 0.1L, -0.1L),
       Point3d(0, 0.14980005L, -0.14980005L)},
      // tz has a zero denominator and a negative numerator: never reached.
      {"enters the outer band from above: ty * 0.999", Point3d(0.1L, 0.3L, 0.1L), Vector3d(0, -0.2L, 0),
       Point3d(0.1L, 0.25009995L, 0.1L)},
      {"enters the outer band, tz smaller", Point3d(0.1L, 0.4L, -0.27L), Vector3d(0.02L, -0.3L, 0.1L),
       Point3d(0.10398601L, 0.34020985L, -0.25006995L)},
      {"stays inside", Point3d(0.1L, 0.1L, 0.1L), Vector3d(0.01L, 0.01L, -0.01L), Point3d(0.11L, 0.11L, 0.09L)},
      {"starts on InnerY: no wall correction", Point3d(0, innerY, 0), Vector3d(0.1L, 0.05L, 0),
       Point3d(0.1L, 0.19995L, 0)},
      // Across the outlet plane the inner bound is taken 0.001 further in and
      // the trial point Q has no halfway rule.
      {"leaves through the outlet plane, Q inside: kept", Point3d(0.48L, 0.1L, 0), Vector3d(0.04L, 0.1L, 0),
       Point3d(0.49958L, 0.14895L, 0)},
      // Q.x = 0.52059 > EndX: N stays at (0.54, 0.18, 0) and is pushed from
      // the top rim edge at (0.5, 0.2, 0).
      {"leaves through the outlet plane, Q beyond: pushed from the rim", Point3d(0.49L, 0.1L, 0),
       Vector3d(0.05L, 0.08L, 0), Point3d(0.54476608091L, 0.177616959545L, 0)},
      // tz = (InnerZ - 0.001 - |P.z|) / 0 with |P.z| = InnerZ - 0.001: 0 / 0,
      // taken as never reached like any zero denominator.
      {"leaves through the outlet plane, tz = 0 / 0", Point3d(0.49L, 0.1L, B.InnerZ - 0.001L), Vector3d(0.02L, 0.1L, 0),
       Point3d(0.49979L, 0.14895L, 0.14895L)},
      // Within 0.001 of InnerY the ratio is negative: Q lies behind P.
      {"leaves through the outlet plane from near InnerY: drawn back", Point3d(0.49L, innerY - 0.0005L, 0.1L),
       Vector3d(0.02L, 0.01L, 0), Point3d(0.489L, 0.14895L, 0.1L)},
      {"enters from beyond the inlet end, Q inside: kept", Point3d(-0.52L, 0.3L, 0), Vector3d(0.04L, -0.1L, 0),
       Point3d(-0.50003998L, 0.25009995L, 0)},
      // Q.x = 0.51010 > EndX: N stays.
      {"enters from beyond the outlet, Q beyond: stays", Point3d(0.56L, 0.3L, 0), Vector3d(-0.1L, -0.1L, 0),
       Point3d(0.46L, 0.2L, 0)},
      {"beyond the outlet throughout: pushed from the top edge", Point3d(0.52L, 0.19L, 0), Vector3d(-0.01L, 0, 0),
       Point3d(0.535390694398L, 0.164609305602L, 0)},
      {"pushed from the side edge", Point3d(0.53L, 0, 0.21L), Vector3d(-0.01L, 0, 0),
       Point3d(0.54476608091L, 0, 0.222383040455L)},
      {"pushed from the top edge, then from the side edge", Point3d(0.53L, 0.19L, -0.21L), Vector3d(-0.01L, 0, 0),
       Point3d(0.548846121228L, 0.177616959545L, -0.210911413337L)},
      {"a distance of 0.0566 from the rim: no push", Point3d(0.55L, 0.15L, 0), Vector3d(-0.01L, 0.01L, 0),
       Point3d(0.54L, 0.16L, 0)},
      {"beyond the far end: no push from the rim at +EndX", Point3d(-0.51L, 0.19L, 0), Vector3d(-0.01L, 0, 0),
       Point3d(-0.52L, 0.19L, 0)},
  };
  for (const FreeCase& c : cases) {
    const T3dPoint got = model.MoveFreePointBy(c.P, c.step, B);
    ExpectPoint(got, c.expected, 1e-11, c.name);
    ExpectPoint(got, reference::MovedFreeCorner(c.P, c.step, reference::BoundsOf(model), m), 0, c.name);
  }
}

struct ShedCase {
  const char* name;
  T3dPoint N;  // the free new position P + V dt
  T3dPoint expected;
};

TEST_F(MotionTest, MoveShedPointCases) {
  const ShedCase cases[] = {
      {"corner band inside the length", Point3d(0.49L, 0.19L, 0.19L), Point3d(0.49L, 0.14980005L, 0.14980005L)},
      {"corner band upstream, mirrored", Point3d(-0.3L, -0.18L, 0.16L), Point3d(-0.3L, -0.14980005L, 0.14980005L)},
      // r = 0.05^2 - 0.02^2, s = sqrt(r): (InnerY - s) * 1.001.
      {"corner band beyond the outlet", Point3d(0.52L, 0.19L, -0.19L),
       Point3d(0.52L, 0.104228367293L, -0.104228367293L)},
      {"corner band, r < 0: unchanged", Point3d(0.5L + 0.05002L, 0.19L, 0.19L), Point3d(0.55002L, 0.19L, 0.19L)},
      {"at OuterEndX: unchanged", Point3d(B.OuterEndX, 0.19L, 0.19L), Point3d(0.55005L, 0.19L, 0.19L)},
      {"beyond OuterEndX: unchanged", Point3d(0.56L, 0.19L, 0.19L), Point3d(0.56L, 0.19L, 0.19L)},
      // Pushed from (0.5, 0.2, 0.1) to the distance m, then scaled onto InnerY
      // (inside the wall) or OuterY (outside it).
      {"top band inside the wall", Point3d(0.49L, 0.19L, 0.1L), Point3d(0.464609305602L, 0.14995L, 0.0910944854861L)},
      {"top band beyond the wall", Point3d(0.49L, 0.21L, 0.1L), Point3d(0.464609305602L, 0.25005L, 0.106227648735L)},
      {"side band, far side, too far from the rim to be pushed", Point3d(0.45L, -0.05L, -0.17L),
       Point3d(0.45L, -0.0441029411765L, -0.14995L)},
      {"top band beyond the outlet: pushed, not scaled", Point3d(0.51L, 0.19L, 0),
       Point3d(0.535390694398L, 0.164609305602L, 0)},
      // y * WallY / |y| rounds to a rim point a hair above 0.2: the push then
      // has a direction, down, and takes the corner the full margin.
      {"on the rim but for the rounding of the rim point: pushed by m", Point3d(0.5L, 0.2L, 0.1L),
       Point3d(0.5L, 0.14995L, 0.1L)},
      // Scaled onto InnerY, which takes |z| from 0.22 to 0.2062 (inside the
      // side band, beyond the wall), then onto OuterZ.
      {"top band, then side band", Point3d(0.3L, 0.16L, 0.22L), Point3d(0.3L, 0.181854545455L, 0.25005L)},
  };
  for (const ShedCase& c : cases) {
    const T3dPoint got = model.MoveShedPointFrom(c.N, B);
    ExpectPoint(got, c.expected, 1e-11, c.name);
    ExpectPoint(got, reference::MovedShedCorner(c.N, reference::BoundsOf(model), m, model.DiscrStepSqr), 0, c.name);
  }
  // Exactly on the rim (0.25 * 0.25 / 0.25 is exact): the push has no
  // direction and the corner stays; at x = EndX it is not scaled either.
  const StepBounds wide = reference::BoundsOf(1, 0.5L, 0.5L, m);
  const T3dPoint onRim = Point3d(0.5L, 0.25L, 0.1L);
  ExpectPoint(model.MoveShedPointFrom(onRim, wide), onRim, 0, "exactly on the rim");
  ExpectPoint(reference::MovedShedCorner(onRim, wide, m, model.DiscrStepSqr), onRim, 0, "exactly on the rim");
  // The band scaling puts the coordinate exactly on the band's edge.
  EXPECT_EQ(model.MoveShedPointFrom(Point3d(0.49L, 0.19L, 0.1L), B).y, B.InnerY);
}

TEST_F(MotionTest, PushFromRimAtTheRimItselfKeepsThePoint) {
  const T3dPoint E = Point3d(0.5L, 0.2L, 0.2L);
  EXPECT_TRUE(SamePoint(model.PushFromRim(E, E), E));
  const T3dPoint N = model.PushFromRim(Point3d(0.51L, 0.2L, 0.2L), E);
  EXPECT_NEAR((double)PointDistance(N, E), (double)m, 1e-17);
  // A zero step at the outlet ring's corners sheds a finite frame.
  TRecordingView view;
  view.TimeStep = "0";
  model.SetListener(&view);
  model.DoTimeStep(view.TimeStep);
  for (const TRib& r : model.FreeVortexFrames.back().Ribs)
    EXPECT_TRUE(std::isfinite(r.a.x) && std::isfinite(r.a.y) && std::isfinite(r.a.z));
}

}  // namespace
