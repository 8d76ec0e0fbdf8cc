#include "diagnostics/ClosedForms.h"

#include <cmath>
#include <limits>

#include "model/FieldFrames.h"

namespace quarnel {

namespace {

// pi to 80 bits, written out here rather than taken from the model's 4 pi.
constexpr Extended kPi = 3.14159265358979323846264338327950288L;

/// The velocity of a unit segment from (0,0,0) to (len,0,0) at (x, d, 0),
/// d > 0: (cos a1 - cos a2) / (4 pi d) along +z, a1 and a2 the angles the
/// segment's ends make with its direction as seen from the point.
Extended SegmentClosedForm(Extended len, Extended x, Extended d) {
  const Extended cos1 = x / std::sqrt(x * x + d * d);
  const Extended cos2 = (x - len) / std::sqrt((x - len) * (x - len) + d * d);
  return (cos1 - cos2) / (4 * kPi * d);
}

/// The axial velocity of a rectangular frame of half-sides hy, hz and unit
/// intensity at the distance s from its centre along its axis:
/// hy hz / pi (1 / (hz^2 + s^2) + 1 / (hy^2 + s^2)) / sqrt(hy^2 + hz^2 + s^2).
Extended FrameAxisClosedForm(Extended hy, Extended hz, Extended s) {
  const Extended rho = std::sqrt(hy * hy + hz * hz + s * s);
  return hy * hz / kPi * (1 / (hz * hz + s * s) + 1 / (hy * hy + s * s)) / rho;
}

/// The integral of FrameAxisClosedForm over s from 0 to len:
/// (atan(hy len / (hz rho)) + atan(hz len / (hy rho))) / pi, which tends to
/// 1/2 as len grows (half the jump of a stack's velocity across its end).
Extended StackClosedForm(Extended hy, Extended hz, Extended len) {
  const Extended rho = std::sqrt(hy * hy + hz * hz + len * len);
  return (std::atan(hy * len / (hz * rho)) + std::atan(hz * len / (hy * rho))) / kPi;
}

/// The derivative in s of FrameAxisClosedForm for a square frame (hy = hz = h):
/// -2 h^2 s / pi (2 / ((h^2 + s^2)^2 rho) + 1 / ((h^2 + s^2) rho^3)), rho^2 = 2 h^2 + s^2.
Extended SquareFrameAxisSlope(Extended h, Extended s) {
  const Extended q = h * h + s * s;
  const Extended rho = std::sqrt(2 * h * h + s * s);
  return -2 * h * h * s / kPi * (2 / (q * q * rho) + 1 / (q * rho * rho * rho));
}

/// A frame in the plane x = x0 with half-sides hy, hz about the x axis, its
/// ribs counter-clockwise seen from +x (its velocity at its centre is +x).
TVortexFrame AxisFrame(Extended x0, Extended hy, Extended hz) {
  const T3dPoint c[4] = {{x0, -hy, -hz}, {x0, hy, -hz}, {x0, hy, hz}, {x0, -hy, hz}};
  TVortexFrame f;
  for (int i = 0; i < 4; ++i) f.Ribs.push_back({c[i], c[(i + 1) % 4]});
  f.RibsCount = 4;
  f.Gamma = 1;
  return f;
}

TClosedFormCheck Check(std::string name, Extended program, Extended exact, Extended allowed) {
  return {std::move(name), program, exact, UlpDistance(program, exact), allowed};
}

}  // namespace

Extended UlpDistance(Extended a, Extended b) {
  if (!std::isfinite(a) || !std::isfinite(b)) return std::numeric_limits<Extended>::infinity();
  const Extended ulp = std::nextafter(std::fabs(b), std::numeric_limits<Extended>::infinity()) - std::fabs(b);
  return std::fabs(a - b) / ulp;
}

std::vector<TClosedFormCheck> RunClosedFormChecks() {
  std::vector<TClosedFormCheck> checks;
  // A few roundings on each side of both computations.
  constexpr Extended kFew = 16;
  // A sum of 20000 terms: its roundings grow as the square root of the count
  // on average (141 units at this count; the sum here is far closer).
  constexpr Extended kSum = 100;
  const T3dPoint a{0, 0, 0}, b{1, 0, 0};
  checks.push_back(Check("segment, beside its middle", RibVelocity(a, b, {0.3L, 0.4L, 0}).z,
                         SegmentClosedForm(1, 0.3L, 0.4L), kFew));
  checks.push_back(
      Check("segment, beyond its end", RibVelocity(a, b, {1.7L, 0.25L, 0}).z, SegmentClosedForm(1, 1.7L, 0.25L), kFew));

  const Extended hy = 0.3L, hz = 0.2L;
  const TVortexFrame frame = AxisFrame(0, hy, hz);
  checks.push_back(Check("rectangular frame, at its centre", PlainFrameVelocity(frame, {0, 0, 0}).x,
                         FrameAxisClosedForm(hy, hz, 0), kFew));
  checks.push_back(Check("rectangular frame, on its axis", PlainFrameVelocity(frame, {0.45L, 0, 0}).x,
                         FrameAxisClosedForm(hy, hz, 0.45L), kFew));

  // A stack of n square frames at spacing dx, the point half a spacing before
  // the first: dx times the sum is the midpoint rule for the integral of the
  // frame's axial velocity over [0, n dx]. The integrand is even in s, so the
  // near end adds only a term of order exp(-2 pi h / dx) (1e-27 here); the far
  // end adds -dx^2 f'(n dx) / 24 (1e-16 here), which the closed form takes in,
  // and a next term of order dx^4 f'''(n dx) (1e-25).
  const int n = 20000;
  const Extended dx = 0.05L, h = 0.5L;
  Extended sum = 0;
  for (int i = 0; i < n; ++i) sum += PlainFrameVelocity(AxisFrame((i + 0.5L) * dx, h, h), {0, 0, 0}).x;
  const Extended len = n * dx;
  checks.push_back(Check("stack of 20000 frames, at its open end (-> 1/2)", sum * dx,
                         StackClosedForm(h, h, len) - dx * dx / 24 * SquareFrameAxisSlope(h, len), kSum));
  return checks;
}

}  // namespace quarnel
