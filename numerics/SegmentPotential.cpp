#include "numerics/SegmentPotential.h"

#include <cmath>

namespace quarnel {

namespace {

Extended Dot(const T3dVector& a, const T3dVector& b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }

/// x ln(arg), 0 where x or arg is 0 (arg is 0 only with x as good as 0: the limit is 0).
Extended XLog(Extended x, Extended arg) { return x == 0 || arg == 0 ? Extended(0) : x * std::log(arg); }

// Lines that are parallel to within this sine of their angle take the form
// of parallel lines, off by about the sine times the pair's integral; the
// general form's terms grow as 1 / sine^2 and cancel, leaving about 2^-64 /
// sine^2 of it. Axis-parallel ribs (every bound frame) are exact either way.
constexpr Extended kParallelSine = 1e-6L;

}  // namespace

// With x and y measured along the two lines from the feet of their common
// perpendicular (length d, angle e between the lines, c = cos e, s = sin e),
// R^2 = x^2 + y^2 - 2 c x y + d^2, and
//   F(x, y) = x ln(y - c x + R) + y ln(x - c y + R) - (d / s) atan((c d^2 + s^2 x y) / (d s R))
// has d2F/dx dy = 1/R; the double integral is F's four corners. Parallel
// lines (s = 0) at distance d have G(u) = u asinh(u / d) - sqrt(u^2 + d^2)
// with G'' = 1 / sqrt(u^2 + d^2) of the difference u of the coordinates.
Extended NeumannIntegral(const T3dPoint& a1, const T3dPoint& b1, const T3dPoint& a2, const T3dPoint& b2) {
  const T3dVector d1 = PointsToVector(a1, b1), d2 = PointsToVector(a2, b2);
  const Extended l1 = std::sqrt(Dot(d1, d1)), l2 = std::sqrt(Dot(d2, d2));
  if (l1 == 0 || l2 == 0) return 0;
  const T3dVector u = Vector3d(d1.x / l1, d1.y / l1, d1.z / l1), v = Vector3d(d2.x / l2, d2.y / l2, d2.z / l2);
  const Extended c = Dot(u, v);
  if (c == 0) return 0;
  const T3dVector n = Vector3d(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
  const Extended s = std::sqrt(Dot(n, n));
  const T3dVector w = PointsToVector(a2, a1);  // from the second segment's start to the first's
  if (s < kParallelSine) {
    // Coordinates along v: the first segment from p1 to q1, the second from 0 to l2.
    const Extended p1 = Dot(w, v), q1 = p1 + c * l1;
    const T3dVector across = Vector3d(w.x - p1 * v.x, w.y - p1 * v.y, w.z - p1 * v.z);
    const Extended d = std::sqrt(Dot(across, across));
    auto G = [d](Extended x) { return x * std::asinh(x / d) - std::sqrt(x * x + d * d); };
    // The integral over t in 0..l2 and r from p1 to q1 (as oriented) of
    // 1 / sqrt((r - t)^2 + d^2), which carries the sign of c.
    return G(q1) - G(q1 - l2) - G(p1) + G(p1 - l2);
  }
  // The feet: the first line's point a1 + s0 u and the second's a2 + t0 v.
  const Extended wu = Dot(w, u), wv = Dot(w, v), sine2 = s * s;
  const Extended s0 = (c * wv - wu) / sine2, t0 = (wv - c * wu) / sine2;
  const Extended d = std::fabs(Dot(w, n)) / s;
  // Each corner's R, y - c x + R = R - D.v and x - c y + R = R + D.u from
  // the corner's own D = P - Q, which keeps them exact where the feet lie
  // far off (nearly parallel lines); a difference that would cancel is taken
  // as |D x e|^2 / (R + |D.e|).
  auto crossed2 = [](const T3dVector& D, const T3dVector& e) {
    const Extended cx = D.y * e.z - D.z * e.y, cy = D.z * e.x - D.x * e.z, cz = D.x * e.y - D.y * e.x;
    return (cx * cx + cy * cy) + cz * cz;
  };
  auto F = [&](const T3dPoint& P, const T3dPoint& Q, Extended x, Extended y) {
    const T3dVector D = PointsToVector(Q, P);
    const Extended r = std::sqrt(Dot(D, D)), du = Dot(D, u), dv = Dot(D, v);
    const Extended toY = dv > 0 ? crossed2(D, v) / (r + dv) : r - dv;
    const Extended toX = du < 0 ? crossed2(D, u) / (r - du) : r + du;
    const Extended angle =
        d == 0 || r == 0 ? Extended(0) : (d / s) * std::atan((c * d * d + sine2 * x * y) / (d * s * r));
    return (XLog(x, toY) + XLog(y, toX)) - angle;
  };
  const Extended x1 = -s0, x2 = l1 - s0, y1 = -t0, y2 = l2 - t0;
  return c * (((F(b1, b2, x2, y2) - F(b1, a2, x2, y1)) - F(a1, b2, x1, y2)) + F(a1, a2, x1, y1));
}

}  // namespace quarnel
