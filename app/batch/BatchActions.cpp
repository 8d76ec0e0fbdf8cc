// The batch driver's actions, one function each, through the same session
// commands the window calls; RunBatchAction picks the one an action names.
#include <signal.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "app/batch/BatchJson.h"
#include "app/batch/BatchRun.h"
#include "diagnostics/Convergence.h"
#include "diagnostics/DiagnosticsCsv.h"
#include "diagnostics/FlowDiagnostics.h"
#include "model/Commands.h"
#include "model/NumberText.h"
#include "runtime/BlockDistribution.h"
#include "runtime/Interruption.h"
#include "runtime/MemoryLimits.h"
#include "runtime/WorkerPool.h"
#include "session/MessageCatalogue.h"
#include "study/FastModeText.h"
#include "study/StudyDescription.h"
#include "study/StudyFile.h"
#include "study/StudySettings.h"
#include "study/VariantsText.h"

namespace quarnel {

volatile std::sig_atomic_t gInterruptSignal = 0;
std::atomic<bool> gCancelDiagnostics{false};

namespace {

// The text form of a convergence study (JSON: WriteJsonConvergence).
std::string ConvergenceOutput(const std::vector<TParameterTexts>& levels, const std::vector<TConvergenceValue>& values,
                              TLadder ladder) {
  return ConvergenceCsv(levels.size(), values, ladder);
}

// The text form of an error estimate (JSON: WriteJsonErrorEstimate).
std::string ErrorEstimateOutput(const std::vector<std::pair<std::string, Extended>>& present,
                                const std::vector<std::pair<std::string, Extended>>& coarse) {
  std::string s = "value,present,half_resolution,difference\n";
  for (std::size_t k = 0; k < present.size(); ++k)
    s += present[k].first + "," + ShortestRoundTrip(present[k].second) + "," + ShortestRoundTrip(coarse[k].second) +
         "," + ShortestRoundTrip(present[k].second - coarse[k].second) + "\n";
  return s;
}

// How the fast mode's error was measured and, when so, that the tree was
// not used, as a line of its own; empty in the exact mode.
std::string FastMeasurementLine(const TFlowModel& model, TMessageLanguage language) {
  const std::optional<TMessage> sample = FastErrorSampleMessage(model);
  if (!sample) return std::string();
  std::string line = MessageText(*sample, language);
  if (const std::optional<TMessage> tree = FastTreeNote(model)) line += "; " + MessageText(*tree, language);
  return line + "\n";
}

// The fast mode's lines before the inflow report, then the model variants'
// line; both empty for the model as defined in the exact mode.
std::string FastReportPrefix(const TFlowModel& model) {
  std::string prefix;
  if (model.Fast.Enabled) {
    if (BatchLanguage() == TMessageLanguage::Russian)
      prefix = FastModeNote(model) + "\n";
    else
      prefix = MessageText(FastModeNoteMessage(model), BatchLanguage()) + "\n";
    prefix += FastMeasurementLine(model, BatchLanguage());
  }
  if (const std::optional<TMessage> note = VariantsNoteMessage(model.Variants))
    prefix += MessageText(*note, BatchLanguage()) + "\n";
  return prefix;
}

// A double with three significant digits, for the fast mode's texts.
std::string ShortNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", value);
  return text;
}

// The fast mode's largest measured error for the text outputs.
std::string FastErrorNumber(const TFlowModel& model) {
  if (std::isnan(model.FastErrorMax)) return "not a number";
  return model.FastErrorMax < 0 ? "not measured yet" : ShortNumber(model.FastErrorMax);
}

// A few lines for a reader: the parameters in force, the counters and the
// number of frames; the exact numbers are what the JSON form is for.
std::string TextState(const TFlowModel& model) {
  return "tube: length " + FormatGeneral(model.TubeLength) + ", height " + FormatGeneral(model.TubeHeight) +
         ", width " + FormatGeneral(model.TubeWidth) + ", inflow speed " + FormatGeneral(model.InflowSpeed) + "\n" +
         "discretization: " + std::to_string(model.RectCount) + " ring frames, " +
         std::to_string(model.HeightRibsCount) + " x " + std::to_string(model.WidthRibsCount) + " inflow frames, h " +
         FormatGeneral(model.ActiveDiscrStep) + "\n" + "steps: " + std::to_string(model.StepCount) + ", model time " +
         FormatGeneral(model.ModelTime) + "\n" + "bound frames: " + std::to_string(model.VortexFrames.size()) +
         ", free frames: " + std::to_string(model.FreeVortexFrames.size()) + "\n" +
         (model.Fast.Enabled ? "fast mode: tolerance " + ShortNumber(model.Fast.Tolerance) +
                                   ", largest measured relative velocity error " + FastErrorNumber(model) + "\n" +
                                   FastMeasurementLine(model, TMessageLanguage::English)
                             : std::string()) +
         (VariantsText(model.Variants).empty() ? std::string()
                                               : "model variants: " + VariantsText(model.Variants) + "\n");
}

// An apply with its progress on the line. SIGINT or SIGTERM cancels it (the
// study stays as it was) and returns the signal; a run spread over several
// processes finishes it instead, as every process must.
std::optional<TMessage> ApplyShowingProgress(TStudySession& session, const TParameterTexts& texts,
                                             const TModelVariants& variants, TProgressLine& line, int& signal) {
  signal = 0;
  if (const std::optional<TApplyCost> cost = session.EstimateApply(texts, variants)) line.ApplyStart(cost->Frames);
  const bool spread = BlockDistribution() != nullptr;
  std::optional<TMessage> outcome = session.Apply(texts, variants, [&](double fraction) {
    line.ApplyProgress(fraction);
    return spread || gInterruptSignal == 0;
  });
  line.End();
  if (outcome && *outcome == kApplyCancelledMessage) signal = gInterruptSignal;
  return outcome;
}

// The message of a run ended by a signal during an apply.
int InterruptedApply(std::ostream& out, std::ostream& err, int signal) {
  out.flush();
  err << "quarnel-batch: " << (signal == SIGINT ? "interrupted" : "terminated")
      << " during an apply; it was cancelled, the study is as it was before it\n";
  err.flush();
  return signal == SIGINT ? kBatchInterrupted : kBatchTerminated;
}

// An apply of texts to session, whose refusal or interruption ends the run.
TActionEnd ApplyOrEnd(TBatchRun& run, TStudySession& session, const TParameterTexts& texts,
                      TWallCollocation collocation) {
  TModelVariants variants = session.Model().Variants;
  variants.Collocation = collocation;
  int signal = 0;
  if (const std::optional<TMessage> refusal = ApplyShowingProgress(session, texts, variants, run.Progress, signal))
    return signal != 0 ? InterruptedApply(run.Out, run.Err, signal) : Fail(run.Out, run.Err, *refusal);
  return std::nullopt;
}

// A command's failure, if any, ends the run with its message.
TActionEnd FailOn(TBatchRun& run, const std::optional<TMessage>& failure) {
  if (failure) return Fail(run.Out, run.Err, *failure);
  return std::nullopt;
}

// The option of an action, for the message of a run ended during or after it.
const char* ActionName(const TBatchAction& action) {
  switch (action.Kind) {
    case TBatchActionKind::Steps: return "--steps";
    case TBatchActionKind::Velocity: return "--velocity";
    case TBatchActionKind::Streamline: return "--streamline";
    case TBatchActionKind::Report: return "--report";
    case TBatchActionKind::Advisor: return "--advisor";
    case TBatchActionKind::State: return "--state";
    case TBatchActionKind::Diagnostic:
      switch (action.Request.Kind) {
        case TDiagnosticKind::Profile: return "--profile";
        case TDiagnosticKind::Flux: return "--flux";
        case TDiagnosticKind::CellFlux: return "--cell-flux";
        case TDiagnosticKind::WallLeak: return "--wall-leak";
        case TDiagnosticKind::WallPanels: return "--wall-panels";
      }
      return "a diagnostic";
    case TBatchActionKind::Apply: return "the parameters";
    case TBatchActionKind::TimeStep: return "--dt";
    case TBatchActionKind::Save: return "--save";
    case TBatchActionKind::Load: return "--load";
    case TBatchActionKind::ExportVtp: return "--export-vtp";
    case TBatchActionKind::ExportCsv: return "--export-csv";
    case TBatchActionKind::WakeLength: return "--wake-length";
    case TBatchActionKind::ExportVti: return "--export-vti";
    case TBatchActionKind::Describe: return "--describe";
  }
  return "an action";
}

// Only the first process of a spread run writes files.
bool WritesFiles() {
  const TBlockDistribution* d = BlockDistribution();
  return !d || d->Part() == 0;
}

/// What a diagnostic action asks for, as a study of several levels follows
/// it: the wall leak's pointwise values do not converge, so its study
/// follows the wall panels.
TDiagnosticRequest RequestOf(const TBatchAction& action) {
  TDiagnosticRequest request = action.Request;
  if (request.Kind == TDiagnosticKind::WallLeak) {
    request = TDiagnosticRequest{};
    request.Kind = TDiagnosticKind::WallPanels;
  }
  return request;
}

std::string DiscretizationText(const TParameterTexts& texts) {
  return texts.edRectCount + " rings, " + texts.edHeightRibsCount + " x " + texts.edWidthRibsCount +
         " inflow frames, h " + texts.edH;
}

/// The note on standard error after a text table with rows on which the
/// frames the proximity rule leaves out weigh.
void NoteSkippedMattersRows(std::ostream& err, std::size_t flagged, std::size_t rows) {
  if (flagged == 0) return;
  err << "quarnel-batch: " << flagged << " of " << rows
      << " rows leave out frames that weigh more than 1 % (skipped_matters 1; skipped_share of the point's speed, "
         "of U*H*W for sections and panels): the value there is not to be trusted\n";
}

// The grid of --export-vti and of the series' .vti files: the box given, or
// the tube and its wake as they are now.
TVtiGrid GridOf(const TFlowModel& m, const int* counts, bool boxGiven, const Extended* box) {
  TVtiGrid grid = TubeAndWakeGrid(m, counts[0], counts[1], counts[2]);
  if (boxGiven)
    for (int k = 0; k < 6; ++k) grid.Box[k] = box[k];
  return grid;
}

std::string MonitorFailure(const TBatchRun& run) {
  return "quarnel-batch: cannot write the monitors to " + run.Options.MonitorPath;
}

// The monitors' sidecar beside their file: the sections' exact positions,
// the columns' units and the study as it is now (at the start, then after
// every --steps).
// The monitors' header: a column per monitor, or an ensemble's figures of
// each.
std::string MonitorHeader(const TBatchRun& run) {
  const TBatchOptions& options = run.Options;
  std::string header = MonitorCsvHeader(MonitorSections(run.Model(), run.MonitorSettings), options.DivergenceUlps != 0,
                                        options.MonitorPasses);
  if (options.Ensemble > 0) header = EnsembleCsvHeader(MonitorColumns(header));
  return header;
}

std::optional<TMessage> WriteMonitorSidecar(const TBatchRun& run) {
  const TFlowModel& model = run.Model();
  return WriteFileAtomically(
      SidecarPath(run.Options.MonitorPath),
      DescribedSidecar(MonitorSidecar(MonitorSections(model, run.MonitorSettings), MonitorHeader(run)), model,
                       run.Session.Extras().TimeStep));
}

// A row of the monitors for the state now. A row that cannot be written (a
// full disk, the file size limit) ends the monitors, not the run: the file
// keeps its whole rows, the message says which step's row is missing, and
// the run goes on with its actions and ends with status 2.
void WriteMonitorRow(TBatchRun& run) {
  if (!run.Monitor.IsOpen()) return;
  const TFlowModel& model = run.Model();
  TMonitorRow row =
      ComputeMonitors(model, run.MonitorSettings, run.MonitoredStep ? run.MonitoredTime : model.ModelTime);
  if (run.Shadow) row.Divergence = FrameDivergence(model, *run.Shadow);
  if (run.Options.MonitorPasses) {
    row.Passes = ComputeCornerPasses(model);
    if (!run.FlingSaid && CornerFlung(row.Passes->Fastest)) {
      run.FlingSaid = true;
      run.Progress.End();
      run.Err << "quarnel-batch: "
              << MessageText(FlungCornerWarning(model.StepCount, row.Passes->Fastest), TMessageLanguage::English)
              << "\n";
      run.Err.flush();
    }
  }
  std::string text = MonitorCsvRow(row);
  if (run.Options.Ensemble > 0) {
    // Realisation 0's row, then the others' after the same step.
    std::vector<TMonitorValues> rows{MonitorRowValues(text)};
    rows.insert(rows.end(), run.EnsembleRows.begin(), run.EnsembleRows.end());
    run.EnsembleFiguresNow = EnsembleFigures(rows);
    text = EnsembleCsvRow(run.EnsembleFiguresNow, rows.size());
  }
  if (const std::optional<TMessage> reason = run.Monitor.Append(text)) {
    run.Progress.End();
    run.Err << MonitorFailure(run) << ": the row of step " << model.StepCount << " failed ("
            << MessageText(*reason, BatchLanguage()) << "); the file ends with "
            << (run.MonitoredStep ? "the whole row of step " + std::to_string(*run.MonitoredStep)
                                  : std::string("its header"))
            << " and no further rows are written; the run goes on and ends with status 2\n";
    run.Err.flush();
    run.Monitor.Close();
    run.MonitorLost = true;
    return;
  }
  run.MonitoredStep = model.StepCount;
  run.MonitoredTime = model.ModelTime;
}

// --- Diagnostics -------------------------------------------------------------------

// The end of a run stopped by a signal during a diagnostic.
int InterruptedDiagnostic(TBatchRun& run) {
  run.Out.flush();
  run.Err << "quarnel-batch: " << (gInterruptSignal == SIGINT ? "interrupted" : "terminated")
          << " during a diagnostic; nothing of it was printed\n";
  run.Err.flush();
  return gInterruptSignal == SIGINT ? kBatchInterrupted : kBatchTerminated;
}

TDiagnosticsControl CancelledBySignals() {
  TDiagnosticsControl control;
  control.Cancel = &gCancelDiagnostics;
  return control;
}

// The place of an action among the run's.
std::size_t PlaceOf(const TBatchRun& run, const TBatchAction& action) {
  return static_cast<std::size_t>(&action - run.Options.Actions.data());
}

bool IsDiagnostic(TBatchActionKind kind) { return kind == TBatchActionKind::Diagnostic; }

// The levels the run's diagnostics follow (--convergence K, or the half
// resolution of --error-estimate) for the model as it is now.
std::optional<TLevelPlan> RunPlan(const TBatchRun& run, std::string& reason) {
  return run.Options.ConvergenceLevels > 0
             ? PlanConvergence(run.Model(), run.Options.ConvergenceLevels, reason, run.Options.Ladder)
             : PlanErrorEstimate(run.Model(), run.Options.ErrorEstimateLevels, reason);
}

std::string NoLevelStudy(const TBatchRun& run, const std::string& reason) {
  return std::string(run.Options.ConvergenceLevels > 0 ? "quarnel-batch: no convergence study: "
                                                       : "quarnel-batch: no error estimate: ") +
         reason;
}

// Every diagnostic from the action at `from` up to the next action that sets
// the parameters must have its levels: a count that cannot be halved or
// doubled evenly ends the run before any of them is computed.
TActionEnd CheckLevelsAhead(TBatchRun& run, std::size_t from) {
  if (run.Options.ConvergenceLevels <= 0 && !run.Options.ErrorEstimate) return std::nullopt;
  const std::vector<TBatchAction>& actions = run.Options.Actions;
  for (std::size_t i = from; i < actions.size(); ++i) {
    if (actions[i].Kind == TBatchActionKind::Apply || actions[i].Kind == TBatchActionKind::Load) break;
    if (!IsDiagnostic(actions[i].Kind)) continue;
    std::string reason;
    if (!RunPlan(run, reason)) return Fail(run.Out, run.Err, NoLevelStudy(run, reason));
    break;
  }
  return std::nullopt;
}

// The values of the action's request at the plan's levels. The first action
// that asks solves each level once and evaluates on it its own request and
// those of the diagnostic actions after it, up to the next one that changes
// the parameters or the wake length; the later ones take what is kept.
TActionEnd LevelValues(TBatchRun& run, const TBatchAction& action, const TLevelPlan& plan, TDiagnosticRequest& request,
                       std::vector<TNamedValues>& values, std::vector<std::vector<long>>* skipped = nullptr,
                       std::vector<TNamedFlags>* flags = nullptr) {
  const std::vector<TBatchAction>& actions = run.Options.Actions;
  const std::size_t index = PlaceOf(run, action);
  auto kept = [&]() -> std::optional<std::size_t> {
    if (!run.Levels || !SamePlan(run.Levels->Plan, plan)) return std::nullopt;
    const std::vector<std::size_t>& at = run.Levels->Actions;
    for (std::size_t r = 0; r < at.size(); ++r)
      if (at[r] == index) return r;
    return std::nullopt;
  };
  std::optional<std::size_t> place = kept();
  if (!place) {
    run.Levels.reset();
    std::vector<TDiagnosticRequest> requests;
    std::vector<std::size_t> places;
    for (std::size_t i = index; i < actions.size(); ++i) {
      const TBatchActionKind kind = actions[i].Kind;
      if (i > index &&
          (kind == TBatchActionKind::Apply || kind == TBatchActionKind::Load || kind == TBatchActionKind::WakeLength))
        break;
      if (!IsDiagnostic(kind)) continue;
      requests.push_back(RequestOf(actions[i]));
      places.push_back(i);
    }
    // As any apply of the run: progress on the line, cancelled by a signal
    // (a run spread over several processes finishes it, as every process must).
    const bool spread = BlockDistribution() != nullptr;
    TLevelControl control;
    control.Cancel = &gCancelDiagnostics;
    control.ApplyStarts = [&](std::size_t, double frames) { run.Progress.ApplyStart(frames); };
    control.ApplyProgress = [&](std::size_t, double fraction) {
      run.Progress.ApplyProgress(fraction);
      return spread || gInterruptSignal == 0;
    };
    control.ApplyEnded = [&](std::size_t) { run.Progress.End(); };
    run.Levels = TBatchRun::TLevelResults{plan, RunLevels(plan, requests, control), places};
    place = 0;
  }
  const TLevelPass& pass = run.Levels->Pass;
  if (pass.Outcome == TLevelOutcome::ApplyFailed) {
    if (*pass.Failure == kApplyCancelledMessage && gInterruptSignal != 0)
      return InterruptedApply(run.Out, run.Err, gInterruptSignal);
    return Fail(run.Out, run.Err, *pass.Failure);
  }
  if (pass.Outcome == TLevelOutcome::Cancelled) return InterruptedDiagnostic(run);
  request = pass.Requests[*place];
  values = pass.Values[*place];
  if (skipped) *skipped = pass.Skipped[*place];
  if (flags) *flags = pass.Flags[*place];
  return std::nullopt;
}

// --convergence: the request's values at every level, each a fresh steady
// solution, and their analysis instead of the table.
TActionEnd Convergence(TBatchRun& run, const TBatchAction& action) {
  TDiagnosticRequest request = RequestOf(action);
  std::string reason;
  const TLadder ladder = run.Options.Ladder;
  const std::optional<TLevelPlan> plan = PlanConvergence(run.Model(), run.Options.ConvergenceLevels, reason, ladder);
  if (!plan) return Fail(run.Out, run.Err, "quarnel-batch: no convergence study: " + reason);
  const std::vector<TParameterTexts>& levels = plan->Parameters;
  const std::optional<TApplyCost> cost = run.Model().EstimateApply(levels.back());
  // A ladder that refines one quantity alone can reach a count the apply
  // refuses for a reason of its own: its message says which.
  if (!cost && ladder != TLadder::Diagonal)
    if (const std::optional<TMessage> refusal = TFlowModel::CheckParameters(levels.back()))
      return Fail(run.Out, run.Err, *refusal);
  if (!cost || cost->Bytes > AvailableMemoryBytes())
    return Fail(run.Out, run.Err,
                "quarnel-batch: no convergence study: the finest level (" + DiscretizationText(levels.back()) +
                    ") would not fit in the memory left");
  // The evaluations: every point against every frame, as the assembly
  // counts one frame at one calc point, twice over for the proximity flags.
  const Integer finestRings = TextToIntegerOrZero(levels.back().edRectCount);
  const double evaluation = 2 * DiagnosticPoints(request, finestRings) * cost->Frames * kSecondsPerFrameEvaluation /
                            std::max(1, WorkerThreadCount());
  char estimate[200];
  std::snprintf(estimate, sizeof estimate, "%.0f frames, its apply about %s and %.1f MB, its values about %s",
                cost->Frames, FormatDuration(cost->Seconds).c_str(), static_cast<double>(cost->Bytes) / 1e6,
                FormatDuration(evaluation).c_str());
  run.Err << "quarnel-batch: convergence of " << DiagnosticName(request.Kind) << " over " << levels.size() << " levels"
          << (ladder == TLadder::Diagonal ? std::string() : " (" + LadderText(ladder) + ")") << "; the finest ("
          << DiscretizationText(levels.back()) << "): " << estimate << "\n";
  run.Err.flush();
  std::vector<TNamedValues> values;
  std::vector<TNamedFlags> flags;
  if (const TActionEnd end = LevelValues(run, action, *plan, request, values, nullptr, &flags)) return end;
  const std::optional<std::vector<TConvergenceValue>> analysed =
      AnalyseLevels(values, DiagnosticScale(run.Model(), request.Kind), &flags);
  if (!analysed) return Fail(run.Out, run.Err, "quarnel-batch: the levels give different values; no convergence study");
  if (run.Json)
    WriteJsonConvergence(run.Out, request.Kind, levels, *analysed, ladder);
  else
    run.Out << ConvergenceOutput(levels, *analysed, ladder);
  return std::nullopt;
}

// A diagnostic's table in text or JSON; false when a signal stopped it.
template <typename TResult>
bool DiagnosticTable(TBatchRun& run, const TDiagnosticTable<TResult>& table, const TDiagnosticRequest& request) {
  TResult result;
  if (!table.Compute(run.Model(), request, result, CancelledBySignals())) return false;
  if (run.Json) {
    WriteJsonTable(run.Out, table, result);
  } else {
    run.Out << TableCsv(table, result);
    NoteSkippedMattersRows(run.Err, SkippedMattersRows(table, result), table.RowCount(result));
  }
  return true;
}

// The table of a diagnostic action; false when a signal stopped it.
bool DiagnosticTable(TBatchRun& run, const TBatchAction& action) {
  const TDiagnosticRequest& request = action.Request;
  switch (request.Kind) {
    case TDiagnosticKind::Profile: return DiagnosticTable(run, ProfileTable(), request);
    case TDiagnosticKind::Flux: return DiagnosticTable(run, FluxTable(), request);
    case TDiagnosticKind::CellFlux: return DiagnosticTable(run, CellFluxTable(), request);
    case TDiagnosticKind::WallLeak: return DiagnosticTable(run, WallLeakTable(), request);
    case TDiagnosticKind::WallPanels: return DiagnosticTable(run, WallPanelsTable(), request);
  }
  return false;
}

// --error-estimate: after the table, the same values at half the
// resolution and the difference; --error-estimate=2 or =3: instead of the
// table, the estimate as one table of its own, with the estimated error
// (the order assumed 1, or from a refined level as well).
TActionEnd ErrorEstimate(TBatchRun& run, const TBatchAction& action) {
  const TFlowModel& model = run.Model();
  std::string reason;
  const int levels = run.Options.ErrorEstimateLevels;
  const std::optional<TLevelPlan> plan = PlanErrorEstimate(model, levels, reason);
  if (!plan) return Fail(run.Out, run.Err, "quarnel-batch: no error estimate: " + reason);
  TDiagnosticRequest request = RequestOf(action);
  std::vector<TNamedValues> coarse;
  std::vector<std::vector<long>> coarseSkipped;
  if (const TActionEnd end = LevelValues(run, action, *plan, request, coarse, &coarseSkipped)) return end;
  TNamedValues present;
  std::vector<long> presentSkipped;
  if (!DiagnosticValues(model, request, present, CancelledBySignals(), &presentSkipped))
    return InterruptedDiagnostic(run);
  const bool wake = !model.FreeVortexFrames.empty();
  const std::optional<std::vector<TErrorEstimateValue>> estimates =
      EstimateErrors(present, coarse[0], coarse.size() > 1 ? &coarse[1] : nullptr, presentSkipped, coarseSkipped[0],
                     DiagnosticScale(model, request.Kind), PointwiseValues(request.Kind));
  if (!estimates) return Fail(run.Out, run.Err, "quarnel-batch: the levels give different values; no error estimate");
  if (levels == 0) {
    if (wake)
      run.Err << "quarnel-batch: the half-resolution values are those of the steady solution; the present ones "
                 "include the free frames of "
              << model.StepCount << " steps\n";
  } else {
    run.Err << "quarnel-batch: error estimate of " << DiagnosticName(request.Kind) << ": " << kErrorEstimateSign
            << (levels == 2 ? "; p assumed 1 (--error-estimate=3 takes it from a refined level)" : "") << "\n";
    if (wake) run.Err << "quarnel-batch: " << SteadyHalfNote(model.StepCount) << "\n";
    const auto marked = std::count_if(estimates->begin(), estimates->end(),
                                      [](const TErrorEstimateValue& e) { return e.Mark != TSkipMark::None; });
    if (marked > 0)
      run.Err << "quarnel-batch: " << marked
              << " values marked: the proximity rule leaves more frames out there at one level than at the other, "
                 "so their difference is partly those frames', not the refinement's\n";
  }
  run.Err.flush();
  if (run.Json)
    WriteJsonErrorEstimate(run.Out, request.Kind, plan->Parameters[0], levels >= 3 ? &plan->Parameters[1] : nullptr,
                           *estimates, wake ? model.StepCount : 0);
  else if (levels == 0)
    run.Out << ErrorEstimateOutput(present, coarse[0]);
  else
    run.Out << ErrorEstimateCsv(*estimates);
  return std::nullopt;
}

// A diagnostic action in text or JSON; with --convergence its study over the
// levels instead, with --error-estimate the half-resolution values after it
// (with --error-estimate=2 or =3 in text form, instead of it).
TActionEnd Diagnostic(TBatchRun& run, const TBatchAction& action) {
  if (run.Options.ConvergenceLevels > 0) return Convergence(run, action);
  const bool instead = run.Options.ErrorEstimate && run.Options.ErrorEstimateLevels > 0 && !run.Json;
  if (!instead && !DiagnosticTable(run, action)) return InterruptedDiagnostic(run);
  if (!run.Options.ErrorEstimate) return std::nullopt;
  return ErrorEstimate(run, action);
}

// --- The other actions ---------------------------------------------------------------

// The end of a run interrupted after a step: the checkpoint's place or that
// none was asked for.
int InterruptedSteps(TBatchRun& run, int signal) {
  const std::string& checkpoint = run.Options.CheckpointPath;
  run.Progress.End();
  run.Out.flush();
  run.Err << "quarnel-batch: " << (signal == SIGINT ? "interrupted" : "terminated") << " after step "
          << run.Model().StepCount << "; "
          << (checkpoint.empty() ? std::string("no checkpoint was asked for (--checkpoint FILE)")
                                 : "the study is saved in " + checkpoint + " (continue with --load " + checkpoint + ")")
          << "\n";
  run.Err.flush();
  return signal == SIGINT ? kBatchInterrupted : kBatchTerminated;
}

// The note on standard error when a step leaves a free frame with a corner
// that is not a finite number: the run goes on as the model does, but what
// follows gives no numbers and the study cannot be saved.
void NoteNonFiniteFrames(TBatchRun& run) {
  const std::optional<Integer> shed = FirstNonFiniteFreeFrame(run.Model());
  if (shed && !run.NonFinite) {
    run.Progress.End();
    run.Err << "quarnel-batch: note: after step " << run.Model().StepCount << " the free frame shed at step " << *shed
            << " has a corner that is not a finite number (frames passed too close); the velocities from here on "
               "are not numbers, and the study cannot be saved\n";
  }
  run.NonFinite = shed.has_value();
}

// The warning on standard error when a step's measurement puts the fast
// mode's largest error above its tolerance (or makes it no number): once,
// until a new error record (another mode, a study opened) is within it.
void NoteFastErrorAboveTolerance(TBatchRun& run) {
  const std::optional<TMessage> warning = FastErrorWarning(run.Model());
  if (warning && !run.FastErrorWarned) {
    run.Progress.End();
    run.Err << "quarnel-batch: warning after step " << run.Model().StepCount << ": " << MessageText(*warning) << "\n";
  }
  run.FastErrorWarned = warning.has_value();
}

// --steps K: the steps with the monitors, the series and the checkpoint
// after each one that is due, and the end of the run at a signal.
TActionEnd Steps(TBatchRun& run, const TBatchAction& action) {
  const TFlowModel& model = run.Model();
  const TBatchOptions& options = run.Options;
  try {
    // The shadow run starts from the state the first steps start from and
    // follows every later --steps.
    if (action.Count > 0 && options.DivergenceUlps != 0 && !run.Shadow && run.Monitor.IsOpen()) {
      run.Shadow.emplace(model);
      run.Shadow->SetListener(nullptr);
    }
    if (action.Count > 0) StartEnsemble(run);
    if (action.Count > 0 && run.MonitoredStep != model.StepCount) WriteMonitorRow(run);
    for (long k = 0; k < action.Count; ++k) {
      const auto start = std::chrono::steady_clock::now();
      run.Session.Step();
      if (const std::optional<std::string> failure = StepEnsemble(run)) {
        run.Progress.End();
        return Fail(run.Out, run.Err, *failure);
      }
      if (run.Shadow)
        run.Shadow->TimeStep(PerturbedTimeStep(TimeStepOfText(run.Session.Extras().TimeStep), options.DivergenceUlps));
      NoteNonFiniteFrames(run);
      NoteFastErrorAboveTolerance(run);
      WriteMonitorRow(run);
      if (run.Series)
        if (const std::optional<TMessage> failure =
                run.Series->AfterStep(model, run.Session.Extras().FlowLines, run.Session.Extras().TimeStep))
          return Fail(run.Out, run.Err, *failure);
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      run.Progress.StepDone(took.count(), model.FreeVortexFrames.size(), k + 1 == action.Count,
                            model.Fast.Enabled ? "fast error " + FastErrorNumber(model) : std::string());
      const int signal = InterruptAfterStep();
      const bool due = !options.CheckpointPath.empty() && model.StepCount % options.Every == 0;
      if (signal == 0 && !due) continue;
      if (!options.CheckpointPath.empty() && WritesFiles()) {
        if (const std::optional<TMessage> failure = SaveStudy(model, run.Session.Extras(), options.CheckpointPath)) {
          run.Progress.End();
          return Fail(run.Out, run.Err, *failure);
        }
      }
      if (signal != 0) {
        if (const std::optional<TMessage> failure = SaveEnsemble(run)) {
          run.Progress.End();
          return Fail(run.Out, run.Err, *failure);
        }
        return InterruptedSteps(run, signal);
      }
    }
  } catch (const EMessageError& e) {
    run.Progress.End();
    return Fail(run.Out, run.Err, e.Message);
  }
  run.Progress.End();
  if (run.Monitor.IsOpen() && action.Count > 0)
    if (const std::optional<TMessage> reason = WriteMonitorSidecar(run)) {
      run.Err << MonitorFailure(run) << ": its sidecar " << SidecarPath(options.MonitorPath) << " failed ("
              << MessageText(*reason, BatchLanguage()) << "); the run goes on and ends with status 2\n";
      run.Err.flush();
      run.MonitorLost = true;
    }
  if (run.Json && options.Ensemble > 0 && !run.EnsembleFiguresNow.empty())
    WriteJsonEnsemble(
        run.Out,
        MonitorColumns(MonitorCsvHeader(MonitorSections(model, run.MonitorSettings), false, options.MonitorPasses)),
        run.EnsembleFiguresNow, static_cast<std::size_t>(options.Ensemble));
  return FailOn(run, SaveEnsemble(run));
}

// The realisations of an ensemble start afresh from the study a new apply
// or an opened file makes.
void EndEnsemble(TBatchRun& run) {
  run.Realisations.clear();
  run.EnsembleMade = false;
}

TActionEnd Velocity(TBatchRun& run, const TBatchAction& action) {
  T3dVector V;
  const TCommandResult result = run.Session.Velocity({action.Texts[0], action.Texts[1], action.Texts[2]}, &V);
  if (!result.Ok) return Fail(run.Out, run.Err, *result.Message);
  if (run.Json)
    WriteJsonVelocity(run.Out, V);
  else
    run.Out << MessageText(*result.Message, BatchLanguage()) << "\n";
  return std::nullopt;
}

TActionEnd Streamline(TBatchRun& run, const TBatchAction& action) {
  TFlowLine line;
  const std::array<std::string, 5> texts{action.Texts[0], action.Texts[1], action.Texts[2], action.Texts[3],
                                         action.Texts[4]};
  const TCommandResult result = run.Session.Streamline(texts, &line);
  if (!result.Ok) return Fail(run.Out, run.Err, *result.Message);
  if (run.Json) {
    WriteJsonStreamline(run.Out, line.Points);
  } else {
    for (const std::string& row : line.Rows) run.Out << row << "\n";
  }
  // A line ended at the tracing's bound: its points as traced, the note
  // beside them on the error stream.
  if (result.Message) run.Err << MessageText(*result.Message, BatchLanguage()) << "\n";
  return std::nullopt;
}

// A study in the fast mode says so on the report's first line, a study
// with model variants on the line after it.
TActionEnd Report(TBatchRun& run, const TBatchAction&) {
  const TFlowModel& model = run.Model();
  if (run.Json)
    WriteJsonReport(run.Out, FastReportPrefix(model) + InflowReportText(model, BatchLanguage()));
  else
    run.Out << FastReportPrefix(model) << InflowReportText(model, BatchLanguage()) << "\n";
  return std::nullopt;
}

TActionEnd Advisor(TBatchRun& run, const TBatchAction&) {
  const std::array<Extended, 3> values = AdvisorValues(run.Model());
  const TRingSpacingRule rule = RingSpacingRule(run.Model());
  const TRingSpacingRule* spacing = run.Options.SpacingRule ? &rule : nullptr;
  if (run.Json) {
    WriteJsonAdvisor(run.Out, values, run.Options.NamedFields, spacing);
  } else {
    for (const Extended v : values) run.Out << AdvisorText(v) << "\n";
    if (spacing) run.Out << MessageText(RingSpacingRuleMessage(rule), BatchLanguage()) << "\n";
  }
  return std::nullopt;
}

TActionEnd State(TBatchRun& run, const TBatchAction&) {
  if (run.Json)
    WriteJsonState(run.Out, run.Model());
  else
    run.Out << TextState(run.Model());
  return std::nullopt;
}

// What the study is, as the exports' sidecars and indexes describe it: one
// JSON line {"study": ...}, or the same object indented in the text form.
TActionEnd Describe(TBatchRun& run, const TBatchAction&) {
  const std::string& timeStep = run.Session.Extras().TimeStep;
  if (run.Json)
    run.Out << "{\"study\":" << StudyDescriptionLine(run.Model(), timeStep) << "}\n";
  else
    run.Out << StudyDescriptionJson(run.Model(), timeStep) << "\n";
  return std::nullopt;
}

TActionEnd ExportVtiAction(TBatchRun& run, const TBatchAction& action) {
  const TVtiGrid grid = GridOf(run.Model(), action.GridCounts, action.GridBoxGiven, action.GridBox);
  if (!ValidVtiGrid(grid)) return Fail(run.Out, run.Err, "quarnel-batch: the grid of --export-vti has an empty box");
  return FailOn(run, run.Session.ExportVti(action.Texts[0], grid));
}

TActionEnd Apply(TBatchRun& run, const TBatchAction& action) {
  EndEnsemble(run);
  // --collocation alone after an action rebuilds the study as it stands (an
  // opened study keeps its texts).
  const TParameterTexts texts = action.TextsGiven ? action.Parameters : run.Model().AppliedTexts;
  if (const TActionEnd end = ApplyOrEnd(run, run.Session, texts, action.Collocation)) return end;
  return CheckLevelsAhead(run, PlaceOf(run, action) + 1);
}

TActionEnd TimeStep(TBatchRun& run, const TBatchAction& action) {
  run.Session.SetTimeStep(action.Texts[0]);
  return std::nullopt;
}

TActionEnd Save(TBatchRun& run, const TBatchAction& action) { return FailOn(run, run.Session.Save(action.Texts[0])); }

// The model variants' options over the study's variants (they were read
// once already when the command line was).
void SetVariantOptions(TBatchRun& run) {
  if (run.Options.VariantTexts.empty()) return;
  TStudySettings settings = SettingsOf(run.Model(), run.Session.Extras().TimeStep);
  for (const auto& [key, text] : run.Options.VariantTexts) FindSetting(key)->Read(text, settings);
  run.Session.SetVariants(settings.Variants);
}

// The file's apply runs as a large apply does: progress on the line,
// cancelled by a signal (a spread run finishes it, as every process must),
// the study then as it was.
TActionEnd Load(TBatchRun& run, const TBatchAction& action) {
  TStudySession& session = run.Session;
  TStudyRecord record;
  if (const std::optional<TMessage> failure = session.ReadStudy(action.Texts[0], record))
    return Fail(run.Out, run.Err, *failure);
  if (const std::optional<TApplyCost> cost = session.EstimateApply(record.Settings.ParameterTexts()))
    run.Progress.ApplyStart(cost->Frames);
  const bool spread = BlockDistribution() != nullptr;
  const std::optional<TMessage> failure = session.OpenRecord(action.Texts[0], record, [&](double fraction) {
    run.Progress.ApplyProgress(fraction);
    return spread || gInterruptSignal == 0;
  });
  run.Progress.End();
  if (failure && *failure == kOpenCancelledMessage && gInterruptSignal != 0) {
    run.Midway = true;
    return std::nullopt;
  }
  if (failure) return Fail(run.Out, run.Err, *failure);
  EndEnsemble(run);
  // A study saved in the same fast mode keeps its error record.
  if (run.Options.Fast && !(run.Model().Fast == *run.Options.Fast)) session.SetFastMode(*run.Options.Fast);
  SetVariantOptions(run);
  return CheckLevelsAhead(run, PlaceOf(run, action) + 1);
}

TActionEnd ExportVtp(TBatchRun& run, const TBatchAction& action) {
  return FailOn(run, run.Session.ExportVtp(action.Texts[0]));
}

TActionEnd ExportCsv(TBatchRun& run, const TBatchAction& action) {
  return FailOn(run, run.Session.ExportCsv(action.Texts[0]));
}

TActionEnd WakeLength(TBatchRun& run, const TBatchAction& action) {
  return FailOn(run, run.Session.SetWakeLength(action.Texts[0]));
}

}  // namespace

int InterruptAfterStep() {
  int signal = gInterruptSignal;
  if (TBlockDistribution* d = BlockDistribution())
    signal = static_cast<int>(-d->Min(-static_cast<long double>(signal)));
  return signal;
}

namespace {
TMessageLanguage gBatchLanguage = TMessageLanguage::Russian;
}  // namespace

void SetBatchLanguage(TMessageLanguage language) { gBatchLanguage = language; }

TMessageLanguage BatchLanguage() { return gBatchLanguage; }

int Fail(std::ostream& out, std::ostream& err, const std::string& text) {
  out.flush();
  err << text << "\n";
  err.flush();
  return kBatchCommandFailed;
}

int Fail(std::ostream& out, std::ostream& err, const TMessage& message) {
  return Fail(out, err, MessageText(message, BatchLanguage()));
}

bool Flushed(std::ostream& out, std::ostream& err) {
  errno = 0;
  out.flush();
  if (out) return true;
  const int code = errno;
  err << "quarnel-batch: cannot write the output" << (code ? std::string(": ") + std::strerror(code) : std::string())
      << "\n";
  err.flush();
  return false;
}

// The message of a run ended by a signal during an action (stopped midway,
// nothing of it printed) or after it (the actions that follow not run).
int InterruptedAction(TBatchRun& run, int signal, const TBatchAction& action) {
  const TBatchActionKind kind = action.Kind;
  run.Out.flush();
  run.Err << "quarnel-batch: " << (signal == SIGINT ? "interrupted" : "terminated")
          << (run.Midway ? " during " : " after ") << ActionName(action)
          << (run.Midway
                  ? (kind == TBatchActionKind::Load ? "; it was cancelled, the study is as it was before it"
                                                    : "; it was stopped, everything printed before it is complete")
                  : "; the actions after it were not run")
          << "\n";
  run.Err.flush();
  return signal == SIGINT ? kBatchInterrupted : kBatchTerminated;
}

TActionEnd StartBatchRun(TBatchRun& run) {
  const TBatchOptions& options = run.Options;
  // The window's start-up (the rebuild sequence with the initial
  // parameters), then the texts of the command line as one Apply.
  run.Session.Start();
  run.Session.SetTimeStep(options.TimeStep);
  if (const TActionEnd end = ApplyOrEnd(run, run.Session, options.Parameters, options.Collocation)) return end;
  if (const TActionEnd end = FailOn(run, run.Session.SetWakeLength(options.WakeLengthText))) return end;
  if (options.Fast) run.Session.SetFastMode(*options.Fast);
  SetVariantOptions(run);
  const TFlowModel& model = run.Model();
  if (!options.VtpSeriesFolder.empty()) {
    run.Series.emplace(options.VtpSeriesFolder, options.Every);
    if (options.GridCounts[0] > 0)
      run.Series->SetGrid(GridOf(model, options.GridCounts, options.GridBoxGiven, options.GridBox));
  }
  run.MonitorSettings.FluxSections = options.MonitorSections;
  if (!options.MonitorPath.empty() && WritesFiles()) {
    // Refused as a save is (a FIFO, a device, a folder, a file the user may
    // not write), before any step and without waiting for a FIFO's reader;
    // what is not a regular file is said so.
    std::optional<TMessage> reason = run.Monitor.Open(options.MonitorPath);
    if (!reason) reason = run.Monitor.Append(MonitorHeader(run));
    if (!reason) reason = WriteMonitorSidecar(run);
    if (reason)
      return Fail(run.Out, run.Err,
                  MonitorFailure(run) + (*reason == Message(TMessageId::SaveNotRegular)
                                             ? ": " + MessageText(*reason, BatchLanguage())
                                             : std::string()));
  }

  long planned = 0;
  for (const TBatchAction& action : options.Actions)
    if (action.Kind == TBatchActionKind::Steps) planned += action.Count;
  // A checkpoint or series that cannot be written is found before any work
  // is done, not at the first step that is due.
  if (planned > 0) {
    if (!options.CheckpointPath.empty() && WritesFiles())
      if (const TActionEnd end = FailOn(run, CheckStudyWritable(options.CheckpointPath))) return end;
    if (run.Series)
      if (const TActionEnd end = FailOn(run, run.Series->CheckWritable())) return end;
  }
  if (const TActionEnd end = CheckLevelsAhead(run, 0)) return end;
  run.Progress.Start(model, planned);
  return std::nullopt;
}

TActionEnd RunBatchAction(TBatchRun& run, const TBatchAction& action) {
  switch (action.Kind) {
    case TBatchActionKind::Steps: return Steps(run, action);
    case TBatchActionKind::Velocity: return Velocity(run, action);
    case TBatchActionKind::Streamline: return Streamline(run, action);
    case TBatchActionKind::Report: return Report(run, action);
    case TBatchActionKind::Advisor: return Advisor(run, action);
    case TBatchActionKind::State: return State(run, action);
    case TBatchActionKind::Diagnostic: return Diagnostic(run, action);
    case TBatchActionKind::ExportVti: return ExportVtiAction(run, action);
    case TBatchActionKind::Apply: return Apply(run, action);
    case TBatchActionKind::TimeStep: return TimeStep(run, action);
    case TBatchActionKind::Save: return Save(run, action);
    case TBatchActionKind::Load: return Load(run, action);
    case TBatchActionKind::ExportVtp: return ExportVtp(run, action);
    case TBatchActionKind::ExportCsv: return ExportCsv(run, action);
    case TBatchActionKind::WakeLength: return WakeLength(run, action);
    case TBatchActionKind::Describe: return Describe(run, action);
  }
  return std::nullopt;
}

}  // namespace quarnel
