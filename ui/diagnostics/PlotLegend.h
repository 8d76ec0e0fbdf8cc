// The legends of the diagnostics window's plots. Qt's legend under a plot
// keeps its entries in one row and cuts their names where they do not fit
// ("Сечение в плоскости р…"); these legends are laid out by the window
// instead, under the plot in as many rows as the names need, and the plot
// gives up the room they take.
#pragma once

class QChart;

namespace quarnel {

/// Makes the chart's legend one the window lays out, in rows under the plot;
/// it follows the chart's size from then on.
void WrapLegend(QChart* chart);

/// Lays the legend out again: after its entries changed (series added or
/// removed, or renamed) or the chart's margins were set.
void PlaceLegend(QChart* chart);

}  // namespace quarnel
