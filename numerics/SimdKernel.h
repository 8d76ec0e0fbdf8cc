// The frame sums of the fast mode in double precision, several frames at a
// time in the processor's widest vectors (chosen at run time: SSE4, AVX2 with
// FMA or AVX-512 on x86-64, through Highway's dynamic dispatch).
//
// Nothing here touches the model's exact sums: the frames are copied into
// doubles, and the results are approximations of the exact velocities (the
// rib formula and the proximity rule are the same, each operation rounded to
// double). The model converts them back only in its fast mode.
#pragma once

#include <cstddef>
#include <vector>

#include "numerics/MathUtils.h"

namespace quarnel {

/// The largest coordinate the kernel and the tree take, in magnitude (2^64):
/// within it every product they form stays far inside double's range (the
/// rib's denominator and error bound go as the fourth power of a distance, the
/// tree's expansions as its inverse ninth power), beyond it they overflow or
/// vanish (at 1e150 the denominator is infinite and the rib gives nothing, at
/// 1e160 the square of a distance is infinite and the sum no number). A frame
/// with a corner beyond it is not taken (TSimdFrames::Add), and a point beyond
/// it is for the caller to sum exactly.
inline constexpr double kSimdReach = 0x1p64;

/// Whether p lies beyond kSimdReach: a finite coordinate larger in magnitude
/// (a coordinate that is no number or infinite is left to the kernel, whose
/// sum is then no number as the exact sums' is).
bool BeyondSimdReach(const T3dPoint& p);

/// Closed frames of four ribs in double precision, a column per corner
/// coordinate, one for the intensity and one for the square of the frame's
/// longest rib (structure of arrays): rib k of a frame runs from corner k to
/// corner k + 1, the last back to corner 0. The columns are padded past the
/// last frame, so a vector load never leaves them.
class TSimdFrames {
 public:
  /// Columns: x, y, z of corners 0..3, the intensity, the longest rib's
  /// square.
  static constexpr std::size_t kColumns = 14;
  static constexpr std::size_t kGammaColumn = 12;
  static constexpr std::size_t kLongestRibColumn = 13;

  void Clear();
  void Reserve(std::size_t frames);
  /// Appends a frame given by its corners with intensity gamma.
  void Add(const double corners[4][3], double gamma);
  /// Appends frame if it is closed with exactly four ribs (each rib's end is
  /// the next rib's start) and no corner lies beyond kSimdReach; false,
  /// nothing appended, otherwise.
  bool Add(const TVortexFrame& frame, Extended gamma);
  std::size_t Size() const { return size_; }
  /// Column c (see kColumns), valid up to its padding.
  const double* Column(std::size_t c) const { return data_.data() + c * capacity_; }
  double Corner(std::size_t i, int k, int axis) const { return Column(static_cast<std::size_t>(3 * k + axis))[i]; }
  double Gamma(std::size_t i) const { return Column(kGammaColumn)[i]; }
  /// Puts the frames in the given order: frame i becomes frame order[i].
  void Permute(const std::vector<std::size_t>& order);

 private:
  void Grow(std::size_t capacity);
  std::vector<double> data_;
  std::size_t size_ = 0, capacity_ = 0;
};

/// Adds to v the sum over frames [begin, end) of their velocity at p times
/// their intensity, each rib by the rib formula in a form free of
/// cancellation (see SimdKernel.cpp; no velocity when every component of
/// r0 x r1 is below 1e-10 in magnitude). With h > 0 a frame with a corner
/// closer than h to p is left out, as the exact sums do; with h <= 0 every
/// frame counts.
void SimdFramesVelocity(const TSimdFrames& frames, std::size_t begin, std::size_t end, const double p[3], double h,
                        double v[3]);

/// How far a rib of this kernel may be from the exact sums' value of the same
/// rib, relative to it, before the frame is handed back (see
/// SimdFramesVelocityDecided): three orders of magnitude below the fast
/// mode's default tolerance.
///
/// The bound, for a rib from a to b at p with r1 = p - a, r2 = p - b, r0 =
/// b - a, L1 = |r1|, L2 = |r2|, S = L1 + L2, P = L1 L2, c = r0 x r1 and R
/// the largest coordinate of p in magnitude, u = 2^-53 and U = 2^-64 the
/// units of double and of the 80-bit sums, in four parts of a quarter of it
/// each:
/// - this kernel's c: rounded (r1, r2 and r0, its own products) by at most
///   6.5 u S L1, and moved by the coordinates' rounding to double by at most
///   1.75 u (R + S) S; the rib's value, which goes as c / |c|^2 at most,
///   three times as much relative to |c|: u S (21 L1 + 6 (R + S)) / |c|;
/// - this kernel's denominator (see SimdKernel.cpp): P + r1 . r2 is off by
///   at most 16 u P (the lengths, their product, the dot product, the
///   rounding of r1 and r2); beyond the rib's ends (r1 . r2 >= 0) that is a
///   few units of it, within its span it cancels down to |c|^2 / (P - r1 .
///   r2) >= |c|^2 / 2P: 32 u P^2 / |c|^2;
/// - the exact sums (the same formula as r0 . r1 / L1 - r0 . r2 / L2 over
///   s0 s1 - (r0 . r1)^2, s0 = |r0|^2, s1 = L1^2): the denominator cancels
///   to |c|^2 of terms up to s0 s1, 24 U s0 s1 / |c|^2;
/// - their numerator, S (1 - cos) of terms up to |r0| (cos of the angle
///   between r1 and r2, near 1 beyond the rib's ends), 9 U |r0| / (S (1 -
///   cos)) <= 18 U |r0| P^2 / (S |c|^2).
/// The frame is handed back when any part may exceed its quarter. All shrink
/// away from the rib's line, the last three as the square of the distance:
/// for a rib of about the size of its distance from p the band is about
/// sin(angle) < 4e-3 within the rib's span and 1e-4 beyond its ends. Frames
/// that close to a rib's line are few (on a wake, a few pairs of point and
/// frame in a million), and summing them exactly costs far less than the
/// cancellation-free form of the denominator would at every rib.
inline constexpr double kRibErrorBound = 1e-9;
inline constexpr double kDoubleUnit = 0x1p-53, kExactUnit = 0x1p-64;
inline constexpr double kRoundingScale = (kRibErrorBound / (4 * kDoubleUnit)) * (kRibErrorBound / (4 * kDoubleUnit));
inline constexpr double kSpanScale = kRibErrorBound / (128 * kDoubleUnit);
inline constexpr double kExactScale = kRibErrorBound / (4 * kExactUnit);
/// A corner distance within kProximityUnits * u * (R + 2 h) of h: the
/// proximity rule could go either way (the point and the corner rounded to
/// double, a few roundings of the distance).
inline constexpr double kProximityUnits = 4;
/// |r0 x r1| below this: within ten times the 1e-10 under which a rib gives
/// no velocity (for very short ribs); the rule could go either way.
inline constexpr double kThresholdBand = 1e-9;

/// SimdFramesVelocity, its denominator taken the cheaper way (see
/// SimdKernel.cpp), that leaves out every frame double cannot decide like
/// the exact sums, unless a corner is surely closer than h (a corner at h to
/// within rounding, a rib whose error could exceed kRibErrorBound, a rib at
/// the threshold of no velocity), and writes their indices to doubtful (room
/// for end - begin), for the caller to sum exactly; returns how many.
std::size_t SimdFramesVelocityDecided(const TSimdFrames& frames, std::size_t begin, std::size_t end, const double p[3],
                                      double h, double v[3], std::size_t* doubtful);
/// The same, the indices appended to doubtful (the room the kernel writes
/// them to is kept by each thread and only grows: a point costs no
/// allocation and no clearing of it).
void SimdFramesVelocityDecided(const TSimdFrames& frames, std::size_t begin, std::size_t end, const double p[3],
                               double h, double v[3], std::vector<std::size_t>& doubtful);

/// The same sum frame by frame in scalar double code, without the vectors:
/// for tests and benchmarks of the vector kernel.
void SimdFramesVelocityScalar(const TSimdFrames& frames, std::size_t begin, std::size_t end, const double p[3],
                              double h, double v[3]);

/// The instruction set the vector kernel runs with on this processor
/// ("AVX3" is AVX-512, "AVX2" includes FMA).
const char* SimdKernelTarget();

}  // namespace quarnel
