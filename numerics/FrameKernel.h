// Fast variants of the rib-velocity sums. Every function here gives exactly
// the bits of the plain operations in MathUtils (RibVelocity summed rib by rib
// with VectorAdd from the zero vector, PointDistance for the proximity scan);
// they only avoid recomputing values that are equal bit for bit:
//
// - within a closed frame, rib k's end b_k is rib k+1's start a_{k+1}, so the
//   vector from b_k to the point (r2 of rib k) is the vector from a_{k+1} to
//   the point (r1 of rib k+1), and its length is shared;
// - the proximity distance from the point to a corner is the square root of
//   the squared length of that same vector (the components are negated, their
//   squares are equal), so one square root per corner serves both;
// - a frame's rib vectors r0 = b - a and their squared lengths depend on the
//   frame alone and are prepared once.
//
// The order of every sum and product is that of RibVelocity; do not reorder.
#pragma once

#include "MathUtils.h"

/// A closed frame of four ribs prepared for the sums: rib k runs from corner
/// k to corner (k + 1) mod 4; r0 is that rib's vector, s0 its squared length.
struct TQuadFrame {
  Extended ax[4], ay[4], az[4];
  Extended r0x[4], r0y[4], r0z[4];
  Extended s0[4];
};

/// True when a and b have the same bits (equal values and, for zeros, equal
/// signs); never true for a NaN.
inline bool SameBits(Extended a, Extended b) { return a == b && std::signbit(a) == std::signbit(b); }
inline bool SameBits(const T3dPoint& a, const T3dPoint& b) {
  return SameBits(a.x, b.x) && SameBits(a.y, b.y) && SameBits(a.z, b.z);
}

/// Prepares q from a frame of exactly four ribs whose every end point is, bit
/// for bit, the start point of the next rib (the last rib's of the first).
/// Returns false, leaving q unspecified, for any other frame.
bool PrepareQuadFrame(const TVortexFrame& frame, TQuadFrame& q);

/// V(F, p) with unit intensity: the four rib velocities summed in rib order.
T3dVector QuadFrameVelocity(const TQuadFrame& q, const T3dPoint& p);

/// The proximity scan and V(F, p) together: returns false, computing nothing
/// more, when a corner lies closer than h to p (PointDistance(p, corner) < h);
/// otherwise stores V(F, p) with unit intensity in v and returns true.
bool QuadFrameVelocityOutside(const TQuadFrame& q, const T3dPoint& p, Extended h, T3dVector& v);

/// RibVelocity(a, b, p), bit for bit, without passing the points by value.
T3dVector RibVelocityFast(const T3dPoint& a, const T3dPoint& b, const T3dPoint& p);
