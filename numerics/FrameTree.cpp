#include "FrameTree.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kInvFourPi = 1.0 / (4.0 * 3.14159265358979323846);

void Cross(const double a[3], const double b[3], double r[3]) {
  r[0] = a[1] * b[2] - a[2] * b[1];
  r[1] = a[2] * b[0] - a[0] * b[2];
  r[2] = a[0] * b[1] - a[1] * b[0];
}

}  // namespace

// u_k = (1/4pi) [ m_i d_k d_i G(x) - q_ij d_k d_i d_j G(x) ], G = 1/|x|, x = p - c:
// the field of a dipole layer gamma * n dA over each frame's surface, with
// G(x - s) expanded about the centre to first order in the offset s.
void MultipoleVelocity(const double c[3], const double m[3], const double q[9], const double p[3], double v[3]) {
  const double x[3] = {p[0] - c[0], p[1] - c[1], p[2] - c[2]};
  const double r2 = x[0] * x[0] + x[1] * x[1] + x[2] * x[2];
  const double ir2 = 1.0 / r2;
  const double ir3 = ir2 / std::sqrt(r2);
  const double ir5 = ir3 * ir2;
  const double ir7 = ir5 * ir2;
  const double mx = m[0] * x[0] + m[1] * x[1] + m[2] * x[2];
  double qx[3], qtx[3];
  for (int i = 0; i < 3; ++i) {
    qx[i] = q[3 * i] * x[0] + q[3 * i + 1] * x[1] + q[3 * i + 2] * x[2];
    qtx[i] = q[i] * x[0] + q[3 + i] * x[1] + q[6 + i] * x[2];
  }
  const double xqx = x[0] * qx[0] + x[1] * qx[1] + x[2] * qx[2];
  const double tr = q[0] + q[4] + q[8];
  for (int k = 0; k < 3; ++k) {
    const double dipole = 3.0 * mx * x[k] * ir5 - m[k] * ir3;
    const double quad = 15.0 * xqx * x[k] * ir7 - 3.0 * (tr * x[k] + qx[k] + qtx[k]) * ir5;
    v[k] += kInvFourPi * (dipole + quad);
  }
}

void TFrameTree::Build(TSimdFrames frames, std::size_t leafSize) {
  frames_ = std::move(frames);
  nodes_.clear();
  original_.clear();
  const std::size_t n = frames_.Size();
  if (n == 0) return;
  std::vector<std::size_t> index(n);
  std::vector<double> centres(3 * n);
  for (std::size_t i = 0; i < n; ++i) {
    index[i] = i;
    for (int a = 0; a < 3; ++a) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += frames_.Corner(i, k, a);
      centres[3 * i + a] = s / 4;
    }
  }
  nodes_.reserve(2 * (n / std::max<std::size_t>(leafSize, 1) + 1));
  BuildNode(index, centres, 0, n, std::max<std::size_t>(leafSize, 1));
  // index[j] is the frame at place j of the tree's order.
  std::vector<std::size_t> place(n);
  for (std::size_t j = 0; j < n; ++j) place[index[j]] = j;
  frames_.Permute(place);
  original_ = std::move(index);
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
    const double g = frames_.Gamma(f);
    double a[4][3], mid[3] = {0, 0, 0}, frameMoment[3] = {0, 0, 0};
    for (int k = 0; k < 4; ++k)
      for (int d = 0; d < 3; ++d) {
        a[k][d] = frames_.Corner(f, k, d);
        mid[d] += a[k][d] / 4;
      }
    for (int k = 0; k < 4; ++k) {
      const double dc[3] = {a[k][0] - node.c[0], a[k][1] - node.c[1], a[k][2] - node.c[2]};
      node.radius = std::max(node.radius, std::sqrt(dc[0] * dc[0] + dc[1] * dc[1] + dc[2] * dc[2]));
      // The triangle (mid, corner k, corner k + 1): its vector area and its
      // centroid's offset from c; n dA is constant on it, so its second
      // moment is the area times the centroid's offset.
      const int e = (k + 1) & 3;
      const double u[3] = {a[k][0] - mid[0], a[k][1] - mid[1], a[k][2] - mid[2]};
      const double w[3] = {a[e][0] - mid[0], a[e][1] - mid[1], a[e][2] - mid[2]};
      double area[3];
      Cross(u, w, area);
      for (int i = 0; i < 3; ++i) {
        area[i] *= 0.5 * g;
        node.m[i] += area[i];
        frameMoment[i] += area[i];
      }
      for (int i = 0; i < 3; ++i)
        for (int d = 0; d < 3; ++d) node.q[3 * i + d] += area[i] * ((mid[d] + a[k][d] + a[e][d]) / 3 - node.c[d]);
    }
    node.s +=
        std::sqrt(frameMoment[0] * frameMoment[0] + frameMoment[1] * frameMoment[1] + frameMoment[2] * frameMoment[2]);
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

double TFrameTree::ClusterErrorEstimate(double s, double radius, double d) {
  const double d2 = d * d;
  return 0.1 * s * radius * radius / (d2 * d2 * d);
}

void TFrameTree::Direct(std::size_t begin, std::size_t end, const double p[3], double h, double v[3],
                        std::vector<std::size_t>* doubtful) const {
  if (!doubtful) {
    SimdFramesVelocity(frames_, begin, end, p, h, v);
    return;
  }
  const std::size_t at = doubtful->size();
  doubtful->resize(at + (end - begin));
  const std::size_t found = SimdFramesVelocityDecided(frames_, begin, end, p, h, v, doubtful->data() + at);
  doubtful->resize(at + found);
  for (std::size_t j = at; j < doubtful->size(); ++j) (*doubtful)[j] = original_[(*doubtful)[j]];
}

void TFrameTree::Sum(const double p[3], double h, double theta, double clusterError, bool quadrupole, double v[3],
                     std::vector<std::size_t>* doubtful) const {
  if (nodes_.empty()) return;
  static constexpr double kNoQuadrupole[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::size_t stack[128];
  std::size_t top = 0;
  stack[top++] = 0;
  // Leaves next to each other in the tree's order are summed in one call.
  std::size_t runBegin = 0, runEnd = 0;
  while (top) {
    const TNode& node = nodes_[stack[--top]];
    const double dx = p[0] - node.c[0], dy = p[1] - node.c[1], dz = p[2] - node.c[2];
    const double dist = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (node.radius < theta * dist && dist - node.radius > h &&
        (clusterError <= 0 || ClusterErrorEstimate(node.s, node.radius, dist) <= clusterError)) {
      MultipoleVelocity(node.c, node.m, quadrupole ? node.q : kNoQuadrupole, p, v);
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
  Direct(runBegin, runEnd, p, h, v, doubtful);
}

void TFrameTree::Velocity(const double p[3], double h, double theta, double clusterError, double v[3],
                          std::vector<std::size_t>* doubtful) const {
  Sum(p, h, theta, clusterError, true, v, doubtful);
}

void TFrameTree::VelocityDipoleOnly(const double p[3], double h, double theta, double v[3]) const {
  Sum(p, h, theta, 0, false, v, nullptr);
}
