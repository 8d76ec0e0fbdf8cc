#include "numerics/FrameTree.h"

#include <algorithm>
#include <cmath>

namespace quarnel {

// The expansion. A frame of intensity gamma has the vector potential
// A(x) = gamma/(4 pi) loop integral dl / |x - y| and the velocity curl A (the
// rib formula's field). With y = c + s and G(x, y) = 1 / |x - y|,
//   G(x, c + s) = sum over multi-indices k of a_k(x, c) s^k,
// a_k = D_y^k G / k! (its Taylor coefficients in y), so a cluster's
//   A_j(x) = 1/(4 pi) sum_k a_k(x, c) L_kj,  L_kj = sum gamma loop integral s^k dl_j,
// and, since d/dx_i a_k = -(k_i + 1) a_(k + e_i),
//   u_m(x) = sum_b a_b(x, c) W_bm,  W_bm = -1/(4 pi) sum_ij eps_mij b_i L_(b - e_i)j.
// L_0 is the loop integral of dl, zero for a closed frame, so the sum starts
// at |b| = 2 (the dipole). The coefficients a_b follow from the recurrence
//   |x - c|^2 n a_b = (2n - 1) sum_i (x - c)_i a_(b - e_i) - (n - 1) sum_i a_(b - 2 e_i),
// n = |b|, a_0 = 1 / |x - c| (Lindsay and Krasny's for the Taylor coefficients
// of 1/r).

namespace {

constexpr double kInvFourPi = 1.0 / (4.0 * 3.14159265358979323846);
constexpr int kP = TFrameTree::kMaxOrder;
constexpr int kQ = kP + 1;  // the highest order of a_b needed

// The number of multi-indices of degree below n.
constexpr int Offset(int n) { return n * (n + 1) * (n + 2) / 6; }
constexpr int kMoments = Offset(kP + 1);       // |k| <= kP
constexpr int kCoefficients = Offset(kQ + 1);  // |b| <= kQ
constexpr int kZero = kCoefficients;           // an index that always holds 0

// Every multi-index of degree up to kQ, by degree and, within a degree, by
// falling first and second exponent; for each its neighbours in the
// recurrence and the recurrence's factors.
struct TIndexTable {
  int e[kCoefficients][3];
  int minus1[kCoefficients][3];  ///< index of b - e_i, kZero where b_i = 0
  int minus2[kCoefficients][3];  ///< index of b - 2 e_i, kZero where b_i < 2
  double c1[kCoefficients], c2[kCoefficients];
  int index[kQ + 1][kQ + 1][kQ + 1];
  double binomial[kQ + 1][kQ + 1];

  TIndexTable() {
    int at = 0;
    for (int n = 0; n <= kQ; ++n)
      for (int i = n; i >= 0; --i)
        for (int j = n - i; j >= 0; --j) {
          const int k = n - i - j;
          e[at][0] = i, e[at][1] = j, e[at][2] = k;
          index[i][j][k] = at;
          c1[at] = n ? (2.0 * n - 1) / n : 0;
          c2[at] = n ? (n - 1.0) / n : 0;
          ++at;
        }
    for (int b = 0; b < kCoefficients; ++b)
      for (int a = 0; a < 3; ++a) {
        int m[3] = {e[b][0], e[b][1], e[b][2]};
        m[a] -= 1;
        minus1[b][a] = m[a] >= 0 ? index[m[0]][m[1]][m[2]] : kZero;
        m[a] -= 1;
        minus2[b][a] = m[a] >= 0 ? index[m[0]][m[1]][m[2]] : kZero;
      }
    for (int n = 0; n <= kQ; ++n)
      for (int k = 0; k <= n; ++k) binomial[n][k] = k == 0 || k == n ? 1 : binomial[n - 1][k - 1] + binomial[n - 1][k];
  }
};

const TIndexTable& Table() {
  static const TIndexTable table;
  return table;
}

// Gauss-Legendre's four points on [0, 1]: exact for polynomials of degree 7
// and below, so for every moment of a straight rib up to order 7.
constexpr int kGaussPoints = 4;
constexpr double kGaussNodes[kGaussPoints] = {0.5 - 0.4305681557970263, 0.5 - 0.1699905217924281,
                                              0.5 + 0.1699905217924281, 0.5 + 0.4305681557970263};
constexpr double kGaussWeights[kGaussPoints] = {0.1739274225687269, 0.3260725774312731, 0.3260725774312731,
                                                0.1739274225687269};
static_assert(kP <= 7, "four Gauss points integrate moments up to order 7");

void Cross(const double a[3], const double b[3], double r[3]) {
  r[0] = a[1] * b[2] - a[2] * b[1];
  r[1] = a[2] * b[0] - a[0] * b[2];
  r[2] = a[0] * b[1] - a[1] * b[0];
}

}  // namespace

TFrameTree::TCounts& TFrameTree::Counts() {
  thread_local TCounts counts;
  return counts;
}

void TFrameTree::Build(TSimdFrames frames, std::size_t leafSize, bool expansions) {
  frames_ = std::move(frames);
  nodes_.clear();
  original_.clear();
  treeEnd_ = 0;
  moments_.clear();
  coefficients_.clear();
  const std::size_t n = frames_.Size();
  if (n == 0) return;
  std::vector<std::size_t> index(n);
  std::vector<double> centres(3 * n), sizes(n);
  for (std::size_t i = 0; i < n; ++i) {
    index[i] = i;
    for (int a = 0; a < 3; ++a) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += frames_.Corner(i, k, a);
      centres[3 * i + a] = s / 4;
    }
    for (int k = 0; k < 4; ++k) {
      double d2 = 0;
      for (int a = 0; a < 3; ++a)
        d2 += (frames_.Corner(i, k, a) - centres[3 * i + a]) * (frames_.Corner(i, k, a) - centres[3 * i + a]);
      sizes[i] = std::max(sizes[i], std::sqrt(d2));
    }
  }
  // A frame drawn out far beyond the others' size (a wake's frame whose
  // corners were flung away) would make every cluster above it as large as
  // itself and keep them all open: such frames stay out of the tree, after
  // its frames in the tree's order, and are summed directly at every point.
  std::vector<double> sorted = sizes;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(n / 2), sorted.end());
  const double large = kLooseSize * sorted[n / 2];
  std::stable_partition(index.begin(), index.end(), [&](std::size_t i) { return !(sizes[i] > large); });
  treeEnd_ = 0;
  while (treeEnd_ < n && !(sizes[index[treeEnd_]] > large)) ++treeEnd_;
  nodes_.reserve(2 * (n / std::max<std::size_t>(leafSize, 1) + 1));
  if (treeEnd_ > 0) BuildNode(index, centres, 0, treeEnd_, std::max<std::size_t>(leafSize, 1));
  // index[j] is the frame at place j of the tree's order.
  std::vector<std::size_t> place(n);
  for (std::size_t j = 0; j < n; ++j) place[index[j]] = j;
  frames_.Permute(place);
  original_ = std::move(index);
  if (expansions) ComputeExpansions();
}

void TFrameTree::ComputeExpansions() {
  if (nodes_.empty() || !coefficients_.empty()) return;
  // The moments, from the leaves up (a child's index is above its parent's):
  // a leaf's integrated along its ribs, a parent's shifted from its children
  // by the binomial expansion of (s + d)^k, d the child's centre less the
  // parent's.
  const TIndexTable& t = Table();
  moments_.assign(nodes_.size() * kMoments * 3, 0.0);
  for (std::size_t at = nodes_.size(); at-- > 0;) {
    const TNode& node = nodes_[at];
    double* L = moments_.data() + at * kMoments * 3;
    if (node.child[0] == 0) {
      LeafMoments(node, L);
      continue;
    }
    for (std::size_t child : node.child) {
      const TNode& c = nodes_[child];
      const double* from = moments_.data() + child * kMoments * 3;
      double powers[3][kP + 1];
      for (int a = 0; a < 3; ++a) {
        powers[a][0] = 1;
        for (int k = 1; k <= kP; ++k) powers[a][k] = powers[a][k - 1] * (c.c[a] - node.c[a]);
      }
      for (int k = 0; k < kMoments; ++k) {
        const int* e = t.e[k];
        for (int l0 = 0; l0 <= e[0]; ++l0)
          for (int l1 = 0; l1 <= e[1]; ++l1)
            for (int l2 = 0; l2 <= e[2]; ++l2) {
              const double f = t.binomial[e[0]][l0] * t.binomial[e[1]][l1] * t.binomial[e[2]][l2] *
                               powers[0][e[0] - l0] * powers[1][e[1] - l1] * powers[2][e[2] - l2];
              const int l = t.index[l0][l1][l2];
              for (int j = 0; j < 3; ++j) L[3 * k + j] += f * from[3 * l + j];
            }
      }
    }
  }
  // The velocity coefficients W_bm of every node.
  coefficients_.assign(nodes_.size() * kCoefficients * 3, 0.0);
  for (std::size_t at = 0; at < nodes_.size(); ++at) {
    const double* L = moments_.data() + at * kMoments * 3;
    double* W = coefficients_.data() + at * kCoefficients * 3;
    for (int b = Offset(2); b < kCoefficients; ++b)
      for (int i = 0; i < 3; ++i) {
        if (t.e[b][i] == 0) continue;
        const double* l = L + 3 * t.minus1[b][i];
        const double f = -kInvFourPi * t.e[b][i];
        // eps_mij l_j: the cross product e_i x l.
        const int j = (i + 1) % 3, k = (i + 2) % 3;
        W[3 * b + k] += f * l[j];
        W[3 * b + j] -= f * l[k];
      }
  }
}

void TFrameTree::LeafMoments(const TNode& node, double* L) const {
  const TIndexTable& t = Table();
  for (std::size_t f = node.begin; f < node.end; ++f) {
    const double g = frames_.Gamma(f);
    for (int k = 0; k < 4; ++k) {
      const int e = (k + 1) & 3;
      double a[3], d[3];
      for (int x = 0; x < 3; ++x) {
        a[x] = frames_.Corner(f, k, x) - node.c[x];
        d[x] = frames_.Corner(f, e, x) - frames_.Corner(f, k, x);
      }
      for (int q = 0; q < kGaussPoints; ++q) {
        double powers[3][kP + 1];
        for (int x = 0; x < 3; ++x) {
          powers[x][0] = 1;
          const double s = a[x] + kGaussNodes[q] * d[x];
          for (int n = 1; n <= kP; ++n) powers[x][n] = powers[x][n - 1] * s;
        }
        const double w = g * kGaussWeights[q];
        const double wd[3] = {w * d[0], w * d[1], w * d[2]};
        for (int m = 0; m < kMoments; ++m) {
          const double mono = powers[0][t.e[m][0]] * powers[1][t.e[m][1]] * powers[2][t.e[m][2]];
          for (int x = 0; x < 3; ++x) L[3 * m + x] += mono * wd[x];
        }
      }
    }
  }
}

std::size_t TFrameTree::BuildNode(std::vector<std::size_t>& index, std::vector<double>& centres, std::size_t begin,
                                  std::size_t end, std::size_t leafSize) {
  const std::size_t at = nodes_.size();
  nodes_.push_back(TNode{});
  TNode node{};
  node.begin = begin;
  node.end = end;
  double lo[3] = {centres[3 * index[begin]], centres[3 * index[begin] + 1], centres[3 * index[begin] + 2]};
  double hi[3] = {lo[0], lo[1], lo[2]};
  for (std::size_t j = begin; j < end; ++j)
    for (int a = 0; a < 3; ++a) {
      node.c[a] += centres[3 * index[j] + a];
      lo[a] = std::min(lo[a], centres[3 * index[j] + a]);
      hi[a] = std::max(hi[a], centres[3 * index[j] + a]);
    }
  for (int a = 0; a < 3; ++a) node.c[a] /= static_cast<double>(end - begin);
  for (std::size_t j = begin; j < end; ++j) {
    const std::size_t f = index[j];
    double a[4][3], mid[3] = {0, 0, 0}, moment[3] = {0, 0, 0};
    for (int k = 0; k < 4; ++k)
      for (int d = 0; d < 3; ++d) {
        a[k][d] = frames_.Corner(f, k, d);
        mid[d] += a[k][d] / 4;
      }
    for (int k = 0; k < 4; ++k) {
      const double dc[3] = {a[k][0] - node.c[0], a[k][1] - node.c[1], a[k][2] - node.c[2]};
      node.radius = std::max(node.radius, std::sqrt(dc[0] * dc[0] + dc[1] * dc[1] + dc[2] * dc[2]));
      // The vector area as the sum of the triangles (mid, corner k, corner k + 1).
      const int e = (k + 1) & 3;
      const double u[3] = {a[k][0] - mid[0], a[k][1] - mid[1], a[k][2] - mid[2]};
      const double w[3] = {a[e][0] - mid[0], a[e][1] - mid[1], a[e][2] - mid[2]};
      double area[3];
      Cross(u, w, area);
      for (int i = 0; i < 3; ++i) moment[i] += 0.5 * area[i];
    }
    node.s +=
        std::fabs(frames_.Gamma(f)) * std::sqrt(moment[0] * moment[0] + moment[1] * moment[1] + moment[2] * moment[2]);
    double perimeter = 0;
    for (int k = 0; k < 4; ++k) {
      const int e = (k + 1) & 3;
      const double d[3] = {a[e][0] - a[k][0], a[e][1] - a[k][1], a[e][2] - a[k][2]};
      perimeter += std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    }
    node.perimeter += std::fabs(frames_.Gamma(f)) * perimeter;
  }
  if (end - begin > leafSize) {
    int axis = 0;
    for (int a = 1; a < 3; ++a)
      if (hi[a] - lo[a] > hi[axis] - lo[axis]) axis = a;
    const std::size_t half = begin + (end - begin) / 2;
    std::nth_element(index.begin() + static_cast<std::ptrdiff_t>(begin),
                     index.begin() + static_cast<std::ptrdiff_t>(half),
                     index.begin() + static_cast<std::ptrdiff_t>(end),
                     [&](std::size_t l, std::size_t r) { return centres[3 * l + axis] < centres[3 * r + axis]; });
    node.child[0] = BuildNode(index, centres, begin, half, leafSize);
    node.child[1] = BuildNode(index, centres, half, end, leafSize);
  }
  nodes_[at] = node;
  return at;
}

double TFrameTree::ClusterErrorEstimate(double s, double radius, double d, int order) {
  const double ratio = radius / d;
  if (ratio >= 1) return HUGE_VAL;
  return 0.1 * s * std::pow(ratio, order) / (d * d * d) / (1 - ratio);
}

void TFrameTree::Expansion(std::size_t node, const double p[3], int order, double v[3]) const {
  const TIndexTable& t = Table();
  const TNode& n = nodes_[node];
  const double r[3] = {p[0] - n.c[0], p[1] - n.c[1], p[2] - n.c[2]};
  const double ir2 = 1.0 / (r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
  double a[kCoefficients + 1];
  a[0] = std::sqrt(ir2);
  a[kZero] = 0;
  const int last = Offset(order + 2);
  for (int b = 1; b < last; ++b) {
    const int* m1 = t.minus1[b];
    const int* m2 = t.minus2[b];
    a[b] =
        (t.c1[b] * (r[0] * a[m1[0]] + r[1] * a[m1[1]] + r[2] * a[m1[2]]) - t.c2[b] * (a[m2[0]] + a[m2[1]] + a[m2[2]])) *
        ir2;
  }
  const double* W = coefficients_.data() + node * kCoefficients * 3;
  double u[3] = {0, 0, 0};
  for (int b = Offset(2); b < last; ++b)
    for (int m = 0; m < 3; ++m) u[m] += a[b] * W[3 * b + m];
  for (int m = 0; m < 3; ++m) v[m] += u[m];
}

void TFrameTree::Direct(std::size_t begin, std::size_t end, const double p[3], double h, double v[3],
                        std::vector<std::size_t>* doubtful) const {
  if (begin >= end) return;
  Counts().direct += end - begin;
  if (coreDelta_ > 0 && doubtful) {
    // With a core every frame summed directly is the caller's.
    for (std::size_t j = begin; j < end; ++j) doubtful->push_back(original_[j]);
    return;
  }
  if (!doubtful) {
    SimdFramesVelocity(frames_, begin, end, p, h, v);
    return;
  }
  const std::size_t at = doubtful->size();
  SimdFramesVelocityDecided(frames_, begin, end, p, h, v, *doubtful);
  for (std::size_t j = at; j < doubtful->size(); ++j) (*doubtful)[j] = original_[(*doubtful)[j]];
}

int TFrameTree::Accept(const TNode& node, const double p[3], double h, double theta, double clusterError, int order,
                       double& e) const {
  const double dx = p[0] - node.c[0], dy = p[1] - node.c[1], dz = p[2] - node.c[2];
  const double dist = std::sqrt(dx * dx + dy * dy + dz * dz);
  e = 0;
  if (!(node.radius < theta * dist && dist - node.radius > h)) return 0;
  // With a core, the bound of what the core would change (see SetCore).
  double coreBound = 0;
  if (coreDelta_ > 0) {
    const double D = dist - node.radius;
    coreBound = node.perimeter * coreDelta_ / (8 * 3.14159265358979323846 * D * D * D);
    if (!(coreBound <= clusterError)) return 0;
  }
  if (clusterError <= 0) return order;
  // The estimate falls by R/d with each order: the highest order's decides
  // whether any fits, then the lowest that fits is taken.
  const double ratio = node.radius / dist;
  e = ClusterErrorEstimate(node.s, node.radius, dist, order);
  if (!(e <= clusterError)) return 0;
  int use = order;
  while (use > 1 && e / ratio <= clusterError) {
    e /= ratio;
    --use;
  }
  e += coreBound;
  return use;
}

double TFrameTree::Work(const double p[3], double h, double theta, double clusterError) const {
  const std::size_t n = frames_.Size();
  if (nodes_.empty() || theta <= 0) return static_cast<double>(n);
  double work = static_cast<double>(n - treeEnd_);
  std::size_t stack[128];
  std::size_t top = 0;
  stack[top++] = 0;
  while (top) {
    const TNode& node = nodes_[stack[--top]];
    double e = 0;
    if (const int use = Accept(node, p, h, theta, clusterError, kMaxOrder, e)) {
      work += Offset(use + 2);
    } else if (node.child[0] == 0) {
      work += static_cast<double>(node.end - node.begin);
    } else {
      stack[top++] = node.child[1];
      stack[top++] = node.child[0];
    }
  }
  return work;
}

double TFrameTree::Sum(const double p[3], double h, double theta, double clusterError, int order, double v[3],
                       std::vector<std::size_t>* doubtful) const {
  const std::size_t n = frames_.Size();
  if (nodes_.empty()) {
    Direct(treeEnd_, n, p, h, v, doubtful);
    return 0;
  }
  if (coefficients_.empty()) theta = 0;  // built without expansions
  if (theta <= 0) {
    // Every leaf opened: all frames in one run, as the traversal would give.
    Direct(0, n, p, h, v, doubtful);
    return 0;
  }
  double estimate = 0;
  std::size_t stack[128];
  std::size_t top = 0;
  stack[top++] = 0;
  // Leaves next to each other in the tree's order are summed in one call.
  std::size_t runBegin = 0, runEnd = 0;
  while (top) {
    const std::size_t at = stack[--top];
    const TNode& node = nodes_[at];
    double e = 0;
    if (const int use = Accept(node, p, h, theta, clusterError, order, e)) {
      estimate += e;
      Expansion(at, p, use, v);
      ++Counts().expanded;
      continue;
    }
    if (node.child[0] == 0) {
      if (node.begin != runEnd) {
        Direct(runBegin, runEnd, p, h, v, doubtful);
        runBegin = node.begin;
      }
      runEnd = node.end;
      continue;
    }
    stack[top++] = node.child[1];
    stack[top++] = node.child[0];
  }
  // The frames outside the tree follow its last leaf in the tree's order.
  if (runEnd == treeEnd_) {
    Direct(runBegin, n, p, h, v, doubtful);
  } else {
    Direct(runBegin, runEnd, p, h, v, doubtful);
    Direct(treeEnd_, n, p, h, v, doubtful);
  }
  return estimate;
}

double TFrameTree::Velocity(const double p[3], double h, double theta, double clusterError, double v[3],
                            std::vector<std::size_t>* doubtful) const {
  return Sum(p, h, theta, clusterError, kMaxOrder, v, doubtful);
}

void TFrameTree::VelocityOfOrder(const double p[3], double h, double theta, int order, double v[3]) const {
  Sum(p, h, theta, 0, std::clamp(order, 1, kMaxOrder), v, nullptr);
}

}  // namespace quarnel
