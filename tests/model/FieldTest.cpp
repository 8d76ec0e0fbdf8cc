// The intensity system and the velocity field.
#include <gtest/gtest.h>

#include <cmath>

#include "model/Commands.h"
#include "model/Model.h"
#include "model/NumberText.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/FourRibFrame.h"
#include "tests/support/MessageText.h"

using namespace quarnel;

namespace {

// The normal velocity at calc point i from the solved intensities and the
// free frames, without the proximity rule.
Extended NormalVelocityWithoutCutoff(const TFlowModel& m, std::size_t i) {
  const TCalcPoint& cp = m.CalcPoints[i];
  auto frameVelocity = [&](const TVortexFrame& f) {
    T3dVector v = Vector3d(0, 0, 0);
    for (const TRib& r : f.Ribs) v = VectorAdd(v, RibVelocity(r.a, r.b, cp.p));
    return v;
  };
  T3dVector total = Vector3d(0, 0, 0);
  for (std::size_t j = 0; j < m.VortexFrames.size(); ++j)
    total = VectorAdd(total, VectorScale(frameVelocity(m.VortexFrames[j]), m.Gammas[j]));
  for (const TVortexFrame& f : m.FreeVortexFrames) total = VectorAdd(total, VectorScale(frameVelocity(f), f.Gamma));
  return DotProduct(total, cp.n);
}

TEST(IntensitySystem, MatrixShapeAndRightHandSide) {
  TFlowModel m;
  m.ResetModel();
  m.BuildMatrix();
  ASSERT_EQ(m.InfluenceMatr.size(), 48u);
  for (std::size_t i = 0; i < 48; ++i) {
    ASSERT_EQ(m.InfluenceMatr[i].size(), 49u);
    EXPECT_EQ(m.InfluenceMatr[i][48], i < 12 ? 0 : -1) << i;
  }
  // Entry (i, j) is V(frame j, p_i) . n_i, the vector summed rib by rib.
  const TCalcPoint& cp = m.CalcPoints[20];
  T3dVector v = Vector3d(0, 0, 0);
  for (const TRib& r : m.VortexFrames[5].Ribs) v = VectorAdd(v, RibVelocity(r.a, r.b, cp.p));
  EXPECT_EQ(m.InfluenceMatr[20][5], DotProduct(v, cp.n));
}

TEST(IntensitySystem, SolvedSystemSatisfiesTheBoundaryConditions) {
  TRecordingView view;
  TFlowModel m(&view);
  m.RebuildSequence();
  for (int s = 0; s < 3; ++s) m.TimeStep();  // free frames take part too
  for (std::size_t i = 0; i < 48; ++i) {
    const Extended expected = i < 12 ? 0 : -1;
    EXPECT_NEAR(static_cast<double>(NormalVelocityWithoutCutoff(m, i)), static_cast<double>(expected), 1e-12) << i;
  }
}

TEST(IntensitySystem, UpdateWithoutFreeFramesEqualsBuildAndSpeedScales) {
  TFlowModel m;
  m.ResetModel();
  m.BuildMatrix();
  const TFloatMatr built = m.InfluenceMatr;
  m.UpdateMatrix();
  EXPECT_EQ(m.InfluenceMatr, built);
  m.SolveGammas();
  const TFloatArray single = m.Gammas;
  TParameterTexts t;
  t.edSpeed = "2";
  m.ApplyParameters(t);
  for (std::size_t i = 0; i < 48; ++i) EXPECT_NEAR(static_cast<double>(m.Gammas[i] / single[i]), 2.0, 1e-12) << i;
}

TEST(IntensitySystem, FreeFrameWithZeroGammaLeavesRightHandSide) {
  TFlowModel m;
  m.RebuildSequence();
  TVortexFrame f = m.VortexFrames[3];
  f.Gamma = 0;
  m.FreeVortexFrames.push_back(f);
  m.UpdateMatrix();
  for (std::size_t i = 0; i < 48; ++i) EXPECT_EQ(m.InfluenceMatr[i][48], i < 12 ? 0 : -1);
}

TEST(IntensitySystem, FailedSolveKeepsOldGammasAndZeroesNewOnes) {
  TFlowModel m;
  m.RebuildSequence();
  const TFloatArray before = m.Gammas;
  // A larger system whose matrix is all zeros cannot be solved.
  m.RectCount = 12;
  m.HeightRibsCount = 7;
  m.WidthRibsCount = 7;
  m.ResetModel();
  m.BuildMatrix();
  for (TFloatArray& row : m.InfluenceMatr) std::fill(row.begin(), row.end(), 0);
  EXPECT_EQ(m.SolveGammas(), -1);
  ASSERT_EQ(m.Gammas.size(), 61u);
  for (std::size_t i = 0; i < 48; ++i) EXPECT_EQ(m.Gammas[i], before[i]);
  for (std::size_t i = 48; i < 61; ++i) EXPECT_EQ(m.Gammas[i], 0);
}

TEST(VelocityField, NoFramesOrZeroIntensitiesGiveZero) {
  TFlowModel empty;
  const T3dVector v = empty.VelocityAt(Point3d(0.1L, 0, 0));
  EXPECT_EQ(v.x, 0);
  TFlowModel m;
  TParameterTexts t;
  t.edSpeed = "0";
  m.ApplyParameters(t);
  const T3dVector w = m.VelocityAt(Point3d(0.2L, 0.01L, 0.03L));
  EXPECT_EQ(w.x, 0);
  EXPECT_EQ(w.y, 0);
  EXPECT_EQ(w.z, 0);
}

TEST(VelocityField, ProximityRuleAtExactlyHAndJustBelow) {
  // One free frame, a unit square in the plane x = 0; h = 0.5.
  TFlowModel m;
  m.ActiveDiscrStep = 0.5L;
  const TVortexFrame f = FourRibFrame(Point3d(0, 0, 0), Point3d(0, 0, 1), Point3d(0, 1, 1), Point3d(0, 1, 0), 2);
  m.FreeVortexFrames.push_back(f);
  // At exactly h from corner 0 (and farther from the others): counted.
  const T3dVector at = m.VelocityAt(Point3d(-0.5L, 0, 0));
  EXPECT_NE(at.x, 0);
  // Just below h: left out, although far from the other corners.
  const Extended below = std::nextafter(0.5L, 0.0L);
  const T3dVector in = m.VelocityAt(Point3d(-below, 0, 0));
  EXPECT_EQ(in.x, 0);
  EXPECT_EQ(in.y, 0);
  EXPECT_EQ(in.z, 0);
  // On a rib's line but far from all corners: counted, that rib gives 0.
  const T3dVector line = m.VelocityAt(Point3d(0, 0, 3));
  EXPECT_NE(line.x, 0);
  // A bound frame of the same geometry and intensity contributes the same.
  TFlowModel b;
  b.ActiveDiscrStep = 0.5L;
  b.VortexFrames.push_back(f);
  b.VortexFrames[0].Gamma = 0;
  b.Gammas = {2};
  const T3dVector bound = b.VelocityAt(Point3d(-0.7L, 0.3L, 0.2L));
  const T3dVector free = m.VelocityAt(Point3d(-0.7L, 0.3L, 0.2L));
  EXPECT_EQ(bound.x, free.x);
  EXPECT_EQ(bound.y, free.y);
  EXPECT_EQ(bound.z, free.z);
}

TEST(PointVelocityCommand, MessagesAndFormat) {
  TFlowModel m;
  m.RebuildSequence();
  T3dVector v;
  const TCommandResult ok = CountSpeedCommand(m, "1.0", "0.0", "0.0", &v);
  ASSERT_TRUE(ok.Ok);
  EXPECT_EQ(TextOf(ok.Message).rfind("Скорость: Vx = ", 0), 0u) << TextOf(ok.Message);
  EXPECT_EQ(TextOf(ok.Message), "Скорость: Vx = " + FormatFixed(v.x, 7, 4) + ", Vy = " + FormatFixed(v.y, 7, 4) +
                                    ", Vz = " + FormatFixed(v.z, 7, 4));
  for (const char* bad : {"1,0", "", "abc"}) {
    const TCommandResult r = CountSpeedCommand(m, "0.1", bad, "0");
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(TextOf(r.Message), "Введите корректные координаты точки!");
  }
  TFlowModel still;
  TParameterTexts t;
  t.edSpeed = "0";
  still.ApplyParameters(t);
  EXPECT_EQ(TextOf(CountSpeedCommand(still, "0.1", "0", "0").Message),
            "Скорость: Vx = 0.0000, Vy = 0.0000, Vz = 0.0000");
}

}  // namespace

namespace {

// The velocity box and the inflow report write a velocity alike, the sign of
// a component that rounds to zero included (the report's rows hold several
// "-0.0000" with the initial parameters).
TEST(PointVelocityCommand, WritesTheVelocityAsTheInflowReportDoes) {
  TFlowModel m;
  m.RebuildSequence();
  std::vector<std::string> report;
  for (const TMessage& line : InflowReportLines(m)) report.push_back(MessageText(line));
  int negativeZeros = 0;
  for (std::size_t i = 0; i < m.CalcPoints.size(); ++i) {
    const T3dPoint p = m.CalcPoints[i].p;
    const TCommandResult box =
        CountSpeedCommand(m, ShortestRoundTrip(p.x), ShortestRoundTrip(p.y), ShortestRoundTrip(p.z));
    // The report row's velocity: "(vx, vy, vz)|" at its end, each right-aligned in 7.
    const std::string& row = report[3 + i];
    const std::string tail = row.substr(row.rfind('(') + 1);
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
      const std::size_t end = tail.find_first_of(",)", start);
      std::string part = tail.substr(start, end - start);
      part.erase(0, part.find_first_not_of(' '));
      parts.push_back(part);
      if (tail[end] == ')') break;
      start = end + 1;
    }
    ASSERT_EQ(parts.size(), 3u) << row;
    negativeZeros += (parts[0] == "-0.0000") + (parts[1] == "-0.0000") + (parts[2] == "-0.0000");
    EXPECT_EQ(TextOf(box.Message), "Скорость: Vx = " + parts[0] + ", Vy = " + parts[1] + ", Vz = " + parts[2]) << row;
  }
  EXPECT_GT(negativeZeros, 0);
}

}  // namespace
