// The flow diagnostics against their oracles: single VelocityAt calls at the
// same points, the inflow flux U*H*W, results that do not depend on the
// number of threads, and the CSV text read back from its file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "diagnostics/DiagnosticsCsv.h"
#include "diagnostics/FlowDiagnostics.h"
#include "model/Model.h"
#include "model/NumberText.h"
#include "runtime/AtomicFile.h"
#include "runtime/WorkerPool.h"
#include "tests/support/FourRibFrame.h"
#include "tests/support/MessageText.h"

using namespace quarnel;

namespace {

bool SameBits(Extended a, Extended b) { return std::memcmp(&a, &b, 10) == 0; }
bool SameBits(const T3dPoint& a, const T3dPoint& b) {
  return SameBits(a.x, b.x) && SameBits(a.y, b.y) && SameBits(a.z, b.z);
}
bool SameBits(const T3dVector& a, const T3dVector& b) {
  return SameBits(a.x, b.x) && SameBits(a.y, b.y) && SameBits(a.z, b.z);
}

/// The initial model after `steps` time steps of 0.04 s.
TFlowModel ModelAfter(int steps) {
  TFlowModel model;
  model.RebuildSequence();
  for (int k = 0; k < steps; ++k) model.TimeStep("0.04");
  return model;
}

/// Sets the worker thread count for one scope.
class TThreads {
 public:
  explicit TThreads(int n) : saved_(WorkerThreadCount()) { SetWorkerThreadCount(n); }
  ~TThreads() { SetWorkerThreadCount(saved_); }

 private:
  int saved_;
};

}  // namespace

// --- Profile ---------------------------------------------------------------------

TEST(FlowDiagnostics, ProfileEqualsSingleVelocityAtCallsBitForBitWhateverTheThreads) {
  struct TCase {
    int Steps, Threads, Count;
    T3dPoint From, To;
  };
  const std::vector<TCase> cases = {
      {0, 1, 41, Point3d(-0.5L, 0, 0), Point3d(0.5L, 0, 0)},  // the tube's axis
      {0, 2, 41, Point3d(-0.5L, 0, 0), Point3d(0.5L, 0, 0)},
      {6, 2, 97, Point3d(-0.5L, 0, 0), Point3d(0.5L, 0, 0)},               // with free frames, more points than a batch
      {6, 1, 2, Point3d(0.1L, -0.2L, 0.05L), Point3d(0.1L, 0.2L, 0.05L)},  // across the height, ends only
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE("steps " + std::to_string(c.Steps) + ", threads " + std::to_string(c.Threads));
    const TFlowModel model = ModelAfter(c.Steps);
    TProfile profile;
    {
      TThreads threads(c.Threads);
      ASSERT_TRUE(ComputeProfile(model, c.From, c.To, c.Count, profile));
    }
    ASSERT_EQ(profile.Points.size(), static_cast<std::size_t>(c.Count));
    EXPECT_EQ(profile.Step.StepCount, c.Steps);
    EXPECT_TRUE(SameBits(profile.Points.front().P, c.From));
    EXPECT_TRUE(SameBits(profile.Points.back().P, c.To));
    for (int k = 0; k < c.Count; ++k) {
      const TProfilePoint& p = profile.Points[k];
      // Equally spaced: k steps of (to - from) / (count - 1) from the start.
      EXPECT_NEAR((double)p.P.x, (double)(c.From.x + (c.To.x - c.From.x) * k / (c.Count - 1)), 1e-15);
      EXPECT_TRUE(SameBits(p.V, model.VelocityAt(p.P))) << "point " << k;
      EXPECT_TRUE(SameBits(p.Speed, VectorLength(p.V))) << "point " << k;
      EXPECT_NEAR((double)p.Cp,
                  1 - (double)p.Speed * (double)p.Speed / ((double)model.InflowSpeed * (double)model.InflowSpeed),
                  1e-15);
    }
  }
}

// --- Flux ----------------------------------------------------------------------------

// The flux of the velocity of closed vortex frames through a cross-section S
// (normal +x) is, by Stokes, the circulation around the rim of S of the
// vector potential A(p) = Gamma / (4 pi) * sum over ribs of the integral of
// dl' / |p - x'|. For the straight ribs of frames whose ribs all run along y
// or z, each pair of a rim edge and a parallel rib gives a double integral
// with a closed form (Neumann's), and perpendicular pairs give nothing. No
// velocity is evaluated and no quadrature is used: an oracle that shares
// nothing with ComputeFlux or VelocityAt.
namespace {

// The integral over s in [a1, a2] and t in [b1, b2] (as oriented) of
// 1 / sqrt((s - t)^2 + d^2), d > 0: G(a2 - b1) - G(a2 - b2) - G(a1 - b1) +
// G(a1 - b2) with G'' = 1 / sqrt(u^2 + d^2).
Extended ParallelPairIntegral(Extended a1, Extended a2, Extended b1, Extended b2, Extended d) {
  auto G = [d](Extended u) { return u * std::asinh(u / d) - std::sqrt(u * u + d * d); };
  return G(a2 - b1) - G(a2 - b2) - G(a1 - b1) + G(a1 - b2);
}

// The axis a segment runs along (0 x, 1 y, 2 z), or -1 when it is oblique.
int AxisOf(const T3dPoint& a, const T3dPoint& b) {
  const bool dx = a.x != b.x, dy = a.y != b.y, dz = a.z != b.z;
  if (dx + dy + dz != 1) return -1;
  return dx ? 0 : (dy ? 1 : 2);
}

Extended Coord(const T3dPoint& p, int axis) { return axis == 0 ? p.x : (axis == 1 ? p.y : p.z); }

// The flux through the section at x of the frames with their intensities,
// by the vector potential around the section's rim.
Extended FluxByVectorPotential(const std::vector<std::pair<const TVortexFrame*, Extended>>& frames, Extended x,
                               Extended halfH, Extended halfW) {
  // The rim, counter-clockwise seen from +x: +y along z = -W/2, +z along
  // y = +H/2, -y along z = +W/2, -z along y = -H/2.
  const T3dPoint c0 = Point3d(x, -halfH, -halfW), c1 = Point3d(x, halfH, -halfW), c2 = Point3d(x, halfH, halfW),
                 c3 = Point3d(x, -halfH, halfW);
  const std::pair<T3dPoint, T3dPoint> rim[] = {{c0, c1}, {c1, c2}, {c2, c3}, {c3, c0}};
  const Extended pi = 3.14159265358979323846264338327950288L;
  Extended total = 0;
  for (const auto& [frame, gamma] : frames) {
    Extended sum = 0;
    for (const TRib& rib : frame->Ribs) {
      const int axis = AxisOf(rib.a, rib.b);
      EXPECT_GE(axis, 0) << "the oracle takes axis-parallel ribs only";
      for (const auto& [e0, e1] : rim) {
        if (AxisOf(e0, e1) != axis) continue;
        Extended d2 = 0;
        for (int other = 0; other < 3; ++other)
          if (other != axis) d2 += (Coord(rib.a, other) - Coord(e0, other)) * (Coord(rib.a, other) - Coord(e0, other));
        sum += ParallelPairIntegral(Coord(e0, axis), Coord(e1, axis), Coord(rib.a, axis), Coord(rib.b, axis),
                                    std::sqrt(d2));
      }
    }
    total += gamma * sum / (4 * pi);
  }
  return total;
}

}  // namespace

TEST(FlowDiagnostics, FluxOfSingleFramesIsTheirVectorPotentialAroundTheSection) {
  // A tube with every bound intensity 0 and one free frame in a plane
  // x = x0: around the tube, or inside it; the sections keep more than h from
  // its corners, where VelocityAt would leave it out. The initial square tube
  // and one lower than wide and longer than 1, where a weight taking the
  // height for the width shows.
  struct TCase {
    const char* Name;
    const char *Length, *Height, *Width;
    Extended X0, Y, Z, Gamma;
    Extended Tolerance;  // relative to the largest |flux| of the sections
  };
  const TCase cases[] = {
      {"a frame around the tube", "1.0", "0.4", "0.4", 0.31L, 0.3L, 0.35L, 1.0L, 1e-15L},
      // A peak 0.06 wide under the frame's ribs: order 32 comes to 2e-9.
      {"a frame inside the tube", "1.0", "0.4", "0.4", -0.19L, 0.08L, 0.12L, -0.7L, 1e-8L},
      {"a frame around a tube 0.3 high, 0.5 wide", "1.3", "0.3", "0.5", 0.41L, 0.2L, 0.31L, 1.0L, 1e-15L},
      {"a frame inside a tube 0.3 high, 0.5 wide", "1.3", "0.3", "0.5", -0.24L, 0.06L, 0.18L, -0.7L, 1e-8L},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFlowModel model;
    TParameterTexts texts;
    texts.edTubeLength = c.Length;
    texts.edTubeHeight = c.Height;
    texts.edTubeWidth = c.Width;
    ASSERT_FALSE(model.ApplyParameters(texts).has_value());
    for (Extended& g : model.Gammas) g = 0;
    model.FreeVortexFrames = {FourRibFrame(Point3d(c.X0, -c.Y, -c.Z), Point3d(c.X0, c.Y, -c.Z), Point3d(c.X0, c.Y, c.Z),
                                           Point3d(c.X0, -c.Y, c.Z), c.Gamma)};
    TFlux flux;
    ASSERT_TRUE(ComputeFlux(model, 9, 32, flux));
    const std::vector<std::pair<const TVortexFrame*, Extended>> frames = {{&model.FreeVortexFrames[0], c.Gamma}};
    Extended largest = 0;
    std::vector<Extended> exact;
    for (const TFluxSection& s : flux.Sections) {
      exact.push_back(FluxByVectorPotential(frames, s.X, model.TubeHeight / 2, model.TubeWidth / 2));
      largest = std::max(largest, std::fabs(exact.back()));
    }
    ASSERT_GT(largest, 0.01L);
    for (std::size_t k = 0; k < flux.Sections.size(); ++k)
      EXPECT_LE(std::fabs(flux.Sections[k].Flux - exact[k]), c.Tolerance * largest)
          << "section " << k << " at x = " << (double)flux.Sections[k].X << ": " << (double)flux.Sections[k].Flux
          << " against " << (double)exact[k];
  }
}

// At the initial parameters the sections between the inflow grid and the
// outlet that sit on no frame and lie farther than h from the grid (x = 0.125,
// 0.208, 0.292, 0.375, 0.458) carry, by the vector potential of the solved
// bound frames, 0.863, 0.862, 0.860, 0.855 and 0.841 of U*H*W: the discrete
// frames lose 14 % to 16 % of the inflow on the way (the figures of docs/validation.md).
// The quadrature of VelocityAt comes within 0.5 % of U*H*W of that from order 8
// on; what it keeps apart, 0.3 % to 0.5 %, comes from VelocityAt leaving out
// the frames with a corner closer than h, near the section's corners.
TEST(FlowDiagnostics, FluxBetweenInflowAndOutletIsTheFluxOfTheBoundFrames) {
  const TFlowModel model = ModelAfter(0);
  std::vector<std::pair<const TVortexFrame*, Extended>> frames;
  for (std::size_t i = 0; i < model.VortexFrames.size(); ++i)
    frames.push_back({&model.VortexFrames[i], model.Gammas[i]});
  const Extended reference = model.InflowSpeed * model.TubeHeight * model.TubeWidth;
  TFlux order8, order16, order32;
  ASSERT_TRUE(ComputeFlux(model, 25, 8, order8));
  ASSERT_TRUE(ComputeFlux(model, 25, 16, order16));
  ASSERT_TRUE(ComputeFlux(model, 25, 32, order32));
  EXPECT_TRUE(SameBits(order8.Reference, reference));
  ASSERT_EQ(order8.Sections.size(), 25u);
  int checked = 0;
  for (std::size_t k = 0; k < 25; ++k) {
    const TFluxSection& s = order8.Sections[k];
    // x = -1/2 + k/24: the even k are the ring frames and the inflow grid.
    EXPECT_EQ(s.OnFrame, k % 2 == 0) << "section " << k;
    EXPECT_NEAR((double)s.X, -0.5 + k / 24.0, 1e-15);
    if (s.OnFrame || s.X <= model.ActiveDiscrStep || s.X >= model.TubeLength / 2) continue;
    ++checked;
    const Extended exact = FluxByVectorPotential(frames, s.X, model.TubeHeight / 2, model.TubeWidth / 2) / reference;
    EXPECT_GT(exact, 0.84L) << "section " << k;
    EXPECT_LT(exact, 0.865L) << "section " << k;
    for (const TFlux* flux : {&order8, &order16, &order32})
      EXPECT_NEAR((double)(flux->Sections[k].Flux / reference), (double)exact, 0.005)
          << "section " << k << ", order " << flux->Order;
    // Orders 8 and 16 agree with order 32 to 0.2 % and 0.1 % of U*H*W (the
    // figures of docs/validation.md).
    EXPECT_LT(std::fabs((double)((order8.Sections[k].Flux - order32.Sections[k].Flux) / reference)), 0.002)
        << "section " << k;
    EXPECT_LT(std::fabs((double)((order16.Sections[k].Flux - order32.Sections[k].Flux) / reference)), 0.001)
        << "section " << k;
  }
  EXPECT_EQ(checked, 5);
}

// The solved frames' exact flux as the diagnostics give it (every frame,
// oblique ribs included) against the oracle above (axis-parallel ribs, its
// own closed form), and the quadrature's shortfall split into what the
// proximity rule leaves out and the quadrature's own error: with the
// left-out flux added back, order 16 comes to the exact flux within 0.05 %
// of U*H*W at every section off the frames.
TEST(FlowDiagnostics, ExactFluxIsTheVectorPotentialOfEveryFrame) {
  const TFlowModel model = ModelAfter(0);
  std::vector<std::pair<const TVortexFrame*, Extended>> frames;
  for (std::size_t i = 0; i < model.VortexFrames.size(); ++i)
    frames.push_back({&model.VortexFrames[i], model.Gammas[i]});
  const Extended reference = model.InflowSpeed * model.TubeHeight * model.TubeWidth;
  TFlux flux;
  ASSERT_TRUE(ComputeFlux(model, 25, 16, flux));
  for (const TFluxSection& s : flux.Sections) {
    SCOPED_TRACE("x = " + ShortestRoundTrip(s.X));
    if (s.OnFrame) {
      EXPECT_TRUE(std::isnan(s.ExactFlux));
      continue;
    }
    const Extended oracle = FluxByVectorPotential(frames, s.X, model.TubeHeight / 2, model.TubeWidth / 2);
    EXPECT_LE(std::fabs(s.ExactFlux - oracle), 1e-15L * reference) << (double)s.ExactFlux << " " << (double)oracle;
    EXPECT_NEAR((double)((s.Flux + s.SkippedFlux - s.ExactFlux) / reference), 0, 5e-4);
  }
  // A tilted free frame far from the sections and every bound intensity 0:
  // the quadrature of order 32 and the exact flux agree to rounding.
  TFlowModel tilted = ModelAfter(0);
  for (Extended& g : tilted.Gammas) g = 0;
  tilted.FreeVortexFrames = {FourRibFrame(Point3d(0.3L, -0.31L, -0.29L), Point3d(0.27L, 0.32L, -0.3L),
                                          Point3d(0.33L, 0.3L, 0.31L), Point3d(0.36L, -0.3L, 0.28L), 0.8L)};
  TFlux far;
  ASSERT_TRUE(ComputeFlux(tilted, 5, 32, far));
  for (const TFluxSection& s : far.Sections) {
    if (s.OnFrame) continue;
    SCOPED_TRACE("x = " + ShortestRoundTrip(s.X));
    EXPECT_EQ(s.Proximity.SkippedFrames, 0);
    EXPECT_LE(std::fabs(s.Flux - s.ExactFlux), 1e-15L * std::max(std::fabs(s.ExactFlux), Extended(0.01)))
        << (double)s.Flux << " " << (double)s.ExactFlux;
  }
}

// The left-out frames' velocity is what the proximity rule takes away: the
// field with the rule off (h as good as 0) less the field with it, to
// rounding; their flux, the quadrature of the first less that of the second.
// The flag follows the share, not the count: the sections between rings
// leave out 8 frames each with 0.2 % of U*H*W, those beside the inflow grid
// 24 with 1.2 %.
TEST(FlowDiagnostics, SkippedWeightIsWhatTheProximityRuleLeavesOut) {
  for (const int steps : {0, 4}) {
    SCOPED_TRACE("steps " + std::to_string(steps));
    const TFlowModel model = ModelAfter(steps);
    TFlowModel unruled = model;
    unruled.ActiveDiscrStep = 1e-30L;
    TProfile profile;
    ASSERT_TRUE(ComputeProfile(model, Point3d(-0.1L, 0.01L, -0.19L), Point3d(0.45L, 0.19L, 0.19L), 41, profile));
    int skipping = 0;
    for (const TProfilePoint& p : profile.Points) {
      const T3dVector all = unruled.VelocityAt(p.P);
      const T3dVector left = Vector3d(all.x - p.V.x, all.y - p.V.y, all.z - p.V.z);
      const Extended scale = std::max(VectorLength(all), Extended(1));
      const T3dVector& skipped = p.Proximity.Skipped;
      EXPECT_LE(VectorLength(Vector3d(left.x - skipped.x, left.y - skipped.y, left.z - skipped.z)), 1e-16L * scale);
      EXPECT_EQ(p.Proximity.SkippedFrames == 0, SameBits(p.Proximity.Skipped, Vector3d(0, 0, 0)));
      EXPECT_TRUE(SameBits(p.Proximity.SkippedShare, VectorLength(p.Proximity.Skipped) / p.Speed) ||
                  p.Proximity.SkippedFrames == 0);
      EXPECT_EQ(p.Proximity.SkippedMatters, p.Proximity.SkippedShare > kSkippedShareThreshold);
      skipping += p.Proximity.SkippedFrames > 0;
    }
    EXPECT_GT(skipping, 3);
    TFlux flux, all;
    ASSERT_TRUE(ComputeFlux(model, 25, 8, flux));
    ASSERT_TRUE(ComputeFlux(unruled, 25, 8, all));
    for (std::size_t k = 0; k < flux.Sections.size(); ++k) {
      const TFluxSection& s = flux.Sections[k];
      if (s.OnFrame) continue;
      EXPECT_NEAR((double)(all.Sections[k].Flux - s.Flux), (double)s.SkippedFlux, 1e-15);
      if (steps == 0) {
        const bool besideGrid = k == 11 || k == 13;
        EXPECT_EQ(s.Proximity.SkippedFrames, besideGrid ? 24 : 8) << k;
        EXPECT_EQ(s.Proximity.SkippedMatters, besideGrid) << k << " " << (double)s.Proximity.SkippedShare;
      }
    }
  }
}

TEST(FlowDiagnostics, FluxAndWallLeakDoNotDependOnTheThreads) {
  const TFlowModel model = ModelAfter(5);
  TFlux flux1, flux2;
  TWallLeak leak1, leak2;
  {
    TThreads threads(1);
    ASSERT_TRUE(ComputeFlux(model, 7, 5, flux1));
    ASSERT_TRUE(ComputeWallLeak(model, 9, leak1));
  }
  {
    TThreads threads(2);
    ASSERT_TRUE(ComputeFlux(model, 7, 5, flux2));
    ASSERT_TRUE(ComputeWallLeak(model, 9, leak2));
  }
  ASSERT_EQ(flux1.Sections.size(), flux2.Sections.size());
  for (std::size_t k = 0; k < flux1.Sections.size(); ++k)
    EXPECT_TRUE(SameBits(flux1.Sections[k].Flux, flux2.Sections[k].Flux));
  ASSERT_EQ(leak1.Points.size(), leak2.Points.size());
  for (std::size_t k = 0; k < leak1.Points.size(); ++k) EXPECT_TRUE(SameBits(leak1.Points[k].Vn, leak2.Points[k].Vn));
  EXPECT_EQ(leak1.Largest, leak2.Largest);
}

// --- Wall leak ----------------------------------------------------------------------

TEST(FlowDiagnostics, WallLeakIsTheOutwardNormalVelocityOnEveryWall) {
  const TFlowModel model = ModelAfter(3);
  const int n = 5;
  TWallLeak leak;
  ASSERT_TRUE(ComputeWallLeak(model, n, leak));
  ASSERT_EQ(leak.Points.size(), static_cast<std::size_t>(kWallCount * n * n));
  const Extended hh = model.TubeHeight / 2, hw = model.TubeWidth / 2;
  // Per wall: the coordinate that is fixed, its value, and the outward sign.
  struct TWallCase {
    TWall Wall;
    int Axis;  // 1 = y, 2 = z
    Extended Value, Sign;
  };
  const TWallCase walls[] = {{TWall::Top, 1, hh, 1},
                             {TWall::SidePlusZ, 2, hw, 1},
                             {TWall::Bottom, 1, -hh, -1},
                             {TWall::SideMinusZ, 2, -hw, -1}};
  Extended largest = 0;
  for (std::size_t k = 0; k < leak.Points.size(); ++k) {
    const TWallPoint& p = leak.Points[k];
    const TWallCase& w = walls[k / (n * n)];
    ASSERT_EQ(p.Wall, w.Wall);
    EXPECT_EQ(p.I, static_cast<int>(k % (n * n)) / n);
    EXPECT_EQ(p.J, static_cast<int>(k % n));
    EXPECT_TRUE(SameBits(w.Axis == 1 ? p.P.y : p.P.z, w.Value)) << k;
    // Cell centres: strictly inside the wall, a half cell from its edges.
    EXPECT_NEAR((double)p.P.x, -0.5 + (2 * p.I + 1) / (2.0 * n), 1e-15);
    const T3dVector v = model.VelocityAt(p.P);
    EXPECT_TRUE(SameBits(p.Vn, w.Sign * (w.Axis == 1 ? v.y : v.z))) << k;
    largest = std::max(largest, std::fabs(p.Vn));
  }
  EXPECT_TRUE(SameBits(std::fabs(leak.Points[leak.Largest].Vn), largest));
  // The model leaves the walls leaking between its calc points.
  EXPECT_GT(largest, 0.01L);
}

// Rings along x and one point across are the centres of every station's
// walls, the calc points of collocation on every wall: there the leak is at
// rounding level on every wall, steady and after steps (h below every calc
// point's distance to a corner, so that the velocity leaves no frame out);
// the ring frames leave the side walls of a tube that is not square leaking.
// The wall panels' cells are the ring frames'.
TEST(FlowDiagnostics, WallLeakAtTheWallCentresIsRoundingWithCollocationOnEveryWall) {
  TParameterTexts texts;
  texts.edTubeHeight = "0.3";
  texts.edTubeWidth = "0.5";
  texts.edH = "0.02";
  TModelVariants walls;
  walls.Collocation = TWallCollocation::EveryWall;
  for (const bool everyWall : {false, true}) {
    TFlowModel model;
    model.RebuildSequence();
    ASSERT_EQ(model.ApplyParameters(texts, everyWall ? walls : TModelVariants{}), std::nullopt);
    for (int steps = 0; steps <= 3; steps += 3) {
      for (int k = 0; k < steps; ++k) model.TimeStep("0.04");
      TWallLeak leak;
      ASSERT_TRUE(ComputeWallLeak(model, model.RectCount, leak, {}, 1));
      ASSERT_EQ(leak.Points.size(), static_cast<std::size_t>(kWallCount * model.RectCount));
      EXPECT_EQ(leak.Across, 1);
      Extended largest[kWallCount] = {0, 0, 0, 0};
      for (const TWallPoint& p : leak.Points) {
        EXPECT_EQ(p.J, 0);
        const int w = static_cast<int>(p.Wall);
        largest[w] = std::max(largest[w], std::fabs(p.Vn));
        EXPECT_EQ(w % 2 == 0 ? p.P.z : p.P.y, 0) << w;
      }
      for (int w = 0; w < kWallCount; ++w) {
        if (everyWall || w % 2 == 0) {
          EXPECT_LT(largest[w], 1e-15L) << everyWall << " " << steps << " " << w;
        } else {
          EXPECT_GT(largest[w], 1e-3L) << steps << " " << w;
        }
      }
    }
    if (everyWall) {
      TFlowModel rings;
      rings.RebuildSequence();
      ASSERT_EQ(rings.ApplyParameters(texts), std::nullopt);
      const std::vector<Extended> edges = CellEdges(model), ringEdges = CellEdges(rings);
      ASSERT_EQ(edges.size(), ringEdges.size());
      for (std::size_t e = 0; e < edges.size(); ++e) EXPECT_TRUE(SameBits(edges[e], ringEdges[e])) << e;
    }
  }
}

// --- Requests, cancel and progress ------------------------------------------------

TEST(FlowDiagnostics, RequestsOutOfRangeAreRefused) {
  const TFlowModel model = ModelAfter(0);
  TProfile profile;
  TFlux flux;
  TWallLeak leak;
  for (const int count : {-1, 0, 1, kMaxProfilePoints + 1})
    EXPECT_FALSE(ComputeProfile(model, Point3d(0, 0, 0), Point3d(1, 0, 0), count, profile)) << count;
  for (const auto& [sections, order] :
       std::vector<std::pair<int, int>>{{1, 4}, {kMaxFluxSections + 1, 4}, {5, 0}, {5, 65}})
    EXPECT_FALSE(ComputeFlux(model, sections, order, flux)) << sections << "," << order;
  for (const int count : {0, -3, kMaxWallLeakCount + 1}) {
    EXPECT_FALSE(ComputeWallLeak(model, count, leak)) << count;
    if (count != 0) {  // 0 across: as many as along
      EXPECT_FALSE(ComputeWallLeak(model, 4, leak, {}, count)) << count;
    }
  }
  EXPECT_TRUE(profile.Points.empty() && flux.Sections.empty() && leak.Points.empty());
}

TEST(FlowDiagnostics, ProgressReachesTheTotalAndCancelStopsAtTheNextBatch) {
  const TFlowModel model = ModelAfter(0);
  std::atomic<bool> cancel{false};
  std::vector<std::size_t> seen;
  TDiagnosticsControl control;
  control.Cancel = &cancel;
  control.Progress = [&](std::size_t done, std::size_t total) {
    EXPECT_EQ(total, 4u * 10 * 10);
    if (!seen.empty()) {
      EXPECT_GT(done, seen.back());
    }
    seen.push_back(done);
  };
  TWallLeak leak;
  ASSERT_TRUE(ComputeWallLeak(model, 10, leak, control));
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 400u);

  // Cancelled after the first batch: the rest is never computed.
  seen.clear();
  control.Progress = [&](std::size_t done, std::size_t) {
    seen.push_back(done);
    cancel = true;
  };
  EXPECT_FALSE(ComputeWallLeak(model, 10, leak, control));
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_TRUE(leak.Points.empty());
  TFlux flux;
  EXPECT_FALSE(ComputeFlux(model, 9, 4, flux, control));
  EXPECT_TRUE(flux.Sections.empty());
}

// --- CSV ---------------------------------------------------------------------------------

namespace {

struct TCsv {
  std::vector<std::string> Comments;
  std::vector<std::string> Columns;
  std::vector<std::vector<std::string>> Rows;
};

/// Reads a file as a CSV reader would: "#" lines are comments, the first
/// other line names the columns, every further line is a row of as many cells.
TCsv ReadCsvFile(const std::string& path) {
  TCsv csv;
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("#", 0) == 0) {
      csv.Comments.push_back(line);
      continue;
    }
    std::vector<std::string> cells;
    std::stringstream cellStream(line);
    std::string cell;
    while (std::getline(cellStream, cell, ',')) cells.push_back(cell);
    if (csv.Columns.empty()) {
      csv.Columns = cells;
    } else {
      EXPECT_EQ(cells.size(), csv.Columns.size()) << line;
      csv.Rows.push_back(cells);
    }
  }
  return csv;
}

Extended Read(const std::string& text) {
  Extended value = 0;
  EXPECT_TRUE(TryTextToExtended(text, value)) << "'" << text << "'";
  return value;
}

class CsvFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quarnel-csv-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = dir_ + "/" + name;
    const std::optional<TMessage> error = WriteFileAtomically(path, text);
    EXPECT_FALSE(error.has_value()) << *error;
    return path;
  }
  std::string dir_;
};

}  // namespace

TEST_F(CsvFiles, ReadBackGivesTheSameNumbers) {
  const TFlowModel model = ModelAfter(4);
  TProfile profile;
  TFlux flux;
  TWallLeak leak;
  ASSERT_TRUE(ComputeProfile(model, Point3d(-0.3L, -0.1L, 0.02L), Point3d(0.4L, 0.15L, -0.1L), 23, profile));
  ASSERT_TRUE(ComputeFlux(model, 6, 3, flux));
  ASSERT_TRUE(ComputeWallLeak(model, 4, leak));

  // No comment lines: a header and rows only; the proximity columns last,
  // then the weight of the left-out frames.
  auto flags = [](const TProximity& p) { return std::to_string(p.SkippedFrames) + "," + (p.Near ? "1" : "0"); };
  auto share = [](const std::vector<std::string>& row, std::size_t at, const TProximity& p) {
    EXPECT_TRUE(SameBits(Read(row[at]), p.SkippedShare)) << row[at];
    EXPECT_EQ(row[at + 1], p.SkippedMatters ? "1" : "0");
  };
  const TCsv p = ReadCsvFile(Write("profile.csv", ProfileCsv(profile)));
  EXPECT_TRUE(p.Comments.empty());
  EXPECT_EQ(p.Columns, (std::vector<std::string>{"x", "y", "z", "vx", "vy", "vz", "speed", "cp", "skipped_frames",
                                                 "near_frame", "skipped_vx", "skipped_vy", "skipped_vz",
                                                 "skipped_speed", "skipped_share", "skipped_matters"}));
  ASSERT_EQ(p.Rows.size(), profile.Points.size());
  for (std::size_t k = 0; k < p.Rows.size(); ++k) {
    const TProfilePoint& e = profile.Points[k];
    const Extended expected[8] = {e.P.x, e.P.y, e.P.z, e.V.x, e.V.y, e.V.z, e.Speed, e.Cp};
    for (int c = 0; c < 8; ++c)
      EXPECT_TRUE(SameBits(Read(p.Rows[k][c]), expected[c])) << "row " << k << " column " << c;
    EXPECT_EQ(p.Rows[k][8] + "," + p.Rows[k][9], flags(e.Proximity));
    EXPECT_TRUE(SameBits(Read(p.Rows[k][10]), e.Proximity.Skipped.x) &&
                SameBits(Read(p.Rows[k][11]), e.Proximity.Skipped.y) &&
                SameBits(Read(p.Rows[k][12]), e.Proximity.Skipped.z))
        << "row " << k;
    share(p.Rows[k], 14, e.Proximity);
  }

  const TCsv f = ReadCsvFile(Write("flux.csv", FluxCsv(flux)));
  EXPECT_TRUE(f.Comments.empty());
  EXPECT_EQ(f.Columns, (std::vector<std::string>{"x", "flux", "on_frame", "skipped_frames", "near_frame",
                                                 "skipped_flux", "skipped_share", "skipped_matters", "exact_flux"}));
  ASSERT_EQ(f.Rows.size(), flux.Sections.size());
  for (std::size_t k = 0; k < f.Rows.size(); ++k) {
    EXPECT_TRUE(SameBits(Read(f.Rows[k][0]), flux.Sections[k].X));
    EXPECT_TRUE(SameBits(Read(f.Rows[k][1]), flux.Sections[k].Flux));
    EXPECT_EQ(f.Rows[k][2], flux.Sections[k].OnFrame ? "1" : "0");
    EXPECT_EQ(f.Rows[k][3] + "," + f.Rows[k][4], flags(flux.Sections[k].Proximity));
    EXPECT_TRUE(SameBits(Read(f.Rows[k][5]), flux.Sections[k].SkippedFlux));
    share(f.Rows[k], 6, flux.Sections[k].Proximity);
    if (flux.Sections[k].OnFrame)
      EXPECT_EQ(f.Rows[k][8], "nan");
    else
      EXPECT_TRUE(SameBits(Read(f.Rows[k][8]), flux.Sections[k].ExactFlux)) << f.Rows[k][8];
  }

  const TCsv w = ReadCsvFile(Write("walls.csv", WallLeakCsv(leak)));
  EXPECT_TRUE(w.Comments.empty());
  EXPECT_EQ(w.Columns, (std::vector<std::string>{"wall", "wall_name", "i", "j", "x", "y", "z", "vn", "skipped_frames",
                                                 "near_frame", "skipped_vn", "skipped_share", "skipped_matters"}));
  ASSERT_EQ(w.Rows.size(), leak.Points.size());
  const std::string names[kWallCount] = {"y=+H/2", "z=+W/2", "y=-H/2", "z=-W/2"};
  for (std::size_t k = 0; k < w.Rows.size(); ++k) {
    const TWallPoint& e = leak.Points[k];
    EXPECT_EQ(w.Rows[k][0], std::to_string(static_cast<int>(e.Wall)));
    EXPECT_EQ(w.Rows[k][1], names[static_cast<int>(e.Wall)]);
    EXPECT_EQ(w.Rows[k][2] + "," + w.Rows[k][3], std::to_string(e.I) + "," + std::to_string(e.J));
    EXPECT_TRUE(SameBits(Read(w.Rows[k][4]), e.P.x) && SameBits(Read(w.Rows[k][5]), e.P.y) &&
                SameBits(Read(w.Rows[k][6]), e.P.z) && SameBits(Read(w.Rows[k][7]), e.Vn))
        << "row " << k;
    EXPECT_EQ(w.Rows[k][8] + "," + w.Rows[k][9], flags(e.Proximity));
    EXPECT_TRUE(SameBits(Read(w.Rows[k][10]), e.SkippedVn));
    share(w.Rows[k], 11, e.Proximity);
  }
  // What the comment line said is in the sidecar.
  EXPECT_NE(WallLeakSidecar(leak).find(ShortestRoundTrip(std::fabs(leak.Points[leak.Largest].Vn))), std::string::npos);
  EXPECT_NE(ProfileSidecar(profile).find("\"step_count\": 4"), std::string::npos) << ProfileSidecar(profile);
  EXPECT_EQ(SidecarPath("/a/b/flux.csv"), "/a/b/flux.json");
  EXPECT_EQ(SidecarPath("/a/b/flux.json"), "/a/b/flux.json.json");
}

TEST_F(CsvFiles, AFailedWriteLeavesTheOldFileAndNoTemporary) {
  const std::string path = Write("kept.csv", "old\n");
  // A target that is a directory cannot be renamed over.
  EXPECT_TRUE(WriteFileAtomically(dir_, "new\n").has_value());
  EXPECT_TRUE(WriteFileAtomically(dir_ + "/missing/x.csv", "new\n").has_value());
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "old\n");
  // Only the kept file is left in the folder.
  EXPECT_EQ(std::system(("test \"$(ls -A '" + dir_ + "')\" = kept.csv").c_str()), 0);
}
