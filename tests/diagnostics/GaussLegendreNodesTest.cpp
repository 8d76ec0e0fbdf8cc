// The Gauss-Legendre nodes and weights against sources that share nothing
// with the rule's Newton iteration: a table of values to 24 digits, the
// eigenvalues of the Jacobi matrix of the Legendre polynomials (by Sturm
// bisection), and the Christoffel sum for the weight at a node.
//
// The weights are held to a relative error of eps * (n + 1 / (1 - x^2)): n for
// the rounding of a three-term recurrence of length n, 1 / (1 - x^2) for the
// cancellation in 1 - x^2 that any weight formula with that factor suffers near
// the ends. The rule stays within 0.61 of that bound at every order; a weight
// taken from the derivative of an earlier Newton iterate instead of the final
// node breaks it at several orders (7, 9, 15, 35, 47, ...).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "numerics/GaussLegendre.h"

using namespace quarnel;

namespace {

const Extended kEps = std::numeric_limits<Extended>::epsilon();

Extended WeightTolerance(int n, Extended x) { return kEps * (n + 1 / (1 - x * x)); }

// Nodes and weights of the orders below, printed to 24 digits by
//   import mpmath; mpmath.mp.dps = 50
//   r = mpmath.findroot(lambda t: mpmath.legendre(n, t), cos(pi (i + 0.75) / (n + 0.5)))
//   w = 2 / ((1 - r^2) mpmath.diff(lambda t: mpmath.legendre(n, t), r)^2)
// (mpmath evaluates P_n as a hypergeometric series, not by the recurrence);
// they agree with the published tables to the digits those give. Only the
// nodes in [0, 1) are listed; the others are their mirror images.
struct TTabulated {
  int order;
  Extended node, weight;
};
const TTabulated kTable[] = {
    {2, 0.577350269189625764509149L, 1.00000000000000000000000L},
    {3, 0.0L, 0.888888888888888888888889L},
    {3, 0.774596669241483377035853L, 0.555555555555555555555556L},
    {5, 0.0L, 0.568888888888888888888889L},
    {5, 0.538469310105683091036314L, 0.478628670499366468041292L},
    {5, 0.906179845938663992797627L, 0.236926885056189087514264L},
    {8, 0.183434642495649804939476L, 0.362683783378361982965150L},
    {8, 0.525532409916328985817739L, 0.313706645877887287337962L},
    {8, 0.796666477413626739591554L, 0.222381034453374470544356L},
    {8, 0.960289856497536231683561L, 0.101228536290376259152531L},
    {9, 0.0L, 0.330239355001259763164525L},
    {9, 0.324253423403808929038538L, 0.312347077040002840068630L},
    {9, 0.613371432700590397308702L, 0.260610696402935462318743L},
    {9, 0.836031107326635794299430L, 0.180648160694857404058472L},
    {9, 0.968160239507626089835576L, 0.0812743883615744119718922L},
    {20, 0.0765265211334973337546404L, 0.152753387130725850698084L},
    {20, 0.227785851141645078080496L, 0.149172986472603746787829L},
    {20, 0.373706088715419560672548L, 0.142096109318382051329298L},
    {20, 0.510867001950827098004364L, 0.131688638449176626898494L},
    {20, 0.636053680726515025452837L, 0.118194531961518417312377L},
    {20, 0.746331906460150792614305L, 0.101930119817240435036750L},
    {20, 0.839116971822218823394529L, 0.0832767415767047487247581L},
    {20, 0.912234428251325905867752L, 0.0626720483341090635695065L},
    {20, 0.963971927277913791267666L, 0.0406014298003869413310400L},
    {20, 0.993128599185094924786122L, 0.0176140071391521183118620L},
};

// The number of eigenvalues below lambda of the symmetric tridiagonal Jacobi
// matrix of the Legendre polynomials (zero diagonal, off-diagonal
// k / sqrt(4k^2 - 1)), by the signs of the pivots of J - lambda I.
int EigenvaluesBelow(int n, Extended lambda) {
  int count = 0;
  Extended d = -lambda;
  if (d < 0) ++count;
  for (int k = 1; k < n; ++k) {
    const Extended b2 = Extended(k) * k / (Extended(4) * k * k - 1);
    if (d == 0) d = kEps * kEps;  // step past an exact zero pivot
    d = -lambda - b2 / d;
    if (d < 0) ++count;
  }
  return count;
}

// The i-th smallest eigenvalue, by bisection until the bracket cannot shrink.
Extended JacobiEigenvalue(int n, int i) {
  Extended lo = -1, hi = 1;
  for (;;) {
    const Extended mid = (lo + hi) / 2;
    if (mid <= lo || mid >= hi) return mid;
    (EigenvaluesBelow(n, mid) > i ? hi : lo) = mid;
  }
}

// The weight at x as 2 / sum_{k<n} (2k + 1) P_k(x)^2 (the Christoffel
// function of the Legendre polynomials): a sum of positive terms, with no
// derivative and no 1 - x^2 in it.
Extended ChristoffelWeight(int n, Extended x) {
  Extended sum = 1, previous = 1, current = x;
  for (int k = 1; k < n; ++k) {
    sum += (2 * k + 1) * current * current;
    const Extended next = ((2 * k + 1) * x * current - k * previous) / (k + 1);
    previous = current;
    current = next;
  }
  return 2 / sum;
}

}  // namespace

TEST(GaussLegendreNodes, MatchTheTabulatedValues) {
  for (const TTabulated& t : kTable) {
    const TGaussLegendreRule rule = GaussLegendreRule(t.order);
    const int n = t.order;
    // The table's node as index i >= n / 2 of the ascending rule.
    int i = n / 2;
    while (i < n && rule.Nodes[i] < t.node - 1e-6L) ++i;
    ASSERT_LT(i, n) << "order " << n << ", node " << (double)t.node;
    EXPECT_LE(std::fabs(rule.Nodes[i] - t.node), 2 * kEps * t.node) << "order " << n << ", node " << i;
    EXPECT_LE(std::fabs(rule.Weights[i] - t.weight), WeightTolerance(n, t.node) * t.weight)
        << "order " << n << ", node " << i << ": " << (double)((rule.Weights[i] - t.weight) / t.weight);
  }
}

TEST(GaussLegendreNodes, AreTheEigenvaluesOfTheJacobiMatrix) {
  for (int n = 1; n <= kMaxGaussLegendreOrder; ++n) {
    const TGaussLegendreRule rule = GaussLegendreRule(n);
    ASSERT_EQ(rule.Nodes.size(), static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      // Bisection on the pivot signs finds an eigenvalue to within a few
      // rounding errors of the matrix norm (1), absolutely.
      const Extended eigenvalue = JacobiEigenvalue(n, i);
      EXPECT_LE(std::fabs(rule.Nodes[i] - eigenvalue), 8 * kEps)
          << "order " << n << ", node " << i << ": " << (double)(rule.Nodes[i] - eigenvalue);
    }
  }
}

TEST(GaussLegendreNodes, WeightsAreTheChristoffelSumsAtTheirNodes) {
  for (int n = 1; n <= kMaxGaussLegendreOrder; ++n) {
    const TGaussLegendreRule rule = GaussLegendreRule(n);
    Extended total = 0;
    for (int i = 0; i < n; ++i) {
      const Extended x = rule.Nodes[i], expected = ChristoffelWeight(n, x);
      EXPECT_LE(std::fabs(rule.Weights[i] - expected), WeightTolerance(n, x) * expected)
          << "order " << n << ", node " << i << ": relative "
          << (double)((rule.Weights[i] - expected) / expected / WeightTolerance(n, x)) << " of the bound";
      total += rule.Weights[i];
    }
    // The weights integrate the constant 1 over [-1, 1].
    EXPECT_LE(std::fabs(total - 2), 4 * n * kEps) << "order " << n << ": " << (double)(total - 2);
  }
}
