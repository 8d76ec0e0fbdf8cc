// The level pass of the convergence study and the error estimate: each level
// solved once whatever the number of requests, every value that of a model
// built here from the level's own texts, and a cancel that stops it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "model/NumberText.h"
#include "session/LevelStudies.h"

using namespace quarnel;

namespace {

TFlowModel CoarseModel() {
  TFlowModel model;
  TParameterTexts texts;
  texts.edRectCount = "4";
  texts.edHeightRibsCount = "2";
  texts.edWidthRibsCount = "2";
  texts.edH = "0.1";
  EXPECT_FALSE(model.ApplyParameters(texts).has_value());
  EXPECT_FALSE(model.ApplyWakeLength("0.5").has_value());
  return model;
}

std::vector<TDiagnosticRequest> FourRequests() {
  TDiagnosticRequest profile, flux, cellFlux, panels;
  profile.Kind = TDiagnosticKind::Profile;
  profile.From = Point3d(0, 0, 0);
  profile.To = Point3d(0.4L, 0.1L, 0.1L);
  profile.Count = 4;
  flux.Kind = TDiagnosticKind::Flux;
  flux.Count = 3;
  flux.Order = 2;
  cellFlux = flux;
  cellFlux.Kind = TDiagnosticKind::CellFlux;
  panels.Kind = TDiagnosticKind::WallPanels;
  return {profile, flux, cellFlux, panels};
}

bool SameBits(Extended a, Extended b) { return std::memcmp(&a, &b, 10) == 0; }

}  // namespace

TEST(LevelStudies, EachLevelIsSolvedOnceAndGivesItsOwnModelsValues) {
  const TFlowModel model = CoarseModel();
  std::string reason;
  const std::optional<TLevelPlan> plan = PlanConvergence(model, 2, reason);
  ASSERT_TRUE(plan) << reason;
  ASSERT_EQ(plan->Parameters.size(), 3u);
  EXPECT_EQ(plan->Parameters[2].edRectCount, "16");
  const std::vector<TDiagnosticRequest> requests = FourRequests();
  std::vector<std::size_t> solved;
  TLevelControl control;
  control.OnLevel = [&](std::size_t level, const TFlowModel&) {
    solved.push_back(level);
    return true;
  };
  const std::size_t applies = LevelAppliesMade();
  const TLevelPass pass = RunLevels(*plan, requests, control);
  ASSERT_EQ(pass.Outcome, TLevelOutcome::Done);
  EXPECT_EQ(LevelAppliesMade() - applies, 3u);
  EXPECT_EQ(solved, (std::vector<std::size_t>{0, 1, 2}));

  // The second path: each level a model of its own from the texts, the
  // panels summed over the coarsest level's cells.
  std::vector<TDiagnosticRequest> own = requests;
  for (std::size_t k = 0; k < plan->Parameters.size(); ++k) {
    TFlowModel level;
    ASSERT_FALSE(level.ApplyWakeLength("0.5").has_value());
    ASSERT_FALSE(level.ApplyParameters(plan->Parameters[k]).has_value());
    if (k == 0) own[3].Edges = CellEdges(level);
    for (std::size_t r = 0; r < own.size(); ++r) {
      TNamedValues values;
      ASSERT_TRUE(DiagnosticValues(level, own[r], values));
      ASSERT_EQ(values.size(), pass.Values[r][k].size()) << r << " at " << k;
      for (std::size_t v = 0; v < values.size(); ++v) {
        EXPECT_EQ(values[v].first, pass.Values[r][k][v].first);
        EXPECT_TRUE(SameBits(values[v].second, pass.Values[r][k][v].second)) << values[v].first << " at " << k;
      }
    }
  }
  EXPECT_EQ(pass.Requests[3].Edges, own[3].Edges);
  const std::optional<std::vector<TConvergenceValue>> analysed = AnalyseLevels(pass.Values[1]);
  ASSERT_TRUE(analysed);
  EXPECT_EQ(analysed->size(), pass.Values[1][0].size());
}

TEST(LevelStudies, PlansRefuseUnevenCountsAndACancelStopsThePass) {
  TFlowModel model;
  TParameterTexts texts;
  texts.edRectCount = "6";
  ASSERT_FALSE(model.ApplyParameters(texts).has_value());
  std::string reason;
  EXPECT_FALSE(PlanHalfResolution(model, reason));
  EXPECT_EQ(reason, "the ring frame count 3 would be odd");

  const TFlowModel coarse = CoarseModel();
  const std::optional<TLevelPlan> plan = PlanConvergence(coarse, 1, reason);
  ASSERT_TRUE(plan);
  EXPECT_TRUE(SamePlan(*plan, *PlanConvergence(coarse, 1, reason)));
  EXPECT_FALSE(SamePlan(*plan, *PlanConvergence(coarse, 2, reason)));
  EXPECT_FALSE(SamePlan(*plan, *PlanConvergence(model, 1, reason)));

  std::atomic<bool> cancel{true};
  TLevelControl control;
  control.Cancel = &cancel;
  EXPECT_EQ(RunLevels(*plan, FourRequests(), control).Outcome, TLevelOutcome::Cancelled);
  TLevelControl refuse;
  refuse.ApplyProgress = [](std::size_t, double) { return false; };
  const TLevelPass refused = RunLevels(*plan, FourRequests(), refuse);
  ASSERT_EQ(refused.Outcome, TLevelOutcome::ApplyFailed);
  EXPECT_EQ(refused.FailedLevel, 0u);
}

// Every ladder: each level's settings are the study's whole record with the
// parameters the ladder refines changed, and only those (counts doubled, h
// halved or quartered bit for bit); every level's model is built with them.
TEST(LevelStudies, EachLadderRefinesExactlyWhatItNames) {
  TFlowModel model = CoarseModel();
  // A variant away from its default travels into every level's model.
  model.Variants.Substeps = true;
  struct TCase {
    TLadder Ladder;
    bool Rings, Grid;
    int StepExponent;  ///< h divided by 2^this per level
  };
  const TCase cases[] = {{TLadder::Diagonal, true, true, 1},
                         {TLadder::Rings, true, false, 0},
                         {TLadder::Grid, false, true, 0},
                         {TLadder::Step, false, false, 1},
                         {TLadder::StepFaster, true, true, 2}};
  ASSERT_EQ(std::size(cases), std::size(kLadders));
  auto count = [](const std::string& text) { return std::stoll(text); };
  for (const TCase& c : cases) {
    SCOPED_TRACE(LadderName(c.Ladder));
    EXPECT_EQ(LadderOfName(LadderName(c.Ladder)), c.Ladder);
    std::string reason;
    const std::optional<TLevelPlan> plan = PlanConvergence(model, 2, reason, c.Ladder);
    ASSERT_TRUE(plan) << reason;
    ASSERT_EQ(plan->Parameters.size(), 3u);
    EXPECT_EQ(plan->Ladder, c.Ladder);
    for (std::size_t k = 1; k < plan->Parameters.size(); ++k) {
      const TStudySettings before = LevelSettings(*plan, k - 1), after = LevelSettings(*plan, k);
      EXPECT_EQ(count(after.Rings), count(before.Rings) * (c.Rings ? 2 : 1));
      EXPECT_EQ(count(after.Rows), count(before.Rows) * (c.Grid ? 2 : 1));
      EXPECT_EQ(count(after.Cols), count(before.Cols) * (c.Grid ? 2 : 1));
      // What a ladder leaves alone keeps its text as typed.
      if (!c.Rings) {
        EXPECT_EQ(after.Rings, before.Rings);
      }
      if (!c.Grid) {
        EXPECT_EQ(after.Rows + "x" + after.Cols, before.Rows + "x" + before.Cols);
      }
      Extended hBefore = 0, hAfter = 0;
      ASSERT_TRUE(TryTextToExtended(before.H, hBefore) && TryTextToExtended(after.H, hAfter));
      EXPECT_TRUE(SameBits(hAfter, std::ldexp(hBefore, -c.StepExponent))) << before.H << " " << after.H;
      if (c.StepExponent == 0) {
        EXPECT_EQ(after.H, before.H);
      }
      // The rest of the record is the study's own.
      TStudySettings rest = after;
      rest.SetParameterTexts(before.ParameterTexts());
      EXPECT_TRUE(rest == before);
      EXPECT_TRUE(after.Variants == model.Variants);
    }
    EXPECT_FALSE(SamePlan(
        *plan, *PlanConvergence(model, 2, reason, c.Ladder == TLadder::Rings ? TLadder::Grid : TLadder::Rings)));
    // Each level's model: the level's settings, wake length and variants included.
    std::size_t levels = 0;
    TLevelControl control;
    control.OnLevel = [&](std::size_t k, const TFlowModel& level) {
      EXPECT_TRUE(SettingsOf(level, plan->Settings.TimeStep) == LevelSettings(*plan, k)) << k;
      ++levels;
      return true;
    };
    TDiagnosticRequest flux;
    flux.Kind = TDiagnosticKind::Flux;
    flux.Count = 2;
    flux.Order = 1;
    ASSERT_EQ(RunLevels(*plan, {flux}, control).Outcome, TLevelOutcome::Done);
    EXPECT_EQ(levels, 3u);
  }
}
