// The fast rib and frame kernels against RibVelocity and the plain sums, bit
// for bit, on random points and on the cases where rounding is delicate:
// points near or on a rib's line, at the threshold, at corners, at exactly
// the proximity distance, and non-finite input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "BitCompare.h"
#include "FrameKernel.h"
#include "ReferenceModel.h"

namespace {

constexpr Extended kInf = std::numeric_limits<Extended>::infinity();
constexpr Extended kNaN = std::numeric_limits<Extended>::quiet_NaN();

class TRandom {
 public:
  explicit TRandom(std::uint64_t seed) : engine_(seed) {}
  Extended Uniform(Extended lo, Extended hi) { return std::uniform_real_distribution<Extended>(lo, hi)(engine_); }
  T3dPoint Point(Extended scale) { return {Uniform(-scale, scale), Uniform(-scale, scale), Uniform(-scale, scale)}; }
  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(engine_); }

 private:
  std::mt19937_64 engine_;
};

T3dPoint Along(const T3dPoint& a, const T3dPoint& b, Extended t, const T3dVector& offset) {
  return {a.x + (b.x - a.x) * t + offset.x, a.y + (b.y - a.y) * t + offset.y, a.z + (b.z - a.z) * t + offset.z};
}

struct TRibCase {
  T3dPoint a, b, p;
};

// Random ribs of many scales with points anywhere, near the line (offsets
// around the threshold), on the line and its extensions, at the ends.
std::vector<TRibCase> RibCases() {
  TRandom rnd(20240611);
  std::vector<TRibCase> cases;
  for (int i = 0; i < 40000; ++i) {
    const Extended scale = std::pow(10.0L, rnd.Uniform(-6, 3));
    const T3dPoint a = rnd.Point(scale), b = rnd.Point(scale);
    T3dPoint p;
    switch (i % 5) {
      case 0: p = rnd.Point(scale * 2); break;
      case 1: {
        const Extended off = std::pow(10.0L, rnd.Uniform(-16, -6));
        p = Along(a, b, rnd.Uniform(-1, 2), T3dVector{off * rnd.Uniform(-1, 1), off * rnd.Uniform(-1, 1), off});
        break;
      }
      case 2: p = Along(a, b, rnd.Uniform(-2, 3), T3dVector{}); break;
      case 3: p = (i % 2) ? a : b; break;
      default: p = Along(a, b, 0.5L, T3dVector{0, scale * 1e-9L, 0}); break;
    }
    cases.push_back({a, b, p});
  }
  // The threshold itself: |c.y| = |r0.x * r1.z| exactly 1e-10 is not below it;
  // the next smaller value is.
  const T3dPoint o{0, 0, 0}, x1{1, 0, 0};
  cases.push_back({o, x1, {0.5L, 0, kTinyThreshold}});
  cases.push_back({o, x1, {0.5L, 0, std::nextafter(kTinyThreshold, 0.0L)}});
  cases.push_back({o, x1, {0.5L, std::nextafter(kTinyThreshold, 1.0L), 0}});
  // Degenerate and non-finite input.
  cases.push_back({o, o, {0.3L, 0.2L, 0.1L}});
  for (const Extended bad : {kInf, -kInf, kNaN}) {
    cases.push_back({o, x1, {bad, 0.2L, 0.1L}});
    cases.push_back({o, x1, {0.3L, bad, 0.1L}});
    cases.push_back({{0, bad, 0}, x1, {0.3L, 0.2L, 0.1L}});
    cases.push_back({o, {1, 0, bad}, {0.3L, 0.2L, 0.1L}});
  }
  cases.push_back({o, {std::numeric_limits<Extended>::max(), 0, 0}, {0.5L, 1e4000L, 0}});
  cases.push_back({o, {1e-4000L, 0, 0}, {0.5L, 1e-4000L, 0}});
  return cases;
}

TEST(FastKernel, RibVelocityFastEqualsRibVelocityBitForBit) {
  int mismatches = 0;
  for (const TRibCase& c : RibCases()) {
    const T3dVector plain = RibVelocity(c.a, c.b, c.p);
    const T3dVector fast = RibVelocityFast(c.a, c.b, c.p);
    if (!Same(plain, fast) && ++mismatches <= 5)
      ADD_FAILURE() << "plain " << Show(plain) << " fast " << Show(fast);
  }
  EXPECT_EQ(mismatches, 0);
}

TVortexFrame Quad(const T3dPoint c[4]) {
  TVortexFrame f;
  for (int k = 0; k < 4; ++k) f.Ribs.push_back({c[k], c[(k + 1) % 4]});
  f.RibsCount = 4;
  return f;
}

// The proximity scan and sum exactly as the velocity field writes them.
bool PlainOutside(const TVortexFrame& f, const T3dPoint& p, Extended h, T3dVector& v) {
  for (const TRib& r : f.Ribs)
    if (PointDistance(p, r.a) < h) return false;
  v = reference::FrameVelocity(f, p);
  return true;
}

TEST(FastKernel, QuadFramesEqualThePlainRibSumAndProximityScan) {
  TRandom rnd(77);
  int checked = 0, skipped = 0, mismatches = 0;
  for (int i = 0; i < 4000; ++i) {
    T3dPoint c[4];
    if (i % 2) {
      for (T3dPoint& q : c) q = rnd.Point(0.5L);  // a general skew quadrilateral
    } else {
      // An axis-aligned rectangle like the bound frames.
      const Extended x = rnd.Uniform(-0.5L, 0.5L), y0 = rnd.Uniform(-0.2L, 0), z0 = rnd.Uniform(-0.2L, 0);
      const Extended y1 = y0 + rnd.Uniform(0.01L, 0.2L), z1 = z0 + rnd.Uniform(0.01L, 0.2L);
      c[0] = {x, y1, z1}, c[1] = {x, y1, z0}, c[2] = {x, y0, z0}, c[3] = {x, y0, z1};
    }
    const TVortexFrame f = Quad(c);
    TQuadFrame q;
    ASSERT_TRUE(PrepareQuadFrame(f, q));
    const Extended h = rnd.Uniform(0.001L, 0.1L);
    std::vector<T3dPoint> points = {rnd.Point(0.6L), c[i % 4], Along(c[0], c[1], rnd.Uniform(-1, 2), T3dVector{}),
                                    Along(c[1], c[2], 0.5L, T3dVector{0, 1e-12L, 1e-12L}),
                                    // Exactly h from a corner along x, and just inside.
                                    {c[2].x + h, c[2].y, c[2].z}, {std::nextafter(c[2].x + h, c[2].x), c[2].y, c[2].z}};
    for (const T3dPoint& p : points) {
      TSplitPoint sp;
      ASSERT_TRUE(SplitPoint(p, sp));
      if (!Same(QuadFrameVelocity(q, sp), reference::FrameVelocity(f, p))) ++mismatches;
      T3dVector plain{}, fast{};
      const bool plainCounted = PlainOutside(f, p, h, plain);
      const bool fastCounted = QuadFrameVelocityOutside(q, sp, h, fast);
      if (plainCounted != fastCounted || (plainCounted && !Same(plain, fast))) ++mismatches;
      ++checked;
      skipped += plainCounted ? 0 : 1;
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(skipped, 0);  // the proximity rule was exercised both ways
  EXPECT_LT(skipped, checked);
}

TEST(FastKernel, OnlyClosedFourRibFramesArePrepared) {
  const T3dPoint c[4] = {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}};
  TQuadFrame q;
  TVortexFrame closed = Quad(c);
  EXPECT_TRUE(PrepareQuadFrame(closed, q));

  TVortexFrame three = closed;
  three.Ribs.pop_back();
  EXPECT_FALSE(PrepareQuadFrame(three, q));

  TVortexFrame open = closed;
  open.Ribs[1].b.y = 0.999L;  // rib 1 no longer ends where rib 2 starts
  EXPECT_FALSE(PrepareQuadFrame(open, q));

  // Equal values are not enough: -0 and +0 give different signs of zero in
  // the differences, so such a frame is summed rib by rib.
  TVortexFrame signedZero = closed;
  signedZero.Ribs[3].b.x = -0.0L;
  EXPECT_FALSE(PrepareQuadFrame(signedZero, q));

  TVortexFrame notANumber = closed;
  notANumber.Ribs[0].b.z = kNaN;
  EXPECT_FALSE(PrepareQuadFrame(notANumber, q));

  // A corner that two doubles cannot hold exactly.
  TVortexFrame tiny = closed;
  tiny.Ribs[2].a.x = tiny.Ribs[1].b.x = 1e-4000L;
  EXPECT_FALSE(PrepareQuadFrame(tiny, q));
}

TEST(FastKernel, OnlyValuesThatTwoDoublesHoldExactlyAreSplit) {
  THiLo s;
  for (const Extended x : {0.0L, 1.0L, 0.2L, -0.05L * 1.001L, 12.566370614359172954L, 1e300L, -3e-300L})
    EXPECT_TRUE(SplitExtended(x, s)) << static_cast<double>(x);
  // Out of the double range, in its subnormal range (bits would be lost), a
  // negative zero (hi + lo is +0), infinities.
  for (const Extended x : {1e400L, 1e-4000L, 1e-315L + 1e-330L, -0.0L, kInf, -kInf})
    EXPECT_FALSE(SplitExtended(x, s)) << static_cast<double>(x);
  const T3dPoint p{0.1L, 0.2L, 0.3L};
  TSplitPoint sp;
  ASSERT_TRUE(SplitPoint(p, sp));
  EXPECT_TRUE(Same(static_cast<Extended>(sp.y.hi) + static_cast<Extended>(sp.y.lo), p.y));
}

}  // namespace
