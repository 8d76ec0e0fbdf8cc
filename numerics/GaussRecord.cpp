/*
 * Factorises a coefficient matrix once and then solves for right-hand sides from the stored
 * record. Elimination works in the record's own copy of the rows, which ends up as the triangle
 * that back-substitution reads. The multipliers lie in one flat array, step after step, and the
 * replay walks it with a single running pointer, so both loops must keep the same order.
 */
#include "numerics/GaussRecord.h"

#include <utility>

namespace quarnel {

void GaussRecordElimination(Integer n, const TFloatMatr& M, TGaussRecord& rec, const TParallelFor& parallelFor,
                            const TProgressCallback& progress) {
  rec.n = n;
  rec.steps = 0;
  rec.pivots.clear();
  rec.factors.clear();
  const std::size_t un = static_cast<std::size_t>(n);
  rec.rows.resize(un);
  // Only the first n columns are copied, so a right-hand side column in M stays out of the record.
  for (std::size_t i = 0; i < un; ++i) rec.rows[i].assign(M[i].begin(), M[i].begin() + static_cast<std::ptrdiff_t>(un));
  rec.pivots.reserve(un);
  rec.factors.reserve(un * (un > 0 ? un - 1 : 0) / 2);

  TFloatMatr& A = rec.rows;
  for (Integer k = 0; k < n; ++k) {
    // The pivot search of GaussSolve: the first row with the largest magnitude.
    Integer pivot = k;
    Extended pivotMagnitude = std::fabs(A[static_cast<std::size_t>(k)][static_cast<std::size_t>(k)]);
    for (Integer i = k + 1; i < n; ++i) {
      const Extended magnitude = std::fabs(A[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)]);
      if (magnitude > pivotMagnitude) {
        pivot = i;
        pivotMagnitude = magnitude;
      }
    }
    if (pivotMagnitude < kTinyThreshold) return;  // steps stays k: singular
    // Multipliers of earlier steps are not permuted along with the rows, because the replay
    // interleaves exchanges and updates in this same order.
    if (pivot != k) std::swap(A[static_cast<std::size_t>(k)], A[static_cast<std::size_t>(pivot)]);
    rec.pivots.push_back(pivot);

    const std::size_t uk = static_cast<std::size_t>(k);
    const TFloatArray& rowK = A[uk];
    const std::size_t base = rec.factors.size();
    const std::size_t below = un - uk - 1;
    // Sized before the rows are handed out, so each call writes its own slot and the pointer stays
    // valid.
    rec.factors.resize(base + below);
    Extended* factors = rec.factors.data() + base;
    auto eliminateRow = [&](std::size_t r) {
      TFloatArray& rowI = A[uk + 1 + r];
      // Taken before the loop, whose first pass overwrites rowI[uk].
      const Extended f = -rowI[uk] / rowK[uk];
      factors[r] = f;
      Extended* dst = rowI.data();
      const Extended* src = rowK.data();
      for (std::size_t j = uk; j < un; ++j) dst[j] = src[j] * f + dst[j];
    };
    // Each row below depends only on itself and the pivot row; spreading them
    // over threads changes no bit. Small steps are not worth the hand-over.
    if (parallelFor && below * (un - uk) >= 8192) {
      // For n = 100, step 0 updates 99 * 100 = 9900 entries and comes here; step 10, with 89 * 90
      // = 8010, runs in order.
      parallelFor(below, eliminateRow);
    } else {
      for (std::size_t r = 0; r < below; ++r) eliminateRow(r);
    }
    rec.steps = k + 1;
    if (progress) {
      // Step k costs about (n - k)^2; the steps so far, about n^3 - (n - k - 1)^3.
      const double left = static_cast<double>(below) / static_cast<double>(un);
      if (!progress(1.0 - left * left * left)) throw ECancelled();
    }
  }
}

std::int16_t GaussReplay(const TGaussRecord& rec, TFloatArray& rhs, TFloatArray& x) {
  const std::size_t un = static_cast<std::size_t>(rec.n);
  const Extended* factors = rec.factors.data();
  for (std::size_t k = 0; k < static_cast<std::size_t>(rec.steps); ++k) {
    const std::size_t pivot = static_cast<std::size_t>(rec.pivots[k]);
    if (pivot != k) std::swap(rhs[k], rhs[pivot]);
    const Extended rk = rhs[k];
    for (std::size_t i = k + 1; i < un; ++i) rhs[i] = rk * *factors++ + rhs[i];
  }
  // Tested only after the recorded steps have run, so rhs is already partly eliminated when -1 is
  // returned.
  if (!rec.Solvable()) return -1;
  // Runs from the last row up, since row k needs every x[j] with j > k; x must already hold n
  // entries.
  for (std::size_t k = un; k-- > 0;) {
    const Extended* row = rec.rows[k].data();
    Extended s = 0;
    for (std::size_t j = k + 1; j < un; ++j) s = row[j] * x[j] + s;
    x[k] = (rhs[k] - s) / row[k];
  }
  return 0;
}

}  // namespace quarnel
