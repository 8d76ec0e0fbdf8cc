// Durations in the main window's messages and progress dialogs.
#pragma once

#include <QString>

namespace quarnel {

/// A duration for people, in the language in use: "45 с", "3 мин 05 с",
/// "1 ч 41 мин", "2 сут 04 ч"; "?" when not a finite non-negative number.
QString DurationText(double seconds);

}  // namespace quarnel
