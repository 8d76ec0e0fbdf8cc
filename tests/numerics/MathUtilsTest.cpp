/*
 * Checks the vector helpers, the velocity induced by a single rib and the linear solver on small
 * inputs with known results. Most comparisons are exact, so a change of rounding or operation
 * order can fail here. The solver takes an augmented matrix, n rows of n + 1 values with the
 * right-hand side last, works on it in place and returns 0, or -1 when it rejects a pivot.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "numerics/MathUtils.h"

using namespace quarnel;

namespace {

// == treats 0 and -0 as equal, so the sign of a zero component goes unchecked; a NaN component
// makes the result false.
bool Same(T3dVector a, T3dVector b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

TEST(VectorArithmetic, CrossDotAndLengths) {
  const T3dVector ex = Vector3d(1, 0, 0), ey = Vector3d(0, 1, 0);
  EXPECT_TRUE(Same(CrossProduct(ex, ey), Vector3d(0, 0, 1)));
  EXPECT_TRUE(Same(CrossProduct(ey, ex), Vector3d(0, 0, -1)));
  const TRib rib{Point3d(1, 2, 3), Point3d(4, 6, 3)};
  EXPECT_TRUE(Same(RibVector(rib), Vector3d(3, 4, 0)));
  EXPECT_EQ(VectorLength(RibVector(rib)), 5);
  const T3dPoint a = Point3d(0.1L, -2, 7), b = Point3d(3, 0.3L, -1);
  const T3dVector ab = PointsToVector(a, b), ba = PointsToVector(b, a);
  EXPECT_TRUE(Same(ab, Vector3d(-ba.x, -ba.y, -ba.z)));
  EXPECT_TRUE(Same(PointsToVector(a, a), Vector3d(0, 0, 0)));
  EXPECT_EQ(PointDistance(a, b), PointDistance(b, a));
  EXPECT_EQ(PointDistance(a, a), 0);
  EXPECT_TRUE(Same(VectorScale(Vector3d(3, -4, 1e300L), 0), Vector3d(0, 0, 0)));
}

TEST(VectorArithmetic, SumsAreLeftToRight) {
  // (1 + 3e-20) + -1 is 0 in Extended, while 1 + (3e-20 + -1) is not.
  const T3dVector v = Vector3d(1, 3e-20L, -1);
  // Extended values lie about 1.1e-19 apart just above 1 and 5.4e-20 just below: 1 + 3e-20 rounds
  // back to 1, but 3e-20 - 1 lands one step off -1, so the other grouping leaves 5.4e-20.
  const T3dVector ones = Vector3d(1, 1, 1);
  EXPECT_EQ(DotProduct(v, ones), (1.0L + 3e-20L) + -1.0L);
  EXPECT_NE(DotProduct(v, ones), 1.0L + (3e-20L + -1.0L));
}

TEST(RibVelocity, ReferenceValuesAndSymmetry) {
  const T3dPoint a = Point3d(-1, 0, 0), b = Point3d(1, 0, 0);
  const T3dVector v = RibVelocity(a, b, Point3d(0, 1, 0));
  const Extended expected = std::sqrt(2.0L) / kFourPi;
  EXPECT_EQ(v.x, 0);
  EXPECT_EQ(v.y, 0);
  EXPECT_NEAR(static_cast<double>(v.z), static_cast<double>(expected), 1e-18);
  const T3dVector r = RibVelocity(b, a, Point3d(0, 1, 0));
  EXPECT_EQ(r.z, -v.z);
  EXPECT_EQ(kFourPi, 12.566370614359172954L);
}

TEST(RibVelocity, ZeroOnTheRibLineAndBelowThreshold) {
  const T3dPoint a = Point3d(-1, 0, 0), b = Point3d(1, 0, 0);
  // Three points lie on the rib's line, two of them its ends; the last is 4e-11 off it, near
  // enough to count as on it.
  for (T3dPoint p : {Point3d(3, 0, 0), a, b, Point3d(0, 4e-11L, 0)})
    EXPECT_TRUE(Same(RibVelocity(a, b, p), Vector3d(0, 0, 0)));
}

TEST(RibVelocity, NearTheLineAgreesWithExactFormula) {
  const Extended h = 1e-3L;
  const T3dVector v = RibVelocity(Point3d(-1, 0, 0), Point3d(1, 0, 0), Point3d(0, h, 0));
  const Extended exact = 1 / (2 * 3.14159265358979323846264338327950288L * h * std::sqrt(1 + h * h));
  EXPECT_NEAR(static_cast<double>(v.z / exact), 1.0, 1e-12);
}

TEST(RibVelocity, CancellingDenominatorIsPassedOnNonFinite) {
  // A distance of 1e-10 passes the cutoff that gives zero, yet its square, 1e-20, is lost next to
  // 1 in Extended: the product of the distances to the ends is 1, the dot product -1, and their
  // sum 0. Callers must expect a non-finite velocity here.
  const T3dVector v = RibVelocity(Point3d(-1, 0, 0), Point3d(1, 0, 0), Point3d(0, 1e-10L, 0));
  EXPECT_FALSE(std::isfinite(v.z));
}

TEST(RibVelocity, SquareFrameDrivesFlowTowardsViewer) {
  // Counter-clockwise in the x-y plane as seen from +z: velocity along +z.
  const T3dPoint c[4] = {Point3d(-1, -1, 0), Point3d(1, -1, 0), Point3d(1, 1, 0), Point3d(-1, 1, 0)};
  T3dVector sum = Vector3d(0, 0, 0);
  for (int k = 0; k < 4; ++k) sum = VectorAdd(sum, RibVelocity(c[k], c[(k + 1) % 4], Point3d(0, 0, 0)));
  EXPECT_GT(sum.z, 0);
  EXPECT_EQ(sum.x, 0);
  EXPECT_EQ(sum.y, 0);
}

struct GaussCase {
  const char* name;
  TFloatMatr m;
  std::int16_t result;
  TFloatArray x;  // expected solution (or untouched contents on failure)
};

class GaussSolveCases : public ::testing::TestWithParam<GaussCase> {};

TEST_P(GaussSolveCases, SolvesOrLeavesXUntouched) {
  const GaussCase& c = GetParam();
  TFloatMatr m = c.m;
  TFloatArray x(c.x.size(), 42);
  // On failure the preloaded contents must survive; on success the 42s must be overwritten.
  if (c.result == -1) x = c.x;
  const Integer n = static_cast<Integer>(m.size());
  EXPECT_EQ(GaussSolve(n, m, x), c.result) << c.name;
  for (std::size_t i = 0; i < x.size(); ++i) EXPECT_EQ(x[i], c.x[i]) << c.name << " x[" << i << "]";
}

// The pivot limit is absolute and lies between 5e-11 and 2e-10. The last matrix is regular, with
// determinant 5e-22, yet it is refused because its entries are all below that limit.
INSTANTIATE_TEST_SUITE_P(
    Table, GaussSolveCases,
    ::testing::Values(GaussCase{"exchange in column 0", {{0, 1, 2}, {1, 1, 3}}, 0, {1, 2}},
                      GaussCase{"dependent rows", {{1, 2, 3}, {2, 4, 6}}, -1, {7, 8}},
                      GaussCase{"tiny but accepted pivot", {{2e-10L, 1}}, 0, {1 / 2e-10L}},
                      GaussCase{"pivot below threshold", {{5e-11L, 1}}, -1, {9}},
                      GaussCase{
                          "regular but scaled by 1e-11", {{2e-11L, 1e-11L, 1}, {1e-11L, 3e-11L, 2}}, -1, {3, 4}}));

TEST(GaussSolve, RowsAreExchangedAsBuffers) {
  TFloatMatr m = {{0, 1, 2}, {1, 1, 3}};
  // Swapping the row vectors carries their buffers along, so this pointer turns up in m[0];
  // swapping element by element would leave it in m[1].
  const Extended* secondRow = m[1].data();
  TFloatArray x(2);
  ASSERT_EQ(GaussSolve(2, m, x), 0);
  EXPECT_EQ(m[0].data(), secondRow);  // the former second row is now first
}

TEST(GaussSolve, EqualMagnitudesKeepTheUpperRow) {
  TFloatMatr m = {{1, 5, 1}, {-1, 5, 1}};
  const Extended* firstRow = m[0].data();
  TFloatArray x(2);
  ASSERT_EQ(GaussSolve(2, m, x), 0);
  EXPECT_EQ(m[0].data(), firstRow);
  EXPECT_EQ(x[0], 0);
  EXPECT_EQ(x[1], 0.2L);
}

TEST(GaussSolve, EmptySystemDoesNothing) {
  TFloatMatr m;
  TFloatArray x;
  EXPECT_EQ(GaussSolve(0, m, x), 0);
}

TEST(GaussSolve, DoesNotWriteBeyondN) {
  TFloatMatr m = {{2, 4}};
  TFloatArray x = {0, 77};
  ASSERT_EQ(GaussSolve(1, m, x), 0);
  EXPECT_EQ(x[0], 2);
  EXPECT_EQ(x[1], 77);
}

}  // namespace
