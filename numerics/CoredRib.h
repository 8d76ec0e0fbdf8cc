// The velocity of a straight rib with a vortex core: the line vortex's rib
// formula (RibVelocity) with its singularity on the rib's line smoothed over
// a radius delta by one of the standard core profiles.
//
// Each core is the swirl profile of a straight vortex of that core, applied
// to the rib with rho, the distance of the point from the rib's line. The
// line vortex's segment velocity is
//   v = c (u / 4 pi) / |c|^2,  c = r0 x r1, u = r0 . r1 / |r1| - r0 . r2 / |r2|,
// (r0 = b - a, r1 = p - a, r2 = p - b), where |c|^2 = |r0|^2 rho^2 and c / |c|
// is the swirl's direction. An infinite straight vortex of circulation G and
// core delta has the swirl speed G / (2 pi rho) K(rho), K the share of the
// circulation within rho; the cored rib takes the same share of the line
// rib's velocity:
//   v_core = v K(rho),
// the Biot-Savart integrand (dl x r) / |r|^3 of the rib weighted by K(rho),
// which is constant along the rib. With x = rho^2 / delta^2:
// - Rosenhead-Moore: K = x / (1 + x), that is |c|^2 -> |c|^2 + delta^2 |r0|^2
//   in the rib formula (the algebraic core whose swirl is G rho / (2 pi
//   (rho^2 + delta^2)));
// - Vatistas (n = 2): K = x / sqrt(1 + x^2), the swirl G rho / (2 pi
//   sqrt(rho^4 + delta^4));
// - Lamb-Oseen: K = 1 - exp(-x), the swirl of a Gaussian vorticity
//   exp(-rho^2 / delta^2) / (pi delta^2) (its fastest swirl at 1.1209 delta).
// Far from the rib's line K tends to 1: the line vortex. On the line the
// velocity is 0, as the line rib's is (K vanishes with rho).
//
// Every operation is rounded to Extended in the order written; with delta =
// 0 every core gives RibVelocity's bits (K is exactly 1 and the Rosenhead-
// Moore term adds an exact 0).
#pragma once

#include "numerics/MathUtils.h"

namespace quarnel {

/// A vortex core on the ribs: none (the line vortex), or a smoothing of
/// radius delta by one of three profiles.
enum class TCoreKind { None, RosenheadMoore, Vatistas, LambOseen };

/// A core ready for the sums: its kind and delta^2.
struct TRibCore {
  TCoreKind Kind = TCoreKind::None;
  Extended Delta2 = 0;

  bool Cored() const { return Kind != TCoreKind::None; }
};

/// The core of radius delta (delta^2 = delta * delta).
TRibCore RibCoreOf(TCoreKind kind, Extended delta);

/// The velocity induced at p by the rib a->b of unit intensity with the core
/// (RibVelocity for TCoreKind::None): zero where RibVelocity's threshold
/// finds p on the rib's line.
T3dVector CoredRibVelocity(const T3dPoint& a, const T3dPoint& b, const T3dPoint& p, const TRibCore& core);

/// The same formula in double precision, for the fast mode.
void CoredRibVelocityDouble(const double a[3], const double b[3], const double p[3], TCoreKind kind, double delta2,
                            double v[3]);

}  // namespace quarnel
