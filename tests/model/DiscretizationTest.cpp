/*
 * Builds the vortex frames and calculation points of a model with BuildDiscretization and checks
 * their coordinates, order and counts against values worked out by hand. Ring frames come first in
 * the arrays and the inflow grid follows row by row; a calculation point shares its index with its
 * frame. Each test sets the counts on its own model before building, because the build reads them
 * then.
 */
#include <gtest/gtest.h>

#include "model/Model.h"
#include "tests/model/ModelTestSupport.h"

using namespace quarnel;

namespace {

TEST(Discretization, InitialParameters) {
  TFlowModel m;
  m.BuildDiscretization();
  ASSERT_EQ(m.VortexFrames.size(), 48u);
  ASSERT_EQ(m.CalcPoints.size(), 48u);
  const Extended dx = 1.0L / 12;
  // Ring frames at -1/2 + k dx, k = 0..12 without 6, as a running sum.
  Extended x = -0.5L;
  for (int i = 0; i < 12; ++i) {
    // After six steps x is back at about 0, the plane that holds the inflow frames, so no ring
    // stands there.
    if (i == 6) x = x + dx;
    const TVortexFrame& f = m.VortexFrames[i];
    ASSERT_EQ(f.Ribs.size(), 4u);
    EXPECT_EQ(f.RibsCount, 4);
    EXPECT_EQ(f.Gamma, 0);
    EXPECT_TRUE(SamePoint(f.Ribs[0].a, Point3d(x, 0.2L, 0.2L)));
    EXPECT_TRUE(SamePoint(f.Ribs[1].a, Point3d(x, 0.2L, -0.2L)));
    EXPECT_TRUE(SamePoint(f.Ribs[2].a, Point3d(x, -0.2L, -0.2L)));
    EXPECT_TRUE(SamePoint(f.Ribs[3].a, Point3d(x, -0.2L, 0.2L)));
    x = x + dx;
  }
  EXPECT_NEAR(static_cast<double>(m.VortexFrames[11].Ribs[0].a.x), 0.5, 1e-15);
  for (int i = 0; i < 12; ++i) {
    // Points sit midway between stations, the one at 0 included, so they have no gap: i = 5 gives
    // -1/24 and i = 6 gives 1/24.
    EXPECT_NEAR(static_cast<double>(m.CalcPoints[i].p.x), -11.0 / 24 + i / 12.0, 1e-15);
    EXPECT_EQ(m.CalcPoints[i].p.y, 0.2L);
    EXPECT_EQ(m.CalcPoints[i].n.y, -1);
  }
  // Inflow frame in row a, column b sits at index 12 + 6a + b, from indices.
  const Extended dh = 0.4L / 6;
  const TVortexFrame& g = m.VortexFrames[12 + 6 * 2 + 3];
  const Extended y0 = 2 * dh + (-0.4L / 2), z0 = 3 * dh + (-0.4L / 2);
  EXPECT_TRUE(SamePoint(g.Ribs[0].a, Point3d(0, y0, z0)));
  EXPECT_TRUE(SamePoint(g.Ribs[1].a, Point3d(0, y0, z0 + dh)));
  EXPECT_TRUE(SamePoint(g.Ribs[2].a, Point3d(0, y0 + dh, z0 + dh)));
  // The last rib ends where the first begins, closing the loop.
  EXPECT_TRUE(SamePoint(g.Ribs[3].b, g.Ribs[0].a));
  EXPECT_TRUE(SamePoint(m.CalcPoints[12 + 6 * 2 + 3].p, Point3d(0, y0 + dh * 0.5L, z0 + dh * 0.5L)));
  EXPECT_EQ(m.CalcPoints[20].n.x, -1);
  // An inflow point is dh / 2 = 1/30 from its ribs, nearer than a ring point's dx / 2 = 1/24.
  EXPECT_EQ(m.MinCalcPointRibDistance, dh / 2);
  EXPECT_NEAR(static_cast<double>(m.MinCalcPointRibDistance), 1.0 / 30, 1e-17);
}

TEST(Discretization, TwoRingsAndOneInflowFrame) {
  TFlowModel m;
  m.RectCount = 2;
  m.HeightRibsCount = 1;
  m.WidthRibsCount = 1;
  m.BuildDiscretization();
  ASSERT_EQ(m.VortexFrames.size(), 3u);
  // Spacing is 0.5, so the stations are -0.5, 0 and 0.5, and skipping 0 puts the second ring at
  // the far end.
  EXPECT_EQ(m.VortexFrames[0].Ribs[0].a.x, -0.5L);
  EXPECT_EQ(m.VortexFrames[1].Ribs[0].a.x, 0.5L);
  EXPECT_EQ(m.CalcPoints[0].p.x, -0.25L);
  EXPECT_EQ(m.CalcPoints[1].p.x, 0.25L);
  // The single inflow frame lies on the four walls with its calc point on the axis.
  EXPECT_TRUE(SamePoint(m.VortexFrames[2].Ribs[0].a, Point3d(0, -0.2L, -0.2L)));
  EXPECT_TRUE(SamePoint(m.VortexFrames[2].Ribs[2].a, Point3d(0, 0.2L, 0.2L)));
  EXPECT_TRUE(SamePoint(m.CalcPoints[2].p, Point3d(0, 0, 0)));
}

TEST(Discretization, RebuildWithFewerFramesLeavesNothingStale) {
  TFlowModel m;
  m.BuildDiscretization();
  m.RectCount = 2;
  m.HeightRibsCount = 2;
  m.WidthRibsCount = 1;
  m.BuildDiscretization();
  // 2 rings + 2 x 1 inflow frames; appending to the first build would give 52.
  EXPECT_EQ(m.VortexFrames.size(), 4u);
  EXPECT_EQ(m.CalcPoints.size(), 4u);
}

TEST(Discretization, NeighbouringInflowFramesShareGridLinesInOppositeDirections) {
  TFlowModel m;
  m.BuildDiscretization();
  // Frame (0,0) rib 1 runs up the line z = z0 + dw; frame (0,1) rib 3 runs down it.
  const TRib& right = m.VortexFrames[12].Ribs[1];
  const TRib& left = m.VortexFrames[13].Ribs[3];
  // Opposite directions make the shared edge cancel when both frames have equal intensity.
  EXPECT_TRUE(SamePoint(right.a, left.b));
  EXPECT_TRUE(SamePoint(right.b, left.a));
}

}  // namespace
