// The model side of the user's commands: each reads its texts, runs the
// model and reports its outcome as a message. Every front end calls these
// (through the study session), so there is one copy of every rule.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "model/Model.h"

namespace quarnel {

/// The outcome of a command: the message to show, and whether it succeeded
/// (a failure goes to a modal message box with one OK button).
struct TCommandResult {
  bool Ok = false;
  std::optional<TMessage> Message;
};

/// The point-velocity command on the texts of edSpeedX, edSpeedY, edSpeedZ.
/// Ok: PointVelocity with the three components written out; the velocity is
/// in *velocity.
TCommandResult CountSpeedCommand(const TFlowModel& model, const std::string& x, const std::string& y,
                                 const std::string& z, T3dVector* velocity = nullptr);

/// The streamline command on the texts of edFlowLineX, edFlowLineY,
/// edFlowLineZ, edFlowLineLength, edFlowLineStep. On success the traced line
/// is in *line (the listener has been told of it) and Message is its note
/// (none unless the tracing ended at its bound).
TCommandResult FlowLineCommand(TFlowModel& model, const std::array<std::string, 5>& texts, TFlowLine* line = nullptr);

/// The lines of the inflow report: the calc points with their velocities, then
/// the intensities of the bound frames. The headings are messages of their
/// own (the report's language); every other line is verbatim.
std::vector<TMessage> InflowReportLines(const TFlowModel& model);

/// The three values of the discretization step advisor: the length of rib 0
/// of bound frame 0, the distance along x between bound frames 0 and 1, and
/// MinCalcPointRibDistance.
std::array<Extended, 3> AdvisorValues(const TFlowModel& model);
/// An advisor value as its read-only field shows it: rounded to 8 significant
/// digits, 5 decimals.
std::string AdvisorText(Extended value);

/// The ring-spacing rule beside the advisor's values: the ring spacing at or
/// below this fraction of the inflow cell. Rings farther apart leave the
/// ring model's leak between them, and the cell flux's error with it, large
/// whatever the inflow grid (validation.md gives the measurements).
inline constexpr Extended kRingSpacingRuleFraction = 0.25L;

struct TRingSpacingRule {
  Extended RingSpacing = 0;  ///< the advisor's second value
  Extended InflowCell = 0;   ///< the inflow cell's smaller side: min(H / rows, W / cols)
  Extended Ratio = 0;        ///< RingSpacing / InflowCell
  bool Kept = false;         ///< Ratio <= kRingSpacingRuleFraction
};

/// The rule for the model's bound discretization.
TRingSpacingRule RingSpacingRule(const TFlowModel& model);
/// The rule in words: the spacing, its share of the cell, the rule, whether
/// it is kept and its measured gain.
TMessage RingSpacingRuleMessage(const TRingSpacingRule& rule);

}  // namespace quarnel
