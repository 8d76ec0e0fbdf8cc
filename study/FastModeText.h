// The texts that mark a study in the fast mode wherever its results go: the
// window's title, the inflow report, exports and the batch driver's output.
// All are empty for a study in the exact mode, so its outputs stay as they
// were.
#pragma once

#include <optional>
#include <string>

#include "messages/Message.h"
#include "model/Model.h"

namespace quarnel {

/// The largest measured error as text ("1.2e-07"), or "не измерена" before
/// the first measurement.
std::string FastErrorText(double error);

/// "Быстрый режим (приближенный расчет): допуск 1e-06, наибольшая измеренная
/// погрешность скорости 1.2e-07"; empty in the exact mode.
std::string FastModeNote(const TFlowModel& model);

/// The same texts as messages, for the window's language: the error, and
/// the note (whether or not the study is in the fast mode).
TMessage FastErrorMessage(double error);
TMessage FastModeNoteMessage(const TFlowModel& model);

/// The warning of a study in the fast mode whose largest measured error is
/// above its tolerance, or no number: "Быстрый режим: измеренная погрешность
/// скорости 0.02 больше допуска 1e-06; …"; none otherwise (the exact mode
/// included).
std::optional<TMessage> FastErrorWarning(const TFlowModel& model);

/// How the largest error was measured: at a sample of the step's points
/// ("fast error sampled: 16 of the step's 804 points"), at all of them, or,
/// in a study opened from a file, at up to the settings' sample size; in
/// every case for the fast mode only (none in the exact mode).
std::optional<TMessage> FastErrorSampleMessage(const TFlowModel& model);

/// "tree not used: the tolerance has no effect on this state" when the last
/// fast step summed every frame directly at every point; none otherwise
/// (the exact mode, a tree used, or not known).
std::optional<TMessage> FastTreeNote(const TFlowModel& model);

/// The window title's mark: " [быстрый режим]"; empty in the exact mode.
std::string FastModeTitleMark(const TFlowModel& model);

}  // namespace quarnel
