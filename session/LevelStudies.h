// The studies of a model's parameters at other refinement levels, for the
// convergence study (levels 0 to K) and the half-resolution error estimate
// (level -1), shared by every front end. A pass solves each level once, as a
// fresh steady solution of the parameters with the model's wake length, and
// runs every requested diagnostic on it before the next level is solved; a
// level is freed as soon as its values are taken, so a pass holds one level
// at a time.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "diagnostics/Convergence.h"
#include "diagnostics/ErrorEstimate.h"
#include "messages/Message.h"
#include "model/Model.h"
#include "study/StudySettings.h"

namespace quarnel {

/// The refinement level of the half-resolution model.
inline constexpr int kHalfResolutionLevel = -1;

/// The levels of a study: for each refinement level the parameters of its
/// model, and the present study's settings every level copies.
struct TLevelPlan {
  /// What each level refines.
  TLadder Ladder = TLadder::Diagonal;
  std::vector<int> Levels;
  std::vector<TParameterTexts> Parameters;
  /// The present study's whole settings, which every level copies with its
  /// own parameter texts in place of the study's (LevelSettings). A level is
  /// a steady solution: of the rest, the wake length and the model variants
  /// are what it takes (the fast mode and the time step shape no steady
  /// solution).
  TStudySettings Settings;
};

/// The settings of the plan's level k: the study's, with the parameter
/// texts of the level (which differ from the study's only in what the
/// ladder refines).
TStudySettings LevelSettings(const TLevelPlan& plan, std::size_t k);

/// The plan of the given refinement levels of the model's applied parameters
/// (LevelTexts for each); empty, with the reason, when a level's counts do
/// not come out whole or even.
std::optional<TLevelPlan> PlanLevels(const TFlowModel& model, const std::vector<int>& levels, std::string& reason,
                                     TLadder ladder = TLadder::Diagonal);
/// Levels 0 to refinements of a ladder (a convergence study).
std::optional<TLevelPlan> PlanConvergence(const TFlowModel& model, int refinements, std::string& reason,
                                          TLadder ladder = TLadder::Diagonal);
/// Level -1 (an error estimate).
std::optional<TLevelPlan> PlanHalfResolution(const TFlowModel& model, std::string& reason);
/// The levels of an error estimate from `levels` levels: 2, the half
/// resolution alone (p assumed 1); 3, the half resolution and the model
/// refined once (level 1), whose three levels give the order.
std::optional<TLevelPlan> PlanErrorEstimate(const TFlowModel& model, int levels, std::string& reason);

/// Whether two plans solve the same models.
bool SamePlan(const TLevelPlan& a, const TLevelPlan& b);

/// A diagnostic's named values on one model (DiagnosticValues).
using TNamedValues = std::vector<std::pair<std::string, Extended>>;

/// How a pass is watched and stopped. Every hook is optional and called on
/// the thread of the pass.
struct TLevelControl {
  /// Stops the values of a level at their next batch.
  const std::atomic<bool>* Cancel = nullptr;
  /// Before a level's apply, with the frames it will solve for (0 when its
  /// parameters do not make a model).
  std::function<void(std::size_t level, double frames)> ApplyStarts;
  /// The fraction of a level's apply done; false cancels it.
  std::function<bool(std::size_t level, double fraction)> ApplyProgress;
  /// After a level's apply, whether it succeeded or not.
  std::function<void(std::size_t level)> ApplyEnded;
  /// The evaluations of request r on a level done so far.
  std::function<void(std::size_t level, std::size_t r, std::size_t done, std::size_t total)> ValueProgress;
  /// After the requests, the level's model for what a front end computes on
  /// it beyond named values (whole tables); false stops the pass as
  /// cancelled.
  std::function<bool(std::size_t level, const TFlowModel& model)> OnLevel;
};

enum class TLevelOutcome {
  Done,         ///< every level solved and every request evaluated on it
  ApplyFailed,  ///< a level's apply was refused or cancelled (Failure)
  Cancelled,    ///< the values of a level were stopped
};

struct TLevelPass {
  TLevelOutcome Outcome = TLevelOutcome::Done;
  /// The refusal of the apply that failed (kApplyCancelledMessage when its
  /// progress cancelled it), and its level's place in the plan.
  std::optional<TMessage> Failure;
  std::size_t FailedLevel = 0;
  /// The requests as evaluated: wall panels without edges of their own take
  /// the cells of the plan's first level, so that every level sums its
  /// panels over the same intervals.
  std::vector<TDiagnosticRequest> Requests;
  /// Values[r][k]: request r on level k.
  std::vector<std::vector<TNamedValues>> Values;
  /// Skipped[r][k]: the frames the proximity rule left out behind each of
  /// those values (DiagnosticValues' counts).
  std::vector<std::vector<std::vector<long>>> Skipped;
  /// Flags[r][k]: the proximity flags of Values[r][k], value by value.
  std::vector<std::vector<TNamedFlags>> Flags;
};

/// Solves each level of the plan once, in order, and evaluates every
/// request on it.
TLevelPass RunLevels(const TLevelPlan& plan, std::vector<TDiagnosticRequest> requests,
                     const TLevelControl& control = {});

/// The analysis of one request's values over the levels (AnalyseConvergence
/// of each value against `scale`); empty when the levels give different
/// numbers of values.
std::optional<std::vector<TConvergenceValue>> AnalyseLevels(const std::vector<TNamedValues>& levels, Extended scale = 0,
                                                            const std::vector<TNamedFlags>* flags = nullptr);

/// The error estimate of request r of a pass over PlanErrorEstimate's
/// levels, from the present model's values of it and their skipped-frame
/// counts (DiagnosticValues); empty when the levels give different numbers
/// of values.
std::optional<std::vector<TErrorEstimateValue>> EstimateOfPass(const TLevelPass& pass, std::size_t r,
                                                               const TNamedValues& present,
                                                               const std::vector<long>& presentSkipped, Extended scale);

/// How many level applies this process has made, for the tests that check
/// that a pass solves each level once.
std::size_t LevelAppliesMade();

}  // namespace quarnel
