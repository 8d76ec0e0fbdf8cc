// The vortex core on the free frames' ribs in the model: a step's velocities
// against sums written here rib by rib (the bound frames by the reference,
// the free frames by the cored rib formula), on any thread count; the fast
// mode against the exact cored sums; the core on the bound ribs in the free
// corners' motion only; and the self-induced speed of a thin-cored ring.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "model/FastField.h"
#include "model/FieldFrames.h"
#include "model/Model.h"
#include "runtime/WorkerPool.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/reference/ReferenceModel.h"

using namespace quarnel;

namespace {

TFlowModel SmallStudy(TCoreKind kind, Extended factor = 0.5L, bool bound = false) {
  TFlowModel m = SmallModel("4", "2", "2");
  m.Variants.Core.Kind = kind;
  m.Variants.Core.Factor = factor;
  m.Variants.Core.OnBoundRibs = bound;
  return m;
}

// The velocity at p summed here: each bound frame by the reference's rib
// sum, each free frame rib by rib with the core, left out when a corner is
// closer than h, added in frame order.
T3dVector CoredVelocityByHand(const TFlowModel& m, T3dPoint p, const TRibCore& boundCore) {
  const Extended h = m.ActiveDiscrStep;
  const TRibCore core = RibCoreOf(m.Variants.Core.Kind, m.Variants.Core.Factor * h);
  auto near = [&](const TVortexFrame& f) {
    for (const TRib& rib : f.Ribs)
      if (PointDistance(p, rib.a) < h) return true;
    return false;
  };
  auto cored = [&](const TVortexFrame& f, const TRibCore& c) {
    T3dVector v{0, 0, 0};
    for (const TRib& rib : f.Ribs) v = VectorAdd(v, CoredRibVelocity(rib.a, rib.b, p, c));
    return v;
  };
  T3dVector V{0, 0, 0};
  for (std::size_t i = 0; i < m.VortexFrames.size(); ++i)
    if (!near(m.VortexFrames[i]))
      V = VectorAdd(V, VectorScale(boundCore.Cored() ? cored(m.VortexFrames[i], boundCore)
                                                     : reference::FrameVelocity(m.VortexFrames[i], p),
                                   m.Gammas[i]));
  for (const TVortexFrame& f : m.FreeVortexFrames)
    if (!near(f)) V = VectorAdd(V, VectorScale(cored(f, core), f.Gamma));
  return V;
}

constexpr TCoreKind kCores[] = {TCoreKind::RosenheadMoore, TCoreKind::Vatistas, TCoreKind::LambOseen};

TEST(VortexCore, StepMovesEveryCornerWithTheCoredSumsOnAnyThreadCount) {
  for (const TCoreKind kind : kCores) {
    TFlowModel start = SmallStudy(kind);
    for (int s = 0; s < 6; ++s) start.TimeStep(0.04L);
    SCOPED_TRACE(static_cast<int>(kind));
    const TFlowModel one = SteppedOnOneAndFourThreads(start, 0.04L);

    const StepBounds bounds = start.ComputeStepBounds();
    for (std::size_t i = 0; i < start.FreeVortexFrames.size(); ++i)
      for (std::size_t k = 0; k < 4; ++k) {
        const T3dPoint P = start.FreeVortexFrames[i].Ribs[k].b;
        const T3dVector V = CoredVelocityByHand(start, P, TRibCore{});
        // The point command's path sums the same frames the same way.
        const T3dVector W = start.VelocityAt(P);
        ASSERT_TRUE(SamePoint(Point3d(V.x, V.y, V.z), Point3d(W.x, W.y, W.z))) << i << " " << k;
        const T3dPoint N = start.MoveFreePointBy(P, T3dVector{V.x * 0.04L, V.y * 0.04L, V.z * 0.04L}, bounds);
        EXPECT_TRUE(SamePoint(one.FreeVortexFrames[i].Ribs[k].b, N)) << static_cast<int>(kind) << " " << i << " " << k;
      }
    // The intensities are solved with the cored free frames' right-hand side.
    TFlowModel plain = start;
    plain.Variants.Core = TVortexCore{};
    plain.TimeStep(0.04L);
    EXPECT_NE(plain.Gammas, one.Gammas);
  }
}

TEST(VortexCore, ARadiusOfZeroAndNoCoreAreTheModelsBits) {
  TFlowModel plain = SmallStudy(TCoreKind::None);
  for (int s = 0; s < 8; ++s) plain.TimeStep(0.04L);
  for (const TCoreKind kind : kCores) {
    TFlowModel zero = SmallStudy(kind, 0);
    for (int s = 0; s < 8; ++s) zero.TimeStep(0.04L);
    EXPECT_TRUE(SameState(plain, zero)) << static_cast<int>(kind);
  }
}

// On the bound ribs the core acts in the free corners' motion only: the
// shed frame (moved from the outlet ring's corners) and the intensities are
// those of the core on the free ribs alone.
TEST(VortexCore, OnTheBoundRibsMovesOnlyTheFreeCorners) {
  TFlowModel start = SmallStudy(TCoreKind::RosenheadMoore);
  for (int s = 0; s < 5; ++s) start.TimeStep(0.04L);
  TFlowModel freeOnly = start, both = start;
  both.Variants.Core.OnBoundRibs = true;
  freeOnly.TimeStep(0.04L);
  both.TimeStep(0.04L);
  EXPECT_TRUE(SameFrames({freeOnly.FreeVortexFrames.back()}, {both.FreeVortexFrames.back()}));
  const StepBounds bounds = start.ComputeStepBounds();
  int differing = 0;
  for (std::size_t i = 0; i < start.FreeVortexFrames.size(); ++i)
    for (std::size_t k = 0; k < 4; ++k) {
      const T3dPoint P = start.FreeVortexFrames[i].Ribs[k].b;
      const T3dVector V = CoredVelocityByHand(start, P, RibCoreOf(TCoreKind::RosenheadMoore, 0.025L));
      const T3dPoint N = start.MoveFreePointBy(P, T3dVector{V.x * 0.04L, V.y * 0.04L, V.z * 0.04L}, bounds);
      EXPECT_TRUE(SamePoint(both.FreeVortexFrames[i].Ribs[k].b, N)) << i << " " << k;
      if (!SamePoint(N, freeOnly.FreeVortexFrames[i].Ribs[k].b)) ++differing;
    }
  EXPECT_GT(differing, 0);
  // The right-hand sides differ only through the moved corners: the same
  // state solved with and without the bound ribs' core gives the same bits.
  TFlowModel solvedFree = start, solvedBoth = start;
  solvedBoth.Variants.Core.OnBoundRibs = true;
  solvedFree.UpdateMatrix();
  solvedBoth.UpdateMatrix();
  EXPECT_EQ(solvedFree.InfluenceMatr, solvedBoth.InfluenceMatr);
}

// The fast mode with a core: its velocities are the exact cored sums to
// within its tolerance, its error measurement compares with those (not with
// the line vortex's, from which the core moves the velocities far more than
// the tolerance), and the core's frames stay in double precision.
TEST(VortexCore, FastModeFollowsTheExactCoredSums) {
  for (const TCoreKind kind : kCores) {
    TFlowModel m = SmallStudy(kind);
    for (int s = 0; s < 40; ++s) m.TimeStep(0.04L);
    const TRibCore core = m.FreeRibCore();
    const TFastField fast(&m.VortexFrames, &m.Gammas, m.FreeVortexFrames, 0.5, 1e-8, 1e-6, core);
    const TFieldFrames exact = ExactFrames(m.VortexFrames, m.Gammas, m.FreeVortexFrames, core);
    const TFieldFrames line = ExactFrames(m.VortexFrames, m.Gammas, m.FreeVortexFrames);
    double largest = 0, fromLine = 0;
    std::vector<T3dPoint> points;
    for (const TVortexFrame& f : m.FreeVortexFrames)
      for (const TRib& rib : f.Ribs) points.push_back(rib.b);
    for (const TRib& rib : m.VortexFrames[static_cast<std::size_t>(m.RectCount - 1)].Ribs) points.push_back(rib.a);
    for (const T3dPoint& p : points) {
      const T3dVector f = fast.VelocityAt(p, m.ActiveDiscrStep), e = exact.VelocityAt(p, m.ActiveDiscrStep);
      const T3dVector l = line.VelocityAt(p, m.ActiveDiscrStep);
      largest =
          std::max(largest, static_cast<double>(VectorLength(VectorAdd(f, VectorScale(e, -1))) / VectorLength(e)));
      fromLine =
          std::max(fromLine, static_cast<double>(VectorLength(VectorAdd(l, VectorScale(e, -1))) / VectorLength(e)));
    }
    EXPECT_LT(largest, 1e-12) << static_cast<int>(kind);
    EXPECT_GT(fromLine, 1e-4) << static_cast<int>(kind);

    TFastSettings settings;
    settings.Enabled = true;
    m.SetFastMode(settings);
    m.TimeStep(0.04L);
    EXPECT_GE(m.FastErrorMax, 0);
    EXPECT_LT(m.FastErrorMax, 1e-12) << static_cast<int>(kind);
  }
}

// A long wake, where the tree expands the far clusters: with a core it
// expands only those the core leaves as they are to within their error, the
// near frames are summed with the core, and the result is the exact cored
// sums' to within the tolerance. At a tolerance of 1e-3 (at 1e-6 the core's
// bound keeps every cluster of this wake opened: the bound asks for some 40
// tube lengths there).
TEST(VortexCore, FastTreeExpandsOnlyWhereTheCoreChangesNothing) {
  TVortexFrameArray wake;
  for (int i = 0; i < 3000; ++i) {
    const Extended x = 0.3L + 0.01L * i, y = 0.05L * std::sin(0.7L * i), z = 0.05L * std::cos(1.3L * i);
    TVortexFrame f;
    const T3dPoint c[4] = {Point3d(x, y - 0.1L, z - 0.1L), Point3d(x + 0.004L, y + 0.1L, z - 0.1L),
                           Point3d(x, y + 0.1L, z + 0.1L), Point3d(x - 0.004L, y - 0.1L, z + 0.1L)};
    for (int k = 0; k < 4; ++k) f.Ribs.push_back({c[k], c[(k + 1) % 4]});
    f.RibsCount = 4;
    f.Gamma = 0.05L * (1 + 0.1L * std::sin(Extended(i)));
    wake.push_back(f);
  }
  const Extended h = 0.05L;
  for (const TCoreKind kind : kCores) {
    const TRibCore core = RibCoreOf(kind, 0.5L * h);
    const TFastField fast(nullptr, nullptr, wake, 0.5, 2e-5, 1e-3, core);
    const TFieldFrames exact = ExactFrames({}, {}, wake, core);
    const TFieldFrames line = ExactFrames({}, {}, wake);
    double largest = 0, fromLine = 0;
    for (int i = 0; i < 3000; i += 97) {
      const T3dPoint p = wake[static_cast<std::size_t>(i)].Ribs[0].b;
      const T3dVector f = fast.VelocityAt(p, h), e = exact.VelocityAt(p, h), l = line.VelocityAt(p, h);
      largest =
          std::max(largest, static_cast<double>(VectorLength(VectorAdd(f, VectorScale(e, -1))) / VectorLength(e)));
      fromLine =
          std::max(fromLine, static_cast<double>(VectorLength(VectorAdd(l, VectorScale(e, -1))) / VectorLength(e)));
    }
    EXPECT_TRUE(fast.UsesTree()) << static_cast<int>(kind);
    EXPECT_TRUE(fast.ExpansionsUsed()) << static_cast<int>(kind);
    EXPECT_LT(largest, 1e-3) << static_cast<int>(kind);
    EXPECT_GT(fromLine, 10 * largest) << static_cast<int>(kind);
  }
}

// The self-induced speed of a thin-cored ring. A circle of radius R is
// drawn as a frame of N ribs of intensity Gamma; the velocity at a corner is
// the sum of the other ribs (the two that meet there give none: the corner
// lies on their lines). For large N an element of the ring at angle theta
// from the corner lies on the tangent line at theta, at the distance rho =
// 2 R sin^2(theta / 2) from the corner, and adds Gamma / (4 pi R) K(rho)
// d theta / (4 sin(theta / 2)) to the speed, K(rho^2 / delta^2) the core's
// share of the circulation within rho. With phi = theta / 2 and rho / delta
// = y^2 (y = phi sqrt(2 R / delta)) the integral is, for delta << R,
//   U = Gamma / (4 pi R) (1/2 ln(8 R / delta) + J),
//   J = 1/4 int_0^inf (K(t) - [t > 1]) / t dt, t = rho^2 / delta^2 = y^4,
// J = 0 for Rosenhead-Moore, ln(2) / 4 for Vatistas, gamma_E / 4 for
// Lamb-Oseen (gamma_E = 0.5772..., Euler's constant). A ring of core a moves at Gamma / (4 pi R) (ln(8 R / a) -
// beta), so each core of radius delta = a^2 exp(2 (J + beta)) / (8 R) is a
// ring of core a: the cores here smooth a curved filament over the
// length sqrt(2 R delta), not over delta.
TEST(VortexCore, ThinCoredRingMovesAtTheClassicalSpeed) {
  constexpr Extended R = 1, a = 0.1L, kEuler = 0.57721566490153286061L;
  const struct {
    Extended beta, speed;  ///< the classical ring's beta and speed (Gamma = 1)
  } rings[] = {{0.25L, 0.3288L}, {0.5L, 0.3089L}, {0.558L, 0.3043L}};
  const Extended J[] = {0, 0, std::log(2.0L) / 4, kEuler / 4};
  constexpr int N = 20000;
  TVortexFrame ring;
  for (int k = 0; k < N; ++k) {
    const Extended t0 = 2 * 3.14159265358979323846L * k / N, t1 = 2 * 3.14159265358979323846L * (k + 1) / N;
    ring.Ribs.push_back(
        {Point3d(R * std::cos(t0), R * std::sin(t0), 0), Point3d(R * std::cos(t1), R * std::sin(t1), 0)});
  }
  ring.Ribs.back().b = ring.Ribs.front().a;
  ring.RibsCount = N;
  for (const TCoreKind kind : kCores)
    for (const auto& classical : rings) {
      const Extended delta = a * a * std::exp(2 * (J[static_cast<int>(kind)] + classical.beta)) / (8 * R);
      const T3dVector v = CoredFrameVelocity(ring, ring.Ribs[0].a, RibCoreOf(kind, delta));
      const Extended formula = (std::log(8 * R / a) - classical.beta) / (4 * 3.14159265358979323846L * R);
      EXPECT_NEAR(static_cast<double>(formula), static_cast<double>(classical.speed), 5e-5);
      // Along the ring's axis, and within 3e-4 of the formula, relative.
      EXPECT_LT(std::fabs(v.x) + std::fabs(v.y), 1e-9L);
      EXPECT_NEAR(static_cast<double>(std::fabs(v.z)), static_cast<double>(formula),
                  3e-4 * static_cast<double>(formula))
          << "core " << static_cast<int>(kind) << ", beta " << static_cast<double>(classical.beta) << ", delta "
          << static_cast<double>(delta) << ": " << static_cast<double>(v.z);
    }
}

}  // namespace
