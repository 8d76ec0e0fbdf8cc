/*
 * Puts the fast mode's settings and its largest measured error into words, both as plain strings
 * and as TMessage values. The functions only read the model, so they can be called in any order.
 * The string and message forms read the error alike: NaN is no number, a negative value means not
 * measured, and the rest is printed to three digits.
 */
#include "study/FastModeText.h"

#include <cmath>
#include <cstdio>

namespace quarnel {

namespace {

// The longest result, such as "-1.23e-308", fits the buffer well; trailing zeros are dropped, so
// 0.000001 gives "1e-06".
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", value);
  return text;
}

}  // namespace

std::string FastErrorText(double error) {
  // NaN is tested first because it fails the comparison below and would be printed as a number.
  if (std::isnan(error)) return "не число";
  return error < 0 ? "не измерена" : Number(error);
}

std::string FastModeNote(const TFlowModel& model) {
  if (!model.Fast.Enabled) return std::string();
  return "Быстрый режим (приближенный расчет): допуск " + Number(model.Fast.Tolerance) +
         ", наибольшая измеренная погрешность скорости " + FastErrorText(model.FastErrorMax);
}

TMessage FastErrorMessage(double error) {
  if (std::isnan(error)) return Message(TMessageId::FastErrorNaN);
  return error < 0 ? Message(TMessageId::FastErrorNotMeasured) : VerbatimMessage(Number(error));
}

TMessage FastModeNoteMessage(const TFlowModel& model) {
  return Message(TMessageId::FastModeNote, Number(model.Fast.Tolerance), FastErrorMessage(model.FastErrorMax));
}

std::optional<TMessage> FastErrorWarning(const TFlowModel& model) {
  const double error = model.FastErrorMax;
  // NaN compares false with the tolerance, so it needs its own test. An unmeasured -1 gives no
  // warning, nor does an error equal to the tolerance.
  if (!model.Fast.Enabled || !(std::isnan(error) || error > model.Fast.Tolerance)) return std::nullopt;
  return Message(TMessageId::FastErrorAboveTolerance, FastErrorMessage(error), Number(model.Fast.Tolerance));
}

std::optional<TMessage> FastErrorSampleMessage(const TFlowModel& model) {
  if (!model.Fast.Enabled) return std::nullopt;
  // With no point count recorded, the answer comes from the settings instead.
  if (model.FastErrorPoints == 0)
    return model.Fast.MonitorSamples > 0
               ? Message(TMessageId::FastErrorSampleSize, static_cast<Integer>(model.Fast.MonitorSamples))
               : Message(TMessageId::FastErrorEveryPoint);
  if (model.FastErrorSampled >= model.FastErrorPoints)
    return Message(TMessageId::FastErrorAllPoints, static_cast<Integer>(model.FastErrorPoints));
  return Message(TMessageId::FastErrorSampled, static_cast<Integer>(model.FastErrorSampled),
                 static_cast<Integer>(model.FastErrorPoints));
}

std::optional<TMessage> FastTreeNote(const TFlowModel& model) {
  // Only an exact 0 gives the note.
  if (!model.Fast.Enabled || model.FastTreeUsed != 0) return std::nullopt;
  return Message(TMessageId::FastTreeNotUsed);
}

std::string FastModeTitleMark(const TFlowModel& model) {
  // The leading space lets the mark follow a title directly.
  return model.Fast.Enabled ? " [быстрый режим]" : std::string();
}

}  // namespace quarnel
