// The Gauss-Legendre rule against exact integrals of polynomials: a rule of
// order n integrates x^d over [-1, 1] exactly for every d <= 2n - 1 (up to
// rounding) and not for d = 2n.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "numerics/GaussLegendre.h"

using namespace quarnel;

namespace {

Extended Power(Extended x, int d) {
  Extended p = 1;
  for (int k = 0; k < d; ++k) p *= x;
  return p;
}

// The rule's value of the integral of x^d and the sum of the absolute terms,
// the scale of its rounding error.
void Apply(const TGaussLegendreRule& rule, int d, Extended& value, Extended& scale) {
  value = 0, scale = 0;
  for (std::size_t i = 0; i < rule.Nodes.size(); ++i) {
    value += rule.Weights[i] * Power(rule.Nodes[i], d);
    scale += std::fabs(rule.Weights[i] * Power(rule.Nodes[i], d));
  }
}

Extended ExactMonomial(int d) { return d % 2 ? Extended(0) : Extended(2) / Extended(d + 1); }

const Extended kEps = std::numeric_limits<Extended>::epsilon();

}  // namespace

class GaussLegendreOrder : public ::testing::TestWithParam<int> {};

TEST_P(GaussLegendreOrder, IntegratesMonomialsUpToDegreeTwoOrderMinusOneExactly) {
  const int n = GetParam();
  const TGaussLegendreRule rule = GaussLegendreRule(n);
  ASSERT_EQ(rule.Nodes.size(), static_cast<std::size_t>(n));
  ASSERT_EQ(rule.Weights.size(), static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    EXPECT_GT(rule.Nodes[i], -1);
    EXPECT_LT(rule.Nodes[i], 1);
    EXPECT_GT(rule.Weights[i], 0);
    if (i > 0) {
      EXPECT_LT(rule.Nodes[i - 1], rule.Nodes[i]);
    }
    // Mirrored to the last bit.
    EXPECT_EQ(rule.Nodes[i], -rule.Nodes[n - 1 - i]);
    EXPECT_EQ(rule.Weights[i], rule.Weights[n - 1 - i]);
  }
  for (int d = 0; d <= 2 * n - 1; ++d) {
    Extended value, scale;
    Apply(rule, d, value, scale);
    EXPECT_LE(std::fabs(value - ExactMonomial(d)), 8 * n * kEps * scale)
        << "order " << n << ", x^" << d << ": " << (double)(value - ExactMonomial(d));
  }
  // Degree 2n is beyond the rule: its error is far above rounding for the
  // orders where it can still be told apart from rounding.
  if (n <= 12) {
    Extended value, scale;
    Apply(rule, 2 * n, value, scale);
    EXPECT_GT(std::fabs(value - ExactMonomial(2 * n)), 1000 * n * kEps * scale) << "order " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Orders, GaussLegendreOrder, ::testing::Values(1, 2, 3, 4, 5, 8, 11, 16, 24, 32, 47, 64));

TEST(GaussLegendre, TensorProductIntegratesPolynomialsOverARectangleExactly) {
  // p(y, z) = sum of c_ab y^a z^b over a, b <= 2n - 1 on [-h, h] x [-w, w], by
  // the same scaled tensor product the flux uses, against the exact value.
  const int n = 4;
  const TGaussLegendreRule rule = GaussLegendreRule(n);
  const Extended h = 0.2L, w = 0.35L;
  for (int a = 0; a <= 2 * n - 1; ++a) {
    for (int b = 0; b <= 2 * n - 1; ++b) {
      Extended sum = 0, scale = 0;
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
          const Extended term = ((h * rule.Weights[i]) * (w * rule.Weights[j])) *
                                (Power(h * rule.Nodes[i], a) * Power(w * rule.Nodes[j], b));
          sum = sum + term;
          scale += std::fabs(term);
        }
      const Extended exact =
          (a % 2 || b % 2) ? Extended(0) : (2 * Power(h, a + 1) / (a + 1)) * (2 * Power(w, b + 1) / (b + 1));
      EXPECT_LE(std::fabs(sum - exact), 64 * kEps * scale) << "y^" << a << " z^" << b;
    }
  }
}

TEST(GaussLegendre, OrdersOutOfRangeGiveAnEmptyRule) {
  for (const int order : {0, -1, kMaxGaussLegendreOrder + 1}) {
    const TGaussLegendreRule rule = GaussLegendreRule(order);
    EXPECT_TRUE(rule.Nodes.empty() && rule.Weights.empty()) << order;
  }
}
