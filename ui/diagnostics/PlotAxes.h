// The value axes of the diagnostics window's plots. Qt's own value axis
// labels the ticks it adds up from the range's start, so a tick meant for 0
// can read "-2.78e-17", labels with fewer digits than the ticks need repeat
// ("39.5, 39.5, 39.5"), and a range of one value reads the same all along.
// These axes place their ticks at whole multiples of a round step (1, 2 or 5
// times a power of ten), so 0 is exactly 0, and label them with as many
// digits as tell neighbouring ticks apart. They are category axes (a value
// axis whose labels the window writes), so the plot and its mapping of
// values stay those of a value axis.
#pragma once

#include <QString>

class QCategoryAxis;

namespace quarnel {

/// An axis of the plots, with its title; its ticks come with its range.
QCategoryAxis* NewPlotAxis(const QString& title);

/// Covers low..high with a little room, both ends on ticks (the values'
/// axes). A range of one value is widened round it; no finite value gives
/// -1..1.
void CoverRange(QCategoryAxis* axis, double low, double high);

/// Exactly low..high, with the ticks that fall inside (the axes of where
/// along: a distance, x, the model time).
void SpanRange(QCategoryAxis* axis, double low, double high);

}  // namespace quarnel
