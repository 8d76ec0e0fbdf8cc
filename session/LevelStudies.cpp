/*
 * Plans the parameter texts of a model at other refinement levels, solves each planned level in a
 * session of its own and gathers diagnostic values there for a convergence analysis or an error
 * estimate. The planning functions all end in PlanLevels; RunLevels walks the plan in order and
 * fills a pass indexed by request first and level second. EstimateOfPass reads such a pass,
 * AnalyseLevels the values of one request over the levels.
 */
#include "session/LevelStudies.h"

#include "model/NumberText.h"
#include "numerics/FrameKernel.h"
#include "session/StudySession.h"

namespace quarnel {

namespace {

// Raised just before an apply starts, so refused and cancelled applies count too; atomic, so
// passes on different threads can share it.
std::atomic<std::size_t> gLevelApplies{0};

bool SameTexts(const TParameterTexts& a, const TParameterTexts& b) {
  return a.edTubeLength == b.edTubeLength && a.edTubeHeight == b.edTubeHeight && a.edTubeWidth == b.edTubeWidth &&
         a.edSpeed == b.edSpeed && a.edRectCount == b.edRectCount && a.edHeightRibsCount == b.edHeightRibsCount &&
         a.edWidthRibsCount == b.edWidthRibsCount && a.edH == b.edH;
}

}  // namespace

// All or nothing: the first level without texts drops the whole plan. Levels and Parameters grow
// together, so index k means the same level in both.
std::optional<TLevelPlan> PlanLevels(const TFlowModel& model, const std::vector<int>& levels, std::string& reason,
                                     TLadder ladder) {
  TLevelPlan plan;
  plan.Ladder = ladder;
  plan.Settings = SettingsOf(model, kInitialTimeStep);
  for (const int level : levels) {
    std::optional<TParameterTexts> texts = LevelTexts(model, level, reason, ladder);
    if (!texts) return std::nullopt;
    plan.Levels.push_back(level);
    plan.Parameters.push_back(std::move(*texts));
  }
  return plan;
}

std::optional<TLevelPlan> PlanConvergence(const TFlowModel& model, int refinements, std::string& reason,
                                          TLadder ladder) {
  std::vector<int> levels;
  // The upper end is included: refinements = 2 plans levels 0, 1 and 2.
  for (int k = 0; k <= refinements; ++k) levels.push_back(k);
  return PlanLevels(model, levels, reason, ladder);
}

TStudySettings LevelSettings(const TLevelPlan& plan, std::size_t k) {
  TStudySettings settings = plan.Settings;
  settings.SetParameterTexts(plan.Parameters[k]);
  return settings;
}

std::optional<TLevelPlan> PlanHalfResolution(const TFlowModel& model, std::string& reason) {
  return PlanLevels(model, {kHalfResolutionLevel}, reason);
}

std::optional<TLevelPlan> PlanErrorEstimate(const TFlowModel& model, int levels, std::string& reason) {
  // The order matters: EstimateOfPass takes the first level as the half resolution and the second
  // as the refined one. The present model is the third level and is not solved again.
  if (levels >= 3) return PlanLevels(model, {kHalfResolutionLevel, 1}, reason);
  return PlanHalfResolution(model, reason);
}

std::optional<std::vector<TErrorEstimateValue>> EstimateOfPass(const TLevelPass& pass, std::size_t r,
                                                               const TNamedValues& present,
                                                               const std::vector<long>& presentSkipped,
                                                               Extended scale) {
  if (r >= pass.Values.size() || pass.Values[r].empty()) return std::nullopt;
  const std::vector<TNamedValues>& levels = pass.Values[r];
  const std::vector<long> none;
  const std::vector<long>& halfSkipped = r < pass.Skipped.size() ? pass.Skipped[r][0] : none;
  const TDiagnosticKind kind = r < pass.Requests.size() ? pass.Requests[r].Kind : TDiagnosticKind::Flux;
  return EstimateErrors(present, levels[0], levels.size() > 1 ? &levels[1] : nullptr, presentSkipped, halfSkipped,
                        scale, PointwiseValues(kind));
}

// Of the settings only the variants and the wake length count, the two that RunLevels hands to a
// level besides the parameters. The list sizes are compared before the loop, which indexes both
// lists by a's count.
bool SamePlan(const TLevelPlan& a, const TLevelPlan& b) {
  if (a.Ladder != b.Ladder || a.Levels != b.Levels || !(a.Settings.Variants == b.Settings.Variants) ||
      !SameBits(a.Settings.WakeLength, b.Settings.WakeLength) || a.Parameters.size() != b.Parameters.size())
    return false;
  for (std::size_t k = 0; k < a.Parameters.size(); ++k)
    if (!SameTexts(a.Parameters[k], b.Parameters[k])) return false;
  return true;
}

TLevelPass RunLevels(const TLevelPlan& plan, std::vector<TDiagnosticRequest> requests, const TLevelControl& control) {
  TLevelPass pass;
  // Sized in full beforehand, so [r][k] exists even when the pass stops early; levels not reached
  // keep empty lists.
  pass.Values.assign(requests.size(), std::vector<TNamedValues>(plan.Parameters.size()));
  pass.Skipped.assign(requests.size(), std::vector<std::vector<long>>(plan.Parameters.size()));
  pass.Flags.assign(requests.size(), std::vector<TNamedFlags>(plan.Parameters.size()));
  for (std::size_t k = 0; k < plan.Parameters.size(); ++k) {
    // Each level a study of its own, freed when its values are taken, with
    // the settings that shape a steady solution: the wake length and the
    // variants, which the apply's rebuild carries into the level's model.
    const TStudySettings settings = LevelSettings(plan, k);
    TStudySession level;
    level.SetWakeLength(FindSetting("wake_length")->Write(settings));
    level.MutableModel().Variants = settings.Variants;
    if (control.ApplyStarts) {
      const std::optional<TApplyCost> cost = level.EstimateApply(settings.ParameterTexts());
      control.ApplyStarts(k, cost ? cost->Frames : 0);
    }
    gLevelApplies.fetch_add(1);
    // Without a progress hook the answer is true, which lets the apply go on.
    std::optional<TMessage> failure = level.Apply(settings.ParameterTexts(), [&](double fraction) {
      return !control.ApplyProgress || control.ApplyProgress(k, fraction);
    });
    if (control.ApplyEnded) control.ApplyEnded(k);
    if (failure) {
      pass.Outcome = TLevelOutcome::ApplyFailed;
      pass.Failure = std::move(failure);
      pass.FailedLevel = k;
      break;
    }
    for (std::size_t r = 0; r < requests.size(); ++r) {
      // requests is the pass's own copy, so edges filled in on the first level stay for the later
      // ones and the caller's list is untouched.
      if (k == 0 && requests[r].Kind == TDiagnosticKind::WallPanels && requests[r].Edges.empty())
        requests[r].Edges = CellEdges(level.Model());
      TDiagnosticsControl values;
      values.Cancel = control.Cancel;
      if (control.ValueProgress)
        values.Progress = [&](std::size_t done, std::size_t total) { control.ValueProgress(k, r, done, total); };
      if (!DiagnosticValues(level.Model(), requests[r], pass.Values[r][k], pass.Flags[r][k], values)) {
        pass.Outcome = TLevelOutcome::Cancelled;
        // This return leaves from the inner loop and skips the common ending, so the requests are
        // handed over here. Values taken before the stop stay in the pass.
        pass.Requests = std::move(requests);
        return pass;
      }
      for (const TValueFlags& f : pass.Flags[r][k]) pass.Skipped[r][k].push_back(f.SkippedFrames);
    }
    if (control.OnLevel && !control.OnLevel(k, level.Model())) {
      pass.Outcome = TLevelOutcome::Cancelled;
      break;
    }
  }
  pass.Requests = std::move(requests);
  return pass;
}

std::optional<std::vector<TConvergenceValue>> AnalyseLevels(const std::vector<TNamedValues>& levels, Extended scale,
                                                            const std::vector<TNamedFlags>* flags) {
  std::vector<TConvergenceValue> analysed;
  if (levels.empty()) return analysed;
  // Checked before the loop below, which reads position v of each level.
  for (const TNamedValues& level : levels)
    if (level.size() != levels[0].size()) return std::nullopt;
  for (std::size_t v = 0; v < levels[0].size(); ++v) {
    std::vector<Extended> series;
    // Values are matched across levels by position; the name comes from the first level.
    for (const TNamedValues& level : levels) series.push_back(level[v].second);
    analysed.push_back(AnalyseConvergence(levels[0][v].first, std::move(series), scale));
  }
  if (flags) AttachLevelFlags(analysed, *flags);
  return analysed;
}

std::size_t LevelAppliesMade() { return gLevelApplies.load(); }

}  // namespace quarnel
