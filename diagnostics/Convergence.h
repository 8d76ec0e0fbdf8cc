// Convergence of the diagnostics with the discretization: the same
// parameters solved at levels that each double the ring frames, the inflow
// frames along the height and the width and halve the discretization step
// (refinement ratio 2), the requested values evaluated at every level, and
// from the last three levels the observed order, the Richardson-extrapolated
// value and Roache's grid convergence index. Other ladders refine one of
// these alone (TLadder), so that the error each leaves can be told apart.
//
// Each level is a fresh solution of the parameters: free frames of the model
// the study starts from are not carried over, so the study is one of the
// steady solution.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "diagnostics/FlowDiagnostics.h"
#include "model/Model.h"

namespace quarnel {

/// The safety factor of the grid convergence index for three or more levels.
inline constexpr Extended kGciSafetyFactor = 1.25L;
/// The largest number of refinements of one study.
inline constexpr int kMaxConvergenceLevels = 6;

/// What the note of a value says, for front ends that word it themselves.
enum class TConvergenceNote {
  None,             ///< the order lies in 0.5..4
  TooFewLevels,     ///< fewer than three levels: no order
  LevelsAgree,      ///< the last three levels agree exactly
  NoOrder,          ///< the changes alternate in sign or stop: no order
  OrderOutOfRange,  ///< the order lies outside 0.5..4
  FinestZero,       ///< the finest value is zero: no relative GCI
  RoundingLevel,    ///< the changes are at rounding level: no order
};

/// Changes between levels below this many units of 80-bit rounding (2^-63)
/// of the value's scale are rounding, not refinement: no order is taken.
inline constexpr Extended kRoundingMultiple = 1e6L;
/// Roache's asymptotic ratio within this of 1 says the levels are in the
/// asymptotic range.
inline constexpr Extended kAsymptoticTolerance = 0.1L;

/// What the levels support, in plain words (VerdictText).
enum class TConvergenceVerdict {
  TooFewLevels,   ///< three levels or fewer: one order at most and nothing to check it by
  RoundingLevel,  ///< the changes are at rounding level: no order
  Alternating,    ///< the finest changes alternate in sign or stop: no order
  Asymptotic,     ///< two orders agree (Roache's ratio near 1) and lie in 0.5..4
  NotAsymptotic,  ///< four levels or more, and the orders disagree or lie out of range
};

/// What the proximity rule did to one named value on one model: the flags
/// of its row in the diagnostic's table (a wall panel of a coarser level:
/// the finer panels it sums, their skipped flows summed before the share).
struct TValueFlags {
  bool OnFrame = false;       ///< a flux section in a bound frame's plane
  long SkippedFrames = 0;     ///< skipped_frames
  Extended SkippedShare = 0;  ///< skipped_share: of the point's speed, or of U H W
};
/// The flags of a request's values on one model, in the order of the values.
using TNamedFlags = std::vector<TValueFlags>;

/// One value followed over the levels, coarsest first.
struct TConvergenceValue {
  std::string Name;
  std::vector<Extended> Levels;
  /// The observed order of every three consecutive levels, coarsest first;
  /// empty where their changes alternate in sign, stop or are at rounding level.
  std::vector<std::optional<Extended>> Orders;
  /// With four levels or more, Roache's check GCI_23 / (2^p GCI_12) of the
  /// finest three levels, p the order of the three before (1 in the
  /// asymptotic range); empty with fewer levels or without that order.
  std::optional<Extended> AsymptoticRatio;
  TConvergenceVerdict Verdict = TConvergenceVerdict::TooFewLevels;
  /// From the last three levels f3, f2, f1 (finest): p = ln((f3 - f2) / (f2 -
  /// f1)) / ln 2, f1 + (f1 - f2) / (2^p - 1), and the relative band
  /// GCI = 1.25 |(f2 - f1) / f1| / (2^p - 1). Empty where they do not exist.
  std::optional<Extended> ObservedOrder, Extrapolated, Gci;
  /// Empty when the order lies in 0.5..4 and the analysis can be trusted;
  /// otherwise what stands in the way, in plain words.
  std::string Note;
  TConvergenceNote NoteKind = TConvergenceNote::None;
  /// What the proximity rule did to the value at each level, coarsest first
  /// (AttachLevelFlags; empty where no flags were given).
  std::vector<TValueFlags> LevelFlags;
  /// The share the rule leaves out lies above kSkippedShareThreshold at the
  /// finest level and is more than kShareFallRatio of the level before's:
  /// refinement does not take it away, and the value's order and
  /// extrapolation are those of a discretization that keeps leaving it out.
  bool ProximityDoesNotRefine = false;
};

/// The analysis of one value's levels (any count; three or more give an
/// order). `scale` is the size the value is measured against (the inflow
/// speed for a velocity, U H W for a flow), for the rounding-level test;
/// 0 takes the largest magnitude of the levels themselves. No extrapolation
/// or GCI is given for an order of 0 or below.
TConvergenceValue AnalyseConvergence(std::string name, std::vector<Extended> levels, Extended scale = 0);

/// The verdict in the words the tables print ("asymptotic", ...; no commas).
std::string VerdictText(TConvergenceVerdict verdict);

/// What the levels of a study refine, each by a ratio of 2 per level.
enum class TLadder {
  Diagonal,    ///< rings, rows and cols doubled and h halved together
  Rings,       ///< the ring frames alone
  Grid,        ///< the inflow grid alone (rows and cols)
  Step,        ///< the discretization step h alone (halved)
  StepFaster,  ///< rings, rows and cols doubled and h quartered
};

/// Every ladder, in the order the front ends offer them.
inline constexpr TLadder kLadders[] = {TLadder::Diagonal, TLadder::Rings, TLadder::Grid, TLadder::Step,
                                       TLadder::StepFaster};

/// The ladder's name in the options, the tables and the JSON ("diagonal",
/// "rings", "grid", "h", "h-faster").
std::string LadderName(TLadder ladder);
/// The ladder of a name, or empty.
std::optional<TLadder> LadderOfName(const std::string& name);
/// What the ladder refines, in plain words ("the ring frames alone").
std::string LadderText(TLadder ladder);

/// The texts of the model's parameters at a refinement level of a ladder:
/// the counts it refines times 2^level and h divided by 2^level (by 4^level
/// on StepFaster) where it refines h; level -1 halves the counts and doubles
/// h. Empty, with the reason, where a count would not be whole or the ring
/// count would be odd.
std::optional<TParameterTexts> LevelTexts(const TFlowModel& model, int level, std::string& reason,
                                          TLadder ladder = TLadder::Diagonal);

/// The diagnostics. A study follows the values of all but the wall leak,
/// whose pointwise values do not converge (it follows the wall panels).
enum class TDiagnosticKind { Profile, Flux, CellFlux, WallPanels, WallLeak };

struct TDiagnosticRequest {
  TDiagnosticKind Kind = TDiagnosticKind::Flux;
  T3dPoint From, To;  ///< of a profile
  int Count = 0;      ///< points of a profile, sections of a flux
  int Order = 0;      ///< quadrature order of a flux
  int Across = 0;     ///< of a wall leak: points across each wall (0: Count, as many as along)
  /// Of wall panels: the panel edges the values are summed over (the panels
  /// of a finer level that lie between two of these edges are added); empty:
  /// the model's own cells.
  std::vector<Extended> Edges;
};

/// The scale a request's values are judged against: |U| for a profile's
/// velocities, |U| H W for flows.
Extended DiagnosticScale(const TFlowModel& model, TDiagnosticKind kind);

/// The velocity evaluations a request makes on a model of the given ring
/// count (wall panels: one cell per ring and the inflow grid).
double DiagnosticPoints(const TDiagnosticRequest& request, Integer rings);

/// The short name of a diagnostic ("profile", "flux", "cell_flux", "wall_panels", "wall_leak").
std::string DiagnosticName(TDiagnosticKind kind);

/// The values of a request on a model, each with a name that stays the same
/// at every level ("x=0.125", "p3.vx", "y=+H/2@-0.5..-0.41667"). False when
/// cancelled. With `skipped`, the frames the proximity rule left out behind
/// each value go there, one count per value (a profile point's three
/// velocity components share theirs; a flux, cell or panel sums its nodes').
bool DiagnosticValues(const TFlowModel& model, const TDiagnosticRequest& request,
                      std::vector<std::pair<std::string, Extended>>& values, const TDiagnosticsControl& control = {},
                      std::vector<long>* skipped = nullptr);

/// DiagnosticValues with the flags of every value beside it.
bool DiagnosticValues(const TFlowModel& model, const TDiagnosticRequest& request,
                      std::vector<std::pair<std::string, Extended>>& values, TNamedFlags& flags,
                      const TDiagnosticsControl& control = {});

/// A left-out share that does not fall below this fraction of the level
/// before's, and lies above kSkippedShareThreshold at the finest level,
/// does not refine: the levels cannot take it away.
inline constexpr Extended kShareFallRatio = 0.7L;

/// The flags of each level, coarsest first, into values (one TNamedFlags a
/// level, in the order of the values; levels of another length are left
/// out), and each value's ProximityDoesNotRefine from them.
void AttachLevelFlags(std::vector<TConvergenceValue>& values, const std::vector<TNamedFlags>& levels);

/// "proximity rule does not refine", the note of a value whose left-out
/// share does not fall between its finest levels.
std::string ProximityNoteText();

/// What stands behind a value's verdict, in plain words without commas
/// (empty when nothing more needs saying): for "not asymptotic" with an order
/// in range, the two orders Roache's ratio compares; then, when the left-out
/// share does not fall, ProximityNoteText. "; " between them.
std::string VerdictNote(const TConvergenceValue& value);

/// The study as a CSV table: "value,level_0,...,level_K,observed_order,
/// extrapolated,gci,note,orders,asymptotic_ratio,verdict[,ladder],on_frame,
/// skipped_frames,skipped_share,verdict_note", a row per value,
/// numbers as the shortest texts that read back exactly, empty cells where
/// there is no order (the notes hold no commas); orders holds every triple's
/// order, coarsest first, separated by ';'. What quarnel-batch --convergence prints as text.
/// A ladder other than the diagonal one adds a column, ladder, with its
/// name in every row. The flags of every level follow, coarsest first and
/// separated by ';' (empty without flags), and VerdictNote.
std::string ConvergenceCsv(std::size_t levelCount, const std::vector<TConvergenceValue>& values,
                           TLadder ladder = TLadder::Diagonal);

}  // namespace quarnel
