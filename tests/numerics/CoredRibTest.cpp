// The cored rib against an independent evaluation: the Biot-Savart
// integrand of the rib, (dl x r) / |r|^3 weighted by the core's share K of
// the circulation within the distance rho of the point from the rib's line
// (rho found by projecting, not by the kernel's |c|^2 / |r0|^2), integrated
// along the rib by composite Gauss-Legendre rules at 80 bits. And with a
// radius of 0 every core is the line vortex, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "numerics/CoredRib.h"
#include "numerics/FrameKernel.h"
#include "numerics/GaussLegendre.h"

using namespace quarnel;

namespace {

// The share of the circulation within rho, as each core's swirl profile
// gives it.
Extended Share(TCoreKind kind, Extended rho, Extended delta) {
  const Extended x = rho * rho / (delta * delta);
  switch (kind) {
    case TCoreKind::None: return 1;
    case TCoreKind::RosenheadMoore: return x / (1 + x);
    case TCoreKind::Vatistas: return x / std::sqrt(1 + x * x);
    case TCoreKind::LambOseen: return -std::expm1(-x);
  }
  return 0;
}

T3dVector Quadrature(T3dPoint a, T3dPoint b, T3dPoint p, TCoreKind kind, Extended delta) {
  const T3dVector r0 = PointsToVector(a, b);
  const Extended length = VectorLength(r0);
  const T3dVector e = VectorScale(r0, 1 / length);
  const T3dVector r1 = PointsToVector(a, p);
  const Extended along = DotProduct(r1, e);
  const T3dVector across = VectorAdd(r1, VectorScale(e, -along));
  const Extended rho = VectorLength(across);
  static const TGaussLegendreRule rule = GaussLegendreRule(32);
  constexpr int kPieces = 2000;
  T3dVector sum{0, 0, 0};
  for (int piece = 0; piece < kPieces; ++piece) {
    const Extended t0 = Extended(piece) / kPieces, t1 = Extended(piece + 1) / kPieces;
    for (std::size_t i = 0; i < rule.Nodes.size(); ++i) {
      const Extended t = (t0 + t1) / 2 + (t1 - t0) / 2 * rule.Nodes[i];
      const T3dPoint x{a.x + t * r0.x, a.y + t * r0.y, a.z + t * r0.z};
      const T3dVector r = PointsToVector(x, p);
      const Extended w = rule.Weights[i] * (t1 - t0) / 2 / std::pow(VectorLength(r), 3);
      sum = VectorAdd(sum, VectorScale(CrossProduct(r0, r), w));
    }
  }
  return VectorScale(sum, Share(kind, rho, delta) / kFourPi);
}

constexpr TCoreKind kCores[] = {TCoreKind::RosenheadMoore, TCoreKind::Vatistas, TCoreKind::LambOseen};

TEST(CoredRib, IsTheQuadratureOfTheCoredIntegrand) {
  const Extended delta = 0.025L;
  const T3dPoint a{-0.1L, 0.02L, 0.03L}, b{0.15L, -0.01L, 0.05L};
  const T3dVector r0 = PointsToVector(a, b);
  // A direction across the rib, and points at distances from a tenth of the
  // core to forty cores, beside its span, near its ends and beyond them.
  const T3dVector across0 = CrossProduct(r0, Vector3d(0, 0, 1));
  const T3dVector across = VectorScale(across0, 1 / VectorLength(across0));
  for (const Extended along : {0.5L, 0.02L, 0.97L, -0.3L, 1.6L})
    for (const Extended rho : {0.1L * delta, 0.7L * delta, delta, 3 * delta, 40 * delta}) {
      const T3dPoint p{a.x + along * r0.x + rho * across.x, a.y + along * r0.y + rho * across.y,
                       a.z + along * r0.z + rho * across.z};
      for (const TCoreKind kind : kCores) {
        const T3dVector v = CoredRibVelocity(a, b, p, RibCoreOf(kind, delta));
        const T3dVector q = Quadrature(a, b, p, kind, delta);
        const Extended error = VectorLength(VectorAdd(v, VectorScale(q, -1))) / VectorLength(q);
        EXPECT_LT(error, 1e-15L) << "core " << static_cast<int>(kind) << ", along " << static_cast<double>(along)
                                 << ", rho " << static_cast<double>(rho / delta) << " delta";
      }
    }
}

TEST(CoredRib, WithoutARadiusIsTheLineVortexBitForBit) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> coordinate(-1, 1);
  auto point = [&] { return Point3d(coordinate(random), coordinate(random), coordinate(random)); };
  for (int n = 0; n < 2000; ++n) {
    const T3dPoint a = point(), b = point();
    // Some points very near the rib's line, where |c|^2 cancels.
    const Extended t = coordinate(random);
    const T3dPoint p =
        n % 4 ? point() : Point3d(a.x + t * (b.x - a.x) + 1e-9L, a.y + t * (b.y - a.y), a.z + t * (b.z - a.z) - 1e-9L);
    const T3dVector line = RibVelocity(a, b, p);
    for (const TCoreKind kind :
         {TCoreKind::None, TCoreKind::RosenheadMoore, TCoreKind::Vatistas, TCoreKind::LambOseen}) {
      const T3dVector v = CoredRibVelocity(a, b, p, RibCoreOf(kind, 0));
      ASSERT_TRUE(SameBits(v.x, line.x) && SameBits(v.y, line.y) && SameBits(v.z, line.z))
          << "core " << static_cast<int>(kind) << " at case " << n;
    }
  }
}

// On the rib's line and at its ends the cored velocity is zero; at the axis
// of the core the swirl grows from zero, and far from it the core is the
// line vortex to within its tail (delta^2 / rho^2 for Rosenhead-Moore,
// delta^4 / 2 rho^4 for Vatistas, exp(-rho^2 / delta^2) for Lamb-Oseen).
TEST(CoredRib, VanishesOnTheLineAndIsTheLineVortexFarFromIt) {
  const T3dPoint a{0, 0, 0}, b{1, 0, 0};
  const Extended delta = 0.01L;
  for (const TCoreKind kind : kCores) {
    const TRibCore core = RibCoreOf(kind, delta);
    for (const T3dPoint p : {Point3d(0.5L, 0, 0), Point3d(2, 0, 0), a, b}) {
      const T3dVector v = CoredRibVelocity(a, b, p, core);
      EXPECT_EQ(VectorLength(v), 0) << static_cast<int>(kind);
    }
    const Extended nearAxis = CoredRibVelocity(a, b, Point3d(0.5L, 1e-6L, 0), core).z;
    const Extended tail[] = {0, 1e-4L, 5.1e-9L, 1e-40L};
    const T3dPoint far = Point3d(0.5L, 1, 0);
    const Extended line = RibVelocity(a, b, far).z;
    const Extended cored = CoredRibVelocity(a, b, far, core).z;
    const Extended nearAxisLine = RibVelocity(a, b, Point3d(0.5L, 1e-6L, 0)).z;
    EXPECT_GT(std::fabs(nearAxis), 0);
    EXPECT_LT(std::fabs(nearAxis), 1e-7L * std::fabs(nearAxisLine));
    EXPECT_LE(std::fabs(cored - line), tail[static_cast<int>(kind)] * std::fabs(line) * 1.01L)
        << static_cast<int>(kind);
    EXPECT_LE(std::fabs(cored), std::fabs(line));
  }
}

TEST(CoredRib, DoublePrecisionFormIsTheExactOneToRounding) {
  const double a[3] = {-0.1, 0.02, 0.03}, b[3] = {0.15, -0.01, 0.05};
  for (const double y : {0.001, 0.02, 0.3})
    for (const TCoreKind kind : kCores) {
      const double p[3] = {0.05, y, 0.04};
      double v[3];
      CoredRibVelocityDouble(a, b, p, kind, 0.025 * 0.025, v);
      const T3dVector e = CoredRibVelocity(Point3d(a[0], a[1], a[2]), Point3d(b[0], b[1], b[2]),
                                           Point3d(p[0], p[1], p[2]), RibCoreOf(kind, 0.025L));
      const double error = std::hypot(v[0] - static_cast<double>(e.x), v[1] - static_cast<double>(e.y),
                                      v[2] - static_cast<double>(e.z)) /
                           static_cast<double>(VectorLength(e));
      EXPECT_LT(error, 1e-13) << static_cast<int>(kind) << " " << y;
    }
}

}  // namespace
