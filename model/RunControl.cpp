#include "RunControl.h"

#include <chrono>

namespace quarnel {

namespace {

struct RunningGuard {
  bool& flag;
  explicit RunningGuard(bool& f) : flag(f) { flag = true; }
  ~RunningGuard() { flag = false; }
};

}  // namespace

void TRunControl::SetButtons(TRunButtons buttons) {
  buttons_ = buttons;
  if (ButtonsChanged) ButtonsChanged(buttons_);
}

void TRunControl::btnStartClick() { RunContinuous(TRunKind::Start); }

void TRunControl::btnContinueClick() { RunContinuous(TRunKind::Continue); }

void TRunControl::RunContinuous(TRunKind kind) {
  // "Старт" (or "Продолжить") clicked while the ending run still does its
  // last pass (it was handled in the same event handling as the "Стоп"
  // before it): the new run starts once the ending one has returned, rather
  // than nesting inside it.
  if (running_) {
    pending_ = kind;
    return;
  }
  do {
    pending_ = TRunKind::None;
    RunningGuard guard(running_);
    StopFlag = false;
    SetButtons(TRunButtons{false, true, false});
    if (kind == TRunKind::Start) model_.BeginRun();
    RunLoop(0);
    kind = pending_;
  } while (kind != TRunKind::None);
}

long TRunControl::RunSteps(long count) {
  if (running_ || count <= 0) return 0;
  RunningGuard guard(running_);
  StopFlag = false;
  SetButtons(TRunButtons{false, true, false});
  long done = 0;
  try {
    done = RunLoop(count);
  } catch (...) {
    SetButtons(TRunButtons{true, false, true});
    throw;
  }
  StopFlag = true;
  SetButtons(TRunButtons{true, false, true});
  return done;
}

long TRunControl::RunLoop(long limit) {
  TRunProgress progress;
  progress.Start(model_.VortexFrames.size(), model_.FreeVortexFrames.size(), limit);
  long done = 0;
  while (!StopFlag && (limit == 0 || done < limit)) {
    if (ProcessEvents) ProcessEvents();
    // A stop handled among the events ends a run of counted steps before its
    // next step; a continuous run takes one more, as it always has.
    if (limit != 0 && StopFlag) break;
    // DoTimeStep, UpdateMatrix and SolveGammas, taken over only as a whole.
    const auto start = std::chrono::steady_clock::now();
    try {
      model_.TimeStep(StepTextSource ? StepTextSource() : std::string(kInitialTimeStep));
    } catch (const EResourceError&) {
      // Out of memory ends the run as a stop does: Idle, the state as it was.
      btnStopClick();
      throw;
    }
    ++done;
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    progress.StepDone(took.count(), model_.FreeVortexFrames.size());
    if (StepMeasured) StepMeasured(progress);
  }
  return done;
}

void TRunControl::btnStepClick(const std::string& timeStepText) { model_.TimeStep(timeStepText); }

void TRunControl::btnStopClick() {
  StopFlag = true;
  SetButtons(TRunButtons{true, false, true});
}

}  // namespace quarnel
