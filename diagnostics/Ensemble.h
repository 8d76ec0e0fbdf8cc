// Statistics over the realisations of one study: runs from the same state
// whose time steps differ in their last bits. Past a few hundred steps the
// wake of one run is one realisation of a chaotic flow; the mean, spread and
// extremes of the monitors over realisations are what is reproducible.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "numerics/MathUtils.h"

namespace quarnel {

/// The time-step offset of realisation `index` in units of the perturbation
/// (`ulps` units in the last place): 0, +1, -1, +2, -2, ... times ulps.
long RealisationOffset(std::size_t index, int ulps);

/// Runs work(j) for every realisation j in [0, count): side by side, one a
/// worker thread, when there are as many as threads or more (each one's own
/// sums then run on its thread alone), else one after another, each on all
/// threads. Every step is exact either way, so the results are the same.
void ForEachRealisation(std::size_t count, const std::function<void(std::size_t)>& work);

/// A row of monitor values: one per column of the monitor CSV, empty where
/// the column is (the diagonal symmetry defect of a tube that is not square).
using TMonitorValues = std::vector<std::optional<Extended>>;

/// The columns' names of a monitor CSV header, in order.
std::vector<std::string> MonitorColumns(const std::string& header);
/// The values of a monitor CSV row (MonitorCsvRow): its numbers read back to
/// their bits, "nan", "inf" and "-inf" as such.
TMonitorValues MonitorRowValues(const std::string& row);

/// One column over the realisations.
struct TEnsembleFigures {
  /// The sum in realisation order over their count; the common value where
  /// all realisations agree (or there is one).
  Extended Mean = 0;
  /// The sample standard deviation (over count - 1); 0 where all agree, NaN
  /// for one realisation (no spread can be judged from one).
  Extended Spread = 0;
  Extended Min = 0, Max = 0;
};

/// The figures of every column over the realisations' rows (all of one
/// step, all with the same columns). A column empty in every realisation
/// has none; a value that is no number, or a column empty in some only,
/// makes all four figures no number.
std::vector<std::optional<TEnsembleFigures>> EnsembleFigures(const std::vector<TMonitorValues>& rows);

/// The ensemble's CSV header: step and realisations, then for every monitor
/// column but the step NAME_mean, NAME_spread, NAME_min and NAME_max.
std::string EnsembleCsvHeader(const std::vector<std::string>& columns);
/// One row: the step (the first column's value), the number of
/// realisations, the figures of the other columns (empty where a column
/// has none), numbers as the shortest texts that read back exactly.
std::string EnsembleCsvRow(const std::vector<std::optional<TEnsembleFigures>>& figures, std::size_t realisations);

}  // namespace quarnel
