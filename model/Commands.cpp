/*
 * Turns the user's texts into numbers, runs the flow model on them and hands back messages for
 * display. The two commands that read texts check their whole input before they call the model, so
 * a refusal comes back as a failed result with a message and no model work done. The inflow report
 * and the advisor only read a const model. The ring spacing rule builds on the advisor's second
 * value, and its message is worded from the finished rule alone. No state is kept between calls.
 */
#include "model/Commands.h"

#include <algorithm>
#include <cmath>

#include "model/FieldFrames.h"
#include "model/NumberText.h"
#include "runtime/Interruption.h"

namespace quarnel {

TCommandResult CountSpeedCommand(const TFlowModel& model, const std::string& x, const std::string& y,
                                 const std::string& z, T3dVector* velocity) {
  Extended px = 0, py = 0, pz = 0;
  if (!TryTextToExtended(x, px) || !TryTextToExtended(y, py) || !TryTextToExtended(z, pz))
    return {false, Message(TMessageId::BadPointCoordinates)};
  const T3dVector V = model.VelocityAt(Point3d(px, py, pz));
  // Written only on success: after a refusal the caller's vector still holds its old value.
  if (velocity) *velocity = V;
  return {true,
          Message(TMessageId::PointVelocity, FormatFixed(V.x, 7, 4), FormatFixed(V.y, 7, 4), FormatFixed(V.z, 7, 4))};
}

TCommandResult FlowLineCommand(TFlowModel& model, const std::array<std::string, 5>& texts, TFlowLine* line) {
  const TMessage kBadInput = Message(TMessageId::BadFlowLineInput);
  Extended v[5];
  // Stops at the first text that is not a number; one message serves whichever of the five it was.
  for (int i = 0; i < 5; ++i)
    if (!TryTextToExtended(texts[static_cast<std::size_t>(i)], v[i])) return {false, kBadInput};
  const Extended length = v[3], step = v[4];
  // A positive length with a step of zero or below would never be travelled:
  // refused as the command's bad input. A length of zero or below makes no
  // step, whatever the step.
  if (length > 0 && !(step > 0)) return {false, kBadInput};
  TFlowLine traced = model.BuildFlowLine(Point3d(v[0], v[1], v[2]), length, step);
  // Taken before the move below, which may leave the traced line's own note unusable.
  std::optional<TMessage> note = traced.Note;
  if (line) *line = std::move(traced);
  return {true, note};
}

std::vector<TMessage> InflowReportLines(const TFlowModel& model) {
  const TMessage rule = VerbatimMessage("---+---------------------------+---------------------------+");
  std::vector<TMessage> lines;
  lines.reserve(model.CalcPoints.size() + model.VortexFrames.size() + 10);
  lines.push_back(Message(TMessageId::ReportHeading1));
  lines.push_back(Message(TMessageId::ReportHeading2));
  lines.push_back(rule);
  // The velocities on the run kernel, in blocks with a look for a stop
  // before each.
  std::vector<T3dPoint> points;
  points.reserve(model.CalcPoints.size());
  for (const TCalcPoint& cp : model.CalcPoints) points.push_back(cp.p);
  std::vector<T3dVector> velocities(points.size());
  // Built once and shared by all blocks. The field keeps pointers to the frames, so the model's
  // frames must stay in place until the last block is done.
  const TFieldFrames field = model.ExactField();
  constexpr std::size_t kBlock = 1024;
  for (std::size_t first = 0; first < points.size(); first += kBlock) {
    // A stop leaves by exception, so the caller gets no partial report.
    ThrowIfInterrupted();
    // The last block takes what is left: 2500 points run as 1024, 1024 and 452.
    const std::size_t count = std::min(kBlock, points.size() - first);
    model.VelocitiesAt(field, std::span(points).subspan(first, count), std::span(velocities).subspan(first, count));
  }
  for (std::size_t i = 0; i < model.CalcPoints.size(); ++i) {
    const T3dPoint p = model.CalcPoints[i].p;
    const T3dVector& V = velocities[i];
    lines.push_back(VerbatimMessage(FormatIntWidth(static_cast<long long>(i) + 1, 2) + " |(" +
                                    FormatFixedWidth(p.x, 7, 4) + ", " + FormatFixedWidth(p.y, 7, 4) + ", " +
                                    FormatFixedWidth(p.z, 7, 4) + ")|(" + FormatFixedWidth(V.x, 7, 4) + ", " +
                                    FormatFixedWidth(V.y, 7, 4) + ", " + FormatFixedWidth(V.z, 7, 4) + ")|"));
  }
  lines.push_back(rule);
  lines.push_back(VerbatimMessage(""));
  lines.push_back(Message(TMessageId::ReportFrameHeading));
  lines.push_back(VerbatimMessage("-------------+----------------+"));
  for (std::size_t i = 0; i < model.VortexFrames.size(); ++i) {
    // A frame that has no intensity yet is listed with 0, so the table has a row for every bound
    // frame.
    const Extended gamma = i < model.Gammas.size() ? model.Gammas[i] : Extended(0);
    // Frames are numbered from 0, unlike the calc points above, which start at 1.
    lines.push_back(VerbatimMessage(FormatIntWidth(static_cast<long long>(i), 2) + "           | " +
                                    FormatFixedWidth(gamma, 7, 4) + "        |"));
  }
  lines.push_back(VerbatimMessage("-------------+----------------+"));
  return lines;
}

std::array<Extended, 3> AdvisorValues(const TFlowModel& model) {
  // The first two values stay 0 when the frames they are measured on do not exist.
  std::array<Extended, 3> values{0, 0, model.MinCalcPointRibDistance};
  if (!model.VortexFrames.empty()) {
    const TRib& rib = model.VortexFrames[0].Ribs[0];
    values[0] = PointDistance(rib.a, rib.b);
  }
  // Only x counts, and the order of the two frames does not matter: corners at x = 0.5 and x = 0.3
  // give 0.2.
  if (model.VortexFrames.size() > 1)
    values[1] = std::fabs(model.VortexFrames[0].Ribs[0].a.x - model.VortexFrames[1].Ribs[0].a.x);
  return values;
}

std::string AdvisorText(Extended value) { return FormatFixed(value, 8, 5); }

TRingSpacingRule RingSpacingRule(const TFlowModel& model) {
  TRingSpacingRule rule;
  rule.RingSpacing = AdvisorValues(model)[1];
  // With a count of zero the cell stays 0, which also skips the division below and leaves the rule
  // not kept. For example, a height of 0.4 in 4 rows and a width of 1 in 5 columns give min(0.1,
  // 0.2) = 0.1; a ring spacing of 0.02 then has ratio 0.2 and is kept, while 0.03 has ratio 0.3
  // and is not.
  if (model.HeightRibsCount > 0 && model.WidthRibsCount > 0)
    rule.InflowCell = std::min(model.TubeHeight / model.HeightRibsCount, model.TubeWidth / model.WidthRibsCount);
  if (rule.InflowCell > 0) rule.Ratio = rule.RingSpacing / rule.InflowCell;
  // Spacings typed as exactly a quarter of the cell (60 rings over 6 cells of
  // a tube 0.4 by 1) come out a few roundings above it.
  rule.Kept = rule.InflowCell > 0 && rule.Ratio <= kRingSpacingRuleFraction * (1 + 1e-12L);
  return rule;
}

// Both messages take the same three values in the same order: spacing, ratio, cell.
TMessage RingSpacingRuleMessage(const TRingSpacingRule& rule) {
  return Message(rule.Kept ? TMessageId::RingSpacingRuleKept : TMessageId::RingSpacingRuleBroken,
                 AdvisorText(rule.RingSpacing), FormatFixed(rule.Ratio, 8, 3), AdvisorText(rule.InflowCell));
}

}  // namespace quarnel
