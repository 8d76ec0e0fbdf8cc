// Collocation on every wall: the wall panels, the no-penetration residual
// at every wall's calc points, the system against the reference model, the
// field of a symmetric tube against the ring frames', the shed frame, and the
// apply's frame count and memory refusal.
#include <gtest/gtest.h>

#include <cmath>

#include "model/Model.h"
#include "numerics/FrameKernel.h"
#include "runtime/MemoryLimits.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/reference/ReferenceModel.h"
#include "tests/reference/ReferenceMotion.h"

using namespace quarnel;

namespace {

TParameterTexts Texts(const char* rings, const char* rows, const char* cols, const char* height = "0.4",
                      const char* width = "0.4") {
  TParameterTexts t;
  t.edRectCount = rings;
  t.edHeightRibsCount = rows;
  t.edWidthRibsCount = cols;
  t.edTubeHeight = height;
  t.edTubeWidth = width;
  return t;
}

TModelVariants Walls() {
  TModelVariants v;
  v.Collocation = TWallCollocation::EveryWall;
  return v;
}

TFlowModel Study(const TParameterTexts& texts, const TModelVariants& variants) {
  TFlowModel m;
  m.RebuildSequence();
  EXPECT_EQ(m.ApplyParameters(texts, variants), std::nullopt);
  return m;
}

// The normal velocity at a calc point, every frame counted however near
// (the intensity system's sum), by the reference model's rib sums.
Extended NormalVelocity(const TFlowModel& m, const TCalcPoint& cp) {
  T3dVector v = Vector3d(0, 0, 0);
  for (std::size_t j = 0; j < m.VortexFrames.size(); ++j)
    v = VectorAdd(v, VectorScale(reference::FrameVelocity(m.VortexFrames[j], cp.p), m.Gammas[j]));
  for (const TVortexFrame& f : m.FreeVortexFrames)
    v = VectorAdd(v, VectorScale(reference::FrameVelocity(f, cp.p), f.Gamma));
  return DotProduct(v, cp.n);
}

// The largest |vn| at the calc points standing on one wall (the normal
// tells which), for a model of either collocation.
Extended LargestLeak(const TFlowModel& m, T3dVector normal) {
  Extended largest = -1;
  for (const TCalcPoint& cp : m.CalcPoints)
    if (cp.n.x == normal.x && cp.n.y == normal.y && cp.n.z == normal.z)
      largest = std::max(largest, std::fabs(NormalVelocity(m, cp)));
  return largest;
}

// The wall-centre points of every station, on every wall (the calc points of
// collocation on every wall), for the model of either collocation.
Extended LargestLeakAtWallCentres(const TFlowModel& m) {
  const Extended L = m.TubeLength, H = m.TubeHeight, W = m.TubeWidth;
  Extended largest = 0;
  for (Integer i = 0; i < m.RectCount; ++i) {
    const Extended x = -L / 2 + L * (2 * i + 1) / (2 * m.RectCount);
    const TCalcPoint points[] = {{Point3d(x, H / 2, 0), Vector3d(0, -1, 0)},
                                 {Point3d(x, 0, W / 2), Vector3d(0, 0, -1)},
                                 {Point3d(x, -H / 2, 0), Vector3d(0, 1, 0)},
                                 {Point3d(x, 0, -W / 2), Vector3d(0, 0, 1)}};
    for (const TCalcPoint& cp : points) largest = std::max(largest, std::fabs(NormalVelocity(m, cp)));
  }
  return largest;
}

const T3dVector kWallNormals[] = {{0, -1, 0}, {0, 0, -1}, {0, 1, 0}, {0, 0, 1}};

}  // namespace

// Four panels per station, one on each wall over its whole width, in the
// order round the tube, then the inflow grid as before; each panel closed,
// with its corners on the tube's edges, driving flow out of the tube with a
// positive intensity, and its calc point at its centre with the inward
// normal.
TEST(WallCollocation, FourPanelsPerStationAheadOfTheInflowGrid) {
  const TFlowModel m = Study(Texts("4", "2", "3", "0.3", "0.5"), Walls());
  const TFlowModel rings = Study(Texts("4", "2", "3", "0.3", "0.5"), TModelVariants{});
  ASSERT_EQ(m.VortexFrames.size(), 16u + 6u);
  ASSERT_EQ(m.CalcPoints.size(), m.VortexFrames.size());
  EXPECT_EQ(m.WallFrameCount(), 16);
  for (std::size_t g = 0; g < 6; ++g) {
    EXPECT_TRUE(SamePoint(m.VortexFrames[16 + g].Ribs[0].a, rings.VortexFrames[4 + g].Ribs[0].a)) << g;
    EXPECT_TRUE(SamePoint(m.CalcPoints[16 + g].p, rings.CalcPoints[4 + g].p)) << g;
  }
  const Extended H = 0.3L, W = 0.5L;
  for (std::size_t i = 0; i < 16; ++i) {
    const TVortexFrame& f = m.VortexFrames[i];
    const TCalcPoint& cp = m.CalcPoints[i];
    ASSERT_EQ(f.Ribs.size(), 4u);
    T3dPoint centre = Point3d(0, 0, 0);
    for (std::size_t k = 0; k < 4; ++k) {
      EXPECT_TRUE(SamePoint(f.Ribs[k].b, f.Ribs[(k + 1) % 4].a)) << i << " " << k;
      EXPECT_EQ(std::fabs(f.Ribs[k].a.y), H / 2) << i;
      EXPECT_EQ(std::fabs(f.Ribs[k].a.z), W / 2) << i;
      centre = Point3d(centre.x + f.Ribs[k].a.x / 4, centre.y + f.Ribs[k].a.y / 4, centre.z + f.Ribs[k].a.z / 4);
    }
    const T3dVector inward = kWallNormals[i % 4];
    EXPECT_TRUE(cp.n.x == inward.x && cp.n.y == inward.y && cp.n.z == inward.z) << i;
    EXPECT_NEAR(static_cast<double>(cp.p.x), static_cast<double>(rings.CalcPoints[i / 4].p.x), 1e-18) << i;
    EXPECT_LT(DotProduct(reference::FrameVelocity(f, cp.p), cp.n), 0) << i;
    // The calc point is the centre of the wall the panel covers.
    EXPECT_NEAR(static_cast<double>(centre.y * inward.y + centre.z * inward.z),
                -static_cast<double>(inward.y != 0 ? H / 2 : W / 2), 1e-18)
        << i;
  }
  // The station next to the inflow grid ends on the grid's plane exactly.
  EXPECT_EQ(m.VortexFrames[4 * 1 + 0].Ribs[2].a.x, 0);
  EXPECT_EQ(m.VortexFrames[4 * 2 + 0].Ribs[0].a.x, 0);
  EXPECT_EQ(m.MinCalcPointRibDistance, rings.MinCalcPointRibDistance);
}

// The four panels of a station at one intensity are the ring frames at its
// two ends with opposite circulations: the panels span the ring frames.
TEST(WallCollocation, AStationsPanelsAtOneIntensityAreTwoOppositeRings) {
  const TFlowModel m = Study(Texts("4", "1", "1", "0.3", "0.5"), Walls());
  const TFlowModel rings = Study(Texts("4", "1", "1", "0.3", "0.5"), TModelVariants{});
  // Station 3 runs from the ring frame 2 to the outlet ring frame 3.
  const T3dPoint points[] = {Point3d(0.3L, 0.05L, -0.1L), Point3d(0.9L, -0.4L, 0.3L), Point3d(-0.2L, 0.1L, 0.7L)};
  for (const T3dPoint& p : points) {
    T3dVector panels = Vector3d(0, 0, 0);
    for (std::size_t w = 0; w < 4; ++w) panels = VectorAdd(panels, reference::FrameVelocity(m.VortexFrames[12 + w], p));
    const T3dVector ring = VectorAdd(reference::FrameVelocity(rings.VortexFrames[3], p),
                                     VectorScale(reference::FrameVelocity(rings.VortexFrames[2], p), -1));
    EXPECT_NEAR(static_cast<double>(panels.x), static_cast<double>(ring.x), 1e-15);
    EXPECT_NEAR(static_cast<double>(panels.y), static_cast<double>(ring.y), 1e-15);
    EXPECT_NEAR(static_cast<double>(panels.z), static_cast<double>(ring.z), 1e-15);
  }
}

// No penetration at every wall's calc points to rounding, steady and after
// steps with free frames, where the top wall's calc points alone leave the
// side walls of a tube that is not square leaking.
TEST(WallCollocation, NoPenetrationAtEveryWallsCalcPointsToRounding) {
  struct TCase {
    TParameterTexts Texts;
    int Steps;
  };
  const TCase cases[] = {{Texts("4", "2", "2"), 0},
                         {Texts("6", "3", "5", "0.3", "0.5"), 0},
                         {Texts("6", "3", "5", "0.3", "0.5"), 3},
                         {Texts("12", "6", "6"), 2}};
  for (const TCase& c : cases) {
    TFlowModel m = Study(c.Texts, Walls());
    for (int s = 0; s < c.Steps; ++s) m.TimeStep(0.04L);
    ASSERT_TRUE(m.GammasSolved);
    for (const T3dVector& normal : kWallNormals)
      EXPECT_LT(LargestLeak(m, normal), 1e-15L) << c.Texts.edRectCount << " " << c.Steps;
    EXPECT_LT(LargestLeakAtWallCentres(m), 1e-15L);
    // The inflow rows hold too.
    for (const TCalcPoint& cp : m.CalcPoints)
      if (cp.n.x < 0) {
        EXPECT_NEAR(static_cast<double>(NormalVelocity(m, cp)), -1.0, 1e-15);
      }
  }
  TFlowModel rings = Study(Texts("6", "3", "5", "0.3", "0.5"), TModelVariants{});
  EXPECT_LT(LargestLeak(rings, kWallNormals[0]), 1e-15L);
  EXPECT_GT(LargestLeakAtWallCentres(rings), 1e-3L);
}

// The optimised assembly and the kept elimination give the reference
// model's matrix and intensities bit for bit, steady and after steps.
TEST(WallCollocation, TheSystemIsTheReferenceModelsBitForBit) {
  TFlowModel m = Study(Texts("6", "3", "5", "0.3", "0.5"), Walls());
  for (int s = 0; s <= 2; ++s) {
    if (s > 0) m.TimeStep(0.04L);
    TFlowModel ref = m;
    reference::UpdateMatrix(ref);
    ASSERT_EQ(reference::SolveGammas(ref), 0);
    ASSERT_EQ(ref.Gammas.size(), m.Gammas.size());
    for (std::size_t i = 0; i < m.Gammas.size(); ++i)
      EXPECT_TRUE(SameBits(&ref.Gammas[i], &m.Gammas[i], 1)) << s << " " << i;
  }
}

// A square tube with a square inflow grid is symmetric under a quarter turn,
// so the ring frames' solution holds no penetration at every wall's centre
// line already: the panels' solution is the same field, to rounding, at
// points clear of every frame (the proximity rule leaves out a whole ring
// frame near the tube's edges, but only the panels at that edge).
TEST(WallCollocation, ASquareTubesSteadyFieldIsTheRingFramesToRounding) {
  const TFlowModel walls = Study(Texts("8", "4", "4"), Walls());
  const TFlowModel rings = Study(Texts("8", "4", "4"), TModelVariants{});
  const T3dPoint points[] = {Point3d(0.1875L, 0, 0), Point3d(-0.3125L, 0.1L, -0.05L), Point3d(0.0625L, 0.12L, 0.13L),
                             Point3d(0.7L, 0.3L, 0)};
  for (const T3dPoint& p : points) {
    const T3dVector a = walls.VelocityAt(p), b = rings.VelocityAt(p);
    EXPECT_NEAR(static_cast<double>(a.x), static_cast<double>(b.x), 1e-14);
    EXPECT_NEAR(static_cast<double>(a.y), static_cast<double>(b.y), 1e-14);
    EXPECT_NEAR(static_cast<double>(a.z), static_cast<double>(b.z), 1e-14);
  }
  // The four outlet panels carry the outlet ring frame's intensity.
  for (std::size_t w = 0; w < 4; ++w)
    EXPECT_NEAR(static_cast<double>(walls.Gammas[28 + w]), static_cast<double>(rings.Gammas[7]), 1e-14);
}

// A step sheds one frame from the outlet's rim, with the rim's mean
// intensity by rib length, and moves its corners as the ring frame's are.
TEST(WallCollocation, AStepShedsTheRimsMeanIntensityFromTheOutletsCorners) {
  TFlowModel walls = Study(Texts("6", "3", "5", "0.3", "0.5"), Walls());
  const TFlowModel rings = Study(Texts("6", "3", "5", "0.3", "0.5"), TModelVariants{});
  walls.TimeStep(0.04L);
  const TFlowModel start = walls;
  walls.TimeStep(0.04L);
  ASSERT_EQ(walls.FreeVortexFrames.size(), 2u);
  const TVortexFrame& shed = walls.FreeVortexFrames.back();
  const Extended* g = &start.Gammas[20];  // the outlet station: top, z = +W/2, bottom, z = -W/2
  EXPECT_EQ(shed.Gamma, (0.5L * (g[0] + g[2]) + 0.3L * (g[1] + g[3])) / (2 * (0.5L + 0.3L)));
  EXPECT_EQ(shed.ShedStep, 2);
  // The corners: the ring frame's, each moved by the velocity there as the
  // step moves a shed corner.
  const TVortexFrame& ring = rings.VortexFrames[5];
  const TVortexFrame rim = start.OutletRing();
  const StepBounds B = reference::BoundsOf(start);
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_TRUE(SamePoint(rim.Ribs[k].a, ring.Ribs[k].a)) << k;
    const T3dPoint P = ring.Ribs[k].a;
    const T3dVector V = reference::VelocityAt(start, P);
    const T3dPoint N = Point3d(V.x * 0.04L + P.x, V.y * 0.04L + P.y, V.z * 0.04L + P.z);
    EXPECT_TRUE(SamePoint(shed.Ribs[k].a, reference::MovedShedCorner(N, B, start.DiscrStepMargin, start.DiscrStepSqr)))
        << k;
  }
  // The panels at the outlet are the outlet frames.
  for (std::size_t i = 0; i < walls.VortexFrames.size(); ++i) EXPECT_EQ(walls.IsOutletFrame(i), i >= 20 && i < 24) << i;
}

// The apply counts four panels per station in its cost and refuses, with
// the collocation's message, a system that fits with ring frames but not
// with panels.
TEST(WallCollocation, TheApplysCostAndMemoryRefusalCountThePanels) {
  TFlowModel m;
  m.RebuildSequence();
  const std::optional<TApplyCost> rings = m.EstimateApply(Texts("12", "6", "6"));
  const std::optional<TApplyCost> walls = m.EstimateApply(Texts("12", "6", "6"), Walls());
  ASSERT_TRUE(rings && walls);
  EXPECT_EQ(rings->Frames, 48);
  EXPECT_EQ(walls->Frames, 84);
  EXPECT_EQ(walls->Bytes, SystemBytes(84));
  EXPECT_GT(walls->Seconds, rings->Seconds);

  // Ring frames that take a quarter of the system's memory: four times as
  // many panels take four times too much.
  const long double limit = 0.75L * MemoryCeilingBytes();
  const long double n = std::sqrt(limit / SystemBytes(1)) / 2;
  const std::string rects = std::to_string(2 * static_cast<long>(n / 2));
  EXPECT_EQ(TFlowModel::CheckParameters(Texts(rects.c_str(), "1", "1")), std::nullopt);
  EXPECT_EQ(TextOf(TFlowModel::CheckParameters(Texts(rects.c_str(), "1", "1"), Walls())),
            "С коллокацией на всех стенках кол-во рамок слишком велико: система уравнений не поместится в памяти!");
  // The parameters' own refusals come first.
  EXPECT_EQ(TextOf(TFlowModel::CheckParameters(Texts("3", "1", "1"), Walls())),
            "Кол-во прямоугольных рамок должно быть положительным четным числом!");
  EXPECT_EQ(TextOf(m.ApplyParameters(Texts(rects.c_str(), "1", "1"), Walls())),
            "С коллокацией на всех стенках кол-во рамок слишком велико: система уравнений не поместится в памяти!");
  EXPECT_EQ(m.Variants.Collocation, TWallCollocation::TopWall);
  EXPECT_EQ(m.VortexFrames.size(), 48u);
}
