// The state of one batch run that its actions share, and the actions
// themselves: each takes the run and its action, prints its results and
// returns the exit status when the run must end there.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>

#include "app/batch/BatchDriver.h"
#include "diagnostics/Ensemble.h"
#include "diagnostics/Monitors.h"
#include "runtime/AtomicFile.h"
#include "runtime/RunProgress.h"
#include "session/LevelStudies.h"
#include "session/StudySession.h"
#include "study/Exports.h"

namespace quarnel {

/// The signal that asked the run to end (SIGINT or SIGTERM), 0 while none has.
extern volatile std::sig_atomic_t gInterruptSignal;
/// Set with gInterruptSignal: stops a diagnostic's evaluations at their next
/// batch (a lock-free atomic, so a signal handler may set it).
extern std::atomic<bool> gCancelDiagnostics;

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

/// One run of the batch driver: the options, the streams, the study and
/// the files kept open between its actions.
struct TBatchRun {
  TBatchRun(const TBatchOptions& options, std::ostream& out, std::ostream& err)
      : Options(options),
        Out(out),
        Err(err),
        Json(options.Format == TBatchFormat::Json),
        Progress(err, options.Progress) {}

  const TBatchOptions& Options;
  std::ostream& Out;
  std::ostream& Err;
  const bool Json;
  TStudySession Session;
  TProgressLine Progress;
  /// --vtp-series: the files written after the steps.
  std::optional<TVtpSeries> Series;
  /// --monitor: a row before the first step and after every step.
  TWholeLinesFile Monitor;
  /// Set when a row of the monitors could not be written: the run ends with
  /// status 2 once its actions are done.
  bool MonitorLost = false;
  TMonitorSettings MonitorSettings;
  std::optional<Integer> MonitoredStep;
  /// --monitor-divergence: the shadow run, made when the steps start.
  std::optional<TFlowModel> Shadow;
  /// --ensemble: the realisations this process steps (all but the study's
  /// own, realisation 0, which is the run itself), made when the steps start
  /// and made afresh after an apply or a --load; and the monitor values of
  /// every realisation after the latest step, realisation 0's first.
  struct TRealisation {
    std::size_t Index = 0;
    TFlowModel Model;
    Extended MonitoredTime = 0;
  };
  std::vector<TRealisation> Realisations;
  bool EnsembleMade = false;
  std::vector<TMonitorValues> EnsembleRows;
  /// The figures of the latest ensemble row written, for --format json.
  std::vector<std::optional<TEnsembleFigures>> EnsembleFiguresNow;
  /// Whether a corner faster than kFlungCornerSpeed U has been said.
  bool FlingSaid = false;
  Extended MonitoredTime = 0;
  /// Set by an action that a signal stopped midway (a streamline, the
  /// report, a diagnostics, an opening).
  bool Midway = false;
  /// Whether the state after the latest step had a non-finite free frame
  /// (noted once, when it first does).
  bool NonFinite = false;
  /// Whether the fast mode's error above its tolerance has been warned of.
  bool FastErrorWarned = false;
  /// --convergence, --error-estimate: the values at the other levels, made in
  /// one pass for a diagnostic action and those after it up to the next
  /// change of the parameters, kept for each of them by its place among the
  /// actions.
  struct TLevelResults {
    TLevelPlan Plan;
    TLevelPass Pass;
    std::vector<std::size_t> Actions;
  };
  std::optional<TLevelResults> Levels;

  const TFlowModel& Model() const { return Session.Model(); }
};

/// What an action returns: the exit status when the run must end after it.
using TActionEnd = std::optional<int>;

/// --ensemble: the realisations made from the study as it is now (the
/// values of their first monitor row with them), when none are yet.
void StartEnsemble(TBatchRun& run);
/// Every realisation but the study's own one step on (the study has made
/// its step), their monitor rows computed; over several processes each
/// steps its block of them and the rows are gathered. The message of a
/// realisation that could not make its step, else nullopt.
std::optional<std::string> StepEnsemble(TBatchRun& run);
/// The monitor row of a model as its numbers (MonitorCsvRow read back).
TMonitorValues MonitorValuesOf(const TBatchRun& run, const TFlowModel& model, Extended previousTime);
/// --ensemble-save: every realisation's study saved, each by the process
/// that steps it.
std::optional<TMessage> SaveEnsemble(TBatchRun& run);

/// The setup of a run before its first action: the start-up apply, the wake
/// length, the fast mode, the series and the monitors.
TActionEnd StartBatchRun(TBatchRun& run);
/// Runs one action.
TActionEnd RunBatchAction(TBatchRun& run, const TBatchAction& action);
/// A signal's end of the run after an action (midway: stopped during it).
int InterruptedAction(TBatchRun& run, int signal, const TBatchAction& action);

/// The signal that ends the run after the step or action just done, agreed
/// by every process of a run spread over several, so they all stop after the
/// same step.
int InterruptAfterStep();
/// Prints the message of a failed command after everything printed so far.
/// The language the run's messages and report are written in (--lang),
/// set by RunBatch for the whole process, read by every action and by the
/// out-of-memory answer.
void SetBatchLanguage(TMessageLanguage language);
TMessageLanguage BatchLanguage();

int Fail(std::ostream& out, std::ostream& err, const std::string& text);
int Fail(std::ostream& out, std::ostream& err, const TMessage& message);
/// Hands everything printed so far to the system; false, with a message on
/// err, when the output could not be written.
bool Flushed(std::ostream& out, std::ostream& err);

}  // namespace quarnel
