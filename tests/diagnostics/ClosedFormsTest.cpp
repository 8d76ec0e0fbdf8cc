// The build's closed-form checks: every one within its bound, the distance in
// units in the last place, and the closed forms themselves against a plain
// numerical integral of the Biot-Savart law (so that a slip in a formula
// cannot hide behind the program agreeing with it).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "diagnostics/ClosedForms.h"

namespace quarnel {
namespace {

TEST(ClosedForms, EveryCheckIsWithinItsBound) {
  const std::vector<TClosedFormCheck> checks = RunClosedFormChecks();
  ASSERT_EQ(checks.size(), 5u);
  for (const TClosedFormCheck& c : checks) {
    EXPECT_TRUE(c.Passed()) << c.Name << ": " << static_cast<double>(c.Ulps) << " ulps";
    EXPECT_TRUE(std::isfinite(c.Program) && c.Program > 0) << c.Name;
  }
  // The stack tends to half the jump across its end.
  EXPECT_NEAR(static_cast<double>(checks.back().Exact), 0.5, 1e-6);
}

TEST(ClosedForms, UlpDistanceCountsUnitsInTheLastPlace) {
  const Extended inf = std::numeric_limits<Extended>::infinity();
  const Extended one = 1;
  EXPECT_EQ(UlpDistance(one, one), 0);
  EXPECT_EQ(UlpDistance(std::nextafter(one, inf), one), 1);
  EXPECT_EQ(UlpDistance(one + 3 * std::numeric_limits<Extended>::epsilon(), one), 3);
  EXPECT_EQ(UlpDistance(-0.75L, -0.75L), 0);
  EXPECT_EQ(UlpDistance(std::nan(""), one), inf);
  EXPECT_EQ(UlpDistance(one, inf), inf);
}

// Gamma / (4 pi) times the integral of dl x r / |r|^3 along the segment from
// a to b, Simpson's rule with n panels: the velocity's component along e.
double BiotSavart(const double a[3], const double b[3], const double p[3], const double e[3]) {
  const int n = 20000;
  double sum = 0;
  for (int i = 0; i <= n; ++i) {
    const double t = static_cast<double>(i) / n;
    double dl[3], r[3];
    for (int k = 0; k < 3; ++k) {
      dl[k] = b[k] - a[k];
      r[k] = p[k] - (a[k] + t * dl[k]);
    }
    const double r3 = std::pow(r[0] * r[0] + r[1] * r[1] + r[2] * r[2], 1.5);
    const double c[3] = {dl[1] * r[2] - dl[2] * r[1], dl[2] * r[0] - dl[0] * r[2], dl[0] * r[1] - dl[1] * r[0]};
    const double w = i == 0 || i == n ? 1 : i % 2 ? 4 : 2;
    sum += w * (c[0] * e[0] + c[1] * e[1] + c[2] * e[2]) / r3;
  }
  return sum / (3 * n) / (4 * M_PI);
}

TEST(ClosedForms, ClosedFormsAgreeWithTheIntegralOfTheBiotSavartLaw) {
  const std::vector<TClosedFormCheck> checks = RunClosedFormChecks();
  const double ez[3] = {0, 0, 1}, ex[3] = {1, 0, 0};
  const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0};
  const double beside[3] = {0.3, 0.4, 0}, beyond[3] = {1.7, 0.25, 0};
  EXPECT_NEAR(static_cast<double>(checks[0].Exact), BiotSavart(a, b, beside, ez), 1e-12);
  EXPECT_NEAR(static_cast<double>(checks[1].Exact), BiotSavart(a, b, beyond, ez), 1e-12);
  // The 0.6 x 0.4 frame in the plane x = 0, counter-clockwise seen from +x.
  const double c[4][3] = {{0, -0.3, -0.2}, {0, 0.3, -0.2}, {0, 0.3, 0.2}, {0, -0.3, 0.2}};
  for (const auto& [check, x] : {std::pair{2, 0.0}, std::pair{3, 0.45}}) {
    const double p[3] = {x, 0, 0};
    double v = 0;
    for (int i = 0; i < 4; ++i) v += BiotSavart(c[i], c[(i + 1) % 4], p, ex);
    EXPECT_NEAR(static_cast<double>(checks[check].Exact), v, 1e-12) << checks[check].Name;
  }
}

}  // namespace
}  // namespace quarnel
