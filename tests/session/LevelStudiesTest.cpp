// The level pass of the convergence study and the error estimate: each level
// solved once whatever the number of requests, every value that of a model
// built here from the level's own texts, and a cancel that stops it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "model/NumberText.h"
#include "session/LevelStudies.h"
#include "tests/model/ModelTestSupport.h"

using namespace quarnel;

namespace {

TFlowModel CoarseModel() {
  TFlowModel model = SmallModel("4", "2", "2", "0.1");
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

// What the proximity rule did at every level travels into the study: the
// flags of each value are those of the diagnostic's own table on a model
// built from the level's texts. From 6 rings, 3 x 3 inflow frames and h =
// 0.1 the cell next to the inflow grid leaves out 34 %, 21 %, 29 % of U*H*W
// and is marked; the other cells' share falls from 10 % to 0.7 %.
TEST(LevelStudies, TheFlagsOfEveryLevelTravelIntoTheStudy) {
  const TFlowModel model = SmallModel("6", "3", "3", "0.1");
  std::string reason;
  const std::optional<TLevelPlan> plan = PlanConvergence(model, 2, reason);
  ASSERT_TRUE(plan) << reason;
  TDiagnosticRequest cells;
  cells.Kind = TDiagnosticKind::CellFlux;
  cells.Count = 5;
  cells.Order = 8;
  const TLevelPass pass = RunLevels(*plan, {cells});
  ASSERT_EQ(pass.Outcome, TLevelOutcome::Done);
  ASSERT_EQ(pass.Flags[0].size(), 3u);
  for (std::size_t k = 0; k < plan->Parameters.size(); ++k) {
    TFlowModel level;
    ASSERT_FALSE(level.ApplyParameters(plan->Parameters[k]).has_value());
    TCellFlux flux;
    ASSERT_TRUE(ComputeCellFlux(level, cells.Count, cells.Order, flux));
    ASSERT_EQ(pass.Flags[0][k].size(), flux.Sections.size());
    for (std::size_t s = 0; s < flux.Sections.size(); ++s) {
      EXPECT_EQ(pass.Flags[0][k][s].SkippedFrames, flux.Sections[s].Proximity.SkippedFrames);
      EXPECT_TRUE(SameBits(pass.Flags[0][k][s].SkippedShare, flux.Sections[s].Proximity.SkippedShare));
      EXPECT_FALSE(pass.Flags[0][k][s].OnFrame);
    }
  }
  const std::optional<std::vector<TConvergenceValue>> analysed =
      AnalyseLevels(pass.Values[0], DiagnosticScale(model, cells.Kind), &pass.Flags[0]);
  ASSERT_TRUE(analysed);
  ASSERT_EQ(analysed->size(), 5u);
  for (const TConvergenceValue& v : *analysed) {
    SCOPED_TRACE(v.Name);
    ASSERT_EQ(v.LevelFlags.size(), 3u);
    EXPECT_EQ(v.ProximityDoesNotRefine, v.Name == "x=0");
  }
  const std::string csv = ConvergenceCsv(3, *analysed);
  EXPECT_NE(csv.find(",on_frame,skipped_frames,skipped_share,verdict_note\n"), std::string::npos) << csv;
  EXPECT_NE(csv.find(",0;0;0,712;936;800,"), std::string::npos) << csv;
  EXPECT_NE(csv.find(",proximity rule does not refine\n"), std::string::npos) << csv;
}

// What a study of the cell flux may and may not say, on levels of 6 to 48
// rings from 3 x 3 inflow frames and h = 0.1 (one pass; K = 1, 2, 3 are its
// first 2, 3, 4 levels): the cell next to the inflow grid is marked at every
// K; no GCI is negative; a value that is not asymptotic says why; the
// velocities across the axis, zero by symmetry, are at rounding level and
// carry no order.
TEST(LevelStudies, AStudySaysWhatItsLevelsSupport) {
  const TFlowModel model = SmallModel("6", "3", "3", "0.1");
  std::string reason;
  const std::optional<TLevelPlan> plan = PlanConvergence(model, 3, reason);
  ASSERT_TRUE(plan) << reason;
  TDiagnosticRequest cells, axis;
  cells.Kind = TDiagnosticKind::CellFlux;
  cells.Count = 5;
  cells.Order = 16;
  axis.Kind = TDiagnosticKind::Profile;
  axis.From = Point3d(-0.4L, 0, 0);
  axis.To = Point3d(0.4L, 0, 0);
  axis.Count = 5;
  const TLevelPass pass = RunLevels(*plan, {cells, axis});
  ASSERT_EQ(pass.Outcome, TLevelOutcome::Done);
  for (std::size_t K = 1; K <= 3; ++K) {
    SCOPED_TRACE("K = " + std::to_string(K));
    for (std::size_t r = 0; r < 2; ++r) {
      const std::vector<TNamedValues> values(pass.Values[r].begin(), pass.Values[r].begin() + K + 1);
      const std::vector<TNamedFlags> flags(pass.Flags[r].begin(), pass.Flags[r].begin() + K + 1);
      const std::optional<std::vector<TConvergenceValue>> analysed =
          AnalyseLevels(values, DiagnosticScale(model, pass.Requests[r].Kind), &flags);
      ASSERT_TRUE(analysed);
      for (const TConvergenceValue& v : *analysed) {
        SCOPED_TRACE(v.Name);
        EXPECT_FALSE(v.Gci && *v.Gci < 0);
        EXPECT_FALSE(v.Verdict == TConvergenceVerdict::NotAsymptotic && v.Note.empty() && VerdictNote(v).empty());
        if (r == 0) {
          EXPECT_EQ(v.ProximityDoesNotRefine, v.Name == "x=0");
          EXPECT_EQ(VerdictNote(v).find(ProximityNoteText()) != std::string::npos, v.Name == "x=0");
        }
        const bool across = v.Name.ends_with(".vy") || v.Name.ends_with(".vz");
        if (r == 1 && across && K >= 2) {
          EXPECT_EQ(v.Verdict, TConvergenceVerdict::RoundingLevel);
          EXPECT_FALSE(v.ObservedOrder);
          EXPECT_FALSE(v.Gci && *v.Gci != 0);
        }
      }
    }
  }
}
