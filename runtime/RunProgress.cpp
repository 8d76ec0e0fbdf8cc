/*
 * Times a run step by step and turns the latest timings into a one-line report with the time left.
 * Start clears the measurement, StepDone feeds two bounded queues, and SecondsLeft derives a cost
 * per unit of work and a growth of the free frames from them. ProgressLine puts these figures into
 * words, with FormatDuration for the time.
 */
#include "runtime/RunProgress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quarnel {

namespace {

// Work units of one step with F free frames before it: (F + 1) (n + F).
double StepWork(double freeBefore, double bound) { return (freeBefore + 1) * (bound + freeBefore); }

}  // namespace

void TRunProgress::Start(std::size_t boundFrames, std::size_t freeFrames, long plannedSteps) {
  bound_ = boundFrames;
  free_ = freeFrames;
  planned_ = plannedSteps;
  done_ = 0;
  recent_.clear();
  // The count at the start is kept too, so the history holds one entry more than recent_: k steps
  // lie between k + 1 counts.
  freeHistory_.assign(1, freeFrames);
}

void TRunProgress::StepDone(double seconds, std::size_t freeFrames) {
  // free_ is still the count before this step, on which its cost depends, so it must be stored
  // before it is overwritten below.
  recent_.push_back({seconds, free_});
  if (recent_.size() > kWindow) recent_.pop_front();
  freeHistory_.push_back(freeFrames);
  if (freeHistory_.size() > kWindow + 1) freeHistory_.pop_front();
  free_ = freeFrames;
  ++done_;
}

double TRunProgress::SecondsPerStep() const {
  if (recent_.empty()) return 0;
  double sum = 0;
  for (const TStep& s : recent_) sum += s.Seconds;
  return sum / static_cast<double>(recent_.size());
}

double TRunProgress::SecondsLeft() const {
  if (planned_ <= 0) return -1;
  if (done_ >= planned_) return 0;
  // The first steps carry the start-up's share (the first elimination);
  // estimate from the fourth on.
  if (recent_.size() < 4) return -1;
  double seconds = 0, work = 0;
  for (const TStep& s : recent_) {
    seconds += s.Seconds;
    work += StepWork(static_cast<double>(s.FreeBefore), static_cast<double>(bound_));
  }
  const double perWork = seconds / work;
  // Converted before subtracting, as an unsigned difference would wrap when frames were dropped.
  // Counts 10, 11, 12, 13, 14 give (14 - 10) / 4 = 1.
  const double growth = (static_cast<double>(freeHistory_.back()) - static_cast<double>(freeHistory_.front())) /
                        static_cast<double>(freeHistory_.size() - 1);
  // Sum of (a + g k)(b + g k) for k = 0 .. R - 1, with a = F + 1, b = n + F.
  const double R = static_cast<double>(planned_ - done_), g = growth;
  const double a = static_cast<double>(free_) + 1, b = static_cast<double>(bound_) + static_cast<double>(free_);
  const double sumK = R * (R - 1) / 2, sumK2 = (R - 1) * R * (2 * R - 1) / 6;
  // With n = 10, F = 4, g = 1 and R = 2: 2 * 70 + 19 * 1 + 1 = 160, the same as 5 * 14 + 6 * 15.
  const double total = R * a * b + g * (a + b) * sumK + g * g * sumK2;
  // A negative growth carried far enough can make the sum negative.
  return perWork * std::max(total, 0.0);
}

std::string FormatDuration(double seconds) {
  // The negated comparison also catches NaN.
  if (!(seconds >= 0) || !std::isfinite(seconds)) return "?";
  char buf[64];
  // Rounded before the unit is chosen, so 59.6 gives "1 min 00 s" and not "60 s".
  const double s = std::round(seconds);
  if (s < 60) {
    std::snprintf(buf, sizeof buf, "%.0f s", s);
  } else if (s < 3600) {
    std::snprintf(buf, sizeof buf, "%.0f min %02.0f s", std::floor(s / 60), std::fmod(s, 60));
  } else if (s < 86400) {
    const double m = std::round(s / 60);
    std::snprintf(buf, sizeof buf, "%.0f h %02.0f min", std::floor(m / 60), std::fmod(m, 60));
  } else {
    const double h = std::round(s / 3600);
    std::snprintf(buf, sizeof buf, "%.0f d %02.0f h", std::floor(h / 24), std::fmod(h, 24));
  }
  return buf;
}

std::string ProgressLine(const TRunProgress& progress) {
  char buf[160];
  std::string line = "step " + std::to_string(progress.StepsDone());
  if (progress.PlannedSteps() > 0) line += " of " + std::to_string(progress.PlannedSteps());
  std::snprintf(buf, sizeof buf, ", free frames %zu, %.3g s/step", progress.FreeFrames(), progress.SecondsPerStep());
  line += buf;
  const double left = progress.SecondsLeft();
  if (left >= 0) line += ", about " + FormatDuration(left) + " left";
  return line;
}

}  // namespace quarnel
