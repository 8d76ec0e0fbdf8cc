// Gaussian elimination split into the part that depends on the coefficients
// alone and the part that depends on the right-hand side.
//
// In GaussSolve the pivot rows and the multipliers f are chosen from the
// coefficient columns only; the right-hand side column merely undergoes the
// same row exchanges and updates. GaussRecordElimination eliminates the
// coefficients once and records those choices; GaussReplay then applies them
// to any right-hand side and back-substitutes. Together they give, bit for
// bit, the result of GaussSolve on the augmented matrix and the same
// eliminated matrix, in O(n^2) per new right-hand side instead of O(n^3).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "numerics/MathUtils.h"
#include "runtime/Progress.h"

namespace quarnel {

/// Runs body(i) once for every i in [0, count), in any order and on any
/// threads; returns when all calls have returned. Empty: run them in order.
using TParallelFor = std::function<void(std::size_t count, const std::function<void(std::size_t)>& body)>;

/// What the elimination of one coefficient matrix did.
struct TGaussRecord {
  Integer n = 0;
  /// Elimination steps completed: n on success; on a pivot below the
  /// threshold, the step at which GaussSolve returns -1.
  Integer steps = 0;
  /// The row exchanged into position k at step k (k itself when none).
  std::vector<Integer> pivots;
  /// The multipliers f = -M[i][k] / M[k][k], step by step, i = k+1 .. n-1.
  std::vector<Extended> factors;
  /// The n coefficient columns of every row as the elimination left them
  /// (row-exchanged, upper triangular on success, partly eliminated on failure).
  TFloatMatr rows;

  bool Solvable() const { return steps == n; }
};

/// Eliminates the coefficient columns 0 .. n-1 of the first n rows of M (M
/// itself is not changed) exactly as GaussSolve would, and records it in rec.
/// Rows below each pivot are updated through parallelFor when it is given.
/// After every step progress, when given, is told the share of the
/// elimination's work done (1 - (r / n)^3 with r rows left); when it returns
/// false, ECancelled is thrown with rec partly eliminated (M is never changed).
void GaussRecordElimination(Integer n, const TFloatMatr& M, TGaussRecord& rec, const TParallelFor& parallelFor = {},
                            const TProgressCallback& progress = {});

/// Replays rec on the right-hand side rhs (n entries, changed in place into
/// the eliminated right-hand side) and back-substitutes into x. Returns 0, or
/// -1 when the recorded elimination met a singular pivot; x is then not
/// touched. The result, x and rhs are those GaussSolve gives on the augmented
/// matrix of the recorded coefficients and rhs.
std::int16_t GaussReplay(const TGaussRecord& rec, TFloatArray& rhs, TFloatArray& x);

}  // namespace quarnel
