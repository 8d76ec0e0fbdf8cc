// Run control: the single step and the continuous run of the time stepping,
// with the states of the three run buttons. The window owns one and calls it
// from the button handlers; the waiting user-interface events are handled by
// an injected pump at the top of every pass, so the loop runs and is tested
// without any window.
#pragma once

#include <functional>

#include "Model.h"
#include "ModelView.h"
#include "RunProgress.h"

class TRunControl {
 public:
  explicit TRunControl(TFlowModel& model) : model_(model) {}

  /// Handles all waiting user-interface events; called at the top of every
  /// pass of a continuous run. Any command, btnStopClick included, may run
  /// inside it, but never inside a step.
  std::function<void()> ProcessEvents;

  /// Called after every step of a continuous run with the run's figures
  /// (free frames, seconds per step); may be empty.
  std::function<void(const TRunProgress&)> StepMeasured;

  /// True requests the end of a continuous run.
  bool StopFlag = false;

  /// The continuous run: returns when the run has ended. A time-step text
  /// that does not convert ends the loop with EConvertError, the buttons left
  /// as in Running (Stop must be clicked to return to Idle). A step that
  /// would exhaust memory ends the run with EResourceError, back in Idle.
  void btnStartClick();
  /// One time step; changes no button. May throw EConvertError.
  void btnStepClick();
  /// The request to end the continuous run; the buttons change at once.
  void btnStopClick();

  TRunButtons Buttons() const { return buttons_; }
  /// True while btnStartClick is inside its loop.
  bool Running() const { return running_; }

 private:
  void SetButtons(TRunButtons buttons);
  void RunOnce();

  TFlowModel& model_;
  TRunButtons buttons_{};
  bool running_ = false;
  bool restartPending_ = false;
};
