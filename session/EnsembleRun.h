// Realisations of a study stepped beside it: copies of its state whose time
// steps are a few units in the last place off its own (Ensemble.h), and the
// figures of the run monitors over the study and the copies after each step.
// The study itself is realisation 0 and is stepped by its own commands; the
// copies follow each of its steps. The window's "Ансамбль реализаций…" and
// the Python module's Study.monitors(ensemble=M) run on this; the batch
// driver, which spreads the copies over processes, has its own.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "diagnostics/Ensemble.h"
#include "diagnostics/Monitors.h"
#include "model/Model.h"

namespace quarnel {

class TEnsembleRun {
 public:
  /// `realisations` in all, the study's own among them (1 to 1000), the
  /// copies made of the study as it is now; their time steps are the
  /// study's offset by RealisationOffset(i, ulps). `passes`: the monitors'
  /// corner-pass columns.
  TEnsembleRun(const TFlowModel& study, int realisations, int ulps, TMonitorSettings settings = {},
               bool passes = false);

  int Realisations() const { return static_cast<int>(copies_.size()) + 1; }
  /// The monitor columns' names (the plain monitor CSV's).
  const std::vector<std::string>& Columns() const { return columns_; }
  /// The ensemble CSV's header.
  std::string CsvHeader() const { return EnsembleCsvHeader(columns_); }

  /// The figures of every monitor column over the study and the copies as
  /// they are now; each realisation's dt column counts from its previous
  /// row (its own time for the first).
  std::vector<std::optional<TEnsembleFigures>> Figures(const TFlowModel& study);

  /// After the study made a step of dt: every copy one step on with its own
  /// time step. Throws as TFlowModel::TimeStep does (EResourceError), the
  /// copies then not all at the same step: the run is over.
  void Step(Extended dt);

 private:
  TMonitorValues ValuesOf(const TFlowModel& model, Extended previousTime) const;

  std::vector<TFlowModel> copies_;
  std::vector<Extended> previous_;
  int ulps_;
  TMonitorSettings settings_;
  bool passes_;
  std::vector<std::string> columns_;
};

}  // namespace quarnel
