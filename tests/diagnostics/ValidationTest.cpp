// The diagnostics that tell how far a result can be trusted: the proximity
// flags against the geometry of the frames, the convergence analysis against
// closed forms, the refinement levels' texts, the cell-averaged flux against
// an integration of the section flux by Simpson's rule and against U*H*W,
// and the wall panels against the tube's symmetry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "diagnostics/Convergence.h"
#include "diagnostics/FlowDiagnostics.h"
#include "model/Model.h"
#include "model/NumberText.h"

using namespace quarnel;

namespace {

bool SameBits(Extended a, Extended b) { return std::memcmp(&a, &b, 10) == 0; }

/// The model of the initial parameters with another h, as the window's Apply makes it.
TFlowModel ModelWithH(const std::string& h) {
  TFlowModel model;
  TParameterTexts texts;
  texts.edH = h;
  EXPECT_FALSE(model.ApplyParameters(texts).has_value());
  return model;
}

}  // namespace

// The inflow grid's frames meet at the origin, four of them; a point on the
// axis 0.025 from it loses those four to the proximity rule when h = 0.05
// and none when h = 0.025 (the rule is "closer than h"). The section at x =
// 1/24 has quadrature nodes within 0.05 of corners of the inflow grid and of
// the ring at x = 1/12, and none within 0.025 of any frame.
TEST(Validation, ProximityFlagsFollowTheGeometryOfTheFrames) {
  struct TCase {
    const char* H;
    long AxisSkipped;
    bool AxisNear, SectionNear;
  };
  for (const TCase& c : {TCase{"0.05", 4, true, true}, TCase{"0.025", 0, false, false}}) {
    SCOPED_TRACE(std::string("h = ") + c.H);
    const TFlowModel model = ModelWithH(c.H);
    const TProximity axis = ProximityAt(model, Point3d(0.025L, 0, 0));
    EXPECT_EQ(axis.SkippedFrames, c.AxisSkipped);
    EXPECT_EQ(axis.Near, c.AxisNear);

    TFlux flux;
    ASSERT_TRUE(ComputeFlux(model, 25, 9, flux));
    const TFluxSection& section = flux.Sections[13];
    EXPECT_NEAR((double)section.X, 1.0 / 24, 1e-15);
    EXPECT_EQ(section.Proximity.Near, c.SectionNear);
    EXPECT_EQ(section.Proximity.SkippedFrames > 0, c.SectionNear) << section.Proximity.SkippedFrames;
    // Far from every frame: the tube's centre between two rings, off the grid.
    TProfile profile;
    ASSERT_TRUE(ComputeProfile(model, Point3d(0.25L, 0.01L, 0.02L), Point3d(0.25L, 0.01L, 0.02L), 2, profile));
    EXPECT_FALSE(profile.Points[0].Proximity.Near);
    EXPECT_EQ(profile.Points[0].Proximity.SkippedFrames, 0);
  }
}

// A value is marked when the share the proximity rule leaves out stays
// above 1 % at the finest level and does not fall below 0.7 of the level
// before's.
TEST(Validation, ProximityRuleDoesNotRefineWhenTheLeftOutShareStays) {
  struct TCase {
    std::vector<Extended> Shares;  // coarsest first
    bool Marked;
  };
  const Extended inf = std::numeric_limits<Extended>::infinity();
  const TCase cases[] = {
      {{0.286L, 0.250L, 0.236L}, true},     // the cell next to the inflow grid
      {{0.024L, 0.0051L, 0.0021L}, false},  // an interior cell: it halves
      {{0.3L, 0.1L}, false},
      {{0.3L, 0.35L}, true},        // it grows
      {{0.0095L, 0.0099L}, false},  // below 1 % at the finest level
      {{0, 0.02L}, true},
      {{0.05L, inf}, true},  // frames left out at a point of speed 0
      {{0.5L}, false},       // one level: nothing to compare
  };
  for (const TCase& c : cases) {
    std::vector<TConvergenceValue> values(1);
    std::vector<TNamedFlags> levels;
    for (const Extended share : c.Shares) levels.push_back({TValueFlags{false, 3, share}});
    AttachLevelFlags(values, levels);
    EXPECT_EQ(values[0].ProximityDoesNotRefine, c.Marked) << (double)c.Shares.back();
    EXPECT_EQ(values[0].LevelFlags.size(), c.Shares.size());
  }
  EXPECT_EQ(ProximityNoteText(), "proximity rule does not refine");
}

TEST(Validation, ConvergenceAnalysisMatchesClosedForms) {
  // f_k = 0.16 - 0.02 * 2^(-p k): order p, limit 0.16, and Roache's GCI of
  // the finest level 1.25 |f2 - f1| / |f1| / (2^p - 1).
  for (const Extended p : {1.0L, 2.0L, 0.75L}) {
    std::vector<Extended> levels;
    for (int k = 0; k < 3; ++k) levels.push_back(0.16L - 0.02L * std::pow(2.0L, -p * k));
    const TConvergenceValue v = AnalyseConvergence("x=0.25", levels);
    ASSERT_TRUE(v.ObservedOrder && v.Extrapolated && v.Gci);
    EXPECT_NEAR((double)*v.ObservedOrder, (double)p, 1e-12);
    EXPECT_NEAR((double)*v.Extrapolated, 0.16, 1e-15);
    const Extended gci = 1.25L * std::fabs(levels[1] - levels[2]) / std::fabs(levels[2]) / (std::pow(2.0L, p) - 1);
    EXPECT_NEAR((double)*v.Gci, (double)gci, 1e-15);
    EXPECT_TRUE(v.Note.empty()) << v.Note;
    EXPECT_EQ(v.NoteKind, TConvergenceNote::None);
    EXPECT_EQ(v.Name, "x=0.25");
  }
  struct TCase {
    std::vector<Extended> Levels;
    bool Order;
    const char* Note;
    TConvergenceNote Kind;
  };
  using enum TConvergenceNote;
  const TCase cases[] = {
      {{1.0L, 1.5L}, false, "fewer than three levels", TooFewLevels},
      {{1.0L, 1.5L, 1.25L}, false, "alternate in sign", NoOrder},
      {{1.0L, 1.5L, 1.5L}, false, "alternate in sign", NoOrder},
      {{2.0L, 2.0L, 2.0L}, false, "agree exactly", LevelsAgree},
      {{1.0L, 1.1L, 1.2L}, true, "outside 0.5 to 4", OrderOutOfRange},  // order 0: no convergence at all
      {{1.0L, 1.9L, 1.9001L}, true, "outside 0.5 to 4", OrderOutOfRange},
      {{-0.75L, -0.25L, 0.0L}, true, "finest value zero", FinestZero},
  };
  for (const TCase& c : cases) {
    const TConvergenceValue v = AnalyseConvergence("v", c.Levels);
    EXPECT_EQ(v.ObservedOrder.has_value(), c.Order) << c.Note;
    EXPECT_NE(v.Note.find(c.Note), std::string::npos) << v.Note;
    EXPECT_EQ(v.NoteKind, c.Kind) << c.Note;
    EXPECT_EQ(v.Note.find(','), std::string::npos) << "notes go into CSV cells: " << v.Note;
  }
}

// The verdict of a value's levels, on levels built from closed forms:
// f_k = L - c 2^(-p_k k) with the orders chosen per triple.
TEST(Validation, ConvergenceVerdictSaysWhatTheLevelsSupport) {
  using enum TConvergenceVerdict;
  auto series = [](std::vector<Extended> orders) {
    // Changes that shrink by 2^p from each triple to the next.
    std::vector<Extended> levels{0.16L - 0.02L};
    Extended change = 0.01L;
    levels.push_back(levels.back() + change);
    for (const Extended p : orders) {
      change /= std::pow(2.0L, p);
      levels.push_back(levels.back() + change);
    }
    return levels;
  };
  struct TCase {
    const char* Name;
    std::vector<Extended> Levels;
    Extended Scale;
    TConvergenceVerdict Verdict;
    bool Ratio;
  };
  const TCase cases[] = {
      {"three levels", series({1}), 0, TooFewLevels, false},
      {"four levels, one order", series({1, 1}), 0, Asymptotic, true},
      {"five levels, one order", series({2, 2, 2}), 0, Asymptotic, true},
      {"orders 1 then 2", series({1, 2}), 0, NotAsymptotic, true},
      {"one order, out of range", series({5, 5}), 0, NotAsymptotic, true},
      {"finest changes alternate", {0.1L, 0.2L, 0.25L, 0.24L}, 0, Alternating, false},
      {"coarser changes alternate", {0.3L, 0.2L, 0.25L, 0.26L}, 0, NotAsymptotic, false},
      {"changes of 1e-21 against a speed of 1", {1e-21L, 3e-21L, -2e-21L, 0}, 1, RoundingLevel, false},
      {"levels of 1e-21 judged by their own size", {10e-21L, 14e-21L, 16e-21L, 17e-21L}, 0, Asymptotic, true},
  };
  for (const TCase& c : cases) {
    const TConvergenceValue v = AnalyseConvergence("v", c.Levels, c.Scale);
    EXPECT_EQ(v.Verdict, c.Verdict) << c.Name << ": " << VerdictText(v.Verdict);
    EXPECT_EQ(v.AsymptoticRatio.has_value(), c.Ratio) << c.Name;
    EXPECT_EQ(v.Orders.size(), c.Levels.size() - 2) << c.Name;
    EXPECT_EQ(VerdictText(v.Verdict).find(','), std::string::npos);
    if (v.Verdict == RoundingLevel) {
      EXPECT_FALSE(v.ObservedOrder || v.Extrapolated || v.Gci) << c.Name;
    }
  }
  // Roache's ratio: 2^(p_fine - p_coarse) f1 / f2.
  const std::vector<Extended> levels = series({1, 2});
  const TConvergenceValue v = AnalyseConvergence("v", levels);
  ASSERT_TRUE(v.AsymptoticRatio);
  EXPECT_NEAR((double)*v.AsymptoticRatio, 2.0 * (double)(levels[3] / levels[2]), 1e-15);
  ASSERT_EQ(v.Orders.size(), 2u);
  EXPECT_NEAR((double)*v.Orders[0], 1.0, 1e-15);
  EXPECT_NEAR((double)*v.Orders[1], 2.0, 1e-15);
}

// An order of 0 or below is no convergence: no extrapolation and no GCI, so
// never a negative or infinite one.
TEST(Validation, NoExtrapolationOrGciWithoutConvergence) {
  for (const std::vector<Extended>& levels :
       {std::vector<Extended>{1.0L, 1.1L, 1.2L}, std::vector<Extended>{1.0L, 1.1L, 1.3L}, {0.5L, 0.6L, 0.62L, 0.7L}}) {
    const TConvergenceValue v = AnalyseConvergence("v", levels);
    ASSERT_TRUE(v.ObservedOrder);
    EXPECT_LE(*v.ObservedOrder, 0);
    EXPECT_FALSE(v.Extrapolated || v.Gci) << (double)*v.ObservedOrder;
    EXPECT_EQ(v.NoteKind, TConvergenceNote::OrderOutOfRange);
  }
}

TEST(Validation, LevelTextsDoubleTheCountsAndHalveTheStep) {
  TFlowModel model;
  model.RebuildSequence();
  std::string reason;
  struct TCase {
    int Level;
    const char *Rings, *Rows, *Cols;
    Extended H;
  };
  for (const TCase& c :
       {TCase{0, "12", "6", "6", 0.05L}, TCase{2, "48", "24", "24", 0.0125L}, TCase{-1, "6", "3", "3", 0.1L}}) {
    const std::optional<TParameterTexts> texts = LevelTexts(model, c.Level, reason);
    ASSERT_TRUE(texts) << reason;
    EXPECT_EQ(texts->edRectCount, c.Rings);
    EXPECT_EQ(texts->edHeightRibsCount, c.Rows);
    EXPECT_EQ(texts->edWidthRibsCount, c.Cols);
    Extended h = 0;
    ASSERT_TRUE(TryTextToExtended(texts->edH, h));
    EXPECT_TRUE(SameBits(h, std::ldexp(0.05L, -c.Level))) << texts->edH;
    EXPECT_EQ(texts->edTubeLength, "1.0");
  }
  // Halving 6 rings gives 3, which the model refuses; 3 rows cannot be halved.
  TParameterTexts coarse;
  coarse.edRectCount = "6";
  ASSERT_FALSE(model.ApplyParameters(coarse).has_value());
  EXPECT_FALSE(LevelTexts(model, -1, reason));
  EXPECT_NE(reason.find("odd"), std::string::npos) << reason;
  coarse.edRectCount = "8";
  coarse.edHeightRibsCount = "3";
  ASSERT_FALSE(model.ApplyParameters(coarse).has_value());
  EXPECT_FALSE(LevelTexts(model, -1, reason));
  EXPECT_NE(reason.find("row count 3"), std::string::npos) << reason;
}

// The mean over a cell by Gauss-Legendre in x equals the section fluxes of
// ComputeFlux integrated over the same cell by Simpson's rule on 97 sections,
// and between the inflow grid and the outlet it is closer to U*H*W than the
// flux at the cell's middle.
TEST(Validation, CellFluxIsTheMeanOfTheSectionFluxOverItsRingCell) {
  TFlowModel model;
  model.RebuildSequence();
  const Extended reference = model.InflowSpeed * model.TubeHeight * model.TubeWidth;
  TCellFlux cells;
  ASSERT_TRUE(ComputeCellFlux(model, 9, 8, cells));
  ASSERT_EQ(cells.Sections.size(), 9u);
  // x = -1/2 + k/8; the cells lie between the rings (every 1/12, none at 0)
  // and the inflow grid (at 0); a section on an edge takes the cell after it.
  const double expectedCells[9][2] = {{-6, -5}, {-5, -4}, {-3, -2}, {-2, -1}, {0, 1}, {1, 2}, {3, 4}, {4, 5}, {5, 6}};
  for (int k = 0; k < 9; ++k) {
    EXPECT_NEAR((double)cells.Sections[k].From, expectedCells[k][0] / 12, 1e-15) << k;
    EXPECT_NEAR((double)cells.Sections[k].To, expectedCells[k][1] / 12, 1e-15) << k;
  }
  // The cell 1/12 .. 2/12 holds the section x = 1/8 (k = 5). Sections every
  // 1/1152 of the length: 97 of them cover that cell.
  TFlux fine;
  ASSERT_TRUE(ComputeFlux(model, 1153, 8, fine));
  const std::size_t first = 672;  // x = -1/2 + 672/1152 = 1/12
  EXPECT_NEAR((double)fine.Sections[first].X, 1.0 / 12, 1e-15);
  double simpson = 0;
  for (std::size_t i = 0; i <= 96; ++i) {
    const double w = (i == 0 || i == 96) ? 1 : (i % 2 ? 4 : 2);
    simpson += w * (double)fine.Sections[first + i].Flux;
  }
  simpson /= 3.0 * 96;  // the mean: (h / 3) sum / (96 h)
  const TCellFluxSection& cell = cells.Sections[5];
  EXPECT_NEAR((double)cell.Flux, simpson, 2e-3 * (double)reference);
  TFlux middle;
  ASSERT_TRUE(ComputeFlux(model, 25, 8, middle));  // x = -1/2 + 15/24 = 1/8, the cell's middle
  EXPECT_LT(std::fabs((double)(cell.Flux - reference)), std::fabs((double)(middle.Sections[15].Flux - reference)));
}

// In the square tube at rest, the four walls are images of each other: the
// same flows panel by panel up to rounding. The panels are the ring cells.
TEST(Validation, WallPanelsAreTheSameOnTheFourWallsOfASquareTube) {
  TFlowModel model;
  model.RebuildSequence();
  TWallPanels panels;
  ASSERT_TRUE(ComputeWallPanels(model, panels));
  const std::size_t cells = CellEdges(model).size() - 1;
  EXPECT_EQ(cells, 12u);  // 13 planes: 12 rings and the inflow grid
  ASSERT_EQ(panels.Panels.size(), kWallCount * cells);
  Extended largest = 0;
  for (std::size_t c = 0; c < cells; ++c) {
    const Extended top = panels.Panels[c].Flow;
    largest = std::max(largest, std::fabs(top));
    for (int w = 1; w < kWallCount; ++w)
      EXPECT_NEAR((double)panels.Panels[w * cells + c].Flow, (double)top, 1e-12) << "wall " << w << " panel " << c;
  }
  EXPECT_GT(largest, 0);
}
