// MathUtils: the value records of the vortex-frame method, the small vector
// operations every computation is written in, the velocity of one straight
// rib and the dense Gauss solver.
//
// Every real quantity is Extended (80-bit x87 long double). Every operation
// evaluates its sums left to right exactly as written, each intermediate
// rounded to Extended; callers depend on these bits, so do not reorder.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace quarnel {

using Extended = long double;
static_assert(std::numeric_limits<Extended>::digits == 64,
              "Extended must be the 80-bit x87 format with a 64-bit mantissa");

using Integer = std::int32_t;

struct T3dPoint {
  Extended x = 0, y = 0, z = 0;
};

struct T3dVector {
  Extended x = 0, y = 0, z = 0;
};

/// A straight vortex segment from a to b; the direction fixes the sign.
struct TRib {
  T3dPoint a, b;
};

/// A closed polygon of ribs with one intensity. Computations run over the
/// length of Ribs; RibsCount only records it.
struct TVortexFrame {
  std::vector<TRib> Ribs;
  Integer RibsCount = 0;
  /// The time step that shed a free frame (1 for the first step after a
  /// reset or a run start); 0 for bound frames. Only shown and exported,
  /// never part of a computation.
  Integer ShedStep = 0;
  Extended Gamma = 0;
};

struct TCalcPoint {
  T3dPoint p;
  T3dVector n;
};

using TVortexFrameArray = std::vector<TVortexFrame>;
using TCalcPointArray = std::vector<TCalcPoint>;
using TFloatArray = std::vector<Extended>;
/// A matrix as a list of row arrays: exchanging two rows swaps the row
/// arrays themselves (their buffers), not their elements.
using TFloatMatr = std::vector<TFloatArray>;

/// The threshold of RibVelocity and of the pivot test, nearest Extended to 1e-10.
inline constexpr Extended kTinyThreshold = 1e-10L;
/// 4*pi as the nearest Extended value.
inline constexpr Extended kFourPi = 12.566370614359172954L;

inline T3dVector CrossProduct(T3dVector a, T3dVector b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline Extended DotProduct(T3dVector a, T3dVector b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }

inline Extended SqrLength(T3dVector v) { return (v.x * v.x + v.y * v.y) + v.z * v.z; }

inline Extended VectorLength(T3dVector v) { return std::sqrt(SqrLength(v)); }

inline T3dVector VectorAdd(T3dVector a, T3dVector b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

inline T3dVector VectorScale(T3dVector v, Extended k) { return {v.x * k, v.y * k, v.z * k}; }

inline T3dPoint Point3d(Extended x, Extended y, Extended z) { return {x, y, z}; }

inline T3dVector Vector3d(Extended x, Extended y, Extended z) { return {x, y, z}; }

inline T3dVector RibVector(const TRib& r) { return {r.b.x - r.a.x, r.b.y - r.a.y, r.b.z - r.a.z}; }

/// The vector from a to b.
inline T3dVector PointsToVector(T3dPoint a, T3dPoint b) { return {b.x - a.x, b.y - a.y, b.z - a.z}; }

inline Extended PointDistance(T3dPoint a, T3dPoint b) { return VectorLength(PointsToVector(a, b)); }

/// Velocity induced at p by the straight rib a->b of unit intensity
/// (Biot-Savart for a finite segment). Zero when p is within the absolute
/// threshold of the rib's line; otherwise passed on as computed, which may be
/// non-finite very close to the line.
T3dVector RibVelocity(T3dPoint a, T3dPoint b, T3dPoint p);

/// Gaussian elimination with partial pivoting on the augmented n x (n+1)
/// matrix M, in place. Returns 0 and fills x[0..n-1], or -1 on a pivot below
/// 1e-10 in magnitude, leaving x untouched and M partly eliminated.
std::int16_t GaussSolve(Integer n, TFloatMatr& M, TFloatArray& x);

}  // namespace quarnel
