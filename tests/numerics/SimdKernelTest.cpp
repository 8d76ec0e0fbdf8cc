// The fast mode's double-precision sums against the exact rib formula in
// long double (the reference's frame velocity): the vector kernel on a table
// of points where the formula is delicate, on runs of random frames of every
// length around the vector width, and the treecode against the kernel (equal
// with an opening angle of zero; its expansion's error shrinking with the
// angle and its order as a Taylor expansion's must).
#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "numerics/FrameTree.h"
#include "numerics/SimdKernel.h"
#include "tests/reference/ReferenceModel.h"
#include "tests/support/FourRibFrame.h"

using namespace quarnel;

namespace {

// The exact sum: each frame with a corner closer than h left out (none when
// h <= 0), the rest rib by rib in long double.
T3dVector ExactSum(const std::vector<TVortexFrame>& frames, const T3dPoint& p, Extended h) {
  T3dVector v{0, 0, 0};
  for (const TVortexFrame& f : frames) {
    bool near = false;
    for (const TRib& r : f.Ribs) near |= h > 0 && PointDistance(p, r.a) < h;
    if (!near) v = VectorAdd(v, VectorScale(reference::FrameVelocity(f, p), f.Gamma));
  }
  return v;
}

double Norm(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// |fast - exact| / |exact| (the absolute difference when exact is zero).
double RelativeError(const double fast[3], const T3dVector& exact) {
  const double e[3] = {static_cast<double>(exact.x), static_cast<double>(exact.y), static_cast<double>(exact.z)};
  const double d[3] = {fast[0] - e[0], fast[1] - e[1], fast[2] - e[2]};
  const double n = Norm(e);
  return n > 0 ? Norm(d) / n : Norm(d);
}

TSimdFrames FastOf(const std::vector<TVortexFrame>& frames) {
  TSimdFrames fast;
  for (const TVortexFrame& f : frames) EXPECT_TRUE(fast.Add(f, f.Gamma));
  return fast;
}

std::vector<TVortexFrame> RandomFrames(std::mt19937_64& rng, std::size_t n, double spread, double size) {
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<TVortexFrame> frames;
  for (std::size_t i = 0; i < n; ++i) {
    const T3dPoint c{spread * u(rng), spread * u(rng), spread * u(rng)};
    T3dPoint k[4];
    for (int j = 0; j < 4; ++j) k[j] = {c.x + size * u(rng), c.y + size * u(rng), c.z + size * u(rng)};
    frames.push_back(FourRibFrame(k, 0.5 + u(rng)));
  }
  return frames;
}

// Runs check with the vector kernel on every instruction set the processor
// has (AVX-512, AVX2, SSE4 without fused multiply-adds, ...), each chosen by
// Highway's test hook.
template <class F>
void OnEveryTarget(F check) {
  for (const std::int64_t target : hwy::SupportedAndGeneratedTargets()) {
    hwy::SetSupportedTargetsForTest(target);
    SCOPED_TRACE(SimdKernelTarget());
    check();
  }
  hwy::SetSupportedTargetsForTest(0);
}

// A square frame of side 0.4 in the plane x = 0.3 (rib 0 from (0.3, -0.2,
// -0.2) along +y), intensity 1.25, and h = 0.05 as in the model's initial
// parameters.
const TVortexFrame kSquare =
    FourRibFrame({0.3L, -0.2L, -0.2L}, {0.3L, 0.2L, -0.2L}, {0.3L, 0.2L, 0.2L}, {0.3L, -0.2L, 0.2L}, 1.25L);
constexpr double kH = 0.05;

}  // namespace

// Each point with the bound the kernel must keep to relative to the exact
// velocity there. The plain sums' form of the rib formula has no
// cancellation, so even near a rib's line it is within a few roundings of
// double times (rib length / distance); everywhere else a few roundings of
// double. The decided sums' denominator cancels near a rib's line within its
// span (their own bound where it matters), and they hand the frame back
// where that could exceed kRibErrorBound.
TEST(SimdKernel, MatchesTheExactRibFormulaOnATableOfPoints) {
  // doubtful: whether SimdFramesVelocityDecided must hand the frame back
  // for the exact sum (a corner at h to within rounding, or the point so
  // near a rib's line that the exact sums' own cancellation could put them
  // more than kRibErrorBound from the kernel; not when a corner is surely
  // closer than h, the frame then being left out either way).
  struct TCase {
    const char* what;
    T3dPoint p;
    double bound;
    bool doubtful;
    double decidedBound = 0;  // 0: bound
  };
  const TCase cases[] = {
      {"far away", {40.0L, -25.0L, 31.0L}, 1e-12, false},
      {"at a tube length", {1.3L, 0.1L, -0.05L}, 1e-13, false},
      {"inside the frame", {0.35L, 0.01L, 0.02L}, 1e-13, false},
      {"in the frame's plane, outside", {0.3L, 0.5L, 0.1L}, 1e-13, false},
      {"1e-3 from the middle of rib 0", {0.301L, 0.0L, -0.2L}, 1e-13, false, 1e-10},
      {"1e-4 from the middle of rib 0", {0.3001L, 0.0L, -0.2L}, 1e-12, true},
      {"1e-5 from the middle of rib 0", {0.30001L, 0.0L, -0.2L}, 1e-11, true},
      {"1e-4 from rib 0's line, 0.3 beyond its end", {0.3001L, 0.5L, -0.2L}, 1e-13, false},
      {"on rib 0's line beyond its end", {0.3L, 0.5L, -0.2L}, 1e-13, true},
      {"on rib 0 itself, between its corners", {0.3L, 0.07L, -0.2L}, 1e-13, true},
      {"just outside h from corner 0", {0.3L + 0.05L * (1 + 1e-9L), -0.2L, -0.2L}, 1e-12, false},
      {"just inside h from corner 0 (left out)", {0.3L + 0.05L * (1 - 1e-9L), -0.2L, -0.2L}, 0, false},
      {"just inside h from corner 2, on rib 1's line (left out)", {0.3L, 0.2L, 0.2L - 0.05L * (1 - 1e-9L)}, 0, false},
      {"just outside h from corner 2, on rib 1's line", {0.3L, 0.2L, 0.2L - 0.05L * (1 + 1e-9L)}, 1e-13, true},
      // Double may decide either way here (bound -1: not compared).
      {"at h from corner 1", {0.35L, 0.2L, -0.2L}, -1, true},
  };
  const TSimdFrames fast = FastOf({kSquare});
  OnEveryTarget([&] {
    for (const TCase& c : cases) {
      const double p[3] = {static_cast<double>(c.p.x), static_cast<double>(c.p.y), static_cast<double>(c.p.z)};
      const T3dVector exact = ExactSum({kSquare}, c.p, kH);
      double v[3] = {0, 0, 0}, s[3] = {0, 0, 0};
      SimdFramesVelocity(fast, 0, 1, p, kH, v);
      SimdFramesVelocityScalar(fast, 0, 1, p, kH, s);
      if (c.bound >= 0 && !(c.doubtful && exact.x == 0 && exact.y == 0 && exact.z == 0)) {
        EXPECT_LE(RelativeError(v, exact), c.bound) << c.what << " (" << SimdKernelTarget() << ")";
        EXPECT_LE(RelativeError(s, exact), c.bound) << c.what << " (scalar)";
      }
      double w[3] = {0, 0, 0};
      std::size_t doubtful = 99;
      EXPECT_EQ(SimdFramesVelocityDecided(fast, 0, 1, p, kH, w, &doubtful), c.doubtful ? 1u : 0u) << c.what;
      if (c.doubtful) {
        EXPECT_EQ(doubtful, 0u) << c.what;
        EXPECT_EQ(w[0], 0) << c.what;  // left to the caller
      } else if (c.bound > 0) {
        EXPECT_LE(RelativeError(w, exact), c.decidedBound > 0 ? c.decidedBound : c.bound) << c.what << " (decided)";
      } else {
        EXPECT_EQ(w[0], 0) << c.what;  // left out
      }
    }
  });
  // The two just inside h are left out, the ones just outside counted.
  EXPECT_EQ(ExactSum({kSquare}, cases[11].p, kH).x, 0);
  EXPECT_EQ(ExactSum({kSquare}, cases[12].p, kH).x, 0);
  EXPECT_NE(ExactSum({kSquare}, cases[10].p, kH).x, 0);
  EXPECT_NE(VectorLength(ExactSum({kSquare}, cases[13].p, kH)), 0);
  // Without the proximity rule (h <= 0) a frame counts however near.
  const double pNear[3] = {0.31, -0.2, -0.2};
  double v[3] = {0, 0, 0};
  SimdFramesVelocity(fast, 0, 1, pNear, 0, v);
  EXPECT_LE(RelativeError(v, ExactSum({kSquare}, {0.31L, -0.2L, -0.2L}, 0)), 1e-12);
}

// The band of points near a rib's line that the kernel hands back, on every
// instruction set: on either
// side of its edge, for ribs of several lengths seen within their span and
// beyond their ends, near the origin and far from it, the kernel's rib is
// within the stated kRibErrorBound of the exact sums' rib wherever it keeps
// it, and the band is as narrow as its bound says (a point at 1.5 times the
// edge's distance is kept, at 0.5 times handed back).
// A frame with a corner beyond the range of double is never handed back: its
// sum is no number either way.

TEST(SimdKernel, ANearRibIsHandedBackOnlyWhereTheExactSumsCouldDifferByTheBound) {
  OnEveryTarget([] {
    struct TRibCase {
      const char* what;
      T3dPoint a, b;
      double along;   // where along the rib the point lies: 0 at a, 1 at b
      T3dVector off;  // unit vector from the line to the point
    };
    const TRibCase ribs[] = {
        {"tube-sized rib, middle", {0.3L, -0.2L, -0.2L}, {0.3L, 0.2L, -0.2L}, 0.5, {1, 0, 0}},
        {"tube-sized rib, near its start", {0.3L, -0.2L, -0.2L}, {0.3L, 0.2L, -0.2L}, 0.2, {0, 0.6L, 0.8L}},
        {"tube-sized rib, beyond its end", {0.3L, -0.2L, -0.2L}, {0.3L, 0.2L, -0.2L}, 3, {0, 0, 1}},
        {"drawn-out rib through the origin", {-150.0L, -20.0L, 3.0L}, {180.0L, 24.0L, -3.6L}, 0.45, {0, 0.15L, 1}},
        {"short rib far out, seen along its line", {200.0L, 30.0L, 1.0L}, {200.1L, 30.0L, 1.0L}, -1900, {0, 1, 0}},
    };
    for (const TRibCase& r : ribs) {
      const T3dVector r0 = PointsToVector(r.a, r.b);
      const Extended len = VectorLength(r0);
      // The off direction made perpendicular to the rib and of unit length.
      const Extended t = DotProduct(r.off, r0) / (len * len);
      T3dVector n{r.off.x - t * r0.x, r.off.y - t * r0.y, r.off.z - t * r0.z};
      n = VectorScale(n, 1 / VectorLength(n));
      const T3dPoint foot{r.a.x + r.along * r0.x, r.a.y + r.along * r0.y, r.a.z + r.along * r0.z};
      // The band's edge from the bound of SimdKernel.h, |c| = len * distance:
      // the distance where the widest of its four parts reaches its share of
      // kRibErrorBound (R taken at the foot of the point on the line; the
      // kernel's denominator counts only within the rib's span).
      const double l1 = std::fabs(static_cast<double>(r.along * len)),
                   l2 = std::fabs(static_cast<double>((r.along - 1) * len)), l0 = static_cast<double>(len);
      const double S = l1 + l2, P = l1 * l2;
      const double R = static_cast<double>(std::max({std::fabs(foot.x), std::fabs(foot.y), std::fabs(foot.z)}));
      const double kernelPart = S * (21 * l1 + 6 * (R + S)) / std::sqrt(kRoundingScale);
      const double denominatorPart = std::sqrt(24 * l0 * l0 * l1 * l1 / kExactScale);
      const double numeratorPart = std::sqrt(18 * l0 * P * P / (S * kExactScale));
      const double spanPart = r.along > 0 && r.along < 1 ? P / std::sqrt(kSpanScale) : 0;
      const double edge = std::max({kernelPart, spanPart, denominatorPart, numeratorPart}) / l0;
      // A square frame on the rib, its other corners off the line in the
      // direction m, square to both the rib and the point's offset.
      T3dVector m = CrossProduct(r0, n);
      m = VectorScale(m, len / VectorLength(m));
      const TVortexFrame frame =
          FourRibFrame(r.a, r.b, {r.b.x + m.x, r.b.y + m.y, r.b.z + m.z}, {r.a.x + m.x, r.a.y + m.y, r.a.z + m.z}, 1);
      const TSimdFrames fast = FastOf({frame});
      for (double factor : {30.0, 1.5, 0.5, 0.1}) {
        const Extended dist = edge * factor;
        const T3dPoint P3{foot.x + dist * n.x, foot.y + dist * n.y, foot.z + dist * n.z};
        const double p[3] = {static_cast<double>(P3.x), static_cast<double>(P3.y), static_cast<double>(P3.z)};
        double v[3] = {0, 0, 0};
        std::size_t doubtful = 99;
        const std::size_t found = SimdFramesVelocityDecided(fast, 0, 1, p, 0, v, &doubtful);
        EXPECT_EQ(found, factor < 1 ? 1u : 0u) << r.what << " at " << factor << " times the edge";
        if (found) continue;
        // Each rib within the bound of the exact sums' rib: the frame within
        // the bound times the sum of the ribs' sizes.
        const T3dPoint q{p[0], p[1], p[2]};
        const T3dVector exact = reference::FrameVelocity(frame, q);
        double scale = 0;
        for (const TRib& rib : frame.Ribs) scale += static_cast<double>(VectorLength(RibVelocity(rib.a, rib.b, q)));
        const double d[3] = {v[0] - static_cast<double>(exact.x), v[1] - static_cast<double>(exact.y),
                             v[2] - static_cast<double>(exact.z)};
        EXPECT_LE(Norm(d), kRibErrorBound * scale) << r.what << " at " << factor << " times the edge";
      }
    }
    // A frame with a corner beyond the kernel's reach (beyond double's range,
    // or only beyond 2^64) is not taken, for its caller to sum exactly; one
    // within it is.
    for (const Extended far : {1e400L, 1e20L, -1e20L, 1e19L}) {
      TSimdFrames frames;
      EXPECT_EQ(
          frames.Add(FourRibFrame({0.3L, -0.2L, -0.2L}, {0.3L, 0.2L, -0.2L}, {0.3L, 0.2L, far}, {0.3L, -0.2L, 0.2L}, 1),
                     1),
          std::fabs(far) < kSimdReach)
          << static_cast<double>(far);
      EXPECT_EQ(frames.Size(), std::fabs(far) < kSimdReach ? 1u : 0u);
    }
    // An infinite corner is taken, and its sum is no number.
    const TSimdFrames gone =
        FastOf({FourRibFrame({0.3L, -0.2L, -0.2L}, {0.3L, 0.2L, -0.2L},
                             {0.3L, 0.2L, std::numeric_limits<Extended>::infinity()}, {0.3L, -0.2L, 0.2L}, 1)});
    const double onRib[3] = {0.3, 0.0, -0.2};
    double v[3] = {0, 0, 0};
    std::size_t doubtful = 99;
    EXPECT_EQ(SimdFramesVelocityDecided(gone, 0, 1, onRib, kH, v, &doubtful), 0u);
    EXPECT_FALSE(std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]));
    // A corner that is no number still closes its frame (else every point would
    // sum the frame exactly), and the frame is not handed back either.
    const Extended nan = std::numeric_limits<Extended>::quiet_NaN();
    TSimdFrames lost;
    ASSERT_TRUE(lost.Add(
        FourRibFrame({0.3L, -0.2L, -0.2L}, {0.3L, 0.2L, -0.2L}, {nan, 0.2L, 0.2L}, {0.3L, -0.2L, 0.2L}, 1), 1));
    double w[3] = {0, 0, 0};
    EXPECT_EQ(SimdFramesVelocityDecided(lost, 0, 1, onRib, kH, w, &doubtful), 0u);
    EXPECT_TRUE(std::isnan(w[0]) || std::isnan(w[1]) || std::isnan(w[2]));
  });
}

// Runs of every length around the vector width starting at every offset, so
// every lane count of the last vector and unaligned starts are met; the
// points lie among the frames, some within h of a corner.
TEST(SimdKernel, RunsOfRandomFramesMatchTheExactSum) {
  std::mt19937_64 rng(23);
  const std::vector<TVortexFrame> frames = RandomFrames(rng, 40, 0.5, 0.1);
  const TSimdFrames fast = FastOf(frames);
  std::uniform_real_distribution<double> u(-0.6, 0.6);
  for (int trial = 0; trial < 30; ++trial) {
    const T3dPoint P{u(rng), u(rng), u(rng)};
    const double p[3] = {static_cast<double>(P.x), static_cast<double>(P.y), static_cast<double>(P.z)};
    for (std::size_t begin : {0, 1, 3, 7}) {
      for (std::size_t count = 0; count <= 19; ++count) {
        const std::vector<TVortexFrame> run(frames.begin() + static_cast<long>(begin),
                                            frames.begin() + static_cast<long>(begin + count));
        const T3dVector exact = ExactSum(run, P, kH);
        double v[3] = {0, 0, 0};
        SimdFramesVelocity(fast, begin, begin + count, p, kH, v);
        // Terms of either sign, ribs of a frame cancelling: bound the error by
        // the sum of the ribs' sizes.
        double scale = 0;
        for (const TVortexFrame& f : run)
          if (ExactSum({f}, P, kH).x != 0 || ExactSum({f}, P, kH).y != 0)
            for (const TRib& r : f.Ribs)
              scale +=
                  std::fabs(static_cast<double>(f.Gamma)) * static_cast<double>(VectorLength(RibVelocity(r.a, r.b, P)));
        const double d[3] = {v[0] - static_cast<double>(exact.x), v[1] - static_cast<double>(exact.y),
                             v[2] - static_cast<double>(exact.z)};
        EXPECT_LE(Norm(d), 1e-12 * scale + 1e-300) << "begin " << begin << " count " << count;
      }
    }
  }
}

// With an opening angle of zero no cluster is expanded: every leaf is opened
// and, being next to each other, they are summed as one run, so the tree
// gives the kernel's own bits over the frames in the tree's order (and the
// exact sum in any order within a few roundings).
TEST(FrameTree, OpeningAngleZeroIsTheDirectSum) {
  std::mt19937_64 rng(5);
  std::vector<TVortexFrame> frames = RandomFrames(rng, 1000, 1.0, 0.05);
  // Frames drawn out far beyond the others stay out of the tree and are
  // summed after its leaves, in the same run.
  frames.insert(frames.begin() + 10,
                FourRibFrame({0.1L, 0.0L, 0.0L}, {30.0L, 2.0L, 0.0L}, {0.2L, 0.1L, 0.0L}, {0.1L, 0.1L, 0.1L}, 0.7L));
  frames.insert(frames.begin() + 500, FourRibFrame({-0.5L, 0.0L, 0.2L}, {-0.5L, 8.0L, 0.0L}, {-0.4L, 0.1L, 0.0L},
                                                   {-0.4L, 0.0L, 0.3L}, -0.4L));
  TFrameTree tree;
  tree.Build(FastOf(frames), 16);
  ASSERT_EQ(tree.Frames().Size(), frames.size());
  EXPECT_GT(tree.NodeCount(), 100u);
  std::uniform_real_distribution<double> u(-1.2, 1.2);
  for (int trial = 0; trial < 20; ++trial) {
    const double p[3] = {u(rng), u(rng), u(rng)};
    double t[3] = {0, 0, 0}, direct[3] = {0, 0, 0};
    tree.Velocity(p, kH, 0, 0, t);
    SimdFramesVelocity(tree.Frames(), 0, frames.size(), p, kH, direct);
    for (int a = 0; a < 3; ++a) EXPECT_EQ(t[a], direct[a]);
    EXPECT_LE(RelativeError(t, ExactSum(frames, {p[0], p[1], p[2]}, kH)), 1e-11);
  }
  // Far away the whole tree acts through one expansion, and only the two
  // drawn-out frames are summed directly.
  const double far[3] = {50, 50, 50};
  double v[3] = {0, 0, 0};
  TFrameTree::Counts() = {};
  tree.Velocity(far, kH, 0.3, 0, v);
  EXPECT_EQ(TFrameTree::Counts().expanded, 1u);
  EXPECT_EQ(TFrameTree::Counts().direct, 2u);
  EXPECT_LE(RelativeError(v, ExactSum(frames, {far[0], far[1], far[2]}, kH)), 1e-9);
}

// The expansion of one frame (not symmetric about its centre, so none of its
// terms vanishes) against its exact field along a ray: the expansion of order
// o leaves out a term that falls as d^-(o+3), so doubling the distance divides
// its error by 2^(o+3) (16 for the dipole alone). Then a wake-like cloud
// through the tree: at every opening angle each higher order well below the
// one before it.
TEST(FrameTree, ExpansionErrorFallsAsItsOrderSays) {
  const TVortexFrame frame =
      FourRibFrame({0.3L, -0.2L, -0.2L}, {0.3L, 0.25L, -0.2L}, {0.35L, 0.2L, 0.2L}, {0.3L, -0.2L, 0.2L}, 1.25L);
  TFrameTree one;
  one.Build(FastOf({frame}), 1);
  auto error = [&](double d, int order) {
    const double p[3] = {0.3 + 0.6 * d, 0.1 + 0.8 * d, 0.05};
    double v[3] = {0, 0, 0};
    one.VelocityOfOrder(p, kH, 1, order, v);
    const T3dVector exact = ExactSum({frame}, {p[0], p[1], p[2]}, kH);
    const double diff[3] = {v[0] - static_cast<double>(exact.x), v[1] - static_cast<double>(exact.y),
                            v[2] - static_cast<double>(exact.z)};
    return Norm(diff);
  };
  for (int order : {1, 2, 3, 4, 6})
    for (double d : {8.0, 16.0}) {
      const double ratio = error(d, order) / error(2 * d, order), expected = std::ldexp(1.0, order + 3);
      EXPECT_GT(ratio, 0.75 * expected) << order << " " << d;
      EXPECT_LT(ratio, 1.25 * expected) << order << " " << d;
    }

  std::mt19937_64 rng(11);
  std::vector<TVortexFrame> frames = RandomFrames(rng, 2000, 0.2, 0.06);
  std::uniform_real_distribution<double> u(0, 4);
  for (TVortexFrame& f : frames) {
    const Extended dx = u(rng);
    for (TRib& r : f.Ribs) r.a.x += dx, r.b.x += dx;
  }
  TFrameTree tree;
  tree.Build(FastOf(frames), 16);
  const double points[][3] = {{0.5, 0.1, 0.0}, {2.0, -0.3, 0.2}, {3.7, 0.0, -0.25}, {-1.0, 0.1, 0.1}};
  for (double theta : {0.5, 0.25, 0.1}) {
    double previous = 1;
    for (int order : {1, 2, 4, TFrameTree::kMaxOrder}) {
      double worst = 0;
      for (const auto& p : points) {
        double v[3] = {0, 0, 0};
        tree.VelocityOfOrder(p, kH, theta, order, v);
        worst = std::max(worst, RelativeError(v, ExactSum(frames, {p[0], p[1], p[2]}, kH)));
      }
      EXPECT_LT(worst, previous / 2) << theta << " " << order;
      EXPECT_LT(worst, std::pow(theta, order)) << theta << " " << order;
      previous = worst;
    }
  }
}
