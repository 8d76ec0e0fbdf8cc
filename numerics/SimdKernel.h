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

#include "MathUtils.h"

namespace quarnel {

/// Closed frames of four ribs in double precision, a column per corner
/// coordinate and one for the intensity (structure of arrays): rib k of a
/// frame runs from corner k to corner k + 1, the last back to corner 0. The
/// columns are padded past the last frame, so a vector load never leaves
/// them.
class TSimdFrames {
 public:
  /// Columns: x, y, z of corners 0..3, then the intensity.
  static constexpr std::size_t kColumns = 13;
  static constexpr std::size_t kGammaColumn = 12;

  void Clear();
  void Reserve(std::size_t frames);
  /// Appends a frame given by its corners with intensity gamma.
  void Add(const double corners[4][3], double gamma);
  /// Appends frame if it is closed with exactly four ribs (each rib's end is
  /// the next rib's start); false, nothing appended, otherwise.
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
/// their intensity, each rib by the rib formula (no velocity when every
/// component of r0 x r1 is below 1e-10 in magnitude). With h > 0 a frame with
/// a corner closer than h to p is left out, as the exact sums do; with h <= 0
/// every frame counts.
void SimdFramesVelocity(const TSimdFrames& frames, std::size_t begin, std::size_t end, const double p[3], double h,
                        double v[3]);

/// Where double cannot be trusted to decide a frame as the exact sums do: a
/// corner distance within kProximityBand * h of h (the proximity rule could
/// go either way), or a rib whose |r0 x r1|^2 is below kCancellationBand *
/// |r0|^2 |r1|^2 (the point so near the rib's line that the formula's
/// denominator cancels to a few digits, or the rule of no velocity on the
/// line could go either way), or |r0 x r1| below kThresholdBand (within ten
/// times the 1e-10 under which a rib gives no velocity, for very short ribs).
inline constexpr double kProximityBand = 1e-12;
inline constexpr double kCancellationBand = 1e-6;
inline constexpr double kThresholdBand = 1e-9;

/// SimdFramesVelocity that leaves out every frame double cannot decide (see
/// kProximityBand) and writes their indices to doubtful (room for end -
/// begin), for the caller to sum exactly; returns how many.
std::size_t SimdFramesVelocityDecided(const TSimdFrames& frames, std::size_t begin, std::size_t end, const double p[3],
                                      double h, double v[3], std::size_t* doubtful);

/// The same sum frame by frame in scalar double code, without the vectors:
/// for tests and benchmarks of the vector kernel.
void SimdFramesVelocityScalar(const TSimdFrames& frames, std::size_t begin, std::size_t end, const double p[3],
                              double h, double v[3]);

/// The instruction set the vector kernel runs with on this processor
/// ("AVX3" is AVX-512, "AVX2" includes FMA).
const char* SimdKernelTarget();

}  // namespace quarnel
