// What the model keeps of its intensity system between time steps. The bound
// part of the influence matrix (the coefficient columns) depends only on the
// bound frames and the calc points, so it is assembled once after they
// change; its elimination depends only on those columns, so it is done once
// and replayed on every new right-hand side.
#pragma once

#include <vector>

#include "numerics/GaussRecord.h"
#include "numerics/MathUtils.h"

namespace quarnel {

struct TIntensityCache {
  /// The bound frames and calc points the columns were assembled from, bit
  /// for bit (see TFlowModel::GeometryKey).
  std::vector<Extended> key;
  /// The assembled coefficient columns, n x n; empty until assembled.
  TFloatMatr bound;
  bool assembled = false;
  /// The elimination of bound, valid when eliminated is true.
  TGaussRecord record;
  bool eliminated = false;
};

}  // namespace quarnel
