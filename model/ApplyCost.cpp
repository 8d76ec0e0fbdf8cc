/*
 * Estimates memory and time for n frames and merges the progress of the two phases into one
 * fraction. The constructor fixes their weights; Assembly, Elimination and Done then all go
 * through Report.
 */
#include "model/ApplyCost.h"

#include <algorithm>

#include "numerics/MathUtils.h"

namespace quarnel {

long double SystemBytes(long double n) { return 3.5L * n * (n + 1.0L) * static_cast<long double>(sizeof(Extended)); }

double AssemblySeconds(double n, int threads) { return kSecondsPerFrameEvaluation * n * n / std::max(1, threads); }

double EliminationSeconds(double n, int threads) {
  return kSecondsPerEliminationUpdate * n * n * n / 3.0 / std::max(1, threads);
}

// Keeps a reference to the callback, which must outlive the meter.
TApplyMeter::TApplyMeter(const TProgressCallback& callback, double n, bool assemble, bool eliminate)
    : callback_(callback) {
  const double a = assemble ? AssemblySeconds(n, 1) : 0.0;
  const double e = eliminate ? EliminationSeconds(n, 1) : 0.0;
  // With n = 1000 and both parts, 0.5 s and 2 s give 0.2, so a half-done elimination reports 0.6.
  // With neither part, the test avoids 0 / 0.
  assemblyShare_ = a + e > 0 ? a / (a + e) : 0.0;
}

bool TApplyMeter::Assembly(double fraction) { return Report(assemblyShare_ * fraction); }

bool TApplyMeter::Elimination(double fraction) { return Report(assemblyShare_ + (1.0 - assemblyShare_) * fraction); }

bool TApplyMeter::Done() { return Report(1.0); }

bool TApplyMeter::Report(double fraction) {
  // Rounding may make a later share a hair smaller; what is reported never
  // goes back, and never passes 1.
  last_ = std::min(1.0, std::max(last_, fraction));
  return !callback_ || callback_(last_);
}

}  // namespace quarnel
