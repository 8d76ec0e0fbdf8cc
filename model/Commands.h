// The model side of the user's commands: each reads its texts, runs the
// model and produces exactly the text the window shows. The window and the
// batch driver both call these, so there is one copy of every rule.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "Model.h"

/// The outcome of a command: the text to show, and whether it succeeded
/// (a failure text goes to a modal message box with one OK button).
struct TCommandResult {
  bool Ok = false;
  std::string Message;
};

/// The point-velocity command on the texts of edSpeedX, edSpeedY, edSpeedZ.
/// Ok: "Скорость: Vx = ..., Vy = ..., Vz = ..."; the velocity is in *velocity.
TCommandResult CountSpeedCommand(const TFlowModel& model, const std::string& x, const std::string& y,
                                 const std::string& z, T3dVector* velocity = nullptr);

/// The streamline command on the texts of edFlowLineX, edFlowLineY,
/// edFlowLineZ, edFlowLineLength, edFlowLineStep. On success the traced line
/// is in *line (its rows and polyline have gone to the view) and Message is
/// its note (empty unless the tracing ended at its bound).
TCommandResult FlowLineCommand(TFlowModel& model, const std::array<std::string, 5>& texts,
                               TFlowLine* line = nullptr);

/// The lines of the inflow report: the calc points with their velocities, then
/// the intensities of the bound frames.
std::vector<std::string> InflowReportLines(const TFlowModel& model);
/// The same lines joined with "\n" (no newline after the last).
std::string InflowReportText(const TFlowModel& model);

/// The three values of the discretization step advisor: the length of rib 0
/// of bound frame 0, the distance along x between bound frames 0 and 1, and
/// MinCalcPointRibDistance.
std::array<Extended, 3> AdvisorValues(const TFlowModel& model);
/// An advisor value as its read-only field shows it: rounded to 8 significant
/// digits, 5 decimals.
std::string AdvisorText(Extended value);
