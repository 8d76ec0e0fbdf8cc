// What a front end hooks into the study session's runs and reads back from
// them: the event pump of every pass, the figures after every step, the
// states of the run controls and the stop request. The runs themselves are
// the session's operations (TStudySession::StartRun and the others); the
// loop runs and is tested without any window.
#pragma once

#include <functional>

#include "runtime/RunProgress.h"

namespace quarnel {

/// Enabled states of the run controls "Старт", "Стоп", "1 шаг".
struct TRunButtons {
  bool Start = true;
  bool Stop = false;
  bool Step = true;
  bool operator==(const TRunButtons&) const = default;
};

class TRunLoop {
 public:
  /// Handles all waiting user-interface events; called at the top of every
  /// pass of a run. Any command, the stop request included, may run inside
  /// it, but never inside a step.
  std::function<void()> ProcessEvents;

  /// Called after every step of a run with the run's figures (free frames,
  /// seconds per step); may be empty.
  std::function<void(const TRunProgress&)> StepMeasured;

  /// Told every change of the run controls' states; may be empty.
  std::function<void(TRunButtons)> ButtonsChanged;

  /// True requests the end of a run.
  bool StopFlag = false;

  TRunButtons Buttons() const { return buttons_; }
  /// True while a run is inside its loop.
  bool Running() const { return running_; }

 private:
  friend class TStudySession;
  enum class TRunKind { None, Start, Continue };

  void SetButtons(TRunButtons buttons) {
    buttons_ = buttons;
    if (ButtonsChanged) ButtonsChanged(buttons_);
  }
  /// The request to end the run: the controls change at once.
  void Stop() {
    StopFlag = true;
    SetButtons(TRunButtons{true, false, true});
  }

  TRunButtons buttons_{};
  bool running_ = false;
  /// A run asked for while the ending one does its last pass.
  TRunKind pending_ = TRunKind::None;
};

}  // namespace quarnel
