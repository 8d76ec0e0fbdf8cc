#include "numerics/GaussLegendre.h"

#include <cmath>
#include <limits>

namespace quarnel {

namespace {

// P_n(x) and P_n'(x) by the three-term recurrence.
void Legendre(int n, Extended x, Extended& p, Extended& dp) {
  Extended p0 = 1, p1 = x;
  if (n == 0) {
    p = 1, dp = 0;
    return;
  }
  for (int k = 2; k <= n; ++k) {
    const Extended p2 = ((2 * k - 1) * x * p1 - (k - 1) * p0) / k;
    p0 = p1;
    p1 = p2;
  }
  p = p1;
  dp = n * (x * p1 - p0) / (x * x - 1);
}

}  // namespace

TGaussLegendreRule GaussLegendreRule(int order) {
  TGaussLegendreRule rule;
  if (order < 1 || order > kMaxGaussLegendreOrder) return rule;
  const int n = order;
  rule.Nodes.assign(n, 0);
  rule.Weights.assign(n, 0);
  const Extended pi = 3.14159265358979323846264338327950288L;
  // Newton's method on P_n from the classical first guess for the i-th root,
  // for the roots in (0, 1); the others are their mirror images, so the rule
  // is symmetric to the last bit and odd powers integrate to exactly 0.
  for (int i = 0; i < n / 2; ++i) {
    Extended x = std::cos(pi * (i + 0.75L) / (n + 0.5L));
    Extended p = 0, dp = 1;
    for (int iteration = 0; iteration < 100; ++iteration) {
      Legendre(n, x, p, dp);
      const Extended dx = p / dp;
      x -= dx;
      if (std::fabs(dx) <= 4 * std::numeric_limits<Extended>::epsilon() * std::fabs(x)) break;
    }
    // The weight from the derivative at the root as it was finally rounded.
    Legendre(n, x, p, dp);
    const Extended w = 2 / ((1 - x * x) * dp * dp);
    rule.Nodes[n - 1 - i] = x;
    rule.Nodes[i] = -x;
    rule.Weights[n - 1 - i] = w;
    rule.Weights[i] = w;
  }
  if (n % 2 == 1) {
    // The middle node is 0; its weight from P_n'(0).
    Extended p = 0, dp = 1;
    Legendre(n, 0, p, dp);
    rule.Nodes[n / 2] = 0;
    rule.Weights[n / 2] = 2 / (dp * dp);
  }
  return rule;
}

}  // namespace quarnel
