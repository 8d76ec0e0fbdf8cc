#include "RunControl.h"

#include <chrono>

void TRunControl::SetButtons(TRunButtons buttons) {
  buttons_ = buttons;
  if (TModelView* view = model_.View()) view->SetRunButtons(buttons_);
}

void TRunControl::btnStartClick() {
  // "Старт" clicked while the ending run still does its last pass (it was
  // handled in the same event handling as the "Стоп" before it): the new run
  // starts once the ending one has returned, rather than nesting inside it.
  if (running_) {
    restartPending_ = true;
    return;
  }
  struct RunningGuard {
    bool& flag;
    explicit RunningGuard(bool& f) : flag(f) { flag = true; }
    ~RunningGuard() { flag = false; }
  };
  do {
    restartPending_ = false;
    RunningGuard guard(running_);
    RunOnce();
  } while (restartPending_);
}

void TRunControl::RunOnce() {
  model_.StepCount = 0;
  model_.ModelTime = 0;
  StopFlag = false;
  SetButtons(TRunButtons{false, true, false});
  // The intensities stay those of the frames before the run until its first
  // step solves the system again.
  if (!model_.FreeVortexFrames.empty()) model_.GammasSolved = false;
  model_.FreeVortexFrames.clear();
  if (TModelView* view = model_.View()) view->DeleteChildren(TSceneRoot::FreeVortexesRoot);
  TRunProgress progress;
  progress.Start(model_.VortexFrames.size(), 0, 0);
  while (!StopFlag) {
    if (ProcessEvents) ProcessEvents();
    // DoTimeStep, UpdateMatrix and SolveGammas, taken over only as a whole.
    const auto start = std::chrono::steady_clock::now();
    try {
      model_.TimeStep();
    } catch (const EResourceError&) {
      // Out of memory ends the run as a stop does: Idle, the state as it was.
      btnStopClick();
      throw;
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    progress.StepDone(took.count(), model_.FreeVortexFrames.size());
    if (StepMeasured) StepMeasured(progress);
  }
}

void TRunControl::btnStepClick() { model_.TimeStep(); }

void TRunControl::btnStopClick() {
  StopFlag = true;
  SetButtons(TRunButtons{true, false, true});
}
