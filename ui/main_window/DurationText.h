// Durations in the main window's messages and progress dialogs.
#pragma once

#include <QString>

namespace quarnel {

/// A duration for people, in the language in use: "45 с", "3 мин 05 с",
/// "1 ч 41 мин", "2 сут 04 ч"; "?" when not a finite non-negative number.
QString DurationText(double seconds);

/// An estimate as a sentence says it: "около 12 с", or "меньше секунды" for
/// what rounds to no whole second.
QString AboutDurationText(double seconds);

}  // namespace quarnel
