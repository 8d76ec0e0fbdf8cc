// The Gauss-Legendre quadrature rule on [-1, 1], nodes and weights computed in
// Extended: a rule of order n integrates every polynomial of degree up to
// 2n - 1 exactly (up to rounding).
#pragma once

#include <vector>

#include "numerics/MathUtils.h"

namespace quarnel {

/// The largest order GaussLegendreRule computes.
inline constexpr int kMaxGaussLegendreOrder = 64;

struct TGaussLegendreRule {
  std::vector<Extended> Nodes;    ///< ascending, mirrored exactly about 0
  std::vector<Extended> Weights;  ///< Weights[i] belongs to Nodes[i]; symmetric
};

/// The rule of the given order, 1 to kMaxGaussLegendreOrder; an empty rule for
/// any other order.
TGaussLegendreRule GaussLegendreRule(int order);

}  // namespace quarnel
