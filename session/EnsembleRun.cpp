/*
 * Keeps the study's copies and one previous model time per realisation, slot 0 for the study and
 * slot j + 1 for copy j. Step advances the copies; Figures turns the study and its copies into
 * rows of monitor values and reduces them to ensemble figures.
 */
#include "session/EnsembleRun.h"

namespace quarnel {

// previous_ takes its size from copies_, and columns_ reads settings_ because the parameter is
// moved from by then: both rely on the members' declaration order.
TEnsembleRun::TEnsembleRun(const TFlowModel& study, int realisations, int ulps, TMonitorSettings settings, bool passes)
    : copies_(static_cast<std::size_t>(realisations > 1 ? realisations - 1 : 0), study),
      previous_(copies_.size() + 1, study.ModelTime),
      ulps_(ulps),
      settings_(std::move(settings)),
      passes_(passes),
      columns_(MonitorColumns(MonitorCsvHeader(MonitorSections(study, settings_), false, passes))) {
  for (TFlowModel& copy : copies_) copy.SetListener(nullptr);
}

TMonitorValues TEnsembleRun::ValuesOf(const TFlowModel& model, Extended previousTime) const {
  TMonitorRow row = ComputeMonitors(model, settings_, previousTime);
  if (passes_) row.Passes = ComputeCornerPasses(model);
  return MonitorRowValues(MonitorCsvRow(row));
}

std::vector<std::optional<TEnsembleFigures>> TEnsembleRun::Figures(const TFlowModel& study) {
  std::vector<TMonitorValues> rows(copies_.size() + 1);
  rows[0] = ValuesOf(study, previous_[0]);
  previous_[0] = study.ModelTime;
  ForEachRealisation(copies_.size(), [&](std::size_t j) {
    rows[j + 1] = ValuesOf(copies_[j], previous_[j + 1]);
    previous_[j + 1] = copies_[j].ModelTime;
  });
  return EnsembleFigures(rows);
}

void TEnsembleRun::Step(Extended dt) {
  ForEachRealisation(copies_.size(), [&](std::size_t j) {
    copies_[j].TimeStep(PerturbedTimeStep(dt, static_cast<int>(RealisationOffset(j + 1, ulps_))));
  });
}

}  // namespace quarnel
