// The fast rib and frame kernels against RibVelocity and the plain sums, bit
// for bit, on random points and on the cases where rounding is delicate:
// points near or on a rib's line, at the threshold, at corners, at exactly
// the proximity distance, and non-finite input; the run kernel over runs of
// frames, including the frames it hands back to the plain code.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "numerics/FrameKernel.h"
#include "tests/reference/ReferenceModel.h"
#include "tests/support/BitCompare.h"
#include "tests/support/FourRibFrame.h"

using namespace quarnel;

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

TEST(FastKernel, RibVelocityByRefEqualsRibVelocityBitForBit) {
  int mismatches = 0;
  for (const TRibCase& c : RibCases()) {
    const T3dVector plain = RibVelocity(c.a, c.b, c.p);
    const T3dVector fast = RibVelocityByRef(c.a, c.b, c.p);
    if (!Same(plain, fast) && ++mismatches <= 5) ADD_FAILURE() << "plain " << Show(plain) << " fast " << Show(fast);
  }
  EXPECT_EQ(mismatches, 0);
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
    const TVortexFrame f = FourRibFrame(c);
    TQuadFrame q;
    ASSERT_TRUE(PrepareQuadFrame(f, q));
    const Extended h = rnd.Uniform(0.001L, 0.1L);
    std::vector<T3dPoint> points = {rnd.Point(0.6L),
                                    c[i % 4],
                                    Along(c[0], c[1], rnd.Uniform(-1, 2), T3dVector{}),
                                    Along(c[1], c[2], 0.5L, T3dVector{0, 1e-12L, 1e-12L}),
                                    // Exactly h from a corner along x, and just inside.
                                    {c[2].x + h, c[2].y, c[2].z},
                                    {std::nextafter(c[2].x + h, c[2].x), c[2].y, c[2].z}};
    for (const T3dPoint& p : points) {
      TSplitPoint sp;
      ASSERT_TRUE(SplitPoint(p, sp));
      if (!Same(PreparedFrameVelocity(q, sp), reference::FrameVelocity(f, p))) ++mismatches;
      T3dVector plain{}, fast{};
      const bool plainCounted = PlainOutside(f, p, h, plain);
      const bool fastCounted = PreparedFrameVelocityOutside(q, sp, h, fast);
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
  TVortexFrame closed = FourRibFrame(c);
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

// --- The run kernel: RunVelocity over runs of prepared frames ---------

struct TRunFrame {
  TVortexFrame frame;
  Extended gamma;
  TQuadFrame quad;
};

TRunFrame RunFrame(const T3dPoint (&c)[4], Extended gamma) {
  TRunFrame r{FourRibFrame(c), gamma, {}};
  EXPECT_TRUE(PrepareQuadFrame(r.frame, r.quad) && PrepareQuadRun(r.quad, gamma));
  return r;
}

// The velocity field's sum over frames [begin, end) as written, from v.
T3dVector PlainRunSum(const std::vector<TRunFrame>& frames, std::size_t begin, std::size_t end, const T3dPoint& p,
                      Extended h, T3dVector v) {
  for (std::size_t i = begin; i < end; ++i) {
    T3dVector f;
    if (PlainOutside(frames[i].frame, p, h, f)) v = VectorAdd(v, VectorScale(f, frames[i].gamma));
  }
  return v;
}

// RunVelocity over frames [begin, end) from v.
T3dVector RunSum(const std::vector<TQuadFrame>& quads, std::size_t begin, std::size_t end, const TKernelPoint& kp,
                 const T3dVector& v) {
  Extended sum[3] = {v.x, v.y, v.z};
  RunVelocity(quads.data() + begin, end - begin, kp, sum);
  return {sum[0], sum[1], sum[2]};
}

TEST(RunKernel, RunsOfEveryLengthEqualTheFrameOrderSum) {
  TRandom rnd(4242);
  std::vector<TRunFrame> frames;
  for (int i = 0; i < 64; ++i) {
    T3dPoint c[4];
    const Extended scale = i % 8 == 0 ? 1e-4L : (i % 8 == 1 ? 10 : 1);
    if (i % 2) {
      // Skewed across the tube, like shed frames.
      const Extended x = rnd.Uniform(-0.5L, 0.5L) * scale, y = rnd.Uniform(-0.2L, 0.2L) * scale;
      const Extended z = rnd.Uniform(-0.2L, 0.2L) * scale, sy = rnd.Uniform(0.01L, 0.1L) * scale;
      const Extended sz = rnd.Uniform(0.01L, 0.1L) * scale;
      c[0] = {x + rnd.Uniform(-0.01L, 0.01L) * scale, y + sy, z + sz};
      c[1] = {x + rnd.Uniform(-0.01L, 0.01L) * scale, y + sy, z - sz};
      c[2] = {x + rnd.Uniform(-0.01L, 0.01L) * scale, y - sy, z - sz};
      c[3] = {x + rnd.Uniform(-0.01L, 0.01L) * scale, y - sy, z + sz};
    } else {
      // In a plane x = const, like the bound frames; some share the point's x.
      const Extended x = i % 6 == 0 ? 0.1L : rnd.Uniform(-0.5L, 0.5L) * scale;
      const Extended y0 = rnd.Uniform(-0.2L, 0) * scale, z0 = rnd.Uniform(-0.2L, 0) * scale;
      const Extended y1 = y0 + rnd.Uniform(0.01L, 0.2L) * scale, z1 = z0 + rnd.Uniform(0.01L, 0.2L) * scale;
      c[0] = {x, y1, z1}, c[1] = {x, y1, z0}, c[2] = {x, y0, z0}, c[3] = {x, y0, z1};
    }
    const Extended gamma = i % 16 == 3 ? Extended(0) : rnd.Uniform(-0.1L, 0.1L);
    frames.push_back(RunFrame(c, gamma));
  }
  std::vector<TQuadFrame> quads;
  for (const TRunFrame& f : frames) quads.push_back(f.quad);

  const Extended h = 0.02L;
  std::vector<T3dPoint> points;
  for (int i = 0; i < 40; ++i) points.push_back(rnd.Point(0.6L));
  for (int i = 0; i < 64; i += 3) {
    const TVortexFrame& f = frames[static_cast<std::size_t>(i)].frame;
    const T3dPoint& a = f.Ribs[0].a;
    points.push_back(a);                                                               // a corner: its frame left out
    points.push_back({a.x + h, a.y, a.z});                                             // exactly h away
    points.push_back({std::nextafter(a.x + h, a.x), a.y, a.z});                        // just inside h
    points.push_back(Along(f.Ribs[1].a, f.Ribs[1].b, 0.5L, T3dVector{0, 1e-13L, 0}));  // at a rib's line
    points.push_back(Along(f.Ribs[2].a, f.Ribs[2].b, rnd.Uniform(-1, 2), T3dVector{}));
    points.push_back(Along(f.Ribs[3].a, f.Ribs[3].b, 0.3L, T3dVector{1e-6L, 2e-7L, 0}));
  }
  points.push_back({0.1L, 0.05L, 0});  // in the plane of several frames

  int mismatches = 0, stops = 0, fastFrames = 0;
  for (const T3dPoint& p : points) {
    TKernelPoint kp;
    ASSERT_TRUE(PrepareKernelPoint(p, h, kp));
    // Runs of 1 to 9 frames back to back, each from the previous one's sum,
    // then the whole list at once.
    T3dVector plain{}, run{};
    std::size_t begin = 0;
    for (std::size_t length = 1; begin < frames.size(); length = length % 9 + 1) {
      const std::size_t end = std::min(frames.size(), begin + length);
      plain = PlainRunSum(frames, begin, end, p, h, plain);
      run = RunSum(quads, begin, end, kp, run);
      begin = end;
    }
    if (!Same(plain, run) && ++mismatches <= 5) ADD_FAILURE() << "plain " << Show(plain) << " run " << Show(run);
    if (!Same(RunSum(quads, 0, quads.size(), kp, T3dVector{}), plain)) ++mismatches;
    Extended cpp[3] = {0, 0, 0};
    RunVelocityCpp(quads.data(), quads.size(), kp, cpp);
    if (!Same(T3dVector{cpp[0], cpp[1], cpp[2]}, plain)) ++mismatches;
    // How the kernel got there: the frames it added itself and its stops.
    Extended v[3] = {0, 0, 0};
    for (std::size_t i = 0; i < quads.size();) {
      const std::size_t done = RunVelocityAsmPrefix(quads.data() + i, quads.size() - i, kp, v);
      fastFrames += static_cast<int>(done);
      i += done;
      if (i < quads.size()) {
        ++stops;
        RunVelocity(quads.data() + i, 1, kp, v);
        ++i;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  if (RunKernelInUse()) {
    EXPECT_GT(stops, 0);  // frames handed back to the plain code
    EXPECT_GT(fastFrames, 50 * stops);
  } else {
    EXPECT_EQ(fastFrames, 0);  // switched off: every frame on the C++ path
  }
}

// Each case: one frame (a square in the plane x = 0 with corners at y, z = 0
// and 0.1) at one point; whether the kernel must hand it back, and the sum
// the caller then gets, as written.
TEST(RunKernel, HandsBackTheFramesItCannotFinishExactly) {
  const T3dPoint c[4] = {{0, 0, 0}, {0, 0.1L, 0}, {0, 0.1L, 0.1L}, {0, 0, 0.1L}};
  const Extended h = 0.01L;
  struct TCase {
    const char* name;
    T3dPoint p;
    Extended gamma;
    T3dVector v0;
    bool handedBack;
  };
  const TCase cases[] = {
      {"well away", {0.3L, 0.04L, 0.07L}, 0.5L, {}, false},
      {"a corner: left out by the proximity rule", {0, 0.1L, 0}, 0.5L, {}, false},
      {"clearly inside h of a corner", {0.005L, 0, 0}, 0.5L, {}, false},
      {"exactly h from a corner", {h, 0, 0}, 0.5L, {}, true},
      {"a few doubles outside h", {std::nextafter(std::nextafter(h, 1.0L), 1.0L), 0, 0}, 0.5L, {}, true},
      {"1e-13 from a rib's line", {1e-13L, 0.05L, 0}, 0.5L, {}, true},
      {"on a rib's line beyond its end", {0, 0.3L, 0}, 0.5L, {}, true},
      // The sum is kept in 80 bits: any magnitude, infinite or NaN.
      {"a sum beyond the range of doubles", {0.02L, 0.05L, 0.05L}, 0x1p1023L, {}, false},
      {"a sum below 2^-1011", {0.3L, 0.04L, 0.07L}, 0x1p-1020L, {}, false},
      {"a sum that enters infinite and NaN", {0.3L, 0.04L, 0.07L}, 0.5L, {kInf, kNaN, 1e-4000L}, false},
      {"zero intensity", {0.3L, 0.04L, 0.07L}, 0, {}, false},
      {"a sum that enters as -0", {0.3L, 0.04L, 0.07L}, 0.5L, {-0.0L, 0, 0}, true},
      {"a sum that enters as +0 and 1", {0.3L, 0.04L, 0.07L}, 0.5L, {0, 1, 0}, false},
  };
  for (const TCase& k : cases) {
    const TRunFrame f = RunFrame(c, k.gamma);
    TKernelPoint kp;
    ASSERT_TRUE(PrepareKernelPoint(k.p, h, kp)) << k.name;
    const T3dVector expected = PlainRunSum({f}, 0, 1, k.p, h, k.v0);
    EXPECT_TRUE(Same(RunSum({f.quad}, 0, 1, kp, k.v0), expected)) << k.name;
    Extended v[3] = {k.v0.x, k.v0.y, k.v0.z};
    EXPECT_EQ(RunVelocityAsmPrefix(&f.quad, 1, kp, v), RunKernelInUse() && !k.handedBack ? 1u : 0u) << k.name;
  }
}

TEST(RunKernel, TakesOnlyCoordinatesWhoseDifferencesArePairs) {
  TKernelPoint kp;
  for (const Extended x : {0.0L, 0.3L, -1e-200L, 1e250L})
    EXPECT_TRUE(PrepareKernelPoint({x, 0.1L, 0.2L}, 0.05L, kp)) << static_cast<double>(x);
  // Too small or too large for every difference to be a pair; -0 and the
  // non-finite do not split at all.
  for (const Extended x : {1e-300L, -1e-280L, 1e305L, 1e400L, -0.0L, kNaN, kInf})
    EXPECT_FALSE(PrepareKernelPoint({0.1L, x, 0.2L}, 0.05L, kp)) << static_cast<double>(x);
  EXPECT_FALSE(PrepareKernelPoint({0.1L, 0.2L, 0.3L}, 1e-4000L, kp));  // h does not split

  const T3dPoint c[4] = {{0, 0, 0}, {0, 0.1L, 0}, {0, 0.1L, 0.1L}, {0, 0, 0.1L}};
  TQuadFrame q;
  ASSERT_TRUE(PrepareQuadFrame(FourRibFrame(c), q));
  EXPECT_TRUE(PrepareQuadRun(q, -0.07L));
  EXPECT_FALSE(PrepareQuadRun(q, 1e-4000L));  // an intensity that does not split
  T3dPoint tiny[4] = {c[0], c[1], c[2], c[3]};
  tiny[2].x = 1e-290L;
  ASSERT_TRUE(PrepareQuadFrame(FourRibFrame(tiny), q));  // it splits, but r = p - a might not
  EXPECT_FALSE(PrepareQuadRun(q, -0.07L));
}

// Points whose cross product with a rib is around the threshold: |r0 x r1|
// from 1e-11 to 1e-8, where the plain code gives a rib nothing below 1e-10
// per component. The kernel computes the ribs its margin test clears and
// hands the others back; either way the bits are the plain sum's.
TEST(RunKernel, PointsAtTheThresholdOfARibLineMatchOnBothSides) {
  TRandom rnd(31337);
  int mismatches = 0, handedBack = 0, computed = 0;
  for (int i = 0; i < 3000; ++i) {
    const Extended scale = std::pow(10.0L, rnd.Uniform(-2, 1));
    T3dPoint c[4];
    for (T3dPoint& q : c) q = rnd.Point(scale);
    const TRunFrame f = RunFrame(c, rnd.Uniform(-1, 1));
    const TRib& rib = f.frame.Ribs[static_cast<std::size_t>(i % 4)];
    const T3dVector r0 = PointsToVector(rib.a, rib.b);
    T3dVector n = CrossProduct(r0, T3dVector{rnd.Uniform(-1, 1), rnd.Uniform(-1, 1), rnd.Uniform(-1, 1)});
    const Extended cross = std::pow(10.0L, rnd.Uniform(-11, -8));  // the wanted |r0 x r1|
    n = VectorScale(n, cross / (VectorLength(n) * VectorLength(r0)));
    const T3dPoint p = Along(rib.a, rib.b, rnd.Uniform(0.2L, 0.8L), n);
    const Extended h = 1e-3L * scale;
    TKernelPoint kp;
    ASSERT_TRUE(PrepareKernelPoint(p, h, kp));
    if (!Same(RunSum({f.quad}, 0, 1, kp, T3dVector{}), PlainRunSum({f}, 0, 1, p, h, T3dVector{}))) ++mismatches;
    Extended v[3] = {0, 0, 0};
    (RunVelocityAsmPrefix(&f.quad, 1, kp, v) == 1 ? computed : handedBack)++;
  }
  EXPECT_EQ(mismatches, 0);
  if (RunKernelInUse()) {
    EXPECT_GT(handedBack, 100);
    EXPECT_GT(computed, 100);
  } else {
    EXPECT_EQ(computed, 0);
  }
}

}  // namespace
