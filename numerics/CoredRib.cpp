#include "numerics/CoredRib.h"

#include <cmath>

namespace quarnel {

TRibCore RibCoreOf(TCoreKind kind, Extended delta) { return TRibCore{kind, delta * delta}; }

namespace {

// k = (u / 4 pi) K / |c|^2 of the cored rib, from w = u / 4 pi, C = |c|^2 as
// Lagrange's identity gives it (s0 s1 - d1^2) and s0 = |r0|^2. Where C has
// cancelled to 0 or below (p very near the line) the cores take their limit
// on the line, K / C -> 1 / (delta^2 s0), instead of the line's value
// passed on as computed; with delta = 0 that is the line's formula itself.
template <typename T>
T CoredFactor(T w, T C, T s0, TCoreKind kind, T delta2) {
  switch (kind) {
    case TCoreKind::None: break;
    case TCoreKind::RosenheadMoore: return w / (C + delta2 * s0);
    case TCoreKind::Vatistas:
    case TCoreKind::LambOseen: {
      if (!(delta2 > 0)) break;
      if (!(C > 0)) return w / (delta2 * s0);
      const T rho2 = C / s0;
      T K;
      if (kind == TCoreKind::Vatistas) {
        K = rho2 / std::sqrt(rho2 * rho2 + delta2 * delta2);
      } else {
        K = -std::expm1(-(rho2 / delta2));
      }
      return (w / C) * K;
    }
  }
  return w / C;
}

}  // namespace

T3dVector CoredRibVelocity(const T3dPoint& a, const T3dPoint& b, const T3dPoint& p, const TRibCore& core) {
  if (!core.Cored()) return RibVelocity(a, b, p);
  // RibVelocity's operations in its order, the last factor cored.
  const T3dVector r0 = PointsToVector(a, b);
  const T3dVector r1 = PointsToVector(a, p);
  const T3dVector r2 = PointsToVector(b, p);
  const T3dVector c = CrossProduct(r0, r1);
  if (std::fabs(c.x) < kTinyThreshold && std::fabs(c.y) < kTinyThreshold && std::fabs(c.z) < kTinyThreshold)
    return Vector3d(0, 0, 0);
  const Extended d1 = DotProduct(r0, r1);
  const Extended s0 = SqrLength(r0);
  const Extended s1 = SqrLength(r1);
  const Extended t = -DotProduct(r0, r2) / VectorLength(r2);
  const Extended u = d1 / std::sqrt(s1) + t;
  const Extended k = CoredFactor<Extended>(u / kFourPi, s0 * s1 - d1 * d1, s0, core.Kind, core.Delta2);
  return {c.x * k, c.y * k, c.z * k};
}

void CoredRibVelocityDouble(const double a[3], const double b[3], const double p[3], TCoreKind kind, double delta2,
                            double v[3]) {
  const double r0[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double r1[3] = {p[0] - a[0], p[1] - a[1], p[2] - a[2]};
  const double r2[3] = {p[0] - b[0], p[1] - b[1], p[2] - b[2]};
  const double c[3] = {r0[1] * r1[2] - r0[2] * r1[1], r0[2] * r1[0] - r0[0] * r1[2], r0[0] * r1[1] - r0[1] * r1[0]};
  v[0] = v[1] = v[2] = 0;
  if (std::fabs(c[0]) < 1e-10 && std::fabs(c[1]) < 1e-10 && std::fabs(c[2]) < 1e-10) return;
  const double d1 = (r0[0] * r1[0] + r0[1] * r1[1]) + r0[2] * r1[2];
  const double d2 = (r0[0] * r2[0] + r0[1] * r2[1]) + r0[2] * r2[2];
  const double s0 = (r0[0] * r0[0] + r0[1] * r0[1]) + r0[2] * r0[2];
  const double s1 = (r1[0] * r1[0] + r1[1] * r1[1]) + r1[2] * r1[2];
  const double s2 = (r2[0] * r2[0] + r2[1] * r2[1]) + r2[2] * r2[2];
  const double u = d1 / std::sqrt(s1) - d2 / std::sqrt(s2);
  // |c|^2 from c itself: in double, Lagrange's identity would cancel.
  const double C = (c[0] * c[0] + c[1] * c[1]) + c[2] * c[2];
  const double k = CoredFactor<double>(u / 12.566370614359172, C, s0, kind, delta2);
  v[0] = c[0] * k;
  v[1] = c[1] * k;
  v[2] = c[2] * k;
}

}  // namespace quarnel
