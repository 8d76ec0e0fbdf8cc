#include "BatchDriver.h"

#include <signal.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <new>
#include <optional>
#include <ostream>

#include "AtomicFile.h"
#include "BatchJson.h"
#include "BatchOptions.h"
#include "BlockDistribution.h"
#include "Commands.h"
#include "Convergence.h"
#include "DiagnosticsCsv.h"
#include "Exports.h"
#include "FastModeText.h"
#include "FlowDiagnostics.h"
#include "GaussLegendre.h"
#include "Interruption.h"
#include "MessageCatalogue.h"
#include "Monitors.h"
#include "NumberText.h"
#include "RunProgress.h"
#include "StudyFile.h"
#include "StudySession.h"
#include "WorkerPool.h"

namespace quarnel {

namespace {

// The text form of a convergence study (JSON: WriteJsonConvergence).
std::string ConvergenceOutput(const std::vector<TParameterTexts>& levels,
                              const std::vector<TConvergenceValue>& values) {
  return ConvergenceCsv(levels.size(), values);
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

// The fast mode's line before the inflow report; empty in the exact mode.
std::string FastReportPrefix(const TFlowModel& model) {
  return model.Fast.Enabled ? FastModeNote(model) + "\n" : std::string();
}

// A double with three significant digits, for the fast mode's texts.
std::string ShortNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", value);
  return text;
}

// The fast mode's largest measured error for the text outputs.
std::string FastErrorNumber(const TFlowModel& model) {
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
                                   ", largest measured relative velocity error " + FastErrorNumber(model) + "\n"
                             : std::string());
}

// The progress line on standard error: rewritten in place (a carriage return,
// the text, blanks over the rest of the previous text) at most four times a
// second and after the last step of every --steps, then ended by a newline.
class TProgressLine {
 public:
  TProgressLine(std::ostream& err, bool on) : err_(err), on_(on) {}
  void Start(const TFlowModel& model, long planned) {
    if (on_) progress_.Start(model.VortexFrames.size(), model.FreeVortexFrames.size(), planned);
  }
  /// fastError: the fast mode's "fast error ..." text, empty in the exact mode.
  void StepDone(double seconds, std::size_t freeFrames, bool last, const std::string& fastError = std::string()) {
    if (!on_) return;
    progress_.StepDone(seconds, freeFrames);
    const auto now = std::chrono::steady_clock::now();
    if (!last && shown_ && now - lastShown_ < std::chrono::milliseconds(250)) return;
    Show(ProgressLine(progress_) + (fastError.empty() ? std::string() : ", " + fastError), now);
  }
  /// An apply of `frames` frames begins; ApplyProgress then shows its
  /// fraction done and time left, once it has taken half a second (a small
  /// apply shows nothing).
  void ApplyStart(double frames) {
    frames_ = frames;
    applyStart_ = std::chrono::steady_clock::now();
  }
  void ApplyProgress(double fraction) {
    if (!on_) return;
    const auto now = std::chrono::steady_clock::now();
    const std::chrono::duration<double> elapsed = now - applyStart_;
    if (elapsed.count() < 0.5 || (shown_ && fraction < 1 && now - lastShown_ < std::chrono::milliseconds(250))) return;
    char done[32];
    std::snprintf(done, sizeof done, "%.1f", fraction * 100);
    std::string line = "apply: " + std::to_string(static_cast<long long>(frames_)) + " frames, " + done + " % done";
    if (fraction > 0.02 && fraction < 1)
      line += ", about " + FormatDuration(elapsed.count() / fraction * (1 - fraction)) + " left";
    Show(line, now);
  }
  /// Ends the line, so what follows on standard error starts a line of its own.
  void End() {
    if (!shown_) return;
    err_ << '\n';
    err_.flush();
    shown_ = false;
    width_ = 0;
  }

 private:
  void Show(const std::string& line, std::chrono::steady_clock::time_point now) {
    lastShown_ = now;
    shown_ = true;
    err_ << '\r' << line;
    if (line.size() < width_) err_ << std::string(width_ - line.size(), ' ');
    width_ = std::max(width_, line.size());
    err_.flush();
  }

  std::ostream& err_;
  bool on_;
  bool shown_ = false;
  std::size_t width_ = 0;
  std::chrono::steady_clock::time_point lastShown_;
  TRunProgress progress_;
  double frames_ = 0;
  std::chrono::steady_clock::time_point applyStart_;
};

// The signal that asked the run to end (SIGINT or SIGTERM), 0 while none has.
volatile std::sig_atomic_t gInterruptSignal = 0;

// Set with gInterruptSignal: stops a diagnostic's evaluations at their next
// batch (a lock-free atomic, so a signal handler may set it).
std::atomic<bool> gCancelDiagnostics{false};

extern "C" void OnInterruptSignal(int signal) {
  // SIGUSR1 and SIGUSR2 (what mpirun passes on to the processes of a job)
  // ask what SIGTERM asks.
  gInterruptSignal = signal == SIGUSR1 || signal == SIGUSR2 ? SIGTERM : signal;
  gCancelDiagnostics.store(true);
}

// The signal that ends the run after the step just done, agreed by every
// process of a run spread over several, so they all stop after the same step.
int InterruptAfterStep() {
  int signal = gInterruptSignal;
  if (TBlockDistribution* d = BlockDistribution())
    signal = static_cast<int>(-d->Min(-static_cast<long double>(signal)));
  return signal;
}

// An apply with its progress on the line. SIGINT or SIGTERM cancels it (the
// study stays as it was) and returns the signal; a run spread over several
// processes finishes it instead, as every process must.
std::optional<TMessage> ApplyShowingProgress(TStudySession& session, const TParameterTexts& texts, TProgressLine& line,
                                             int& signal) {
  signal = 0;
  if (const std::optional<TApplyCost> cost = session.EstimateApply(texts)) line.ApplyStart(cost->Frames);
  const bool spread = BlockDistribution() != nullptr;
  std::optional<TMessage> outcome = session.Apply(texts, [&](double fraction) {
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

// The option of an action, for the message of a run ended during or after it.
const char* ActionName(TBatchActionKind kind) {
  switch (kind) {
    case TBatchActionKind::Steps: return "--steps";
    case TBatchActionKind::Velocity: return "--velocity";
    case TBatchActionKind::Streamline: return "--streamline";
    case TBatchActionKind::Report: return "--report";
    case TBatchActionKind::Advisor: return "--advisor";
    case TBatchActionKind::State: return "--state";
    case TBatchActionKind::Profile: return "--profile";
    case TBatchActionKind::Flux: return "--flux";
    case TBatchActionKind::WallLeak: return "--wall-leak";
    case TBatchActionKind::Apply: return "the parameters";
    case TBatchActionKind::TimeStep: return "--dt";
    case TBatchActionKind::Save: return "--save";
    case TBatchActionKind::Load: return "--load";
    case TBatchActionKind::ExportVtp: return "--export-vtp";
    case TBatchActionKind::ExportCsv: return "--export-csv";
    case TBatchActionKind::WakeLength: return "--wake-length";
    case TBatchActionKind::CellFlux: return "--cell-flux";
    case TBatchActionKind::WallPanels: return "--wall-panels";
    case TBatchActionKind::ExportVti: return "--export-vti";
  }
  return "an action";
}

// The message of a run ended by a signal during an action (stopped midway,
// nothing of it printed) or after it (the actions that follow not run).
int InterruptedAction(std::ostream& out, std::ostream& err, int signal, TBatchActionKind kind, bool midway) {
  out.flush();
  err << "quarnel-batch: " << (signal == SIGINT ? "interrupted" : "terminated") << (midway ? " during " : " after ")
      << ActionName(kind)
      << (midway ? (kind == TBatchActionKind::Load ? "; it was cancelled, the study is as it was before it"
                                                   : "; it was stopped, everything printed before it is complete")
                 : "; the actions after it were not run")
      << "\n";
  err.flush();
  return signal == SIGINT ? kBatchInterrupted : kBatchTerminated;
}

bool InterruptRequested() { return gInterruptSignal != 0; }

// Only the first process of a spread run writes files.
bool WritesFiles() {
  const TBlockDistribution* d = BlockDistribution();
  return !d || d->Part() == 0;
}

// Prints the message of a failed command after everything printed so far.
int Fail(std::ostream& out, std::ostream& err, const std::string& text) {
  out.flush();
  err << text << "\n";
  err.flush();
  return kBatchCommandFailed;
}

int Fail(std::ostream& out, std::ostream& err, const TMessage& message) { return Fail(out, err, MessageText(message)); }

// Hands everything printed so far to the system, so that results already
// computed survive whatever ends the run later (a signal, a full disk). False,
// with a message on err, when the output could not be written.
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

/// What a diagnostic action asks for, as a study of several levels follows it.
TDiagnosticRequest RequestOf(const TBatchAction& action) {
  TDiagnosticRequest request;
  request.From = action.From;
  request.To = action.To;
  request.Count = action.Points;
  request.Order = action.Order;
  switch (action.Kind) {
    case TBatchActionKind::Profile: request.Kind = TDiagnosticKind::Profile; break;
    case TBatchActionKind::Flux: request.Kind = TDiagnosticKind::Flux; break;
    case TBatchActionKind::CellFlux: request.Kind = TDiagnosticKind::CellFlux; break;
    default: request.Kind = TDiagnosticKind::WallPanels; break;  // the point leak does not converge
  }
  return request;
}

std::string DiscretizationText(const TParameterTexts& texts) {
  return texts.edRectCount + " rings, " + texts.edHeightRibsCount + " x " + texts.edWidthRibsCount +
         " inflow frames, h " + texts.edH;
}

/// The note on standard error after a text table with rows near a frame.
void NoteNearRows(std::ostream& err, std::size_t near, std::size_t rows) {
  if (near == 0) return;
  err << "quarnel-batch: " << near << " of " << rows
      << " rows lie within h of a frame (near_frame 1): the velocity there leaves out the frames counted in "
         "skipped_frames or passes close to a rib, and is not to be trusted\n";
}

template <typename T>
std::size_t NearCount(const std::vector<T>& rows) {
  std::size_t n = 0;
  for (const T& row : rows) n += row.Proximity.Near ? 1 : 0;
  return n;
}

}  // namespace

// A command that runs out of memory (start-up included) ends the run with the
// message, after what the commands before it printed; the model's own
// operations leave the state as it was.
int RunBatch(const TBatchOptions& options, std::ostream& out, std::ostream& err) try {
  const bool json = options.Format == TBatchFormat::Json;
  // The window's start-up (the rebuild sequence with the initial
  // parameters), then the texts of the command line as one Apply.
  TStudySession session;
  session.Start();
  const TFlowModel& model = session.Model();
  session.SetTimeStep(options.TimeStep);
  TProgressLine progress(err, options.Progress);
  int signal = 0;
  if (const std::optional<TMessage> refusal = ApplyShowingProgress(session, options.Parameters, progress, signal))
    return signal != 0 ? InterruptedApply(out, err, signal) : Fail(out, err, *refusal);
  if (const std::optional<TMessage> refusal = session.SetWakeLength(options.WakeLengthText))
    return Fail(out, err, *refusal);
  if (options.Fast) session.SetFastMode(*options.Fast);
  // The grid of --export-vti and of the series' .vti files: the box given,
  // or the tube and its wake as they are now.
  auto gridOf = [](const TFlowModel& m, const int* counts, bool boxGiven, const Extended* box) {
    TVtiGrid grid = TubeAndWakeGrid(m, counts[0], counts[1], counts[2]);
    if (boxGiven)
      for (int k = 0; k < 6; ++k) grid.Box[k] = box[k];
    return grid;
  };
  std::optional<TVtpSeries> series;
  if (!options.VtpSeriesFolder.empty()) {
    series.emplace(options.VtpSeriesFolder, options.Every);
    if (options.GridCounts[0] > 0)
      series->SetGrid(gridOf(model, options.GridCounts, options.GridBoxGiven, options.GridBox));
  }
  // The monitors: a row before the first step and after every step.
  std::ofstream monitor;
  TMonitorSettings monitorSettings;
  monitorSettings.FluxSections = options.MonitorSections;
  std::optional<Integer> monitoredStep;
  Extended monitoredTime = 0;
  auto writeMonitorRow = [&]() -> bool {
    if (!monitor.is_open()) return true;
    const TMonitorRow row = ComputeMonitors(model, monitorSettings, monitoredStep ? monitoredTime : model.ModelTime);
    monitor << MonitorCsvRow(row);
    monitor.flush();
    monitoredStep = model.StepCount;
    monitoredTime = model.ModelTime;
    return static_cast<bool>(monitor);
  };
  const std::string monitorFailure = "quarnel-batch: cannot write the monitors to " + options.MonitorPath;
  if (!options.MonitorPath.empty() && WritesFiles()) {
    monitor.open(options.MonitorPath, std::ios::out | std::ios::trunc);
    monitor << MonitorCsvHeader(MonitorSections(model, monitorSettings));
    monitor.flush();
    if (!monitor) return Fail(out, err, monitorFailure);
  }

  // A diagnostic action in text or JSON; with --convergence its study over
  // the levels instead, with --error-estimate the half-resolution values
  // after it. Returns the exit status when the run must end.
  auto diagnostic = [&](const TBatchAction& action) -> std::optional<int> {
    TDiagnosticsControl control;
    control.Cancel = &gCancelDiagnostics;
    auto interrupted = [&]() {
      out.flush();
      err << "quarnel-batch: " << (gInterruptSignal == SIGINT ? "interrupted" : "terminated")
          << " during a diagnostic; nothing of it was printed\n";
      err.flush();
      return gInterruptSignal == SIGINT ? kBatchInterrupted : kBatchTerminated;
    };
    TDiagnosticRequest request = RequestOf(action);
    if (options.ConvergenceLevels > 0) {
      std::vector<TParameterTexts> levels;
      std::string reason;
      for (int k = 0; k <= options.ConvergenceLevels; ++k) {
        const std::optional<TParameterTexts> texts = LevelTexts(model, k, reason);
        if (!texts) return Fail(out, err, "quarnel-batch: no convergence study: " + reason);
        levels.push_back(*texts);
      }
      const std::optional<TApplyCost> cost = model.EstimateApply(levels.back());
      if (!cost || cost->Bytes > AvailableMemoryBytes())
        return Fail(out, err,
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
      err << "quarnel-batch: convergence of " << DiagnosticName(request.Kind) << " over " << levels.size()
          << " levels; the finest (" << DiscretizationText(levels.back()) << "): " << estimate << "\n";
      err.flush();
      std::vector<std::vector<std::pair<std::string, Extended>>> values(levels.size());
      for (std::size_t k = 0; k < levels.size(); ++k) {
        TStudySession level;
        level.SetWakeLength(WakeLengthText(model.WakeLength));
        if (const std::optional<TMessage> refusal = ApplyShowingProgress(level, levels[k], progress, signal))
          return signal != 0 ? InterruptedApply(out, err, signal) : Fail(out, err, *refusal);
        if (k == 0 && request.Kind == TDiagnosticKind::WallPanels) request.Edges = CellEdges(level.Model());
        if (!DiagnosticValues(level.Model(), request, values[k], control)) return interrupted();
        if (values[k].size() != values[0].size())
          return Fail(out, err, "quarnel-batch: the levels give different values; no convergence study");
      }
      std::vector<TConvergenceValue> analysed;
      for (std::size_t v = 0; v < values[0].size(); ++v) {
        std::vector<Extended> series;
        for (const auto& level : values) series.push_back(level[v].second);
        analysed.push_back(AnalyseConvergence(values[0][v].first, std::move(series)));
      }
      if (json)
        WriteJsonConvergence(out, request.Kind, levels, analysed);
      else
        out << ConvergenceOutput(levels, analysed);
      return std::nullopt;
    }

    switch (action.Kind) {
      case TBatchActionKind::Profile: {
        TProfile profile;
        if (!ComputeProfile(model, action.From, action.To, action.Points, profile, control)) return interrupted();
        if (json) {
          WriteJsonProfile(out, profile);
        } else {
          out << ProfileCsv(profile);
          NoteNearRows(err, NearCount(profile.Points), profile.Points.size());
        }
        break;
      }
      case TBatchActionKind::Flux: {
        TFlux flux;
        if (!ComputeFlux(model, action.Points, action.Order, flux, control)) return interrupted();
        if (json) {
          WriteJsonFlux(out, flux);
        } else {
          out << FluxCsv(flux);
          NoteNearRows(err, NearCount(flux.Sections), flux.Sections.size());
        }
        break;
      }
      case TBatchActionKind::CellFlux: {
        TCellFlux flux;
        if (!ComputeCellFlux(model, action.Points, action.Order, flux, control)) return interrupted();
        if (json) {
          WriteJsonCellFlux(out, flux);
        } else {
          out << CellFluxCsv(flux);
          NoteNearRows(err, NearCount(flux.Sections), flux.Sections.size());
        }
        break;
      }
      case TBatchActionKind::WallLeak: {
        TWallLeak leak;
        if (!ComputeWallLeak(model, action.Points, leak, control)) return interrupted();
        if (json) {
          WriteJsonWallLeak(out, leak);
        } else {
          out << WallLeakCsv(leak);
          NoteNearRows(err, NearCount(leak.Points), leak.Points.size());
        }
        break;
      }
      default: {
        TWallPanels panels;
        if (!ComputeWallPanels(model, panels, control)) return interrupted();
        if (json) {
          WriteJsonWallPanels(out, panels);
        } else {
          out << WallPanelsCsv(panels);
          NoteNearRows(err, NearCount(panels.Panels), panels.Panels.size());
        }
        break;
      }
    }
    if (!options.ErrorEstimate) return std::nullopt;

    std::string reason;
    const std::optional<TParameterTexts> half = LevelTexts(model, -1, reason);
    if (!half) return Fail(out, err, "quarnel-batch: no error estimate: " + reason);
    TStudySession coarseStudy;
    coarseStudy.SetWakeLength(WakeLengthText(model.WakeLength));
    if (const std::optional<TMessage> refusal = ApplyShowingProgress(coarseStudy, *half, progress, signal))
      return signal != 0 ? InterruptedApply(out, err, signal) : Fail(out, err, *refusal);
    const TFlowModel& coarse = coarseStudy.Model();
    if (request.Kind == TDiagnosticKind::WallPanels) request.Edges = CellEdges(coarse);
    std::vector<std::pair<std::string, Extended>> present, coarseValues;
    if (!DiagnosticValues(model, request, present, control) ||
        !DiagnosticValues(coarse, request, coarseValues, control))
      return interrupted();
    if (!model.FreeVortexFrames.empty())
      err << "quarnel-batch: the half-resolution values are those of the steady solution; the present ones include "
             "the free frames of "
          << model.StepCount << " steps\n";
    if (json)
      WriteJsonErrorEstimate(out, request.Kind, *half, present, coarseValues);
    else
      out << ErrorEstimateOutput(present, coarseValues);
    return std::nullopt;
  };

  long planned = 0;
  for (const TBatchAction& action : options.Actions)
    if (action.Kind == TBatchActionKind::Steps) planned += action.Count;
  // A checkpoint or series that cannot be written is found before any work
  // is done, not at the first step that is due.
  if (planned > 0) {
    if (!options.CheckpointPath.empty() && WritesFiles())
      if (const std::optional<TMessage> failure = CheckStudyWritable(options.CheckpointPath))
        return Fail(out, err, *failure);
    if (series)
      if (const std::optional<TMessage> failure = series->CheckWritable()) return Fail(out, err, *failure);
  }
  progress.Start(model, planned);

  for (const TBatchAction& action : options.Actions) {
    // Set when the action was stopped midway by a signal (a streamline, the
    // report, a diagnostics, an opening).
    bool midway = false;
    try {
      switch (action.Kind) {
        case TBatchActionKind::Steps:
          try {
            if (action.Count > 0 && monitoredStep != model.StepCount && !writeMonitorRow())
              return Fail(out, err, monitorFailure);
            for (long k = 0; k < action.Count; ++k) {
              const auto start = std::chrono::steady_clock::now();
              session.Step();
              if (!writeMonitorRow()) {
                progress.End();
                return Fail(out, err, monitorFailure);
              }
              if (series)
                if (const std::optional<TMessage> failure = series->AfterStep(model, session.Extras().FlowLines))
                  return Fail(out, err, *failure);
              const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
              progress.StepDone(took.count(), model.FreeVortexFrames.size(), k + 1 == action.Count,
                                model.Fast.Enabled ? "fast error " + FastErrorNumber(model) : std::string());
              const int signal = InterruptAfterStep();
              const bool due = !options.CheckpointPath.empty() && model.StepCount % options.Every == 0;
              if (signal == 0 && !due) continue;
              if (!options.CheckpointPath.empty() && WritesFiles()) {
                if (const std::optional<TMessage> failure =
                        SaveStudy(model, session.Extras(), options.CheckpointPath)) {
                  progress.End();
                  return Fail(out, err, *failure);
                }
              }
              if (signal != 0) {
                progress.End();
                out.flush();
                err << "quarnel-batch: " << (signal == SIGINT ? "interrupted" : "terminated") << " after step "
                    << model.StepCount << "; "
                    << (options.CheckpointPath.empty() ? std::string("no checkpoint was asked for (--checkpoint FILE)")
                                                       : "the study is saved in " + options.CheckpointPath +
                                                             " (continue with --load " + options.CheckpointPath + ")")
                    << "\n";
                err.flush();
                return signal == SIGINT ? kBatchInterrupted : kBatchTerminated;
              }
            }
          } catch (const EMessageError& e) {
            progress.End();
            return Fail(out, err, e.Message);
          }
          progress.End();
          break;

        case TBatchActionKind::Velocity: {
          T3dVector V;
          const TCommandResult result = session.Velocity({action.Texts[0], action.Texts[1], action.Texts[2]}, &V);
          if (!result.Ok) return Fail(out, err, *result.Message);
          if (json)
            WriteJsonVelocity(out, V);
          else
            out << MessageText(*result.Message) << "\n";
          break;
        }

        case TBatchActionKind::Streamline: {
          TFlowLine line;
          const std::array<std::string, 5> texts{action.Texts[0], action.Texts[1], action.Texts[2], action.Texts[3],
                                                 action.Texts[4]};
          const TCommandResult result = session.Streamline(texts, &line);
          if (!result.Ok) return Fail(out, err, *result.Message);
          if (json) {
            WriteJsonStreamline(out, line.Points);
          } else {
            for (const std::string& row : line.Rows) out << row << "\n";
          }
          // A line ended at the tracing's bound: its points as traced, the note
          // beside them on the error stream.
          if (result.Message) err << MessageText(*result.Message) << "\n";
          break;
        }

        case TBatchActionKind::Report:
          // A study in the fast mode says so on the report's first line.
          if (json)
            WriteJsonReport(out, FastReportPrefix(model) + InflowReportText(model));
          else
            out << FastReportPrefix(model) << InflowReportText(model) << "\n";
          break;

        case TBatchActionKind::Advisor: {
          const std::array<Extended, 3> values = AdvisorValues(model);
          if (json)
            WriteJsonAdvisor(out, values);
          else
            for (const Extended v : values) out << AdvisorText(v) << "\n";
          break;
        }

        case TBatchActionKind::State:
          if (json)
            WriteJsonState(out, model);
          else
            out << TextState(model);
          break;

        case TBatchActionKind::Profile:
        case TBatchActionKind::Flux:
        case TBatchActionKind::CellFlux:
        case TBatchActionKind::WallLeak:
        case TBatchActionKind::WallPanels:
          if (const std::optional<int> status = diagnostic(action)) return *status;
          break;

        case TBatchActionKind::ExportVti: {
          const TVtiGrid grid = gridOf(model, action.GridCounts, action.GridBoxGiven, action.GridBox);
          if (!ValidVtiGrid(grid)) return Fail(out, err, "quarnel-batch: the grid of --export-vti has an empty box");
          if (const std::optional<TMessage> failure = ExportVti(model, grid, action.Texts[0]))
            return Fail(out, err, *failure);
          break;
        }

        case TBatchActionKind::Apply:
          if (const std::optional<TMessage> refusal =
                  ApplyShowingProgress(session, action.Parameters, progress, signal))
            return signal != 0 ? InterruptedApply(out, err, signal) : Fail(out, err, *refusal);
          break;

        case TBatchActionKind::TimeStep: session.SetTimeStep(action.Texts[0]); break;

        case TBatchActionKind::Save:
          if (const std::optional<TMessage> failure = session.Save(action.Texts[0])) return Fail(out, err, *failure);
          break;

        case TBatchActionKind::Load: {
          // The file's apply runs as a large apply does: progress on the line,
          // cancelled by a signal (a spread run finishes it, as every process
          // must), the study then as it was.
          TStudyRecord record;
          if (const std::optional<TMessage> failure = session.ReadStudy(action.Texts[0], record))
            return Fail(out, err, *failure);
          if (const std::optional<TApplyCost> cost = session.EstimateApply(record.Parameters))
            progress.ApplyStart(cost->Frames);
          const bool spread = BlockDistribution() != nullptr;
          const std::optional<TMessage> failure = session.OpenRecord(action.Texts[0], record, [&](double fraction) {
            progress.ApplyProgress(fraction);
            return spread || gInterruptSignal == 0;
          });
          progress.End();
          if (failure && *failure == kOpenCancelledMessage && gInterruptSignal != 0) {
            midway = true;
            break;
          }
          if (failure) return Fail(out, err, *failure);
          // A study saved in the same fast mode keeps its error record.
          if (options.Fast && !(model.Fast == *options.Fast)) session.SetFastMode(*options.Fast);
          break;
        }

        case TBatchActionKind::ExportVtp:
          if (const std::optional<TMessage> failure = session.ExportVtp(action.Texts[0]))
            return Fail(out, err, *failure);
          break;

        case TBatchActionKind::ExportCsv:
          if (const std::optional<TMessage> failure = session.ExportCsv(action.Texts[0]))
            return Fail(out, err, *failure);
          break;

        case TBatchActionKind::WakeLength:
          if (const std::optional<TMessage> refusal = session.SetWakeLength(action.Texts[0]))
            return Fail(out, err, *refusal);
          break;
      }
    } catch (const EInterrupted&) {
      midway = true;
    }
    if (!Flushed(out, err)) return kBatchCommandFailed;
    // A signal ends the run here, with everything finished so far printed;
    // the processes of a spread run agree on it, as after a step.
    if (const int signal = InterruptAfterStep()) return InterruptedAction(out, err, signal, action.Kind, midway);
  }
  return Flushed(out, err) ? kBatchOk : kBatchCommandFailed;
} catch (const std::bad_alloc&) {
  return Fail(out, err, kOutOfMemoryMessage);
}

void InstallBatchSignalHandlers(bool userSignalsToo) {
  struct sigaction action {};
  action.sa_handler = OnInterruptSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  if (userSignalsToo) {
    sigaction(SIGUSR1, &action, nullptr);
    sigaction(SIGUSR2, &action, nullptr);
  }
  SetInterruptCheck(&InterruptRequested);
}

int BatchMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool errIsTerminal) {
  TBatchOptions options;
  std::string error;
  if (!ParseBatchArguments(args, options, error)) {
    err << "quarnel-batch: " << error << "\n" << BatchGrammar() << "Try quarnel-batch --help for the actions.\n";
    return kBatchUsageError;
  }
  if (options.Help) {
    out << BatchUsageText();
    return Flushed(out, err) ? kBatchOk : kBatchCommandFailed;
  }
  if (errIsTerminal) options.Progress = true;
  return RunBatch(options, out, err);
}

}  // namespace quarnel
