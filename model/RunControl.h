// Run control: the single step, the continuous run of the time stepping, the
// run continued from the current state and the run of a given number of
// steps, with the states of the three run buttons. The window owns one and calls it
// from the button handlers; the waiting user-interface events are handled by
// an injected pump at the top of every pass, so the loop runs and is tested
// without any window.
#pragma once

#include <functional>
#include <string>

#include "Model.h"
#include "RunProgress.h"

namespace quarnel {

/// Enabled states of the run buttons "Старт", "Стоп", "1 шаг".
struct TRunButtons {
  bool Start = true;
  bool Stop = false;
  bool Step = true;
  bool operator==(const TRunButtons&) const = default;
};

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

  /// The time-step text of each step of a run, as the user has it at the
  /// moment the step begins (the window reads its edit box); a run without
  /// it steps with the initial text.
  std::function<std::string()> StepTextSource;

  /// Told every change of the run buttons' states; may be empty.
  std::function<void(TRunButtons)> ButtonsChanged;

  /// True requests the end of a continuous run.
  bool StopFlag = false;

  /// The continuous run: returns when the run has ended. A time-step text
  /// that does not convert ends the loop with EConvertError, the buttons left
  /// as in Running (Stop must be clicked to return to Idle). A step that
  /// would exhaust memory ends the run with EResourceError, back in Idle.
  void btnStartClick();
  /// The continuous run on from the current state: the passes of
  /// btnStartClick, without removing the free frames or counting anew, so a
  /// study opened and continued steps as one never stopped.
  void btnContinueClick();
  /// Exactly `count` time steps on from the current state, ended earlier
  /// only by btnStopClick; the passes of a continuous run, with
  /// StepMeasured's plan set to `count`. Returns the steps done; the buttons
  /// are back in Idle when it returns, an exception included. Does nothing
  /// (returns 0) while a run is going on.
  long RunSteps(long count);
  /// One time step; changes no button. May throw EConvertError.
  void btnStepClick(const std::string& timeStepText);
  /// The request to end the continuous run; the buttons change at once.
  void btnStopClick();

  TRunButtons Buttons() const { return buttons_; }
  /// True while btnStartClick is inside its loop.
  bool Running() const { return running_; }

 private:
  void SetButtons(TRunButtons buttons);
  enum class TRunKind { None, Start, Continue };
  /// The passes of a run: at most `limit` steps (0: until stopped).
  long RunLoop(long limit);
  void RunContinuous(TRunKind kind);

  TFlowModel& model_;
  TRunButtons buttons_{};
  bool running_ = false;
  TRunKind pending_ = TRunKind::None;
};

}  // namespace quarnel
