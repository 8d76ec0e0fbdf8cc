// The study session's runs: the continuous run, the run continued from the
// study as it stands and the run of a given number of steps, all one loop of
// passes over the session's own Step, so a run keeps the study's time-step
// text and modified flag exactly as single steps do; and the .vtp series
// written during them.
#include <chrono>
#include <memory>
#include <utility>

#include "session/StudySession.h"

namespace quarnel {

namespace {

struct TRunningGuard {
  bool& Flag;
  explicit TRunningGuard(bool& flag) : Flag(flag) { Flag = true; }
  ~TRunningGuard() { Flag = false; }
};

}  // namespace

void TStudySession::StartVtpSeries(const std::string& folder, long every) {
  series_ = std::make_unique<TVtpSeries>(folder, every);
}

void TStudySession::StartRun(const TTimeStepSource& timeStepText) {
  // A new run changes the study at once: its free frames go.
  modified_ = true;
  RunContinuous(TRunLoop::TRunKind::Start, timeStepText);
}

void TStudySession::ContinueRun(const TTimeStepSource& timeStepText) {
  RunContinuous(TRunLoop::TRunKind::Continue, timeStepText);
}

void TStudySession::RunContinuous(TRunLoop::TRunKind kind, const TTimeStepSource& timeStepText) {
  // Asked for while the ending run still does its last pass (handled in the
  // same round of events as the stop before it): the new run starts once the
  // ending one has returned, with its source, rather than nesting inside it.
  if (run_.running_) {
    run_.pending_ = kind;
    return;
  }
  do {
    run_.pending_ = TRunLoop::TRunKind::None;
    TRunningGuard guard(run_.running_);
    run_.StopFlag = false;
    run_.SetButtons(TRunButtons{false, true, false});
    if (kind == TRunLoop::TRunKind::Start) model_.BeginRun();
    RunPasses(0, timeStepText);
    kind = run_.pending_;
  } while (kind != TRunLoop::TRunKind::None);
}

long TStudySession::RunSteps(long count, const TTimeStepSource& timeStepText) {
  if (run_.running_ || count <= 0) return 0;
  TRunningGuard guard(run_.running_);
  run_.StopFlag = false;
  run_.SetButtons(TRunButtons{false, true, false});
  long done = 0;
  try {
    done = RunPasses(count, timeStepText);
  } catch (...) {
    run_.SetButtons(TRunButtons{true, false, true});
    throw;
  }
  run_.Stop();
  return done;
}

long TStudySession::RunPasses(long limit, const TTimeStepSource& timeStepText) {
  TRunProgress progress;
  progress.Start(model_.VortexFrames.size(), model_.FreeVortexFrames.size(), limit);
  long done = 0;
  while (!run_.StopFlag && (limit == 0 || done < limit)) {
    if (run_.ProcessEvents) run_.ProcessEvents();
    // A stop handled among the events ends a run of counted steps before its
    // next step; a continuous run takes one more, as it always has.
    if (limit != 0 && run_.StopFlag) break;
    const auto start = std::chrono::steady_clock::now();
    const std::string timeStep = timeStepText ? timeStepText() : std::string(kInitialTimeStep);
    try {
      Step(timeStep);
    } catch (const EResourceError&) {
      // Out of memory ends the run as a stop does: Idle, the state as it was.
      run_.Stop();
      throw;
    }
    ++done;
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    progress.StepDone(took.count(), model_.FreeVortexFrames.size());
    if (series_) {
      if (std::optional<TMessage> failure = series_->AfterStep(model_, extras_.FlowLines, timeStep)) {
        // The run ends here; the front end tells why once it has returned.
        seriesFailure_ = std::move(failure);
        series_.reset();
        run_.Stop();
      }
    }
    if (run_.StepMeasured) run_.StepMeasured(progress);
  }
  return done;
}

}  // namespace quarnel
