#include "tests/reference/ReferenceMotion.h"

#include <array>
#include <cmath>
#include <limits>

namespace quarnel::reference {

namespace {

// Index 0 is x (along the tube), 1 is y (height), 2 is z (width).
using Coords = std::array<Extended, 3>;

Coords Of(T3dPoint p) { return {p.x, p.y, p.z}; }
Coords Of(T3dVector v) { return {v.x, v.y, v.z}; }
T3dPoint AsPoint(const Coords& c) { return {c[0], c[1], c[2]}; }

Extended SignOf(Extended a) {
  if (a > 0) return 1;
  if (a < 0) return -1;
  return 0;
}

// The wall bounds of one step by axis; entry 0 is unused.
struct Walls {
  Extended inner[3], outer[3], wall[3];
  explicit Walls(const StepBounds& B)
      : inner{0, B.InnerY, B.InnerZ}, outer{0, B.OuterY, B.OuterZ}, wall{0, B.WallY, B.WallZ} {}
};

// numerator / denominator, where a denominator of exactly 0 (a coordinate
// whose magnitude does not change over the step) never reaches the bound.
Extended WallRatio(Extended numerator, Extended denominator) {
  if (denominator == 0) return std::numeric_limits<Extended>::infinity();
  return numerator / denominator;
}

// The smaller of the two ratios, the z ratio on a tie.
Extended SmallerRatio(const Extended ratio[3]) { return ratio[1] < ratio[2] ? ratio[1] : ratio[2]; }

// The point p + s * t, per coordinate s * t + p.
Coords Along(const Coords& p, const Coords& s, Extended t) {
  Coords q;
  for (int c = 0; c < 3; ++c) q[c] = s[c] * t + p[c];
  return q;
}

// The rim point next to n on the edge of the outlet that bounds axis a.
Coords RimPointNear(const Coords& n, int a, const StepBounds& B, const Walls& w) {
  Coords e = n;
  e[0] = B.EndX;
  e[a] = n[a] * w.wall[a] / std::fabs(n[a]);
  return e;
}

Coords Pushed(const Coords& n, const Coords& e, Extended m) { return Of(PushedFromRim(AsPoint(n), AsPoint(e), m)); }

}  // namespace

StepBounds BoundsOf(Extended length, Extended height, Extended width, Extended m) {
  const Extended halfL = length / 2, halfH = height / 2, halfW = width / 2;
  StepBounds B;
  B.EndX = halfL;
  B.OuterEndX = halfL + m;
  B.WallY = halfH;
  B.InnerY = halfH - m;
  B.OuterY = halfH + m;
  B.WallZ = halfW;
  B.InnerZ = halfW - m;
  B.OuterZ = halfW + m;
  return B;
}

StepBounds BoundsOf(const TFlowModel& model) {
  return BoundsOf(model.TubeLength, model.TubeHeight, model.TubeWidth, model.DiscrStepMargin);
}

T3dPoint PushedFromRim(T3dPoint N, T3dPoint E, Extended m) {
  const Coords n = Of(N), e = Of(E);
  Extended squares = 0;
  for (int c = 0; c < 3; ++c) squares = squares + (e[c] - n[c]) * (e[c] - n[c]);
  const Extended d = std::sqrt(squares);
  if (!(d < m) || d == 0) return N;
  Coords r;
  for (int c = 0; c < 3; ++c) r[c] = (n[c] - e[c]) * m / d + e[c];
  return AsPoint(r);
}

T3dPoint MovedFreeCorner(T3dPoint P, T3dVector S, const StepBounds& B, Extended m) {
  const Coords p = Of(P), s = Of(S);
  const Walls w(B);
  Coords n;
  for (int c = 0; c < 3; ++c) n[c] = s[c] + p[c];

  const bool pInLength = std::fabs(p[0]) < B.EndX;
  const bool nInLength = std::fabs(n[0]) < B.EndX;
  if (pInLength || nInLength) {
    bool pInsideInner = true, nBeyondInner = false, pOutsideOuter = false, nInsideOuter = true;
    for (int a = 1; a <= 2; ++a) {
      pInsideInner = pInsideInner && std::fabs(p[a]) < w.inner[a];
      nBeyondInner = nBeyondInner || std::fabs(n[a]) > w.inner[a];
      pOutsideOuter = pOutsideOuter || std::fabs(p[a]) > w.outer[a];
      nInsideOuter = nInsideOuter && std::fabs(n[a]) < w.outer[a];
    }
    const bool leaving = pInsideInner && nBeyondInner;
    const bool entering = !leaving && pOutsideOuter && nInsideOuter;
    const bool crossesAnEnd = !(pInLength && nInLength);

    Extended ratio[3] = {0, 0, 0};
    for (int a = 1; a <= 2; ++a) {
      const Extended fromP = std::fabs(p[a]), toN = std::fabs(n[a]);
      if (leaving) {
        // Across an end plane the inner bound is taken 0.001 further in.
        const Extended bound = crossesAnEnd ? w.inner[a] - 0.001L : w.inner[a];
        ratio[a] = WallRatio(bound - fromP, toN - fromP);
      } else if (entering) {
        ratio[a] = WallRatio(fromP - w.outer[a], fromP - toN);
      }
    }

    if (leaving && !crossesAnEnd) {
      // Halfway between the crossing of the inner bound and the full step,
      // then held just inside the inner bound.
      Extended t = SmallerRatio(ratio);
      t = (1 - t) * 0.5L + t;
      n = Along(p, s, t);
      for (int a = 1; a <= 2; ++a)
        if (std::fabs(n[a]) > w.inner[a]) n[a] = SignOf(n[a]) * w.inner[a] * 0.999L;
    } else if (leaving) {
      const Coords q = Along(p, s, SmallerRatio(ratio));
      if (q[0] <= B.EndX) n = q;
    } else if (entering) {
      const Coords q = Along(p, s, SmallerRatio(ratio) * 0.999L);
      if (!crossesAnEnd || q[0] <= B.EndX) n = q;
    }
  }

  // Near the outlet rim: the top or bottom edge first, then the sides.
  const Extended nx = std::fabs(n[0]);
  if (B.EndX < nx && nx < B.OuterEndX) {
    for (int a = 1; a <= 2; ++a) {
      const Extended na = std::fabs(n[a]);
      if (w.inner[a] < na && na < w.outer[a]) n = Pushed(n, RimPointNear(n, a, B, w), m);
    }
  }
  return AsPoint(n);
}

T3dPoint MovedShedCorner(T3dPoint N, const StepBounds& B, Extended m, Extended hSqr) {
  Coords n = Of(N);
  const Walls w(B);
  if (n[0] >= B.OuterEndX) return N;

  bool inCornerBand = true;
  for (int a = 1; a <= 2; ++a) {
    const Extended na = std::fabs(n[a]);
    inCornerBand = inCornerBand && w.inner[a] < na && na < w.wall[a];
  }
  if (inCornerBand) {
    if (n[0] <= B.EndX) {
      for (int a = 1; a <= 2; ++a) n[a] = SignOf(n[a]) * (w.inner[a] * 0.999L);
    } else {
      const Extended gap = B.EndX - n[0];
      const Extended r = hSqr - gap * gap;
      // More than h but less than m beyond the outlet (r < 0) the corner stays.
      if (!(r < 0)) {
        const Extended root = std::sqrt(r);
        for (int a = 1; a <= 2; ++a) n[a] = SignOf(n[a]) * ((w.inner[a] - root) * 1.001L);
      }
    }
    return AsPoint(n);
  }

  for (int a = 1; a <= 2; ++a) {
    if (!(w.inner[a] < std::fabs(n[a]) && std::fabs(n[a]) < w.outer[a])) continue;
    n = Pushed(n, RimPointNear(n, a, B, w), m);
    const Extended na = std::fabs(n[a]);
    if (n[0] < B.EndX && w.inner[a] < na && na < w.outer[a]) {
      // Along the ray from the axis onto the band's inner edge (inside the
      // wall) or its outer edge (on or outside the wall).
      const Extended f = (na < w.wall[a] ? w.inner[a] : w.outer[a]) / na;
      n[1] = n[1] * f;
      n[2] = n[2] * f;
    }
  }
  return AsPoint(n);
}

}  // namespace quarnel::reference
