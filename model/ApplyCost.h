// What an apply of new parameters costs, and how far along one is.
//
// The cost model counts the two heavy parts of the rebuild: the assembly
// evaluates the velocity of every bound frame at every calc point (n^2 frame
// evaluations of four ribs each), and the elimination of the n x n system
// makes about n^3 / 3 multiply-adds. Each part's seconds are its count times
// a constant measured on a development machine (see docs/performance.md), divided by
// the worker threads. The memory is that of the intensity system, which the
// apply refuses beforehand when the machine cannot hold it.
#pragma once

#include <cstddef>

#include "runtime/Progress.h"

namespace quarnel {

/// Seconds of one frame evaluation at one calc point on one thread.
inline constexpr double kSecondsPerFrameEvaluation = 5.0e-7;
/// Seconds of one multiply-add of the elimination on one thread.
inline constexpr double kSecondsPerEliminationUpdate = 6.0e-9;

/// Bytes the intensity system of n frames needs at the least: the n x (n + 1)
/// augmented matrix, the kept assembled columns and eliminated rows, and the
/// multipliers of the elimination (half a matrix).
long double SystemBytes(long double n);

/// Estimated seconds of the assembly and of the elimination of n frames on
/// `threads` threads.
double AssemblySeconds(double n, int threads);
double EliminationSeconds(double n, int threads);

/// The estimate of one apply: its frame count, the seconds it will take (0
/// when the kept system serves) and the memory of its system.
struct TApplyCost {
  double Frames = 0;
  double Seconds = 0;
  long double Bytes = 0;
};

/// Joins the progress of an apply's parts (the assembly, then the
/// elimination, each only when it runs) into one fraction of the whole,
/// weighted by the cost model, and passes it to the caller's callback.
class TApplyMeter {
 public:
  TApplyMeter(const TProgressCallback& callback, double n, bool assemble, bool eliminate);
  /// The share of the assembly done; false when the callback cancels.
  bool Assembly(double fraction);
  /// The share of the elimination done; false when the callback cancels.
  bool Elimination(double fraction);
  /// Reports the whole apply done (1); false when the callback cancels.
  bool Done();

 private:
  bool Report(double fraction);

  const TProgressCallback& callback_;
  double assemblyShare_ = 0;  ///< the assembly's part of the whole, 0 to 1
  double last_ = 0;
};

}  // namespace quarnel
