// The progress of a long run: seconds per step, free frames, and the time
// the steps still planned will take. A step with F free frames costs about
// c (F + 1) (n + F) (4 (F + 1) velocities over n + F frames); c is measured
// on the latest steps and F is carried forward at its latest growth per step
// (one frame a step while nothing is dropped, about none once a wake length
// bounds it), so the estimate follows the cubic growth of an unlimited run
// and the linear one of a bounded run.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

namespace quarnel {

class TRunProgress {
 public:
  /// A new measurement: n bound frames, the free frames now, and the steps
  /// planned in all (0: not known, as in the window's continuous run).
  void Start(std::size_t boundFrames, std::size_t freeFrames, long plannedSteps);
  /// One step done, which took `seconds` and left `freeFrames` free frames.
  void StepDone(double seconds, std::size_t freeFrames);

  long StepsDone() const { return done_; }
  long PlannedSteps() const { return planned_; }
  std::size_t FreeFrames() const { return free_; }
  /// Mean seconds of the latest steps; 0 before the first.
  double SecondsPerStep() const;
  /// Estimated seconds for the planned steps not yet done; negative when not
  /// known (fewer than four steps measured, or no plan).
  double SecondsLeft() const;

 private:
  struct TStep {
    double Seconds;
    std::size_t FreeBefore;
  };
  static constexpr std::size_t kWindow = 32;  // steps the rate is measured on

  std::size_t bound_ = 0, free_ = 0;
  long planned_ = 0, done_ = 0;
  std::deque<TStep> recent_;
  std::deque<std::size_t> freeHistory_;  // free frames after each recent step, oldest first
};

/// A duration for people: "12 s", "3 min 05 s", "2 h 07 min", "3 d 04 h".
std::string FormatDuration(double seconds);

/// The one line of a run's progress, in English, without a line end:
/// "step 120 of 1000, free frames 120, 0.0123 s/step, about 1 min 23 s left".
std::string ProgressLine(const TRunProgress& progress);

}  // namespace quarnel
