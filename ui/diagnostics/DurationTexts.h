// Durations in the diagnostics window's estimates and progress, in the
// language in use.
#pragma once

#include <QString>

namespace quarnel {

/// "12 с", "3 мин 05 с", "2 ч 10 мин"; "?" when not a finite non-negative number.
QString Duration(double seconds);

/// An estimate of a duration as a sentence says it: "около 12 с", or "меньше
/// секунды" for what rounds to no whole second.
QString AboutDuration(double seconds);

}  // namespace quarnel
