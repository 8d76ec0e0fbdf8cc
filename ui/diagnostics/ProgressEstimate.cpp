// The diagnostics window's time estimates. Beside the progress bar, between
// computations, what a recompute under the request fields would take (the
// apply's cost model: every point against every frame, twice over for the
// proximity flags, and with the error estimate the half resolution's apply
// and values too); during a computation, of a recompute or of a convergence
// study, the fraction done and the time left: from the rate so far once there
// is one to speak of, before that from the estimate. And the error estimate's
// box: ticked, it recomputes at once, or says beside it when it will count.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <string>

#include "model/ApplyCost.h"
#include "model/Model.h"
#include "runtime/WorkerPool.h"
#include "session/DiagnosticRequests.h"
#include "session/LevelStudies.h"
#include "ui/diagnostics/DiagnosticsWindow.h"
#include "ui/diagnostics/DurationTexts.h"

namespace quarnel {

std::optional<double> TfrmDiagnostics::RecalcSeconds() const {
  int profile = 0, sections = 0, order = 0, wall = 0;
  if (ReadCount(TRequestField::ProfileCount, edProfileCount->text().toStdString(), profile) ||
      ReadCount(TRequestField::FluxSections, edFluxSections->text().toStdString(), sections) ||
      ReadCount(TRequestField::FluxOrder, edFluxOrder->text().toStdString(), order) ||
      ReadCount(TRequestField::WallCount, edWallCount->text().toStdString(), wall))
    return std::nullopt;
  const double points = double(profile) + double(sections) * order * order + 4.0 * wall * wall;
  const int threads = std::max(1, WorkerThreadCount());
  auto values = [&](double frames) { return 2 * points * frames * kSecondsPerFrameEvaluation / threads; };
  double seconds = values(static_cast<double>(model_->VortexFrames.size() + model_->FreeVortexFrames.size()));
  if (cbErrorEstimate->isChecked()) {
    std::string reason;
    if (const std::optional<TLevelPlan> half = PlanHalfResolution(*model_, reason); half && !half->Parameters.empty())
      if (const std::optional<TApplyCost> apply = model_->EstimateApply(half->Parameters.front()))
        seconds += AssemblySeconds(apply->Frames, threads) + EliminationSeconds(apply->Frames, threads) +
                   values(apply->Frames);
  }
  return seconds;
}

void TfrmDiagnostics::ShowRecalcEstimate() {
  if (!lbRecalcEstimate || Busy()) return;
  const std::optional<double> seconds = RecalcSeconds();
  lbRecalcEstimate->setText(seconds ? tr("пересчёт: %1").arg(AboutDuration(*seconds)) : QString());
}

void TfrmDiagnostics::StartTimeLeft(double seconds) {
  runEstimate_ = seconds;
  runStart_ = std::chrono::steady_clock::now();
  ShowTimeLeft(0);
}

void TfrmDiagnostics::ShowTimeLeft(double fraction) {
  fraction = std::clamp(fraction, 0.0, 1.0);
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - runStart_).count();
  const double left = fraction > 0.02 && elapsed > 0.5 ? elapsed / fraction * (1 - fraction)
                      : runEstimate_ >= 0              ? runEstimate_ * (1 - fraction)
                                                       : -1;
  lbRecalcEstimate->setText(
      left >= 0 ? tr("выполнено %1 %, осталось %2").arg(fraction * 100, 0, 'f', 1).arg(AboutDuration(left))
                : tr("выполнено %1 %").arg(fraction * 100, 0, 'f', 1));
}

void TfrmDiagnostics::ErrorEstimateToggled(bool on) {
  lbErrorEstimateNote->clear();
  if (!on) {
    // The values shown stay; only their estimate goes.
    halfProfile_ = {};
    halfFlux_ = {};
    halfLeak_ = {};
    halfNotHalvable_ = false;
    halfFailure_.reset();
    if (hasValues_) ShowValues();
  } else if (Busy()) {
    lbErrorEstimateNote->setText(tr("— будет вычислена при следующем пересчёте"));
  } else if (hasValues_ && isVisible()) {
    btnRecalcClick();
  } else {
    lbErrorEstimateNote->setText(tr("— будет вычислена при пересчёте"));
  }
  ShowRecalcEstimate();
}

}  // namespace quarnel
